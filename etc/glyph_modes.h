// glyph_modes.h - the METAFONT mode Kilnglyph uses for a base resolution when
// it is given none.  Shared with the bridge's mktexpk, which has to know
// where Kilnglyph put a font it made without a mode.
#ifndef ORLITH_GLYPH_MODES_H
#define ORLITH_GLYPH_MODES_H

#include <algorithm>
#include <iterator>

namespace orlith {

// For 600 dpi the 300-dpi mode is used at twice the magnification.
struct GlyphModeRow {
    int bdpi;
    const char *mode;
    bool doubled;
};

inline constexpr GlyphModeRow glyph_mode_table[] = {
    {72, "seventwo", false},  {100, "nextscreen", false}, {200, "FAX", false},
    {300, "imagen", false},   {360, "nextII", false},     {400, "nexthi", false},
    {600, "imagen", true},    {635, "linolo", false},     {1270, "linohi", false},
    {2540, "linosuper", false},
};

// The row for BDPI, or null when Kilnglyph knows no mode for it.
inline const GlyphModeRow *glyph_mode_for(int bdpi)
{
    const auto row = std::find_if(std::begin(glyph_mode_table), std::end(glyph_mode_table),
                                  [bdpi](const GlyphModeRow &r) { return r.bdpi == bdpi; });
    return row == std::end(glyph_mode_table) ? nullptr : row;
}

} // namespace orlith

#endif
