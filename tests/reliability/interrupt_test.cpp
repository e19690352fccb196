// Generators interrupted while a step runs (SIGINT, SIGTERM, SIGHUP): the
// step is stopped, the workspace removed (kept with --debug, as for a failed
// step), the exit status is 1, and nothing is left behind.
#include "reliability_support.h"

using namespace orlith::test;

namespace {

constexpr int trials = 20;

struct Generator {
    const char *program;
    std::vector<std::string> args;
    const char *step;   // the stand-in that is interrupted
    const char *prefix; // of the workspace
};

const Generator generators[] = {
    {"Kilnmetric", {"-D", "out", "cmr10"}, "virmf", "tfm"},
    {"Kilnglyph", {"-D", "out", "cmr10", "600", "600", "1"}, "gftopk", "pk"},
    {"Kilndump", {"-D", "out", "plain"}, "initex", "fmt"},
    {"kilnlabel", {"fig.mp", "out/fig.mpx"}, "mptotex", "mpx"},
};

const int signals[] = {SIGINT, SIGTERM, SIGHUP};

class Interrupted : public GeneratorTest {
protected:
    // Waits until the stand-in STEP has logged its call.
    bool step_running(const std::string &step) const
    {
        for (int i = 0; i < 5000; ++i) {
            if (fs::exists(root.log()))
                for (const auto &call : read_invocations(root.log()))
                    if (call.name == step)
                        return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(Interrupted, EveryGeneratorStopsCleansUpAndFails)
{
    write_file(root.work() / "fig.mp", "beginfig(1); endfig; end\n");
    std::mt19937 random(99);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    // Every step would make its output and then sleep far longer than the
    // test waits; the interrupted one must never finish.
    std::map<std::string, std::optional<std::string>> extra;
    for (const auto &name : outside_programs) {
        std::string upper;
        for (char c : name)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        extra["STANDIN_" + upper + "_CREATE"] =
            "{last}.tfm;cmr10.600gf;cmr10.600pk;plain.fmt;mpxerbas.tex;mpxerbas.dvi";
        extra["STANDIN_" + upper + "_SLEEP"] = "60000";
    }
    for (const Generator &g : generators) {
        for (const int signal_number : signals) {
            for (int trial = 0; trial < trials; ++trial) {
                SCOPED_TRACE(std::string(g.program) + ", signal " + std::to_string(signal_number) +
                             ", trial " + std::to_string(trial));
                const bool debug = trial % 5 == 4;
                std::vector<std::string> args = g.args;
                if (debug)
                    args.insert(args.begin(), "--debug");
                args.insert(args.begin(), built_program(g.program));
                // The steps before the interrupted one end at once.
                auto env = extra;
                if (std::string(g.step) == "gftopk")
                    env["STANDIN_VIRMF_SLEEP"] = std::nullopt;
                fs::remove(root.log());

                Started started(args, options(env));
                ASSERT_TRUE(step_running(g.step)) << "the step never started";
                ::usleep(static_cast<useconds_t>(delay_us(random)));
                const auto sent = std::chrono::steady_clock::now();
                started.signal(signal_number);
                const RunResult r = started.wait();

                EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(20))
                    << "the step was not stopped";
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.err.find(std::string(g.program) + ": interrupted\n"), std::string::npos)
                    << r.err;
                EXPECT_TRUE(holds_no_result(root.work() / "out")) << "a result was moved";
                const std::string kept = kept_workspace_in(r.err);
                if (debug) {
                    EXPECT_TRUE(is_workspace_path(kept, tmp(), g.prefix)) << r.err;
                    EXPECT_TRUE(fs::is_directory(kept));
                    fs::remove_all(kept);
                } else {
                    EXPECT_EQ(kept, "") << r.err;
                }
                ASSERT_EQ(root.tmp_entries(), std::vector<std::string>{})
                    << "a workspace was left behind\n" << r.err;
            }
        }
    }
}

// kilnlabel interrupted while dvitomp writes the MPX file: no part of it is
// left where the next run would take it for up to date.
TEST_F(Interrupted, KilnlabelLeavesNoCutMpxFile)
{
    write_file(root.work() / "fig.mp", "beginfig(1); endfig; end\n");
    const std::map<std::string, std::optional<std::string>> slow_dvitomp = {
        {"STANDIN_TEX_CREATE", "mpx314.dvi"},
        {"STANDIN_DVITOMP_CREATE", "{last}"},
        {"STANDIN_DVITOMP_SLEEP", "60000"},
    };
    for (const int signal_number : signals) {
        SCOPED_TRACE(signal_number);
        fs::remove(root.log());
        Started started({built_program("kilnlabel"), "fig.mp", "fig.mpx"},
                        options(slow_dvitomp));
        ASSERT_TRUE(step_running("dvitomp")) << "the step never started";
        started.signal(signal_number);
        const RunResult r = started.wait();
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("kilnlabel: interrupted\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(root.work() / "fig.mpx")) << "a cut MPX file is in place";
        EXPECT_EQ(root.tmp_entries(), std::vector<std::string>{});

        const RunResult again = run({built_program("kilnlabel"), "fig.mp", "fig.mpx"},
                                    options({{"STANDIN_TEX_CREATE", "mpx314.dvi"},
                                             {"STANDIN_DVITOMP_CREATE", "{last}"}}));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(read_file(root.work() / "fig.mpx"), "made by dvitomp\n");
        fs::remove(root.work() / "fig.mpx");
    }
}

} // namespace
