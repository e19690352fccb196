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
#ifndef _WIN32
#include <sys/types.h>
#endif

namespace orlith::test {

namespace fs = std::filesystem;

// What a test expects differs between the platforms in a few fixed ways.
#ifdef _WIN32
inline constexpr bool on_windows = true;
// The separator the system composes paths with (sys::path_separator).
inline constexpr char system_separator = '\\';
// The file name suffix of programs.
inline constexpr const char *program_suffix = ".exe";
// The home directory when the environment names none.
inline constexpr const char *fallback_home = "c:\\";
#else
inline constexpr bool on_windows = false;
inline constexpr char system_separator = '/';
inline constexpr const char *program_suffix = "";
inline constexpr const char *fallback_home = "/";
#endif

// The path of program NAME of the installation at ROOT, as the system
// composes it: ROOT/orlith/bin/NAME, or ROOT\orlith\bin\NAME.exe on Windows.
std::string system_program_path(const std::string &root, const std::string &name);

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

// A program started in the background with its output going to files, so
// that a test can act on it while it runs (interrupt it, race it).  A
// program that was not waited for is ended when the object goes.
class Started {
public:
    Started(const std::vector<std::string> &argv, const RunOptions &options);
    ~Started();
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    // Waits for the program to end; its status and what it wrote.
    RunResult wait();
    // Asks the program to stop from outside: SIGTERM on POSIX; on Windows a
    // Ctrl+C in the console of its own that the program runs in.
    void interrupt() const;
#ifndef _WIN32
    pid_t pid() const { return static_cast<pid_t>(child_); }
    void signal(int number) const;
#endif

private:
    TempDir files_;
    long long child_ = -1; // the process id on POSIX, its handle on Windows
    unsigned long id_ = 0; // the process id on Windows
    bool waited_ = false;
};

// The path of a program built by this project (Kilnmetric, orlith-config...).
std::string built_program(const std::string &name);
// The stand-in program that plays outside TeX-family programs.
std::string standin_program();

// The configuration store, written from TEXT in the store file's format.
// On POSIX that is the file FILE (the one ORLITH_CONFIG names).  On Windows
// the store is the registry: it is emptied and given TEXT's values (and FILE
// is written too); the first use in a process waits until no other test
// process holds the store (see TestRoot).
void write_store(const fs::path &file, const std::string &text);

// The store of library calls made by this process: ORLITH_CONFIG names FILE
// while the object lives.  On Windows the registry is emptied for the test
// and held for this process.
class TestStore {
public:
    explicit TestStore(fs::path file);
    void write(const std::string &text) const { write_store(file_, text); }
    const fs::path &file() const { return file_; }
    std::string str() const { return file_.string(); }

private:
    fs::path file_;
    ScopedEnv config_;
};

// Environment values that make DIR the temporary directory of the programs
// run with them: TMPDIR, and on Windows TMP and TEMP, which GetTempPathA reads.
std::map<std::string, std::optional<std::string>> temp_directory_env(const std::string &dir);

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

    // ROOT/orlith/bin/NAME: the file of program NAME (NAME.exe on Windows).
    fs::path program_file(const std::string &name) const { return bin() / (name + program_suffix); }
    // Installs the stand-in as ROOT/orlith/bin/NAME.
    void add_standin(const std::string &name) const;
    // Links the built program NAME into ROOT/orlith/bin.
    void add_program(const std::string &name) const;
    // Writes the store (the store file; the registry on Windows).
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
