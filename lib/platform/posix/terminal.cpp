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
    std::fflush(stdout);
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
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

} // namespace orlith::sys
