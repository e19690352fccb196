// pk_template.h - the '%' templates of PK fonts, walked by one rule: the
// PK search path's template, expanded for one mode and resolution (the
// library's PK look-up and the kpathsea front read the store's template by
// it; the launcher hands it to TeX Live in TeX Live's variables), and
// Kilnglyph's destination and file name templates (glyph_templates.h).
#ifndef ORLITH_PK_TEMPLATE_H
#define ORLITH_PK_TEMPLATE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlith::pk {

// PATTERN with every "%x" replaced by SUBSTITUTE('x') (a string), "%%" by a
// percent sign, and a '%' at the end dropped; the other characters are
// copied.  Nothing when the result would be longer than LIMIT characters.
template <class Substitute>
std::optional<std::string> expand_percent_template(std::string_view pattern,
                                                   Substitute &&substitute,
                                                   std::size_t limit = std::string::npos)
{
    std::string out;
    const auto append = [&](std::string_view piece) {
        if (out.size() + piece.size() > limit)
            return false;
        out.append(piece);
        return true;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        bool fits = true;
        if (pattern[i] != '%')
            fits = append(pattern.substr(i, 1));
        else if (++i == pattern.size())
            break; // a '%' at the end stands for nothing
        else if (pattern[i] == '%')
            fits = append("%");
        else
            fits = append(substitute(pattern[i]));
        if (!fits)
            return std::nullopt;
    }
    return out;
}

// What "%x" stands for in the PK search path's template, MODE and
// RESOLUTION being what "%m" and "%d" become: any other letter is
// "whatcontrol".
inline std::string search_template_piece(char letter, std::string_view mode,
                                         std::string_view resolution)
{
    switch (letter) {
    case 'd': return std::string(resolution);
    case 'm': return std::string(mode);
    default: return "whatcontrol";
    }
}

// The PK search path's template for one mode and resolution: "%d" is the
// resolution, "%m" the mode ("whatmode" when null).  Nothing when the result
// would be longer than LIMIT characters.
inline std::optional<std::string> expand_template(std::string_view pattern, const char *mode,
                                                  std::int32_t dpi, std::size_t limit)
{
    const std::string resolution = std::to_string(dpi);
    const std::string_view mode_text = mode ? mode : "whatmode";
    return expand_percent_template(
        pattern, [&](char letter) { return search_template_piece(letter, mode_text, resolution); },
        limit);
}

// Whether an element of the template names the resolution itself, as the
// installation's own PK trees do (".../dpi%d"): FONT.pk there is at that
// resolution.
inline bool names_resolution(std::string_view element)
{
    for (std::size_t i = 0; i + 1 < element.size(); ++i) {
        if (element[i] != '%')
            continue;
        if (element[i + 1] == 'd')
            return true;
        ++i; // "%%" and the rest stand for other things
    }
    return false;
}

} // namespace orlith::pk

#endif
