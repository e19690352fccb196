// files.cpp - Windows: files, directories and their listings, streams (and
// whether one is a console), the current directory and the drives, the home
// directory's parts and the composition of program paths.
#include "ascii.h"
#include "backend.h"
#include "descriptor.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/terminal.h"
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
    return status;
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

DirectoryListing::DirectoryListing(const std::string &directory) : directory_(directory)
{
    std::string pattern = directory;
    if (pattern.empty() || !is_separator(pattern.back()))
        pattern += '\\';
    pattern += '*';
    auto state = new FindState;
    state->handle = ::FindFirstFileA(pattern.c_str(), &state->data);
    if (state->handle == INVALID_HANDLE_VALUE) {
        win32::fail();
        delete state;
        return;
    }
    handle_ = state;
}

DirectoryListing::~DirectoryListing()
{
    if (auto state = static_cast<FindState *>(handle_)) {
        ::FindClose(state->handle);
        delete state;
    }
}

bool DirectoryListing::next(DirectoryEntry &entry)
{
    auto state = static_cast<FindState *>(handle_);
    if (!state)
        return false;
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
OpenDirectory::OpenDirectory(const std::string &path) : path_(path) {}

OpenDirectory::OpenDirectory(const OpenDirectory &, const std::string &, const std::string &path)
    : path_(path)
{
}

OpenDirectory::~OpenDirectory()
{
    delete static_cast<DirectoryListing *>(listing_);
}

std::optional<DirectoryId> OpenDirectory::id() const
{
    return directory_id(path_.c_str());
}

bool OpenDirectory::contains(const std::string &relative) const
{
    std::string full = path_;
    if (full.empty() || !is_separator(full.back()))
        full += '/';
    full += relative;
    return path_exists(full.c_str());
}

bool OpenDirectory::next(DirectoryEntry &entry)
{
    if (!listing_)
        listing_ = new DirectoryListing(path_);
    return static_cast<DirectoryListing *>(listing_)->next(entry);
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

bool is_terminal(std::FILE *stream)
{
    // A console, not merely a character device: NUL is one of those too.
    if (!stream)
        return false;
    const intptr_t os_handle = ::_get_osfhandle(::_fileno(stream));
    DWORD mode = 0;
    return os_handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(os_handle), &mode) != 0;
}

// The CRT's descriptor 1 and the process's standard output handle both
// switch: the C library writes through the one, children started with
// CreateProcess inherit the other.
StandardOutputToError::StandardOutputToError()
{
    std::fflush(stdout);
    saved_ = ::_dup(1);
    if (saved_ < 0)
        return;
    if (::_dup2(2, 1) != 0) {
        ::_close(saved_);
        saved_ = -1;
        return;
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
}

StandardOutputToError::~StandardOutputToError()
{
    if (saved_ < 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_dup2(saved_, 1);
    ::_close(saved_);
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
}

char *backend::working_directory()
{
    return ::_getcwd(nullptr, 0);
}

bool change_directory(const char *path)
{
    return ::_chdir(path) == 0;
}

int current_drive()
{
    return ::_getdrive();
}

int drive_of_path(const char *path)
{
    // "c:..." or "C:..." is drive 3; a path without a drive letter (a
    // relative or UNC path) has none, and changing to drive 0 does nothing.
    if (!path || !ascii::is_letter(path[0]) || path[1] != ':')
        return 0;
    return ascii::fold(path[0]) - 'a' + 1;
}

bool change_drive(int drive)
{
    if (drive <= 0)
        return true;
    return ::_chdrive(drive) == 0;
}

std::string program_path(const std::string &root, const char *name)
{
    std::string path = root;
    path += "\\orlith\\bin\\";
    path += name;
    path += ".exe";
    return path;
}

const char *fallback_home_directory()
{
    return "c:\\";
}

} // namespace orlith::sys
