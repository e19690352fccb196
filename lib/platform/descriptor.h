// descriptor.h - the owner of a C library file descriptor, for the
// backends' sources (POSIX descriptors; the run-time library's on Windows,
// whose kernel handles have win32::Handle).
#ifndef ORLITH_PLATFORM_DESCRIPTOR_H
#define ORLITH_PLATFORM_DESCRIPTOR_H

#include <cerrno>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orlith::sys {

inline int close_descriptor(int fd)
{
#ifdef _WIN32
    return ::_close(fd);
#else
    return ::close(fd);
#endif
}

// Owns a descriptor (-1: none) and closes it when it goes.  The close leaves
// errno as it was, so that the reason of a failure met before it is still
// the one reported; close() closes now and says whether that succeeded, for
// descriptors whose writes must be known to have reached the file.
class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int fd) : fd_(fd) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(const UniqueDescriptor &) = delete;
    UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;
    UniqueDescriptor(UniqueDescriptor &&other) noexcept : fd_(other.release()) {}
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (errno kept) and holds FD instead.
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            const int saved = errno;
            (void)close_descriptor(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    // Closes the descriptor now; false, with errno set, when the close failed.
    bool close()
    {
        const int fd = release();
        return fd < 0 || close_descriptor(fd) == 0;
    }

private:
    int fd_ = -1;
};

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
