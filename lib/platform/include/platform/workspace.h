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
// created, and PATH is updated.  The workspace holds a record of the process
// that made it (workspace_record), so that it can be told from the
// workspace of a process that still runs.  False on failure.
bool create_workspace(std::string &path, const char *prefix);

// The name of the owner's record in a workspace: the process's id and what
// tells it from a later process given the same id (its start time).
inline constexpr const char *workspace_record = ".orlith-workspace";

// Removes the workspaces in DIRECTORY that a generator of this user left
// when it was killed: only directories that belong to this user and hold a
// record whose process is gone (no such process, or one that started at
// another time).  A workspace without a record (one being made this
// moment) is left alone.  What cannot be removed is left as it is; this
// never fails.  Returns how many were removed.
int remove_abandoned_workspaces(const std::string &directory);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_WORKSPACE_H
