// test_support.h - helpers shared by the tests: private trees, running the
// built programs as a user would, and reading what the stand-in programs
// recorded.
#ifndef ORLITH_TEST_SUPPORT_H
#define ORLITH_TEST_SUPPORT_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlith::test {

namespace fs = std::filesystem;

// A fresh directory below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    std::string str() const { return path_.string(); }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

void write_file(const fs::path &path, const std::string &content);
std::string read_file(const fs::path &path);

// Sets or (with nullopt) unsets an environment value for the life of the
// object, restoring the old one afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::optional<std::string>> env = {}; // nullopt unsets
    std::string cwd = {};
    std::string input = {};
};

// Runs ARGV (ARGV[0] is the program's path) and collects its output.
RunResult run(const std::vector<std::string> &argv, const RunOptions &options = {});

// The path of a program built by this project (Kilnmetric, orlith-config...).
std::string built_program(const std::string &name);
// The stand-in program that plays outside TeX-family programs.
std::string standin_program();

// One invocation recorded by the stand-in program.
struct Invocation {
    std::string name; // program name (last component of argument 0)
    std::string cwd;
    std::vector<std::string> args; // argument 0 included
};
std::vector<Invocation> read_invocations(const fs::path &log);

// A private installation: ROOT/orlith/bin holding stand-ins and links to the
// built programs, a private store file, home and temporary directory.  Use
// env() for the environment of programs run in it.
class TestRoot {
public:
    TestRoot();
    const fs::path &root() const { return root_; }
    fs::path bin() const { return root_ / "orlith" / "bin"; }
    fs::path store() const { return base_.path() / "orlith.ini"; }
    fs::path home() const { return base_.path() / "home"; }
    fs::path tmp() const { return base_.path() / "tmp"; }
    fs::path log() const { return base_.path() / "standin.log"; }
    fs::path work() const { return base_.path() / "work"; }
    const fs::path &base() const { return base_.path(); }

    // Installs the stand-in as ROOT/orlith/bin/NAME.
    void add_standin(const std::string &name) const;
    // Links the built program NAME into ROOT/orlith/bin.
    void add_program(const std::string &name) const;
    // Writes the store file.
    void write_store(const std::string &text) const;
    // Environment for programs run in this installation: ORLITH_CONFIG,
    // HOME, TMPDIR and the stand-in's log; EXTRA adds or overrides values.
    std::map<std::string, std::optional<std::string>>
    env(const std::map<std::string, std::optional<std::string>> &extra = {}) const;
    // Entries left in the private temporary directory.
    std::vector<std::string> tmp_entries() const;

private:
    TempDir base_;
    fs::path root_;
};

} // namespace orlith::test

#endif
