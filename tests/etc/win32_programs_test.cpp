// The programs on Windows, run as a user runs them: the root directory from
// the registry, ".exe" program paths below ROOT\orlith\bin, the workspace
// from the temporary directory on its own drive, file names with blanks,
// the child's standard output sent to a file or to NUL, and exit statuses.
#ifdef _WIN32

#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using namespace orlith::test;

namespace {

class WindowsPrograms : public ::testing::Test {
protected:
    // Members are initialised in the order declared: root_dir is taken from root, and bin from
    // root_dir, so these three lines must keep their order.
    TestRoot root;
    std::string root_dir = root.root().string();
    std::string bin = root_dir + "\\orlith\\bin\\";

    void SetUp() override
    {
        root.write_store("[Orlith]\nRoot Directory=" + root_dir + "\n");
    }

    // Installs the named program in the root on each call, so a test need not do so itself. The
    // arguments are taken by value because the program's own path is put in front of them. An
    // empty cwd means the root's work directory.
    RunResult program(const std::string &name, std::vector<std::string> args,
                      const std::map<std::string, std::optional<std::string>> &extra = {},
                      const std::string &cwd = {})
    {
        root.add_program(name);
        // The full path with its suffix is also argument 0, which is why the latex test and the
        // option errors expect it back in exactly this form.
        args.insert(args.begin(), bin + name + ".exe");
        return run(args, {root.env(extra), cwd.empty() ? root.work().string() : cwd, {}});
    }

    std::vector<Invocation> calls() const
    {
        return fs::exists(root.log()) ? read_invocations(root.log()) : std::vector<Invocation>{};
    }
};

TEST_F(WindowsPrograms, KilnmetricMakesAFontInItsWorkspaceAndMovesIt)
{
    root.add_standin("virmf");
    const fs::path dest = root.base() / "tfm dest";
    const auto r = program("Kilnmetric", {"-v", "-D", dest.string(), "cmr10"},
                           {{"STANDIN_VIRMF_CREATE", "{last}.tfm"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dest / "cmr10.tfm"), "made by virmf\n");

    const auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args, (std::vector<std::string>{bin + "virmf.exe", "\\mode:=cx;", "batchmode;",
                                                   "input", "cmr10"}));
    // The step ran inside a workspace in the temporary directory, whose
    // name begins with the prefix, and which is gone afterwards.
    const fs::path workspace = c[0].cwd;
    EXPECT_EQ(workspace.parent_path(), root.tmp()) << c[0].cwd;
    EXPECT_EQ(workspace.filename().string().rfind("tfm", 0), 0u) << c[0].cwd;
    EXPECT_TRUE(root.tmp_entries().empty());
    // The destination is joined to the file name with a forward slash, while the program path has
    // backslashes throughout. The comparison is exact, so a change of either separator fails here.
    EXPECT_EQ(r.out, "Creating cmr10...\n" + bin + "virmf.exe \\mode:=cx; batchmode; input cmr10\n" +
                         "move cmr10.tfm " + dest.string() + "/cmr10.tfm\n");
}

TEST_F(WindowsPrograms, PrintOnlyShowsTheWindowsPathsAndMakesNothing)
{
    const auto r = program("Kilnmetric", {"-n", "-D", "out", "cmr10"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The back reference demands that the cd goes to the very directory named by mkdir. The
    // backslashes of bin are doubled to stand for themselves in the pattern, as in c:\r becoming
    // c:\\r. The second group takes the directory returned to at the end.
    const std::regex transcript(
        "mkdir (.*\\\\tfm[^\\\\\n]*)\ncd \\1\n" + std::regex_replace(bin, std::regex("\\\\"), "\\\\") +
        "virmf\\.exe \\\\mode:=cx; batchmode; input cmr10\nmove cmr10\\.tfm out/cmr10\\.tfm\ncd (.*)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, transcript)) << r.out;
    EXPECT_EQ(fs::path(m[2].str()), root.work());
    EXPECT_FALSE(fs::exists(root.work() / "out"));
    EXPECT_TRUE(root.tmp_entries().empty());
}

TEST_F(WindowsPrograms, AFailedStepKeepsTheWorkspaceOnlyWithDebug)
{
    root.add_standin("virmf");
    // The step leaves a log before it fails with 2, so there is a file to find when the workspace
    // is kept. The generator reports its own status 1, not the step's 2.
    const std::map<std::string, std::optional<std::string>> fail = {{"STANDIN_VIRMF_EXIT", "2"},
                                                                    {"STANDIN_VIRMF_CREATE", "cmr10.log"}};
    auto r = program("Kilnmetric", {"cmr10"}, fail);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "METAFONT failed for some reason on cmr10!\n");
    EXPECT_TRUE(root.tmp_entries().empty());

    r = program("Kilnmetric", {"-d", "cmr10"}, fail);
    EXPECT_EQ(r.status, 1);
    // This must stop the test when the count is wrong, since the next line indexes the first
    // entry.
    ASSERT_EQ(root.tmp_entries().size(), 1u);
    const fs::path kept = root.tmp() / root.tmp_entries()[0];
    EXPECT_TRUE(fs::exists(kept / "cmr10.log"));
    EXPECT_NE(r.err.find("Intermediate files in " + kept.string() + " are *not* removed!\n"),
              std::string::npos)
        << r.err;
}

TEST_F(WindowsPrograms, KilnlabelCarriesBlanksAndRedirectsTheFirstTwoSteps)
{
    for (const char *name : {"mptotex", "tex", "dvitomp"})
        root.add_standin(name);
    write_file(root.work() / "my figure.mp", "beginfig(1); endfig;\n");
    const auto r = program("kilnlabel", {"my figure.mp", "my figure.mpx"},
                           {{"STANDIN_MPTOTEX_STDOUT", "\\shipout\n"},
                            {"STANDIN_TEX_STDOUT", "noise that goes nowhere\n"},
                            {"STANDIN_TEX_CREATE", "mpx314.dvi"},
                            {"STANDIN_DVITOMP_CREATE", "{last}"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("noise"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(root.work() / "my figure.mpx"));

    const auto c = calls();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].args, (std::vector<std::string>{bin + "mptotex.exe", "my figure.mp"}));
    EXPECT_EQ(fs::path(c[0].cwd), root.work());
    EXPECT_EQ(c[1].args, (std::vector<std::string>{bin + "tex.exe", "\\batchmode\\input", "mpx314"}));
    const std::string workspace = c[1].cwd;
    EXPECT_EQ(fs::path(workspace).parent_path(), root.tmp());
    // dvitomp writes into the workspace; the result is moved into place.
    EXPECT_EQ(c[2].args, (std::vector<std::string>{bin + "dvitomp.exe", workspace + "\\mpx314.dvi",
                                                   workspace + "\\mpx314.mpx"}));
    EXPECT_EQ(fs::path(c[2].cwd), root.work());
    EXPECT_TRUE(root.tmp_entries().empty());
}

TEST_F(WindowsPrograms, LatexPassesItsArgumentsAndStatusThrough)
{
    root.add_standin("virtex");
    // A Windows child gets one command line, so quoting has to be undone exactly. The fourth
    // argument is a, backslash, quote, b, and has to travel as a\\\"b. The last one ends in a
    // backslash, which would escape a closing quote if it were quoted without being doubled.
    const std::vector<std::string> args = {"story one.tex", "-x", "&plain", "a\\\"b", "trailing\\"};
    // The stand-in goes by its argument 0, which is the driver's own.
    auto r = program("latex", args, {{"STANDIN_LATEX_EXIT", "3"}});
    EXPECT_EQ(r.status, 3) << r.err;
    const auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    std::vector<std::string> expected = {bin + "latex.exe", "&latex"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(c[0].args, expected);

    fs::remove(root.bin() / "virtex.exe");
    r = program("latex", {"story.tex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bin + "virtex.exe: No such file or directory\n");

    // An empty store has no root directory. The virtex program is still absent, so the different
    // message shows that the root is looked up before the program.
    root.write_store("");
    r = program("latex", {"story.tex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Orlith has not been configured yet!\n");
}

TEST_F(WindowsPrograms, TheDebugSwitchIsReadWhenTheLibraryLoads)
{
    const fs::path fonts = root.base() / "fonts";
    write_file(fonts / "cmr10.tfm", std::string(24, '\0'));
    const std::string store = "[Orlith]\nRoot Directory=" + root_dir + "\n[TeX]\nFont Metric Dirs=" +
                              fonts.string() + "\n";
    const std::string client = std::string(ORLITH_TEST_BIN) + "/tfm_client.exe";
    // Each run is a new process that loads the library afresh, so the rewritten store takes
    // effect. The value TRUE turns the message on and yes does not. The client succeeds both
    // times: the message tells of a miss in fndb, not of a failed search.
    root.write_store(store + "[orlith]\ndebug=TRUE\n");
    auto r = run({client, "cmr10.tfm"}, {root.env(), root.work().string(), {}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cmr10.tfm not found in fndb\n"), std::string::npos) << r.err;

    root.write_store(store + "[orlith]\ndebug=yes\n");
    r = run({client, "cmr10.tfm"}, {root.env(), root.work().string(), {}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("not found in fndb"), std::string::npos) << r.err;
}

TEST_F(WindowsPrograms, OrlithConfigReadsAndWritesTheRegistry)
{
    root.write_store("");
    EXPECT_EQ(program("orlith-config", {"set", "TeX", "Font Metric Dirs", ".;c:\\texmf\\fonts//"}).status,
              0);
    EXPECT_EQ(program("orlith-config", {"set", "Orlith", "Root Directory", "c:\\texmf"}).status, 0);
    // The section is spelled tex here but was created as TeX, so the value must join the existing
    // section. Its outer blanks are what make the listing put it in quotes.
    EXPECT_EQ(program("orlith-config", {"set", "tex", "Padded", " x "}).status, 0);

    auto r = program("orlith-config", {"get", "orlith", "root directory"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "c:\\texmf\n");
    // Sections in the registry's order, each spelled as it was created.
    r = program("orlith-config", {"list"});
    EXPECT_EQ(r.status, 0);
    // TeX was created first, yet Orlith is listed first. A blank line parts the two sections, and
    // the listing of a single section has none.
    EXPECT_EQ(r.out, "[Orlith]\nRoot Directory=c:\\texmf\n\n[TeX]\n"
                     "Font Metric Dirs=.;c:\\texmf\\fonts//\nPadded=\" x \"\n");
    EXPECT_EQ(program("orlith-config", {"list", "TEX"}).out,
              "[TeX]\nFont Metric Dirs=.;c:\\texmf\\fonts//\nPadded=\" x \"\n");
    EXPECT_EQ(program("orlith-config", {"where"}).out,
              "HKEY_LOCAL_MACHINE\\Software\\Zor\\Orlith\\CurrentVersion\n");

    r = program("orlith-config", {"get", "Orlith", "Missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no value \"Missing\" in section \"Orlith\""), std::string::npos) << r.err;
}

// Without "Root Directory" the generators use the Windows default root,
// "c:\\texmf" unless the build names another Windows path.
TEST_F(WindowsPrograms, TheDefaultRootIsAWindowsPath)
{
    const std::string built = ORLITH_DEFAULT_ROOT_FOR_TESTS;
    const std::regex windows_path(R"(([A-Za-z]:|\\\\[^\\/]+\\[^\\/]+)(\\[^\\/]+)*)");
    EXPECT_TRUE(std::regex_match(built, windows_path)) << built;
    root.write_store("");
    // With -n the commands are only printed, so nothing has to exist below the default root.
    const auto r = program("Kilnmetric", {"-n", "cmr99"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string echo = built + "\\orlith\\bin\\virmf.exe \\mode:=cx; batchmode; input cmr99";
    EXPECT_NE(r.out.find("\n" + echo + "\n"), std::string::npos) << r.out;
    // The skip comes last so that the checks above have already run for a build with another root.
    if (built != "c:\\texmf")
        GTEST_SKIP() << "this build names another default root: " << built;
}

// The programs parse their options with the library's parser, whose
// diagnostics are GNU getopt's, as on Linux.
TEST_F(WindowsPrograms, OptionErrorsReadAsOnLinux)
{
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string first_line; // after "PROGRAM: "
    };
    // The prefix --ver fits both --verbose and --version, so it is refused. In the fifth case the
    // option follows the file name, which shows that options are still recognised after an
    // operand.
    const Case cases[] = {
        {"Kilnmetric", {"-q", "cmr10"}, "invalid option -- 'q'"},
        {"Kilnglyph", {"--bogus"}, "unrecognized option '--bogus'"},
        {"Kilndump", {"--ver"},
         "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
        {"kilnlabel", {"--quiet=yes", "x.mp"}, "option '--quiet' doesn't allow an argument"},
        {"Kilnmetric", {"cmr10", "--tex-dir"}, "option '--tex-dir' requires an argument"},
        {"Kilnglyph", {"-D"}, "option requires an argument -- 'D'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
        const auto r = program(c.program, c.args);
        EXPECT_NE(r.status, 0);
        // Just the first line is compared, so further text after the diagnostic does not matter.
        // Without a newline the whole output is taken.
        const std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(line, bin + c.program + ".exe: " + c.first_line) << r.err;
    }
}

// The manifest the system reads from resource 1 of type RT_MANIFEST, or
// nothing.
std::optional<std::string> manifest_of(const fs::path &program)
{
    // Loaded as data, the program is mapped for its resources without any of its code being run.
    const HMODULE image = LoadLibraryExA(program.string().c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image)
        return std::nullopt;
    std::optional<std::string> text;
    if (HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const HGLOBAL loaded = LoadResource(image, found);
        const void *bytes = loaded ? LockResource(loaded) : nullptr;
        // A resource has no terminating null, so its size is passed along. The text is copied
        // because the pointer leads into the image, which is released below.
        if (bytes)
            text.emplace(static_cast<const char *>(bytes), SizeofResource(image, found));
    }
    FreeLibrary(image);
    return text;
}

// Every program carries a manifest: it runs as invoked (so a write the user
// may not make fails instead of being virtualised) and names the Windows
// versions it knows.
TEST(WindowsManifest, EveryProgramRunsAsInvokedAndNamesItsSystems)
{
    // Counted so that an empty directory cannot pass merely because the loop had nothing to check.
    int programs = 0;
    for (const auto &entry : fs::directory_iterator(ORLITH_BUILD_BIN)) {
        if (entry.path().extension() != ".exe")
            continue;
        ++programs;
        SCOPED_TRACE(entry.path().filename().string());
        const auto manifest = manifest_of(entry.path());
        ASSERT_TRUE(manifest.has_value());
        // Compared as literal text, so another attribute order or spacing in the manifest would
        // fail even though the XML meant the same.
        const std::string as_invoker =
            "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>";
        EXPECT_NE(manifest->find(as_invoker), std::string::npos);
        for (const char *id :
             {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
              "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
              "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
            EXPECT_NE(manifest->find(std::string("<supportedOS Id=\"{") + id + "}\"/>"),
                      std::string::npos)
                << id;
    }
    EXPECT_GE(programs, 9); // the generators, latex and the tools
}

} // namespace

#endif // _WIN32
