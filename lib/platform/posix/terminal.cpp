// terminal.cpp - POSIX: whether a stream is a terminal, and standard output
// sent to standard error for a while.
#include "platform.h"

#include <unistd.h>

namespace orlith::sys {

bool is_terminal(std::FILE *stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

StandardOutputToError::StandardOutputToError()
{
    (void)std::fflush(stdout); // what went before stays on standard output
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(saved_);
        saved_ = -1;
    }
}

StandardOutputToError::~StandardOutputToError()
{
    if (saved_ < 0)
        return;
    // Nothing buffered may change streams with the descriptor.
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

} // namespace orlith::sys
