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

constexpr generator_program kilnmetric = {
    "This is Kilnmetric version %s (%s %s)\n",
    "1.03.002",
    usage_lines,
    "tfm",
    true,
};

} // namespace

int main(int argc, char **argv)
{
    enter_program(argv[0]);
    sys::InterruptGuard interrupts;

    generator_job job;
    parse_options(job, kilnmetric, argc, argv);
    require_arguments(job, 1, 1);
    const std::string font = job.arguments[0];

    resolve_root_directory(job);
    open_workspace(job);

    const std::string dest_directory =
        settle_destination_directory(job, "TeX", "Font Metric Temp Dir");
    const std::string result = font + ".tfm";
    const std::string dest_path = destination_path(dest_directory, result);
    require_fits(result, "result file name");
    require_fits(dest_path, "destination path");
    exit_if_result_exists(job, dest_path);

    create_workspace(job);
    enter_workspace(job);
    announce_creating(job, font);

    const std::string metafont = program_path(job, "virmf");
    run_producing_step(job, metafont, {metafont, "\\mode:=cx;", "batchmode;", "input", font},
                       format("%s \\mode:=cx; batchmode; input %s\n", metafont.c_str(),
                              font.c_str()),
                       echo_unless_quiet, result, "METAFONT failed for some reason on %s!\n",
                       "METAFONT failed for some reason on %s\n", font);

    move_result(job, result, dest_directory, dest_path);
    remove_workspace(job);
    return 0;
}
