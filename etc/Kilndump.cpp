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

constexpr generator_program kilndump = {
    "This is Kilndump version %s (%s %s)\n",
    "1.03.002",
    usage_lines,
    "fmt",
    true,
};

} // namespace

int main(int argc, char **argv)
{
    enter_program(argv[0]);
    sys::InterruptGuard interrupts;

    generator_job job;
    parse_options(job, kilndump, argc, argv);
    require_arguments(job, 1, 1);
    const std::string format_name = job.arguments[0];

    resolve_root_directory(job);
    open_workspace(job);

    const std::string dest_directory =
        settle_destination_directory(job, "TeX", "Format Temp Dir");
    const std::string result = format_name + ".fmt";
    const std::string dest_path = destination_path(dest_directory, result);
    require_fits(result, "result file name");
    require_fits(dest_path, "destination path");
    exit_if_result_exists(job, dest_path);

    create_workspace(job);
    enter_workspace(job);
    announce_creating(job, format_name);

    // --debug keeps the workspace after a failed INITEX run, as it does in
    // the other generators.
    const std::string initex = program_path(job, "initex");
    run_producing_step(job, initex, {initex, format_name, "\\dump"},
                       format("%s %s \\dump\n", initex.c_str(), format_name.c_str()),
                       echo_unless_quiet, result, "INITEX failed for some reason on %s!\n",
                       "INITEX failed for some reason on %s\n", format_name);

    move_result(job, result, dest_directory, dest_path);
    remove_workspace(job);
    return 0;
}
