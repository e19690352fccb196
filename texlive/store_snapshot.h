// store_snapshot.h - the configuration store as orlith-texlive reads it:
// once per run, every value found as the library's readers find it, and the
// values the launcher and the hooks need named in one place.
#ifndef ORLITH_TEXLIVE_STORE_SNAPSHOT_H
#define ORLITH_TEXLIVE_STORE_SNAPSHOT_H

#include "file_kinds.h"
#include "orlith.h"

#include <optional>
#include <string>

namespace orlith::texlive {

// A value of the store: its section and name, and the capacity the
// library's reader gives it (a value that does not fit counts as absent).
struct StoreValue {
    const char *section;
    const char *name;
    unsigned int capacity;
};

constexpr StoreValue root_value{"Orlith", "Root Directory", ORLITH_PATH_BUFFER};
constexpr StoreValue tfm_temp_value{"TeX", "Font Metric Temp Dir", ORLITH_PATH_BUFFER};
constexpr StoreValue format_temp_value{"TeX", "Format Temp Dir", ORLITH_PATH_BUFFER};
// As find_pk_file reads them: the template, else the older dvips name.
constexpr StoreValue pk_input_value{kinds::kind_named("pk")->section, kinds::kind_named("pk")->value,
                                    ORLITH_PATH_BUFFER};
constexpr StoreValue pk_input_fallback{"dvips", "texpks", ORLITH_PATH_BUFFER};

std::optional<std::string> read_value(const StoreValue &value);

// A value that must be there: a message naming it and exit status 1 when
// it is missing, too long or empty.
[[noreturn]] void missing(const StoreValue &value);
std::string required(const StoreValue &value);

} // namespace orlith::texlive

#endif
