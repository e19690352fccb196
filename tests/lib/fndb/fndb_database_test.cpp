// The loaded database: handles, path resolution, the tree walk, and the
// index, whose every answer must be the walk's.
#include "fndb_database.h"
#include "fndb_file.h"
#include "fndb_format.h"
#include "fndb_scan.h"
#include "fndb_tree.h"
#include "fndb_writer.h"
#include "platform/mapping.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace orlith::fndb;

namespace {

// A directory of a tree to be written as a database.
using Dir = DirectoryToWrite;

// The text of TREE, each directory's entries in the name order.
std::string text_of(Dir tree)
{
    put_in_name_order(tree);
    return database_text(tree);
}

FndbDatabase load(Dir tree, const std::string &root, IndexUse use,
                  FndbTree::FileList list = FndbTree::FileList::now)
{
    const std::string text = text_of(std::move(tree));
    FndbTree loaded;
    EXPECT_TRUE(loaded.read(text, root, list));
    return FndbDatabase(std::move(loaded), use);
}

// The database as the library loads it from texmf.fndb and the index file
// orlith-mkfndb writes beside it: both written to a temporary folder, the
// index mapped back.  Its look-ups read their entries and names from the
// file, unless READING leaves that to what pays (on these small trees:
// nothing, so they touch the mapping).
FndbDatabase load_mapped(Dir tree, const std::string &root,
                         FileReading reading = FileReading::always)
{
    const std::string text = text_of(std::move(tree));
    // A folder of this call's own: test programs run side by side.
    const orlith::test::TempDir folder;
    const auto &dir = folder.path();
    const std::string database = (dir / "texmf.fndb").string();
    const std::string index_path = database + std::string(index_suffix);
    std::ofstream(database, std::ios::binary) << text;
    const auto source = orlith::sys::file_identity(database.c_str());
    EXPECT_TRUE(source.has_value());
    FndbTree read;
    EXPECT_TRUE(read.read(text, root));
    const auto index = FndbIndex::build(read);
    EXPECT_TRUE(index);
    std::FILE *out = std::fopen(index_path.c_str(), "wb");
    EXPECT_TRUE(out && write_index_file(out, read, *index, *source));
    std::fclose(out);
    const char *why = nullptr;
    auto mapped = open_index_file(index_path.c_str(), database.c_str(), root, why, reading);
    EXPECT_TRUE(mapped.has_value()) << why;
    // The mapping stays valid after the files go (POSIX); on Windows a mapped
    // file cannot be removed, and the folder's removal fails quietly.
    if (!mapped)
        return FndbDatabase(FndbTree{}, IndexUse::never);
    return FndbDatabase(std::move(mapped->tree), std::move(mapped->index));
}

struct Answer {
    int found = 0;
    std::string path;
    bool operator==(const Answer &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Answer &a)
{
    return out << a.found << " '" << a.path << "'";
}

Answer walk(FndbDatabase &db, const std::string &candidate)
{
    char result[260];
    std::memset(result, 0, sizeof result);
    Answer a;
    a.found = db.walk_tree(candidate, result);
    if (a.found)
        a.path = result;
    return a;
}

// The scan's answer; found is -1 when it declines the form (as the index
// does: several "//", a path after the "//").
Answer scanned(FndbDatabase &db, const std::string &candidate)
{
    char result[260];
    std::memset(result, 0, sizeof result);
    const auto found = db.search_tree_by_scan(candidate, result);
    return found ? Answer{*found, *found ? std::string(result) : std::string()} : Answer{-1, ""};
}

// The small tree of the format's description, and a few more.
Dir example()
{
    Dir tfm{"tfm", {"cmr10.tfm", "cmr12.tfm"}, {}};
    Dir cm{"cm", {"cmr10.mf"}, {}};
    Dir fonts{"fonts", {}, {tfm, Dir{"source", {}, {cm}}}};
    Dir plain{"plain", {"plain.tex"}, {}};
    Dir tex{"tex", {"plain.tex"}, {plain}};
    return Dir{"texmf", {"README"}, {fonts, tex}};
}

TEST(FndbDatabase, LookupAndResolution)
{
    auto db = load(example(), "/opt/texmf", IndexUse::never);
    char out[260];
    const int root = FndbDatabase::root_handle;
    struct Case {
        const char *path;
        int found;
        const char *output; // null: not checked
    } cases[] = {
        {"README", 1, "/opt/texmf/README"},
        {"fonts/tfm/cmr10.tfm", 1, "/opt/texmf/fonts/tfm/cmr10.tfm"},
        // Names compare without regard to case; the output keeps the
        // caller's spelling below the handle's node.
        {"FONTS/Tfm/CMR10.TFM", 1, "/opt/texmf/FONTS/Tfm/CMR10.TFM"},
        {"fonts\\tfm\\cmr12.tfm", 1, "/opt/texmf/fonts\\tfm\\cmr12.tfm"},
        {"fonts//tfm/cmr12.tfm", 1, nullptr},         // empty components skipped
        {"/opt/texmf/fonts/tfm/cmr10.tfm", 1, "/opt/texmf/fonts/tfm/cmr10.tfm"},
        {"/OPT/TeXmf/fonts/tfm/cmr10.tfm", 1, "/opt/texmf/fonts/tfm/cmr10.tfm"},
        {"/opt/texmf\\fonts/tfm/cmr10.tfm", 1, nullptr}, // either separator after the root
        {"\\opt\\texmf/fonts/tfm/cmr10.tfm", 0, nullptr}, // the root spelled with backslashes
        {"/opt/texmfx/fonts/tfm/cmr10.tfm", 0, nullptr},  // a sibling of the root
        {"/opt/texm/fonts/tfm/cmr10.tfm", 0, nullptr},
        {"/elsewhere/README", 0, nullptr},
        {"fonts/tfm/cmr11.tfm", 0, nullptr},
        {"fonts/tfm", 0, nullptr}, // a directory is no file of the tree
        {"c:README", 0, nullptr},  // a drive without a separator is relative
    };
    for (const auto &c : cases) {
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(db.lookup(root, c.path, out), c.found) << c.path;
        if (c.found && c.output) {
            EXPECT_STREQ(out, c.output) << c.path;
        }
        EXPECT_EQ(db.lookup(root, c.path, nullptr), c.found) << c.path;
    }

    // Resolution counts from the handle's node.
    const int fonts = db.open_dir(root, "fonts");
    ASSERT_GE(fonts, 0);
    EXPECT_EQ(db.lookup(fonts, "tfm/cmr10.tfm", out), 1);
    EXPECT_STREQ(out, "/opt/texmf/fonts/tfm/cmr10.tfm");
    // An absolute path counts by its remainder, from the handle's node too.
    EXPECT_EQ(db.lookup(fonts, "/opt/texmf/tfm/cmr10.tfm", nullptr), 1);
    EXPECT_EQ(db.open_dir(root, "/opt/texmf/"), 2); // the root node itself
    db.close_handle(2);
    db.close_handle(fonts);
    EXPECT_EQ(db.handles_in_use(), 1);
}

TEST(FndbDatabase, HandleTable)
{
    Dir root{"r", {}, {Dir{"a", {}, {}}, Dir{"b", {}, {}}, Dir{"c", {}, {}}}};
    auto db = load(root, "/r", IndexUse::never);
    // Fill every slot but the root's.
    std::vector<int> held;
    for (int i = 1; i < handle_slots; ++i) {
        held.push_back(db.new_handle(0));
        EXPECT_EQ(held.back(), i); // the lowest free slot
    }
    EXPECT_EQ(db.new_handle(0), -1);
    EXPECT_EQ(db.open_dir(0, "a"), -1);
    // The table is full: the first subdirectory is passed over.
    EXPECT_EQ(db.next_child(0), -1);
    db.close_handle(held[41]);
    const int child = db.next_child(0);
    EXPECT_EQ(child, 42);
    EXPECT_EQ(db.lookup(child, "", nullptr), 0);
    std::string path;
    db.node_path(db.tree().node(0).subdirectories + 1, path);
    EXPECT_EQ(path, "/r/b");
    // Closing a free or impossible slot does nothing.
    db.close_handle(-1);
    db.close_handle(100);
    db.close_handle(child);
    db.close_handle(child);
    EXPECT_EQ(db.next_child(-5), -1);
}

TEST(FndbDatabase, TreeSearchRules)
{
    auto db = load(example(), "/opt/texmf", IndexUse::never);
    struct Case {
        const char *candidate;
        Answer expected;
    } cases[] = {
        {"/opt/texmf//cmr10.tfm", {1, "/opt/texmf/fonts/tfm/cmr10.tfm"}},
        {"/opt/texmf//CMR10.TFM", {1, "/opt/texmf/fonts/tfm/CMR10.TFM"}},
        {"/OPT/TEXMF//README", {1, "/opt/texmf/README"}},
        // Stored order, preorder: tex/plain.tex before tex/plain/plain.tex.
        {"/opt/texmf//plain.tex", {1, "/opt/texmf/tex/plain.tex"}},
        {"/opt/texmf/tex/plain//plain.tex", {1, "/opt/texmf/tex/plain/plain.tex"}},
        {"/opt/texmf/fonts//plain.tex", {0, ""}},
        // A relative part is counted from the root, and is looked for at any
        // depth below it.
        {"tfm//cmr12.tfm", {1, "/opt/texmf/fonts/tfm/cmr12.tfm"}},
        {"source//cmr10.mf", {1, "/opt/texmf/fonts/source/cm/cmr10.mf"}},
        {"//README", {1, "/opt/texmf/README"}},
        // So is the remainder of an absolute part that does not lead there
        // from the root.
        {"/opt/texmf/cm//cmr10.mf", {1, "/opt/texmf/fonts/source/cm/cmr10.mf"}},
        {"/opt/texmfx//README", {0, ""}},
        {"\\opt\\texmf//README", {0, ""}},
        // Several "//".
        {"/opt/texmf//source//cmr10.mf", {1, "/opt/texmf/fonts/source/cm/cmr10.mf"}},
        {"/opt/texmf//tfm//cmr10.mf", {0, ""}},
        {"/opt/texmf//cm/cmr10.mf", {1, "/opt/texmf/fonts/source/cm/cmr10.mf"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(walk(db, c.candidate), c.expected) << c.candidate;
        EXPECT_EQ(db.handles_in_use(), 1) << c.candidate;
        // Again: each search starts at the root's first subdirectory.
        EXPECT_EQ(walk(db, c.candidate), c.expected) << c.candidate;
    }
}

TEST(FndbDatabase, HandleLimitBoundsTheDepth)
{
    // A chain of directories, each holding f and g; g only at depth 98
    // (the deepest the walk reaches from the root: the root's handle, the
    // handle on the directory "//" names, and one for each level below).
    Dir leaf{"d", {"f"}, {}};
    for (int depth = 119; depth >= 1; --depth) {
        Dir up{"d", {"f"}, {}};
        if (depth == 98 || depth == 99)
            up.files.push_back(depth == 98 ? "g" : "h");
        up.subdirectories.push_back(std::move(leaf));
        leaf = std::move(up);
    }
    Dir root{"r", {}, {std::move(leaf)}};
    auto walked = load(root, "/r", IndexUse::never);
    auto indexed = load(root, "/r", IndexUse::always);
    auto mapped = load_mapped(root, "/r");
    std::string at98 = "/r";
    for (int i = 0; i < 98; ++i)
        at98 += "/d";
    EXPECT_EQ(walk(walked, "/r//g"), (Answer{1, at98 + "/g"}));
    EXPECT_EQ(walk(walked, "/r//h"), (Answer{0, ""}));
    // A relative part of one level: one more level can be reached.
    EXPECT_EQ(walk(walked, "d//h"), (Answer{1, at98 + "/d/h"}));
    char result[260];
    for (const char *candidate : {"/r//g", "/r//h", "d//h", "d/d//h", "//h"}) {
        const Answer expected = walk(walked, candidate);
        Answer got;
        const auto found = indexed.search_tree_by_index(candidate, result);
        ASSERT_TRUE(found.has_value()) << candidate;
        got.found = *found;
        if (got.found)
            got.path = result;
        EXPECT_EQ(got, expected) << candidate;
        EXPECT_EQ(scanned(walked, candidate), expected) << candidate;
        const int found_mapped = mapped.search_tree(candidate, result);
        EXPECT_EQ((Answer{found_mapped, found_mapped ? std::string(result) : ""}), expected)
            << candidate;
    }
}

// Many "//" parts over names that repeat down a chain: each node is walked
// at most once for each rest of the candidate, so that the search ends at
// once, with the answer of the full walk.
TEST(FndbDatabase, ManyRecursivePartsWalkEachNodeOncePerRest)
{
    Dir leaf{"a", {"x"}, {}};
    for (int depth = 39; depth >= 1; --depth) {
        Dir up{"a", depth == 30 ? std::vector<std::string>{"y"} : std::vector<std::string>{}, {}};
        up.subdirectories.push_back(std::move(leaf));
        leaf = std::move(up);
    }
    auto db = load(Dir{"r", {}, {std::move(leaf)}}, "/r", IndexUse::never);
    std::string parts, at30 = "/r", at40;
    for (int i = 0; i < 20; ++i)
        parts += "//a";
    for (int i = 0; i < 30; ++i)
        at30 += "/a";
    at40 = at30 + "/a/a/a/a/a/a/a/a/a/a";
    struct Case {
        std::string candidate;
        Answer expected;
    } cases[] = {
        {"/r" + parts + "//absent", {0, ""}},
        {"/r" + parts + "//x", {1, at40 + "/x"}},
        {"/r" + parts + "//y", {1, at30 + "/y"}},
        {"/r" + parts + "/b//x", {0, ""}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(walk(db, c.candidate), c.expected) << c.candidate;
        EXPECT_EQ(db.handles_in_use(), 1) << c.candidate;
    }
}

// Random trees with many similar names, names that differ only in case,
// deep chains and long paths; every candidate of the forms the index answers
// gets the walk's answer.
class RandomTree {
public:
    explicit RandomTree(unsigned seed) : random_(seed) {}

    Dir make(int directories, int max_depth)
    {
        Dir root{"root", {}, {}};
        std::vector<std::pair<Dir *, int>> all{{&root, 0}};
        for (int i = 0; i < directories; ++i) {
            // Prefer deep parents now and then to make chains.
            auto &[parent, depth] = all[pick(all.size())];
            if (depth >= max_depth)
                continue;
            parent->subdirectories.push_back(Dir{dir_name(), {}, {}});
            for (int f = pick(5); f > 0; --f)
                parent->subdirectories.back().files.push_back(file_name());
            // Pointers into vectors move when they grow: rebuild the list.
            all.clear();
            collect(root, 0, all);
        }
        for (int f = pick(4); f > 0; --f)
            root.files.push_back(file_name());
        return root;
    }

    std::string file_name()
    {
        static const char *names[] = {"cmr10.tfm", "CMR10.tfm", "cmr10.TFM", "cmr12.tfm", "cmbx10.tfm",
                                      "plain.tex", "README",    "readme",    "a",         "A",
                                      "_a",        "a_",        "b.sty",     "B.sty",     "x"};
        if (pick(20) == 0)
            return std::string(40 + pick(9), 'l'); // long names for the length limit
        return names[pick(std::size(names))];
    }

    std::string dir_name()
    {
        static const char *names[] = {"fonts", "Fonts", "FONTS", "tfm", "TFM", "tex",
                                      "a",     "A",     "b",     "_",   "cm",  "public"};
        if (pick(25) == 0)
            return std::string(30 + pick(15), 'D');
        return names[pick(std::size(names))];
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    static void collect(Dir &dir, int depth, std::vector<std::pair<Dir *, int>> &all)
    {
        all.push_back({&dir, depth});
        for (auto &sub : dir.subdirectories)
            collect(sub, depth + 1, all);
    }

    std::mt19937 random_;
};

// Heads for candidates in T: nothing, the root in several spellings, and
// relative and absolute paths made from the tree's own directories.
std::vector<std::string> heads_in(const FndbTree &t, const std::string &root, RandomTree &random)
{
    std::vector<std::string> heads = {"", root, root + "/", "/elsewhere", root + "x"};
    std::string upper = root;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    heads.push_back(upper);
    for (int i = 0; i < 40; ++i) {
        std::uint32_t node = static_cast<std::uint32_t>(random.pick(t.node_count()));
        std::string relative;
        for (int levels = 1 + static_cast<int>(random.pick(3)); levels > 0 && node != 0;
             --levels, node = t.node(node).parent)
            relative = std::string(t.name(node)) + (relative.empty() ? "" : (random.pick(4) ? "/" : "\\")) + relative;
        if (relative.empty())
            continue;
        if (random.pick(3) == 0)
            relative[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(relative[0])));
        heads.push_back(relative);
        heads.push_back(root + "/" + relative);
    }
    return heads;
}

void compare_on(const Dir &tree, const std::string &root, RandomTree &random, int queries)
{
    auto walked = load(tree, root, IndexUse::never);
    auto indexed = load(tree, root, IndexUse::always);
    auto mapped = load_mapped(tree, root);
    auto touched = load_mapped(tree, root, FileReading::as_it_pays);
    // The file names left in the text, as the library reads them: the scan
    // and plain look-ups use them so, and nothing here lists them.
    auto later = load(tree, root, IndexUse::never, FndbTree::FileList::when_needed);
    const std::vector<std::string> heads = heads_in(walked.tree(), root, random);
    char result[260];
    int by_index = 0, found = 0;
    for (int q = 0; q < queries; ++q) {
        const std::string &head = heads[random.pick(heads.size())];
        const std::string name = random.pick(10) ? random.file_name() : "missing.tfm";
        const std::string candidate = head + "//" + name;
        const Answer expected = walk(walked, candidate);
        ASSERT_EQ(walked.handles_in_use(), 1);
        // The mapped index file answers as the text does, whether by its
        // index or by the walk over its arrays.
        std::memset(result, 0, sizeof result);
        const int mapped_found = mapped.search_tree(candidate, result);
        ASSERT_EQ((Answer{mapped_found, mapped_found ? std::string(result) : std::string()}),
                  expected) << "mapped, candidate " << candidate;
        const int touched_found = touched.search_tree(candidate, result);
        ASSERT_EQ((Answer{touched_found, touched_found ? std::string(result) : std::string()}),
                  expected) << "mapped and touched, candidate " << candidate;
        if (q % 8 == 0) {
            ASSERT_EQ(walk(mapped, candidate), expected) << "mapped walk, candidate " << candidate;
        }
        ASSERT_EQ(mapped.handles_in_use(), 1);
        std::memset(result, 0, sizeof result);
        const auto answer = indexed.search_tree_by_index(candidate, result);
        if (!answer)
            continue; // a form the walk answers alone (ROOT///NAME)
        const Answer got{*answer, *answer ? std::string(result) : std::string()};
        ASSERT_EQ(got, expected) << "candidate " << candidate;
        ASSERT_EQ(scanned(walked, candidate), expected) << "scan, candidate " << candidate;
        ASSERT_EQ(scanned(later, candidate), expected) << "scan of the text, candidate " << candidate;
        ASSERT_TRUE(mapped.search_tree_by_index(candidate, result).has_value()) << candidate;
        ++by_index;
        found += expected.found;
    }
    // Plain look-ups (elements without "//") in the mapped file too.
    for (int q = 0; q < queries / 4; ++q) {
        const std::string candidate =
            heads[random.pick(heads.size())] + "/" + (random.pick(10) ? random.file_name() : "x");
        char a[260], b[260];
        const int text_found = walked.lookup(FndbDatabase::root_handle, candidate, a);
        ASSERT_EQ(mapped.lookup(FndbDatabase::root_handle, candidate, b), text_found)
            << candidate;
        if (text_found) {
            ASSERT_STREQ(a, b) << candidate;
        }
        ASSERT_EQ(later.lookup(FndbDatabase::root_handle, candidate, b), text_found)
            << "names in the text, " << candidate;
        if (text_found) {
            ASSERT_STREQ(a, b) << candidate;
        }
    }
    EXPECT_FALSE(later.tree().files_listed());
    // The comparison means something only if the index answered most
    // queries, and both outcomes occurred.
    EXPECT_GT(by_index, queries * 3 / 4);
    EXPECT_GT(found, by_index / 10);
    EXPECT_LT(found, by_index);
}

TEST(FndbIndex, GivesTheWalksAnswerOnRandomTrees)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree random(seed);
        const Dir tree = random.make(300 + static_cast<int>(random.pick(400)), 12);
        compare_on(tree, seed % 3 ? "/r" : "C:/Tex/Root", random, 1500);
    }
}

TEST(FndbIndex, GivesTheWalksAnswerOnDeepTrees)
{
    // Deep enough that the handle table stops the walk, with paths short
    // enough that the result buffer does not.
    for (unsigned seed = 20; seed <= 23; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree random(seed);
        Dir chain{"a", {"cmr10.tfm"}, {}};
        for (int depth = 0; depth < 130; ++depth) {
            Dir up{random.pick(2) ? "a" : "b", {}, {}};
            if (random.pick(3) == 0)
                up.files.push_back(random.file_name());
            if (random.pick(4) == 0)
                up.subdirectories.push_back(random.make(3, 2));
            up.subdirectories.push_back(std::move(chain));
            chain = std::move(up);
        }
        Dir root{"r", {}, {std::move(chain)}};
        compare_on(root, "/t", random, 600);
    }
}

TEST(FndbIndex, GivesTheWalksAnswerNearTheBufferLimit)
{
    for (unsigned seed = 30; seed <= 33; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree random(seed);
        const Dir tree = random.make(250, 8);
        compare_on(tree, "/" + std::string(150 + seed, 'r'), random, 800);
    }
}

// Candidates the index cannot answer itself, several "//" or a directory
// part after the "//" (TeX Live's and Lua's searches), are first tested for
// the leaf anywhere below the head, which must never lose an answer the
// walk gives.
TEST(FndbDatabase, CandidatesTheIndexCannotAnswerGiveTheWalksAnswer)
{
    for (unsigned seed = 50; seed <= 55; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree random(seed);
        const Dir tree = random.make(300, 8);
        auto walked = load(tree, "/r", IndexUse::never);
        auto indexed = load(tree, "/r", IndexUse::always);
        const std::vector<std::string> heads = heads_in(walked.tree(), "/r", random);
        int found = 0;
        for (int q = 0; q < 600; ++q) {
            const std::string &head = heads[random.pick(heads.size())];
            std::string rest = random.dir_name();
            switch (random.pick(3)) {
            case 0: rest += "//" + random.file_name(); break;
            case 1: rest += "/" + random.file_name(); break;
            default: rest += "//" + random.dir_name() + "/" + random.file_name(); break;
            }
            const std::string candidate = head + "//" + rest;
            const Answer expected = walk(walked, candidate);
            char result[260] = {};
            const int got = indexed.search_tree(candidate, result);
            ASSERT_EQ((Answer{got, got ? std::string(result) : std::string()}), expected)
                << "candidate " << candidate;
            found += expected.found;
        }
        EXPECT_GT(found, 20); // both outcomes occurred
    }
}

// A database written by another tool need not keep the name order; the
// walk's binary search and its early exit then miss names, and the scan,
// which the first search of a process uses, must miss the same ones.
void shuffle(Dir &dir, std::mt19937 &random)
{
    std::shuffle(dir.files.begin(), dir.files.end(), random);
    std::shuffle(dir.subdirectories.begin(), dir.subdirectories.end(), random);
    for (auto &sub : dir.subdirectories)
        shuffle(sub, random);
}

TEST(FndbScan, GivesTheWalksAnswerOutOfTheNameOrder)
{
    for (unsigned seed = 40; seed <= 45; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree random(seed);
        Dir tree = random.make(300, 10);
        std::mt19937 random_order(seed);
        shuffle(tree, random_order);
        const std::string text = database_text(tree);
        FndbTree read, later;
        ASSERT_TRUE(read.read(text, "/r"));
        ASSERT_TRUE(later.read(text, "/r", FndbTree::FileList::when_needed));
        FndbDatabase walked(std::move(read), IndexUse::never);
        FndbDatabase scanned_later(std::move(later), IndexUse::never);
        const std::vector<std::string> heads = heads_in(walked.tree(), "/r", random);
        int found = 0;
        for (int q = 0; q < 1000; ++q) {
            const std::string candidate =
                heads[random.pick(heads.size())] + "//" + (random.pick(10) ? random.file_name() : "x");
            const Answer got = scanned(walked, candidate);
            if (got.found < 0)
                continue;
            ASSERT_EQ(got, walk(walked, candidate)) << candidate;
            ASSERT_EQ(scanned(scanned_later, candidate), got) << "names in the text, " << candidate;
            found += got.found;
        }
        EXPECT_GT(found, 50);
    }
}

// The scan of the text finds lines by their length and their bytes, so
// carriage returns before the line feeds, a file named like a directory's
// header line and a name in two cases in one directory must read as the
// reader reads them.
TEST(FndbScan, ReadsTheTextAsTheReaderDoes)
{
    const std::string text = "2 3 r\r\n"
                             "0 1 sub\r\n" // a file named like sub's header below
                             "A.TFM\n"
                             "a.tfm\r\n"
                             "0 1 sub\n"
                             "x.tfm\r\n"
                             "1 1 zz\r\n"
                             "a.tfm\n"
                             "0 1 deep\n"
                             "a.tfm\r\n";
    FndbTree read, later;
    ASSERT_TRUE(read.read(text, "/r"));
    ASSERT_TRUE(later.read(text, "/r", FndbTree::FileList::when_needed));
    FndbDatabase walked(std::move(read), IndexUse::never);
    FndbDatabase scanned_later(std::move(later), IndexUse::never);
    for (const char *candidate : {"/r//0 1 sub", "/r//a.tfm", "/r/sub//0 1 sub", "/r/sub//x.tfm",
                                  "/r/zz//A.tfm", "/r/zz/deep//a.tfm", "/r//a.tfm\r", "/r//"}) {
        SCOPED_TRACE(candidate);
        const Answer expected = walk(walked, candidate);
        EXPECT_EQ(scanned(scanned_later, candidate), expected);
        EXPECT_EQ(scanned(walked, candidate), expected);
    }
    // Every holder once per file of the name.
    const auto holders = [](const FndbTree &tree, std::string_view name) {
        std::vector<std::uint32_t> found;
        FndbScan(tree).for_each_holder(name, [&](std::uint32_t node) { found.push_back(node); });
        return found;
    };
    for (std::string_view name : {"0 1 sub", "a.tfm", "x.tfm", "1 1 zz", "deep"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(holders(scanned_later.tree(), name), holders(walked.tree(), name));
    }
    EXPECT_EQ(holders(scanned_later.tree(), "a.tfm").size(), 4u);
    EXPECT_EQ(holders(scanned_later.tree(), "0 1 sub").size(), 1u);
}

TEST(FndbIndex, WordAtATimeNameOrderIsTheNameOrder)
{
    // Bytes around the letters ('@', '[', '`', '{'), letters of both cases,
    // '_' and bytes above 127, in names of every length around a word.
    const std::string alphabet = std::string("@AZ[`az{_09.-") + "\x80\xc1\xda\xff";
    std::mt19937 random(5);
    const auto make = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return s;
    };
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = make(random() % 20);
        std::string b = random() % 3 ? a.substr(0, random() % (a.size() + 1)) + make(random() % 12)
                                     : make(random() % 20);
        if (random() % 4 == 0) // the same name in other case
            for (char &c : b = a)
                c = static_cast<char>(std::isalpha(static_cast<unsigned char>(c)) && random() % 2
                                          ? c ^ 0x20 : c);
        ASSERT_EQ(sign(compare_names_fast(a, b)), sign(compare_names(a, b))) << a << " / " << b;
        if (names_equal(a, b)) {
            ASSERT_EQ(folded_hash(a), folded_hash(b)) << a << " / " << b;
        }
    }
}

TEST(FndbIndex, DeclinesWhatItCannotAnswer)
{
    auto db = load(example(), "/opt/texmf", IndexUse::always);
    char result[260];
    // Forms the walk answers alone.
    EXPECT_FALSE(db.search_tree_by_index("/opt/texmf//source//cmr10.mf", result).has_value());
    EXPECT_FALSE(db.search_tree_by_index("/opt/texmf//cm/cmr10.mf", result).has_value());
    // search_tree falls back to the walk for them.
    EXPECT_EQ(db.search_tree("/opt/texmf//cm/cmr10.mf", result), 1);
    EXPECT_STREQ(result, "/opt/texmf/fonts/source/cm/cmr10.mf");

    // A tree out of the name order gets no index: the walk's binary search
    // and early exit would answer differently from it.
    FndbTree unsorted;
    ASSERT_TRUE(unsorted.read("0 3 r\nb\na\nc\n", "/r"));
    FndbDatabase out_of_order(std::move(unsorted), IndexUse::always);
    EXPECT_FALSE(out_of_order.search_tree_by_index("/r//a", result).has_value());
    EXPECT_EQ(out_of_order.search_tree("/r//c", result), 1);
    EXPECT_EQ(out_of_order.search_tree("/r//b", result), 0); // missed, as the walk misses it
}

} // namespace
