// ascii.h - the character classes and case folding of the files and names
// the system reads: ASCII only, whatever the locale, so that a database, a
// store file or a mode name means the same on every machine.  A byte of 128
// or more belongs to no class and folds to itself.
#ifndef ORLITH_ASCII_H
#define ORLITH_ASCII_H

#include <cstddef>
#include <string_view>

namespace orlith::ascii {

constexpr bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

constexpr bool is_letter(char c)
{
    return is_upper(c) || is_lower(c);
}

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool is_letter_or_digit(char c)
{
    return is_letter(c) || is_digit(c);
}

// A blank within a line: space or tab.
constexpr bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The white space of the C library's isspace in the "C" locale.
constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A control character: below the space, or DEL.
constexpr bool is_control(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A to Z to lower case; every other byte as it is.
constexpr char fold(char c)
{
    return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// The folded byte as an unsigned value, for orders that compare bytes.
constexpr unsigned char folded_byte(char c)
{
    return static_cast<unsigned char>(fold(c));
}

// Orders A and B as unsigned bytes after folding (so '_' sorts before the
// letters); a proper prefix sorts first.  Negative, zero or positive like
// strcmp.
constexpr int compare_ignoring_case(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = folded_byte(a[i]);
        const unsigned char y = folded_byte(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

} // namespace orlith::ascii

#endif // ORLITH_ASCII_H
