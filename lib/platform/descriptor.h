// descriptor.h - the owner of a C library file descriptor, for the
// backends' sources (POSIX descriptors; the run-time library's on Windows,
// whose kernel handles have win32::Handle).  Like backend.h it sits in
// lib/platform/, which only the seam's own sources have on their include
// path.
#ifndef ORLITH_PLATFORM_DESCRIPTOR_H
#define ORLITH_PLATFORM_DESCRIPTOR_H

#include "platform/files.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orlith::sys {

struct DescriptorTraits {
    using Value = int;
    static constexpr Value none = -1;
    static bool holds(Value fd) { return fd >= 0; }
    static int close(Value fd)
    {
#ifdef _WIN32
        return ::_close(fd);
#else
        return ::close(fd);
#endif
    }
};

// A descriptor's owner (UniqueOwner, platform/files.h).
using UniqueDescriptor = UniqueOwner<DescriptorTraits>;

// A stream on FD opened with MODE, which then owns the descriptor; null, with
// FD still owning it and errno set, when the stream cannot be made.
inline std::FILE *stream_on(UniqueDescriptor &fd, const char *mode)
{
#ifdef _WIN32
    std::FILE *stream = ::_fdopen(fd.get(), mode);
#else
    std::FILE *stream = ::fdopen(fd.get(), mode);
#endif
    if (stream)
        (void)fd.release();
    return stream;
}

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_DESCRIPTOR_H
