// kilnlabel - makes the MPX file of a MetaPost source when it is missing or
// older than the source: mptotex writes the labels as a TeX file, TeX
// typesets them in a private workspace, and dvitomp turns the DVI file into
// the MPX file, also in the workspace, from where it is moved into place.
// The first step and the move run from the start directory, so that the two
// file names mean what they meant on the command line.  A run that fails or
// is interrupted leaves no MPX file behind: a cut-off one would be newer than
// the source and pass for up to date.
#include "job_frame.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cstdlib>

using namespace orlith;
using namespace orlith::frame;

namespace {

constexpr const char *usage_lines[] = {
    "Usage: kilnlabel MPFILE MPXFILE\n",
    "This program makes a MPX file from a MP file.\n",
};

constexpr GeneratorProgram kilnlabel = {
    "This is kilnlabel version %s (%s %s)\n",
    "1.00.001",
    usage_lines,
    "mpx",
    false,
};

// The intermediate files in the workspace.
constexpr const char *tex_file = "mpx314.tex";
constexpr const char *dvi_file = "mpx314.dvi";
constexpr const char *job_name = "mpx314";
constexpr const char *mpx_made = "mpx314.mpx";

// A step's command line, for its echo and its messages: the program path and
// each argument after one blank.
std::string command_line(const std::vector<std::string> &args)
{
    std::string line = args.front();
    for (std::size_t i = 1; i < args.size(); ++i)
        line += ' ' + args[i];
    return line;
}

// One step: the command line is the echo (with a line feed), the subject of
// a start failure and the text of "Command failed: %s".
void run_label_step(generator_job &job, const std::vector<std::string> &args,
                    const sys::OutputTarget &output)
{
    const std::string line = command_line(args);
    if (run_step(job, args.front(), args, line + "\n", echo_unless_quiet, line, output) != 0)
        fail_step(job, "Command failed: %s", line);
}

// The MPX file is up to date when it is newer than the source; a source that
// cannot be examined needs nothing either.
bool needs_making(const std::string &mp_file, const std::string &mpx_file)
{
    const auto source = sys::file_status(mp_file.c_str());
    if (!source)
        return false;
    const auto made = sys::file_status(mpx_file.c_str());
    return !made || made->modified_ns <= source->modified_ns;
}

// An MPX file that is not newer than its source is of no use, and the move
// never replaces a file: a stale one goes before the destination is claimed.
// Tested again here, as another run may have put a fresh one in place since.
void remove_stale_result(const std::string &mp_file, const std::string &mpx_file)
{
    if (!sys::path_exists(mpx_file.c_str()) || !needs_making(mp_file, mpx_file))
        return;
    if (!sys::remove_file(mpx_file.c_str()))
        fail_with_error(mpx_file);
}

int label_course(int argc, char **argv)
{
    GeneratorRun run(kilnlabel, argc, argv, 2, 2);
    generator_job &job = run.job;
    const std::string mp_file = job.arguments[0];
    const std::string mpx_file = job.arguments[1];
    if (!needs_making(mp_file, mpx_file))
        return 0;

    resolve_root_directory(job);
    open_workspace(job);
    if (!job.print_only) {
        remove_stale_result(mp_file, mpx_file);
        claim_destination(job, mpx_file);
    }
    create_workspace(job);
    announce_creating(job, mpx_file);

    const std::string workspace_tex = job.workspace + sys::path_separator + tex_file;
    run_label_step(job, {program_path(job, "mptotex"), mp_file},
                   {sys::OutputTarget::Kind::file, workspace_tex});

    enter_workspace(job);
    run_label_step(job, {program_path(job, "tex"), "\\batchmode\\input", job_name},
                   {sys::OutputTarget::Kind::null_device, {}});
    return_to_start(job);

    run_label_step(job,
                   {program_path(job, "dvitomp"), job.workspace + sys::path_separator + dvi_file,
                    job.workspace + sys::path_separator + mpx_made},
                   {});
    check_output(job, mpx_made, "dvitomp wrote no %s\n", mpx_file);

    move_claimed_result(job, mpx_made, mpx_file);
    remove_workspace(job);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return run_generator([&] { return label_course(argc, argv); });
}
