// Configuration store, diagnostics and file utilities, through the exported
// C interface, with a private store file and home.  On Windows the store is
// the registry: the cases about the store file itself skip themselves there
// (registry_test.cpp covers the registry's own rules).
#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orlith::test;

namespace {

// Exercises the library's C functions against files, settings and environment variables made
// afresh for a case, then compares return values, buffers, messages and the bytes left on disk.
// The store cases put text into the private store, call the library to read or change it, and read
// the result back through the library or, on POSIX, straight from the file. Calls that end the
// process run in death tests, so the exit status and message can be checked. Much of the state is
// process-wide, such as the working directory, the environment and the program name, so it has to
// be set before the call under test.
class ConfigStore : public ::testing::Test {
protected:
    // Members are built in the order declared and destroyed in reverse, so the directory must come
    // first: the store path is derived from it, and it must outlive the store.
    TempDir dir;
    std::string store = (dir / "orlith.ini").string();
    TestStore config{store};

    // The default "<absent>" lets a case tell a missing value from an empty one, which comes back
    // as "". The result is copied into a string before the local buffer goes away.
    std::string get(const char *section, const char *name, unsigned capacity = 260)
    {
        // The filler holds no zero byte, so the end of a value read here has to come from the
        // library.
        std::vector<char> buffer(capacity + 1, '#');
        const char *got = get_cfg_value(section, name, buffer.data(), capacity, "<absent>");
        return got;
    }
};

TEST_F(ConfigStore, MissingFileIsAnEmptyStore)
{
    EXPECT_EQ(get("Orlith", "Root Directory"), "<absent>");
    char buffer[10];
    // A null default comes back as null when there is no value, even though a buffer was given.
    EXPECT_EQ(get_cfg_value("Orlith", "Root Directory", buffer, sizeof buffer, nullptr), nullptr);
}

// Why the cases about the store file do not run on Windows.
constexpr const char *store_file_only =
    "the store file is POSIX's; on Windows the store is the registry";

TEST_F(ConfigStore, ReadsValuesWithTheFileRules)
{
    if (on_windows)
        GTEST_SKIP() << store_file_only;
    // Each oddity in this text stands for a rule checked below: a carriage return after a header,
    // blanks inside brackets, quotes that keep padding, a repeated name, a line with no equals
    // sign and a last line with no newline.
    write_file(store,
               "# comment\n"
               "; another\n"
               "[Orlith]\r\n"
               "  Root Directory =  /opt/texmf  \n"
               "[ TeX ]\n"
               "Font Metric Dirs=.;/opt/texmf/fonts/tfm//\n"
               "Quoted=\"  padded  \"\n"
               "Empty=\n"
               "Twice=first\n"
               "garbage line without equals\n"
               "[tex]\n"
               "twice=second\n"
               "Equals=a=b\n"
               "NoFeed=last");
    // [ TeX ] and [tex] act as one section, so the later "twice" overrides "Twice". In
    // "Equals=a=b" the first equals sign ends the name and the rest is the value.
    struct Case {
        const char *section, *name, *expected;
    } cases[] = {
        {"Orlith", "Root Directory", "/opt/texmf"},
        {"orlith", "root directory", "/opt/texmf"},
        {"TEX", "Font Metric Dirs", ".;/opt/texmf/fonts/tfm//"},
        {"TeX", "Quoted", "  padded  "},
        {"TeX", "Empty", ""},
        {"TeX", "Twice", "second"},
        {"TeX", "Equals", "a=b"},
        {"TeX", "NoFeed", "last"},
        {"TeX", "Missing", "<absent>"},
        {"Nowhere", "Root Directory", "<absent>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(get(c.section, c.name), c.expected) << c.section << "/" << c.name;
}

// The capacity counts the terminating zero: nine digits need 10 bytes and ten digits need 11. A
// value that does not fit is reported as absent and is not cut short.
TEST_F(ConfigStore, CapacityRule)
{
    config.write("[S]\nnine=123456789\nten=1234567890\n");
    EXPECT_EQ(get("S", "nine", 10), "123456789");
    EXPECT_EQ(get("S", "ten", 10), "<absent>");
    EXPECT_EQ(get("S", "ten", 11), "1234567890");
    char one[1];
    // With capacity 0 not even the terminator fits, so the null default is returned.
    EXPECT_EQ(get_cfg_value("S", "nine", one, 0, nullptr), nullptr);
}

TEST_F(ConfigStore, WritesKeepEveryOtherLine)
{
    if (on_windows)
        GTEST_SKIP() << store_file_only;
    const std::string before =
        "# keep me\n[Orlith]\nRoot Directory=/old\n\n; and me\n[TeX]\nFont Metric Dirs=a;b\n";
    write_file(store, before);
    // Names match without regard to case, and the line is replaced where it stands with the
    // caller's spelling, while the section header keeps its own.
    ASSERT_EQ(set_cfg_value("orlith", "root directory", "/new"), 0);
    // A new name goes at the end of its existing section; a new section, as in the next call, goes
    // at the end of the file.
    ASSERT_EQ(set_cfg_value("TeX", "Format Temp Dir", "/fmt"), 0);
    // The leading blank would be trimmed on reading, so the value is stored in quotes and reads
    // back unchanged.
    ASSERT_EQ(set_cfg_value("dvips", "VFFONTS", " lead"), 0);
    EXPECT_EQ(read_file(store),
              "# keep me\n[Orlith]\nroot directory=/new\n\n; and me\n[TeX]\n"
              "Font Metric Dirs=a;b\nFormat Temp Dir=/fmt\n[dvips]\nVFFONTS=\" lead\"\n");
    EXPECT_EQ(get("Orlith", "Root Directory"), "/new");
    EXPECT_EQ(get("DVIPS", "vffonts"), " lead");
}

TEST_F(ConfigStore, WriteCreatesMissingFileAndDirectories)
{
    if (on_windows)
        GTEST_SKIP() << store_file_only;
    const std::string deep = (dir / "a" / "b" / "orlith.ini").string();
    // Neither "a" nor "b" exists yet, so the write has to make both directories before the file.
    ScopedEnv env("ORLITH_CONFIG", deep);
    ASSERT_EQ(set_cfg_value("Orlith", "Root Directory", "/r"), 0);
    EXPECT_EQ(read_file(deep), "[Orlith]\nRoot Directory=/r\n");
}

TEST_F(ConfigStore, RefusesWhatTheFileCannotHold)
{
    if (on_windows)
        GTEST_SKIP() << store_file_only;
    write_file(store, "[S]\nA=1\n");
    testing::internal::CaptureStderr();
    // A newline would split the value over two lines, an equals sign would end the name early and
    // a bracket would end the section header early, so none of the three could be read back as
    // given.
    EXPECT_EQ(set_cfg_value("S", "A", "two\nlines"), -1);
    EXPECT_EQ(set_cfg_value("S", "A=B", "x"), -1);
    EXPECT_EQ(set_cfg_value("S]", "A", "x"), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("\n", 0), 0u) << err; // framed as "\n%s\n"
    EXPECT_EQ(read_file(store), "[S]\nA=1\n");
}

TEST_F(ConfigStore, UnwritableStoreFailsAndChangesNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits of the store file: POSIX only";
#else
    // The superuser may write to a file of mode 0444, so the expected failure would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    write_file(store, "[S]\nA=1\n");
    ::chmod(store.c_str(), 0444);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_cfg_value("S", "A", "2"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Permission denied"), std::string::npos);
    EXPECT_EQ(read_file(store), "[S]\nA=1\n");
#endif
}

TEST_F(ConfigStore, ConcurrentWritersLoseNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "writers forked from the test: POSIX only";
#else
    write_file(store, "# shared store\n[Before]\nkept=yes\n");
    constexpr int writers = 8, values = 25;
    std::vector<pid_t> children;
    // Four writers share "Even" and four share "Odd", so updates compete within a section as well
    // as across the file.
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child counts failures and reports them as its exit status, at most 2 * 25 = 50,
        // which fits the eight bits a parent can read. Leaving through _exit skips the exit
        // handlers and stream flushing inherited from the parent.
        if (pid == 0) {
            int failures = 0;
            for (int v = 0; v < values; ++v) {
                // Names such as "w3v7" are unique among the 8 * 25 = 200 values, so an update lost
                // to another writer shows up as a missing name.
                const std::string name = "w" + std::to_string(w) + "v" + std::to_string(v);
                failures += set_cfg_value(w % 2 ? "Odd" : "Even", name.c_str(), name.c_str()) != 0;
                char buffer[16];
                // Readers meanwhile always see what was there before.
                failures += get_cfg_value("before", "KEPT", buffer, sizeof buffer, nullptr) == nullptr;
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status has a meaning only after a normal exit, hence the order of the two
        // tests.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < writers; ++w)
        for (int v = 0; v < values; ++v) {
            const std::string name = "w" + std::to_string(w) + "v" + std::to_string(v);
            EXPECT_EQ(get(w % 2 ? "Odd" : "Even", name.c_str()), name);
        }
    EXPECT_EQ(read_file(store).rfind("# shared store\n", 0), 0u);
#endif
}

TEST(HomeDirectory, ChoicesInOrder)
{
    ScopedEnv drive("HOMEDRIVE", std::nullopt), path("HOMEPATH", std::nullopt),
        home("HOME", std::nullopt);
    // The pointer is kept because later calls with null reuse the same storage, so its text
    // changes under the caller.
    char *a = get_home_directory(nullptr);
    EXPECT_STREQ(a, fallback_home);
    {
        ScopedEnv h("HOME", "/home/user");
        EXPECT_STREQ(get_home_directory(nullptr), "/home/user");
        EXPECT_EQ(get_home_directory(nullptr), a); // one static buffer
        // The drive and path pair wins over HOME, which is still set, and a separator is put
        // between the two parts.
        ScopedEnv d("HOMEDRIVE", "/drive"), p("HOMEPATH", "users/me");
        char mine[260];
        EXPECT_EQ(get_home_directory(mine), mine);
        EXPECT_STREQ(mine, ("/drive" + std::string(1, system_separator) + "users/me").c_str());
        EXPECT_STREQ(a, "/home/user"); // the caller's buffer was used
    }
    {
        ScopedEnv h("HOME", std::string(300, 'x'));
        EXPECT_STREQ(get_home_directory(nullptr), fallback_home); // does not fit: passed over
    }
}

TEST(OpenFile, ModesAndBuffering)
{
    TempDir dir;
    const std::string path = (dir / "f.txt").string();
    write_file(path, "old contents");
    // Mode "w" must drop the old twelve characters, or "new" would be followed by what is left of
    // them.
    FILE *w = open_file(path.c_str(), "w");
    ASSERT_NE(w, nullptr);
    std::fputs("new", w);
    std::fclose(w);
    EXPECT_EQ(read_file(path), "new");

    FILE *r = open_file(path.c_str(), "rb");
    ASSERT_NE(r, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, r), 3u);
    std::fclose(r);

    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(open_file(missing.c_str(), "r"), nullptr);
    EXPECT_EQ(open_file(missing.c_str(), "rb"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(Banner, WritesProductAndVersion)
{
    TempDir dir;
    const std::string path = (dir / "banner").string();
    pcv_file f{open_file(path.c_str(), "w"), 0};
    orlithbanner(&f);
    // Closing flushes the stream, which must happen before the file is read back.
    std::fclose(f.stream);
    EXPECT_EQ(read_file(path), " (Orlith 1.07)");
}

class MakePath : public ::testing::Test {
protected:
    TempDir dir;
    // Taken while the fixture is built, before SetUp moves into the temporary directory. TearDown
    // goes back before the members are destroyed, so the directory is not removed while it is the
    // current one.
    fs::path cwd = fs::current_path();
    void SetUp() override { fs::current_path(dir.path()); }
    void TearDown() override { fs::current_path(cwd); }
};

TEST_F(MakePath, MakesEveryLevel)
{
    EXPECT_EQ(make_path("a\\b/c"), 1);
    EXPECT_TRUE(std::filesystem::is_directory("a/b/c") || std::filesystem::is_directory("a\\b/c"));
    EXPECT_EQ(make_path("x\\/y"), 1); // a run of separators counts as one
    EXPECT_TRUE(std::filesystem::is_directory("x/y"));
    EXPECT_EQ(make_path("p/q/"), 1); // a final separator: the whole path once more
    EXPECT_TRUE(std::filesystem::is_directory("p/q"));
    EXPECT_EQ(make_path("p"), 1); // already there
    const std::string absolute = (dir / "abs" / "deep").string();
    EXPECT_EQ(make_path(absolute.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(absolute));
}

TEST_F(MakePath, FailuresAreFatalAndNameTheLevel)
{
    write_file(dir / "file", "x");
    pcvargv[0] = const_cast<char *>("Kilnmetric");
    // The call runs in a child process, so the exit does not end the test program.
    EXPECT_EXIT(make_path("file"), ::testing::ExitedWithCode(1),
                "^Kilnmetric: 'file' exists but is not a directory\n$");
    // The walk stops at the first level that cannot be used, so the message names "file" and not
    // the whole path.
    EXPECT_EXIT(make_path("file\\sub/deeper"), ::testing::ExitedWithCode(1),
                "^Kilnmetric: 'file' exists but is not a directory\n$");
#ifdef _WIN32
    // A drive that is not there takes no directories.
    EXPECT_EXIT(make_path("Q:\\orlith-test/deeper"), ::testing::ExitedWithCode(1),
                "^Kilnmetric: cannot make directory 'Q:\\\\orlith-test'\n$");
#else
    // /proc takes no new directories, whoever asks.
    EXPECT_EXIT(make_path("/proc\\orlith-test/deeper"), ::testing::ExitedWithCode(1),
                "^Kilnmetric: cannot make directory '/proc/orlith-test'\n$");
#endif
}

TEST(FatalError, NamesTheProgram)
{
    pcvargv[0] = const_cast<char *>("Kilnmetric");
    EXPECT_EXIT(fatal_error("cannot make directory '%s'", "out"), ::testing::ExitedWithCode(1),
                "^Kilnmetric: cannot make directory 'out'\n$");
}

} // namespace
