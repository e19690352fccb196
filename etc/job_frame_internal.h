// job_frame_internal.h - what the frame's own sources share and the
// generators do not see: the name messages go under, the places a path is
// taken from, and the ends of a run that has a workspace or a result.
#ifndef ORLITH_JOB_FRAME_INTERNAL_H
#define ORLITH_JOB_FRAME_INTERNAL_H

#include "job_frame.h"

#include <string>

namespace orlith::frame {

// The program's name, as the library's messages give it.
const char *program_name();

// A relative PATH names a place below the start directory, wherever the
// process stands when it is used.
std::string from_start(const generator_job &job, const std::string &path);

// FILE in the workspace.
std::string in_workspace(const generator_job &job, const std::string &file);

// The end of every failed run that has a workspace: with --debug the
// workspace stays for inspection, otherwise it goes.  AT_LINE_START tells
// whether the message before ended its line.
[[noreturn]] void abandon_workspace(const generator_job &job, bool at_line_start);

// The end of a run whose result DEST_PATH is there already: "%s already
// exists!" unless quiet, status 0.
[[noreturn]] void end_with_existing_result(const generator_job &job, const std::string &dest_path);

} // namespace orlith::frame

#endif
