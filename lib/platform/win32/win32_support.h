// win32_support.h - Windows: what the backend's sources share: the mapping of
// Windows error codes onto the C library's errno, and small RAII owners of
// Windows handles.
//
// The platform layer reports every failure in the form of perror, with the C
// library's text for errno, as the run-time library's own calls do.  A failed
// Windows call therefore leaves its reason in errno too, mapped the way the
// run-time library maps it for its own calls.
#ifndef ORLITH_WIN32_SUPPORT_H
#define ORLITH_WIN32_SUPPORT_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace orlith::sys::win32 {

// The errno value that corresponds to Windows error CODE.
int errno_for(DWORD code);

// Sets errno from GetLastError() and returns false, for "return fail();".
bool fail();
// Sets errno from CODE and returns false.
bool fail(DWORD code);

// The console control handler that an InterruptGuard installs.  Ctrl+C and
// Ctrl+Break stop the running child and return at once; closing the
// console, logoff and shutdown stop it too and return only when the process
// ends, from the main thread after its clean-up.  (Named here so that a test
// can deliver the events that no API raises.)
BOOL WINAPI on_console_event(DWORD event);

// Owns a kernel handle (files, processes); closes it when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle(Handle &&other) noexcept : h_(other.release()) {}
    Handle &operator=(Handle &&other) noexcept
    {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release()
    {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr)
    {
        if (h_)
            ::CloseHandle(h_);
        h_ = (h == INVALID_HANDLE_VALUE) ? nullptr : h;
    }

private:
    HANDLE h_ = nullptr;
};

// The directory part of PATH (up to its last '\\' or '/'), "." when it has
// none.
std::string directory_of(const std::string &path);

// A short random suffix for fresh file names.
std::string random_suffix();

} // namespace orlith::sys::win32

#endif
