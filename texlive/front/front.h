// front.h - the kpathsea front's internal declarations.
//
// Debian's TeX Live programs find their files through the shared path
// library libkpathsea.  The launcher loads this front ahead of it, so that
// the look-up entry points the programs call (kpse_find_file and its kin,
// and their kpathsea_* forms on an instance) come here: a file of a kind the
// table of kinds knows is found with liborlith along the store's search path
// for that kind, the file name database first; a missing TFM file, PK font
// or format is made by the installation's generators.  Everything else (the
// configuration variables, the name checks, tracing, kinds the store names
// no path for) stays with the path library, reached behind the front.
//
// The front's files, one concern each:
//   installation.cpp  the store's values, the root, the debug switch, the
//                     store's path of each kind;
//   search.cpp        the names tried, the two-pass search along a path,
//                     the row that answers a look-up;
//   makers.cpp        files made on demand (TFM files, formats);
//   glyphs.cpp        PK look-ups;
//   own_path.cpp      a path the program names itself;
//   disk.cpp          files the front looks for on the disk itself: in one
//                     directory, and names that differ only in case;
//   preload.cpp       taking the preload entry back off for children;
//   databases.cpp     TeX Live's ls-R files, read only for the path library;
//   entry_points.cpp  the exported kpse_* / kpathsea_* functions.
// Everything declared here is hidden: the front exports the entry points
// alone (front.map).
#ifndef ORLITH_FRONT_H
#define ORLITH_FRONT_H

#include "file_kinds.h"
#include "path_syntax.h"
#include "next_definition.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The path library's interface, after the C++ headers: it defines macros of
// its own (its traced fopen and fclose among them), which the front does not
// use.
#include <kpathsea/kpathsea.h>
#undef fopen
#undef fclose

namespace orlith::front {

using kinds::FileKind;

// ---------------------------------------------------------------------------
// What the front leaves to the path library
// ---------------------------------------------------------------------------

// The path library's definition of FUNCTION, looked up once.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(next_definition(name));
}

#define NEXT(function)                                                                          \
    ([] {                                                                                       \
        static const auto found = next<decltype(&(function))>(#function);                       \
        return found;                                                                           \
    }())

// The default instance, as the program sees it.
kpathsea default_instance();

// ---------------------------------------------------------------------------
// The installation (installation.cpp)
// ---------------------------------------------------------------------------

std::optional<std::string> store_value(const char *section, const char *name,
                                       unsigned int capacity);
bool debugging();
// FORMAT with NAME and WHAT, on standard error when the debug switch is on.
void say(const char *format, const char *name, const char *what);
const std::string &root_directory();
// The store's search path of KIND, read once per process; null when the
// store names none.
const std::string *kind_path(const FileKind &kind);
// PATH in TeX Live's form (':' between elements, "~" for the home
// directory), the elements in TeX Live's trees named through their links
// below the root; nothing, with WHY, when an element has a form only the
// path library searches ("!!" outside TeX Live's trees, unexpanded
// variables or braces, "~user").
std::optional<std::vector<std::string>> texlive_path_elements(const char *path, const char *&why);
// The directories along which FORMAT (a row's KIND, or null for a kind the
// table has no row for) is searched: the path the path library made of TeX
// Live's variables, which the launcher set to the user's own paths and the
// store's; the formats' trusted directories.  Null, with WHY, when the
// front cannot answer along it.
const std::vector<std::string> *search_path(kpathsea kpse, kpse_file_format_type format,
                                            const FileKind *kind, const char *&why);
// Whether ELEMENT names the root or a directory below it.
bool below_root(std::string_view element);
bool covered_by_database(std::string_view element);
bool in_texlive_tree(std::string_view element);
// ELEMENT in TeX Live's own name of its tree, when it lies in one of TeX
// Live's trees that was listed anew (its ls-R written again by TeX Live's
// mktexlsr) after the installation's database was made.
std::optional<std::string> texlive_directory_listed_anew(std::string_view element);

// ---------------------------------------------------------------------------
// The search (search.cpp)
// ---------------------------------------------------------------------------

bool is_explicit(std::string_view name);
std::optional<std::string> search_elements(const std::vector<std::string> &elements,
                                           const std::vector<std::string> &names, bool must_exist);
std::optional<std::string> explicit_file(kpathsea kpse, const std::vector<std::string> &names);
// TEXT in memory the caller frees, as the path library's answers are.
char *copy_for_caller(const std::string &text);
char *find_file_answer(kpathsea kpse, const char *name, kpse_file_format_type format,
                       boolean must_exist, bool &answered);

// Whether the front is asking the path library itself now: the path
// library's calls back into the entry points (through the program's symbol
// table) are then its own, and the front gives them no answer.
bool asking_path_library();

// A look-up whose answer may be longer than the library's answers can be
// (ORLITH_PATH_BUFFER): the path library searches for it instead.
struct TooLongForTheDatabase {};

// ---------------------------------------------------------------------------
// The disk (disk.cpp)
// ---------------------------------------------------------------------------

// DIRECTORY and NAME with one '/' between them.
std::string joined(std::string_view directory, std::string_view name);
// NAME in DIRECTORY, when there is such an entry.
std::optional<std::string> file_in_directory(std::string_view directory, std::string_view name);
// A file of DIRECTORY whose name differs from NAME in case alone.
std::optional<std::string> file_in_directory_folded(const std::string &directory,
                                                    std::string_view name);
// The same in the directories of ELEMENT ("DIR//SUB": SUB below DIR).
std::optional<std::string> file_below_folded(const std::string &element, std::string_view name);
// The same for an absolute or explicitly relative NAME, in its directory.
std::optional<std::string> explicit_file_folded(const std::string &name);

// ---------------------------------------------------------------------------
// Files made on demand (makers.cpp)
// ---------------------------------------------------------------------------

bool run_hook(const char *hook, std::vector<std::string> args);
void making(const std::string &file, const char *generator);
bool may_make(kpathsea kpse, kpse_file_format_type format, const FileKind &kind);
bool make(const std::string &name, const FileKind &kind);
// A missing metric taken from TeX Live's trees in place of one made.
std::optional<std::string> metric_without_source(const std::string &name, const FileKind &kind);

// ---------------------------------------------------------------------------
// TeX Live's ls-R files (databases.cpp)
// ---------------------------------------------------------------------------

// The path library's databases of KPSE left unread when it has read its
// configuration; read, once, before it first searches for the front.
void defer_databases(kpathsea kpse);
void read_databases(kpathsea kpse);
// Whether the path library has read its configuration for KPSE (and so may
// search with it).
bool configuration_read(kpathsea kpse);

// ---------------------------------------------------------------------------
// Glyphs (glyphs.cpp) and a path the program names (own_path.cpp)
// ---------------------------------------------------------------------------

char *find_glyph_answer(kpathsea kpse, const char *font, unsigned dpi, kpse_file_format_type format,
                        kpse_glyph_file_type *glyph_file, bool &answered);
char *path_search_answer(kpathsea kpse, const char *path, const char *name, boolean must_exist,
                         bool &answered);

} // namespace orlith::front

#endif
