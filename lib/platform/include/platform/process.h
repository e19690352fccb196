// process.h - starting a program and waiting for it, interrupts while it
// runs, and the clock that times it.
#ifndef ORLITH_PLATFORM_PROCESS_H
#define ORLITH_PLATFORM_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace orlith::sys {

// Where a child's standard output goes.
struct OutputTarget {
    // standard_error: the child's standard output joins this process's
    // standard error (progress of a helper whose own output is reserved).
    enum class Kind { inherit, file, null_device, standard_error };
    Kind kind = Kind::inherit;
    std::string path; // for Kind::file: created, or emptied if it exists
};

// Flushes every output stream, starts PROGRAM with the argument vector ARGS
// (ARGS[0] included; no shell, each element reaches the child as one
// argument) and waits for it.  Returns the child's exit status (0 to 255; a
// child ended by a signal gives 128 + the signal number, never 0), or -1 when
// it cannot be started (the reason is left for report_error).  Standard input
// and error are inherited.
int run_program(const std::string &program,
                const std::vector<std::string> &args,
                const OutputTarget &output = {});

// Interrupts (SIGINT, SIGTERM, SIGHUP and their kin): while a guard lives, an
// interrupt stops the running child and makes run_program return as if the
// child had failed; interrupted() then tells that it happened, so that the
// caller can clean up and exit with status 1.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;
};
bool interrupted();

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_PROCESS_H
