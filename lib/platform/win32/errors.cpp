// errors.cpp - Windows: failures are reported (common.cpp) with the C
// run-time library's texts for errno; failed Windows calls are mapped onto
// errno first.  This file holds the mapping and the small helpers the
// backend shares (win32_support.h).
#include "win32_support.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace orlith::sys {
namespace win32 {

int errno_for(DWORD code)
{
    // The run-time library's own table, for the codes that matter here.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_MORE_FILES:
        return ENOENT;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
        return ENOEXEC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    default:
        return EINVAL;
    }
}

bool fail()
{
    return fail(::GetLastError());
}

bool fail(DWORD code)
{
    errno = errno_for(code);
    return false;
}

std::string directory_of(const std::string &path)
{
    const auto sep = path.find_last_of("\\/");
    if (sep == std::string::npos)
        return ".";
    if (sep == 0 || (sep == 2 && path[1] == ':'))
        return path.substr(0, sep + 1); // a root keeps its separator
    return path.substr(0, sep);
}

std::string random_suffix()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator{
        (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
        static_cast<std::uint64_t>(::GetTickCount64()) ^
        static_cast<std::uint64_t>(std::random_device{}())};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(8, 'x');
    for (char &c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

} // namespace win32
} // namespace orlith::sys
