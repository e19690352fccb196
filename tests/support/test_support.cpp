/*
 * Starts programs with fork and execve under a controlled environment, and sets up and removes the
 * private directories they run in. Both ways of starting build the child's vectors before the fork
 * and turn the wait status into one number. One collects output through pipes and blocks until the
 * end, while the other sends it to files in its own temporary directory and leaves the caller free
 * to act meanwhile. Directories and environment changes are undone by destructors, so they last as
 * long as the objects that made them.
 */
#include "test_support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace orlith::test {

namespace {

// This process's environment with OVERRIDES applied, as "NAME=value" strings.
std::vector<std::string> environment_strings(
    const std::map<std::string, std::optional<std::string>> &overrides)
{
    // Overrides without a value stay in the map as markers and are skipped when the strings are
    // built. An empty value is kept, giving "NAME=".
    std::map<std::string, std::optional<std::string>> merged;
    for (char **e = environ; *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq)
            merged[std::string(static_cast<const char *>(*e), eq)] = std::string(eq + 1);
    }
    for (const auto &[k, v] : overrides)
        merged[k] = v;
    std::vector<std::string> strings;
    for (const auto &[k, v] : merged)
        if (v)
            strings.push_back(k + "=" + *v);
    return strings;
}

// The argument and environment vectors that execve takes, with the strings
// they point into.
struct ChildVectors {
    // The pointers refer to this object's own strings, so those strings must not change or go away
    // before execve. Each vector ends with the null pointer that execve needs to find its end.
    ChildVectors(const std::vector<std::string> &arguments,
                 const std::map<std::string, std::optional<std::string>> &overrides)
        : argument_strings(arguments), environment(environment_strings(overrides))
    {
        for (auto &s : argument_strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto &s : environment)
            envp.push_back(s.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> argument_strings, environment;
    std::vector<char *> argv, envp;
};

// One number for both kinds of ending: exit status 3 gives 3, death by SIGKILL (9) gives 128 + 9 =
// 137.
int status_of(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

} // namespace

std::string system_program_path(const std::string &root, const std::string &name)
{
    return root + "/orlith/bin/" + name;
}

TempDir::TempDir()
{
    const char *tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so the string holds the real path
    // afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlith-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Make everything removable first: tests take permissions away.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator advances, since advancing is what enters the directory.
        // Symbolic links are left out because changing permissions through one would alter its
        // target, which may lie outside this tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    // The old value is copied because the pointer from getenv may not survive the setenv below. An
    // unset variable leaves old_ empty, which the destructor turns back into unset.
    if (const char *old = std::getenv(name_.c_str()))
        old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

RunResult run(const std::vector<std::string> &argv, const RunOptions &options)
{
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Close-on-exec drops the original pipe ends at execve, while the copies dup2 makes on 0, 1
    // and 2 stay open. A pipe end kept by the child would hide the end of its input.
    if (::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC) || ::pipe2(in_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    // Built before the fork so that the child has only system calls left to make.
    ChildVectors child(argv, options.env);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The directory changes before execve, so a relative program path is looked up from
        // options.cwd. Status 126 tells a failed chdir from 127, a failed execve.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(child.argv[0], child.argv.data(), child.envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (!options.input.empty()) {
        ssize_t unused = ::write(in_pipe[1], options.input.data(), options.input.size());
        (void)unused;
    }
    ::close(in_pipe[1]);

    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    // Both pipes are read as data comes, because a child blocked on one full pipe would never
    // finish the other. The loop ends when both have reached end of file, so a descendant that
    // holds a write end also delays the return.
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished stream drops out while the
                // other goes on.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = status_of(status);
    return result;
}

Started::Started(const std::vector<std::string> &argv, const RunOptions &options)
{
    const std::string out = (files_ / "out").string();
    const std::string err = (files_ / "err").string();
    ChildVectors child(argv, options.env);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The output files are opened by the child itself, ahead of the chdir, so their paths
        // still resolve from the test's directory.
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(child.argv[0], child.argv.data(), child.envp.data());
        ::_exit(127);
    }
    child_ = pid;
}

Started::~Started()
{
    // After wait() the process id is reaped and may belong to another process, so it must not be
    // signalled. Otherwise the child is killed and reaped here, before files_ removes the
    // directory it writes to.
    if (child_ > 0 && !waited_) {
        ::kill(pid(), SIGKILL);
        int status;
        ::waitpid(pid(), &status, 0);
    }
}

void Started::signal(int number) const
{
    ::kill(pid(), number);
}

void Started::interrupt() const
{
    signal(SIGTERM);
}

RunResult Started::wait()
{
    int status = 0;
    // A signal caught by the test can interrupt the wait, which is then taken up again.
    while (::waitpid(pid(), &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    RunResult result;
    result.status = status_of(status);
    result.out = read_file(files_ / "out");
    result.err = read_file(files_ / "err");
    return result;
}

void write_store(const fs::path &file, const std::string &text)
{
    write_file(file, text);
}

// config_ reads the member file_, since the parameter has been moved from by then. This relies on
// file_ being declared first.
TestStore::TestStore(fs::path file)
    : file_(std::move(file)), config_("ORLITH_CONFIG", file_.string())
{
}

std::map<std::string, std::optional<std::string>> temp_directory_env(const std::string &dir)
{
    return {{"TMPDIR", dir}};
}

std::string built_program(const std::string &name)
{
    return std::string(ORLITH_BUILD_BIN) + "/" + name;
}

std::string standin_program()
{
    return std::string(ORLITH_TEST_BIN) + "/standin";
}

TestRoot::TestRoot()
{
    // Must come first, as bin() is derived from root_.
    root_ = base_.path() / "root";
    fs::create_directories(bin());
    fs::create_directories(home());
    fs::create_directories(tmp());
    fs::create_directories(work());
    fs::create_directories(root_ / "orlith" / "config");
}

void TestRoot::add_standin(const std::string &name) const
{
    fs::copy_file(standin_program(), bin() / name, fs::copy_options::overwrite_existing);
}

void TestRoot::add_program(const std::string &name) const
{
    std::error_code ec;
    // Creating a link fails if the name is taken, so an earlier entry is removed; a missing one is
    // no error here.
    fs::remove(bin() / name, ec);
    fs::create_symlink(built_program(name), bin() / name);
}

} // namespace orlith::test
