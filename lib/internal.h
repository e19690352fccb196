// internal.h - what the library's sources share among themselves and nobody
// else sees: the process-wide debug switch and the internal operations one
// concern offers another.  Compiled with hidden visibility.
#ifndef ORLITH_INTERNAL_H
#define ORLITH_INTERNAL_H

#include "orlith.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orlith {

// The one way into the library from outside: every export runs its body
// through this guard.  An exception (running out of memory is the one the
// library can meet) must never reach a C caller, which can neither catch it
// nor unwind its own frames; the export gives FAILURE instead, the value
// orlith.h names for its failure.
template <class Result, class Body>
Result guarded(Result failure, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// The guard for an export without a result: a failure does nothing more.
template <class Body>
void guarded(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

// The library-wide debug switch: off until the load hook has read value
// "debug" of section "orlith", never changed afterwards.
extern bool debug_switch;

// The load hook: runs once per process when the library is loaded.
void on_library_load();

// The home directory as the environment names it, whatever its length: the
// choice get_home_directory takes first.  get_home_directory passes over a
// choice longer than its 260-byte buffer; the library's own uses ('~' in a
// search path, .dvipsrc) take this one, so that a home too long for that
// buffer is never mistaken for another directory.
std::string home_directory();

// Prints the system's text for the failure of the last store write, framed
// as "\n%s\n", on standard error.
void print_system_error();

// Copies TEXT with its terminator into BUFFER of CAPACITY bytes when it fits;
// returns false, writing nothing, when it does not.
bool copy_if_fits(std::string_view text, char *buffer, std::size_t capacity);

// Disk search along a search path (searchpath.cpp).  RESULT is a buffer of
// ORLITH_PATH_BUFFER bytes; a candidate that does not fit is not a match.
int search_disk(const char *name, const char *search_path, char *result);
int search_disk_tree(const char *base, const char *subdir, const char *rest,
                     char *result);

// File name database (fndb.cpp).
int search_fndb(const char *name, const char *search_path, char *result);

// The modes reader and the .dvipsrc rewrite on open streams (modes.cpp):
// read_modes fills MODES (COUNT records) as get_metafont_modes does and
// returns the number of complete modes; copy_with_mode copies IN to OUT with
// every "M" and "D" line replaced by MODE's.
int read_modes(std::FILE *stream, metafont_mode *modes, unsigned int count);
bool copy_with_mode(std::FILE *in, std::FILE *out, const metafont_mode &mode);

// The PK search path from its template (fonts.cpp): "%d" the resolution,
// "%m" the mode ("whatmode" when null), "%%" a percent sign, '%' before any
// other character "whatcontrol", a '%' at the end nothing.  Nothing when the
// result would be longer than LIMIT characters.
std::optional<std::string> expand_pk_template(std::string_view pattern, const char *mode,
                                              std::int32_t dpi, std::size_t limit);

} // namespace orlith

#endif // ORLITH_INTERNAL_H
