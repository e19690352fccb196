// Kilndump - makes a TeX format file by running INITEX with the format's name
// and \dump in a private workspace and moving the result into the
// destination directory.
#include "job_frame.h"

using namespace orlith;
using namespace orlith::frame;

namespace {

constexpr const char *usage_lines[] = {
    "Usage: Kilndump [OPTION]... name",
    "This program makes a TeX format file.\n",
    "NAME is the name of the format, such as `latex'.\n",
    "Options:",
    "  -d, --debug",
    "  -D DIRECTORY, --dest-dir DIRECTORY",
    "  -h, --help",
    "  -L DIRECTORY, --local-dir DIRECTORY",
    "  -T DIRECTORY, --tex-dir DIRECTORY",
    "  -v, --verbose",
    "  -V, --version",
    "  -n, --print-only",
};

constexpr GeneratorProgram kilndump = {
    "This is Kilndump version %s (%s %s)\n",
    "1.03.002",
    usage_lines,
    "fmt",
    true,
};

constexpr const char *step_arguments[] = {"%s", "\\dump"};

constexpr SingleResultGenerator kilndump_course = {
    &kilndump,
    "TeX",
    "Format Temp Dir",
    ".fmt",
    "initex",
    step_arguments,
    "INITEX failed for some reason on %s!\n",
    "INITEX failed for some reason on %s\n",
};

} // namespace

int main(int argc, char **argv)
{
    return run_single_result_course(kilndump_course, argc, argv);
}
