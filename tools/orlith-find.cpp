// orlith-find - finds files as the TeX-family programs do: with find_file,
// along the search path of the file's kind, first in the file name database,
// then on the disk.
//
//   orlith-find NAME...                    by the kind of each NAME's suffix
//   orlith-find --kind K NAME...           as kind K of the table of kinds
//   orlith-find NAME... --path PATH | --section S --value V
//   orlith-find --pk FONT... --dpi N [--mode M]
//   orlith-find --show-path [--kind K | NAME]
//   orlith-find --list-kinds               the table of kinds, for orlith-setup
//
// Prints the path found for each name, one per line, in the order given, and
// nothing else on standard output: a name that is not found is reported on
// standard error and makes the exit status 1.  TFM files and virtual fonts
// go through the library's font openers, so a missing TFM file is made on
// demand exactly as for a TeX run; the generator's progress goes to standard
// error.
#include "dvipsrc_reader.h"
#include "file_kinds.h"
#include "orlith.h"
#include "path_syntax.h"
#include "platform.h"
#include "tool_frame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *program = "orlith-find";

constexpr const char *help_text =
    "Usage: orlith-find [--kind KIND] NAME...\n"
    "       orlith-find NAME... --path PATH | --section S --value V\n"
    "       orlith-find --pk FONT... --dpi N [--mode M]\n"
    "       orlith-find --show-path [--kind KIND | NAME]\n"
    "       orlith-find --list-kinds\n"
    "Finds each NAME as a TeX program would, along the search path of its kind,\n"
    "first in the file name database, then on the disk, and prints the path\n"
    "found, one per line.  The kind follows the suffix: .tfm font metrics\n"
    "(made on demand when missing), .vf virtual fonts, .mf METAFONT sources,\n"
    ".fmt formats, .mp MetaPost sources, .bib, .bst, .ist, .map, .enc, font\n"
    "files... (--list-kinds lists them all), anything else TeX input files.\n"
    "\n"
    "Options:\n"
    "  -k, --kind=KIND     find every NAME as KIND (tfm, vf, mf, fmt, mp, tex, pk,\n"
    "                      bib, ...); a NAME without the kind's suffix gets it\n"
    "      --format=KIND   the same as --kind\n"
    "      --tfm           the same as --kind=tfm\n"
    "      --vf            the same as --kind=vf\n"
    "      --pk            the same as --kind=pk: find the PK font of each FONT\n"
    "                      at --dpi N\n"
    "  -d, --dpi=N         the resolution of the PK font\n"
    "  -m, --mode=MODE     the METAFONT mode of the PK font (default: the \"M\"\n"
    "                      line of ~/.dvipsrc, else value \"mode\" of section\n"
    "                      \"dvips\" in the store)\n"
    "  -p, --path=PATH     search along PATH instead: directories separated by\n"
    "                      ';', '~' for the home directory, '//' for all\n"
    "                      subdirectories (no file is made on demand)\n"
    "  -s, --section=S     with --value: search along value V of section S of\n"
    "  -v, --value=V       the store instead\n"
    "      --list-kinds    print the table of kinds, one a line, its fields\n"
    "                      separated by tabs: name, suffixes, section, value,\n"
    "                      TeX Live's kinds, generator, text or binary, which\n"
    "                      names (any, suffix-only), orlith-setup's default\n"
    "  -P, --show-path     print the search path that would be used, one\n"
    "                      directory per line, and search nothing\n"
    "  -h, --help          print this text and exit\n"
    "  -V, --version       print the version and exit\n"
    "\n"
    "Exit status: 0 when every name was found, 1 otherwise, 2 on a usage error.\n";

// What a TeX program looks for, by kind: the rows of the table of kinds
// that every program of the installation shares.
using Kind = orlith::kinds::FileKind;
using orlith::kinds::file_kinds;
using orlith::kinds::Opener;
using orlith::kinds::tex_kind;

const Kind *kind_named(std::string_view name)
{
    if (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    return orlith::kinds::kind_named(name);
}

std::string known_kinds()
{
    std::string names;
    for (const Kind &kind : file_kinds)
        names += (names.empty() ? "" : ", ") + std::string(kind.name);
    return names;
}

// The kind of a name by its suffix; PK fonts are asked for with --pk.
const Kind &kind_of_name(std::string_view name)
{
    for (const Kind &kind : file_kinds)
        if (kind.opener != Opener::pk && orlith::kinds::has_kind_suffix(name, kind))
            return kind;
    return tex_kind;
}

// The names to try for NAME of KIND, in order, as TeX programs try them:
// "plain.tex" for "plain", "report.v2.tex" before "report.v2".
std::vector<std::string> candidates(const std::string &name, const Kind &kind)
{
    auto names = orlith::kinds::names_to_try(name, kind);
    // A font opener may start a generator for what it cannot find: one try,
    // the name with the kind's suffix.
    if (kind.opener != Opener::none && names.size() > 1)
        names.resize(1);
    return names;
}

const char *maker_name(orlith::kinds::Maker maker)
{
    switch (maker) {
    case orlith::kinds::Maker::metric: return "Kilnmetric";
    case orlith::kinds::Maker::glyph: return "Kilnglyph";
    case orlith::kinds::Maker::format: return "Kilndump";
    default: return "-";
    }
}

// The table of kinds, one kind a line, its fields separated by tabs: name,
// suffixes (blank-separated; those appended first, then '|' and the rest),
// store section, store value, TeX Live's kinds (separated by ','), the
// generator that makes a missing file ('-' for none), "text" or "binary",
// "suffix-only" or "any" (which names are of the kind), orlith-setup's
// default search path (last, so that a reader may take the rest of the
// line).
int list_kinds()
{
    for (const Kind &kind : file_kinds) {
        std::string suffixes;
        for (std::size_t i = 0; i < kind.suffixes.size() && kind.suffixes[i]; ++i) {
            if (i == kind.appended)
                suffixes += suffixes.empty() ? "|" : " |";
            if (!suffixes.empty())
                suffixes += ' ';
            suffixes += kind.suffixes[i];
        }
        std::string texlive;
        for (const char *answered : kind.texlive_kinds)
            if (answered) {
                if (!texlive.empty())
                    texlive += ',';
                texlive += answered;
            }
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", kind.name,
                    suffixes.empty() ? "-" : suffixes.c_str(), kind.section, kind.value,
                    texlive.c_str(), maker_name(kind.maker),
                    kind.content == orlith::kinds::Content::binary ? "binary" : "text",
                    kind.suffix_only ? "suffix-only" : "any", kind.setup_default);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

struct Request {
    const Kind *kind = nullptr; // chosen explicitly
    std::optional<std::string> path;
    std::optional<std::string> section;
    std::optional<std::string> value;
    std::optional<std::string> dpi;
    std::optional<std::string> mode;
    bool show_path = false;
    std::vector<std::string> names;

    bool own_path() const { return path || section; }
};

void report_not_found(const std::string &name, const std::string &detail = {})
{
    (void)std::fflush(stdout); // what was found goes out before the message
    std::fprintf(stderr, "%s: %s: not found%s\n", program, name.c_str(), detail.c_str());
}

std::optional<std::string> stored_value(const char *section, const char *value)
{
    std::vector<char> buffer(ORLITH_SEARCH_PATH_BUFFER);
    if (!get_cfg_value(section, value, buffer.data(), static_cast<unsigned int>(buffer.size()),
                       nullptr))
        return std::nullopt;
    return std::string(buffer.data());
}

// The search path of a kind as the library reads it, or the one the user
// named; nothing after a message.
std::optional<std::string> search_path(const Request &request, const Kind &kind)
{
    if (request.path)
        return request.path;
    const char *section = request.section ? request.section->c_str() : kind.section;
    const char *value = request.value ? request.value->c_str() : kind.value;
    if (auto got = stored_value(section, value))
        return got;
    if (!request.own_path() && kind.opener == Opener::pk)
        if (auto got = stored_value("dvips", "texpks"))
            return got;
    std::fprintf(stderr,
                 "%s: no search path: value \"%s\" of section \"%s\" is not set in %s "
                 "(or is longer than %d characters)\n",
                 program, value, section, orlith::sys::store_location().c_str(),
                 ORLITH_SEARCH_PATH_BUFFER - 1);
    return std::nullopt;
}

// The path an opener took: the openers hand out a stream, not its name, so
// the same search is made again (the database is loaded once per process and
// the disk has not changed, so it gives the same answer).
std::optional<std::string> path_opened(const std::string &name, const Kind &kind)
{
    std::string copy = name;
    char *s = const_cast<char *>(kind.section), *v = const_cast<char *>(kind.value),
         *f = const_cast<char *>("");
    parse_web_filename(copy.data(), &s, &v, &f);
    const auto search = stored_value(s, v);
    // The opener passes over a generated file that others could have
    // planted; so does the search that names what it opened.
    char found[ORLITH_PATH_BUFFER];
    const std::string root = stored_value("Orlith", "Root Directory").value_or("");
    if (!search || !orlith::sys::find_usable(f, search->c_str(), root, false, found, find_file))
        return std::nullopt;
    return std::string(found);
}

// Opens a TFM file or virtual font as a TeX program or DVI tool does.  A
// generator started on demand writes its progress where standard error goes.
bool open_font(const std::string &name, const Kind &kind)
{
    pcv_file file{};
    int opened;
    {
        const orlith::sys::StandardOutputToError progress_to_stderr;
        opened = kind.opener == Opener::tfm ? olopentfmfil(&file, name.c_str())
                                            : olopenvffile(&file, name.c_str());
    }
    if (!opened)
        return false;
    const orlith::sys::UniqueFile opened_font(file.stream); // only opened, never read
    const auto path = path_opened(name, kind);
    std::printf("%s\n", path ? path->c_str() : name.c_str());
    return true;
}

// One name of a kind: through the font opener when the kind has one and the
// search path is the store's own, else along the search path.
bool find_one(const std::string &name, const Kind &kind, const std::string *path)
{
    const bool qualified = !name.empty() && name[0] == '[';
    for (const std::string &candidate : qualified ? std::vector<std::string>{name}
                                                  : candidates(name, kind)) {
        if (!path) {
            if (open_font(candidate, kind))
                return true;
            continue;
        }
        char found[ORLITH_PATH_BUFFER];
        if (find_file(candidate.c_str(), path->c_str(), found)) {
            std::printf("%s\n", found);
            return true;
        }
    }
    return false;
}

int find_names(const Request &request)
{
    int status = 0;
    for (const std::string &name : request.names) {
        const Kind &kind = request.kind ? *request.kind : kind_of_name(name);
        const bool through_opener = kind.opener != Opener::none && !request.own_path();
        std::optional<std::string> path;
        if (!through_opener) {
            path = search_path(request, kind);
            if (!path)
                return 1;
        }
        if (!find_one(name, kind, path ? &*path : nullptr)) {
            report_not_found(name);
            status = 1;
        }
    }
    return status;
}

// The mode a DVI tool would use: the last "M" line of ~/.dvipsrc, else the
// store's; and where it came from, for the message when nothing is found.
struct ModeChoice {
    std::optional<std::string> mode;
    std::string origin;
};

std::optional<std::string> dvipsrc_mode(const std::string &path)
{
    const orlith::sys::UniqueFile file(open_file(path.c_str(), "r"));
    if (!file.get())
        return std::nullopt;
    return orlith::dvipsrc::read_settings(file.get()).mode;
}

ModeChoice choose_mode(const Request &request)
{
    if (request.mode)
        return {request.mode, "from --mode"};
    char home[ORLITH_PATH_BUFFER];
    const std::string dvipsrc =
        std::string(get_home_directory(home)) + orlith::sys::path_separator + ".dvipsrc";
    if (auto mode = dvipsrc_mode(dvipsrc))
        return {mode, "from the \"M\" line of " + dvipsrc};
    if (auto mode = stored_value("dvips", "mode"))
        return {mode, "from value \"mode\" of section \"dvips\" in " +
                          orlith::sys::store_location()};
    return {std::nullopt, "no --mode, no \"M\" line in " + dvipsrc +
                              ", no value \"mode\" of section \"dvips\" in the store"};
}

int find_pk_fonts(const Request &request)
{
    char *end = nullptr;
    const long dpi = std::strtol(request.dpi->c_str(), &end, 10);
    if (request.dpi->empty() || *end != '\0' || dpi < INT32_MIN || dpi > INT32_MAX)
        return orlith::tool::usage_error(program, "--dpi needs a whole number, not '%s'",
                                         request.dpi->c_str());
    const ModeChoice choice = choose_mode(request);
    int status = 0;
    for (const std::string &font : request.names) {
        char found[ORLITH_PATH_BUFFER];
        if (find_pk_file(font.c_str(), choice.mode ? choice.mode->c_str() : nullptr,
                         static_cast<int32_t>(dpi), found)) {
            std::printf("%s\n", found);
            continue;
        }
        report_not_found(font, " (PK font at " + std::to_string(dpi) + " dpi for mode " +
                                   choice.mode.value_or("whatmode") + ", " + choice.origin +
                                   ")");
        status = 1;
    }
    return status;
}

// The search path's elements, one per line, as the search takes them.
int show_path(const Request &request)
{
    const Kind &kind = request.kind            ? *request.kind
                       : request.names.empty() ? tex_kind
                                               : kind_of_name(request.names.front());
    const auto path = search_path(request, kind);
    if (!path)
        return 1;
    for (const auto &element : orlith::search_path::store_elements(*path))
        std::printf("%s\n", element.c_str());
    return 0;
}

// Checks the combination of options; a message and the usage status, or
// nothing when the request can be carried out.
std::optional<int> refuse_combination(const Request &request)
{
    const bool pk = request.kind && request.kind->opener == Opener::pk;
    if (request.path && (request.section || request.value))
        return orlith::tool::usage_error(program,
                                         "--path cannot be combined with --section and --value");
    if (request.section.has_value() != request.value.has_value())
        return orlith::tool::usage_error(program, "--section and --value go together");
    if ((request.dpi || request.mode) && !pk)
        return orlith::tool::usage_error(program, "--dpi and --mode go with --pk");
    if (request.show_path)
        return std::nullopt;
    if (request.names.empty())
        return orlith::tool::usage_error(program, "no file name given");
    if (pk && request.own_path())
        return orlith::tool::usage_error(program,
                                         "--pk takes its search path from the PK template");
    if (pk && !request.dpi)
        return orlith::tool::usage_error(program, "--pk needs --dpi N");
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    enum { tfm_option = 256, vf_option, pk_option, list_kinds_option };
    orlith::tool::OptionLoop options(program, help_text, argc, argv, "k:d:m:p:s:v:P",
                                     {
                                         {"kind", required_argument, nullptr, 'k'},
                                         {"format", required_argument, nullptr, 'k'},
                                         {"tfm", no_argument, nullptr, tfm_option},
                                         {"vf", no_argument, nullptr, vf_option},
                                         {"pk", no_argument, nullptr, pk_option},
                                         {"dpi", required_argument, nullptr, 'd'},
                                         {"mode", required_argument, nullptr, 'm'},
                                         {"path", required_argument, nullptr, 'p'},
                                         {"section", required_argument, nullptr, 's'},
                                         {"value", required_argument, nullptr, 'v'},
                                         {"show-path", no_argument, nullptr, 'P'},
                                         {"list-kinds", no_argument, nullptr, list_kinds_option},
                                     });
    Request request;
    while (const auto c = options.next()) {
        const char *argument = options.argument();
        const Kind *chosen = nullptr;
        switch (*c) {
        case 'k':
            chosen = kind_named(argument);
            if (!chosen)
                return orlith::tool::usage_error(program, "unknown kind '%s' (known: %s)",
                                                 argument, known_kinds().c_str());
            break;
        case tfm_option:
            chosen = kind_named("tfm");
            break;
        case vf_option:
            chosen = kind_named("vf");
            break;
        case pk_option:
            chosen = kind_named("pk");
            break;
        case 'd':
            request.dpi = argument;
            break;
        case 'm':
            request.mode = argument;
            break;
        case 'p':
            request.path = argument;
            break;
        case 's':
            request.section = argument;
            break;
        case 'v':
            request.value = argument;
            break;
        case 'P':
            request.show_path = true;
            break;
        case list_kinds_option:
            return list_kinds();
        default:
            break;
        }
        if (chosen) {
            if (request.kind && request.kind != chosen)
                return orlith::tool::usage_error(program, "one kind at a time, not %s and %s",
                                                 request.kind->name, chosen->name);
            request.kind = chosen;
        }
    }
    if (const auto status = options.exit_status())
        return *status;
    for (char *operand : options.operands())
        request.names.emplace_back(operand);

    if (const auto refused = refuse_combination(request))
        return *refused;
    if (request.show_path)
        return show_path(request);
    if (request.kind && request.kind->opener == Opener::pk)
        return find_pk_fonts(request);
    return find_names(request);
}
