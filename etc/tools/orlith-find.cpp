// orlith-find - finds files as the TeX-family programs do: with find_file,
// along a search path, first in the file name database, then on the disk.
//
//   orlith-find NAME... [--path PATH | --section S --value V]
//
// Prints the path found for each name, one per line, in the order given; a
// name that is not found is reported on standard error and makes the exit
// status 1.
#include "orlith.h"
#include "platform.h"

#include <getopt.h>

#include <cstdio>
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
    "Finds each NAME along a search path, first in the file name database,\n"
    "then on the disk, and prints the path found, one per line.\n"
    "  --path PATH     the search path: directories separated by ';', '~' for\n"
    "                  the home directory, '//' for all subdirectories\n"
    "  --section S     with --value V: the search path stored as value V of\n"
    "  --value V       section S (default: section \"TeX\", value \"Font Metric Dirs\")\n"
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

struct Request {
    std::optional<std::string> path;
    std::optional<std::string> section;
    std::optional<std::string> value;
    std::vector<std::string> names;
    // The font openers (--tfm, --vf, --pk with --dpi and --mode) would add
    // their own kinds of request here.
};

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

    const auto path = search_path(request);
    if (!path)
        return 1;
    int status = 0;
    for (const std::string &name : request.names) {
        char found[ORLITH_PATH_BUFFER];
        if (find_file(name.c_str(), path->c_str(), found)) {
            std::printf("%s\n", found);
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s: not found\n", program, name.c_str());
            status = 1;
        }
    }
    return status;
}
