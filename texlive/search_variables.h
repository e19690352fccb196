// search_variables.h - the search-path variables TeX Live's program reads,
// set from the store's search paths, the user's own settings and the
// launcher's --first directories.
#ifndef ORLITH_TEXLIVE_SEARCH_VARIABLES_H
#define ORLITH_TEXLIVE_SEARCH_VARIABLES_H

#include <string>
#include <vector>

namespace orlith::texlive {

// A directory that --first puts before a search path.
struct FirstDirectory {
    std::string variable;
    std::string directory;
};

// Whether VARIABLE is one of the search paths the launcher sets.
bool is_search_variable(const std::string &variable);

// Sets every search path the launcher hands TeX Live (path_variables, the
// glyphs' PKFONTS and GFFONTS) for PROGRAM, which this process is replaced
// by.
void set_search_variables(const std::vector<FirstDirectory> &firsts, const std::string &program);

} // namespace orlith::texlive

#endif
