// destination.cpp - Windows: destination directories.  A Windows
// installation's cache is the user's or the administrator's own, so the
// directory is named by its path: the levels are made as make_path makes
// them (permissions are inherited from the parent by the system), a
// reparse point at the result's name counts as a link, and the lock is a
// lock file opened for this process alone and deleted when it is closed.
#include "platform/destination.h"
#include "platform/safe_write.h"
#include "win32_support.h"

#include <cerrno>
#include <string>

namespace orlith::sys {
namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

std::string below(const std::string &directory, const std::string &name)
{
    if (!directory.empty() && is_separator(directory.back()))
        return directory + name;
    return directory + "\\" + name;
}

} // namespace

// The directory is named by its path throughout.
struct DestinationDirectory::State {
    std::string path;
};

DestinationDirectory::DestinationDirectory() : state_(std::make_unique<State>()) {}

DestinationDirectory::~DestinationDirectory() = default;

DestinationFault DestinationDirectory::open(const std::string &path, std::string &at)
{
    state_->path = path;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i]))
            continue;
        const std::string level = path.substr(0, i);
        if (level.empty() || level.back() == ':')
            continue;
        const DWORD attributes = ::GetFileAttributesA(level.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                at = level;
                return DestinationFault::not_directory;
            }
            continue;
        }
        if (!::CreateDirectoryA(level.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            at = level;
            win32::fail();
            return DestinationFault::system;
        }
    }
    return DestinationFault::none;
}

bool DestinationDirectory::is_writable() const
{
    const DWORD attributes = ::GetFileAttributesA(state_->path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return win32::fail();
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return false;
    }
    return true;
}

EntryKind DestinationDirectory::entry_kind(const std::string &name) const
{
    const DWORD attributes = ::GetFileAttributesA(below(state_->path, name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? EntryKind::none : EntryKind::other;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::link;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::other : EntryKind::file;
}

bool DestinationDirectory::move_in(const char *from, const std::string &name) const
{
    return move_without_replacing(from, below(state_->path, name).c_str());
}

// The lock file, opened for this process alone, and its path.
struct EntryLock::State {
    HANDLE handle = nullptr;
    std::string lock_name;
};

EntryLock::EntryLock() : state_(std::make_unique<State>()) {}

EntryLock::~EntryLock()
{
    release();
}

EntryLock::Result EntryLock::try_acquire(const DestinationDirectory &directory,
                                         const std::string &name)
{
    release();
    state_->lock_name = below(directory.state_->path, "." + name + ".lock");
    win32::Handle h(::CreateFileA(state_->lock_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr));
    if (!h) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED)
            return Result::busy;
        win32::fail(code);
        return Result::failed;
    }
    state_->handle = h.release();
    return Result::held;
}

void EntryLock::release()
{
    if (!state_->handle)
        return;
    ::CloseHandle(state_->handle); // deletes the lock file
    state_->handle = nullptr;
}

} // namespace orlith::sys
