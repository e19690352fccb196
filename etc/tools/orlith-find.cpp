// orlith-find - finds files as the TeX-family programs do: with find_file,
// along a search path, first in the file name database, then on the disk.
//
//   orlith-find NAME... [--path PATH | --section S --value V]
//   orlith-find --tfm NAME...      as a TeX program opens a font metric file
//   orlith-find --vf NAME...       as a DVI tool opens a virtual font
//   orlith-find --pk FONT... --dpi N [--mode M]   as a DVI tool finds a PK font
//
// Prints the path found for each name, one per line, in the order given; a
// name that is not found is reported on standard error and makes the exit
// status 1.  --tfm, --vf and --pk go through the library's font openers, so
// a missing TFM file is made on demand exactly as for a TeX run.
#include "orlith.h"
#include "platform.h"

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifndef ORLITH_PRODUCT_NAME
#define ORLITH_PRODUCT_NAME "Orlith"
#endif
#ifndef ORLITH_PRODUCT_VERSION
#define ORLITH_PRODUCT_VERSION "1.07"
#endif

namespace {

constexpr const char *program = "orlith-find";

// The search path used when none is named: where the library looks for font
// metric files.
constexpr const char *default_section = "TeX";
constexpr const char *default_value = "Font Metric Dirs";

constexpr const char *usage_text =
    "Usage: orlith-find NAME... [--path PATH | --section S --value V]\n"
    "       orlith-find --tfm NAME... | --vf NAME... | --pk FONT... --dpi N [--mode M]\n"
    "Finds each NAME along a search path, first in the file name database,\n"
    "then on the disk, and prints the path found, one per line.\n"
    "  --path PATH     the search path: directories separated by ';', '~' for\n"
    "                  the home directory, '//' for all subdirectories\n"
    "  --section S     with --value V: the search path stored as value V of\n"
    "  --value V       section S (default: section \"TeX\", value \"Font Metric Dirs\")\n"
    "  --tfm           open each NAME as a TFM file (made on demand when missing)\n"
    "  --vf            open each NAME as a virtual font\n"
    "  --pk            find the PK font of each FONT; needs --dpi N, takes --mode M\n"
    "  --help          print this text\n"
    "  --version       print the version\n"
    "Exit status 0 when every name was found, 1 otherwise.\n";

int usage(int status)
{
    std::fputs(usage_text, status == 0 ? stdout : stderr);
    return status;
}

int usage_error(const char *message, const char *detail = nullptr)
{
    if (detail)
        std::fprintf(stderr, "%s: %s '%s'\n", program, message, detail);
    else
        std::fprintf(stderr, "%s: %s\n", program, message);
    return usage(1);
}

enum class Kind { file, tfm, vf, pk };

struct Request {
    Kind kind = Kind::file;
    std::optional<std::string> path;
    std::optional<std::string> section;
    std::optional<std::string> value;
    std::optional<std::string> dpi;
    std::optional<std::string> mode;
    std::vector<std::string> names;
};

void report_not_found(const std::string &name)
{
    (void)std::fflush(stdout); // what was found goes out before the message
    std::fprintf(stderr, "%s: %s: not found\n", program, name.c_str());
}

// The path an opener took: the openers hand out a stream, not its name, so
// the same search is made again (the database is loaded once per process and
// the disk has not changed, so it gives the same answer).
std::optional<std::string> path_opened(const std::string &name, const char *section,
                                       const char *value, const char *file)
{
    std::string copy = name;
    char *s = const_cast<char *>(section), *v = const_cast<char *>(value),
         *f = const_cast<char *>(file);
    parse_web_filename(copy.data(), &s, &v, &f);
    std::vector<char> search(ORLITH_SEARCH_PATH_BUFFER);
    char found[ORLITH_PATH_BUFFER];
    if (!get_cfg_value(s, v, search.data(), static_cast<unsigned int>(search.size()), nullptr) ||
        !find_file(f, search.data(), found))
        return std::nullopt;
    return std::string(found);
}

// Opens each name with a font opener and prints where it was found.
int open_fonts(const Request &request)
{
    const bool tfm = request.kind == Kind::tfm;
    int status = 0;
    for (const std::string &name : request.names) {
        pcv_file file{};
        const int opened = tfm ? olopentfmfil(&file, name.c_str()) : olopenvffile(&file, name.c_str());
        if (!opened) {
            report_not_found(name);
            status = 1;
            continue;
        }
        (void)std::fclose(file.stream); // only opened, never read
        const auto path = tfm ? path_opened(name, "TeX", "Font Metric Dirs", "fixme.tfm")
                              : path_opened(name, "dvips", "VFFONTS", "fixme.vf");
        std::printf("%s\n", path ? path->c_str() : name.c_str());
    }
    return status;
}

int find_pk_fonts(const Request &request)
{
    char *end = nullptr;
    const long dpi = std::strtol(request.dpi->c_str(), &end, 10);
    if (request.dpi->empty() || *end != '\0' || dpi < INT32_MIN || dpi > INT32_MAX)
        return usage_error("--dpi needs a whole number, not", request.dpi->c_str());
    int status = 0;
    for (const std::string &font : request.names) {
        char found[ORLITH_PATH_BUFFER];
        if (find_pk_file(font.c_str(), request.mode ? request.mode->c_str() : nullptr,
                         static_cast<int32_t>(dpi), found)) {
            std::printf("%s\n", found);
        } else {
            report_not_found(font);
            status = 1;
        }
    }
    return status;
}

// The search path to use, or nothing after a message.
std::optional<std::string> search_path(const Request &request)
{
    if (request.path)
        return request.path;
    const char *section = request.section ? request.section->c_str() : default_section;
    const char *value = request.value ? request.value->c_str() : default_value;
    std::vector<char> buffer(ORLITH_SEARCH_PATH_BUFFER);
    const char *got = get_cfg_value(section, value, buffer.data(),
                                    static_cast<unsigned int>(buffer.size()), nullptr);
    if (!got) {
        std::fprintf(stderr,
                     "%s: no search path: value \"%s\" of section \"%s\" is not set in %s "
                     "(or is longer than %d characters)\n",
                     program, value, section, orlith::sys::store_location().c_str(),
                     ORLITH_SEARCH_PATH_BUFFER - 1);
        return std::nullopt;
    }
    return std::string(got);
}

} // namespace

int main(int argc, char **argv)
{
    pcvargv[0] = argv[0];
    static const option options[] = {
        {"path", required_argument, nullptr, 'p'},
        {"section", required_argument, nullptr, 's'},
        {"value", required_argument, nullptr, 'v'},
        {"tfm", no_argument, nullptr, 't'},
        {"vf", no_argument, nullptr, 'f'},
        {"pk", no_argument, nullptr, 'k'},
        {"dpi", required_argument, nullptr, 'd'},
        {"mode", required_argument, nullptr, 'm'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Request request;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (c) {
        case 'p':
            request.path = optarg;
            break;
        case 's':
            request.section = optarg;
            break;
        case 'v':
            request.value = optarg;
            break;
        case 't':
        case 'f':
        case 'k': {
            const Kind kind = c == 't' ? Kind::tfm : c == 'f' ? Kind::vf : Kind::pk;
            if (request.kind != Kind::file && request.kind != kind)
                return usage_error("--tfm, --vf and --pk exclude each other");
            request.kind = kind;
            break;
        }
        case 'd':
            request.dpi = optarg;
            break;
        case 'm':
            request.mode = optarg;
            break;
        case 'h':
            return usage(0);
        case 'V':
            std::printf("%s (%s %s)\n", program, ORLITH_PRODUCT_NAME, ORLITH_PRODUCT_VERSION);
            return 0;
        default:
            return usage_error("unknown option or missing argument:", argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i)
        request.names.emplace_back(argv[i]);

    if (request.names.empty())
        return usage_error("no file name given");
    if (request.path && (request.section || request.value))
        return usage_error("--path cannot be combined with --section and --value");
    if (request.section.has_value() != request.value.has_value())
        return usage_error("--section and --value go together");
    const bool searching = request.path || request.section;
    if (request.kind != Kind::file && searching)
        return usage_error("--tfm, --vf and --pk take their search paths from the configuration");
    if ((request.dpi || request.mode) && request.kind != Kind::pk)
        return usage_error("--dpi and --mode go with --pk");
    if (request.kind == Kind::pk && !request.dpi)
        return usage_error("--pk needs --dpi N");
    if (request.kind == Kind::tfm || request.kind == Kind::vf)
        return open_fonts(request);
    if (request.kind == Kind::pk)
        return find_pk_fonts(request);

    const auto path = search_path(request);
    if (!path)
        return 1;
    int status = 0;
    for (const std::string &name : request.names) {
        char found[ORLITH_PATH_BUFFER];
        if (find_file(name.c_str(), path->c_str(), found)) {
            std::printf("%s\n", found);
        } else {
            report_not_found(name);
            status = 1;
        }
    }
    return status;
}
