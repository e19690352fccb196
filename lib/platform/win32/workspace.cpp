// workspace.cpp - Windows: naming and creating a generator's private
// workspace.
#include "platform/files.h"
#include "platform/workspace.h"
#include "win32_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <direct.h>

namespace orlith::sys {
namespace {

constexpr int attempts = 100;

// PATH as a full path, or PATH itself when the system cannot make one.
std::string full_path(const char *path)
{
    const DWORD size = ::GetFullPathNameA(path, 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::string full(size, '\0');
    const DWORD n = ::GetFullPathNameA(path, size, full.data(), nullptr);
    if (n == 0 || n >= size)
        return path;
    full.resize(n);
    return full;
}

// A name from the run-time library: a path in DIRECTORY (or in the directory
// that TMP names) whose last component begins with PREFIX and which names
// no existing file at the time it is made.  A relative TMP gives a relative
// name: it is made a full path at once, as the workspace is named by its
// full path from every directory the generator stands in later.
std::optional<std::string> tempnam_in(const std::string &directory, const char *prefix)
{
    errno = 0;
    char *name = ::_tempnam(directory.empty() ? nullptr : directory.c_str(), prefix);
    if (!name) {
        if (errno == 0) // the reason is the failed system call's alone
            win32::fail();
        return std::nullopt;
    }
    std::string result = full_path(name);
    std::free(name);
    return result;
}

} // namespace

std::optional<std::string> name_workspace(const std::string &directory, const char *prefix)
{
    for (int i = 0; i < attempts; ++i) {
        auto path = tempnam_in(directory, prefix);
        if (!path)
            return std::nullopt;
        if (!path_exists(path->c_str()))
            return path;
    }
    errno = EEXIST;
    return std::nullopt;
}

bool create_workspace(std::string &path, const char *prefix)
{
    // The user's temporary directory is the user's own; the workspace takes
    // its access rights from there.  A name that another process has taken
    // since it was given out is never adopted: a fresh one is made instead.
    const std::string directory = win32::directory_of(path);
    for (int i = 0; i < attempts; ++i) {
        if (::_mkdir(path.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
        auto fresh = tempnam_in(directory, prefix);
        if (!fresh)
            return false;
        path = *fresh;
    }
    errno = EEXIST;
    return false;
}

} // namespace orlith::sys

namespace orlith::sys {

// A process's id and start time are not recorded in a workspace here, so no
// workspace can be told to be abandoned: none is removed.
int remove_abandoned_workspaces(const std::string &)
{
    return 0;
}

} // namespace orlith::sys
