// workspace.h - the private temporary workspace a generator runs its
// programs in.
#ifndef ORLITH_PLATFORM_WORKSPACE_H
#define ORLITH_PLATFORM_WORKSPACE_H

#include <optional>
#include <string>

namespace orlith::sys {

// A fresh path in DIRECTORY whose last component begins with PREFIX and that
// names no existing file.  Nothing is created.  Nothing on failure.
std::optional<std::string> name_workspace(const std::string &directory,
                                          const char *prefix);

// Creates the workspace PATH exclusively, accessible to its owner alone.  An
// existing path is never adopted: when PATH has appeared since it was named,
// a fresh name with the same PREFIX in the same directory is made and
// created, and PATH is updated.  False on failure.
bool create_workspace(std::string &path, const char *prefix);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_WORKSPACE_H
