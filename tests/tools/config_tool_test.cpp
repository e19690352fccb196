// orlith-config, run as a user runs it, against a private store (the
// registry on Windows, where what is about the store file is left out).
#include "test_support.h"
#include "tool_messages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlith::test;

namespace {

class ConfigTool : public ::testing::Test {
protected:
    TempDir dir;
    std::string store = (dir / "orlith.ini").string();
    TestStore held{store};

    RunResult tool(std::vector<std::string> args, const std::string &store_path = {})
    {
        args.insert(args.begin(), built_program("orlith-config"));
        return run(args, {{{"ORLITH_CONFIG", store_path.empty() ? store : store_path}}});
    }
};

TEST_F(ConfigTool, SetGetListWhere)
{
    write_store(store, "# site settings\n[Orlith]\nRoot Directory=/opt/texmf\n");
    EXPECT_EQ(tool({"set", "TeX", "Font Metric Dirs", ".;/opt/texmf/fonts//"}).status, 0);
    EXPECT_EQ(tool({"set", "tex", "Padded", " x "}).status, 0);

    const auto got = tool({"get", "orlith", "root directory"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "/opt/texmf\n");

    const auto all = tool({"list"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, "[Orlith]\nRoot Directory=/opt/texmf\n\n[TeX]\n"
                       "Font Metric Dirs=.;/opt/texmf/fonts//\nPadded=\" x \"\n");
    EXPECT_EQ(tool({"list", "TEX"}).out, "[TeX]\nFont Metric Dirs=.;/opt/texmf/fonts//\nPadded=\" x \"\n");
    if (on_windows) {
        EXPECT_EQ(tool({"where"}).out,
                  "HKEY_LOCAL_MACHINE\\Software\\Zor\\Orlith\\CurrentVersion\n");
    } else {
        EXPECT_EQ(tool({"where"}).out, store + "\n");
        EXPECT_EQ(read_file(store).rfind("# site settings\n", 0), 0u);
    }
}

// A value named twice (in any letter case, in another block of its section)
// is listed once, where it first appears, with the value a reader takes.
TEST_F(ConfigTool, AValueNamedTwiceIsListedOnceWithTheLaterValue)
{
    if (on_windows)
        GTEST_SKIP() << "the store file's lines: the registry holds a name once";
    write_store(store, "[S]\nA=1\nB=2\n[T]\nC=3\n[s]\na=4\n[t]\nc=6\n");
    const auto all = tool({"list"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "[S]\nA=4\nB=2\n\n[T]\nC=6\n");
    EXPECT_EQ(tool({"get", "S", "a"}).out, "4\n");
}

// An empty answer says which store it came from: most often it is the wrong
// one.
TEST_F(ConfigTool, AnEmptyListNamesTheStoreItRead)
{
    auto r = tool({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string location =
        on_windows ? "HKEY_LOCAL_MACHINE\\Software\\Zor\\Orlith\\CurrentVersion" : store;
    EXPECT_EQ(r.err, "orlith-config: no values in " + location + "\n");
    write_store(store, "[Orlith]\nRoot Directory=/r\n");
    r = tool({"list", "TeX"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("orlith-config: no section \"TeX\" in ", 0), 0u) << r.err;
}

TEST_F(ConfigTool, FailuresSayWhatAndExitOne)
{
    const auto absent = tool({"get", "Orlith", "Root Directory"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_NE(absent.err.find("no value \"Root Directory\" in section \"Orlith\""), std::string::npos);

    if (!on_windows) { // about the store file
        // A store below an ordinary file cannot be written, not even by root.
        write_file(dir / "plain", "x");
        const auto blocked = tool({"set", "Orlith", "Root Directory", "/r"},
                                  (dir / "plain" / "orlith.ini").string());
        EXPECT_EQ(blocked.status, 1);
        EXPECT_NE(blocked.err.find("Not a directory"), std::string::npos) << blocked.err;
        EXPECT_NE(blocked.err.find("cannot store"), std::string::npos);

        const auto bad = tool({"set", "S", "N", "two\nlines"});
        EXPECT_EQ(bad.status, 1);
        // The tool's own words, on one line that starts with its name.
        const auto section = tool({"set", "Bad]", "x", "y"});
        EXPECT_EQ(section.status, 1);
        EXPECT_EQ(section.err.rfind("orlith-config: cannot store \"x\" in section \"Bad]\" of " +
                                        store + ": ",
                                    0),
                  0u)
            << section.err;
        EXPECT_EQ(std::count(section.err.begin(), section.err.end(), '\n'), 1);
    } else {
        // A section whose key path is too long for the registry.
        const auto blocked = tool({"set", std::string(300, 's'), "A", "1"});
        EXPECT_EQ(blocked.status, 1);
        EXPECT_NE(blocked.err.find("cannot store"), std::string::npos) << blocked.err;
    }

    const struct {
        std::vector<std::string> args;
        std::string err;
    } usage_errors[] = {
        {{}, "orlith-config: no command given\n"},
        {{"get", "only-section"}, "orlith-config: get takes SECTION NAME\n"},
        {{"frobnicate"}, "orlith-config: unknown command 'frobnicate'\n"},
        {{"list", "a", "b"}, "orlith-config: list takes at most a SECTION\n"},
        {{"--bogus"}, unrecognized_option("orlith-config", "--bogus") + "\n"},
    };
    for (const auto &c : usage_errors) {
        const auto r = tool(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err + "Try 'orlith-config --help'.\n");
    }
    EXPECT_EQ(tool({"--help"}).status, 0);
    // A value may begin with '-': options end at the command.
    EXPECT_EQ(tool({"set", "S", "N", "-x"}).status, 0);
    EXPECT_EQ(tool({"get", "S", "N"}).out, "-x\n");
}

} // namespace
