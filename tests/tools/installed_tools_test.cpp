// The tools as installed by cmake --install: one set of conventions (the
// version line, --help, getopt's diagnostics, the status of a usage error,
// messages that start with the tool's name), the version that pkg-config
// reports, and a manual page for every program the tree installs.
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace orlith::test;

namespace {

// Fixture that installs the build once for the whole suite into a temporary prefix and runs the
// programs from there. Each test gets its own directory for the home, the store's path and the
// working directory, so the user's own configuration plays no part. The installed tree is shared
// by all tests and should be treated as read-only. On Windows nothing is installed and tree stays
// null; SetUp skips each test before root() could dereference it.
class InstalledTools : public ::testing::Test {
protected:
    // A pointer, so that the directory is made in SetUpTestSuite and removed in TearDownTestSuite
    // instead of living as long as the process.
    static inline std::unique_ptr<TempDir> tree;

    static fs::path root() { return tree->path() / "root"; }

    static void SetUpTestSuite()
    {
        if (on_windows)
            return;
        tree = std::make_unique<TempDir>();
        const RunResult installed = run({ORLITH_CMAKE_COMMAND, "--install", ORLITH_BINARY_DIR,
                                         "--prefix", root().string()});
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    }
    // Resetting a null pointer does nothing, so this also holds where the installation was left
    // out.
    static void TearDownTestSuite() { tree.reset(); }

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (on_windows)
            GTEST_SKIP() << "the installed tree is checked on POSIX (orlith-setup, man pages)";
        fs::create_directories(home);
    }

    // Declared before home and store, whose initializers use it.
    TempDir dir;
    fs::path home = dir / "home";
    std::string store = (dir / "orlith.ini").string(); // never written: an empty store

    // Takes args by value because the program's path is inserted in front of them.
    RunResult tool(const std::string &name, std::vector<std::string> args) const
    {
        args.insert(args.begin(), (root() / "orlith" / "bin" / name).string());
        return run(args, {{{"ORLITH_CONFIG", store}, {"HOME", home.string()}}, dir.str()});
    }
};

// Without a newline find gives npos and substr returns the whole text, so an empty text gives an
// empty line.
std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

std::string last_line(const std::string &text)
{
    // Drops one final newline; otherwise rfind would stop at it and the last line would be empty.
    // "a\nb\n" becomes "a\nb" and gives "b". The test for empty has to come first, since back() on
    // an empty string is undefined.
    const std::string trimmed =
        text.empty() || text.back() != '\n' ? text : text.substr(0, text.size() - 1);
    const auto start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

// Kept by hand: a new tool that follows the conventions has to be added here. Programs such as
// latex, which print their own text, stay out.
const std::vector<std::string> tools = {"orlith-config", "orlith-find", "orlith-mkfndb",
                                        "orlith-modes", "orlith-setup"};

TEST_F(InstalledTools, ShareOneSetOfConventions)
{
    for (const std::string &name : tools) {
        const RunResult version = tool(name, {"--version"});
        EXPECT_EQ(version.status, 0) << name;
        // The version is spelled out here and again in the pkg-config test, so both have to change
        // with a release.
        EXPECT_EQ(version.out, name + " (Orlith) 1.07\n");
        EXPECT_EQ(version.err, "");

        const RunResult help = tool(name, {"--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("  -h, --help"), std::string::npos) << name;
        EXPECT_NE(help.out.find("  -V, --version"), std::string::npos) << name;
        EXPECT_NE(help.out.find("Exit status: "), std::string::npos) << name;
        EXPECT_EQ(help.err, "");

        const RunResult unknown = tool(name, {"--bogus"});
        EXPECT_EQ(unknown.status, 2) << name;
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(unknown.err, name + ": unrecognized option '--bogus'\nTry '" + name +
                                   " --help'.\n");
    }
}

// (tool, arguments) -> (standard output, first line of standard error,
// status), in an installation whose store is empty.
TEST_F(InstalledTools, AnswerAsTheTableSays)
{
    // The end of the message shared by orlith-find and orlith-modes when a search path has no
    // value.
    const std::string not_set = " is not set in " + store + " (or is longer than 2047 characters)";
    // Standard output is compared whole, standard error by its first line. An empty store is no
    // failure for list, which reports it on standard error with status 0, while get for a missing
    // value gives 1.
    const struct {
        std::string tool;
        std::vector<std::string> args;
        std::string out;
        std::string err; // the first line, whole
        int status;
    } cases[] = {
        {"orlith-config", {"where"}, store + "\n", "", 0},
        {"orlith-config", {"list"}, "", "orlith-config: no values in " + store, 0},
        {"orlith-config", {"get", "TeX", "Input Dirs"}, "",
         "orlith-config: no value \"Input Dirs\" in section \"TeX\" of " + store, 1},
        {"orlith-config", {}, "", "orlith-config: no command given", 2},
        {"orlith-config", {"get", "TeX"}, "", "orlith-config: get takes SECTION NAME", 2},
        {"orlith-find", {"plain.tex"}, "",
         "orlith-find: no search path: value \"Input Dirs\" of section \"TeX\"" + not_set, 1},
        {"orlith-find", {"--path", dir.str(), "absent.sty"}, "",
         "orlith-find: absent.sty: not found", 1},
        {"orlith-find", {"--show-path", "--path", "a;b"}, "a\nb\n", "", 0},
        {"orlith-find", {"--path"}, "", "orlith-find: option '--path' requires an argument", 2},
        {"orlith-find", {}, "", "orlith-find: no file name given", 2},
        {"orlith-mkfndb", {}, "",
         "orlith-mkfndb: no root directory: give --root DIR or set \"Root Directory\" in "
         "section \"Orlith\" of " + store,
         1},
        {"orlith-mkfndb", {"--root"}, "", "orlith-mkfndb: option '--root' requires an argument",
         2},
        {"orlith-modes", {}, "",
         "orlith-modes: no search path for modes.mf: value \"Input Dirs\" of section "
         "\"METAFONT\"" + not_set,
         1},
        {"orlith-modes", {"--set"}, "", "orlith-modes: option '--set' requires an argument", 2},
        {"orlith-setup", {}, "", "orlith-setup: no ROOT given", 2},
        {"orlith-setup", {"a", "b"}, "", "orlith-setup: one ROOT only, not a b", 2},
        {"orlith-setup", {"--texlive-fonts=x", "r"}, "",
         "orlith-setup: option '--texlive-fonts' doesn't allow an argument", 2},
        // The program's own text stays; orlith-config where tells the store.
        {"latex", {"story.tex"}, "", "Orlith has not been configured yet!", 1},
    };
    for (const auto &c : cases) {
        const RunResult r = tool(c.tool, c.args);
        std::string what = c.tool;
        for (const auto &a : c.args)
            what += " " + a;
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(first_line(r.err), c.err) << what;
        // Only usage errors point to the help, and they do so on their last line. Lines between
        // the first and the last are not checked.
        if (c.status == 2) {
            EXPECT_EQ(last_line(r.err), "Try '" + c.tool + " --help'.") << what;
        }
    }
}

TEST_F(InstalledTools, PkgConfigReportsTheVersionTheToolsPrint)
{
    const std::string pc = read_file(root() / "orlith" / "lib" / "pkgconfig" / "orlith.pc");
    // The newlines on both sides make this a match of the whole line, so a version such as 1.07.1
    // would not pass.
    EXPECT_NE(pc.find("\nVersion: 1.07\n"), std::string::npos) << pc;
}

TEST_F(InstalledTools, EveryProgramHasItsManualPage)
{
    const fs::path man = root() / "orlith" / "share" / "man";
    std::set<std::string> programs;
    // The names are read from the installed directory instead of a list, so a newly installed
    // program without a page fails here at once.
    for (const auto &entry : fs::directory_iterator(root() / "orlith" / "bin"))
        programs.insert(entry.path().filename().string());
    // Guards against an almost empty directory, for which the loop below would pass with little or
    // nothing checked.
    EXPECT_GE(programs.size(), 10u);
    std::vector<fs::path> pages = {man / "man3" / "orlith.3"};
    for (const std::string &program : programs) {
        pages.push_back(man / "man1" / (program + ".1"));
        // EXPECT lets the loop go on and report every missing page; the rendering loop below
        // passes over those.
        EXPECT_TRUE(fs::exists(pages.back())) << program << " has no manual page";
    }
    ASSERT_TRUE(fs::exists(pages.front()));
    // Comes after the checks for existence, so that these count even on a system without man.
    if (!fs::exists("/usr/bin/man"))
        GTEST_SKIP() << "man is not installed: the pages are not rendered";
    for (const fs::path &page : pages) {
        if (!fs::exists(page))
            continue;
        // With --warnings, formatting problems reach standard error, which has to stay empty. The
        // option -l takes the page by its path, so a copy installed on the system is not shown
        // instead. MANWIDTH makes the layout independent of the terminal, and MAN_KEEP_FORMATTING
        // gets no value because it would keep formatting codes in the output, which could break up
        // the word NAME.
        const RunResult shown =
            run({"/usr/bin/man", "--warnings", "-E", "UTF-8", "-l", page.string()},
                {{{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", std::nullopt}}});
        EXPECT_EQ(shown.status, 0) << page;
        EXPECT_EQ(shown.err, "") << page;
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << page;
    }
}

} // namespace
