// trust.cpp - POSIX: whether a generated file can be trusted, judged by the
// owner and the mode of it and of every directory above it up to the top of
// its place, and this user's cache made so that nobody else can write to it.
#include "descriptor.h"
#include "platform/trust.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orlith::sys {
namespace {

Distrust judge(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return Distrust::link;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return Distrust::foreign_owner;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Distrust::others_write;
    return Distrust::none;
}

// The levels of PATH below TOP; nothing when PATH does not lie below TOP or
// climbs out of it.
std::optional<std::vector<std::string>> levels_below(const std::string &top,
                                                     const std::string &path)
{
    if (path.size() <= top.size() || path.compare(0, top.size(), top) != 0 ||
        path[top.size()] != '/')
        return std::nullopt;
    std::vector<std::string> levels;
    std::size_t start = top.size() + 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string level = path.substr(start, end - start);
        if (level == "..")
            return std::nullopt;
        if (!level.empty() && level != ".")
            levels.push_back(std::move(level));
        start = end + 1;
    }
    return levels;
}

// Makes DIRECTORY with MODE exactly (the umask takes bits away only when it
// is made); an existing one is left as it is.
bool make_directory(const std::string &directory, mode_t mode)
{
    if (::mkdir(directory.c_str(), mode) == 0)
        return ::chmod(directory.c_str(), mode) == 0;
    return errno == EEXIST;
}

} // namespace

Distrust trust_below(const std::string &top, const std::string &path)
{
    const auto levels = levels_below(top, path);
    if (!levels || levels->empty())
        return Distrust::unreadable;
    UniqueDescriptor current(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!current || ::fstat(current.get(), &st) != 0)
        return Distrust::unreadable;
    if (const Distrust why = judge(st); why != Distrust::none)
        return why;
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const std::string &name = (*levels)[i];
        if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Distrust::unreadable;
        if (const Distrust why = judge(st); why != Distrust::none)
            return why;
        if (i + 1 == levels->size())
            break;
        if (!S_ISDIR(st.st_mode))
            return Distrust::unreadable;
        // Each level is opened from the one above, never by its whole path
        // again, so the level judged is the level walked.
        UniqueDescriptor next(
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (!next || ::fstat(next.get(), &opened) != 0 || opened.st_ino != st.st_ino ||
            opened.st_dev != st.st_dev)
            return Distrust::unreadable;
        current = std::move(next);
    }
    return Distrust::none;
}

bool prepare_user_cache(const std::string &below)
{
    const std::string cache = user_cache_directory();
    // The levels above the cache that are missing ($XDG_CACHE_HOME, ~/.cache)
    // are the user's own, private as XDG would have them.
    for (std::size_t slash = cache.find('/', 1); slash != std::string::npos;
         slash = cache.find('/', slash + 1))
        if (!make_directory(cache.substr(0, slash), 0700))
            return false;
    if (!make_directory(cache, 0755))
        return false;
    struct stat st;
    if (::lstat(cache.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM; // someone else's, or no directory: not ours to use
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(cache.c_str(), st.st_mode & 07755) != 0)
        return false;
    std::string level = cache;
    for (std::size_t start = 0; start < below.size();) {
        std::size_t end = below.find('/', start);
        if (end == std::string::npos)
            end = below.size();
        if (end > start) {
            level += '/';
            level.append(below, start, end - start);
            if (!make_directory(level, 0755))
                return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace orlith::sys
