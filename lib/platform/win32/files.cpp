// files.cpp - Windows: files, directories and their listings, streams, and
// the current directory.
#include "backend.h"
#include "descriptor.h"
#include "platform/files.h"
#include "platform/places.h"
#include "win32_support.h"

#include <cerrno>
#include <cstdlib>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace orlith::sys {
namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// FILETIME counts 100 ns steps from 1601; the status reports nanoseconds
// from 1970 like the POSIX backend.
std::int64_t nanoseconds_since_1970(const FILETIME &time)
{
    constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000LL;
    const std::int64_t ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime;
    return (ticks - ticks_1601_to_1970) * 100;
}

// One FindFirstFileA listing: the entry it already returned is handed out
// before FindNextFileA is asked.
struct FindState {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data{};
    bool pending = true;
};

} // namespace

const char path_separator = '\\';

bool path_exists(const char *path)
{
    return path && ::_access(path, 0) == 0;
}

std::optional<FileStatus> file_status(const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !*path || !::GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        if (path)
            win32::fail();
        return std::nullopt;
    }
    FileStatus status;
    status.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.modified_ns = nanoseconds_since_1970(data.ftLastWriteTime);
    status.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return status;
}

// A Windows installation's directories are guarded by their access lists,
// which the installer sets: only the read-only attribute is looked at.
std::optional<WriteAccess> write_access(const char *path)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    WriteAccess access;
    access.by_us = !(attributes & FILE_ATTRIBUTE_READONLY);
    return access;
}

bool make_directory(const char *path)
{
    return ::_mkdir(path) == 0;
}

bool remove_directory(const char *path)
{
    return ::_rmdir(path) == 0;
}

bool remove_file(const char *path)
{
    return std::remove(path) == 0;
}

std::optional<DirectoryId> directory_id(const char *path)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory; without
    // FILE_FLAG_OPEN_REPARSE_POINT a directory link is followed to its target.
    win32::Handle handle(::CreateFileA(path, 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) {
        win32::fail();
        return std::nullopt;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    return DirectoryId{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                           info.nFileIndexLow};
}

// The listing, when FindFirstFileA could start one.
struct DirectoryListing::State {
    std::optional<FindState> find;
};

DirectoryListing::DirectoryListing(const std::string &directory)
    : state_(std::make_unique<State>())
{
    std::string pattern = directory;
    if (pattern.empty() || !is_separator(pattern.back()))
        pattern += '\\';
    pattern += '*';
    FindState find;
    find.handle = ::FindFirstFileA(pattern.c_str(), &find.data);
    if (find.handle == INVALID_HANDLE_VALUE) {
        win32::fail();
        return;
    }
    state_->find = find;
}

DirectoryListing::~DirectoryListing()
{
    if (state_->find)
        ::FindClose(state_->find->handle);
}

bool DirectoryListing::is_open() const
{
    return state_->find.has_value();
}

bool DirectoryListing::next(DirectoryEntry &entry)
{
    if (!state_->find)
        return false;
    FindState *state = &*state_->find;
    for (;;) {
        if (state->pending) {
            state->pending = false;
        } else if (!::FindNextFileA(state->handle, &state->data)) {
            return false;
        }
        const char *n = state->data.cFileName;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        entry.name = n;
        // A directory link or junction carries the directory bit as well.
        entry.is_directory = (state->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return true;
    }
}

// Windows has no listing of an open directory handle that FindFirstFileA's
// callers could share, so the directory is named by its path throughout.
struct OpenDirectory::State {
    std::string path;
    std::unique_ptr<DirectoryListing> listing; // once asked for
};

OpenDirectory::OpenDirectory(const std::string &path) : state_(std::make_unique<State>())
{
    state_->path = path;
}

OpenDirectory::OpenDirectory(const OpenDirectory &, const std::string &, const std::string &path)
    : state_(std::make_unique<State>())
{
    state_->path = path;
}

OpenDirectory::~OpenDirectory() = default;

std::optional<DirectoryId> OpenDirectory::id() const
{
    return directory_id(state_->path.c_str());
}

bool OpenDirectory::contains(const std::string &relative) const
{
    std::string full = state_->path;
    if (full.empty() || !is_separator(full.back()))
        full += '/';
    full += relative;
    return path_exists(full.c_str());
}

bool OpenDirectory::next(DirectoryEntry &entry)
{
    if (!state_->listing)
        state_->listing = std::make_unique<DirectoryListing>(state_->path);
    return state_->listing->next(entry);
}

bool OpenDirectory::listable()
{
    if (!state_->listing)
        state_->listing = std::make_unique<DirectoryListing>(state_->path);
    return state_->listing->is_open();
}

std::FILE *open_stream(const char *path, bool for_reading, bool binary, const char *mode)
{
    int flags = for_reading ? (_O_RDONLY | _O_SEQUENTIAL) : (_O_WRONLY | _O_CREAT | _O_TRUNC);
    flags |= binary ? _O_BINARY : _O_TEXT;
    // Streams of the library are not handed to the programs it starts.
    flags |= _O_NOINHERIT;
    UniqueDescriptor fd(::_open(path, flags, _S_IREAD | _S_IWRITE));
    return fd ? stream_on(fd, mode) : nullptr;
}

char *backend::working_directory()
{
    return ::_getcwd(nullptr, 0);
}

bool change_directory(const char *path)
{
    return ::_chdir(path) == 0;
}

} // namespace orlith::sys
