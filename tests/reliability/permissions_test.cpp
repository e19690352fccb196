// Permissions that hold for any user, root included: workspaces are private
// (0700) whatever the umask, and a result keeps the mode it was made with
// when it is moved or copied into place, so that a result in a shared tree
// is as readable as its maker's umask says, not as private as the workspace.
#include "platform.h"
#include "reliability_support.h"

using namespace orlith::test;

namespace {

const mode_t umasks[] = {0000, 0002, 0022, 0027, 0077};

class Modes : public GeneratorTest {
protected:
    // METAFONT's stand-in records the workspace's mode in the TFM file it
    // makes there.
    void SetUp() override { script("virmf", "stat -c %a . > \"$4.tfm\"\n"); }

    // Runs Kilnmetric under MASK with the workspace in TMPDIR; returns the
    // destination path.
    fs::path make_under(mode_t mask, const std::string &tmpdir)
    {
        fs::remove_all(root.work() / "shared");
        ScopedUmask scoped(mask);
        const RunResult r = generator("Kilnmetric", {"--quiet", "-D", "shared/tfm", "cmr10"},
                                      {{"TMPDIR", tmpdir}});
        EXPECT_EQ(r.status, 0) << r.err;
        return root.work() / "shared" / "tfm" / "cmr10.tfm";
    }

    // Whether user 65534 can read PATH; nothing when this process cannot act
    // as another user, or another user cannot reach the tree at all (a
    // private temporary directory).
    static std::optional<bool> readable_by_another_user(const fs::path &path)
    {
        if (!running_as_root() || !on_path("setpriv"))
            return std::nullopt;
        for (fs::path dir = path.parent_path(); !dir.empty() && dir != dir.root_path();
             dir = dir.parent_path())
            if (!(permissions_of(dir) & 0001))
                return std::nullopt;
        const RunResult r = run({"/bin/sh", "-c",
                                 "exec setpriv --reuid=65534 --regid=65534 --clear-groups cat \"$0\"",
                                 path.string()});
        return r.status == 0;
    }
};

TEST_F(Modes, WorkspacesArePrivateWhateverTheUmask)
{
    for (const mode_t mask : umasks) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const fs::path result = make_under(mask, tmp());
        EXPECT_EQ(read_file(result), "700\n");
    }
}

TEST_F(Modes, ResultsKeepTheModeTheyWereMadeWith)
{
    // The workspace on the destination's file system (a rename) and, where
    // there is one, on another (a copy).
    std::vector<std::string> temporaries = {tmp()};
    struct stat shm, base;
    std::optional<std::string> other;
    if (::stat("/dev/shm", &shm) == 0 && ::stat(root.base().c_str(), &base) == 0 &&
        shm.st_dev != base.st_dev) {
        char pattern[] = "/dev/shm/orlith-reliability-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        other = pattern;
        temporaries.push_back(*other);
    }
    // The tree is shared: other users may go through it.
    fs::permissions(root.base(), fs::perms(0755));
    fs::permissions(root.work(), fs::perms(0755));
    for (const std::string &tmpdir : temporaries) {
        for (const mode_t mask : umasks) {
            SCOPED_TRACE(tmpdir + ", umask " + std::to_string(mask));
            const fs::path result = make_under(mask, tmpdir);
            EXPECT_EQ(permissions_of(result), 0666u & ~mask);
            EXPECT_EQ(permissions_of(result.parent_path()), 0777u & ~mask);
            if (!(mask & 0044)) {
                if (const auto readable = readable_by_another_user(result)) {
                    EXPECT_TRUE(*readable) << "another user cannot read the result";
                }
            }
            EXPECT_TRUE(fs::is_empty(tmpdir));
        }
    }
    if (other)
        fs::remove_all(*other);
    else
        std::cout << "[   NOTE   ] no second file system (/dev/shm): the copy across was not tried\n";
}

// A name that appears between naming the workspace and creating it (another
// process, or an attacker's link) is never adopted.
TEST(WorkspaceNames, AnExistingPathIsNeverReused)
{
    TempDir dir;
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    for (const char *planted : {"directory", "link to a directory", "dangling link", "file"}) {
        SCOPED_TRACE(planted);
        const auto name = orlith::sys::name_workspace(dir.str(), "tfm");
        ASSERT_TRUE(name);
        const std::string kind = planted;
        if (kind == "directory")
            fs::create_directory(*name);
        else if (kind == "link to a directory")
            fs::create_directory_symlink(elsewhere, *name);
        else if (kind == "dangling link")
            fs::create_symlink(dir / "nowhere", *name);
        else
            write_file(*name, "x");
        std::string path = *name;
        ASSERT_TRUE(orlith::sys::create_workspace(path, "tfm"));
        EXPECT_NE(path, *name);
        EXPECT_EQ(permissions_of(path), 0700u);
        EXPECT_TRUE(fs::is_empty(path));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

} // namespace
