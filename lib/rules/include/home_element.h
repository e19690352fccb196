// home_element.h - what a '~' at the start of a search-path element means,
// for the library's searches and for the launcher that hands the store's
// search paths to TeX Live's programs: one reading for every program.
//
// An element "~" is the home directory and "~/texmf" (or "~\texmf") the
// directory texmf in it; "~//" searches the whole home directory.  Any other
// element is taken as written, one that begins "~x" included: it names no
// place in this user's home directory.
#ifndef ORLITH_HOME_ELEMENT_H
#define ORLITH_HOME_ELEMENT_H

#include <string>
#include <string_view>

namespace orlith::home {

constexpr bool is_path_separator(char c)
{
    return c == '/' || c == '\\';
}

// Whether ELEMENT names a place in the home directory.
constexpr bool is_home_element(std::string_view element)
{
    return !element.empty() && element.front() == '~' &&
           (element.size() == 1 || is_path_separator(element[1]));
}

// ELEMENT, a home element, with HOME in place of its '~'.  A home directory
// that ends with a separator takes the rest without its first separator, so
// that "~/texmf" never becomes a "//" (a search of every level below).
inline std::string in_home_directory(std::string_view element, std::string_view home)
{
    std::string_view rest = element.substr(1);
    if (!home.empty() && is_path_separator(home.back()) && !rest.empty())
        rest.remove_prefix(1);
    std::string path(home);
    path += rest;
    return path;
}

} // namespace orlith::home

#endif // ORLITH_HOME_ELEMENT_H
