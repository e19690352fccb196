// job_frame_workspace.cpp - the generator's workspace: named in the
// temporary directory (where the workspaces of killed generators go first),
// created and entered, and removed or, with --debug, kept after a failure.
#include "job_frame.h"
#include "job_frame_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cstdio>

namespace orlith::frame {

namespace {

// Makes the start drive and directory current again, reporting failures.
void go_back_to_start(const generator_job &job)
{
    if (!sys::change_drive(job.start_drive))
        sys::report_error(job.start_directory.c_str());
    if (!sys::change_directory(job.start_directory.c_str()))
        sys::report_error(job.start_directory.c_str());
}

} // namespace

void open_workspace(generator_job &job)
{
    const auto start = sys::current_directory();
    if (!start)
        fail_with_error("getcwd");
    job.start_directory = *start;
    job.start_drive = sys::current_drive();

    // The workspace is named by its full path in every later step, whatever
    // directory is current then.
    job.temp_directory = from_start(job, sys::temp_directory());
    require_fits(job.temp_directory, "temporary directory");
    // What generators of this user left when they were killed goes now:
    // nothing else would ever remove it.
    if (!job.print_only)
        (void)sys::remove_abandoned_workspaces(job.temp_directory);
    const auto name = sys::name_workspace(job.temp_directory, job.program->workspace_prefix);
    if (!name)
        fail_with_error("_tempnam");
    job.workspace = *name;
    require_fits(job.workspace, "workspace path");
    job.workspace_drive = sys::drive_of_path(job.workspace.c_str());
}

[[noreturn]] void abandon_workspace(const generator_job &job, bool at_line_start)
{
    if (job.debug && !job.print_only) {
        // Kept for the user: without its owner's record no later
        // generator takes it for one a killed run left.
        (void)sys::remove_file(in_workspace(job, sys::workspace_record).c_str());
        if (!at_line_start)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "Intermediate files in %s are *not* removed!\n",
                     job.workspace.c_str());
    } else {
        remove_workspace(job);
    }
    end_run(1);
}

void create_workspace(generator_job &job)
{
    if (job.print_only) {
        std::printf("mkdir %s\n", job.workspace.c_str());
        return;
    }
    if (!sys::create_workspace(job.workspace, job.program->workspace_prefix))
        fail_with_error(job.workspace);
}

void enter_workspace(generator_job &job)
{
    if (job.print_only) {
        std::printf("cd %s\n", job.workspace.c_str());
        return;
    }
    if (!sys::change_drive(job.workspace_drive) ||
        !sys::change_directory(job.workspace.c_str())) {
        sys::report_error(job.workspace.c_str());
        remove_workspace(job);
        end_run(1);
    }
}

void return_to_start(const generator_job &job)
{
    if (!job.print_only)
        go_back_to_start(job);
}

void remove_workspace(const generator_job &job)
{
    if (job.print_only) {
        std::printf("cd %s\n", job.start_directory.c_str());
        return;
    }
    // Collect the names first, so that deleting does not disturb the listing.
    std::vector<std::string> files;
    {
        sys::DirectoryListing listing(job.workspace);
        sys::DirectoryEntry entry;
        while (listing.next(entry))
            if (!entry.is_directory)
                files.push_back(in_workspace(job, entry.name));
    }
    for (const std::string &path : files)
        if (!sys::remove_file(path.c_str()))
            sys::report_error(path.c_str());
    go_back_to_start(job);
    if (!sys::remove_directory(job.workspace.c_str()))
        sys::report_error(job.workspace.c_str());
}


} // namespace orlith::frame
