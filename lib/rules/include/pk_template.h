// pk_template.h - the PK search path's template, expanded for one mode and
// resolution: the library's PK look-up and the kpathsea front's read the
// store's template by the same rule.
//
// "%d" is the resolution, "%m" the mode ("whatmode" when null), "%%" a
// percent sign, '%' before any other character "whatcontrol", a '%' at the
// end nothing.  Nothing when the result would be longer than LIMIT
// characters.
#ifndef ORLITH_PK_TEMPLATE_H
#define ORLITH_PK_TEMPLATE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlith::pk {

inline std::optional<std::string> expand_template(std::string_view pattern, const char *mode,
                                                  std::int32_t dpi, std::size_t limit)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::string piece;
        if (pattern[i] != '%') {
            piece = pattern[i];
        } else if (++i == pattern.size()) {
            break; // a '%' at the end stands for nothing
        } else if (pattern[i] == '%') {
            piece = "%";
        } else if (pattern[i] == 'd') {
            piece = std::to_string(dpi);
        } else if (pattern[i] == 'm') {
            piece = mode ? mode : "whatmode";
        } else {
            piece = "whatcontrol";
        }
        if (out.size() + piece.size() > limit)
            return std::nullopt;
        out += piece;
    }
    return out;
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
