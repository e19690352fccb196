// makers.cpp - files made on demand: a missing TFM file with Kilnmetric,
// a missing format with Kilndump (through the installation's hooks).
#include "../makers_directory.h"
#include "orlith.h"
#include "plain_name.h"
#include "platform.h"

#include <cstdio>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

namespace orlith::front {

// Runs the installation's hook PROGRAM (the launcher under a hook's name,
// which picks the generator's arguments as for TeX Live's own requests); its
// answer on standard output is not needed, the search that follows finds
// the file.
bool run_hook(const char *hook, std::vector<std::string> args)
{
    const std::string program = sys::program_path(root_directory(), hook);
    args.insert(args.begin(), program);
    return sys::run_program(program, args, {sys::OutputTarget::Kind::null_device, {}}) == 0;
}

// Said whatever the debug switch says, as TeX Live's path library says it
// runs a script: a file made on demand takes a while.
void making(const std::string &file, const char *generator)
{
    std::fprintf(stderr, "orlith-kpathsea: making %s with %s\n", file.c_str(), generator);
}

namespace {

// Only a plain name reaches a generator: the name comes from a document.
using names::is_plain_name;

std::string without_suffix(std::string name, std::string_view suffix)
{
    if (kinds::ends_with(name, suffix) && name.size() > suffix.size())
        name.resize(name.size() - suffix.size());
    return name;
}

// The library's TFM opener makes a missing TFM file with Kilnmetric.  Its
// progress goes to standard error: the program's standard output may be
// its product.
bool make_metric(const std::string &name)
{
    const std::string font = without_suffix(name, ".tfm");
    if (!is_plain_name(font))
        return false;
    making(font + ".tfm", "Kilnmetric");
    pcv_file file{};
    {
        const sys::StandardOutputToError aside;
        const texlive::MakersDirectory asked_from;
        if (!olopentfmfil(&file, (font + ".tfm").c_str()))
            return false;
    }
    (void)std::fclose(file.stream); // opened for reading: nothing to lose
    return true;
}

// Whether METAFONT has a source for FONT along the store's METAFONT path
// (the database's answer; a source is never looked for by a walk).
bool has_metafont_source(const std::string &font)
{
    const FileKind *mf = kinds::kind_named("mf");
    const std::string *path = mf ? kind_path(*mf) : nullptr;
    return path && search_elements(search_path::store_elements(*path), {font + ".mf"}, false);
}

bool make_format(const std::string &name)
{
    const std::string format = without_suffix(name, ".fmt");
    if (!is_plain_name(format))
        return false;
    making(format + ".fmt", "Kilndump");
    return run_hook("mktexfmt", {format + ".fmt"});
}

} // namespace

bool may_make(kpathsea kpse, kpse_file_format_type format, const FileKind &kind)
{
    return kind.maker != kinds::Maker::none && kpse->format_info[format].program_enabled_p;
}

bool make(const std::string &name, const FileKind &kind)
{
    switch (kind.maker) {
    case kinds::Maker::metric: return make_metric(name);
    case kinds::Maker::format: return make_format(name);
    default: return false;
    }
}

// A metric that no generator can make: where the installation makes its
// own metrics (set up with --own-fonts), a font without a METAFONT source
// (one that comes as Type 1 or OpenType alone, such as Latin Modern's) is
// taken from TeX Live's trees, along the path the setup stores for them, and
// no generator is started for it.
std::optional<std::string> metric_without_source(const std::string &name, const FileKind &kind)
{
    if (kind.maker != kinds::Maker::metric)
        return std::nullopt;
    const std::string font = without_suffix(name, ".tfm");
    if (!is_plain_name(font))
        return std::nullopt;
    static const auto texlive_metrics =
        store_value("TeX", "TeX Live Font Metric Dirs", ORLITH_SEARCH_PATH_BUFFER);
    if (!texlive_metrics || has_metafont_source(font))
        return std::nullopt;
    return search_elements(search_path::store_elements(*texlive_metrics), {font + ".tfm"}, false);
}

} // namespace orlith::front
