// destination.cpp - POSIX: destination directories in a cache that other
// users write to.  Every level is opened from the open level above it with
// O_NOFOLLOW, so a path is never walked again by name once a level has been
// checked, and a link is followed only where no other user could have put it.
#include "descriptor.h"
#include "ownership.h"
#include "path_syntax.h"
#include "platform/destination.h"
#include "random_name.h"
#include "safe_write.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {
namespace {

constexpr int follow_limit = 40; // links followed in one walk, as the kernel allows

// A level of a path being walked, and where it ends in the path the caller
// gave (npos for a level of a link's target), so that a message names the
// level as the caller wrote it.
struct Level {
    std::string name;
    std::size_t given_end;
};

// The levels of PATH, in order; empty ones and "." dropped.  GIVEN tells
// whether PATH is the caller's path (else a link's target).
std::deque<Level> levels_of(const std::string &path, bool given)
{
    std::deque<Level> levels;
    search_path::for_each_element(path, '/', search_path::EmptyElements::dropped,
                                  [&](std::string_view level) {
                                      const auto end = static_cast<std::size_t>(
                                          level.data() + level.size() - path.data());
                                      if (level != ".")
                                          levels.push_back({std::string(level),
                                                            given ? end : std::string::npos});
                                      return false;
                                  });
    return levels;
}

// A link can be followed when nobody but root and this user could have made
// it or could replace it: it is theirs, and so is the directory that holds
// it, which nobody else may write to (a sticky directory lets nobody else
// remove or rename the link).
bool link_is_trusted(int parent, const struct stat &link)
{
    struct stat holder;
    if (::fstat(parent, &holder) != 0)
        return false;
    const bool others_write = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return belongs_to_us_or_root(link.st_uid) && belongs_to_us_or_root(holder.st_uid) &&
           (!others_write || (holder.st_mode & S_ISVTX) != 0);
}

std::string read_link(int parent, const std::string &name)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(parent, name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(n));
    return target;
}

UniqueDescriptor open_level(int parent, const std::string &name)
{
    return UniqueDescriptor(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes NAME in PARENT with PARENT's mode (setuid and setgid bits aside, the
// sticky bit kept): mkdirat applies the umask, so the mode is set again on
// the new directory, which is opened without following a link first.  A
// directory that another process made meanwhile is simply opened.
UniqueDescriptor make_level(int parent, const std::string &name)
{
    struct stat above;
    if (::fstat(parent, &above) != 0)
        return UniqueDescriptor();
    const mode_t mode = above.st_mode & (S_ISVTX | 0777);
    if (::mkdirat(parent, name.c_str(), 0700) != 0)
        return errno == EEXIST ? open_level(parent, name) : UniqueDescriptor();
    UniqueDescriptor made = open_level(parent, name);
    if (made && ::fchmod(made.get(), mode) != 0)
        return UniqueDescriptor();
    return made;
}

} // namespace

// The directory held open, and the path it was opened by.
struct DestinationDirectory::State {
    int descriptor = -1;
    std::string path;
};

DestinationDirectory::DestinationDirectory() : state_(std::make_unique<State>()) {}

DestinationDirectory::~DestinationDirectory()
{
    if (state_->descriptor >= 0)
        ::close(state_->descriptor);
}

DestinationFault DestinationDirectory::open(const std::string &path, std::string &at)
{
    state_->path = path;
    std::deque<Level> levels = levels_of(path, true);
    UniqueDescriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) {
        at.assign(1, '/');
        return DestinationFault::system;
    }
    std::string reached; // the path walked so far, for messages
    int followed = 0;
    while (!levels.empty()) {
        const std::string name = std::move(levels.front().name);
        const std::size_t given_end = levels.front().given_end;
        levels.pop_front();
        std::string here = reached;
        here += '/';
        here += name;
        UniqueDescriptor next = open_level(current.get(), name);
        if (!next && errno == ENOENT)
            next = make_level(current.get(), name);
        if (next) {
            current = std::move(next);
            reached = here;
            continue;
        }
        const int reason = errno;
        at = given_end == std::string::npos ? here : path.substr(0, given_end);
        struct stat st;
        if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            errno = reason;
            return DestinationFault::system;
        }
        if (!S_ISLNK(st.st_mode)) {
            errno = reason;
            return S_ISDIR(st.st_mode) ? DestinationFault::system
                                       : DestinationFault::not_directory;
        }
        if (!link_is_trusted(current.get(), st) || ++followed > follow_limit)
            return DestinationFault::untrusted_link;
        // A trusted link: its target's levels take its place, walked by the
        // same rules, from the root for an absolute target.
        const std::string target = read_link(current.get(), name);
        if (target.empty()) {
            errno = reason;
            return DestinationFault::system;
        }
        std::deque<Level> through = levels_of(target, false);
        levels.insert(levels.begin(), through.begin(), through.end());
        if (target.front() == '/') {
            current.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            reached.clear();
            if (!current)
                return DestinationFault::system;
        }
    }
    state_->descriptor = current.release();
    return DestinationFault::none;
}

bool DestinationDirectory::is_writable() const
{
    return ::faccessat(state_->descriptor, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

EntryKind DestinationDirectory::entry_kind(const std::string &name) const
{
    struct stat st;
    if (::fstatat(state_->descriptor, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? EntryKind::none : EntryKind::other;
    if (S_ISLNK(st.st_mode))
        return EntryKind::link;
    return S_ISREG(st.st_mode) ? EntryKind::file : EntryKind::other;
}

namespace {

constexpr mode_t readable_by_all = 0644;

// Puts FROM in place at NAME of DIRECTORY unless NAME is taken (a dangling
// link included); both on one file system.
bool link_into(const char *from, int directory, const std::string &name)
{
#if ORLITH_HAVE_RENAMEAT2
    if (::renameat2(AT_FDCWD, from, directory, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
        return false;
#endif
    if (::linkat(AT_FDCWD, from, directory, name.c_str(), 0) != 0)
        return false;
    ::unlink(from);
    return true;
}

// Across file systems: a copy under a fresh name in DIRECTORY, flushed,
// then linked into place, so NAME never shows a part of the file.
bool copy_into(const char *from, int directory, const std::string &name)
{
    const UniqueDescriptor in(::open(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in)
        return false;
    std::string temporary;
    UniqueDescriptor out;
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        temporary = "." + name + "." + random_letters(name_letters, 6);
        out.reset(::openat(directory, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST)
            return false;
    }
    if (!out)
        return false;
    bool ok = copy_contents(in.get(), out.get()) && ::fchmod(out.get(), readable_by_all) == 0 &&
              ::fsync(out.get()) == 0 && out.close();
    ok = ok && ::linkat(directory, temporary.c_str(), directory, name.c_str(), 0) == 0;
    const int saved = errno;
    ::unlinkat(directory, temporary.c_str(), 0);
    errno = saved;
    if (!ok)
        return false;
    (void)::fsync(directory);
    ::unlink(from);
    return true;
}

} // namespace

bool DestinationDirectory::move_in(const char *from, const std::string &name) const
{
    // The workspace is private, so the mode is set there, before the file
    // can be seen; the kernel's umask never decides who may read a result.
    if (::chmod(from, readable_by_all) != 0)
        return false;
    if (link_into(from, state_->descriptor, name))
        return true;
    if (errno != EXDEV)
        return false;
    return copy_into(from, state_->descriptor, name);
}

// ---------------------------------------------------------------------------

// The locked lock file, its directory (the destination's, not owned) and its
// name there.
struct EntryLock::State {
    int descriptor = -1;
    int directory = -1;
    std::string lock_name;
};

EntryLock::EntryLock() : state_(std::make_unique<State>()) {}

EntryLock::~EntryLock()
{
    release();
}

namespace {

// Puts a fresh lock file at LOCK in DIRECTORY, readable by its owner alone:
// flock needs only a descriptor, so a lock file others could open is one
// they could hold to keep this user's jobs waiting.  Nothing, with EEXIST,
// when another process put one there first.
UniqueDescriptor make_lock_file(int directory, const std::string &lock)
{
    return UniqueDescriptor(::openat(directory, lock.c_str(),
                                     O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

} // namespace

EntryLock::Result EntryLock::try_acquire(const DestinationDirectory &directory,
                                         const std::string &name)
{
    release();
    state_->lock_name = "." + name + ".lock";
    // O_NONBLOCK: a planted FIFO must not hang the open.
    UniqueDescriptor fd(::openat(directory.state_->descriptor, state_->lock_name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno == ENOENT) {
        fd = make_lock_file(directory.state_->descriptor, state_->lock_name);
        if (!fd && errno == EEXIST)
            return Result::busy; // another process's file: the next attempt opens it
    }
    if (!fd && errno == EACCES)
        return Result::foreign; // another user's lock file, private to that user
    struct stat held;
    if (!fd || ::fstat(fd.get(), &held) != 0)
        return Result::failed;
    if (!S_ISREG(held.st_mode)) {
        errno = EINVAL;
        return Result::failed;
    }
    // Only this user's own lock files are waited for: another user's (one
    // planted in a directory others may write to) could be held for ever.
    if (held.st_uid != ::geteuid())
        return Result::foreign;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK || errno == EINTR ? Result::busy : Result::failed;
    // The holder before removes the file as it lets go: a lock on a file
    // that is no longer the one at the name locks nothing, so try again.
    struct stat now;
    if (::fstatat(directory.state_->descriptor, state_->lock_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != held.st_dev || now.st_ino != held.st_ino)
        return Result::busy;
    state_->descriptor = fd.release();
    state_->directory = directory.state_->descriptor;
    return Result::held;
}

void EntryLock::release()
{
    if (state_->descriptor < 0)
        return;
    // Removed while still held, so no one can lock the old file after this.
    ::unlinkat(state_->directory, state_->lock_name.c_str(), 0);
    ::close(state_->descriptor);
    state_->descriptor = -1;
}

} // namespace orlith::sys
