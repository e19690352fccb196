// files.cpp - POSIX: files, directories, listings and the current directory.
#include "backend.h"
#include "descriptor.h"
#include "platform.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {

bool path_exists(const char *path)
{
    return path && ::access(path, F_OK) == 0;
}

std::optional<FileStatus> file_status(const char *path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return std::nullopt;
    FileStatus status;
    status.is_directory = S_ISDIR(st.st_mode);
    status.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         st.st_mtim.tv_nsec;
    return status;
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

std::optional<DirectoryId> directory_id(const char *path)
{
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

DirectoryListing::DirectoryListing(const std::string &directory)
    : handle_(::opendir(directory.c_str())), directory_(directory)
{
}

DirectoryListing::~DirectoryListing()
{
    if (handle_)
        ::closedir(static_cast<DIR *>(handle_));
}

bool DirectoryListing::next(DirectoryEntry &entry)
{
    if (!handle_)
        return false;
    for (;;) {
        const dirent *d = ::readdir(static_cast<DIR *>(handle_));
        if (!d)
            return false;
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        entry.name = n;
        if (d->d_type == DT_DIR) {
            entry.is_directory = true;
        } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            // A link counts as what it points to; the listing's own type
            // field does not say, so ask the file system.
            struct stat st;
            std::string full = directory_;
            if (full.empty() || full.back() != '/')
                full += '/';
            full += n;
            entry.is_directory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            entry.is_directory = false;
        }
        return true;
    }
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
