// The file name database under outside change: orlith-mkfndb runs that
// overlap, and a database cut short in place under programs that have it
// mapped (cp, a backup restore or rsync --inplace over it).
#include "orlith.h"
#include "platform/safe_write.h"
#include "find_client.h"
#include "reliability_support.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>

using namespace orlith::test;

namespace {

namespace sys = orlith::sys;

// A root whose database lists DIRECTORIES directories of FILES files each,
// d0/f0.tex to d(D-1)/f(F-1).tex, made by orlith-mkfndb.
class DatabaseRoot {
public:
    DatabaseRoot(int directories, int files) : directories_(directories), files_(files)
    {
        for (int d = 0; d < directories; ++d)
            for (int f = 0; f < files; ++f)
                write_file(root_.root() / ("d" + std::to_string(d)) / file(d, f), "%\n");
        root_.write_store("[Orlith]\nRoot Directory=" + root_.root().string() + "\n");
    }

    RunResult mkfndb() const
    {
        return run({built_program("orlith-mkfndb")}, RunOptions{root_.env(), {}, {}});
    }
    std::vector<std::string> mkfndb_argv() const { return {built_program("orlith-mkfndb")}; }

    const TestRoot &installation() const { return root_; }
    fs::path text() const { return root_.root() / "orlith" / "config" / "texmf.fndb"; }
    fs::path index() const { return text().string() + ".idx"; }
    fs::path lock() const { return text().string() + ".lock"; }
    std::string path_of(int d, int f) const
    {
        return root_.root().string() + "/d" + std::to_string(d) + "/" + file(d, f);
    }
    static std::string file(int d, int f) { return "f" + std::to_string(d) + "_" + std::to_string(f) + ".tex"; }
    int directories() const { return directories_; }
    int files() const { return files_; }

private:
    TestRoot root_;
    int directories_, files_;
};

// ---------------------------------------------------------------------------
// Overlapping orlith-mkfndb runs
// ---------------------------------------------------------------------------

// A run waits while another holds the lock beside the database, and goes on
// once the holder is gone, however it went (here SIGKILL, which no clean-up
// survives).  Two runs writing at once could put the index of one beside
// the text of the other.
TEST(MkfndbRuns, WaitForTheLockAndGoOnWhenItsHolderDies)
{
    const DatabaseRoot tree(2, 2);
    fs::create_directories(tree.text().parent_path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = fork_running([&] {
        sys::FileLock lock;
        if (!lock.acquire(tree.lock().string()))
            return 1;
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            return 1;
        ::pause();
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder could not take the lock";
    ::close(ready[0]);
    ::close(ready[1]);

    Started run(tree.mkfndb_argv(), RunOptions{tree.installation().env(), {}, {}});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists(tree.text())) << "the run wrote while another held the lock";
    ::kill(holder, SIGKILL);
    EXPECT_EQ(wait_for(holder).status, SIGKILL);
    const RunResult done = run.wait();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(fs::exists(tree.text()));
    EXPECT_TRUE(fs::exists(tree.index()));
    EXPECT_EQ(read_file(tree.text()).find("texmf.fndb.lock"), std::string::npos)
        << "the lock file is not part of the tree";
}

// A run that cannot write the whole of the new database and index (a full
// disk; here a limit on the size of the files it may write, with SIGXFSZ
// ignored so that the write fails as on a full disk) fails and leaves the
// old database and the old index as they were, byte for byte, and no
// temporary file, whether the limit stops the text early or near its end
// (the index, written after the text, is smaller than it).
TEST(MkfndbRuns, AFailedWriteKeepsTheOldDatabaseAndIndex)
{
    DatabaseRoot tree(40, 30);
    ASSERT_EQ(tree.mkfndb().status, 0);
    const std::string old_text = read_file(tree.text()), old_index = read_file(tree.index());
    for (int d = 0; d < tree.directories(); ++d)
        write_file(tree.installation().root() / ("d" + std::to_string(d)) / "added.tex", "%\n");
    const std::uint64_t text_size = old_text.size(); // short of the new text
    ASSERT_LT(old_index.size(), text_size);
    for (const std::uint64_t limit : {std::uint64_t{4096}, text_size}) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        const std::vector<std::string> argv = tree.mkfndb_argv();
        const auto env = tree.installation().env();
        const pid_t child = fork_running([&] {
            for (const auto &[name, value] : env) {
                if (value)
                    ::setenv(name.c_str(), value->c_str(), 1);
                else
                    ::unsetenv(name.c_str());
            }
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit size_limit = {limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0)
                return 9;
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(argv[0].c_str(), argv[0].c_str(), static_cast<char *>(nullptr));
            return 8;
        });
        const ChildEnd end = wait_for(child);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(read_file(tree.text()), old_text) << "the old database was not kept";
        EXPECT_EQ(read_file(tree.index()), old_index) << "the old index was not kept";
        EXPECT_EQ(entries_of(tree.text().parent_path()),
                  (std::vector<std::string>{"texmf.fndb", "texmf.fndb.idx", "texmf.fndb.lock"}));
    }
    // Without the limit the next run writes both.
    ASSERT_EQ(tree.mkfndb().status, 0);
    EXPECT_NE(read_file(tree.text()).find("added.tex"), std::string::npos);
    const RunResult found = run({find_client_program(), "-l", "-p",
                                 tree.installation().root().string() + "//", "added.tex"},
                                RunOptions{tree.installation().env(), {}, {}});
    EXPECT_EQ(found.out.rfind("1 ", 0), 0u) << found.out;
}

// ---------------------------------------------------------------------------
// A database damaged in place: under a running program, and before a new one
// ---------------------------------------------------------------------------

// How a file of the database is damaged in place.
enum class Damage {
    cut_to_4096,      // truncate -s 4096
    cut_to_0,         // truncate -s 0
    text_copied_over, // cp texmf.fndb texmf.fndb.idx: truncates, then writes
    random_bytes,     // the same size of random bytes, written over it
    body_zeroed,      // every byte after the first 184 (an index's header) zero
};

void damage(const fs::path &file, Damage how, const std::string &text)
{
    switch (how) {
    case Damage::cut_to_4096:
        fs::resize_file(file, 4096);
        break;
    case Damage::cut_to_0:
        fs::resize_file(file, 0);
        break;
    case Damage::text_copied_over:
        write_file(file, text);
        break;
    case Damage::random_bytes: {
        std::string bytes(fs::file_size(file), '\0');
        std::mt19937 random(7);
        for (char &c : bytes)
            c = static_cast<char>(random());
        write_file(file, bytes);
        break;
    }
    case Damage::body_zeroed: {
        // In place, as dd conv=notrunc does: the file keeps its inode.
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string zeros(fs::file_size(file) - 184, '\0');
        ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 184), static_cast<ssize_t>(zeros.size()));
        ::close(fd);
        break;
    }
    }
}

struct DamageCase {
    const char *what;
    bool index_damaged;
    bool text_damaged;
    Damage how;
};

const DamageCase damage_cases[] = {
    {"index cut to 4096 bytes", true, false, Damage::cut_to_4096},
    {"index cut to nothing", true, false, Damage::cut_to_0},
    {"the text copied over the index", true, false, Damage::text_copied_over},
    {"random bytes over the index", true, false, Damage::random_bytes},
    {"the index's body zeroed", true, false, Damage::body_zeroed},
    {"text alone, cut to 4096 bytes", false, true, Damage::cut_to_4096},
    {"text alone, cut to nothing", false, true, Damage::cut_to_0},
    {"text alone, random bytes over it", false, true, Damage::random_bytes},
    {"text alone, its body zeroed", false, true, Damage::body_zeroed},
    {"both cut to 4096 bytes", true, true, Damage::cut_to_4096},
    {"both zeroed after their first bytes", true, true, Damage::body_zeroed},
};

// A root with a database, damaged as C says (with no index when only the
// text is damaged: the text is then what is mapped).
struct DamagedRoot {
    explicit DamagedRoot(const DamageCase &c) : tree(40, 30)
    {
        const RunResult made = tree.mkfndb();
        EXPECT_EQ(made.status, 0) << made.err;
        text = read_file(tree.text());
        if (!c.index_damaged)
            fs::remove(tree.index());
    }
    void apply(const DamageCase &c) const
    {
        if (c.index_damaged)
            damage(tree.index(), c.how, text);
        if (c.text_damaged)
            damage(tree.text(), c.how, text);
    }
    DatabaseRoot tree;
    std::string text;
};

// What a program's look-ups give after the damage: find_listed_file, which
// the kpathsea front asks for the trees the database covers, gives the
// right answer or -1 (no usable database: the caller goes to the disk),
// never 0 ("not listed") for a file that is there; find_file gives the right
// answer every time.  Returns the first wrong answer, or "".
std::string look_ups_after_damage(const DatabaseRoot &tree, int count)
{
    char result[ORLITH_PATH_BUFFER];
    const std::string path = tree.installation().root().string() + "//";
    for (int i = 0; i < count; ++i) {
        const int d = (i * 7) % tree.directories(), f = (i * 13) % tree.files();
        const std::string name = DatabaseRoot::file(d, f);
        const int listed = find_listed_file(name.c_str(), path.c_str(), result);
        if (listed == 0 || (listed == 1 && tree.path_of(d, f) != result))
            return "find_listed_file " + name + ": " + std::to_string(listed);
        if (!find_file(name.c_str(), path.c_str(), result) || tree.path_of(d, f) != result)
            return "find_file " + name;
    }
    return "";
}

// Counts the lines of TEXT that name orlith-mkfndb.
int repair_notes(const std::string &text)
{
    int notes = 0;
    for (std::size_t at = 0; (at = text.find("orlith-mkfndb", at)) != std::string::npos; ++at)
        ++notes;
    return notes;
}

// The program of the next test, for one case: loads the database, has it
// damaged, looks up 2,000 names; 0 when every answer was right and the
// damage was said once (on its standard error, kept in a file), else what
// went wrong, said on the standard error it was started with.
int run_damaged_program(const DamageCase &c)
{
    const DamagedRoot root(c);
    const DatabaseRoot &tree = root.tree;
    const fs::path mapped = c.index_damaged ? tree.index() : tree.text();
    const int said_to = ::dup(2);
    const auto fail = [&](int status, const std::string &why) {
        const std::string line = why + "\n";
        (void)!::write(said_to, line.data(), line.size());
        return status;
    };
    if (fs::file_size(mapped) <= 8192u)
        return fail(5, "the damaged file is too small to cut");
    const fs::path messages = tree.installation().root() / "stderr.txt";
    ScopedEnv config("ORLITH_CONFIG", tree.installation().store().string());
    const int err = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || ::dup2(err, 2) < 0)
        return fail(4, "cannot keep the standard error");
    char result[ORLITH_PATH_BUFFER];
    const std::string path = tree.installation().root().string() + "//";
    // Loads the database and searches it twice (a scan, then the index for
    // a text alone).
    if (find_listed_file("f0_0.tex", path.c_str(), result) != 1 ||
        find_listed_file("f1_1.tex", path.c_str(), result) != 1)
        return fail(2, "the sound database did not answer");
    root.apply(c);
    const std::string wrong = look_ups_after_damage(tree, 2000);
    if (!wrong.empty())
        return fail(3, "WRONG " + wrong);
    const std::string said = read_file(messages);
    if (repair_notes(said) != 1)
        return fail(6, "the damage was said " + std::to_string(repair_notes(said)) +
                           " times, not once:\n" + said);
    return 0;
}

// A program that loaded the database goes on after a file of it was damaged
// in place: 2,000 look-ups, every one answered right (from what it had,
// from the sound text, or from the disk), none ended the program (SIGBUS,
// status 135, before the guard), and the damage said once, with the
// command that repairs it.  Each case runs in a process started afresh: the
// library loads its database once per process, and another test of this
// one may have tried already.
TEST(DamagedDatabase, ARunningProgramGoesOnAndSaysItOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const DamageCase &c : damage_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(std::exit(run_damaged_program(c)), ::testing::ExitedWithCode(0), "");
    }
}

// A program started after the damage works all the same, and says it once.
TEST(DamagedDatabase, ANewProgramWorksAndSaysItOnce)
{
    for (const DamageCase &c : damage_cases) {
        SCOPED_TRACE(c.what);
        const DamagedRoot root(c);
        const DatabaseRoot &tree = root.tree;
        root.apply(c);
        ScopedEnv config("ORLITH_CONFIG", tree.installation().store().string());
        const pid_t child = fork_running([&] {
            const std::string wrong = look_ups_after_damage(tree, 200);
            if (!wrong.empty()) {
                std::fprintf(stderr, "WRONG %s\n", wrong.c_str());
                return 3;
            }
            return 0;
        });
        EXPECT_EQ(wait_for(child).status, 0);
        // The note, once, as a program run from the shell shows it.
        const std::string path = tree.installation().root().string() + "//";
        const RunResult found = run({find_client_program(), "-l", "-p", path, "f0_0.tex",
                                     "f3_4.tex", "f39_29.tex"},
                                    RunOptions{tree.installation().env(), {}, {}});
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_EQ(repair_notes(found.err), 1) << found.err;
        EXPECT_EQ(found.out.find("\n0\n"), std::string::npos) << found.out;
        EXPECT_NE(found.out.rfind("0\n", 0), 0u) << found.out;
    }
}

// A sound database says nothing, and answers from itself.
TEST(DamagedDatabase, ASoundOneSaysNothing)
{
    const DatabaseRoot tree(4, 3);
    ASSERT_EQ(tree.mkfndb().status, 0);
    const std::string path = tree.installation().root().string() + "//";
    const RunResult found = run({find_client_program(), "-l", "-p", path, "f0_0.tex", "f3_2.tex", "none.tex"},
                                RunOptions{tree.installation().env(), {}, {}});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.out, "1 " + tree.path_of(0, 0) + "\n1 " + tree.path_of(3, 2) + "\n0\n");
}

// The guard takes only the faults in the views it guards: any other SIGBUS
// goes to the handler that was there before it, or, with none, ends the
// program as it would have without the guard.
TEST(MappedDatabase, OtherBusErrorsGoWhereTheyWentBefore)
{
    const DatabaseRoot tree(2, 2);
    ASSERT_EQ(tree.mkfndb().status, 0);
    ScopedEnv config("ORLITH_CONFIG", tree.installation().store().string());
    for (const bool own_handler : {true, false}) {
        SCOPED_TRACE(own_handler ? "the program's own handler" : "the default action");
        const pid_t child = fork_running([&] {
            struct sigaction before = {};
            sigemptyset(&before.sa_mask);
            before.sa_handler = own_handler ? +[](int) { ::_exit(42); } : SIG_DFL;
            ::sigaction(SIGBUS, &before, nullptr);
            char result[ORLITH_PATH_BUFFER];
            const std::string path = tree.installation().root().string() + "//";
            if (!find_file("f0_0.tex", path.c_str(), result))
                return 2; // maps the database: the guard is in place
            ::raise(SIGBUS);
            return 0;
        });
        const ChildEnd end = wait_for(child);
        EXPECT_EQ(end.exited, own_handler);
        EXPECT_EQ(end.status, own_handler ? 42 : SIGBUS);
    }
}

} // namespace
