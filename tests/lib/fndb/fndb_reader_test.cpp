// The database reader: the format's rules, and databases that must fail to
// load without harm (too long lines, lying or negative counts, nesting a
// million levels deep).
#include "fndb_database.h"
#include "fndb_format.h"
#include "fndb_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orlith::fndb;

namespace {

// The small database of the format's description.
const std::string example = "2 1 texmf\n"
                            "README\n"
                            "1 0 fonts\n"
                            "0 2 tfm\n"
                            "cmr10.tfm\n"
                            "cmr12.tfm\n"
                            "0 1 tex\n"
                            "plain.tex\n";

// Whether TEXT loads; the reader listing the file names as it reads and
// leaving them for later must agree.
bool reads(const std::string &text)
{
    FndbTree listed, pending;
    const bool loads = listed.read(text, "/r");
    EXPECT_EQ(pending.read(text, "/r", FndbTree::FileList::when_needed), loads)
        << "the file names left for later";
    return loads;
}

// The library and orlith-mkfndb take the root directory value by this one
// rule: every trailing separator of either kind goes, nothing else.
TEST(FndbFormat, RootDirectoryValueLosesItsTrailingSeparators)
{
    const struct {
        std::string_view value, root;
    } cases[] = {
        {"/r", "/r"},          {"/r/", "/r"},   {"/r//", "/r"}, {"C:\\r\\", "C:\\r"},
        {"/r/\\/", "/r"},      {"/", ""},       {"", ""},       {"/a b/c", "/a b/c"},
        {"/r/./", "/r/."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(root_directory_string(c.value), c.root) << c.value;
}

TEST(FndbReader, ReadsTheTreeInFileOrder)
{
    FndbTree tree;
    ASSERT_TRUE(tree.read(example, "/opt/texmf"));
    ASSERT_EQ(tree.node_count(), 4u);
    const fndb_node &root = tree.node(FndbTree::root);
    EXPECT_EQ(tree.root_name(), "/opt/texmf"); // the name on the header line is ignored
    EXPECT_EQ(root.subdirectory_count, 2u);
    ASSERT_EQ(root.file_count, 1u);
    EXPECT_EQ(tree.file_name(root.files), "README");

    const std::uint32_t fonts = root.subdirectories, tex = root.subdirectories + 1;
    EXPECT_EQ(tree.name(fonts), "fonts");
    EXPECT_EQ(tree.name(tex), "tex");
    const std::uint32_t tfm = tree.node(fonts).subdirectories;
    EXPECT_EQ(tree.name(tfm), "tfm");
    EXPECT_EQ(tree.node(tfm).parent, fonts);
    EXPECT_EQ(tree.node(tfm).depth, 2u);
    ASSERT_EQ(tree.node(tfm).file_count, 2u);
    EXPECT_EQ(tree.file_name(tree.node(tfm).files + 1), "cmr12.tfm");
    EXPECT_EQ(tree.file_name(tree.node(tex).files), "plain.tex");

    // Preorder numbers and subtree ends follow the records' order.
    EXPECT_EQ(root.preorder, 0u);
    EXPECT_EQ(root.subtree_end, 4u);
    EXPECT_EQ(tree.node(fonts).preorder, 1u);
    EXPECT_EQ(tree.node(tfm).preorder, 2u);
    EXPECT_EQ(tree.node(fonts).subtree_end, 3u);
    EXPECT_EQ(tree.node(tex).preorder, 3u);

    // File names left for later are read from the text until they are
    // listed, and then listed as the reader lists them at once.
    FndbTree later;
    ASSERT_TRUE(later.read(example, "/opt/texmf", FndbTree::FileList::when_needed));
    EXPECT_FALSE(later.files_listed());
    EXPECT_EQ(later.file_name_count(), 4u);
    EXPECT_TRUE(later.holds_file(tfm, "CMR12.TFM"));
    EXPECT_FALSE(later.holds_file(tfm, "cmr11.tfm"));
    std::vector<std::string> names;
    later.for_each_file(tfm, [&](TextRef ref) {
        names.emplace_back(later.text_of(ref));
        return true;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"cmr10.tfm", "cmr12.tfm"}));
    later.list_files();
    ASSERT_TRUE(later.files_listed());
    ASSERT_EQ(later.files().size(), tree.files().size());
    for (std::uint32_t f = 0; f < tree.file_name_count(); ++f)
        EXPECT_EQ(later.file_name(f), tree.file_name(f));
}

TEST(FndbReader, CarriageReturnsInNamesLeftForLater)
{
    FndbTree later;
    ASSERT_TRUE(later.read("0 3 r\r\na\r\nbb\r\n\r\n", "/r", FndbTree::FileList::when_needed));
    std::vector<std::string> names;
    later.for_each_file(FndbTree::root, [&](TextRef ref) {
        names.emplace_back(later.text_of(ref));
        return true;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "bb", ""}));
}

TEST(FndbReader, FormatRules)
{
    const std::string l48(48, 'n');
    const std::string header48 = "0 0 " + std::string(44, 'd');
    struct Case {
        const char *what;
        std::string text;
        bool loads;
    } cases[] = {
        {"the example", example, true},
        {"carriage returns before the line feeds", "1 1 r\r\nf\r\n0 1 d\r\ng\r\n", true},
        {"a file line of 48 characters", "0 1 r\n" + l48 + "\n", true},
        {"48 characters, a carriage return, a line feed", "0 1 r\n" + l48 + "\r\n", true},
        {"a header line of 48 characters", "1 0 r\n" + header48 + "\n", true},
        {"white space before the counts", " \t1\t 0 r\n0 0 d\n", true},
        {"a header without a name", "0 1\nf\n", true},
        {"a plus sign", "+0 +1 r\nf\n", true},
        {"blanks inside a name", "1 0 r\n0 1 two words\na file\n", true},
        {"text after the root's record", example + "garbage\n1 2 3", true},
        {"an empty file line", "0 1 r\n\n", true},
        {"a count of ten digits", "0 0000000001 r\nf\n", true},

        {"an empty file", "", false},
        {"a file line of 49 characters", "0 1 r\n" + l48 + "x\n", false},
        {"49 characters and a carriage return", "0 1 r\n" + l48 + "x\r\n", false},
        {"a header line of 49 characters", "1 0 r\n" + header48 + "x\n", false},
        {"no line feed at the end", "0 1 r\nf", false},
        {"a carriage return but no line feed", "0 1 r\nf\r", false},
        {"too few file lines", "0 2 r\nf\n", false},
        {"too few subdirectory records", "2 0 r\n0 0 a\n", false},
        {"a negative file count", "0 -1 r\n", false},
        {"a negative subdirectory count", "-1 0 r\n0 0 a\n", false},
        {"a count beyond 32 bits", "0 4294967296 r\nf\n", false},
        {"a count with 30 digits", "0 123456789012345678901234567890 r\n", false},
        {"more files than the file can hold", "0 1000000 r\nf\ng\n", false},
        {"more subdirectories than the file can hold", "4000000000 0 r\n0 0 a\n", false},
        {"one count only", "1 r\n0 0 a\n", false},
        {"no counts", "texmf\n", false},
        {"a zero byte in a line", std::string("0 1 r\nf\0g\n", 10), false},
        {"a zero byte for a line", std::string("0 1 r\n\0\n", 8), false},
        {"a zero byte in a later record's last line",
         std::string("1 1 r\nf\n0 2 s\ng\nx\0y\n", 20), false},
        {"a zero byte just before a carriage return", std::string("0 1 r\nf\0\r\n", 10), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reads(c.text), c.loads) << c.what;
}

// File lines are counted 64-byte block at a time; a line too long must fail
// wherever it lies in its block, and one just short enough must pass.
TEST(FndbReader, LongLinesAmongShortOnesAtEveryPlaceInABlock)
{
    const std::string l48(48, 'n');
    const struct {
        const char *what;
        std::string line;
        bool loads;
    } cases[] = {
        {"48 characters", l48 + "\n", true},
        {"48 characters and a return", l48 + "\r\n", true},
        {"an empty line", "\n", true},
        {"49 characters", l48 + "x\n", false},
        {"49 characters and a return", l48 + "x\r\n", false},
        {"100 characters", std::string(100, 'y') + "\n", false},
    };
    for (const auto &c : cases) {
        for (std::size_t shift = 0; shift < 64; ++shift) {
            // The root's name and the first file's move the line to each
            // place in its block.
            std::string text = "0 40 r" + std::string(shift % 32, 'r') + "\n" +
                               std::string(1 + shift / 32 * 32, 'p') + "\n";
            for (int i = 1; i < 40; ++i)
                text += i == 23 ? c.line : "f" + std::to_string(i) + ".tfm\n";
            EXPECT_EQ(reads(text), c.loads)
                << c.what << ", shifted by " << shift;
        }
    }
}

TEST(FndbReader, LyingCountsFailBeforeAnythingIsSetAside)
{
    // Each header promises as many subdirectories as the rest of the file
    // could hold on its own; together they cannot all be there.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "20000 0 d\n";
    EXPECT_FALSE(reads(text));
}

TEST(FndbReader, MillionLevelsDeep)
{
    constexpr int levels = 1000000;
    std::string text;
    text.reserve(levels * 6 + 8);
    for (int i = 0; i < levels - 1; ++i)
        text += "1 0 d\n";
    // Cut short, the database fails; complete, it loads.
    EXPECT_FALSE(reads(text));
    text += "0 1 d\nf\n";
    FndbTree tree;
    ASSERT_TRUE(tree.read(text, "/r"));
    EXPECT_EQ(tree.node_count(), static_cast<std::uint32_t>(levels));
    EXPECT_EQ(tree.node(tree.node_count() - 1).depth, static_cast<std::uint32_t>(levels - 1));

    // A search in it ends: the handle table bounds the walk's depth, the
    // result buffer the index's answers.
    FndbDatabase db(std::move(tree), IndexUse::never);
    char result[260];
    EXPECT_EQ(db.walk_tree("/r//f", result), 0);
    EXPECT_EQ(db.handles_in_use(), 1);
    FndbTree again;
    ASSERT_TRUE(again.read(text, "/r"));
    FndbDatabase indexed(std::move(again), IndexUse::always);
    EXPECT_EQ(indexed.search_tree_by_index("/r//f", result), std::optional<int>(0));
}

} // namespace
