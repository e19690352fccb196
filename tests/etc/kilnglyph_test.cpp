// Kilnglyph: the mode table, the magnification rule, both templates, the
// two steps with their different echo rules, the messages and the limits of
// the METAFONT arguments.
#include "generator_harness.h"

#include <algorithm>

using namespace orlith::test;

namespace {

const std::string kilnglyph_usage =
    "Usage: Kilnglyph [OPTION]... name dpi bdpi magnification [MODE]\n\n"
    "This program makes a PK font.\n\n"
    "NAME is the name of the font, such as `cmr10'.  DPI is\n"
    "the resolution the font is needed at.  BDPI is the base\n"
    "resolution, useful for figuring out the mode to make the font\n"
    "in.  MAGNIFICATION is a string to pass to MF as the\n"
    "magnification.  MODE, if supplied, is the mode to use.\n\n"
    "Options:\n"
    "  -d, --debug  Print debugging information.\n"
    "  -D DIRECTORY  --dest-dir DIRECTORY  Specify the destination directory.\n"
    "  -h  --help  Print this help screen and exit.\n"
    "  -T DIRECTORT  --tex-dir DIRECTORY  Specify the Orlith root directory.\n"
    "  -v  --verbose  Print information on what is being done.\n"
    "  -V  --version  Print the version number and exit.\n"
    "  -n  --print-only  Print what commands would be executed.\n";

// Standard output is mostly compared as a whole, so a change in the program's wording or spacing
// has to be matched in the two echo builders below.
class Kilnglyph : public GeneratorTest {
protected:
    // The GF name depends on the dpi of each run, so it is not set here: a test that needs the
    // METAFONT step to succeed passes STANDIN_VIRMF_CREATE itself.
    Kilnglyph()
    {
        // METAFONT writes the GF file for the resolution it is asked for (the
        // stand-in takes it from the argument list's file names below), and
        // gftopk writes the file named by its last argument.
        env_extra["STANDIN_GFTOPK_CREATE"] = "{last}";
    }

    RunResult kilnglyph(const std::vector<std::string> &args,
                        const std::map<std::string, std::optional<std::string>> &extra = {}) const
    {
        return generator("Kilnglyph", args, extra);
    }

    // The echo is not the argument vector: it shows "mag:=" without a backslash, while the
    // argument itself is "\mag:=...;". There is no line feed at the end, so whatever is printed
    // next continues on the same line.
    std::string mf_echo(const std::string &mode, const std::string &mag,
                        const std::string &font = "cmr10") const
    {
        return bin("virmf") + " \\mode:=" + mode + "; mag:=" + mag + "; batchmode; input " + font;
    }
    // Ends with a line feed, unlike mf_echo(), because the move line that may follow starts on a
    // line of its own.
    std::string gf_echo(const std::string &gf, const std::string &pk) const
    {
        return bin("gftopk") + " " + gf + " " + pk + "\n";
    }
};

TEST_F(Kilnglyph, OptionsAndArgumentCounts)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // Four or five arguments are valid, so three and six are refused. The --local-dir case has a
    // valid count of four besides the option, so it is the option that brings up the usage text.
    // The same text comes with status 1 for an error and 0 for -h.
    const Case cases[] = {
        {{"cmr10", "600", "600"}, 1, kilnglyph_usage},
        {{"cmr10", "600", "600", "1", "ljfour", "extra"}, 1, kilnglyph_usage},
        {{"--local-dir", "/l", "cmr10", "600", "600", "1"}, 1, kilnglyph_usage},
        {{"-h"}, 0, kilnglyph_usage},
        {{"-V"}, 0, "This is Kilnglyph version 1.04.001 (Orlith 1.07)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = kilnglyph(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
    // Checked once after the loop, as none of the cases may reach a step.
    EXPECT_TRUE(calls().empty());
}

// The mode and magnification METAFONT gets, from the table or the command
// line, and the file names that follow from dpi.
TEST_F(Kilnglyph, ModesAndMagnifications)
{
    struct Case {
        std::vector<std::string> args;
        std::string mode, mag, gf, pk;
    };
    // The mode is looked up by the base resolution, while the file names use dpi: 329 with base
    // 300 gives imagen and cmr10.329gf. At 600 the table's imagen turns magnification 1 into
    // 2*(1), but a mode named on the command line leaves it alone and needs no table entry, as
    // ljfour at 1200 shows. Lower-case "default" counts as no mode, "Default" as a mode name. A
    // dpi that is not a number becomes 0 in the names.
    const Case cases[] = {
        {{"cmr10", "600", "600", "1"}, "imagen", "2*(1)", "cmr10.600gf", "cmr10.600pk"},
        {{"cmr10", "600", "600", "1", "ljfour"}, "ljfour", "1", "cmr10.600gf", "cmr10.600pk"},
        {{"cmr10", "300", "300", "1", "default"}, "imagen", "1", "cmr10.300gf", "cmr10.300pk"},
        {{"cmr10", "600", "600", "1", "default"}, "imagen", "2*(1)", "cmr10.600gf", "cmr10.600pk"},
        {{"cmr10", "300", "300", "1", "Default"}, "Default", "1", "cmr10.300gf", "cmr10.300pk"},
        {{"cmr10", "329", "300", "magstep(0.5)"}, "imagen", "magstep(0.5)", "cmr10.329gf",
         "cmr10.329pk"},
        {{"cmr10", "1200", "1200", "1", "ljfour"}, "ljfour", "1", "cmr10.1200gf", "cmr10.1200pk"},
        {{"cmr10", "abc", "300", "1"}, "imagen", "1", "cmr10.0gf", "cmr10.0pk"},
        {{"cmr10", "72", "72", "1"}, "seventwo", "1", "cmr10.72gf", "cmr10.72pk"},
        {{"cmr10", "100", "100", "1"}, "nextscreen", "1", "cmr10.100gf", "cmr10.100pk"},
        {{"cmr10", "200", "200", "1"}, "FAX", "1", "cmr10.200gf", "cmr10.200pk"},
        {{"cmr10", "360", "360", "1"}, "nextII", "1", "cmr10.360gf", "cmr10.360pk"},
        {{"cmr10", "400", "400", "1"}, "nexthi", "1", "cmr10.400gf", "cmr10.400pk"},
        {{"cmr10", "635", "635", "1"}, "linolo", "1", "cmr10.635gf", "cmr10.635pk"},
        {{"cmr10", "1270", "1270", "1"}, "linohi", "1", "cmr10.1270gf", "cmr10.1270pk"},
        {{"cmr10", "2540", "2540", "1"}, "linosuper", "1", "cmr10.2540gf", "cmr10.2540pk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The log is cleared so that calls() holds this run's two steps and not those of earlier
        // cases.
        fs::remove(root.log());
        // Several cases produce cmr10.600pk or cmr10.300pk; a file left from an earlier one would
        // end the run with "already exists!" before any step.
        fs::remove(root.work() / c.pk);
        const auto r = kilnglyph(c.args, {{"STANDIN_VIRMF_CREATE", c.gf}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, mf_echo(c.mode, c.mag));
        EXPECT_EQ(read_file(root.work() / c.pk), "made by gftopk\n");
        const auto log = calls();
        // Has to stop the test on a mismatch, because the entries are indexed below.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].args, (std::vector<std::string>{bin("virmf"), "\\mode:=" + c.mode + ";",
                                                         "\\mag:=" + c.mag + ";", "batchmode;",
                                                         "input", "cmr10"}));
        EXPECT_TRUE(is_workspace_path(log[0].cwd, tmp(), "pk")) << log[0].cwd;
        EXPECT_EQ(log[1].args, (std::vector<std::string>{bin("gftopk"), c.gf, c.pk}));
        // gftopk gets bare file names, so it finds the GF file only when it runs in the directory
        // where METAFONT wrote it.
        EXPECT_EQ(log[1].cwd, log[0].cwd);
        EXPECT_TRUE(root.tmp_entries().empty());
    }
}

// A base resolution outside the table without a mode ends the run before
// anything is made.
TEST_F(Kilnglyph, UnknownMode)
{
    // The second case has a dpi that would be in the table, but its base resolution of 0 is what
    // counts, and "default" leads to the same lookup as giving no mode.
    for (const auto &args : {std::vector<std::string>{"cmr10", "1200", "1200", "1"},
                             std::vector<std::string>{"cmr10", "300", "0", "1", "default"}}) {
        const auto r = kilnglyph(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "I don't know the mode for " + args[2] +
                             "\nHave your system admin update Kilnglyph");
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(root.tmp_entries().empty());
}

// The destination and PK name templates, with their own letters.
TEST_F(Kilnglyph, Templates)
{
    struct Case {
        std::string store;
        std::vector<std::string> options;
        std::string pk;   // the PK file name
        std::string dest; // the destination directory as composed
    };
    // In the third case the directory pk/%b%%%f%x/% becomes pk/600%/: %b gives 600, %% one percent
    // sign, and %f, the unknown %x and the lone % at the end give nothing. Its file name
    // %f-%b.%m%dpk% becomes cmr10-600.600pk in the same way.
    const Case cases[] = {
        {"", {}, "cmr10.600pk", "."},
        {"[Kilnglyph]\nPK Temp Dir=pk/%m/%ddpi\n", {}, "cmr10.600pk", "pk/imagen/600dpi"},
        // %f is no destination letter, %m no PK name letter: both dropped.
        {"[Kilnglyph]\nPK Temp Dir=pk/%b%%%f%x/%\nPK File Name=%f-%b.%m%dpk%\n", {},
         "cmr10-600.600pk", "pk/600%/"},
        {"[Kilnglyph]\nPK Temp Dir=pk/%m\nPK File Name=%f.pk\n", {"-D", "given/%d"}, "cmr10.pk",
         "given/%d"}, // --dest-dir is used as it stands
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.store);
        store(c.store);
        std::vector<std::string> args = c.options;
        for (const char *a : {"-v", "cmr10", "600", "600", "1"})
            args.push_back(a);
        const auto r = kilnglyph(args, {{"STANDIN_VIRMF_CREATE", "cmr10.600gf"}});
        EXPECT_EQ(r.status, 0) << r.err;
        // The separator is added even when the directory already ends in one, so the third case
        // expects pk/600%//cmr10-600.600pk in the output.
        const std::string dest_path = c.dest + "/" + c.pk;
        EXPECT_EQ(r.out, "Creating " + c.pk + "...\n" + mf_echo("imagen", "2*(1)") +
                             gf_echo("cmr10.600gf", c.pk) + "move " + c.pk + " " + dest_path +
                             "\n");
        EXPECT_EQ(read_file(root.work() / dest_path), "made by gftopk\n");

        // The existence test looks at the same place.
        const auto again = kilnglyph(args);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, dest_path + " already exists!");
    }
    EXPECT_TRUE(root.tmp_entries().empty());
}

// The METAFONT echo (no line feed) follows the quiet rule, the gftopk echo
// the verbose rule.
TEST_F(Kilnglyph, EchoRules)
{
    const std::string mf = mf_echo("imagen", "2*(1)");
    const std::string gf = gf_echo("cmr10.600gf", "cmr10.600pk");
    struct Case {
        std::vector<std::string> flags;
        std::string out;
    };
    // The "Creating" and move lines follow the verbose rule too. Neither flag cancels the other:
    // with both, only the METAFONT echo disappears.
    const Case cases[] = {
        {{}, mf},
        {{"--quiet"}, ""},
        {{"-v"}, "Creating cmr10.600pk...\n" + mf + gf + "move cmr10.600pk ./cmr10.600pk\n"},
        {{"--quiet", "-v"}, "Creating cmr10.600pk...\n" + gf + "move cmr10.600pk ./cmr10.600pk\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        fs::remove(root.work() / "cmr10.600pk");
        std::vector<std::string> args = c.flags;
        for (const char *a : {"cmr10", "600", "600", "1"})
            args.push_back(a);
        const auto r = kilnglyph(args, {{"STANDIN_VIRMF_CREATE", "cmr10.600gf"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // Print-only: the gftopk echo follows the METAFONT echo on its line.
    fs::remove(root.work() / "cmr10.600pk");
    // Print-only overrides both rules: the METAFONT echo appears despite --quiet, and the gftopk
    // echo without -v. The "Creating" line still needs -v and is absent.
    const auto r = kilnglyph({"-n", "--quiet", "cmr10", "600", "600", "1"});
    EXPECT_EQ(r.status, 0);
    // The workspace name differs from run to run, so it is taken from the transcript and checked
    // for its form before it goes into the expected text.
    const std::string ws = workspace_in(r.out);
    EXPECT_TRUE(is_workspace_path(ws, tmp(), "pk")) << r.out;
    EXPECT_EQ(r.out, "mkdir " + ws + "\ncd " + ws + "\n" + mf + gf +
                         "move cmr10.600pk ./cmr10.600pk\ncd " + work() + "\n");
}

// The four failure messages; --debug keeps the workspace after each.
TEST_F(Kilnglyph, FailedSteps)
{
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        std::string message;
        std::vector<std::string> kept; // files in the kept workspace
    };
    const Case cases[] = {
        {{{"STANDIN_VIRMF_EXIT", "1"}}, "METAFONT failed for some reason on cmr10!\n", {}},
        // A GF file for another resolution is not the one asked for.
        {{{"STANDIN_VIRMF_CREATE", "cmr10.300gf"}}, "METAFONT failed for some reason on cmr10\n",
         {"cmr10.300gf"}},
        {{{"STANDIN_VIRMF_CREATE", "cmr10.600gf"}, {"STANDIN_GFTOPK_EXIT", "2"}},
         "gftopk failed for some reason on cmr10!\n", {"cmr10.600gf", "cmr10.600pk"}},
        {{{"STANDIN_VIRMF_CREATE", "cmr10.600gf"}, {"STANDIN_GFTOPK_CREATE", "other.pk"}},
         "gftopk failed for some reason on cmr10\n", {"cmr10.600gf", "other.pk"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const auto plain = kilnglyph({"--quiet", "-D", "out", "cmr10", "600", "600", "1"}, c.env);
        EXPECT_EQ(plain.status, 1);
        EXPECT_EQ(plain.err, c.message);
        EXPECT_TRUE(root.tmp_entries().empty());

        const auto debug =
            kilnglyph({"--quiet", "-d", "-D", "out", "cmr10", "600", "600", "1"}, c.env);
        EXPECT_EQ(debug.status, 1);
        const std::string ws = kept_workspace_in(debug.err);
        EXPECT_EQ(debug.err, c.message + "Intermediate files in " + ws + " are *not* removed!\n");
        ASSERT_TRUE(is_workspace_path(ws, tmp(), "pk"));
        std::vector<std::string> kept;
        for (const auto &e : fs::directory_iterator(ws))
            kept.push_back(e.path().filename().string());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
        fs::remove_all(ws);
        EXPECT_TRUE(holds_no_result(root.work() / "out"));
    }
}

// The 52-byte METAFONT arguments hold a mode of 43 and a magnification of
// 44 characters (after the doubling for 600 dpi); templates expand into 260
// bytes.  Anything longer is refused before anything is made.
TEST_F(Kilnglyph, OverlongTextsAreRefused)
{
    // "\mode:=" is 7 characters, and with 43 for the mode, the ";" and the terminating null that
    // makes 52 bytes. "\mag:=" is one shorter, which leaves 44 for the magnification.
    const std::string mode43(43, 'm');
    const std::string mag44(44, '1');
    const std::string long_font(120, 'f');
    struct Case {
        std::vector<std::string> args;
        std::string store;
        std::string what; // empty: accepted
    };
    // Each refused case is built to pass the other limits. Six modes of 43 with five slashes make
    // 263 characters. A name of 254 plus ".300gf" makes 260, leaving no room for the null, while
    // the PK name is just x. A name of 250 gives file names of 256 that fit, but with "dir%%/" in
    // front the path reaches 262.
    const Case cases[] = {
        {{"cmr10", "300", "300", "1", mode43}, "", ""},
        {{"cmr10", "300", "300", "1", mode43 + "m"}, "", "the mode is too long"},
        {{"cmr10", "300", "300", mag44}, "", ""},
        {{"cmr10", "300", "300", mag44 + "1"}, "", "the magnification is too long"},
        {{"cmr10", "600", "600", std::string(40, '1')}, "", ""}, // 2*(...) is 44
        {{"cmr10", "600", "600", std::string(41, '1')}, "", "the magnification is too long"},
        {{"cmr10", "300", "300", "1", mode43}, "[Kilnglyph]\nPK Temp Dir=%m/%m/%m/%m/%m/%m\n",
         "the destination directory is too long"},
        {{long_font, "300", "300", "1"}, "[Kilnglyph]\nPK File Name=%f%f%f\n",
         "the PK file name is too long"},
        {{std::string(254, 'f'), "300", "300", "1"}, "[Kilnglyph]\nPK File Name=x\n",
         "the GF file name is too long"},
        {{std::string(250, 'f'), "300", "300", "1"}, "[Kilnglyph]\nPK Temp Dir=dir%%%%\n",
         "the destination path is too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        store(c.store);
        std::vector<std::string> args = {"-n"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = kilnglyph(args);
        if (c.what.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            // Not even the transcript's mkdir line is printed, so the refusal comes before the
            // workspace is announced.
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
        }
    }
    EXPECT_TRUE(root.tmp_entries().empty());
}

} // namespace
