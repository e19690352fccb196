// terminal.h - whether a stream is a terminal, and standard output sent to
// standard error for a while.
#ifndef ORLITH_PLATFORM_TERMINAL_H
#define ORLITH_PLATFORM_TERMINAL_H

#include <cstdio>
#include <memory>

namespace orlith::sys {

// Whether STREAM is connected to a terminal, for progress lines that only a
// person watching needs.
bool is_terminal(std::FILE *stream);

// While the object lives, this process's standard output goes where its
// standard error goes, and so does that of every program it starts: a tool
// whose answers are its standard output keeps the progress of a generator it
// starts on demand out of them.  The original standard output comes back
// when the object goes; both streams are flushed at each switch.
class StandardOutputToError {
public:
    StandardOutputToError();
    ~StandardOutputToError();
    StandardOutputToError(const StandardOutputToError &) = delete;
    StandardOutputToError &operator=(const StandardOutputToError &) = delete;

private:
    struct State; // the backend's copy of the original standard output
    std::unique_ptr<State> state_;
};

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_TERMINAL_H
