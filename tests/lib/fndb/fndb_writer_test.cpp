// The database's text writer: the records as the format describes them, the
// long names kept for the index with the directory that holds them, and what
// a line can hold.
#include "fndb_database.h"
#include "fndb_format.h"
#include "fndb_tree.h"
#include "fndb_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orlith::fndb;

namespace {

// The small database of the format's description, from a tree given out of
// the name order.
TEST(FndbWriter, WritesTheRecordsDepthFirstInTheNameOrder)
{
    DirectoryToWrite tree{"texmf",
                          {"README"},
                          {{"tex", {"plain.tex"}},
                           {"fonts", {}, {{"tfm", {"cmr12.tfm", "CMR10.tfm"}}}}}};
    put_in_name_order(tree);
    EXPECT_EQ(database_text(tree), "2 1 texmf\n"
                                   "README\n"
                                   "1 0 fonts\n"
                                   "0 2 tfm\n"
                                   "CMR10.tfm\n"
                                   "cmr12.tfm\n"
                                   "0 1 tex\n"
                                   "plain.tex\n");
}

// A long name goes to the index with the preorder of its directory; the
// text, read back with the long names added, holds every file where it was.
TEST(FndbWriter, KeepsTheLongNamesWithTheirDirectories)
{
    const std::string long_name(max_line_length + 1, 'x');
    DirectoryToWrite b{"b", {"in-b.tex"}};
    b.long_files = {long_name};
    DirectoryToWrite tree{"r", {"top.tex"}, {{"a", {"in-a.tex"}, {b}}, {"c"}}};
    tree.long_files = {long_name + "y"};

    std::string text;
    WrittenCounts counts;
    std::vector<AddedFile> long_files;
    write_records(text, tree, "", counts, long_files);
    EXPECT_EQ(text.substr(0, text.find('\n')), "2 1 "); // the root's name as given
    EXPECT_EQ(counts.directories, 4u);
    EXPECT_EQ(counts.files, 3u);
    ASSERT_EQ(long_files.size(), 2u);
    EXPECT_EQ(long_files[0].holder, 0u); // the root
    EXPECT_EQ(long_files[1].holder, 2u); // r, a, then b

    FndbTree read;
    ASSERT_TRUE(read.read(text, "/r"));
    auto index = FndbIndex::build(read, std::move(long_files));
    ASSERT_TRUE(index);
    FndbDatabase db(std::move(read), std::move(index));
    for (const std::string &path : {std::string("top.tex"), std::string("a/in-a.tex"),
                                    std::string("a/b/in-b.tex"), "a/b/" + long_name,
                                    long_name + "y"})
        EXPECT_EQ(db.lookup(FndbDatabase::root_handle, path, nullptr), 1) << path;
    EXPECT_EQ(db.lookup(FndbDatabase::root_handle, long_name, nullptr), 0);
}

TEST(FndbWriter, SaysWhyALineCannotBeWritten)
{
    struct Case {
        std::string text;
        bool fits_a_line;
        bool fits_the_index;
    } cases[] = {
        {"cmr10.tfm", true, true},
        {std::string(max_line_length, 'n'), true, true},
        {std::string(max_line_length + 1, 'n'), false, true},
        {"two\nlines", false, false},
        {"ends-with-return\r", false, false},
        {"a\rb", true, true}, // only a carriage return at the end is dropped
    };
    for (const auto &c : cases) {
        EXPECT_EQ(unfit_line(c.text) == nullptr, c.fits_a_line) << c.text;
        EXPECT_EQ(unfit_name(c.text) == nullptr, c.fits_the_index) << c.text;
    }
    EXPECT_EQ(header_line(DirectoryToWrite{"d", {"f", "g"}, {{"s"}}}, "name"), "1 2 name");
}

} // namespace
