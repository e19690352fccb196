// mapping.cpp - POSIX: the identity of a file and read-only file mappings.
#include "descriptor.h"
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {
namespace {

FileIdentity identity_of(const struct stat &st)
{
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.node = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    // Whole seconds are scaled to nanoseconds in 64 bits: 2 s and 5 ns give 2000000005.
    id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

std::optional<FileIdentity> file_identity(const char *path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return identity_of(st);
}

MappedFile::~MappedFile()
{
    if (address_)
        ::munmap(address_, size_);
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

// Copies the whole range or returns false, in which case the buffer may be partly filled. With a
// kept descriptor it goes through pread, so that a file cut short gives false, where touching a
// mapped page past the new end would raise SIGBUS.
bool MappedFile::read(std::uint64_t offset, void *buffer, std::size_t size) const
{
    // Subtracting avoids the overflow that offset + size could have: with size_ 100 and offset 90,
    // a size of 20 is refused since only 10 bytes remain.
    if (offset > size_ || size > size_ - offset)
        return false;
    // An empty file has no mapping, so its null address_ must not reach memcpy.
    if (size == 0)
        return true;
    if (descriptor_ < 0) {
        std::memcpy(buffer, static_cast<const char *>(address_) + offset, size);
        return true;
    }
    auto *to = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(descriptor_, to, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // a read error, or the file cut short since it was mapped
        to += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool MappedFile::open(const char *path, bool random_access)
{
    // The old mapping goes first, so a failed open leaves no mapping behind.
    if (address_) {
        ::munmap(address_, size_);
        address_ = nullptr;
        size_ = 0;
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    UniqueDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC)); // the mapping keeps the file
    if (!fd)
        return false;
    struct stat st;
    bool ok = ::fstat(fd.get(), &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    // mmap refuses a length of zero, so an empty file succeeds with address_ null and size_ 0.
    if (ok && st.st_size > 0) {
        void *address = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                               MAP_PRIVATE, fd.get(), 0);
        if (address == MAP_FAILED) {
            ok = false;
        } else {
            address_ = address;
            size_ = static_cast<std::size_t>(st.st_size);
            // Advice only: a failure changes nothing.
            if (random_access)
                ::madvise(address_, size_, MADV_RANDOM);
        }
    }
    if (ok)
        identity_ = identity_of(st);
    // Only a non-empty file opened for random access keeps its descriptor, which is what makes
    // read use pread.
    if (ok && random_access && address_)
        descriptor_ = fd.release();
    return ok;
}

} // namespace orlith::sys
