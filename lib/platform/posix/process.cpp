// process.cpp - POSIX: starting a program with an argument vector, waiting
// for it, and stopping it when the caller is interrupted.
#include "descriptor.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace orlith::sys {
namespace {

// Set by an interrupt while a guard lives; it belongs to that guarded run
// and is cleared when the outermost guard comes and goes, so that a host
// that lived through one interrupt can run programs again afterwards.
volatile std::sig_atomic_t interrupt_seen = 0;
volatile pid_t running_child = 0;

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[sizeof interrupt_signals / sizeof interrupt_signals[0]];
int guards = 0;

extern "C" void on_interrupt(int signal_number)
{
    interrupt_seen = signal_number;
    const pid_t child = running_child;
    if (child > 0)
        ::kill(child, SIGTERM);
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

int open_output(const OutputTarget &output)
{
    switch (output.kind) {
    case OutputTarget::Kind::file:
        return ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case OutputTarget::Kind::null_device:
        return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    case OutputTarget::Kind::standard_error:
        return ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    case OutputTarget::Kind::inherit:
        break;
    }
    return -1;
}

int exit_status_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return 1;
}

} // namespace

int run_program(const std::string &program, const std::vector<std::string> &args,
                const OutputTarget &output)
{
    (void)std::fflush(nullptr); // what is written goes out before the child's output

    const UniqueDescriptor out(open_output(output));
    if (output.kind != OutputTarget::Kind::inherit && out.get() < 0)
        return -1;
    SpawnActions actions;
    if (out.get() >= 0)
        ::posix_spawn_file_actions_adddup2(actions.get(), out.get(), STDOUT_FILENO);

    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr,
                                 argv.data(), environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    running_child = pid;
    if (interrupt_seen)
        ::kill(pid, SIGTERM);
    // Wait for the end without reaping the child, so that its process id
    // stays its own until the handler can no longer reach it: an interrupt
    // after the reap would otherwise signal whatever process got the id next.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    running_child = 0;
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0)
        return 1;
    const int code = exit_status_of(status);
    return (interrupt_seen && code == 0) ? 1 : code;
}

InterruptGuard::InterruptGuard()
{
    if (guards++ > 0)
        return;
    interrupt_seen = 0;
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(interrupt_signals); ++i)
        ::sigaction(interrupt_signals[i], &action, &saved_actions[i]);
}

InterruptGuard::~InterruptGuard()
{
    if (--guards > 0)
        return;
    for (std::size_t i = 0; i < std::size(interrupt_signals); ++i)
        ::sigaction(interrupt_signals[i], &saved_actions[i], nullptr);
    interrupt_seen = 0;
}

bool interrupted()
{
    return interrupt_seen != 0;
}

} // namespace orlith::sys
