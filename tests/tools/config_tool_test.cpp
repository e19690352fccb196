// orlith-config, run as a user runs it, against a private store (the
// registry on Windows, where what is about the store file is left out).
#include "test_support.h"

#include <gtest/gtest.h>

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
    } else {
        // A section whose key path is too long for the registry.
        const auto blocked = tool({"set", std::string(300, 's'), "A", "1"});
        EXPECT_EQ(blocked.status, 1);
        EXPECT_NE(blocked.err.find("cannot store"), std::string::npos) << blocked.err;
    }

    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {}, {"get", "only-section"}, {"frobnicate"}, {"list", "a", "b"}}) {
        const auto r = tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Usage: orlith-config"), std::string::npos);
    }
    EXPECT_EQ(tool({"--help"}).status, 0);
}

} // namespace
