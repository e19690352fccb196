// The file name database under outside change: orlith-mkfndb runs that
// overlap, and a database cut short in place under programs that have it
// mapped (cp, a backup restore or rsync --inplace over it).
#include "orlith.h"
#include "platform/safe_write.h"
#include "reliability_support.h"

#include <csignal>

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

// ---------------------------------------------------------------------------
// A database cut short in place under a running program
// ---------------------------------------------------------------------------

// How the file under the loaded database is changed in place.
enum class Change { cut_to_4096, cut_to_0, text_copied_over };

struct CutCase {
    const char *what;
    bool with_index; // else the text alone is mapped
    Change change;
};

// A program that loaded the database goes on through 2,000 look-ups after
// the file it mapped was cut short or overwritten in place: every look-up
// answers, from what it had or from the disk, and none ends the program
// (SIGBUS, status 135, before the guard).
TEST(MappedDatabase, CutShortInPlaceTheLookUpsGoOn)
{
    const CutCase cases[] = {
        {"index cut to 4096 bytes", true, Change::cut_to_4096},
        {"index cut to nothing", true, Change::cut_to_0},
        {"the text copied over the index", true, Change::text_copied_over},
        {"text alone, cut to 4096 bytes", false, Change::cut_to_4096},
        {"text alone, cut to nothing", false, Change::cut_to_0},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.what);
        const DatabaseRoot tree(40, 30);
        const RunResult made = tree.mkfndb();
        ASSERT_EQ(made.status, 0) << made.err;
        if (!c.with_index)
            fs::remove(tree.index());
        const fs::path mapped = c.with_index ? tree.index() : tree.text();
        ASSERT_GT(fs::file_size(mapped), 8192u);
        const std::string text = read_file(tree.text());

        ScopedEnv config("ORLITH_CONFIG", tree.installation().store().string());
        const pid_t child = fork_running([&] {
            char result[ORLITH_PATH_BUFFER];
            const std::string path = tree.installation().root().string() + "//";
            if (!find_file("f0_0.tex", path.c_str(), result))
                return 2; // loads the database
            switch (c.change) {
            case Change::cut_to_4096:
                fs::resize_file(mapped, 4096);
                break;
            case Change::cut_to_0:
                fs::resize_file(mapped, 0);
                break;
            case Change::text_copied_over:
                write_file(mapped, text); // truncates, then writes: what cp does
                break;
            }
            for (int i = 0; i < 2000; ++i) {
                const int d = (i * 7) % tree.directories(), f = (i * 13) % tree.files();
                const std::string name = DatabaseRoot::file(d, f);
                if (!find_file(name.c_str(), path.c_str(), result) || tree.path_of(d, f) != result)
                    return 3;
            }
            return 0;
        });
        const ChildEnd end = wait_for(child);
        EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
        EXPECT_EQ(end.status, 0);
    }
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
