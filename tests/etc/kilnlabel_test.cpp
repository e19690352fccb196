// kilnlabel: the up-to-date test, the three steps in their directories with
// their standard outputs, "Command failed", the print-only transcript, and
// what --debug and --dest-dir do here.
#include "generator_harness.h"

using namespace orlith::test;

namespace {

const std::string kilnlabel_usage =
    "Usage: kilnlabel MPFILE MPXFILE\n\n"
    "This program makes a MPX file from a MP file.\n\n";

class Kilnlabel : public GeneratorTest {
protected:
    Kilnlabel()
    {
        env_extra["STANDIN_MPTOTEX_STDOUT"] = "\\shipout\\hbox{labels}\n";
        env_extra["STANDIN_TEX_STDOUT"] = "noise from TeX\n";
        env_extra["STANDIN_TEX_CREATE"] = "{last}.dvi";
        env_extra["STANDIN_DVITOMP_CREATE"] = "{last}";
        write_file(root.work() / "fig.mp", "beginfig(1); endfig;\n");
    }

    RunResult kilnlabel(const std::vector<std::string> &args,
                        const std::map<std::string, std::optional<std::string>> &extra = {}) const
    {
        return generator("kilnlabel", args, extra);
    }

    std::string step1(const std::string &mp) const { return bin("mptotex") + " " + mp; }
    std::string step2() const { return bin("tex") + " \\batchmode\\input mpx314"; }
    std::string step3(const std::string &ws) const
    {
        return bin("dvitomp") + " " + in_workspace(ws) + " " + in_workspace(ws, "mpx314.mpx");
    }
    // A file in the workspace, named as the system composes it.
    static std::string in_workspace(const std::string &ws, const std::string &file = "mpx314.dvi")
    {
        return ws + system_separator + file;
    }

    // Sets the modification time of the file at RELATIVE to the source's
    // time plus SECONDS.
    void age(const std::string &relative, int seconds) const
    {
        const auto source = fs::last_write_time(root.work() / "fig.mp");
        fs::last_write_time(root.work() / relative, source + std::chrono::seconds(seconds));
    }
};

TEST_F(Kilnlabel, ArgumentCountsAndVersion)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"fig.mp"}, 1, kilnlabel_usage},
        {{"fig.mp", "fig.mpx", "extra"}, 1, kilnlabel_usage},
        {{"--local-dir", "/l", "fig.mp", "fig.mpx"}, 1, kilnlabel_usage},
        {{"-h"}, 0, kilnlabel_usage},
        {{"-V"}, 0, "This is kilnlabel version 1.00.001 (Orlith 1.07)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = kilnlabel(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_TRUE(calls().empty());
}

// The MPX file is made only when it is missing or not newer than the source;
// a missing source ends the run quietly.
TEST_F(Kilnlabel, UpToDateTest)
{
    const auto missing = kilnlabel({"nothere.mp", "nothere.mpx"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out + missing.err, "");
    EXPECT_TRUE(calls().empty());

    struct Case {
        int mpx_age; // seconds after the source
        bool made;
    };
    for (const Case c : {Case{10, false}, Case{0, true}, Case{-10, true}}) {
        SCOPED_TRACE(c.mpx_age);
        fs::remove(root.log());
        write_file(root.work() / "fig.mpx", "old\n");
        age("fig.mpx", c.mpx_age);
        const auto r = kilnlabel({"--quiet", "fig.mp", "fig.mpx"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(calls().size(), c.made ? 3u : 0u);
        EXPECT_EQ(read_file(root.work() / "fig.mpx"), c.made ? "made by dvitomp\n" : "old\n");
    }
    EXPECT_TRUE(root.tmp_entries().empty());
}

// The three steps: vectors, directories, standard outputs, echoes; the MPX
// file is made in the workspace and moved into place.
TEST_F(Kilnlabel, ThreeSteps)
{
    struct Case {
        std::string mp, mpx;
        std::vector<std::string> options;
    };
    const std::string absolute_mpx = (root.base() / "out" / "abs.mpx").string();
    fs::create_directories(root.base() / "out");
    write_file(root.work() / "sub dir" / "my fig.mp", "beginfig(1); endfig;\n");
    const Case cases[] = {
        {"fig.mp", "fig.mpx", {}},
        {"sub dir/my fig.mp", "sub dir/my fig.mpx", {}}, // blanks, relative to the start
        {"fig.mp", absolute_mpx, {"-v"}},
        {"fig.mp", "fig.mpx", {"-D", "elsewhere"}}, // --dest-dir has no effect
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mpx);
        fs::remove(root.log());
        fs::remove(root.work() / "fig.mpx");
        std::vector<std::string> args = c.options;
        args.push_back(c.mp);
        args.push_back(c.mpx);
        const auto r = kilnlabel(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        const auto log = calls();
        ASSERT_EQ(log.size(), 3u);
        const std::string ws = fs::path(log[1].cwd).string();
        EXPECT_TRUE(is_workspace_path(ws, tmp(), "mpx")) << ws;
        EXPECT_EQ(log[0].args, (std::vector<std::string>{bin("mptotex"), c.mp}));
        EXPECT_EQ(log[0].cwd, work());
        EXPECT_EQ(log[1].args,
                  (std::vector<std::string>{bin("tex"), "\\batchmode\\input", "mpx314"}));
        EXPECT_EQ(log[2].args, (std::vector<std::string>{bin("dvitomp"), in_workspace(ws),
                                                         in_workspace(ws, "mpx314.mpx")}));
        EXPECT_EQ(log[2].cwd, work());

        // TeX's standard output is discarded; the others' is not shown
        // either: mptotex's goes into the workspace.
        const bool verbose = c.options == std::vector<std::string>{"-v"};
        EXPECT_EQ(r.out, (verbose ? "Creating " + c.mpx + "...\n" : std::string()) +
                             step1(c.mp) + "\n" + step2() + "\n" + step3(ws) + "\n" +
                             (verbose ? "move mpx314.mpx " + c.mpx + "\n" : std::string()));
        const fs::path mpx = fs::path(c.mpx).is_absolute() ? fs::path(c.mpx)
                                                           : root.work() / c.mpx;
        EXPECT_EQ(read_file(mpx), "made by dvitomp\n");
        EXPECT_TRUE(root.tmp_entries().empty());
    }
    EXPECT_FALSE(fs::exists(root.work() / "elsewhere"));
}

// mptotex's standard output is the TeX file in the workspace; --debug keeps
// the workspace after a failed step (here the last), so it can be seen.
TEST_F(Kilnlabel, FailedStepsAndDebug)
{
    struct Case {
        std::string failing; // stand-in that fails
        bool debug;
    };
    for (const Case &c : {Case{"MPTOTEX", false}, Case{"TEX", false}, Case{"DVITOMP", false},
                         Case{"TEX", true}, Case{"DVITOMP", true}}) {
        SCOPED_TRACE(c.failing + (c.debug ? " --debug" : ""));
        fs::remove(root.log());
        std::vector<std::string> args = {"--quiet", "fig.mp", "fig.mpx"};
        if (c.debug)
            args.insert(args.begin(), "--debug");
        const auto r = kilnlabel(args, {{"STANDIN_" + c.failing + "_EXIT", "4"},
                                        {"STANDIN_DVITOMP_CREATE", ""}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const auto log = calls();
        ASSERT_FALSE(log.empty());
        std::string command;
        if (c.failing == "MPTOTEX")
            command = step1("fig.mp");
        else if (c.failing == "TEX")
            command = step2();
        else
            command = step3(log[1].cwd);
        if (!c.debug) {
            EXPECT_EQ(r.err, "Command failed: " + command); // no line feed
            EXPECT_TRUE(root.tmp_entries().empty());
            continue;
        }
        const std::string ws = kept_workspace_in(r.err);
        EXPECT_EQ(r.err,
                  "Command failed: " + command + "\nIntermediate files in " + ws +
                      " are *not* removed!\n");
        ASSERT_TRUE(is_workspace_path(ws, tmp(), "mpx"));
        EXPECT_EQ(read_file(fs::path(ws) / "mpx314.tex"), "\\shipout\\hbox{labels}\n");
        fs::remove_all(ws);
    }
    EXPECT_FALSE(fs::exists(root.work() / "fig.mpx"));
}

// dvitomp that writes part of the MPX file and fails, or writes none: the
// run fails and no MPX file is in place (a stale one, of no use to MetaPost,
// goes before the destination is claimed), so the next run makes it instead
// of finding it up to date.
TEST_F(Kilnlabel, AFailedDvitompLeavesNoMpxFile)
{
    struct Case {
        const char *created; // by dvitomp before it ends
        const char *exit_status;
        bool stale_before;
        std::string err;
    };
    const Case cases[] = {
        {"{last}", "4", false, ""},
        {"{last}", "4", true, ""},
        {"", "0", false, "dvitomp wrote no fig.mpx\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.created) + " exit " + c.exit_status +
                     (c.stale_before ? ", stale MPX" : ""));
        fs::remove(root.log());
        fs::remove(root.work() / "fig.mpx");
        if (c.stale_before) {
            write_file(root.work() / "fig.mpx", "old\n");
            age("fig.mpx", -10);
        }
        const auto r = kilnlabel({"--quiet", "fig.mp", "fig.mpx"},
                                 {{"STANDIN_DVITOMP_CREATE", c.created},
                                  {"STANDIN_DVITOMP_EXIT", c.exit_status}});
        EXPECT_EQ(r.status, 1);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(fs::exists(root.work() / "fig.mpx"));
        EXPECT_TRUE(root.tmp_entries().empty());

        const auto again = kilnlabel({"--quiet", "fig.mp", "fig.mpx"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(read_file(root.work() / "fig.mpx"), "made by dvitomp\n");
    }
}

// A step that cannot be started is reported with its command line; the
// workspace goes even with --debug.
TEST_F(Kilnlabel, StepThatCannotBeStarted)
{
    fs::remove(root.program_file("tex"));
    const auto r = kilnlabel({"--debug", "fig.mp", "fig.mpx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, step2() + ": No such file or directory\n");
    EXPECT_TRUE(root.tmp_entries().empty());
}

TEST_F(Kilnlabel, PrintOnlyTranscript)
{
    for (const bool verbose : {false, true}) {
        std::vector<std::string> args = {"-n", "--quiet", "fig.mp", "fig.mpx"};
        if (verbose)
            args.insert(args.begin(), "-v");
        const auto r = kilnlabel(args);
        EXPECT_EQ(r.status, 0);
        const std::string ws = workspace_in(r.out);
        EXPECT_TRUE(is_workspace_path(ws, tmp(), "mpx")) << r.out;
        EXPECT_EQ(r.out, "mkdir " + ws + "\n" + (verbose ? "Creating fig.mpx...\n" : "") +
                             step1("fig.mp") + "\ncd " + ws + "\n" + step2() + "\n" +
                             step3(ws) + "\nmove mpx314.mpx fig.mpx\ncd " + work() + "\n");
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(root.tmp_entries().empty());
    EXPECT_FALSE(fs::exists(root.work() / "fig.mpx"));
}

} // namespace
