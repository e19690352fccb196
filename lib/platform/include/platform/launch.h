// launch.h - a program that takes this process's place, for launchers on
// POSIX installations (the launcher of TeX Live's programs): the environment
// it is given, the checks on what it starts, and this process's identity.
#ifndef ORLITH_PLATFORM_LAUNCH_H
#define ORLITH_PLATFORM_LAUNCH_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::sys {

// The environment is set up, then PROGRAM replaces the process with the
// argument vector ARGS.  replace_process returns only on failure (-1, the
// reason left for report_error).
void set_environment(const char *name, const char *value);
void unset_environment(const char *name);
// The names of the environment's variables that begin with PREFIX.
std::vector<std::string> environment_names(std::string_view prefix);
int replace_process(const std::string &program, const std::vector<std::string> &args);

// Whether PATH names a file this process may execute.
bool is_executable(const char *path);

// This process's id, which a program started in its place keeps.
unsigned long process_id();

// PATH with every link and "." or ".." resolved; nothing when it does not
// exist or cannot be resolved.
std::optional<std::string> canonical_path(const char *path);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_LAUNCH_H
