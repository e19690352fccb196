// generator_harness.h - what the generator and driver tests share: a private
// installation with stand-ins for every outside program, running a built
// program in it (to the end, or started and stopped from outside), and
// reading transcripts whose workspace name is chosen at run time.
#ifndef ORLITH_GENERATOR_HARNESS_H
#define ORLITH_GENERATOR_HARNESS_H

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace orlith::test {

inline const std::vector<std::string> outside_programs = {
    "virmf", "gftopk", "initex", "mptotex", "tex", "dvitomp", "virtex"};

// A program started in the background with its output going to files, so
// that a test can act on it while it runs (send it a signal, race it).
class Started {
public:
    Started(const std::vector<std::string> &argv, const RunOptions &options)
    {
        const std::string out = (files_ / "out").string();
        const std::string err = (files_ / "err").string();
        std::vector<std::string> env_strings = environment(options);
        std::vector<char *> envp, args;
        for (auto &s : env_strings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_copy = argv;
        for (auto &s : argv_copy)
            args.push_back(s.data());
        args.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
                ::_exit(126);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Started()
    {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }

    RunResult wait()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        RunResult result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = read_file(files_ / "out");
        result.err = read_file(files_ / "err");
        return result;
    }

private:
    static std::vector<std::string> environment(const RunOptions &options)
    {
        std::map<std::string, std::optional<std::string>> merged;
        for (char **e = environ; *e; ++e)
            if (const char *eq = std::strchr(*e, '='))
                merged[std::string(static_cast<const char *>(*e), eq)] = std::string(eq + 1);
        for (const auto &[k, v] : options.env)
            merged[k] = v;
        std::vector<std::string> strings;
        for (const auto &[k, v] : merged)
            if (v)
                strings.push_back(k + "=" + *v);
        return strings;
    }

    TempDir files_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

// Waits (up to a few seconds) until the stand-in log shows a call of NAME.
inline bool wait_for_call(const fs::path &log, const std::string &name)
{
    for (int i = 0; i < 500; ++i) {
        for (const auto &call : read_invocations(log))
            if (call.name == name)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Permission bits of PATH.
inline unsigned permissions_of(const fs::path &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline bool running_as_root()
{
    return ::geteuid() == 0;
}

// A generator test: a private installation whose ROOT/orlith/bin holds a
// stand-in for every outside program, a store naming that root, and runs
// that start in the installation's work directory.
class GeneratorTest : public ::testing::Test {
protected:
    TestRoot root;
    std::map<std::string, std::optional<std::string>> env_extra;

    GeneratorTest()
    {
        for (const auto &name : outside_programs)
            root.add_standin(name);
        store("");
    }

    // Writes the store: the root directory, then TEXT.
    void store(const std::string &text) const
    {
        root.write_store("[Orlith]\nRoot Directory=" + root.root().string() + "\n" + text);
    }

    std::string bin(const std::string &name) const { return (root.bin() / name).string(); }
    std::string work() const { return root.work().string(); }
    std::string tmp() const { return root.tmp().string(); }

    RunOptions options(const std::map<std::string, std::optional<std::string>> &extra = {},
                       const std::string &cwd = {}) const
    {
        auto e = env_extra;
        for (const auto &[k, v] : extra)
            e[k] = v;
        return RunOptions{root.env(e), cwd.empty() ? work() : cwd, {}};
    }

    RunResult generator(const std::string &program, std::vector<std::string> args,
                        const std::map<std::string, std::optional<std::string>> &extra = {},
                        const std::string &cwd = {}) const
    {
        args.insert(args.begin(), built_program(program));
        return run(args, options(extra, cwd));
    }

    std::vector<Invocation> calls() const
    {
        return fs::exists(root.log()) ? read_invocations(root.log()) : std::vector<Invocation>{};
    }

    // Replaces the stand-in NAME with a shell script.
    void script(const std::string &name, const std::string &body) const
    {
        write_file(root.bin() / name, "#!/bin/sh\n" + body);
        fs::permissions(root.bin() / name, fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
    }
};

// The workspace a transcript names in its "mkdir" line, or "" when none.
inline std::string workspace_in(const std::string &transcript)
{
    std::smatch m;
    static const std::regex mkdir_line("(^|\n)mkdir ([^\n]*)\n");
    return std::regex_search(transcript, m, mkdir_line) ? m[2].str() : std::string();
}

// The workspace named in "Intermediate files in %s are *not* removed!".
inline std::string kept_workspace_in(const std::string &messages)
{
    std::smatch m;
    static const std::regex kept("Intermediate files in ([^\n]*) are \\*not\\* removed!\n");
    return std::regex_search(messages, m, kept) ? m[1].str() : std::string();
}

// True when PATH names a fresh workspace with PREFIX in the directory TMP.
inline bool is_workspace_path(const std::string &path, const std::string &tmp,
                              const std::string &prefix)
{
    const fs::path p(path);
    return p.parent_path() == fs::path(tmp) &&
           p.filename().string().rfind(prefix, 0) == 0 &&
           p.filename().string().size() > prefix.size();
}

} // namespace orlith::test

#endif
