// Kilndump: one INITEX step on the shared frame, its messages, the
// destination from "Format Temp Dir", and --debug keeping the workspace after
// a failed run as in the other generators.
#include "generator_harness.h"

using namespace orlith::test;

namespace {

const std::string kilndump_usage =
    "Usage: Kilndump [OPTION]... name\n"
    "This program makes a TeX format file.\n\n"
    "NAME is the name of the format, such as `latex'.\n\n"
    "Options:\n"
    "  -d, --debug\n"
    "  -D DIRECTORY, --dest-dir DIRECTORY\n"
    "  -h, --help\n"
    "  -L DIRECTORY, --local-dir DIRECTORY\n"
    "  -T DIRECTORY, --tex-dir DIRECTORY\n"
    "  -v, --verbose\n"
    "  -V, --version\n"
    "  -n, --print-only\n";

class Kilndump : public GeneratorTest {
protected:
    // An "extra" entry with the same key replaces this default, which is how a failing case gets a
    // run without a .fmt file. For "latex" the list stands for latex.fmt and latex.log.
    Kilndump() { env_extra["STANDIN_INITEX_CREATE"] = "{arg1}.fmt;{arg1}.log"; }

    RunResult kilndump(const std::vector<std::string> &args,
                       const std::map<std::string, std::optional<std::string>> &extra = {}) const
    {
        return generator("Kilndump", args, extra);
    }
    std::string echo(const std::string &name) const
    {
        return bin("initex") + " " + name + " \\dump\n";
    }
};

TEST_F(Kilndump, OptionsAndArgumentCounts)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // Help and misuse print the same text on standard output, so only the status, 0 or 1, tells
    // them apart.
    const Case cases[] = {
        {{}, 1, kilndump_usage},
        {{"plain", "latex"}, 1, kilndump_usage},
        {{"--help"}, 0, kilndump_usage},
        {{"--version"}, 0, "This is Kilndump version 1.03.002 (Orlith 1.07)\n"},
        {{"-L", "/l", "latex"}, 1, kilndump_usage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = kilndump(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(Kilndump, SuccessfulRuns)
{
    const std::string formats = (root.base() / "var" / "fmt").string();
    struct Case {
        std::vector<std::string> args;
        std::string store;
        std::string out;
        std::string result;
    };
    // Without -D the format goes to "Format Temp Dir", or to the work directory when the store has
    // none. In the last row -D wins over the store, and its relative "fmt" counts from the work
    // directory, where the run starts.
    const Case cases[] = {
        {{"latex"}, "", echo("latex"), work() + "/latex.fmt"},
        {{"-v", "plain"}, "[TeX]\nFormat Temp Dir=" + formats + "\n",
         "Creating plain...\n" + echo("plain") + "move plain.fmt " + formats + "/plain.fmt\n",
         formats + "/plain.fmt"},
        {{"--quiet", "--local-dir=/l", "-D", "fmt", "latex"},
         "[TeX]\nFormat Temp Dir=" + formats + "\n", "", work() + "/fmt/latex.fmt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The log is removed for each row, so that the count of one call below covers this run
        // alone.
        fs::remove(root.log());
        store(c.store);
        const auto r = kilndump(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(c.result), "made by initex\n");
        const auto log = calls();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].args,
                  (std::vector<std::string>{bin("initex"), c.args.back(), "\\dump"}));
        EXPECT_TRUE(is_workspace_path(log[0].cwd, tmp(), "fmt")) << log[0].cwd;
        EXPECT_TRUE(root.tmp_entries().empty());

        // The format now exists, so a repeat still succeeds and reports it, except in the --quiet
        // row, the one whose expected output is empty.
        const auto again = kilndump(c.args);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out.find("already exists!") != std::string::npos,
                  c.out != "") << again.out;
    }

    const auto r = kilndump({"-n", "-D", "x", "latex"});
    const std::string ws = workspace_in(r.out);
    EXPECT_TRUE(is_workspace_path(ws, tmp(), "fmt")) << r.out;
    EXPECT_EQ(r.out, "mkdir " + ws + "\ncd " + ws + "\n" + echo("latex") +
                         "move latex.fmt x/latex.fmt\ncd " + work() + "\n");
}

TEST_F(Kilndump, FailedRuns)
{
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        std::string message;
    };
    const Case cases[] = {
        {{{"STANDIN_INITEX_EXIT", "1"}}, "INITEX failed for some reason on latex!\n"},
        {{{"STANDIN_INITEX_CREATE", "latex.log"}}, "INITEX failed for some reason on latex\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const auto plain = kilndump({"-D", "out", "latex"}, c.env);
        EXPECT_EQ(plain.status, 1);
        EXPECT_EQ(plain.out, echo("latex"));
        EXPECT_EQ(plain.err, c.message);
        EXPECT_TRUE(root.tmp_entries().empty());

        const auto debug = kilndump({"--debug", "-D", "out", "latex"}, c.env);
        EXPECT_EQ(debug.status, 1);
        const std::string ws = kept_workspace_in(debug.err);
        EXPECT_EQ(debug.err, c.message + "Intermediate files in " + ws + " are *not* removed!\n");
        ASSERT_TRUE(is_workspace_path(ws, tmp(), "fmt"));
        EXPECT_TRUE(fs::exists(fs::path(ws) / "latex.log"));
        fs::remove_all(ws);
        EXPECT_TRUE(holds_no_result(root.work() / "out"));
    }
}

} // namespace
