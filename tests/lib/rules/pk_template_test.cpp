// The PK templates' one walk, as each reader uses it: the search path's
// template for the library and the front, Kilnglyph's templates, and the
// template in TeX Live's variables for the launcher.  "%%" and a '%' at the
// end mean the same to all three; an unknown letter is each reader's.
#include "glyph_templates.h"
#include "pk_template.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using orlith::pk::expand_percent_template;
using orlith::pk::expand_template;

std::string in_texlive_variables(const std::string &pattern)
{
    return *expand_percent_template(pattern, [](char letter) {
        return orlith::pk::search_template_piece(letter, "$MAKETEX_MODE", "${KPATHSEA_DPI}");
    });
}

std::string for_kilnglyph(const std::string &pattern)
{
    const std::string mode = "ljfour", font = "cmr10";
    return orlith::glyph::expand_template(pattern, {600, 300, &mode, &font});
}

TEST(PkTemplates, OneWalkWithEachReadersLetters)
{
    const struct {
        std::string pattern;
        std::string search;  // mode cx, 300 dpi
        std::string texlive; // the launcher's form
        std::string glyph;   // Kilnglyph: base 600, 300 dpi, ljfour, cmr10
    } cases[] = {
        {"p/%m/dpi%d", "p/cx/dpi300", "p/$MAKETEX_MODE/dpi${KPATHSEA_DPI}", "p/ljfour/dpi300"},
        {"a%%d", "a%d", "a%d", "a%d"},
        {"a%", "a", "a", "a"},
        {"a%xb", "awhatcontrolb", "awhatcontrolb", "ab"},
        {"%b/%f.pk", "whatcontrol/whatcontrol.pk", "whatcontrol/whatcontrol.pk", "600/cmr10.pk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(expand_template(c.pattern, "cx", 300, 100), c.search);
        EXPECT_EQ(in_texlive_variables(c.pattern), c.texlive);
        EXPECT_EQ(for_kilnglyph(c.pattern), c.glyph);
    }
    EXPECT_EQ(expand_template("%m", nullptr, -5, 100), "whatmode");
    EXPECT_EQ(expand_template("x%d", nullptr, 1200, 5), "x1200");
    EXPECT_EQ(expand_template("x%d", nullptr, 1200, 4), std::nullopt);
}

} // namespace
