// workspace.cpp - POSIX: naming and creating a generator's private
// workspace in the temporary directory.
#include "descriptor.h"
#include "platform/workspace.h"
#include "random_name.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// What tells a process from a later one with the same id: its start time in
// clock ticks since boot (the 22nd field of /proc/PID/stat).  Nothing where
// the system does not say; a record then holds 0 and the id alone counts.
unsigned long long start_time(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return 0;
    // The command name, in parentheses, may hold blanks: count from after it.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

bool process_runs(long pid, unsigned long long started)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return started == 0 || start_time(pid) == started;
}

// Writes the record of this process into the new workspace PATH.
bool write_record(const std::string &path)
{
    const std::string record = path + "/" + workspace_record;
    const UniqueDescriptor fd(
        ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    const long pid = ::getpid();
    const std::string text = std::to_string(pid) + " " + std::to_string(start_time(pid)) + "\n";
    return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Whether the workspace NAME in DIRECTORY (held open) belongs to this user
// and to a process that is gone.
bool abandoned(int directory, const char *name)
{
    struct stat st;
    if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    const UniqueDescriptor workspace(
        ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!workspace)
        return false;
    const UniqueDescriptor record(
        ::openat(workspace.get(), workspace_record, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!record)
        return false;
    char text[64] = {};
    const ssize_t n = ::read(record.get(), text, sizeof text - 1);
    long pid = 0;
    unsigned long long started = 0;
    if (n <= 0 || std::sscanf(text, "%ld %llu", &pid, &started) != 2)
        return false;
    return !process_runs(pid, started);
}

// Removes NAME in DIRECTORY and everything below it, following no link.
void remove_tree(int directory, const char *name)
{
    const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *listing = ::fdopendir(fd)) {
            std::vector<std::string> names;
            while (const dirent *entry = ::readdir(listing)) {
                const std::string entry_name = entry->d_name;
                if (entry_name != "." && entry_name != "..")
                    names.push_back(entry_name);
            }
            for (const auto &below : names)
                if (::unlinkat(::dirfd(listing), below.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
                    remove_tree(::dirfd(listing), below.c_str());
            ::closedir(listing);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(directory, name, AT_REMOVEDIR);
}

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
            if (write_record(path))
                return true;
            const int reason = errno;
            ::rmdir(path.c_str());
            errno = reason;
            return false;
        }
        if (errno != EEXIST)
            return false;
        path = candidate(directory, prefix);
    }
    errno = EEXIST;
    return false;
}

int remove_abandoned_workspaces(const std::string &directory)
{
    const UniqueDescriptor held(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held)
        return 0;
    const int listed = ::dup(held.get());
    DIR *listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    std::vector<std::string> gone;
    while (const dirent *entry = ::readdir(listing))
        if (entry->d_name[0] != '.' && abandoned(held.get(), entry->d_name))
            gone.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const auto &name : gone)
        remove_tree(held.get(), name.c_str());
    return static_cast<int>(gone.size());
}

} // namespace orlith::sys
