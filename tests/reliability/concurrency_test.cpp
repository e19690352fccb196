// Many processes at once: 32 generators racing for one result with the real
// METAFONT, 32 store writers with readers beside them, and the lock that
// lets one generator make a result while the others wait.
#include "orlith.h"
#include "platform/destination.h"
#include "reliability_support.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>


using namespace orlith::test;

namespace {

constexpr int racers = 32;

// Tally of one race. Each run that ends as expected adds one to exactly one of moved,
// found_existing and failed; lost_at_move counts a part of found_existing and must stay out of the
// sum.
struct RaceOutcome {
    int moved = 0;          // runs that put their result in place
    int found_existing = 0; // status 0, "already exists!"
    int lost_at_move = 0;   // of those, runs that made the result themselves
    int failed = 0;         // status 1 with a message
};

// Each test first makes the result with a single run, then passes those bytes to race() as the
// measure for the concurrent runs. The two steps write to different directories, so the reference
// result cannot be taken for the result of the race.
class GeneratorRace : public RealMetafontTest {
protected:
    // Runs ARGS once into the directory "reference" and returns the result
    // file's bytes.
    std::string reference_result(const std::string &program, std::vector<std::string> args,
                                 const std::string &result)
    {
        args.insert(args.begin(), {"-D", "reference"});
        const auto r = generator(program, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return read_file(root.work() / "reference" / result);
    }

    // Starts 32 runs of PROGRAM with ARGS and destination "race" at once,
    // with a watcher on the destination, and checks every guarantee of the
    // race.
    void race(const std::string &program, std::vector<std::string> args,
              const std::string &result, const std::string &expected,
              const std::map<std::string, std::optional<std::string>> &extra = {})
    {
        // An empty reference means that the single run gave nothing to compare with, so the race
        // is not started.
        ASSERT_FALSE(expected.empty());
        const fs::path destination = root.work() / "race" / result;
        // Started gets the whole command line, so the program's path goes in front here, whereas
        // generator() takes the program as a separate argument.
        args.insert(args.begin(), {built_program(program), "-v", "-D", "race"});
        // The watcher exists before the first run starts, so it can catch the destination from its
        // first appearance.
        DestinationWatcher watcher(destination, expected);
        std::vector<std::unique_ptr<Started>> runs;
        // All runs are started before any is waited for; waiting inside this loop would run them
        // one after another and there would be no race.
        for (int i = 0; i < racers; ++i)
            runs.push_back(std::make_unique<Started>(args, options(extra)));

        RaceOutcome outcome;
        for (auto &run : runs) {
            const RunResult r = run->wait();
            if (r.status == 0 && r.out.find("already exists!") != std::string::npos) {
                ++outcome.found_existing;
                // "Creating" comes after the existence test: this run made the
                // result and found the winner's in place when it moved it.
                outcome.lost_at_move += r.out.find("Creating ") != std::string::npos;
            }
            else if (r.status == 0)
                ++outcome.moved;
            else if (r.status == 1 && !r.err.empty())
                ++outcome.failed;
            else
                ADD_FAILURE() << "status " << r.status << " without a message:\n"
                              << r.out << r.err;
        }
        // Stopped only after the last run has ended, and before its counts are read below.
        watcher.stop();
        std::cout << "[   NOTE   ] " << outcome.moved << " moved, " << outcome.found_existing
                  << " found the result (" << outcome.lost_at_move << " of them after making it), "
                  << outcome.failed << " failed; the watcher looked " << watcher.looks()
                  << " times and saw the result " << watcher.sightings() << " times\n";

        // Exactly one run may win. Failures with a message are tolerated: 1 moved, 29 found and 2
        // failed passes, while 2 moved and 30 found does not.
        EXPECT_EQ(outcome.moved, 1) << outcome.found_existing << " found it, "
                                    << outcome.failed << " failed";
        // A run that ended in the ADD_FAILURE branch is in none of the three counts, so it makes
        // the sum fall short of 32.
        EXPECT_EQ(outcome.moved + outcome.found_existing + outcome.failed, racers);
        EXPECT_EQ(read_file(destination), expected) << "not the bytes of a single run";
        EXPECT_EQ(entries_of(root.work() / "race"), std::vector<std::string>{result})
            << "a temporary copy was left beside the result";
        EXPECT_EQ(watcher.torn(), 0) << "a reader saw " << watcher.first_torn();
        // Without a single sighting, the zero torn reads above would prove nothing.
        EXPECT_GT(watcher.sightings(), 0) << "the watcher never saw the result";
        EXPECT_EQ(root.tmp_entries(), std::vector<std::string>{}) << "a workspace was left";
    }
};

TEST_F(GeneratorRace, ThirtyTwoKilnmetricRunsLeaveOneResult)
{
    const std::string expected = reference_result("Kilnmetric", {"cmr10"}, "cmr10.tfm");
    race("Kilnmetric", {"cmr10"}, "cmr10.tfm", expected);
}

// The workspaces on another file system: each result is copied beside the
// destination under a temporary name and put in place from there.
TEST_F(GeneratorRace, ThirtyTwoKilnmetricRunsAcrossFileSystems)
{
    // Differing device numbers show that the two directories are on different file systems; with
    // equal ones this would only repeat the test before.
    struct stat shm, base;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root.base().c_str(), &base) != 0 ||
        shm.st_dev == base.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) to race across";
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/dev/shm/orlith-race-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other_tmp = pattern;
    const std::string expected = reference_result("Kilnmetric", {"cmr10"}, "cmr10.tfm");
    // TMPDIR is changed for the racing runs only. The check for leftovers in race() looks in the
    // root's own temporary directory, so this one is checked separately below.
    race("Kilnmetric", {"cmr10"}, "cmr10.tfm", expected, {{"TMPDIR", other_tmp}});
    EXPECT_TRUE(fs::is_empty(other_tmp)) << "a workspace was left";
    // The directory lies outside the test's root and has to be removed here. A fatal assertion
    // inside race() returns only from race(), so this line is still reached.
    fs::remove_all(other_tmp);
}

TEST_F(GeneratorRace, ThirtyTwoKilnglyphRunsLeaveOneResult)
{
    const std::string expected =
        reference_result("Kilnglyph", {"cmr10", "300", "300", "1"}, "cmr10.300pk");
    race("Kilnglyph", {"cmr10", "300", "300", "1"}, "cmr10.300pk", expected);
}

// 32 writers store 50 values each while readers read values that were there
// before they began, and values they have seen once, again and again.
TEST(StoreRace, ThirtyTwoWritersKeepEveryValueWhileReadersRead)
{
    TempDir dir;
    const std::string store = (dir / "orlith.ini").string();
    // Set before any fork, so that readers and writers inherit the path of the same store.
    ScopedEnv config("ORLITH_CONFIG", store);
    constexpr int writers = 32, values = 50, readers = 6, earlier = 40;

    std::string before = "# the shared store\n[Earlier]\n";
    for (int i = 0; i < earlier; ++i)
        before += "e" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    write_file(store, before);
    const auto name_of = [](int w, int v) { return "w" + std::to_string(w) + "v" + std::to_string(v); };
    // Eight writers share each of the four sections, for example 1, 5, 9 and so on up to 29 write
    // to "Writer 1", so they compete within a section as well as for the file.
    const auto section_of = [](int w) { return "Writer " + std::to_string(w % 4); };
    // The processes share no variables after the fork, so the existence of this file tells the
    // readers to finish.
    const fs::path stop = dir / "stop";

    std::vector<pid_t> reader_pids;
    for (int r = 0; r < readers; ++r)
        reader_pids.push_back(fork_running([&, r] {
            std::vector<std::pair<int, int>> seen;
            // Seeded with the reader's number: each reader draws its own sequence, the same in
            // every run of the test.
            std::mt19937 random(static_cast<unsigned>(r));
            long reads = 0;
            for (;;) {
                // Looked up before the round's reads, not after them: once the file is seen, a
                // full round still follows, and it reads the store as the finished writers left
                // it.
                const bool last_round = fs::exists(stop);
                char buffer[64];
                for (int k = 0; k < 4; ++k, ++reads) {
                    const int i = static_cast<int>(random() % earlier);
                    const std::string name = "e" + std::to_string(i);
                    // The store spells the section "Earlier", so this read also depends on section
                    // names matching regardless of case.
                    const char *got = get_cfg_value("earlier", name.c_str(), buffer, sizeof buffer, nullptr);
                    if (!got || std::string(got) != "value " + std::to_string(i))
                        return 1; // a value that existed before was not read
                }
                const int w = static_cast<int>(random() % writers);
                const int v = static_cast<int>(random() % values);
                // A miss is no error here, since the writer may not have got that far; only a hit
                // is remembered and must be found again from then on.
                if (get_cfg_value(section_of(w).c_str(), name_of(w, v).c_str(), buffer,
                                  sizeof buffer, nullptr))
                    seen.emplace_back(w, v);
                for (int k = 0; k < 4 && !seen.empty(); ++k, ++reads) {
                    const auto &[sw, sv] = seen[random() % seen.size()];
                    if (!get_cfg_value(section_of(sw).c_str(), name_of(sw, sv).c_str(), buffer,
                                       sizeof buffer, nullptr))
                        return 2; // a value seen once was gone
                }
                if (last_round)
                    return reads > 0 ? 0 : 3;
            }
        }));

    std::vector<pid_t> writer_pids;
    for (int w = 0; w < writers; ++w)
        writer_pids.push_back(fork_running([&, w] {
            for (int v = 0; v < values; ++v) {
                const std::string name = name_of(w, v);
                if (set_cfg_value(section_of(w).c_str(), name.c_str(), name.c_str()) != 0)
                    return 1;
            }
            return 0;
        }));
    for (const pid_t pid : writer_pids) {
        const ChildEnd end = wait_for(pid);
        EXPECT_TRUE(end.exited && end.status == 0) << "a writer failed";
    }
    // Written only after every writer has been waited for, so the readers stay active during all
    // the writes.
    write_file(stop, "");
    for (const pid_t pid : reader_pids) {
        const ChildEnd end = wait_for(pid);
        EXPECT_TRUE(end.exited) << "a reader was killed by signal " << end.status;
        EXPECT_EQ(end.status, 0) << (end.status == 1   ? "a value from before was not read"
                                     : end.status == 2 ? "a value read once was gone later"
                                                       : "a reader read nothing");
    }

    int kept = 0;
    for (int w = 0; w < writers; ++w)
        for (int v = 0; v < values; ++v) {
            char buffer[64];
            const std::string name = name_of(w, v);
            const char *got = get_cfg_value(section_of(w).c_str(), name.c_str(), buffer,
                                            sizeof buffer, nullptr);
            // The null test comes first because comparing a string with a null pointer is
            // undefined. Each value equals its own name, so a value stored under another name is
            // not counted.
            kept += got && name == got;
        }
    // All 32 * 50 = 1600 values must be there; a writer that replaced the store from an outdated
    // copy would drop another's value and lower the count.
    EXPECT_EQ(kept, writers * values);
    // rfind with position 0 tests only the start of the file: it gives 0 when the store still
    // begins with the original text and npos otherwise.
    EXPECT_EQ(read_file(store).rfind(before, 0), 0u) << "the lines from before were changed";
}

} // namespace

// The lock on a result's name: one holder at a time, its file gone once it
// is let go, and a holder that dies without letting go blocks no one.
TEST(EntryLocks, OneHolderAtATimeAndNoneOutlivesItsProcess)
{
    using orlith::sys::EntryLock;
    TempDir dir;
    orlith::sys::DestinationDirectory destination;
    std::string at;
    ASSERT_EQ(destination.open((dir.path() / "fonts" / "tfm").string(), at),
              orlith::sys::DestinationFault::none)
        << at;
    const fs::path lock_file = dir.path() / "fonts" / "tfm" / ".cmr10.tfm.lock";

    EntryLock first, second, other_name;
    ASSERT_EQ(first.try_acquire(destination, "cmr10.tfm"), EntryLock::Result::held);
    EXPECT_TRUE(fs::exists(lock_file));
    EXPECT_EQ(second.try_acquire(destination, "cmr10.tfm"), EntryLock::Result::busy);
    EXPECT_EQ(other_name.try_acquire(destination, "cmr11.tfm"), EntryLock::Result::held);
    first.release();
    EXPECT_FALSE(fs::exists(lock_file));
    ASSERT_EQ(second.try_acquire(destination, "cmr10.tfm"), EntryLock::Result::held);
    second.release();

    // A child takes the lock and is killed holding it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EntryLock held;
        const bool ok = held.try_acquire(destination, "cmr10.tfm") == EntryLock::Result::held;
        (void)!::write(ready[1], ok ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(second.try_acquire(destination, "cmr10.tfm"), EntryLock::Result::busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(second.try_acquire(destination, "cmr10.tfm"), EntryLock::Result::held)
        << "the dead holder's lock blocks";
}
