// file_status.h - POSIX: a file's status as the files concern reports it,
// from the disk.  The files concern's file_status, and the stand-in that
// answers some paths from memory for the fuzz targets, both report it
// through this one definition.
#ifndef ORLITH_POSIX_FILE_STATUS_H
#define ORLITH_POSIX_FILE_STATUS_H

#include "platform/files.h"

#include <optional>
#include <sys/stat.h>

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
    return status;
}

} // namespace orlith::sys

#endif
