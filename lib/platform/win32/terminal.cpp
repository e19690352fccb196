// terminal.cpp - Windows: whether a stream is a console, and standard output
// sent to standard error for a while.
#include "platform/terminal.h"
#include "win32_support.h"

#include <cstdint>
#include <io.h>

namespace orlith::sys {

bool is_terminal(std::FILE *stream)
{
    // A console, not merely a character device: NUL is one of those too.
    if (!stream)
        return false;
    const intptr_t os_handle = ::_get_osfhandle(::_fileno(stream));
    DWORD mode = 0;
    return os_handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(os_handle), &mode) != 0;
}

// A descriptor duplicating the original standard output.
struct StandardOutputToError::State {
    int saved = -1;
};

// The CRT's descriptor 1 and the process's standard output handle both
// switch: the C library writes through the one, children started with
// CreateProcess inherit the other.
StandardOutputToError::StandardOutputToError() : state_(std::make_unique<State>())
{
    std::fflush(stdout);
    state_->saved = ::_dup(1);
    if (state_->saved < 0)
        return;
    if (::_dup2(2, 1) != 0) {
        ::_close(state_->saved);
        state_->saved = -1;
        return;
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
}

StandardOutputToError::~StandardOutputToError()
{
    if (state_->saved < 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_dup2(state_->saved, 1);
    ::_close(state_->saved);
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
}

} // namespace orlith::sys
