// orlith-find, run as a user runs it: the search path follows the kind of
// each name as a TeX program's would, answers alone on standard output (a
// generator started on demand writes to standard error), the PK mode a DVI
// tool would use, --show-path, and its failures.
#include "file_kinds.h"
#include "test_support.h"
#include "tool_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orlith::test;

namespace {

// The kinds an unknown kind's message offers: every row of the table.
std::string known_kinds()
{
    std::string names;
    for (const auto &kind : orlith::kinds::file_kinds)
        names += (names.empty() ? "" : ", ") + std::string(kind.name);
    return names;
}

class FindTool : public ::testing::Test {
protected:
    // Must stay the first member: root and home are initialized from it, and members are
    // initialized in the order of declaration.
    TestRoot installation;
    std::string root = installation.root().string();
    std::string home = installation.home().string();

    // One directory per kind, each holding a file of every kind: only the
    // kind's own search path can give the answer expected below.
    const std::vector<std::string> kind_dirs = {"tfm", "vf", "mf", "fmt", "mp", "tex"};

    void SetUp() override
    {
        fs::create_directories(installation.home());
        for (const auto &dir : kind_dirs)
            for (const char *file : {"probe.tfm", "probe.vf", "probe.mf", "probe.fmt", "probe.mp",
                                     "probe.tex", "probe.cls", "plain.tex", "report.v2.tex"})
                write_file(installation.root() / dir / file, "");
        installation.write_store(store_text());
        RunOptions o;
        o.env = installation.env();
        ASSERT_EQ(run({built_program("orlith-mkfndb"), "--root", root}, o).status, 0);
    }

    // The extra text lands after the last section, so it has to begin with a section header of its
    // own. It may repeat one: "[dvips]\nmode=cx\n" adds a second [dvips] block, and the mode test
    // expects its value to be read.
    std::string store_text(const std::string &extra = {}) const
    {
        return "[Orlith]\nRoot Directory=" + root + "\n[TeX]\nFont Metric Dirs=" + root +
               "/tfm\nFormat Dirs=" + root + "/fmt\nInput Dirs=.;" + root + "/tex//;~/texmf\n" +
               "[dvips]\nVFFONTS=" + root + "/vf\n[METAFONT]\nInput Dirs=" + root + "/mf\n" +
               "[MetaPost]\nInput Dirs=" + root + "/mp\n[ovw]\nPK Input Dirs=" + root +
               "/pk/%m/%ddpi\n" + extra;
    }

    RunResult find(const std::vector<std::string> &args,
                   const std::map<std::string, std::optional<std::string>> &extra = {}) const
    {
        std::vector<std::string> argv{built_program("orlith-find")};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions o;
        o.env = installation.env(extra);
        // The TeX path starts with ".", which means this directory. The fixture puts its probe
        // files only in the kind directories, so a TeX input is still answered from the tex
        // directory.
        o.cwd = installation.base().string();
        return run(argv, o);
    }
};

TEST_F(FindTool, TheSearchPathFollowsTheKind)
{
    const struct {
        std::vector<std::string> args;
        std::string found; // below the root
    } cases[] = {
        {{"probe.tfm"}, "tfm/probe.tfm"},
        {{"probe.vf"}, "vf/probe.vf"},
        {{"probe.mf"}, "mf/probe.mf"},
        {{"probe.fmt"}, "fmt/probe.fmt"},
        {{"probe.mp"}, "mp/probe.mp"},
        {{"probe.tex"}, "tex/probe.tex"},
        {{"probe.cls"}, "tex/probe.cls"}, // anything else is a TeX input
        {{"plain"}, "tex/plain.tex"},     // as TeX tries plain.tex for \input plain
        {{"report.v2"}, "tex/report.v2.tex"}, // a dot is no suffix of the kind
        {{"--kind", "mf", "probe"}, "mf/probe.mf"},
        {{"--kind=fmt", "probe.fmt"}, "fmt/probe.fmt"},
        {{"--format", "mp", "probe"}, "mp/probe.mp"},
        {{"--format=tfm", "probe"}, "tfm/probe.tfm"},
        {{"-k", ".vf", "probe"}, "vf/probe.vf"},
        {{"--kind", "tex", "probe.mf"}, "tex/probe.mf"}, // the kind named wins
        {{"--tfm", "probe.tfm"}, "tfm/probe.tfm"},
        {{"--vf", "probe"}, "vf/probe.vf"},
        {{"probe.mf", "--path", root + "/mp"}, "mp/probe.mf"},
        {{"probe.tfm", "--section", "MetaPost", "--value", "Input Dirs"}, "mp/probe.tfm"},
    };
    for (const auto &c : cases) {
        const RunResult r = find(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, root + "/" + c.found + "\n") << c.args.front() << " " << c.args.back();
        EXPECT_EQ(r.err, "");
    }
    // Several names, in order; one missing makes the status 1.
    const RunResult some = find({"probe.mf", "missing.sty", "probe.fmt"});
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.out, root + "/mf/probe.mf\n" + root + "/fmt/probe.fmt\n");
    EXPECT_EQ(some.err, "orlith-find: missing.sty: not found\n");
}

TEST_F(FindTool, ShowPathPrintsTheElementsOfTheKindsPath)
{
    // Elements come out one to a line and as written: the trailing "//", the "~" and the "%m" and
    // "%d" stay unexpanded. Empty elements are dropped, so "a;;b//" gives two lines. A file name
    // only selects the kind; cmr10.mf exists nowhere in the tree and the status is still 0.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--show-path"}, ".\n" + root + "/tex//\n~/texmf\n"},
        {{"--show-path", "article.cls"}, ".\n" + root + "/tex//\n~/texmf\n"},
        {{"--show-path", "--kind", "tfm"}, root + "/tfm\n"},
        {{"--show-path", "cmr10.mf"}, root + "/mf\n"},
        {{"-P", "--pk"}, root + "/pk/%m/%ddpi\n"},
        {{"--show-path", "--path", "a;;b//"}, "a\nb//\n"},
    };
    for (const auto &c : cases) {
        const RunResult r = find(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    // Replaces the fixture's store by one without a MetaPost section, so this has to follow the
    // loop, which needs the full store.
    installation.write_store("[TeX]\n");
    const RunResult none = find({"--show-path", "--kind", "mp"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this text. What follows it is left open.
    EXPECT_EQ(none.err.rfind("orlith-find: no search path: value \"Input Dirs\" of section "
                             "\"MetaPost\" is not set in " +
                                 (on_windows ? std::string("HKEY_LOCAL_MACHINE\\Software\\Zor\\"
                                                          "Orlith\\CurrentVersion")
                                             : installation.store().string()),
                             0),
              0u)
        << none.err;
}

// A TFM file made on demand: the generator's chatter goes to standard
// error, so that x=$(orlith-find cmti10.tfm) holds the path alone.
TEST_F(FindTool, AGeneratorStartedOnDemandWritesToStandardError)
{
    installation.add_standin("Kilnmetric");
    // The generator's output directory is also the one on the metric search path, so the new file
    // appears where the expected answer looks for it.
    installation.write_store(store_text("[TeX]\nFont Metric Temp Dir=" + root + "/tfm\n"));
    const std::map<std::string, std::optional<std::string>> generator = {
        {"STANDIN_KILNMETRIC_STDOUT", "Creating cmti10.tfm...\nThis is METAFONT\n\nmoved\n"},
        {"STANDIN_KILNMETRIC_CREATE", "{arg3}/{last}.tfm"}};
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"cmti10.tfm"}, {"--tfm", "cmti10"}}) {
        // Without this the second pass would find the file made by the first, no generator would
        // be needed, and the chatter expected on standard error would be missing.
        fs::remove(installation.root() / "tfm" / "cmti10.tfm");
        const RunResult r = find(args, generator);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, root + "/tfm/cmti10.tfm\n");
        EXPECT_EQ(r.err, "Creating cmti10.tfm...\nThis is METAFONT\n\nmoved\n");
    }
    // Standard output is back after the generator's run: the next answer
    // is on it, in order.
    fs::remove(installation.root() / "tfm" / "cmti10.tfm");
    // The second name already exists and needs no generator. Its line would be missing from
    // standard output if the redirection made for the first name were still in force.
    const RunResult two = find({"cmti10.tfm", "probe.tfm"}, generator);
    EXPECT_EQ(two.out, root + "/tfm/cmti10.tfm\n" + root + "/tfm/probe.tfm\n");
}

TEST_F(FindTool, APkFontWithoutModeTakesTheModeADviToolWouldUse)
{
    // Mode and resolution are paired, so each request tells the mode in use: cmr10 exists at 600
    // dpi only for ljfour and at 300 dpi only for cx.
    write_file(installation.root() / "pk" / "ljfour" / "600dpi" / "cmr10.pk", "");
    write_file(installation.root() / "pk" / "cx" / "300dpi" / "cmr10.pk", "");
    const std::string dvipsrc = (installation.home() / ".dvipsrc").string();

    // Nothing names a mode: the library's "whatmode", and the message says why.
    RunResult r = find({"--pk", "cmr10", "--dpi", "600"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orlith-find: cmr10: not found (PK font at 600 dpi for mode whatmode, no "
                     "--mode, no \"M\" line in " +
                         dvipsrc + ", no value \"mode\" of section \"dvips\" in the store)\n");

    // From here on each step adds a source that outranks the earlier ones, which stay in place:
    // the store, then .dvipsrc, then --mode.
    installation.write_store(store_text("[dvips]\nmode=cx\n"));
    r = find({"--pk", "cmr10", "--dpi", "300"});
    EXPECT_EQ(r.out, root + "/pk/cx/300dpi/cmr10.pk\n") << r.err;

    // .dvipsrc comes first; its last "M" line counts, as for dvips.
    write_file(dvipsrc, "o\nM cx\nD 300\nM  ljfour \n");
    r = find({"--pk", "cmr10", "--dpi", "600"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, root + "/pk/ljfour/600dpi/cmr10.pk\n");
    // This request succeeded while the store's cx was in force. It fails now because ljfour has no
    // font at 300 dpi and the store's mode is not tried as a second choice.
    r = find({"--pk", "cmr10", "--dpi", "300"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orlith-find: cmr10: not found (PK font at 300 dpi for mode ljfour, from "
                     "the \"M\" line of " +
                         dvipsrc + ")\n");
    r = find({"--pk", "cmr10", "--dpi", "300", "--mode", "cx"});
    EXPECT_EQ(r.out, root + "/pk/cx/300dpi/cmr10.pk\n");
}

TEST_F(FindTool, UsageErrorsAndFailures)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err; // the beginning of standard error
    } cases[] = {
        {{"x", "--section", "mine", "--value", "none"}, 1,
         "orlith-find: no search path: value \"none\" of section \"mine\" is not set"},
        {{}, 2, "orlith-find: no file name given\nTry 'orlith-find --help'.\n"},
        {{"x", "--section", "mine"}, 2, "orlith-find: --section and --value go together\n"},
        {{"x", "--path", "p", "--value", "v"}, 2, "orlith-find: --path cannot be combined"},
        {{"x", "--bogus"}, 2,
         unrecognized_option("orlith-find", "--bogus") + "\nTry 'orlith-find --help'.\n"},
        {{"x", "--path"}, 2, option_needs_argument("orlith-find", "--path") + "\n"},
        {{"x", "--kind", "gf"}, 2,
         "orlith-find: unknown kind 'gf' (known: " + known_kinds() + ")\n"},
        {{"x", "--tfm", "--vf"}, 2, "orlith-find: one kind at a time, not tfm and vf\n"},
        {{"x", "--pk"}, 2, "orlith-find: --pk needs --dpi N\n"},
        {{"x", "--pk", "--dpi", "6x"}, 2, "orlith-find: --dpi needs a whole number, not '6x'\n"},
        {{"x", "--dpi", "600"}, 2, "orlith-find: --dpi and --mode go with --pk\n"},
        {{"x", "--pk", "--dpi", "600", "--path", "p"}, 2,
         "orlith-find: --pk takes its search path"},
    };
    for (const auto &c : cases) {
        const RunResult r = find(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
}

} // namespace
