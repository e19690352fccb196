// latex - runs the installation's TeX program virtex with the LaTeX format,
// passing the user's arguments through unchanged, and ends with its status.
#include "orlith.h"
#include "platform/errors.h"
#include "platform/places.h"
#include "platform/process.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace orlith;

int main(int argc, char **argv)
{
    pcvargv[0] = argv[0];

    char root[ORLITH_PATH_BUFFER];
    if (!get_cfg_value("Orlith", "Root Directory", root, sizeof root, nullptr)) {
        std::fputs("Orlith has not been configured yet!\n", stderr);
        return 1;
    }
    const std::string virtex = sys::program_path(root, "virtex");

    // TeX sees the driver's own name, the format, then the user's words.
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc) + 1);
    args.emplace_back(argv[0]);
    args.emplace_back("&latex");
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    const int status = sys::run_program(virtex, args);
    if (status < 0) {
        sys::report_error(virtex.c_str());
        return 1;
    }
    return status;
}
