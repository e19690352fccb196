// plain_name.h - the names that may reach a generator (a font, a format):
// the library's on-demand TFM making and the launcher's hooks for TeX Live's
// programs take the same names.
//
// A plain name is made of ASCII letters, digits and "_+-.", and begins with
// neither '-' (an option look-alike) nor '.' ("." and "..", a hidden file):
// no path, nothing a program could read as anything but a name.
#ifndef ORLITH_PLAIN_NAME_H
#define ORLITH_PLAIN_NAME_H

#include "ascii.h"

#include <string_view>

namespace orlith::names {

constexpr bool is_name_character(char c)
{
    return ascii::is_letter_or_digit(c) || c == '_' || c == '+' || c == '-' || c == '.';
}

constexpr bool is_plain_name(std::string_view name)
{
    if (name.empty() || name.front() == '-' || name.front() == '.')
        return false;
    for (char c : name)
        if (!is_name_character(c))
            return false;
    return true;
}

} // namespace orlith::names

#endif // ORLITH_PLAIN_NAME_H
