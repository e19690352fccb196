// workspace.cpp - Windows: the system's temporary directory, and naming and
// creating a generator's private workspace in it.
#include "platform.h"
#include "win32_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <direct.h>

namespace orlith::sys {
namespace {

constexpr int attempts = 100;

// A name from the run-time library: a path in DIRECTORY (or in the directory
// that TMP names) whose last component begins with PREFIX and which names
// no existing file at the time it is made.
std::optional<std::string> tempnam_in(const std::string &directory, const char *prefix)
{
    char *name = ::_tempnam(directory.empty() ? nullptr : directory.c_str(), prefix);
    if (!name)
        return std::nullopt;
    std::string result(name);
    std::free(name);
    return result;
}

} // namespace

std::string temp_directory()
{
    char buffer[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
    if (n == 0 || n >= sizeof buffer)
        return ".";
    return std::string(buffer, n);
}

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
