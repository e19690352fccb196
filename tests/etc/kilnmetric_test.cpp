// Kilnmetric, and through it the job frame that every generator shares:
// options, echoes, transcripts, the existence test, the debug rule, the
// workspace's life, the move into place, races and interrupts.
#include "generator_harness.h"

using namespace orlith::test;

namespace {

const std::string kilnmetric_usage =
    "Usage: Kilnmetric [OPTION]... name\n"
    "This program makes a TeX font metric file.\n\n"
    "NAME is the name of the font, such as `cmr10'.\n\n"
    "Options:\n"
    "  -d, --debug\n"
    "  -D DIRECTORY, --dest-dir DIRECTORY\n"
    "  -h, --help\n"
    "  -L DIRECTORY, --local-dir DIRECTORY\n"
    "  -T DIRECTORT, --tex-dir DIRECTORY\n"
    "  -v, --verbose\n"
    "  -V, --version\n"
    "  -n, --print-only\n";

const std::string kilnmetric_version = "This is Kilnmetric version 1.03.002 (Orlith 1.07)\n";

class Kilnmetric : public GeneratorTest {
protected:
    Kilnmetric() { env_extra["STANDIN_VIRMF_CREATE"] = "{last}.tfm;{last}.log"; }

    RunResult kilnmetric(const std::vector<std::string> &args,
                         const std::map<std::string, std::optional<std::string>> &extra = {}) const
    {
        return generator("Kilnmetric", args, extra);
    }

    std::string echo(const std::string &font) const
    {
        return bin("virmf") + " \\mode:=cx; batchmode; input " + font + "\n";
    }
};

// Usage, version and option errors end the run before anything happens.
TEST_F(Kilnmetric, OptionsThatEndTheRunAtOnce)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        bool diagnostic; // getopt says what was wrong on standard error
    };
    const Case cases[] = {
        {{}, 1, kilnmetric_usage, false},
        {{"cmr10", "cmr12"}, 1, kilnmetric_usage, false},
        {{"-h"}, 0, kilnmetric_usage, false},
        {{"--help", "a", "b", "c"}, 0, kilnmetric_usage, false},
        {{"-V"}, 0, kilnmetric_version, false},
        {{"cmr10", "--vers"}, 0, kilnmetric_version, false}, // unambiguous prefix
        {{"-V", "--bogus"}, 0, kilnmetric_version, false},   // ends as soon as parsed
        {{"-q", "cmr10"}, 1, kilnmetric_usage, true},        // --quiet is long only
        {{"-T", "/r", "cmr10"}, 1, kilnmetric_usage, true},  // --tex-dir is long only
        {{"-L", "/l", "cmr10"}, 1, kilnmetric_usage, true},  // --local-dir is long only
        {{"--bogus", "cmr10"}, 1, kilnmetric_usage, true},
        {{"cmr10", "--tex-dir"}, 1, kilnmetric_usage, true}, // missing argument
        {{"cmr10", "-D"}, 1, kilnmetric_usage, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = kilnmetric(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(!r.err.empty(), c.diagnostic) << r.err;
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(root.tmp_entries().empty());
}

// Successful runs: what is echoed under which flags, where the result goes,
// what METAFONT is given and where it runs.
TEST_F(Kilnmetric, SuccessfulRuns)
{
    const std::string dest = (root.base() / "fonts" / "tfm").string();
    struct Case {
        std::vector<std::string> args;
        std::string store;
        std::string out;
        std::string result; // relative to the work directory, or absolute
    };
    const Case cases[] = {
        {{"cmr10"}, "", echo("cmr10"), "cmr10.tfm"},
        // As the library starts it when a TFM file is missing.
        {{"-v", "-D", dest, "cmr10"}, "",
         "Creating cmr10...\n" + echo("cmr10") + "move cmr10.tfm " + dest + "/cmr10.tfm\n",
         dest + "/cmr10.tfm"},
        {{"--quiet", "cmr10"}, "", "", "cmr10.tfm"},
        {{"--quiet", "--verbose", "cmr10"}, "",
         "Creating cmr10...\nmove cmr10.tfm ./cmr10.tfm\n", "cmr10.tfm"},
        {{"cmr10"}, "[TeX]\nFont Metric Temp Dir=" + dest + "\n", echo("cmr10"),
         dest + "/cmr10.tfm"},
        {{"-D" + dest + "/x", "cmr10"}, "[TeX]\nFont Metric Temp Dir=/nowhere\n", echo("cmr10"),
         dest + "/x/cmr10.tfm"},
        // A relative destination is below the start directory, not the
        // workspace, and is made with its parents.
        {{"--dest-dir=out/sub", "cmr10"}, "", echo("cmr10"), "out/sub/cmr10.tfm"},
        {{"--dest-dir", ".", "my font"}, "", echo("my font"), "my font.tfm"},
        {{"--tex-dir=" + root.root().string(), "--local-dir", "/l", "cmr10"},
         "", echo("cmr10"), "cmr10.tfm"},
        {{"--debug", "cmr10"}, "", echo("cmr10"), "cmr10.tfm"}, // success removes anyway
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        fs::remove_all(root.base() / "fonts");
        fs::remove_all(root.work());
        fs::create_directories(root.work());
        fs::remove(root.log());
        store(c.store);

        const auto r = kilnmetric(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        const fs::path result = fs::path(c.result).is_absolute() ? fs::path(c.result)
                                                                  : root.work() / c.result;
        EXPECT_EQ(read_file(result), "made by virmf\n");
        EXPECT_TRUE(root.tmp_entries().empty());

        const auto log = calls();
        ASSERT_EQ(log.size(), 1u);
        const std::string font = c.args.back();
        EXPECT_EQ(log[0].args, (std::vector<std::string>{bin("virmf"), "\\mode:=cx;",
                                                         "batchmode;", "input", font}));
        EXPECT_TRUE(is_workspace_path(log[0].cwd, tmp(), "tfm")) << log[0].cwd;
    }
}

// Without --tex-dir and without "Root Directory" the build's default root is
// used.  A wrong root shows when METAFONT cannot be started.
TEST_F(Kilnmetric, RootDirectory)
{
    root.write_store("");
    const auto unconfigured = kilnmetric({"-n", "cmr10"});
    EXPECT_EQ(unconfigured.status, 0);
    const std::string default_virmf = system_program_path(ORLITH_DEFAULT_ROOT_FOR_TESTS, "virmf");
    EXPECT_NE(unconfigured.out.find("\n" + default_virmf + " \\mode:=cx;"), std::string::npos)
        << unconfigured.out;

    const auto wrong = kilnmetric({"--tex-dir", "/nonexistent/root", "cmr10"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err,
              system_program_path("/nonexistent/root", "virmf") + ": No such file or directory\n");
    EXPECT_TRUE(root.tmp_entries().empty());
}

// A print-only run names everything it would do, in order, and does nothing.
TEST_F(Kilnmetric, PrintOnlyTranscripts)
{
    struct Case {
        std::vector<std::string> args;
        bool creating;
    };
    const Case cases[] = {
        {{"-n", "cmr10"}, false},
        {{"--print-only", "--quiet", "cmr10"}, false}, // echoes despite quiet
        {{"-n", "-v", "-D", "new/dir", "cmr10"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = kilnmetric(c.args);
        EXPECT_EQ(r.status, 0);
        const std::string ws = workspace_in(r.out);
        EXPECT_TRUE(is_workspace_path(ws, tmp(), "tfm")) << r.out;
        const std::string dest = c.creating ? "new/dir" : ".";
        EXPECT_EQ(r.out, "mkdir " + ws + "\ncd " + ws + "\n" +
                             (c.creating ? "Creating cmr10...\n" : "") + echo("cmr10") +
                             "move cmr10.tfm " + dest + "/cmr10.tfm\ncd " + work() + "\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(root.tmp_entries().empty());
    EXPECT_FALSE(fs::exists(root.work() / "new"));
    EXPECT_FALSE(fs::exists(root.work() / "cmr10.tfm"));
}

// An existing result ends the run before any workspace is made.
TEST_F(Kilnmetric, ExistingResultIsLeftAlone)
{
    write_file(root.work() / "out" / "cmr10.tfm", "earlier\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-D", "out", "cmr10"}, "out/cmr10.tfm already exists!"},
        {{"-v", "-D", "out", "cmr10"}, "out/cmr10.tfm already exists!"},
        {{"--quiet", "-D", "out", "cmr10"}, ""},
        {{"-n", "-D", "out", "cmr10"}, "out/cmr10.tfm already exists!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = kilnmetric(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(read_file(root.work() / "out" / "cmr10.tfm"), "earlier\n");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(root.tmp_entries().empty());
}

// Failed steps: the message, the debug rule, and no result in the destination directory.
TEST_F(Kilnmetric, FailedSteps)
{
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        bool debug;
        std::string message;
    };
    const std::string failed = "METAFONT failed for some reason on cmr10!\n";
    const std::string silent = "METAFONT failed for some reason on cmr10\n";
    const Case cases[] = {
        {{{"STANDIN_VIRMF_EXIT", "3"}}, false, failed},
        {{{"STANDIN_VIRMF_EXIT", "3"}}, true, failed},
        {{{"STANDIN_VIRMF_SIGNAL", "9"}}, false, failed}, // killed: never success
        {{{"STANDIN_VIRMF_CREATE", "cmr10.log"}}, false, silent},
        {{{"STANDIN_VIRMF_CREATE", "cmr10.log"}}, true, silent},
        {{{"STANDIN_VIRMF_CREATE", "cmr10.300gf;cmr10.log"}, {"STANDIN_VIRMF_SIGNAL", "15"}},
         true, failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.env) + (c.debug ? " --debug" : ""));
        for (const auto &entry : root.tmp_entries())
            fs::remove_all(root.tmp() / entry);
        std::vector<std::string> args = {"-D", "new/dir", "cmr10"};
        if (c.debug)
            args.insert(args.begin(), "--debug");

        const auto r = kilnmetric(args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, echo("cmr10"));
        EXPECT_TRUE(holds_no_result(root.work() / "new" / "dir"));
        if (!c.debug) {
            EXPECT_EQ(r.err, c.message);
            EXPECT_TRUE(root.tmp_entries().empty());
            continue;
        }
        const std::string ws = kept_workspace_in(r.err);
        EXPECT_EQ(r.err, c.message + "Intermediate files in " + ws + " are *not* removed!\n");
        ASSERT_TRUE(is_workspace_path(ws, tmp(), "tfm")) << r.err;
        EXPECT_EQ(root.tmp_entries(), std::vector<std::string>{fs::path(ws).filename().string()});
        EXPECT_TRUE(fs::exists(fs::path(ws) / "cmr10.log"));
#ifndef _WIN32
        EXPECT_EQ(permissions_of(ws), 0700u);
#endif
    }
}

// A METAFONT that cannot be started: reported with its path; the workspace
// goes even with --debug, as there is nothing to inspect.
TEST_F(Kilnmetric, ProgramThatCannotBeStarted)
{
    fs::remove(root.program_file("virmf"));
    for (const auto &args : {std::vector<std::string>{"cmr10"},
                             std::vector<std::string>{"--debug", "cmr10"}}) {
        const auto r = kilnmetric(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, bin("virmf") + ": No such file or directory\n");
        EXPECT_TRUE(root.tmp_entries().empty());
    }
    // No execute permission on POSIX; no program in it for Windows.
    write_file(root.program_file("virmf"), "not a program\n");
    const auto r = kilnmetric({"cmr10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              bin("virmf") + (on_windows ? ": Exec format error\n" : ": Permission denied\n"));
    EXPECT_TRUE(root.tmp_entries().empty());
}

// Files are deleted at clean-up, a subdirectory is not: its removal is
// reported and the status stays that of the run.
TEST_F(Kilnmetric, WorkspaceWithSubdirectoryAtCleanUp)
{
#ifdef _WIN32
    // No shell: the stand-in makes the subdirectory and the files.
    const std::string tfm = "made by virmf\n";
    env_extra["STANDIN_VIRMF_MKDIR"] = "keep";
    env_extra["STANDIN_VIRMF_CREATE"] = "keep/f;{last}.tfm;{last}.log";
#else
    const std::string tfm = "tfm\n";
    script("virmf", "mkdir keep && echo x > keep/f && echo tfm > \"$4.tfm\" && echo l > \"$4.log\"\n");
#endif
    const auto r = kilnmetric({"--quiet", "cmr10"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(root.work() / "cmr10.tfm"), tfm);
    const auto left = root.tmp_entries();
    ASSERT_EQ(left.size(), 1u);
    const fs::path ws = root.tmp() / left[0];
    EXPECT_EQ(r.err, ws.string() + ": Directory not empty\n");
    std::vector<std::string> inside;
    for (const auto &e : fs::directory_iterator(ws))
        inside.push_back(e.path().filename().string());
    EXPECT_EQ(inside, std::vector<std::string>{"keep"});
}

// Paths and names that do not fit the generators' 260-byte records are
// refused before anything is made, never cut short.
TEST_F(Kilnmetric, OverlongPathsAreRefused)
{
    const std::string long_dir = "/" + std::string(300, 'd');
    const std::string long_font(256, 'f'); // 260 characters with ".tfm"
    // A temporary directory that fits, but not with the workspace's name.
    const std::string tmp_name(255 - tmp().size() - 1, 't');
    const std::string long_tmp = (root.tmp() / tmp_name).string();
    fs::create_directories(long_tmp);
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        std::string what;
    };
    const Case cases[] = {
        {{"--dest-dir", long_dir, "cmr10"}, {}, "the destination path is too long"},
        {{"--dest-dir", std::string(250, 'd'), "cmr10"}, {}, "the destination path is too long"},
        {{long_font}, {}, "the result file name is too long"},
        {{"--tex-dir", long_dir, "cmr10"}, {}, "the root directory is too long"},
        {{"cmr10"}, temp_directory_env(long_tmp), "the workspace path is too long"},
        // GetTempPathA gives no directory longer than its 260 bytes: there is
        // none to name the workspace in.
        {{"cmr10"}, temp_directory_env(long_tmp + "/" + std::string(10, 'u')),
         on_windows ? "_tempnam: " : "the temporary directory is too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = kilnmetric(c.args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
    // Exactly at the limit is fine: "abc/", 251 letters and ".tfm".  (Not on
    // Windows, where no workspace path and a name of 255 characters fit the
    // 260 characters of a path together.)
    if (!on_windows) {
        const std::string font(251, 'f');
        const auto fits = kilnmetric({"--quiet", "-D", "abc", font});
        EXPECT_EQ(fits.status, 0) << fits.err;
        EXPECT_TRUE(fs::exists(root.work() / "abc" / (font + ".tfm")));
    }

    EXPECT_EQ(calls().size(), on_windows ? 0u : 1u);
    EXPECT_EQ(root.tmp_entries(), std::vector<std::string>{tmp_name});
}

// The temporary directory may be given relative to the start directory.
TEST_F(Kilnmetric, RelativeTemporaryDirectory)
{
    fs::create_directories(root.work() / "scratch");
    const auto r = kilnmetric({"--quiet", "-D", "out", "cmr10"}, temp_directory_env("scratch"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(root.work() / "out" / "cmr10.tfm"), "made by virmf\n");
    EXPECT_TRUE(fs::is_empty(root.work() / "scratch"));
}

// Destinations that cannot take the result fail before METAFONT runs, with
// the path that is in the way, and leave no workspace: a file where a
// directory should be, and what lies at the result's name when it is no file
// made before (a link, even a dangling one, or a directory).  Nothing is
// made outside the destination tree.
TEST_F(Kilnmetric, DestinationsThatCannotTakeTheResult)
{
    const std::string program = built_program("Kilnmetric");
    write_file(root.work() / "plain", "a file\n");
    fs::create_directories(root.work() / "dirs" / "cmr10.tfm");
    fs::create_directories(root.work() / "links");
    fs::create_directories(root.work() / "elsewhere");
    write_file(root.work() / "elsewhere" / "private", "not a font\n");
#ifndef _WIN32
    fs::create_symlink("nowhere", root.work() / "links" / "dangling.tfm");
    fs::create_symlink("../elsewhere/private", root.work() / "links" / "other.tfm");
#endif
    struct Case {
        std::string dest;
        std::string font;
        std::string message;
        bool posix_only;
    };
    const Case cases[] = {
        // The level is named as the destination was given.
        {"plain/sub", "cmr10", "'plain' exists but is not a directory", false},
        {"dirs", "cmr10", "dirs/cmr10.tfm is in the way: not a regular file", false},
        {"links", "dangling",
         "links/dangling.tfm is a symbolic link, not a made file; it is not used (remove it to "
         "have the file made)",
         true},
        {"links", "other",
         "links/other.tfm is a symbolic link, not a made file; it is not used (remove it to "
         "have the file made)",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dest + "/" + c.font);
        if (c.posix_only && on_windows)
            continue;
        const auto r = kilnmetric({"--quiet", "-D", c.dest, c.font});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, program + ": " + c.message + "\n");
        EXPECT_TRUE(root.tmp_entries().empty());
    }
    EXPECT_TRUE(calls().empty()) << "METAFONT ran for a destination that cannot take its result";
    EXPECT_EQ(read_file(root.work() / "elsewhere" / "private"), "not a font\n");
}

// A destination directory this user may not write to fails before METAFONT
// runs: reported with the directory, no workspace left, status 1.
TEST_F(Kilnmetric, DestinationThatIsNotWritable)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits of the destination: POSIX only";
#else
    if (running_as_root())
        GTEST_SKIP() << "permissions do not stop root";
    fs::create_directories(root.work() / "locked");
    fs::permissions(root.work() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = kilnmetric({"--quiet", "-D", "locked", "cmr10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "locked: Permission denied\n");
    EXPECT_TRUE(root.tmp_entries().empty());
    EXPECT_TRUE(calls().empty());
#endif
}

// The workspace on one file system, the destination on another.  On Windows:
// the workspace on another drive (under Wine, Z: is the POSIX root).
TEST_F(Kilnmetric, DestinationOnAnotherFileSystem)
{
#ifdef _WIN32
    std::optional<TempDir> elsewhere;
    {
        ScopedEnv tmp("TMP", "Z:\\tmp"), temp("TEMP", "Z:\\tmp");
        elsewhere.emplace();
    }
    const fs::path other_tmp = elsewhere->path();
#else
    struct stat shm, base;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root.base().c_str(), &base) != 0 ||
        shm.st_dev == base.st_dev)
        GTEST_SKIP() << "/dev/shm is missing or on the same file system as " << root.base();
    char pattern[] = "/dev/shm/orlith-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path other_tmp = pattern;
#endif

    const auto r =
        kilnmetric({"-v", "-D", "dest", "cmr10"}, temp_directory_env(other_tmp.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(root.work() / "dest" / "cmr10.tfm"), "made by virmf\n");
    std::vector<std::string> in_dest;
    for (const auto &e : fs::directory_iterator(root.work() / "dest"))
        in_dest.push_back(e.path().filename().string());
    EXPECT_EQ(in_dest, std::vector<std::string>{"cmr10.tfm"}); // no temporary copy left
    EXPECT_TRUE(fs::is_empty(other_tmp));
    fs::remove_all(other_tmp);
}

// The destination appears while METAFONT runs: the move does not replace
// it; the run counts it as the result that already exists.
TEST_F(Kilnmetric, ResultAppearingDuringTheRun)
{
    const fs::path dest = root.work() / "out" / "cmr10.tfm";
    Started started({built_program("Kilnmetric"), "-D", "out", "cmr10"},
                    options({{"STANDIN_VIRMF_SLEEP", "400"}}));
    ASSERT_TRUE(wait_for_call(root.log(), "virmf"));
    write_file(dest, "the other run's result\n");
    const auto r = started.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, echo("cmr10") + "out/cmr10.tfm already exists!");
    EXPECT_EQ(read_file(dest), "the other run's result\n");
    EXPECT_TRUE(root.tmp_entries().empty());
}

// Several runs for one font and one destination at once make it once: the
// first takes the lock and runs METAFONT, the others wait for it (and say
// so on standard error) and end with its result.
TEST_F(Kilnmetric, ConcurrentRunsMakeTheResultOnce)
{
#ifdef _WIN32
    // No shell: every stand-in writes the same "made by virmf".
    const std::string result = "made by virmf\n";
    env_extra["STANDIN_VIRMF_SLEEP"] = "300";
#else
    const std::string result = "complete result of ";
    script("virmf", "sleep 0.3\nprintf 'complete result of %s\\n' \"$$\" > \"$4.tfm\"\n");
#endif
    std::vector<std::unique_ptr<Started>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::make_unique<Started>(
            std::vector<std::string>{built_program("Kilnmetric"), "-v", "-D", "out", "cmr10"},
            options()));
    const std::string waiting = built_program("Kilnmetric") +
                                ": waiting for another job that is making out/cmr10.tfm\n";
    int moved = 0;
    for (auto &run : runs) {
        const auto r = run->wait();
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.out.find("already exists!") == std::string::npos) {
            ++moved;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(r.err.empty() || r.err == waiting) << r.err;
            EXPECT_EQ(r.out.find("virmf"), std::string::npos) << "a waiter ran METAFONT";
        }
    }
    EXPECT_EQ(moved, 1);
    std::vector<std::string> in_dest;
    for (const auto &e : fs::directory_iterator(root.work() / "out"))
        in_dest.push_back(e.path().filename().string());
    EXPECT_EQ(in_dest, std::vector<std::string>{"cmr10.tfm"});
    EXPECT_EQ(read_file(root.work() / "out" / "cmr10.tfm").rfind(result, 0), 0u);
    EXPECT_TRUE(root.tmp_entries().empty());
}

// An interrupt during a step stops the step and ends the run as a failed
// step: status 1, workspace removed (kept with --debug), no result.
TEST_F(Kilnmetric, InterruptDuringAStep)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "");
        fs::remove(root.log());
        std::vector<std::string> args = {built_program("Kilnmetric"), "-D", "out", "cmr10"};
        if (debug)
            args.insert(args.begin() + 1, "--debug");
        Started started(args, options({{"STANDIN_VIRMF_SLEEP", "20000"}}));
        ASSERT_TRUE(wait_for_call(root.log(), "virmf"));
        const auto begun = std::chrono::steady_clock::now();
        started.interrupt();
        const auto r = started.wait();
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Kilnmetric" + std::string(program_suffix) + ": interrupted\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(holds_no_result(root.work() / "out"));
        if (debug) {
            const std::string ws = kept_workspace_in(r.err);
            EXPECT_TRUE(is_workspace_path(ws, tmp(), "tfm")) << r.err;
            fs::remove_all(ws);
        }
        EXPECT_TRUE(root.tmp_entries().empty());
    }
}

} // namespace
