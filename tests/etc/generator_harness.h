// generator_harness.h - what the generator and driver tests share: a private
// installation with stand-ins for every outside program, running a built
// program in it (to the end, or started and stopped from outside), and
// reading transcripts whose workspace name is chosen at run time.  The same
// on POSIX and Windows, but for the shell scripts that replace a stand-in
// and the permission bits, which are POSIX's alone.
#ifndef ORLITH_GENERATOR_HARNESS_H
#define ORLITH_GENERATOR_HARNESS_H

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orlith::test {

inline const std::vector<std::string> outside_programs = {
    "virmf", "gftopk", "initex", "mptotex", "tex", "dvitomp", "virtex"};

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

// A failed run makes the destination directory before its steps (so that a
// destination that cannot be made fails first) but moves nothing into it:
// DIRECTORY is missing or empty.
inline bool holds_no_result(const fs::path &directory)
{
    return !fs::exists(directory) || fs::is_empty(directory);
}

#ifndef _WIN32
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
#endif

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

    // Program NAME of the installation, as the generators name it.
    std::string bin(const std::string &name) const
    {
        return system_program_path(root.root().string(), name);
    }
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

#ifndef _WIN32
    // Replaces the stand-in NAME with a shell script.
    void script(const std::string &name, const std::string &body) const
    {
        write_file(root.bin() / name, "#!/bin/sh\n" + body);
        fs::permissions(root.bin() / name, fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
    }
#endif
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
