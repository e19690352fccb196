// reliability_support.h - what the reliability tests share beyond the
// generator harness: TeX Live's METAFONT behind the project's wrappers,
// a watcher that looks at a destination while generators race for it,
// children forked to run library calls, and random moments.
#ifndef ORLITH_RELIABILITY_SUPPORT_H
#define ORLITH_RELIABILITY_SUPPORT_H

#include "generator_harness.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace orlith::test {

// Where PROGRAM is found along PATH, or "".
inline std::string path_of(const std::string &program)
{
    const char *path = std::getenv("PATH");
    const std::string list = path ? path : "/usr/bin:/bin";
    for (std::size_t pos = 0; pos <= list.size();) {
        auto end = list.find(':', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(pos, end - pos);
        const fs::path candidate = fs::path(dir) / program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        pos = end + 1;
    }
    return "";
}

inline bool on_path(const std::string &program)
{
    return !path_of(program).empty();
}

// Why the real METAFONT cannot run here, or "".
inline std::string metafont_missing()
{
    for (const char *program : {"mf-nowin", "gftopk", "kpsewhich"})
        if (!on_path(program))
            return std::string(program) + " is not installed (texlive-binaries)";
    const auto r = run({"/bin/sh", "-c", "kpsewhich cmr10.mf"});
    if (r.status != 0 || r.out.empty())
        return "cmr10.mf is not installed (texlive-fonts-recommended or texlive-base)";
    return "";
}

// A generator test with TeX Live's METAFONT and gftopk behind the wrappers
// of texlive/, as orlith-setup installs them.
class RealMetafontTest : public GeneratorTest {
protected:
    void SetUp() override
    {
        const std::string missing = metafont_missing();
        if (!missing.empty())
            GTEST_SKIP() << "TeX Live's METAFONT cannot run: " << missing;
        for (const char *name : {"virmf", "gftopk"})
            fs::copy_file(fs::path(ORLITH_SOURCE_DIR) / "texlive" / name, root.bin() / name,
                          fs::copy_options::overwrite_existing);
        // GF and PK files carry a date; a fixed one makes runs comparable.
        env_extra["SOURCE_DATE_EPOCH"] = "1000000000";
        env_extra["FORCE_SOURCE_DATE"] = "1";
        env_extra["MKTEXMF"] = "0";
    }
};

// Looks at PATH as often as it can while it lives.  Every time the file is
// there, its bytes must be EXPECTED: a reader never sees a file being written.
class DestinationWatcher {
public:
    DestinationWatcher(fs::path path, std::string expected)
        : path_(std::move(path)), expected_(std::move(expected)),
          thread_([this] { watch(); })
    {
    }
    ~DestinationWatcher() { stop(); }
    DestinationWatcher(const DestinationWatcher &) = delete;
    DestinationWatcher &operator=(const DestinationWatcher &) = delete;

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    long looks() const { return looks_; }
    long sightings() const { return sightings_; }
    long torn() const { return torn_; }
    const std::string &first_torn() const { return first_torn_; }

private:
    void watch()
    {
        while (!stop_) {
            ++looks_;
            const int fd = ::open(path_.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            std::string bytes;
            char chunk[8192];
            for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
                bytes.append(chunk, static_cast<std::size_t>(n));
            ::close(fd);
            ++sightings_;
            if (bytes != expected_ && torn_++ == 0)
                first_torn_ = std::to_string(bytes.size()) + " bytes";
        }
    }

    fs::path path_;
    std::string expected_;
    std::atomic<bool> stop_{false};
    std::atomic<long> looks_{0}, sightings_{0}, torn_{0};
    std::string first_torn_;
    std::thread thread_;
};

// Forks a child that runs BODY and exits with what it returns.
inline pid_t fork_running(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

struct ChildEnd {
    bool exited = false;
    int status = -1; // exit status, or the signal number when killed
};

inline ChildEnd wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

// Entries of DIRECTORY, by name.
inline std::vector<std::string> entries_of(const fs::path &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the process's umask for the life of the object; children inherit it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t old_;
};

} // namespace orlith::test

#endif
