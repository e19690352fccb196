// Permissions that hold for any user, root included: workspaces are private
// (0700) whatever the umask; a result moved or copied into place is readable
// by every user (0644) and a directory made for it has its parent's mode, so
// that whoever makes a file first in a shared cache does not decide with
// their umask who may read it or make the next file there.
#include "platform/workspace.h"
#include "reliability_support.h"

using namespace orlith::test;

namespace {

const mode_t umasks[] = {0000, 0002, 0022, 0027, 0077};

class Modes : public GeneratorTest {
protected:
    // METAFONT's stand-in records the workspace's mode in the TFM file it
    // makes there.
    void SetUp() override { script("virmf", "stat -c %a . > \"$4.tfm\"\n"); }

    // Runs Kilnmetric under MASK with the workspace in TMPDIR and the
    // destination two levels below a directory "shared" of mode SHARED;
    // returns the destination path.
    fs::path make_under(mode_t mask, const std::string &tmpdir, mode_t shared = 0755)
    {
        fs::remove_all(root.work() / "shared");
        fs::create_directory(root.work() / "shared");
        EXPECT_EQ(::chmod((root.work() / "shared").c_str(), shared), 0);
        ScopedUmask scoped(mask);
        const RunResult r = generator("Kilnmetric", {"--quiet", "-D", "shared/tfm/new", "cmr10"},
                                      {{"TMPDIR", tmpdir}});
        EXPECT_EQ(r.status, 0) << r.err;
        return root.work() / "shared" / "tfm" / "new" / "cmr10.tfm";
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

TEST_F(Modes, ResultsAreReadableByAllAndDirectoriesTakeTheirParentsMode)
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
    // A private tree, a shared one and a shared cache (sticky, as /tmp).
    const mode_t shared_modes[] = {0700, 0755, 01777};
    for (const std::string &tmpdir : temporaries) {
        for (const mode_t mask : umasks) {
            for (const mode_t shared : shared_modes) {
                SCOPED_TRACE(tmpdir + ", umask " + std::to_string(mask) + ", parent mode " +
                             std::to_string(shared));
                const fs::path result = make_under(mask, tmpdir, shared);
                EXPECT_EQ(permissions_of(result), 0644u);
                EXPECT_EQ(permissions_of(result.parent_path()), shared);
                EXPECT_EQ(permissions_of(result.parent_path().parent_path()), shared);
                if (shared != 0700) {
                    if (const auto readable = readable_by_another_user(result)) {
                        EXPECT_TRUE(*readable) << "another user cannot read the result";
                    }
                }
                EXPECT_TRUE(fs::is_empty(tmpdir));
            }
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
        // Fresh: nothing in it but its owner's record.
        EXPECT_EQ(std::distance(fs::directory_iterator(path), fs::directory_iterator()), 1);
        EXPECT_TRUE(fs::is_regular_file(fs::path(path) / orlith::sys::workspace_record));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

} // namespace
