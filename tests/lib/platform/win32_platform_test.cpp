// The Windows platform layer: command lines that carry every argument
// through, children that inherit their standard handles alone, clean-up
// before a closed console ends the process, paths and drives, moves that
// never replace, workspaces, listings and the registry store seen through
// the seam.
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/process.h"
#include "platform/safe_write.h"
#include "platform/workspace.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using namespace orlith;
using namespace orlith::test;

namespace {

// Starts the stand-in through run_program and returns what it recorded.
class RunProgram : public ::testing::Test {
protected:
    // Comes first because log and program are built from it, and members are initialised in
    // declaration order.
    TempDir dir;
    ScopedEnv log{"STANDIN_LOG", (dir / "standin.log").string()};
    std::string program = (dir / "virmf.exe").string();

    void SetUp() override { fs::copy_file(standin_program(), program); }

    std::vector<std::string> arguments_seen(const std::vector<std::string> &args)
    {
        // Drops the records of earlier runs so that exactly one call can be expected below.
        // Removing a file that does not exist is no error, which covers the first call.
        fs::remove(dir / "standin.log");
        EXPECT_EQ(sys::run_program(program, args), 0);
        const auto calls = read_invocations(dir / "standin.log");
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? std::vector<std::string>{} : calls[0].args;
    }
};

TEST_F(RunProgram, EveryArgumentArrivesWhole)
{
    // Windows passes one command line string, which the C run-time library of the child splits
    // again. There a backslash is literal unless a quote follows its run: two backslashes and a
    // quote have to be written as five backslashes and a quote, and a blank-holding argument that
    // ends in a backslash needs that backslash doubled, or it would escape the closing quote. The
    // empty argument vanishes unless it is written as a pair of quotes.
    const std::vector<std::string> args = {
        program,
        "plain",
        "with blank",
        "",
        "tab\there",
        "quote\"inside",
        "\"quoted\"",
        "back\\slash",
        "trailing\\",
        "trailing blank\\",
        "two\\\\\"quote",
        "\\\\server\\share\\dir with blank\\",
        "\\batchmode\\input",
        "&latex",
        "-x",
    };
    EXPECT_EQ(arguments_seen(args), args);
}

TEST_F(RunProgram, ProgramNameWithBlanksAndAnyArgumentZero)
{
    // A program path with a blank could be split at the blank, and the system would then look for
    // a program named by the first part alone.
    const fs::path spaced = dir / "dir with blank";
    fs::create_directories(spaced);
    const std::string in_spaced = (spaced / "tex.exe").string();
    fs::copy_file(standin_program(), in_spaced);
    // This test starts its own copy instead of using arguments_seen, which runs the fixture's
    // program, so it has to clear the log itself.
    fs::remove(dir / "standin.log");
    ASSERT_EQ(sys::run_program(in_spaced, {in_spaced, "a b"}), 0);
    auto calls = read_invocations(dir / "standin.log");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "tex");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{in_spaced, "a b"}));

    // Argument 0 need not be the program's path (the LaTeX driver passes its
    // own argument 0).
    EXPECT_EQ(arguments_seen({"c:\\bin\\ltx", "&latex", "story.tex"}),
              (std::vector<std::string>{"c:\\bin\\ltx", "&latex", "story.tex"}));
}

TEST_F(RunProgram, ExitStatusesAndStartFailures)
{
    {
        ScopedEnv exit_status("STANDIN_VIRMF_EXIT", "3");
        EXPECT_EQ(sys::run_program(program, {program}), 3);
    }
    {
        // 1000 does not fit the range 0 to 255. It has to come back as 255, not as its low byte,
        // 232; a plain cut to the low byte would turn a status such as 256 into 0.
        ScopedEnv exit_status("STANDIN_VIRMF_EXIT", "1000");
        EXPECT_EQ(sys::run_program(program, {program}), 255); // never success
    }
    const std::string missing = (dir / "missing.exe").string();
    // Cleared so that the ENOENT checked below can only come from this call. The result -1 lies
    // outside the range of exit statuses and so marks a program that never started.
    errno = 0;
    EXPECT_EQ(sys::run_program(missing, {missing}), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(sys::last_error_text(), "No such file or directory");
}

TEST_F(RunProgram, StandardOutputToFileOrNullDevice)
{
    ScopedEnv text("STANDIN_VIRMF_STDOUT", "typeset\n");
    const std::string out = (dir / "mpx314.tex").string();
    write_file(out, "old contents that are longer");
    sys::OutputTarget to_file{sys::OutputTarget::Kind::file, out};
    EXPECT_EQ(sys::run_program(program, {program}, to_file), 0);
    const std::string got = read_file(out);
    EXPECT_TRUE(got == "typeset\r\n" || got == "typeset\n") << got;

    sys::OutputTarget nowhere{sys::OutputTarget::Kind::null_device, {}};
    EXPECT_EQ(sys::run_program(program, {program}, nowhere), 0);

    // The parent directories do not exist, so the output file cannot be created. That counts as a
    // failure to start, -1, even though the program itself is there.
    sys::OutputTarget bad{sys::OutputTarget::Kind::file, (dir / "no" / "such" / "file").string()};
    EXPECT_EQ(sys::run_program(program, {program}, bad), -1);
}

// A child inherits its standard streams and no other inheritable handle of
// this process.
TEST(RunProgramHandles, OnlyTheStandardStreamsReachTheChild)
{
    TempDir dir;
    const std::string secret = (dir / "secret").string();
    write_file(secret, "token-7f3a");
    // The TRUE makes the handle inheritable. Without it no child could receive the handle, and the
    // test would pass whatever run_program did.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE held = CreateFileA(secret.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string probe = std::string(ORLITH_TEST_BIN) + "/handle_probe.exe";
    // An inherited handle has the same value in the child as in the parent, so passing the number
    // is enough for the probe to try it. It also gets the expected text, to tell this file from an
    // unrelated handle with the same number.
    const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(held));
    const std::string out = (dir / "out").string();
    const sys::OutputTarget to_file{sys::OutputTarget::Kind::file, out};
    EXPECT_EQ(sys::run_program(probe, {probe, value, "token-7f3a"}, to_file), 0)
        << "the child could read the parent's handle " << value;
    // Shows that the probe really ran and that its standard output did reach the file, so the
    // restriction does not cut off the streams a child needs.
    EXPECT_EQ(read_file(out), "probe\r\n");
    // Closed only after the child has ended; closed earlier, there would be no handle left to
    // leak.
    CloseHandle(held);
}

// Closing the console (and logoff, and shutdown) ends a Windows program as
// soon as its console handler returns: the handler lets the main thread
// clean up first.  console_close plays the system's part (see its source).
TEST(ConsoleEvents, CloseLogoffAndShutdownWaitForTheCleanUp)
{
    TempDir dir;
    const std::string standin = (dir / "virmf.exe").string();
    fs::copy_file(standin_program(), standin);
    ScopedEnv sleep("STANDIN_VIRMF_SLEEP", "30000");
    const std::string helper = std::string(ORLITH_TEST_BIN) + "/console_close.exe";
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        // The event number goes into the name, as in tfm2 for the close event, so a directory left
        // by one round cannot affect the next.
        const fs::path workspace = dir / ("tfm" + std::to_string(event));
        const auto r = run({helper, workspace.string(), standin, std::to_string(event)});
        EXPECT_EQ(r.status, 1) << "99: the process ended before its clean-up";
        EXPECT_FALSE(fs::exists(workspace));
    }
}

TEST(Paths, ProgramsSeparatorsAndHome)
{
    EXPECT_EQ(sys::program_path("c:\\texmf", "virmf"), "c:\\texmf\\orlith\\bin\\virmf.exe");
    EXPECT_EQ(sys::path_separator, '\\');
    EXPECT_STREQ(sys::fallback_home_directory(), "c:\\");
    {
        ScopedEnv drive("HOMEDRIVE", "C:"), path("HOMEPATH", "\\Users\\me");
        // HOMEPATH brings its own leading backslash and another is put after the drive, so the
        // result holds two in a row.
        EXPECT_EQ(sys::two_part_home_directory(), "C:\\\\Users\\me");
    }
    // One missing part is enough for no result, whatever HOMEPATH holds.
    ScopedEnv drive("HOMEDRIVE", std::nullopt);
    EXPECT_EQ(sys::two_part_home_directory(), std::nullopt);
}

TEST(Drives, OfPathAndChanging)
{
    // Drives count from 1 for A to 26 for Z in either case of letter. Zero means no drive letter:
    // a network path, a relative path, a digit before the colon or an empty string.
    const struct {
        const char *path;
        int drive;
    } cases[] = {{"c:\\tmp\\tfm1", 3}, {"C:\\tmp", 3}, {"a:", 1}, {"Z:/x", 26},
                 {"\\\\server\\share", 0}, {"relative", 0}, {"1:", 0}, {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(sys::drive_of_path(c.path), c.drive) << c.path;

    // The current drive belongs to the whole process, so it is remembered here and put back at the
    // end for the tests that follow.
    const int start = sys::current_drive();
    EXPECT_GE(start, 1);
    EXPECT_TRUE(sys::change_drive(0)); // no drive letter: nothing to do
    EXPECT_TRUE(sys::change_drive(3));
    EXPECT_EQ(sys::current_drive(), 3);
    EXPECT_TRUE(sys::change_drive(start));
    EXPECT_EQ(sys::current_drive(), start);
}

TEST(MoveWithoutReplacing, NeverReplaces)
{
    TempDir dir;
    write_file(dir / "a", "new");
    write_file(dir / "b", "old");
    // A refused move must leave both files alone: b keeps its text, and a must still be there to
    // serve as the source of the second move.
    EXPECT_FALSE(sys::move_without_replacing((dir / "a").string().c_str(),
                                             (dir / "b").string().c_str()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(dir / "b"), "old");
    EXPECT_TRUE(sys::move_without_replacing((dir / "a").string().c_str(),
                                            (dir / "c").string().c_str()));
    EXPECT_EQ(read_file(dir / "c"), "new");
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(MoveWithoutReplacing, AcrossDrivesLeavesNoTemporary)
{
    // The test's temporary directory is on drive C: and the build tree on
    // drive Z: (two file systems under Wine).
    TempDir here;
    const fs::path other = fs::path(ORLITH_TEST_BIN) / ("move-check-" + fs::path(here.str()).filename().string());
    // On a shared drive the move would not cross file systems and the test would prove nothing.
    // The check comes before the directory is created, so a skipped run leaves nothing in the
    // build tree.
    if (sys::drive_of_path(here.str().c_str()) == sys::drive_of_path(other.string().c_str()))
        GTEST_SKIP() << "the temporary directory and the build tree share a drive";
    fs::create_directories(other);
    write_file(here / "result.tfm", "metrics");
    const std::string to = (other / "result.tfm").string();
    // A rename cannot cross drives, so the contents have to be copied and the source deleted.
    EXPECT_TRUE(sys::move_without_replacing((here / "result.tfm").string().c_str(), to.c_str()));
    EXPECT_EQ(read_file(to), "metrics");
    EXPECT_FALSE(fs::exists(here / "result.tfm"));
    write_file(here / "again.tfm", "other");
    EXPECT_FALSE(sys::move_without_replacing((here / "again.tfm").string().c_str(), to.c_str()));
    EXPECT_EQ(read_file(to), "metrics");
    EXPECT_EQ(read_file(here / "again.tfm"), "other");
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(other))
        left.push_back(e.path().filename().string());
    // The exact listing shows that neither the finished move nor the refused one left a helper
    // file beside the target.
    EXPECT_EQ(left, std::vector<std::string>{"result.tfm"});
    fs::remove_all(other);
}

TEST(Workspace, NamedInTheDirectoryWithThePrefixAndCreatedFresh)
{
    TempDir dir;
    ScopedEnv tmp("TMP", dir.str()); // the run-time library names it in TMP
    const std::string base = dir.str() + "\\";
    auto name = sys::name_workspace(base, "tfm");
    ASSERT_TRUE(name);
    EXPECT_EQ(fs::path(*name).parent_path(), dir.path()) << *name;
    // With start position 0, rfind can only match at the very beginning, so 0 means the name has
    // the prefix and anything else gives npos.
    EXPECT_EQ(fs::path(*name).filename().string().rfind("tfm", 0), 0u) << *name;
    EXPECT_FALSE(fs::exists(*name));

    // A name taken in the meantime is never adopted.
    fs::create_directory(*name);
    // Makes an adopted directory recognisable: it would not be empty in the check below.
    write_file(fs::path(*name) / "planted", "x");
    // A copy, because create_workspace replaces its argument with the name it really used, and the
    // two are compared afterwards.
    std::string path = *name;
    ASSERT_TRUE(sys::create_workspace(path, "tfm"));
    EXPECT_NE(path, *name);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_EQ(fs::path(path).filename().string().rfind("tfm", 0), 0u) << path;

    const std::string temp = sys::temp_directory();
    EXPECT_FALSE(temp.empty());
    EXPECT_TRUE(fs::is_directory(temp)) << temp;
}

TEST(Listing, EntriesAndDirectoryBit)
{
    TempDir dir;
    write_file(dir / "file.tfm", "x");
    fs::create_directory(dir / "sub");
    for (const std::string &d : {dir.str(), dir.str() + "\\", dir.str() + "/"}) {
        sys::DirectoryListing listing(d);
        ASSERT_TRUE(listing.is_open()) << d;
        // The map makes the order of the entries irrelevant, and comparing it whole also shows
        // that "." and ".." are not reported.
        std::map<std::string, bool> seen;
        sys::DirectoryEntry e;
        while (listing.next(e))
            seen[e.name] = e.is_directory;
        EXPECT_EQ(seen, (std::map<std::string, bool>{{"file.tfm", false}, {"sub", true}})) << d;
    }
    sys::DirectoryListing missing((dir / "missing").string());
    EXPECT_FALSE(missing.is_open());
    sys::DirectoryEntry e;
    EXPECT_FALSE(missing.next(e));

    const auto a = sys::directory_id(dir.str().c_str());
    // Another spelling of the same directory has to give the same identity, so the path text
    // cannot be what is compared.
    const auto b = sys::directory_id((dir.str() + "\\sub\\..").c_str());
    const auto c = sys::directory_id((dir / "sub").string().c_str());
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    EXPECT_FALSE(sys::directory_id((dir / "file.tfm").string().c_str()));
}

TEST(Files, StatusStreamsAndReplacement)
{
    TempDir dir;
    const std::string path = (dir / "f.txt").string();
    EXPECT_FALSE(sys::file_status(path.c_str()));
    std::FILE *text = sys::open_stream(path.c_str(), false, false, "w");
    ASSERT_NE(text, nullptr);
    std::fputs("a\n", text);
    std::fclose(text);
    EXPECT_EQ(read_file(path), "a\r\n"); // text mode
    std::FILE *binary = sys::open_stream(path.c_str(), false, true, "wb");
    ASSERT_NE(binary, nullptr);
    std::fputs("a\n", binary);
    std::fclose(binary);
    EXPECT_EQ(read_file(path), "a\n");
    const auto status = sys::file_status(path.c_str());
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->is_directory);
    EXPECT_TRUE(sys::file_status(dir.str().c_str())->is_directory);

    // The new contents take the place of the old ones through commit. The text comes back without
    // a carriage return, so this stream does not translate line ends.
    sys::ReplacementFile replacement;
    ASSERT_TRUE(replacement.open(path));
    std::fputs("new\n", replacement.stream());
    ASSERT_TRUE(replacement.commit());
    EXPECT_EQ(read_file(path), "new\n");
    {
        // Leaves its scope without a commit: the old contents must survive, and the listing below
        // must show no leftover file.
        sys::ReplacementFile abandoned;
        ASSERT_TRUE(abandoned.open(path));
        std::fputs("lost", abandoned.stream());
    }
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"f.txt"});
    EXPECT_EQ(read_file(path), "new\n");

    // Follows the listing because a lock file in this directory could add an entry to it.
    sys::FileLock lock;
    EXPECT_TRUE(lock.acquire((dir / "f.lock").string()));
}

} // namespace
