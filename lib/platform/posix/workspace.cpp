// workspace.cpp - POSIX: naming and creating a generator's private
// workspace in the temporary directory.
#include "platform/workspace.h"
#include "random_name.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {
namespace {

std::string random_suffix()
{
    return random_letters("abcdefghijklmnopqrstuvwxyz0123456789", 8);
}

std::string candidate(const std::string &directory, const char *prefix)
{
    std::string path = directory.empty() ? std::string(".") : directory;
    if (path.back() != '/')
        path += '/';
    path += prefix;
    path += random_suffix();
    return path;
}

enum class Lookup { nothing, something, unusable };

// What PATH names: nothing (a fresh name), something (another name is
// needed), or neither can be told (the directory cannot be searched).
Lookup look_up(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        return Lookup::something;
    return errno == ENOENT ? Lookup::nothing : Lookup::unusable;
}

constexpr int attempts = 100;

} // namespace

std::optional<std::string> name_workspace(const std::string &directory,
                                          const char *prefix)
{
    for (int i = 0; i < attempts; ++i) {
        std::string path = candidate(directory, prefix);
        const Lookup found = look_up(path);
        if (found == Lookup::nothing)
            return path;
        if (found == Lookup::unusable && i > 0)
            break;
    }
    return std::nullopt;
}

bool create_workspace(std::string &path, const char *prefix)
{
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    for (int i = 0; i < attempts; ++i) {
        if (::mkdir(path.c_str(), 0700) == 0) {
            // The umask may take bits away, never add them: make it exactly
            // the owner's.
            (void)::chmod(path.c_str(), 0700);
            return true;
        }
        if (errno != EEXIST)
            return false;
        path = candidate(directory, prefix);
    }
    errno = EEXIST;
    return false;
}

} // namespace orlith::sys
