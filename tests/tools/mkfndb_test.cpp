// orlith-mkfndb and orlith-find, run as a user runs them: the database they
// write and read, their messages, failures and usage, and a real TeX tree
// whose every file the database answers as the disk search does.
#include "find_client.h"
#include "test_support.h"
#include "tool_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace orlith::test;

namespace {

class Mkfndb : public ::testing::Test {
protected:
    TestRoot installation;
    std::string root = installation.root().string();
    fs::path database = installation.root() / "orlith" / "config" / "texmf.fndb";
    std::string database_name = root + "/orlith/config/texmf.fndb"; // as the tool names it

    void SetUp() override { installation.write_store("[Orlith]\nRoot Directory=" + root + "\n"); }

    RunResult tool(const std::string &name, const std::vector<std::string> &args,
                   const std::string &cwd = {}) const
    {
        std::vector<std::string> argv{built_program(name)};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions o;
        o.env = installation.env();
        o.cwd = cwd;
        return run(argv, o);
    }
};

TEST_F(Mkfndb, WritesTheTreeInNameOrder)
{
    fs::remove_all(installation.root() / "orlith");
    for (const char *f : {"b.tex", "A.tex", "_x.tex", "a.sty", "Zdir/z.tex", "_d/d.tex"})
        write_file(installation.root() / f, "%\n");
    fs::create_directories(installation.root() / "adir");

    const RunResult r = tool("orlith-mkfndb", {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "orlith-mkfndb: wrote " + database_name + ": 6 directories, 7 files\n");
    EXPECT_EQ(r.err, "");
    // '_' sorts before the letters; case is folded; the database's own
    // directory is made first and belongs to the tree, and the database
    // lists itself.
    const std::string first = read_file(database);
    EXPECT_EQ(first, "4 4 root\n"
                     "_x.tex\na.sty\nA.tex\nb.tex\n"
                     "0 1 _d\nd.tex\n"
                     "0 0 adir\n"
                     "1 0 orlith\n0 1 config\ntexmf.fndb\n"
                     "0 1 Zdir\nz.tex\n");

    // Made again from the same tree, it is the same, and it replaces the old
    // one in one step: the old file's permissions stay and nothing is left
    // beside it.
    if (!on_windows) // permission bits are POSIX's
        fs::permissions(database, fs::perms(0640));
    const RunResult again = tool("orlith-mkfndb", {"--root", root + "/"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(database), first);
    if (!on_windows) {
        EXPECT_EQ(fs::status(database).permissions() & fs::perms::all, fs::perms(0640));
    }
    // A temporary version left by a run that was killed is not listed.
    write_file(database.string() + ".Xy12ab", "partial");
    ASSERT_EQ(tool("orlith-mkfndb", {}).status, 0);
    EXPECT_EQ(read_file(database), first);
    fs::remove(database.string() + ".Xy12ab");
    std::vector<std::string> beside;
    for (const auto &e : fs::directory_iterator(database.parent_path()))
        beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    // The lock that serialises runs stays, as the store's does.
    EXPECT_EQ(beside, (std::vector<std::string>{"texmf.fndb", "texmf.fndb.idx", "texmf.fndb.lock"}));
}

TEST_F(Mkfndb, LeavesOutNamesTheFormatCannotHold)
{
    const std::string name48(48, 'k'), name49(49, 'k');
    const std::string dir44(44, 'd');
    // What the format cannot hold; Windows takes no control characters in
    // file names.
    std::vector<std::string> left_out = {" blank"};
    if (!on_windows)
        left_out.insert(left_out.end(), {"fit/line\nfeed", "fit/ends\r"});
    write_file(installation.root() / "fit" / name48, "");
    for (const auto &name : left_out)
        write_file(installation.root() / (name == " blank" ? " blank/x.tex" : name), "");
    write_file(installation.root() / "fit" / name49, ""); // in the index alone
    write_file(installation.root() / dir44 / "one", ""); // "0 1 " + 44 = 48: fits
    // With 10 files its header would be 49 characters: it is listed as an
    // empty directory, its files left to the disk search.
    const std::string crowded = "c" + std::string(43, 'd');
    for (int i = 0; i < 10; ++i)
        write_file(installation.root() / crowded / std::to_string(i), "");
    // "0 0 " and 45 characters cannot be a line at all.
    const std::string dir45(45, 'e');
    write_file(installation.root() / dir45 / "x.tex", "");

    const RunResult r = tool("orlith-mkfndb", {});
    ASSERT_EQ(r.status, 0) << r.err;
    left_out.push_back(dir45);
    EXPECT_NE(r.err.find("orlith-mkfndb: leaving out the contents of " + root + "/" + crowded +
                         ": its line would be longer than 48 characters\n"),
              std::string::npos)
        << r.err;
    for (const std::string &left : left_out) {
        EXPECT_NE(r.err.find("orlith-mkfndb: leaving out " + root + "/" + left + ": "),
                  std::string::npos)
            << left << "\n"
            << r.err;
    }
    EXPECT_NE(r.out.find("(1 names too long for the text, in the index only) (" +
                         std::to_string(left_out.size() + 1) + " names left out)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find(name49), std::string::npos) << r.err;
    const std::string text = read_file(database);
    EXPECT_NE(text.find("\n" + name48 + "\n"), std::string::npos);
    EXPECT_NE(text.find("\n0 1 " + dir44 + "\none\n"), std::string::npos);
    EXPECT_EQ(text.find(name49), std::string::npos);
    EXPECT_NE(text.find("\n0 0 " + crowded + "\n"), std::string::npos);
    EXPECT_EQ(text.find(dir45), std::string::npos);

    // The database loads: what it holds is found through it, what was left
    // out on the disk.
    const RunResult found = tool("orlith-find", {"--path", root + "/fit//", name48, name49});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, root + "/fit/" + name48 + "\n" + root + "/fit/" + name49 + "\n");
}

// Names too long for the text's lines: the text leaves them out, as other
// readers of it expect, and the index lists them, so that the library finds
// them without a disk walk (the debug switch says when it walks) and gives
// the walk's answer.  Where two directories hold one, the database answers
// with the first in the name order, as for every other name (the walk takes
// the order the system lists directories in).  Without the index, the walk
// finds them.
TEST_F(Mkfndb, LongNamesAreFoundThroughTheIndexWithoutAWalk)
{
    const std::string pgf = "tikzlibrarydatavisualization.formats.functions.code.tex";
    const std::string tfm = "ec-" + std::string(48, 'x') + ".tfm";
    const std::string twice = "ec-" + std::string(48, 'y') + ".tfm";
    write_file(installation.root() / "tex" / "pgf" / pgf, "");
    write_file(installation.root() / "fonts" / "b" / tfm, "");
    write_file(installation.root() / "fonts" / "b" / twice, "");
    write_file(installation.root() / "fonts" / "a" / "sub" / twice, "");
    write_file(installation.root() / "tex" / "short.tex", "");
    installation.write_store("[Orlith]\nRoot Directory=" + root + "\n[orlith]\ndebug=true\n");
    const RunResult made = tool("orlith-mkfndb", {});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string text = read_file(database);
    for (const std::string &name : {pgf, tfm, twice})
        EXPECT_EQ(text.find(name), std::string::npos) << name;

    const std::string walked_answers =
        root + "/tex/pgf/" + pgf + "\n" + root + "/fonts/b/" + tfm + "\n" + root + "/tex/short.tex\n";
    const std::vector<std::string> args = {"--path", root + "//", pgf, tfm, "short.tex"};
    const RunResult indexed = tool("orlith-find", {"--path", root + "//", pgf, tfm, "short.tex", twice});
    EXPECT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_EQ(indexed.out, walked_answers + root + "/fonts/a/sub/" + twice + "\n");
    EXPECT_EQ(indexed.err.find("not found in fndb"), std::string::npos) << indexed.err;

    fs::remove(database.string() + ".idx");
    const RunResult walked = tool("orlith-find", args);
    EXPECT_EQ(walked.out, walked_answers);
    EXPECT_NE(walked.err.find(pgf + " not found in fndb"), std::string::npos) << walked.err;
    EXPECT_NE(walked.err.find(tfm + " not found in fndb"), std::string::npos) << walked.err;
}

TEST_F(Mkfndb, FollowsLinksButNotIntoLoops)
{
    if (on_windows)
        GTEST_SKIP() << "symbolic links: POSIX only";
    TempDir outside;
    write_file(outside / "e.tex", "");
    write_file(installation.root() / "tex" / "t.tex", "");
    fs::create_symlink("..", installation.root() / "tex" / "loop");
    fs::create_symlink(outside.path(), installation.root() / "ext");

    const RunResult r = tool("orlith-mkfndb", {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("leaving out the contents of " + root +
                         "/tex/loop: it leads back into a directory above it"),
              std::string::npos)
        << r.err;
    // The link is listed, as an empty directory: the walk does not go
    // through it again.
    const std::string text = read_file(database);
    EXPECT_NE(text.find("0 1 ext\ne.tex\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0 0 loop\n"), std::string::npos) << text;

    const RunResult found = tool("orlith-find", {"--path", root + "//", "e.tex", "t.tex"});
    EXPECT_EQ(found.out, root + "/ext/e.tex\n" + root + "/tex/t.tex\n");
}

TEST_F(Mkfndb, Progress)
{
    write_file(installation.root() / "a" / "b.tex", "");
    // Standard error is no terminal here: quiet unless asked.
    EXPECT_EQ(tool("orlith-mkfndb", {}).err, "");
    const RunResult r = tool("orlith-mkfndb", {"--progress"});
    EXPECT_EQ(r.status, 0);
    // The last progress line counts what was read: the root, a, orlith,
    // orlith/bin and orlith/config, and b.tex (the old database is not read
    // as part of the tree; the new one lists itself).
    EXPECT_NE(r.err.find("\rorlith-mkfndb: 5 directories, 1 files\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "orlith-mkfndb: wrote " + database_name + ": 5 directories, 2 files\n");
}

TEST_F(Mkfndb, Failures)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string store; // empty: the fixture's
        int status;
        std::string message;
    } cases[] = {
        {"no root anywhere", {}, "[TeX]\n", 1,
         "orlith-mkfndb: no root directory: give --root DIR or set"},
        {"a root that is not there", {"--root", root + "/none"}, "", 1,
         "orlith-mkfndb: cannot read directory " + root + "/none: No such file or directory\n"},
        {"a root that is a file", {"--root", root + "/file"}, "", 1,
         "orlith-mkfndb: " + root + "/file is not a directory\n"},
        {"an unknown option", {"--frobnicate"}, "", 2,
         unrecognized_option("orlith-mkfndb", "--frobnicate") +
             "\nTry 'orlith-mkfndb --help'.\n"},
        {"an option without its argument", {"--root"}, "", 2,
         option_needs_argument("orlith-mkfndb", "--root") + "\n"},
        {"an argument", {"extra"}, "", 2, "orlith-mkfndb: unexpected argument 'extra'\n"},
    };
    write_file(installation.root() / "file", "");
    for (const auto &c : cases) {
        if (!c.store.empty())
            installation.write_store(c.store);
        const RunResult r = tool("orlith-mkfndb", c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.what << ": " << r.err;
        installation.write_store("[Orlith]\nRoot Directory=" + root + "\n");
    }
    // The database's directory cannot be made: nothing half-written is left.
    fs::remove_all(installation.root() / "orlith");
    write_file(installation.root() / "orlith", "not a directory");
    const RunResult blocked = tool("orlith-mkfndb", {});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("exists but is not a directory"), std::string::npos) << blocked.err;
    // The library's fatal message, too, starts with the tool's name.
    EXPECT_EQ(blocked.err.rfind("orlith-mkfndb: ", 0), 0u) << blocked.err;

    const RunResult help = tool("orlith-mkfndb", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: orlith-mkfndb [--root DIR] [--progress]\n", 0), 0u);
}

// ---------------------------------------------------------------------------
// A real tree: Debian's TeX Live texmf-dist, through a link in a private root.

#ifndef _WIN32
const fs::path texmf_dist = "/usr/share/texlive/texmf-dist";

struct Identity {
    dev_t device;
    ino_t node;
    bool operator<(const Identity &o) const { return std::tie(device, node) < std::tie(o.device, o.node); }
    bool operator==(const Identity &o) const { return device == o.device && node == o.node; }
};

std::optional<Identity> identity(const fs::path &p)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

int compare_names(const std::string &a, const std::string &b)
{
    const auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? u + 32 : u;
    };
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string folded(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// Where each name is met first, in preorder, in the system's listing order
// (the disk search) or in the name order (the database).  At each directory
// its own entries come before anything below it.  Links to directories are
// followed, but not into a directory the walk is inside.
void first_places(const fs::path &dir, bool name_order, std::vector<Identity> &descent,
                  std::map<std::string, std::string> &first, std::set<std::string> &all_files)
{
    std::vector<fs::directory_entry> entries;
    for (const auto &e : fs::directory_iterator(dir))
        entries.push_back(e);
    if (name_order)
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            const auto x = a.path().filename().string(), y = b.path().filename().string();
            const int order = compare_names(x, y);
            return order != 0 ? order < 0 : x < y;
        });
    for (const auto &e : entries) {
        const std::string name = e.path().filename().string();
        const bool directory = e.is_directory(); // follows links
        if (!directory && e.exists())
            all_files.insert(name);
        // The database holds files only and folds their case; the disk
        // search takes any existing entry of the exact name.
        if (name_order ? !directory : e.exists())
            first.emplace(name_order ? folded(name) : name, e.path().string());
    }
    for (const auto &e : entries) {
        if (!e.is_directory())
            continue;
        const auto id = identity(e.path());
        if (id && std::find(descent.begin(), descent.end(), *id) != descent.end())
            continue;
        descent.push_back(*id);
        first_places(e.path(), name_order, descent, first, all_files);
        descent.pop_back();
    }
}

#endif

TEST_F(Mkfndb, RealTreeAnswersEveryFileAsTheDiskSearchDoes)
{
#ifdef _WIN32
    GTEST_SKIP() << "the tree is reached through a symbolic link and told apart by device and "
                    "inode numbers: POSIX only";
#else
    if (!fs::is_directory(texmf_dist))
        GTEST_SKIP() << texmf_dist << " is not installed";
    fs::create_symlink(texmf_dist, installation.root() / "texmf-dist");
    const RunResult made = tool("orlith-mkfndb", {});
    ASSERT_EQ(made.status, 0) << made.err;

    const fs::path tree = installation.root() / "texmf-dist";
    std::map<std::string, std::string> on_disk, in_database;
    std::set<std::string> names;
    {
        std::vector<Identity> descent{*identity(tree)};
        first_places(tree, false, descent, on_disk, names);
    }
    {
        std::vector<Identity> descent{*identity(tree)};
        std::set<std::string> unused;
        first_places(tree, true, descent, in_database, unused);
    }
    ASSERT_GT(names.size(), 1000u);

    // The database answers every file.  The disk search answers a sample
    // (each costs a walk of the whole tree, so the sample has a fixed size
    // whatever TeX Live packages are installed): names spread evenly over
    // the tree's and, apart, those that the two orders meet in different
    // places; the model of the listing order stands for it on the rest.
    constexpr std::size_t sample_size = 150;
    std::vector<std::string> all(names.begin(), names.end()), sample, differing;
    const std::size_t stride = std::max<std::size_t>(12, all.size() / sample_size);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (on_disk.at(all[i]) != in_database.at(folded(all[i])))
            differing.push_back(all[i]);
        else if (i % stride == 0)
            sample.push_back(all[i]);
    }
    const std::size_t differing_stride = std::max<std::size_t>(1, differing.size() / sample_size);
    for (std::size_t i = 0; i < differing.size(); i += differing_stride)
        sample.push_back(differing[i]);
    // The names go to the client in batches: a whole tree's names would
    // not fit on one command line.  EXPECTED_ERR gives what each name adds
    // to standard error.
    const auto find_all = [&](const std::vector<std::string> &which, const fs::path &store,
                              const auto &expected_err) {
        constexpr std::size_t batch = 2000;
        std::vector<std::string> answers;
        RunOptions options;
        options.env = installation.env({{"ORLITH_CONFIG", store.string()}});
        for (std::size_t start = 0; start < which.size(); start += batch) {
            const std::size_t end = std::min(which.size(), start + batch);
            std::vector<std::string> args{"-p", tree.string() + "//"};
            args.insert(args.end(), which.begin() + start, which.begin() + end);
            std::string err;
            for (std::size_t i = start; i < end; ++i)
                err += expected_err(which[i]);
            const FindRun r = run_find_client(args, options);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.answers.size(), end - start);
            answers.insert(answers.end(), r.answers.begin(), r.answers.end());
        }
        return answers;
    };
    const auto expected_disk = [&](const std::string &name) { return "1 " + on_disk.at(name); };
    // The database's first holder, spelled as asked, counts when that file
    // exists; otherwise the disk answers.
    const auto held = [&](const std::string &name) {
        return fs::exists(fs::path(in_database.at(folded(name))).parent_path() / name);
    };
    const auto expected_db = [&](const std::string &name) {
        const fs::path holder = fs::path(in_database.at(folded(name))).parent_path() / name;
        return held(name) ? "1 " + holder.string() : expected_disk(name);
    };

    // In debug mode every name the database does not answer says so.
    const auto fallback = [&](const std::string &name) {
        return held(name) ? std::string()
                          : name + " not found in fndb\nfound " + on_disk.at(name) + "\n";
    };
    installation.write_store("[Orlith]\nRoot Directory=" + root + "\n[orlith]\ndebug=true\n");
    const auto db = find_all(all, installation.store(), fallback);
    std::size_t same = 0;
    for (std::size_t i = 0; i < all.size() && i < db.size(); ++i) {
        EXPECT_EQ(db[i], expected_db(all[i])) << all[i];
        same += db[i] == expected_disk(all[i]);
    }
    // Only names held in several places, met first in different places by
    // the two orders, may differ.
    EXPECT_GE(same, all.size() - differing.size());

    write_file(installation.base() / "empty.ini", ""); // no root: the disk alone
    const auto disk = find_all(sample, installation.base() / "empty.ini",
                               [](const std::string &) { return std::string(); });
    for (std::size_t i = 0; i < sample.size() && i < disk.size(); ++i)
        EXPECT_EQ(disk[i], expected_disk(sample[i])) << sample[i];
#endif
}

} // namespace
