// The latex driver: the argument vector virtex gets, the exit status passed
// on, and the two failures.
#include "generator_harness.h"

using namespace orlith::test;

namespace {

// virtex is the stand-in, which takes its settings from the name it is
// started under: the driver's own argument 0, so STANDIN_LATEX_*.
class LatexDriver : public GeneratorTest {
protected:
    RunResult latex(const std::vector<std::string> &args,
                    const std::map<std::string, std::optional<std::string>> &extra = {},
                    const std::string &program = built_program("latex")) const
    {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, options(extra));
    }
};

TEST_F(LatexDriver, ArgumentsReachVirtexUnchanged)
{
    const std::string self = built_program("latex");
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{}},
        {{"story.tex"}},
        {{"-x", "&plain", "my story.tex", "", "\\relax"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        fs::remove(root.log());
        const auto r = latex(c.args, {{"STANDIN_LATEX_STDOUT", "typeset\n"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "typeset\n");
        EXPECT_EQ(r.err, "");
        const auto log = calls();
        ASSERT_EQ(log.size(), 1u);
        std::vector<std::string> expected = {self, "&latex"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(log[0].args, expected);
        EXPECT_EQ(log[0].cwd, work());
    }
    // Started under another name, that name is TeX's argument 0.
    fs::path other = root.work() / "ltx";
    if (on_windows) { // no links there: a copy, with the library beside it
        other += program_suffix;
        fs::copy_file(self, other);
        fs::copy_file(fs::path(self).parent_path() / "orlith.dll", root.work() / "orlith.dll");
    } else {
        fs::create_symlink(self, other);
    }
    fs::remove(root.log());
    EXPECT_EQ(latex({"a.tex"}, {}, other.string()).status, 0);
    const auto log = calls();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].args, (std::vector<std::string>{other.string(), "&latex", "a.tex"}));
}

TEST_F(LatexDriver, ExitStatusAndFailures)
{
    EXPECT_EQ(latex({"x.tex"}, {{"STANDIN_LATEX_EXIT", "3"}}).status, 3);
    EXPECT_EQ(latex({"x.tex"}, {{"STANDIN_LATEX_SIGNAL", "9"}}).status, 128 + 9);

    fs::remove(root.program_file("virtex"));
    const auto absent = latex({"x.tex"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, bin("virtex") + ": No such file or directory\n");

    root.write_store("[TeX]\nFormat Temp Dir=/f\n");
    root.add_standin("virtex");
    fs::remove(root.log());
    const auto unconfigured = latex({"x.tex"});
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_EQ(unconfigured.out, "");
    EXPECT_EQ(unconfigured.err, "Orlith has not been configured yet!\n");
    EXPECT_TRUE(calls().empty());

    // A root too long for the 260-byte buffer counts as missing.
    root.write_store("[Orlith]\nRoot Directory=/" + std::string(259, 'r') + "\n");
    EXPECT_EQ(latex({"x.tex"}).err, "Orlith has not been configured yet!\n");
}

} // namespace
