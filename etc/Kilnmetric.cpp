// Kilnmetric - makes the TeX font metric (TFM) file of one font by running
// METAFONT in mode cx in a private workspace and moving the result into the
// destination directory.  The library starts it when a TFM file is missing.
#include "job_frame.h"

using namespace orlith;
using namespace orlith::frame;

namespace {

constexpr const char *usage_lines[] = {
    "Usage: Kilnmetric [OPTION]... name",
    "This program makes a TeX font metric file.\n",
    "NAME is the name of the font, such as `cmr10'.\n",
    "Options:",
    "  -d, --debug",
    "  -D DIRECTORY, --dest-dir DIRECTORY",
    "  -h, --help",
    "  -L DIRECTORY, --local-dir DIRECTORY",
    "  -T DIRECTORT, --tex-dir DIRECTORY",
    "  -v, --verbose",
    "  -V, --version",
    "  -n, --print-only",
};

constexpr GeneratorProgram kilnmetric = {
    "This is Kilnmetric version %s (%s %s)\n",
    "1.03.002",
    usage_lines,
    "tfm",
    true,
};

constexpr const char *step_arguments[] = {"\\mode:=cx;", "batchmode;", "input", "%s"};

constexpr SingleResultGenerator kilnmetric_course = {
    &kilnmetric,
    "TeX",
    "Font Metric Temp Dir",
    ".tfm",
    "virmf",
    step_arguments,
    "METAFONT failed for some reason on %s!\n",
    "METAFONT failed for some reason on %s\n",
};

} // namespace

int main(int argc, char **argv)
{
    return run_single_result_course(kilnmetric_course, argc, argv);
}
