// path_translation.h - search paths in the store's form ("a;b//;~/c") turned
// into TeX Live's (a:b//:HOME/c), and the TeX Live variables that take them.
#ifndef ORLITH_TEXLIVE_PATH_TRANSLATION_H
#define ORLITH_TEXLIVE_PATH_TRANSLATION_H

#include "file_kinds.h"
#include "store_snapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace orlith::texlive {

// The elements of a store search path, the empty ones left out (TeX Live
// would read an empty element as its own defaults).
std::vector<std::string> split_elements(std::string_view path);

// A store element with its leading "~" made the home directory.
std::string home_expanded(const std::string &element);

// A store element as the directory it names: "~" expanded, the "//" of a
// subtree search dropped.
std::string element_directory(const std::string &element);

// PATH, the store's VALUE, in TeX Live's form; PK_TEMPLATE when it is the PK
// template, whose "%m" and "%d" become TeX Live's variables.  A directory
// TeX Live would read as something else, or a path with no element at all,
// ends the run with a message.
std::string texlive_path(const StoreValue &value, const std::string &path, bool pk_template);

// PATH made absolute against the current directory.
std::string absolute(const std::string &path);

// TeX Live's search-path variables, each with the kind of the table of
// kinds whose store value it takes.
struct PathVariable {
    const char *variable;
    StoreValue value;
    bool pk_template;
};

constexpr PathVariable path_variable(const char *variable, std::string_view kind)
{
    const kinds::FileKind &row = *kinds::kind_named(kind);
    return {variable, {row.section, row.value, ORLITH_SEARCH_PATH_BUFFER}, false};
}

constexpr PathVariable path_variables[] = {
    path_variable("TEXINPUTS", "tex"),   path_variable("TFMFONTS", "tfm"),
    path_variable("VFFONTS", "vf"),      path_variable("TEXFORMATS", "fmt"),
    path_variable("MFINPUTS", "mf"),     path_variable("MPINPUTS", "mp"),
};

} // namespace orlith::texlive

#endif
