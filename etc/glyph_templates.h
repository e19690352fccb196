// glyph_templates.h - Kilnglyph's two templates, the destination directory
// ("PK Temp Dir") and the PK file name ("PK File Name"), share one walk.
// It lives in a header of its own so that tests can drive it directly.
#ifndef ORLITH_GLYPH_TEMPLATES_H
#define ORLITH_GLYPH_TEMPLATES_H

#include <cstddef>
#include <string>

namespace orlith::glyph {

// "%%" is a percent sign, "%b" and "%d" the base resolution and resolution,
// "%m" the mode (destination template) and "%f" the font (PK name template);
// "%" before any other character drops both, and a "%" at the end is
// dropped.
struct TemplateValues {
    int bdpi;
    int dpi;
    const std::string *mode; // only in the destination template
    const std::string *font; // only in the PK name template
};

inline std::string expand_template(const std::string &pattern, const TemplateValues &values)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i == pattern.size())
            break;
        switch (pattern[i]) {
        case '%': out += '%'; break;
        case 'b': out += std::to_string(values.bdpi); break;
        case 'd': out += std::to_string(values.dpi); break;
        case 'm':
            if (values.mode)
                out += *values.mode;
            break;
        case 'f':
            if (values.font)
                out += *values.font;
            break;
        default: break;
        }
    }
    return out;
}

} // namespace orlith::glyph

#endif // ORLITH_GLYPH_TEMPLATES_H
