// safe_write.cpp - POSIX: replacing a file in one step, serialising writers,
// and moving a result into place without ever replacing what is there.
#include "backend.h"
#include "descriptor.h"
#include "platform/files.h"
#include "platform/safe_write.h"
#include "random_name.h"
#include "safe_write.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {
namespace {

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void sync_directory(const std::string &directory)
{
    const UniqueDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());
}

// Creates a fresh file beside TARGET ("TARGET.XXXXXX"), exclusively, with
// MODE less the process's umask: the kernel applies the umask, so that it is
// never read (reading it means changing it, process-wide, for a moment).
UniqueDescriptor make_sibling(const std::string &target, std::string &name, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + "." + random_letters(name_letters, 6);
        UniqueDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd || errno != EEXIST)
            return fd;
    }
    return UniqueDescriptor();
}


// Puts FROM in place at TO unless TO exists; both on one file system.
bool link_without_replacing(const char *from, const char *to)
{
#if ORLITH_HAVE_RENAMEAT2
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
        return false;
#endif
    // Systems or file systems without the no-replace rename: a hard link
    // fails on an existing name, and the old name is then dropped.
    if (::link(from, to) != 0)
        return false;
    ::unlink(from);
    return true;
}


// Moves FROM to TO across file systems: copy beside TO, then link into place.
bool copy_without_replacing(const char *from, const char *to)
{
    const UniqueDescriptor in(::open(from, O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in || ::fstat(in.get(), &st) != 0)
        return false;
    std::string temporary;
    UniqueDescriptor out = make_sibling(to, temporary, 0600);
    if (!out)
        return false;
    const bool ok = copy_contents(in.get(), out.get()) &&
                    ::fchmod(out.get(), st.st_mode & 07777) == 0 && ::fsync(out.get()) == 0 &&
                    out.close() && link_without_replacing(temporary.c_str(), to);
    out.reset();
    const int saved = errno;
    ::unlink(temporary.c_str()); // gone already after a rename
    errno = saved;
    if (!ok)
        return false;
    sync_directory(directory_of(to));
    ::unlink(from);
    return true;
}

} // namespace

bool copy_contents(int in, int out)
{
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, chunk + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

std::optional<std::string> write_destination(const std::string &target)
{
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                              &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool ReplacementFile::open(const std::string &target)
{
    const auto destination = write_destination(target);
    if (!destination)
        return false;
    target_ = *destination;
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    // A new file gets the default permissions, less the umask; a new
    // version of an existing one gets exactly that file's.
    UniqueDescriptor fd = make_sibling(target_, temporary_, exists ? 0600 : 0666);
    if (!fd) {
        temporary_.clear();
        return false;
    }
    if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0)
        return false;
    stream_.reset(stream_on(fd, "w"));
    return static_cast<bool>(stream_);
}

bool backend::sync_to_disk(std::FILE *stream)
{
    return ::fsync(::fileno(stream)) == 0;
}

bool backend::put_in_place(const std::string &temporary, const std::string &target)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return false;
    sync_directory(directory_of(target));
    return true;
}

void backend::remove_file(const std::string &path)
{
    ::unlink(path.c_str());
}

// The lock file, held open while the lock is.
struct FileLock::State {
    int descriptor = -1;
};

FileLock::FileLock() : state_(std::make_unique<State>()) {}

FileLock::~FileLock()
{
    if (state_->descriptor >= 0)
        ::close(state_->descriptor); // releases the lock
}

bool FileLock::acquire(const std::string &lock_path)
{
    state_->descriptor = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (state_->descriptor < 0)
        return false;
    while (::flock(state_->descriptor, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool move_without_replacing(const char *from, const char *to)
{
    if (link_without_replacing(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    return copy_without_replacing(from, to);
}

} // namespace orlith::sys
