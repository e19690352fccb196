// file_status.h - POSIX: a file's status and a directory's write access as
// the files concern reports them, from the disk.  The files concern, and the
// stand-in that answers some paths from memory for the fuzz targets, both
// report them through these one definitions.
#ifndef ORLITH_POSIX_FILE_STATUS_H
#define ORLITH_POSIX_FILE_STATUS_H

#include "ownership.h"
#include "platform/files.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {

// Status of PATH on the disk, following links; nothing when it cannot be
// examined.
inline std::optional<FileStatus> disk_file_status(const char *path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return std::nullopt;
    FileStatus status;
    status.is_directory = S_ISDIR(st.st_mode);
    status.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         st.st_mtim.tv_nsec;
    status.size = static_cast<std::uint64_t>(st.st_size);
    return status;
}

// Who may write to the directory PATH on the disk; nothing when PATH is no
// directory that can be examined.
inline std::optional<WriteAccess> disk_write_access(const char *path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    WriteAccess access;
    access.by_us = ::access(path, W_OK | X_OK) == 0;
    access.by_others = !belongs_to_us_or_root(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return access;
}

} // namespace orlith::sys

#endif
