// orlith-modes, run as a user runs it: the table of modes, and --set, which
// says exactly what it wrote into which file.
#include "test_support.h"
#include "tool_messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orlith::test;

namespace {

// Runs the built orlith-modes as a child process against a temporary home and configuration store,
// then compares exit status, both output streams and the .dvipsrc left behind. The fixture
// prepares those files before each test, and tool() points the program at them through its
// environment. Within a test the files persist from one run to the next, so later expectations
// build on earlier runs.
class ModesTool : public ::testing::Test {
protected:
    // Declared first because the paths below are initialized from it, in declaration order.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path store = dir / "orlith.ini";
    std::string dvipsrc = (home / ".dvipsrc").string();

    void SetUp() override
    {
        fs::create_directories(home);
        fs::copy_file(fs::path(ORLITH_FIXTURES) / "runtime" / "modes-small.mf", dir / "modes.mf");
        // The store's search path names the directory holding the copied modes.mf, which is how
        // the tool finds the fixture's modes.
        write_store(store, "[METAFONT]\nInput Dirs=" + dir.str() + "\n");
    }

    // Puts the program's path before the given arguments, so callers pass only what a user would
    // type after the name.
    RunResult tool(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {built_program("orlith-modes")};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {{{"ORLITH_CONFIG", store.string()},
                           {"HOME", home.string()},
                           {"HOMEDRIVE", std::nullopt},
                           {"HOMEPATH", std::nullopt}},
                          {},
                          {}});
    }
};

TEST_F(ModesTool, ListsTheModesAsATable)
{
    const auto result = tool({});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // A fatal assertion, since the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(lines.size(), 16u); // the heading and the 15 modes of the fixture
    EXPECT_EQ(lines[0], "Mode      Horizontal  Vertical  Description");
    EXPECT_EQ(lines[1], "cx               300       300  Sample printer (300dpi)");
    EXPECT_EQ(lines[2], "aspect           300       150  Tall pixels");
    // A mode without a description still gets its column separator, hence the two trailing spaces.
    EXPECT_EQ(lines[9], "empty              0         0  ");
}

// What --set reports is what the file holds: a new .dvipsrc gets the "M"
// line alone, and the message says so instead of naming a resolution.
TEST_F(ModesTool, SaysWhatItWroteIntoWhichFile)
{
    auto result = tool({"--set", "second"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dvipsrc), "M second\n");
    EXPECT_EQ(result.out, "orlith-modes: wrote \"M second\" into the new file " + dvipsrc +
                              "\norlith-modes: no \"D\" line: dvips takes the resolution (300 "
                              "dpi for second) from its own configuration\n");

    // With a "D" line already present, both lines are replaced in place: 300 becomes 96 for ibm,
    // and the unrelated "o" line stays.
    write_file(dvipsrc, "o\nM cx\nD 300\n");
    result = tool({"--set", "ibm"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dvipsrc), "o\nM ibm\nD 96\n");
    EXPECT_EQ(result.out, "orlith-modes: set \"M ibm\" and \"D 96\" in " + dvipsrc + "\n");

    // The other spellings of the option continue from the file just written, so "D 96" becomes 600
    // here and 300 below.
    EXPECT_EQ(tool({"--set=both"}).status, 0);
    EXPECT_EQ(read_file(dvipsrc), "o\nM both\nD 600\n");
    EXPECT_EQ(tool({"-s", "cx"}).status, 0);
    EXPECT_EQ(read_file(dvipsrc), "o\nM cx\nD 300\n");
}

TEST_F(ModesTool, ExplainsWhatWentWrong)
{
    const struct {
        std::vector<std::string> args;
        std::string store;
        int status;
        std::string message;
    } cases[] = {
        {{"--set", "nosuch"}, "", 1, "orlith-modes: modes.mf defines no mode \"nosuch\""},
        // "D 0" would name no device: nothing is written.
        {{"--set", "bothzero"}, "", 1,
         "orlith-modes: modes.mf gives mode \"bothzero\" no resolution that can be read"},
        {{}, "[METAFONT]\n", 1, "orlith-modes: no search path for modes.mf: value \"Input Dirs\""},
        {{}, "[METAFONT]\nInput Dirs=/nonexistent\n", 1,
         "orlith-modes: cannot find or read modes.mf along \"/nonexistent\""},
        {{"--bogus"}, "", 2,
         unrecognized_option("orlith-modes", "--bogus") + "\nTry 'orlith-modes --help'.\n"},
        {{"--set"}, "", 2, option_needs_argument("orlith-modes", "--set") + "\n"},
        {{"extra"}, "", 2, "orlith-modes: unexpected argument 'extra'\n"},
    };
    for (const auto &c : cases) {
        // An empty store field keeps whatever the previous row left, so order matters: the --set
        // rows need the fixture's store, while the usage errors run with the /nonexistent path
        // still in place.
        if (!c.store.empty())
            write_store(store, c.store);
        const auto result = tool(c.args);
        EXPECT_EQ(result.status, c.status) << c.message;
        // Only the start of standard error is compared; a message may go on after the expected
        // text.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // Checked once after the loop: had any failing run created the file, it would still be there.
    EXPECT_FALSE(fs::exists(home / ".dvipsrc"));

    const auto help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: orlith-modes [--set NAME]\n", 0), 0u);
}

} // namespace
