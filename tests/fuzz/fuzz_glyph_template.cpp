// fuzz_glyph_template - Kilnglyph's expansion of its destination directory
// and PK file name templates.
//
// Input: 4 bytes of base resolution, 4 of resolution, then
// MODE \x01 FONT \x01 TEMPLATE (fewer \x01 bytes: the fields present, the
// rest of the input the template).  Both templates are expanded, the
// destination one (which knows "%m") and the PK name one (which knows "%f"),
// and compared with a reference written from the rules: "%%" one percent
// sign, "%b" the base resolution, "%d" the resolution, "%m" or "%f" where the
// template knows it, '%' and any other character nothing, a '%' at the end
// nothing.
#include "fuzz_support.h"
#include "glyph_templates.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string reference(std::string_view pattern, int bdpi, int dpi, const std::string *mode,
                      const std::string *font)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 == pattern.size())
            break;
        switch (pattern[++i]) {
        case '%': out += '%'; break;
        case 'b': out += std::to_string(bdpi); break;
        case 'd': out += std::to_string(dpi); break;
        case 'm': out += mode ? *mode : ""; break;
        case 'f': out += font ? *font : ""; break;
        default: break;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8)
        return 0;
    std::int32_t bdpi, dpi;
    std::memcpy(&bdpi, data, 4);
    std::memcpy(&dpi, data + 4, 4);
    std::string_view rest(reinterpret_cast<const char *>(data + 8), size - 8);
    std::string fields[2];
    for (auto &field : fields) {
        const auto cut = rest.find('\x01');
        if (cut == std::string_view::npos)
            break;
        field = std::string(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    const std::string pattern(rest);
    const std::string &mode = fields[0], &font = fields[1];

    using orlith::glyph::expand_template;
    if (expand_template(pattern, {bdpi, dpi, &mode, nullptr}) !=
        reference(pattern, bdpi, dpi, &mode, nullptr))
        orlith::fuzz::fault("glyph_template", "the destination template expands wrongly");
    if (expand_template(pattern, {bdpi, dpi, nullptr, &font}) !=
        reference(pattern, bdpi, dpi, nullptr, &font))
        orlith::fuzz::fault("glyph_template", "the PK name template expands wrongly");
    return 0;
}
