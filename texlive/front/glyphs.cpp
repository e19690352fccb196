// glyphs.cpp - PK look-ups: the store's PK fonts at the resolutions near
// the one asked for, a missing one made with Kilnglyph.
#include "orlith.h"
#include "pk_template.h"
#include "plain_name.h"

#include <cstdlib>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

namespace orlith::front {
namespace {

using names::is_plain_name;

std::string variable(kpathsea kpse, const char *name)
{
    char *value = NEXT(kpathsea_var_value)(kpse, name);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

// FONT at DPI along the store's PK template, element by element.  An
// element that names the resolution (the installation's own trees, where
// Kilnglyph writes) holds FONT.pk at that resolution; any other (the
// current directory, TeX Live's trees, which hold fonts of every
// resolution below one directory) is asked for TeX Live's names of it,
// FONT.DPIpk and dpiDPI/FONT.pk, so that a font of another resolution is
// never the answer.
std::optional<std::string> find_pk(const std::string &path_template, const char *font,
                                   const std::string &mode, unsigned dpi)
{
    const std::string resolution = std::to_string(dpi);
    const std::string own_name = std::string(font) + ".pk";
    const std::vector<std::string> texlive_names{std::string(font) + "." + resolution + "pk",
                                                 "dpi" + resolution + "/" + font + ".pk"};
    for (const auto &element : search_path::store_elements(path_template)) {
        const auto expanded = pk::expand_template(element, mode.empty() ? nullptr : mode.c_str(),
                                                  static_cast<std::int32_t>(dpi),
                                                  element.size() + ORLITH_PATH_BUFFER - 1);
        if (!expanded)
            continue;
        if (!pk::names_resolution(element)) {
            if (auto found = search_elements({*expanded}, texlive_names, false))
                return found;
            continue;
        }
        // Where Kilnglyph has just written is looked at on the disk: the
        // database lists no font made since it was made.
        char result[ORLITH_PATH_BUFFER];
        if (find_file(own_name.c_str(), expanded->c_str(), result))
            return std::string(result);
    }
    return std::nullopt;
}

// The resolutions near DPI that count as DPI (the DVI standard's tolerance,
// as the path library judges it), DPI itself first.
std::vector<unsigned> resolutions_near(kpathsea kpse, unsigned dpi)
{
    std::vector<unsigned> near{dpi};
    for (unsigned step = 1; step <= dpi / 500 + 1 && step < dpi; ++step)
        for (const unsigned other : {dpi - step, dpi + step})
            if (NEXT(kpathsea_bitmap_tolerance)(kpse, other, dpi))
                near.push_back(other);
    return near;
}

bool make_glyph(const char *font, const std::string &mode, unsigned base, unsigned dpi)
{
    if (!is_plain_name(font) || base == 0)
        return false;
    // The magnification as a METAFONT expression that is exactly DPI/BASE.
    const std::string magnification =
        std::to_string(dpi / base) + "+" + std::to_string(dpi % base) + "/" + std::to_string(base);
    std::vector<std::string> args{"--dpi", std::to_string(dpi), "--bdpi", std::to_string(base),
                                  "--mag", magnification};
    if (!mode.empty())
        args.insert(args.end(), {"--mfmode", mode});
    args.emplace_back(font);
    // "/" is the path library's word for a program that names no mode.
    const bool mode_named = !mode.empty() && mode != "/";
    making(std::string(font) + " at " + std::to_string(dpi) + " dpi" +
               (mode_named ? " for " + mode : ""),
           "Kilnglyph");
    return run_hook("mktexpk", args);
}

} // namespace

char *find_glyph_answer(kpathsea kpse, const char *font, unsigned dpi, kpse_file_format_type format,
                        kpse_glyph_file_type *glyph_file, bool &answered)
{
    answered = false;
    // Only PK fonts are the installation's: a request for any glyph format
    // is answered with one.
    if (!kpse || !font || (format != kpse_pk_format && format != kpse_any_glyph_format))
        return nullptr;
    format = kpse_pk_format;
    if (!kpse->format_info[format].type)
        NEXT(kpathsea_init_format)(kpse, format);
    const FileKind *kind = kinds::kind_named("pk");
    const std::string *path_template = kind ? kind_path(*kind) : nullptr;
    if (!path_template) {
        say("kpathsea front: %s (%s) goes to kpathsea: the store names no path for it\n", font,
            "pk");
        return nullptr;
    }
    answered = true;
    try {
        const std::string mode = variable(kpse, "MAKETEX_MODE");
        std::optional<std::string> found;
        unsigned found_dpi = dpi;
        for (const unsigned near : resolutions_near(kpse, dpi))
            if ((found = find_pk(*path_template, font, mode, near))) {
                found_dpi = near;
                break;
            }
        kpse_glyph_source_type source = kpse_glyph_source_normal;
        if (!found && kpse->format_info[format].program_enabled_p) {
            const std::string base_text = variable(kpse, "MAKETEX_BASE_DPI");
            const unsigned base = base_text.empty() ? dpi : static_cast<unsigned>(std::atoi(base_text.c_str()));
            if (make_glyph(font, mode, base, dpi) && (found = find_pk(*path_template, font, mode, dpi)))
                source = kpse_glyph_source_maketex;
        }
        say("kpathsea front: %s -> %s\n", font, found ? found->c_str() : "not found");
        if (!found)
            return nullptr;
        if (glyph_file) {
            glyph_file->name = font;
            glyph_file->dpi = found_dpi;
            glyph_file->format = format;
            glyph_file->source = source;
        }
        return copy_for_caller(*found);
    } catch (...) {
        answered = false;
        return nullptr;
    }
}

} // namespace orlith::front
