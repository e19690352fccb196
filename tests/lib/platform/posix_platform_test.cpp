// The POSIX platform layer: moves that never replace, workspaces that are
// never adopted, safe replacement, and starting programs.
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/safe_write.h"
#include "platform/workspace.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlith;
using namespace orlith::test;

namespace {

// Stand-ins for two system calls, in front of the real ones: umask counts
// its callers (a library must never change the process's umask), and lstat
// can be told to report the next calls as existing files, leaving errno as
// a failure before them left it (a successful call does not clear it).
std::atomic<int> umask_calls{0};
std::atomic<int> lstat_reports_existing{0};

} // namespace

extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umask_calls;
    static const auto real = reinterpret_cast<mode_t (*)(mode_t)>(::dlsym(RTLD_NEXT, "umask"));
    return real(mask);
}

extern "C" int lstat(const char *__restrict path, struct stat *__restrict st) noexcept
{
    if (lstat_reports_existing.fetch_sub(1) > 0) {
        *st = {};
        st->st_mode = S_IFREG | 0644;
        errno = EACCES;
        return 0;
    }
    lstat_reports_existing = 0;
    static const auto real =
        reinterpret_cast<int (*)(const char *, struct stat *)>(::dlsym(RTLD_NEXT, "lstat"));
    return real(path, st);
}

namespace {

mode_t mode_of(const fs::path &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

dev_t device_of(const fs::path &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST(MoveWithoutReplacing, SameFileSystem)
{
    TempDir dir;
    write_file(dir / "a", "new");
    write_file(dir / "b", "old");
    EXPECT_FALSE(sys::move_without_replacing((dir / "a").c_str(), (dir / "b").c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(dir / "b"), "old");
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_TRUE(sys::move_without_replacing((dir / "a").c_str(), (dir / "c").c_str()));
    EXPECT_EQ(read_file(dir / "c"), "new");
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(MoveWithoutReplacing, AcrossFileSystemsKeepsModeAndLeavesNoTemporary)
{
    TempDir here;
    if (!fs::is_directory("/dev/shm") || device_of("/dev/shm") == device_of(here.path()))
        GTEST_SKIP() << "no second file system (/dev/shm) to move across";
    const fs::path other = fs::path("/dev/shm") / ("orlith-move-" + std::to_string(::getpid()));
    fs::create_directories(other);
    write_file(here / "result.tfm", "metrics");
    ::chmod((here / "result.tfm").c_str(), 0644);
    write_file(other / "taken", "first");
    write_file(here / "taken", "second");

    EXPECT_TRUE(sys::move_without_replacing((here / "result.tfm").c_str(), (other / "result.tfm").c_str()));
    EXPECT_EQ(read_file(other / "result.tfm"), "metrics");
    EXPECT_EQ(mode_of(other / "result.tfm"), 0644u);
    EXPECT_FALSE(fs::exists(here / "result.tfm"));

    EXPECT_FALSE(sys::move_without_replacing((here / "taken").c_str(), (other / "taken").c_str()));
    EXPECT_EQ(read_file(other / "taken"), "first");
    EXPECT_TRUE(fs::exists(here / "taken"));

    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(other))
        left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"result.tfm", "taken"}));
    fs::remove_all(other);
}

TEST(Workspace, NamedFreshAndCreatedExclusively)
{
    TempDir dir;
    const auto name = sys::name_workspace(dir.str(), "tfm");
    ASSERT_TRUE(name);
    EXPECT_EQ(fs::path(*name).parent_path(), dir.path());
    EXPECT_EQ(fs::path(*name).filename().string().rfind("tfm", 0), 0u);
    EXPECT_FALSE(fs::exists(*name));

    // A path that appeared after naming is never adopted.
    std::string path = *name;
    fs::create_directory(path);
    write_file(fs::path(path) / "planted", "x");
    ASSERT_TRUE(sys::create_workspace(path, "tfm"));
    EXPECT_NE(path, *name);
    // Fresh: nothing in it but its owner's record.
    EXPECT_EQ(std::distance(fs::directory_iterator(path), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_regular_file(fs::path(path) / sys::workspace_record));
    EXPECT_EQ(mode_of(path), 0700u);
    EXPECT_EQ(fs::path(path).filename().string().rfind("tfm", 0), 0u);

    std::string missing_parent = (dir / "nowhere" / "tfmX").string();
    EXPECT_FALSE(sys::create_workspace(missing_parent, "tfm"));
}

TEST(ReplacementFile, CommitReplacesAndKeepsMode)
{
    TempDir dir;
    const fs::path target = dir / "store.ini";
    write_file(target, "old\n");
    ::chmod(target.c_str(), 0640);
    {
        sys::ReplacementFile file;
        ASSERT_TRUE(file.open(target.string()));
        std::fputs("new\n", file.stream());
        EXPECT_EQ(read_file(target), "old\n"); // nothing visible before commit
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(mode_of(target), 0640u);
    {
        sys::ReplacementFile abandoned;
        ASSERT_TRUE(abandoned.open(target.string()));
        std::fputs("half", abandoned.stream());
    }
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RunProgram, StatusesOutputAndArguments)
{
    TempDir dir;
    const std::string standin = (dir / "virmf").string();
    fs::copy_file(standin_program(), standin);
    const std::string log = (dir / "log").string();
    ScopedEnv log_env("STANDIN_LOG", log);

    struct Case {
        const char *env, *value;
        int expected;
    } cases[] = {
        {"STANDIN_VIRMF_EXIT", "0", 0},
        {"STANDIN_VIRMF_EXIT", "3", 3},
        {"STANDIN_VIRMF_SIGNAL", "9", 128 + 9}, // killed: a failure, never 0
    };
    for (const auto &c : cases) {
        ScopedEnv e(c.env, c.value);
        EXPECT_EQ(sys::run_program(standin, {standin, "a b", ""}), c.expected) << c.env << "=" << c.value;
    }
    const auto calls = read_invocations(log);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{standin, "a b", ""}));

    ScopedEnv out("STANDIN_VIRMF_STDOUT", "tex text\n");
    const std::string captured = (dir / "mpx314.tex").string();
    write_file(captured, "stale contents that are longer");
    EXPECT_EQ(sys::run_program(standin, {standin}, {sys::OutputTarget::Kind::file, captured}), 0);
    EXPECT_EQ(read_file(captured), "tex text\n");
    EXPECT_EQ(sys::run_program(standin, {standin}, {sys::OutputTarget::Kind::null_device, ""}), 0);

    errno = 0;
    EXPECT_EQ(sys::run_program((dir / "missing").string(), {"missing"}), -1);
    EXPECT_EQ(errno, ENOENT);
    write_file(dir / "plain", "not a program");
    EXPECT_EQ(sys::run_program((dir / "plain").string(), {"plain"}), -1);
}

TEST(RunProgram, InterruptStopsTheChild)
{
    TempDir dir;
    const std::string standin = (dir / "tex").string();
    fs::copy_file(standin_program(), standin);
    ScopedEnv slow("STANDIN_TEX_SLEEP", "20000");
    sys::InterruptGuard guard;
    const pid_t self = ::getpid();
    const pid_t killer = ::fork();
    if (killer == 0) {
        ::usleep(200000);
        ::kill(self, SIGTERM);
        ::_exit(0);
    }
    const auto start = sys::monotonic_milliseconds();
    const int status = sys::run_program(standin, {standin});
    EXPECT_NE(status, 0);
    EXPECT_TRUE(sys::interrupted());
    EXPECT_LT(sys::monotonic_milliseconds() - start, 15000u);
}

// An interrupt belongs to the guarded run it came in: once the guard is gone,
// and in every later guarded run, programs that succeed count as succeeded.
TEST(RunProgram, AnInterruptEndsWithItsRun)
{
    TempDir dir;
    const std::string standin = (dir / "tex").string();
    fs::copy_file(standin_program(), standin);
    {
        sys::InterruptGuard guard;
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_TRUE(sys::interrupted());
        EXPECT_NE(sys::run_program(standin, {standin}), 0);
    }
    EXPECT_FALSE(sys::interrupted());
    EXPECT_EQ(sys::run_program(standin, {standin}), 0);
    sys::InterruptGuard later;
    EXPECT_FALSE(sys::interrupted());
    EXPECT_EQ(sys::run_program(standin, {standin}), 0);
}

// New files get the default permissions less the umask, replaced ones keep
// their own, and the umask is never read (reading it means setting it, for
// the whole process, while other threads may be creating files).
TEST(ReplacementFile, NewFilesTakeTheUmaskWhichStaysUntouched)
{
    TempDir dir;
    const mode_t saved = ::umask(027);
    const int calls = umask_calls;
    const auto replace = [](const fs::path &target) {
        sys::ReplacementFile file;
        return file.open(target.string()) && std::fputs("text\n", file.stream()) >= 0 &&
               file.commit();
    };
    EXPECT_TRUE(replace(dir / "new"));
    write_file(dir / "old", "old\n");
    ::chmod((dir / "old").c_str(), 0604);
    EXPECT_TRUE(replace(dir / "old"));
    EXPECT_EQ(umask_calls - calls, 0);
    ::umask(saved);
    EXPECT_EQ(mode_of(dir / "new"), 0640u);
    EXPECT_EQ(mode_of(dir / "old"), 0604u);
    EXPECT_EQ(read_file(dir / "old"), "text\n");
}

// A name that turns out to be taken is followed by another, whatever errno
// held before the look that found it taken.
TEST(Workspace, ATakenNameIsFollowedByAnother)
{
    TempDir dir;
    lstat_reports_existing = 3;
    const auto name = sys::name_workspace(dir.str(), "kiln");
    lstat_reports_existing = 0;
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(fs::exists(*name));
}

// Names made in forked children: each child makes names of its own, not the
// ones its parent would have made next.  Every child here leaves its
// replacement file and its workspace behind (as a killed writer or
// generator does), so with the parent's names in every child the later
// children would find all their attempts taken.
TEST(ForkedChildren, MakeNamesOfTheirOwn)
{
    TempDir dir;
    const fs::path target = dir / "store.ini";
    write_file(target, "old\n");
    {
        sys::ReplacementFile seeding; // the parent has made names before
        ASSERT_TRUE(seeding.open(target.string()));
        ASSERT_TRUE(sys::name_workspace(dir.str(), "kiln"));
    }
    constexpr int children = 120;
    for (int i = 0; i < children; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static sys::ReplacementFile left; // never closed: _exit keeps it
            auto workspace = sys::name_workspace(dir.str(), "kiln");
            const bool made = left.open(target.string()) && workspace &&
                              sys::create_workspace(*workspace, "kiln");
            ::_exit(made ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i;
    }
    // One replacement file and one workspace per child, the store itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              2 * children + 1);
}

TEST(DirectoryListing, ListsEntriesAndFollowsLinks)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    write_file(dir / "file", "x");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    sys::DirectoryListing listing(dir.str());
    ASSERT_TRUE(listing.is_open());
    std::map<std::string, bool> seen;
    sys::DirectoryEntry entry;
    while (listing.next(entry))
        seen[entry.name] = entry.is_directory;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"file", false}, {"link", true}, {"sub", true}}));
    EXPECT_FALSE(sys::DirectoryListing((dir / "file").string()).is_open());
    EXPECT_EQ(sys::directory_id((dir / "link").c_str()), sys::directory_id((dir / "sub").c_str()));
}

// A walk's open directory answers as the path functions do: from the open
// directory, through a link to one, and for a name that is no directory.
TEST(OpenDirectory, AnswersAsThePathFunctions)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "inner", "x");
    write_file(dir / "file", "x");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    sys::OpenDirectory top(dir.str() + "/");
    EXPECT_EQ(top.id(), sys::directory_id(dir.str().c_str()));
    for (const char *relative : {"file", "sub/", "/file", "", "sub/inner", "file/", "missing",
                                 "link/inner"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(top.contains(relative), sys::path_exists((dir.str() + "/" + relative).c_str()));
    }
    std::map<std::string, bool> seen;
    sys::DirectoryEntry entry;
    while (top.next(entry))
        seen[entry.name] = entry.is_directory;
    EXPECT_EQ(seen, (std::map<std::string, bool>{
                        {"fifo", false}, {"file", false}, {"link", true}, {"sub", true}}));

    sys::OpenDirectory link(top, "link", (dir / "link").string());
    EXPECT_EQ(link.id(), sys::directory_id((dir / "sub").c_str()));
    EXPECT_TRUE(link.contains("inner"));
    for (const char *name : {"file", "missing", "fifo"}) { // a FIFO must not block the open
        SCOPED_TRACE(name);
        sys::OpenDirectory none(top, name, (dir / name).string());
        EXPECT_EQ(none.id(), std::nullopt);
        EXPECT_FALSE(none.contains("inner"));
        EXPECT_FALSE(none.next(entry));
        sys::OpenDirectory below(none, "x", (dir / name / "x").string());
        EXPECT_EQ(below.id(), std::nullopt);
    }
}

} // namespace
