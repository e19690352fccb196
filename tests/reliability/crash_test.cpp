// Processes killed with SIGKILL at random moments while they store a value
// or a METAFONT mode: the file is always the old version or the new one,
// never missing, empty or a mixture.
#include "orlith.h"
#include "reliability_support.h"

#include <climits>

using namespace orlith::test;

namespace {

constexpr int trials = 120;

// How long a child takes to start, run BODY once and end, in microseconds:
// the kills below are spread over a few such spans, however fast or slow
// (sanitizers) the build is.
// The shortest of a few rounds, so that one slow start does not stretch the
// span the kills are spread over.
int microseconds_for_one(const std::function<int()> &body)
{
    long shortest = LONG_MAX;
    for (int round = 0; round < 5; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        wait_for(fork_running(body));
        const auto took = std::chrono::steady_clock::now() - begin;
        shortest = std::min<long>(
            shortest, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    }
    return static_cast<int>(shortest);
}

// Kills a child running BODY over and over at TRIALS random moments, spread
// over the time of two rounds; after each kill CHECK judges the file.
template <class Check>
void kill_at_random_moments(const std::function<void()> &body, const Check &check)
{
    const int one = microseconds_for_one([&] {
        body();
        return 0;
    });
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> delay(0, std::max(2 * one, 1000));
    for (int trial = 0; trial < trials; ++trial) {
        const pid_t child = fork_running([&] {
            for (;;)
                body();
            return 0;
        });
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        const ChildEnd end = wait_for(child);
        ASSERT_FALSE(end.exited) << "the child stopped by itself: a write failed";
        ASSERT_EQ(end.status, SIGKILL);
        check(trial);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Replacement files that killed writers left beside TARGET ("TARGET.XXXXXX").
std::size_t unfinished_beside(const fs::path &target)
{
    std::size_t n = 0;
    const std::string prefix = target.filename().string() + ".";
    for (const auto &name : entries_of(target.parent_path()))
        n += name.rfind(prefix, 0) == 0 && name != prefix + "lock";
    return n;
}

TEST(Killed, SetCfgValueLeavesTheOldOrTheNewStore)
{
    TempDir dir;
    const fs::path store = dir / "orlith.ini";
    ScopedEnv config("ORLITH_CONFIG", store.string());
    // A store large enough that a write takes a while.
    std::string others = "# the installation's settings\n";
    for (int i = 0; i < 3000; ++i)
        others += "[Section " + std::to_string(i % 50) + "]\nvalue " + std::to_string(i) +
                  "=" + std::string(40, 'v') + "\n";
    const std::string with_old = others + "[Target]\nChanging=old value\n";
    const std::string with_new = others + "[Target]\nChanging=the new value\n";
    write_file(store, with_old);

    kill_at_random_moments(
        [] {
            if (set_cfg_value("Target", "Changing", "the new value") != 0 ||
                set_cfg_value("Target", "Changing", "old value") != 0)
                ::_exit(1);
        },
        [&](int trial) {
            ASSERT_TRUE(fs::exists(store)) << "trial " << trial << ": the store is missing";
            const std::string now = read_file(store);
            ASSERT_TRUE(now == with_old || now == with_new)
                << "trial " << trial << ": " << now.size() << " bytes, neither version";
            char buffer[32];
            ASSERT_NE(get_cfg_value("target", "changing", buffer, sizeof buffer, nullptr), nullptr);
        });
    // The kills came in the middle of writes, and a killed writer's lock is
    // gone with it: the next write goes through.
    EXPECT_GT(unfinished_beside(store), 0u);
    ASSERT_EQ(set_cfg_value("Target", "Changing", "the new value"), 0);
    EXPECT_EQ(read_file(store), with_new);
}

class KilledModes : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir / "home";
    fs::path dvipsrc = home / ".dvipsrc";
    ScopedEnv home_env{"HOME", home.string()};
    ScopedEnv drive{"HOMEDRIVE", std::nullopt}, path{"HOMEPATH", std::nullopt};
    ScopedEnv config{"ORLITH_CONFIG", (dir / "orlith.ini").string()};

    KilledModes() { fs::create_directories(home); }

    static int store_mode(const char *name, int dpi)
    {
        char *mode_name = const_cast<char *>(name);
        char description[] = "";
        const metafont_mode mode = {mode_name, description, dpi, dpi};
        return set_metafont_mode(&mode);
    }
};

TEST_F(KilledModes, SetMetafontModeLeavesTheOldOrTheNewDvipsrc)
{
    std::string others;
    for (int i = 0; i < 20000; ++i)
        others += "% option line " + std::to_string(i) + " of the user's dvips setup\n";
    const std::string with_cx = "M cx\nD 300\n" + others + "M cx\n";
    const std::string with_ljfour = "M ljfour\nD 600\n" + others + "M ljfour\n";
    write_file(dvipsrc, with_cx);

    kill_at_random_moments(
        [] {
            if (store_mode("ljfour", 600) != 0 || store_mode("cx", 300) != 0)
                ::_exit(1);
        },
        [&](int trial) {
            ASSERT_TRUE(fs::exists(dvipsrc)) << "trial " << trial << ": .dvipsrc is missing";
            const std::string now = read_file(dvipsrc);
            ASSERT_TRUE(now == with_cx || now == with_ljfour)
                << "trial " << trial << ": " << now.size() << " bytes, begins "
                << now.substr(0, 20);
        });
    EXPECT_GT(unfinished_beside(dvipsrc), 0u);
    ASSERT_EQ(store_mode("ljfour", 600), 0);
    EXPECT_EQ(read_file(dvipsrc), with_ljfour);
}

// Without a .dvipsrc the first mode creates it: killed at any moment, there
// is no file (as before) or the complete new one.
TEST_F(KilledModes, CreatingDvipsrcLeavesNoneOrTheWholeFile)
{
    const int one = microseconds_for_one([] { return store_mode("cx", 300); });
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, std::max(2 * one, 1000));
    int created = 0;
    for (int trial = 0; trial < trials; ++trial) {
        fs::remove(dvipsrc);
        const pid_t child = fork_running([] { return store_mode("cx", 300) == 0 ? 0 : 1; });
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        const ChildEnd end = wait_for(child);
        ASSERT_TRUE(!end.exited || end.status == 0) << "the mode could not be stored";
        if (fs::exists(dvipsrc)) {
            ++created;
            ASSERT_EQ(read_file(dvipsrc), "M cx\n") << "trial " << trial;
        }
    }
    // Some kills came before the file was in place, some after.
    EXPECT_GT(created, 0);
    EXPECT_LT(created, trials);
}

} // namespace
