// safe_write.cpp - Windows: replacing a file in one step, serialising
// writers on a lock file, and moving a result into place without ever
// replacing what is there.
#include "backend.h"
#include "descriptor.h"
#include "platform/files.h"
#include "platform/safe_write.h"
#include "win32_support.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace orlith::sys {
namespace {

constexpr int attempts = 100;

// Creates a fresh file beside TARGET ("TARGET.XXXXXXXX"), exclusively.
win32::Handle make_sibling(const std::string &target, std::string &name)
{
    for (int i = 0; i < attempts; ++i) {
        name = target + "." + win32::random_suffix();
        win32::Handle h(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h)
            return h;
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    win32::fail();
    name.clear();
    return {};
}

// A fresh name beside TO for a copy that is not yet in place.
std::string sibling_name(const std::string &to)
{
    return to + "." + win32::random_suffix();
}

} // namespace

bool ReplacementFile::open(const std::string &target)
{
    target_ = target;
    win32::Handle handle = make_sibling(target, temporary_);
    if (!handle)
        return false;
    // The new version is written byte for byte, as on every platform.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
    if (fd < 0)
        return false;
    handle.release(); // the descriptor owns it now
    UniqueDescriptor owner(fd);
    stream_.reset(stream_on(owner, "wb"));
    return static_cast<bool>(stream_);
}

namespace {

// A file that a program has mapped cannot be deleted, so MoveFileEx cannot
// replace it; it can be renamed, which ReplaceFile does in one step, moving
// the old version to a backup name beside it.  The backup goes as soon as
// the last program lets go of it (here, or at the next replacement).
bool replace_file_in_use(const std::string &temporary, const std::string &target)
{
    const DWORD code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)
        return false;
    const std::string backup = target + ".replaced";
    ::DeleteFileA(backup.c_str());
    if (!::ReplaceFileA(target.c_str(), temporary.c_str(), backup.c_str(),
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return false;
    ::DeleteFileA(backup.c_str());
    return true;
}

} // namespace

bool backend::sync_to_disk(std::FILE *stream)
{
    return ::_commit(::_fileno(stream)) == 0;
}

bool backend::put_in_place(const std::string &temporary, const std::string &target)
{
    if (::MoveFileExA(temporary.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
        replace_file_in_use(temporary, target))
        return true;
    return win32::fail();
}

void backend::remove_file(const std::string &path)
{
    ::DeleteFileA(path.c_str());
}

// The lock file, held open and locked while the lock is.
struct FileLock::State {
    HANDLE handle = nullptr;
};

FileLock::FileLock() : state_(std::make_unique<State>()) {}

FileLock::~FileLock()
{
    if (state_->handle) {
        OVERLAPPED whole{};
        ::UnlockFileEx(state_->handle, 0, MAXDWORD, MAXDWORD, &whole);
        ::CloseHandle(state_->handle);
    }
}

bool FileLock::acquire(const std::string &lock_path)
{
    win32::Handle h(::CreateFileA(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        return win32::fail();
    OVERLAPPED whole{};
    if (!::LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return win32::fail();
    state_->handle = h.release();
    return true;
}

bool move_without_replacing(const char *from, const char *to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing TO is never replaced.
    if (::MoveFileExA(from, to, 0))
        return true;
    if (::GetLastError() != ERROR_NOT_SAME_DEVICE)
        return win32::fail();
    // Another volume: copy beside TO under a name of its own, then rename the
    // finished copy into place, so that TO never shows a partial file.
    for (int i = 0; i < attempts; ++i) {
        const std::string temporary = sibling_name(to);
        if (!::MoveFileExA(from, temporary.c_str(),
                           MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            return win32::fail(code);
        }
        if (::MoveFileExA(temporary.c_str(), to, MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = ::GetLastError();
        // Put the file back where it was, so that nothing is lost.
        if (!::MoveFileExA(temporary.c_str(), from, MOVEFILE_COPY_ALLOWED))
            ::DeleteFileA(temporary.c_str());
        return win32::fail(code);
    }
    return win32::fail(ERROR_FILE_EXISTS);
}

} // namespace orlith::sys
