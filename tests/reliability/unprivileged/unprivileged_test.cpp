// Cases that only mean something when file permissions bind the process.
// ctest runs this program through as_unprivileged.sh: as the user itself, or
// as the unprivileged user 65534 when that is root (as in CI).
#include "orlith.h"
#include "reliability_support.h"

using namespace orlith::test;

namespace {

class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (running_as_root())
            GTEST_SKIP() << "permissions do not bind root: run through as_unprivileged.sh";
    }
};

// ---------------------------------------------------------------------------
// The store: a write the user may not make fails with -1 and the system's
// message, and changes nothing.
// ---------------------------------------------------------------------------

class UnwritableStore : public Unprivileged {};

TEST_F(UnwritableStore, EveryWayOfNotBeingAllowedFailsAndChangesNothing)
{
    TempDir dir;
    const fs::path store_dir = dir / "etc";
    const fs::path store = store_dir / "orlith.ini";
    const std::string before = "# settings\n[S]\nA=1\n";
    struct Case {
        std::string what;
        std::function<void()> arrange;
        std::string subject; // the path the message names
    } cases[] = {
        {"a store file the user may not write",
         [&] { ::chmod(store.c_str(), 0444); }, store.string()},
        {"a directory the user may not write, with the lock file there",
         [&] {
             write_file(store_dir / "orlith.ini.lock", "");
             ::chmod(store_dir.c_str(), 0555);
         },
         store.string()},
        {"a directory the user may not write, without the lock file",
         [&] { ::chmod(store_dir.c_str(), 0555); }, store.string() + ".lock"},
        {"a lock file the user may not open",
         [&] {
             write_file(store_dir / "orlith.ini.lock", "");
             ::chmod((store_dir / "orlith.ini.lock").c_str(), 0444);
         },
         store.string() + ".lock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(dir.path(), fs::perms::owner_all);
        if (fs::exists(store_dir))
            fs::permissions(store_dir, fs::perms::owner_all);
        fs::remove_all(store_dir);
        write_file(store, before);
        c.arrange();
        // The lock file beside the store belongs to every writer; whether
        // the attempt left one is not a change to the store.
        const auto without_lock = [&] {
            auto names = entries_of(store_dir);
            names.erase(std::remove(names.begin(), names.end(), "orlith.ini.lock"), names.end());
            return names;
        };
        const auto entries_before = without_lock();
        ScopedEnv config("ORLITH_CONFIG", store.string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(set_cfg_value("S", "A", "2"), -1);
        EXPECT_EQ(set_cfg_value("New", "B", "3"), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string message = "\n" + c.subject + ": Permission denied\n";
        EXPECT_EQ(err, message + message);
        EXPECT_EQ(read_file(store), before);
        EXPECT_EQ(without_lock(), entries_before);
        char buffer[8];
        EXPECT_STREQ(get_cfg_value("S", "A", buffer, sizeof buffer, nullptr), "1");
        fs::permissions(store_dir, fs::perms::owner_all);
    }
}

TEST_F(UnwritableStore, AStoreWhoseDirectoryCannotBeMade)
{
    TempDir dir;
    fs::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    const fs::path store = dir / "locked" / "etc" / "orlith" / "orlith.ini";
    ScopedEnv config("ORLITH_CONFIG", store.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_cfg_value("S", "A", "1"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n" + store.parent_path().string() + ": Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
    ::chmod((dir / "locked").c_str(), 0755);
}

// ---------------------------------------------------------------------------
// Directories the user may not read or enter, inside a "//" tree.
// ---------------------------------------------------------------------------

class UnreadableTree : public Unprivileged {};

TEST_F(UnreadableTree, SearchesPassThemByAndFindWhatIsReachable)
{
    TempDir dir;
    const fs::path t = dir / "tree";
    write_file(t / "closed" / "x.tex", "%\n");     // mode 0: no listing, no entering
    write_file(t / "closed" / "only.tex", "%\n");
    write_file(t / "listonly" / "sub" / "y.tex", "%\n"); // r--: listed, not entered
    write_file(t / "enteronly" / "z.tex", "%\n");  // --x: entered, not listed
    write_file(t / "enteronly" / "below" / "w.tex", "%\n");
    write_file(t / "open" / "x.tex", "%\n");
    ::chmod((t / "closed").c_str(), 0);
    ::chmod((t / "listonly").c_str(), 0444);
    ::chmod((t / "enteronly").c_str(), 0111);
    ScopedEnv config("ORLITH_CONFIG", (dir / "orlith.ini").string());
    const std::string base = t.string();
    struct Case {
        std::string search_path, name;
        std::optional<std::string> found;
    } cases[] = {
        {base + "//", "x.tex", base + "/open/x.tex"},
        {base + "//", "only.tex", std::nullopt},
        {base + "//", "y.tex", std::nullopt},
        {base + "//", "z.tex", base + "/enteronly/z.tex"},
        {base + "//", "w.tex", std::nullopt},
        {base + "/enteronly//", "z.tex", base + "/enteronly/z.tex"},
        {base + "/enteronly/below//", "w.tex", base + "/enteronly/below/w.tex"},
        {base + "/closed//", "x.tex", std::nullopt},
        {base + "/closed;" + base + "/open", "x.tex", base + "/open/x.tex"},
        {base + "//closed//", "x.tex", std::nullopt},
        {base + "//", "closed", base + "/closed"}, // the directory itself is there
    };
    testing::internal::CaptureStderr();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search_path + " " + c.name);
        char result[ORLITH_PATH_BUFFER];
        const int found = find_file(c.name.c_str(), c.search_path.c_str(), result);
        EXPECT_EQ(found, c.found ? 1 : 0);
        if (found && c.found) {
            EXPECT_EQ(std::string(result), *c.found);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char *d : {"closed", "listonly", "enteronly"})
        ::chmod((t / d).c_str(), 0755);
}

// ---------------------------------------------------------------------------
// A workspace the step has made impossible to clean up: the generator
// reports every failure, exits with the status of the run, and does not
// crash.
// ---------------------------------------------------------------------------

class StuckWorkspace : public GeneratorTest {
protected:
    void SetUp() override
    {
        if (running_as_root())
            GTEST_SKIP() << "permissions do not bind root: run through as_unprivileged.sh";
    }

    void unlock_workspaces() const
    {
        for (const auto &name : root.tmp_entries()) {
            const fs::path ws = root.tmp() / name;
            fs::permissions(ws, fs::perms::owner_all);
            fs::remove_all(ws);
        }
    }
};

TEST_F(StuckWorkspace, FilesThatCannotBeRemovedAreReported)
{
    struct Case {
        std::string what, virmf;
        std::string message; // the run's own message
    } cases[] = {
        {"a step that succeeds and locks the workspace",
         "echo tfm > \"$4.tfm\"; echo log > \"$4.log\"; chmod 0500 .\n", "cmr10.tfm: Permission denied\n"},
        {"a step that fails and locks the workspace",
         "echo log > \"$4.log\"; chmod 0500 .; exit 3\n",
         "METAFONT failed for some reason on cmr10!\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        script("virmf", c.virmf);
        const RunResult r = generator("Kilnmetric", {"--quiet", "-D", "out", "cmr10"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
        const auto left = root.tmp_entries();
        ASSERT_EQ(left.size(), 1u);
        const std::string ws = (root.tmp() / left[0]).string();
        EXPECT_NE(r.err.find(ws + "/cmr10.log: Permission denied\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(ws + ": Directory not empty\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(root.work() / "out" / "cmr10.tfm"));
        unlock_workspaces();
    }
}

// ---------------------------------------------------------------------------
// A home directory longer than the library's 260-byte path buffer is still
// the user's home: .dvipsrc goes there, never into another directory (the
// file system root, where a user may not write and root must not).
// ---------------------------------------------------------------------------

TEST_F(Unprivileged, ALongHomeDirectoryKeepsItsDvipsrc)
{
    TempDir dir;
    const fs::path home = dir / std::string(200, 'h') / std::string(100, 'i');
    fs::create_directories(home);
    ScopedEnv env("HOME", home.string()), drive("HOMEDRIVE", std::nullopt),
        path("HOMEPATH", std::nullopt), config("ORLITH_CONFIG", (dir / "orlith.ini").string());
    char name[] = "ljfour", description[] = "";
    const metafont_mode mode = {name, description, 600, 600};
    EXPECT_EQ(set_metafont_mode(&mode), 0);
    EXPECT_EQ(read_file(home / ".dvipsrc"), "M ljfour\n");
}

} // namespace
