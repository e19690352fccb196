// files.cpp - POSIX: files, directories, listings and the current directory;
// the path separator, and who may write to a directory.
#include "backend.h"
#include "descriptor.h"
#include "file_status.h"
#include "platform/files.h"
#include "platform/places.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {

const char path_separator = '/';

bool path_exists(const char *path)
{
    return path && ::access(path, F_OK) == 0;
}

std::optional<FileStatus> file_status(const char *path)
{
    return disk_file_status(path);
}

std::optional<WriteAccess> write_access(const char *path)
{
    return disk_write_access(path);
}

bool make_directory(const char *path)
{
    return ::mkdir(path, 0777) == 0;
}

bool remove_directory(const char *path)
{
    return ::rmdir(path) == 0;
}

bool remove_file(const char *path)
{
    return ::unlink(path) == 0;
}

namespace {

bool is_directory(const struct stat &st)
{
    return S_ISDIR(st.st_mode);
}

// NAME below DIRECTORY as a path, with one '/' between them.
std::string path_below(const std::string &directory, std::string_view name)
{
    std::string path = directory;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::optional<DirectoryId> directory_id_of(const struct stat &st)
{
    if (!is_directory(st))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

std::optional<DirectoryId> directory_id(const char *path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return directory_id_of(st);
}

// The listing, and the directory's path for the entries whose type it does
// not give.
struct DirectoryListing::State {
    DIR *listing = nullptr;
    std::string directory;
};

DirectoryListing::DirectoryListing(const std::string &directory)
    : state_(std::make_unique<State>())
{
    state_->listing = ::opendir(directory.c_str());
    state_->directory = directory;
}

DirectoryListing::~DirectoryListing()
{
    if (state_->listing)
        ::closedir(state_->listing);
}

bool DirectoryListing::is_open() const
{
    return state_->listing != nullptr;
}

namespace {

bool is_dot_or_dot_dot(const char *n)
{
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// Reads the next entry of LISTING into ENTRY.  IS_DIRECTORY_AT(name) says
// what a link (or an entry of unknown type) points to: the listing's own
// type field does not say, so the file system is asked.
template <class IsDirectoryAt>
bool next_entry(DIR *listing, DirectoryEntry &entry, IsDirectoryAt &&is_directory_at)
{
    if (!listing)
        return false;
    for (;;) {
        const dirent *d = ::readdir(listing);
        if (!d)
            return false;
        if (is_dot_or_dot_dot(d->d_name))
            continue;
        entry.name = d->d_name;
        if (d->d_type == DT_DIR)
            entry.is_directory = true;
        else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN)
            entry.is_directory = is_directory_at(d->d_name);
        else
            entry.is_directory = false;
        return true;
    }
}

// opendir's flags: O_NONBLOCK keeps a FIFO put in the directory's place from
// blocking the open.
constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// What RELATIVE names below an open directory: "/NAME" is NAME there, as the
// path "DIRECTORY//NAME" is (a leading '/' would make it absolute), and
// nothing at all, null here, is the directory itself.
const char *below_directory(const std::string &relative)
{
    const auto start = relative.find_first_not_of('/');
    return start == std::string::npos ? nullptr : relative.c_str() + start;
}

// An open directory's descriptor, or what stands in its place: the directory
// is named by its path, or there is none (nothing was there to open: every
// question about what lies below it has the answer "nothing", and the path is
// not kept).
constexpr int named_by_path = -1;
constexpr int nothing_there = -2;

// The descriptor for an open that gave FD, keeping PATH in KEPT when the
// directory must be named by it.
int descriptor_or_path(int fd, const std::string &path, std::string &kept)
{
    if (fd >= 0)
        return fd;
    if (errno == ENOENT || errno == ENOTDIR)
        return nothing_there;
    kept = path;
    return named_by_path;
}

} // namespace

bool DirectoryListing::next(DirectoryEntry &entry)
{
    return next_entry(state_->listing, entry, [&](const char *name) {
        struct stat st;
        return ::stat(path_below(state_->directory, name).c_str(), &st) == 0 &&
               is_directory(st);
    });
}

// The open directory (or named_by_path, nothing_there), its path when it is
// named by it, and its listing once asked for, which then owns the
// descriptor.
struct OpenDirectory::State {
    int descriptor = named_by_path;
    DIR *listing = nullptr;
    std::string path;
};

OpenDirectory::OpenDirectory(const std::string &path) : state_(std::make_unique<State>())
{
    state_->descriptor =
        descriptor_or_path(::open(path.c_str(), directory_flags), path, state_->path);
}

OpenDirectory::OpenDirectory(const OpenDirectory &parent, const std::string &name,
                             const std::string &path)
    : state_(std::make_unique<State>())
{
    if (parent.state_->descriptor == nothing_there) {
        state_->descriptor = nothing_there;
    } else if (parent.state_->descriptor >= 0) {
        const char *below = below_directory(name);
        state_->descriptor = descriptor_or_path(
            ::openat(parent.state_->descriptor, below ? below : ".", directory_flags), path,
            state_->path);
    } else {
        state_->descriptor =
            descriptor_or_path(::open(path.c_str(), directory_flags), path, state_->path);
    }
}

OpenDirectory::~OpenDirectory()
{
    // The listing owns the descriptor once it is made.
    if (state_->listing)
        ::closedir(state_->listing);
    else if (state_->descriptor >= 0)
        ::close(state_->descriptor);
}

std::optional<DirectoryId> OpenDirectory::id() const
{
    if (state_->descriptor == nothing_there)
        return std::nullopt;
    if (state_->descriptor == named_by_path)
        return directory_id(state_->path.c_str());
    struct stat st;
    if (::fstat(state_->descriptor, &st) != 0)
        return std::nullopt;
    return directory_id_of(st);
}

bool OpenDirectory::contains(const std::string &relative) const
{
    if (state_->descriptor == nothing_there)
        return false;
    if (state_->descriptor >= 0) {
        // The open directory itself is there, even when it may not be
        // entered (which a look-up of "." from it would need).
        const char *below = below_directory(relative);
        return !below || ::faccessat(state_->descriptor, below, F_OK, 0) == 0;
    }
    return path_exists(path_below(state_->path, relative).c_str());
}

bool OpenDirectory::next(DirectoryEntry &entry)
{
    // A directory named by its path is listed by its path, as
    // DirectoryListing would list it.
    if (state_->descriptor == nothing_there)
        return false;
    if (!state_->listing)
        state_->listing = state_->descriptor >= 0 ? ::fdopendir(state_->descriptor)
                                                  : ::opendir(state_->path.c_str());
    DIR *listing = state_->listing;
    return next_entry(listing, entry, [&](const char *name) {
        struct stat st;
        return ::fstatat(::dirfd(listing), name, &st, 0) == 0 && is_directory(st);
    });
}

bool OpenDirectory::listable()
{
    if (state_->descriptor == nothing_there) {
        errno = ENOENT;
        return false;
    }
    if (!state_->listing)
        state_->listing = state_->descriptor >= 0 ? ::fdopendir(state_->descriptor)
                                                  : ::opendir(state_->path.c_str());
    return state_->listing != nullptr;
}

std::FILE *open_stream(const char *path, bool for_reading, bool /*binary*/,
                       const char *mode)
{
    // POSIX streams make no difference between text and binary mode.
    const int flags = for_reading ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    UniqueDescriptor fd(::open(path, flags | O_CLOEXEC, 0666));
    if (!fd)
        return nullptr;
    if (for_reading)
        (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return stream_on(fd, mode);
}

char *backend::working_directory()
{
    return ::getcwd(nullptr, 0);
}

bool change_directory(const char *path)
{
    return ::chdir(path) == 0;
}

} // namespace orlith::sys
