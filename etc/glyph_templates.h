// glyph_templates.h - Kilnglyph's two templates, the destination directory
// ("PK Temp Dir") and the PK file name ("PK File Name"), walked by the PK
// templates' one rule (pk_template.h) with their own letters.  It lives in a
// header of its own so that tests can drive it directly.
#ifndef ORLITH_GLYPH_TEMPLATES_H
#define ORLITH_GLYPH_TEMPLATES_H

#include "pk_template.h"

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
    const auto piece = [&](char letter) -> std::string {
        switch (letter) {
        case 'b': return std::to_string(values.bdpi);
        case 'd': return std::to_string(values.dpi);
        case 'm': return values.mode ? *values.mode : std::string();
        case 'f': return values.font ? *values.font : std::string();
        default: return {};
        }
    };
    return *pk::expand_percent_template(pattern, piece);
}

} // namespace orlith::glyph

#endif // ORLITH_GLYPH_TEMPLATES_H
