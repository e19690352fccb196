// path_translation.h - search paths in the store's form ("a;b//;~/c") turned
// into TeX Live's (a:b//:HOME/c), and the TeX Live variables that take them.
#ifndef ORLITH_TEXLIVE_PATH_TRANSLATION_H
#define ORLITH_TEXLIVE_PATH_TRANSLATION_H

#include "file_kinds.h"
#include "path_syntax.h"
#include "store_snapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace orlith::texlive {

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

// The user's search path USER (TeX Live's form) with its first empty element
// (a leading, trailing or doubled ':') standing for DEFAULT_PATH, as TeX
// Live's path library reads it; the empty elements left after it are dropped,
// so that nothing brings TeX Live's own default in as well.
std::string with_default(std::string_view user, std::string_view default_path);

// PATH made absolute against the current directory.
std::string absolute(const std::string &path);

// TeX Live's search-path variables, each with the kind of the table of
// kinds whose store value it takes (the first of the variables TeX Live's
// path library reads for that kind).  The launcher sets each to the store's
// path, or fills the user's own setting's empty element with it; a store
// without an optional one leaves TeX Live's variable as it is.
struct PathVariable {
    const char *variable;
    StoreValue value;
    bool pk_template;
    bool required;
};

constexpr PathVariable path_variable(const char *variable, std::string_view kind,
                                     bool required = false)
{
    const kinds::FileKind &row = *kinds::kind_named(kind);
    return {variable, {row.section, row.value, ORLITH_SEARCH_PATH_BUFFER}, false, required};
}

constexpr PathVariable path_variables[] = {
    path_variable("TEXINPUTS", "tex", true),   path_variable("TFMFONTS", "tfm", true),
    path_variable("VFFONTS", "vf", true),      path_variable("TEXFORMATS", "fmt", true),
    path_variable("MFINPUTS", "mf", true),     path_variable("MPINPUTS", "mp", true),
    path_variable("MFBASES", "base"),          path_variable("TEXFONTMAPS", "map"),
    path_variable("ENCFONTS", "enc"),          path_variable("T1FONTS", "type1"),
    path_variable("TTFONTS", "truetype"),      path_variable("OPENTYPEFONTS", "opentype"),
    path_variable("TEXPSHEADERS", "psheader"), path_variable("TEXCONFIG", "dvipsconfig"),
    path_variable("BIBINPUTS", "bib"),         path_variable("BSTINPUTS", "bst"),
    path_variable("TEXINDEXSTYLE", "ist"),     path_variable("WEB2C", "web2c"),
};

} // namespace orlith::texlive

#endif
