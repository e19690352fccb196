// terminal.cpp - POSIX: whether a stream is a terminal, and standard output
// sent to standard error for a while.
#include "platform/terminal.h"

#include <unistd.h>

namespace orlith::sys {

bool is_terminal(std::FILE *stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

// A descriptor duplicating the original standard output.
struct StandardOutputToError::State {
    int saved = -1;
};

StandardOutputToError::StandardOutputToError() : state_(std::make_unique<State>())
{
    (void)std::fflush(stdout); // what went before stays on standard output
    state_->saved = ::dup(STDOUT_FILENO);
    if (state_->saved >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(state_->saved);
        state_->saved = -1;
    }
}

StandardOutputToError::~StandardOutputToError()
{
    if (state_->saved < 0)
        return;
    // Nothing buffered may change streams with the descriptor.
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    ::dup2(state_->saved, STDOUT_FILENO);
    ::close(state_->saved);
}

} // namespace orlith::sys
