// The index file beside texmf.fndb: used only while it was made from the
// database as it is now and its header and sections are sound; every other
// index is refused, so that the loader reads the text.
#include "fndb_database.h"
#include "fndb_file.h"
#include "fndb_tree.h"
#include "fndb_writer.h"
#include "platform/mapping.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace orlith::fndb;
namespace fs = std::filesystem;

namespace {

const std::string text = "2 1 texmf\nREADME\n0 2 fonts\ncmr10.tfm\ncmr12.tfm\n0 1 tex\nplain.tex\n";
const std::string root = "/opt/texmf";

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// DB_TEXT written as DATABASE and its index file written beside it as INDEX.
void write_database_and_index(const std::string &db_text, const std::string &database,
                              const std::string &index)
{
    write_file(database, db_text);
    FndbTree tree;
    ASSERT_TRUE(tree.read(db_text, root));
    const auto built = FndbIndex::build(tree);
    ASSERT_TRUE(built);
    const auto source = orlith::sys::file_identity(database.c_str());
    ASSERT_TRUE(source);
    std::FILE *out = std::fopen(index.c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_TRUE(write_index_file(out, tree, *built, *source));
    ASSERT_EQ(std::fclose(out), 0);
}

class IndexFile : public ::testing::Test {
protected:
    // A folder of this test's own: test programs run side by side.
    orlith::test::TempDir folder;
    fs::path dir = folder.path();
    std::string database = (dir / "texmf.fndb").string();
    std::string index = database + std::string(index_suffix);

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(write_database_and_index(text, database, index)); }
    // Why the index is refused, or "" when it is used.
    std::string refusal() const
    {
        const char *why = nullptr;
        const auto db = open_index_file(index.c_str(), database.c_str(), root, why);
        return db ? "" : why;
    }

    void patch(std::size_t offset, const void *bytes, std::size_t size) const
    {
        std::string content = read_file(index);
        ASSERT_LE(offset + size, content.size());
        std::memcpy(content.data() + offset, bytes, size);
        write_file(index, content);
    }
};

TEST_F(IndexFile, AnswersAsTheText)
{
    ASSERT_EQ(refusal(), "");
    const auto source = orlith::sys::file_identity(database.c_str());
    const std::string image = read_file(index);
    const auto failing = [](std::uint64_t, void *, std::size_t) { return false; };
    // Look-ups that touch the mapping, that read the file, and whose reads
    // fail (they then touch the mapping): the same answers.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        const char *why = nullptr;
        auto mapped = way < 2 ? open_index_file(index.c_str(), database.c_str(), root, why,
                                                way == 0 ? FileReading::as_it_pays : FileReading::always)
                              : use_index_image(image, text, nullptr, *source, root, why, failing,
                                                failing, FileReading::always);
        ASSERT_TRUE(mapped);
        FndbDatabase db(std::move(mapped->tree), std::move(mapped->index));
        char result[260];
        ASSERT_EQ(db.search_tree("/opt/texmf//CMR12.tfm", result), 1);
        EXPECT_STREQ(result, "/opt/texmf/fonts/CMR12.tfm");
        ASSERT_EQ(db.lookup(FndbDatabase::root_handle, "/opt/texmf/tex/plain.tex", result), 1);
        EXPECT_STREQ(result, "/opt/texmf/tex/plain.tex");
        EXPECT_EQ(db.search_tree("/opt/texmf//missing.tex", result), 0);
    }
}

TEST_F(IndexFile, StaleIndexIsNeverUsed)
{
    // The text changed in place: same size, written back within the same
    // second, even with its modification time put back to the nanosecond.
    const std::string same_size = "2 1 texmf\nREADME\n0 2 fonts\ncmr10.tfm\ncmr13.tfm\n0 1 tex\nplain.tex\n";
    ASSERT_EQ(same_size.size(), text.size());
    const auto modified = fs::last_write_time(database);
    write_file(database, same_size);
    EXPECT_EQ(refusal(), "was not made from texmf.fndb as it is now");
    fs::last_write_time(database, modified);
#ifndef _WIN32 // the change time cannot be kept apart from the write time on every Windows file system
    EXPECT_EQ(refusal(), "was not made from texmf.fndb as it is now");
#endif

    // The text replaced by another file with the very same content.
    write_file(database, text);
    SetUp();
    ASSERT_EQ(refusal(), "");
    write_file(dir / "new", text);
    fs::rename(dir / "new", database);
    EXPECT_EQ(refusal(), "was not made from texmf.fndb as it is now");
}

TEST_F(IndexFile, ForeignOrDamagedIndexIsRefused)
{
    const std::string good = read_file(index);
    const auto restore = [&] { write_file(index, good); };
    const std::uint32_t older = index_version - 1, swapped = 0x04030201, wide = 64;
    patch(offsetof(IndexHeader, version), &older, 4);
    EXPECT_EQ(refusal(), "is of another version, byte order or word size");
    restore();
    patch(offsetof(IndexHeader, byte_order), &swapped, 4);
    EXPECT_EQ(refusal(), "is of another version, byte order or word size");
    restore();
    patch(offsetof(IndexHeader, word_bits), &wide, 4);
    EXPECT_EQ(refusal(), "is of another version, byte order or word size");
    restore();
    patch(0, "ls-R\n\n\n\n", 8);
    EXPECT_EQ(refusal(), "is not an index file");
    restore();

    // Sections outside the file, misaligned or of the wrong size.
    IndexHeader h;
    std::memcpy(&h, good.data(), sizeof h);
    const std::uint64_t beyond = good.size() + 8, odd = h.entries.offset + 1;
    patch(offsetof(IndexHeader, long_text) + offsetof(IndexSection, offset), &beyond, 8);
    EXPECT_EQ(refusal(), "is damaged");
    restore();
    patch(offsetof(IndexHeader, entries) + offsetof(IndexSection, offset), &odd, 8);
    EXPECT_EQ(refusal(), "is damaged");
    restore();
    const std::uint64_t more = h.nodes.count + 1;
    patch(offsetof(IndexHeader, lines) + offsetof(IndexSection, count), &more, 8);
    EXPECT_EQ(refusal(), "is damaged");
    restore();
    // Places beyond the text and the long names.
    const std::uint32_t no_such_line = static_cast<std::uint32_t>(text.size()) + 7;
    patch(h.entries.offset + offsetof(FndbIndex::Entry, place), &no_such_line, 4);
    EXPECT_EQ(refusal(), "is damaged");
    restore();
    ASSERT_EQ(refusal(), "");

    // Cut short anywhere before the end of its last section.
    const std::size_t end = good.size();
    for (std::size_t size : {std::size_t{0}, std::size_t{7}, sizeof h - 1, sizeof h, end / 2, end - 1}) {
        write_file(index, good.substr(0, size));
        EXPECT_NE(refusal(), "") << size;
    }
}

// An index whose body is damaged with its header kept, the whole of it
// zeroed or a stretch of one section zeroed or filled with garbage: it is
// refused when opened, or every look-up that reads the damage says so
// (FndbIndex::damaged), so that no look-up's "not listed" stands unchecked.
TEST(DamagedIndexFile, EveryLookUpFindsItOrSeesTheDamage)
{
    orlith::test::TempDir folder;
    const std::string database = (folder.path() / "texmf.fndb").string();
    const std::string index = database + std::string(index_suffix);
    DirectoryToWrite top("texmf");
    std::vector<std::string> names;
    for (int d = 0; d < 30; ++d) {
        DirectoryToWrite dir("d" + std::to_string(d));
        for (int f = 0; f < 40; ++f) {
            dir.files.push_back("f" + std::to_string(d) + "_" + std::to_string(f) + ".tex");
            names.push_back(dir.name + "/" + dir.files.back());
        }
        top.subdirectories.push_back(std::move(dir));
    }
    put_in_name_order(top);
    const std::string db_text = database_text(top);
    ASSERT_NO_FATAL_FAILURE(write_database_and_index(db_text, database, index));
    const auto source = orlith::sys::file_identity(database.c_str());
    ASSERT_TRUE(source);
    const std::string good = read_file(index);
    IndexHeader h;
    std::memcpy(&h, good.data(), sizeof h);

    struct Stretch {
        const char *what;
        std::uint64_t from, to; // bytes of the file
        bool of_the_text = false; // the text mapped beside the index, not the index
    };
    const auto middle = [&](const IndexSection &s, std::uint64_t element) {
        const std::uint64_t size = s.count * element;
        return std::pair(s.offset + size / 3, s.offset + 2 * size / 3);
    };
    const auto [nodes_from, nodes_to] = middle(h.nodes, sizeof(fndb_node));
    const auto [entries_from, entries_to] = middle(h.entries, sizeof(FndbIndex::Entry));
    const auto [lines_from, lines_to] = middle(h.lines, 4);
    const auto [buckets_from, buckets_to] = middle(h.buckets, 4);
    const Stretch stretches[] = {
        {"the whole body", sizeof h, good.size()},
        {"nodes", nodes_from, nodes_to},
        {"lines", lines_from, lines_to},
        {"entries", entries_from, entries_to},
        {"buckets", buckets_from, buckets_to},
        {"the text beside it", db_text.size() / 3, 2 * db_text.size() / 3, true},
    };
    for (const Stretch &s : stretches) {
        for (const char fill : {'\0', 'x'}) {
            SCOPED_TRACE(std::string(s.what) + (fill ? " written over" : " zeroed"));
            std::string damaged = good, damaged_text = db_text;
            std::string &in = s.of_the_text ? damaged_text : damaged;
            std::fill(in.begin() + static_cast<std::ptrdiff_t>(s.from),
                      in.begin() + static_cast<std::ptrdiff_t>(s.to), fill);
            const char *why = nullptr;
            auto mapped = use_index_image(damaged, damaged_text, nullptr, *source, root, why);
            if (!mapped) {
                EXPECT_TRUE(refused_as_damaged(why)) << why;
                continue;
            }
            FndbDatabase db(std::move(mapped->tree), std::move(mapped->index));
            int unseen = 0;
            for (const std::string &name : names) {
                char result[260];
                const std::string file = name.substr(name.find('/') + 1);
                const int found = db.search_tree(root + "//" + file, result);
                const bool right = found == 1 && result == root + "/" + name;
                if (!right && !db.damaged())
                    ++unseen;
            }
            EXPECT_EQ(unseen, 0) << "look-ups that went wrong without seeing the damage";
        }
    }
}

} // namespace

namespace {

// Names too long for the text's lines, held in the index file alone: the
// mapped index finds each by every road the text's names take, the first
// holder in preorder when several directories hold one.
TEST_F(IndexFile, LongNamesInTheIndexAreFoundLikeTheOthers)
{
    const std::string long_a(60, 'a'), long_m = std::string(50, 'm') + ".tfm";
    const std::string tree_text = "2 1 texmf\nREADME\n0 2 fonts\ncmr10.tfm\ncmr12.tfm\n1 1 tex\nplain.tex\n0 0 deep\n";
    write_file(database, tree_text);
    FndbTree tree;
    ASSERT_TRUE(tree.read(tree_text, root));
    // Holders by preorder: 0 the root, 1 fonts, 2 tex, 3 deep.
    EXPECT_FALSE(FndbIndex::build(tree, {{4, long_a}})) << "no directory 4";
    EXPECT_FALSE(FndbIndex::build(tree, {{1, "short.tfm"}})) << "a name of the text's lines";
    const auto built = FndbIndex::build(tree, {{3, long_m}, {1, long_m}, {1, long_a}, {0, long_a}});
    ASSERT_TRUE(built);
    const auto source = orlith::sys::file_identity(database.c_str());
    std::FILE *out = std::fopen(index.c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_TRUE(write_index_file(out, tree, *built, *source));
    ASSERT_EQ(std::fclose(out), 0);

    const char *why = nullptr;
    auto mapped = open_index_file(index.c_str(), database.c_str(), root, why);
    ASSERT_TRUE(mapped) << why;
    EXPECT_EQ(mapped->tree.text(), tree_text);
    FndbDatabase db(std::move(mapped->tree), std::move(mapped->index));
    const std::string upper_m = std::string(50, 'M') + ".TFM";
    const struct {
        std::string candidate, found; // "" for no match
    } cases[] = {
        {root + "//" + long_a, root + "/" + long_a},
        {root + "/fonts//" + long_a, root + "/fonts/" + long_a},
        {root + "//" + long_m, root + "/fonts/" + long_m},
        {root + "/tex//" + upper_m, root + "/tex/deep/" + upper_m},
        {"tex//" + long_m, root + "/tex/deep/" + long_m},
        {root + "/fonts/" + long_a, root + "/fonts/" + long_a},
        {root + "/tex/" + long_m, ""},
        {root + "//cmr12.tfm", root + "/fonts/cmr12.tfm"},
        {root + "//" + long_a + "b", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.candidate);
        char result[260] = "";
        const bool recursive = c.candidate.find("//") != std::string::npos;
        const int found = recursive ? db.search_tree(c.candidate, result)
                                    : db.lookup(FndbDatabase::root_handle, c.candidate, result);
        EXPECT_EQ(found, c.found.empty() ? 0 : 1);
        if (found) {
            EXPECT_EQ(result, c.found);
        }
    }
}

// orlith-mkfndb takes the identity it records from the file it wrote, read
// back: another writer's file put in its place since, even one of the same
// size, gives none, so that no index is put beside a text it was not made
// from.
TEST_F(IndexFile, IdentityOfTheWrittenFileOnlyWhileItHoldsWhatWasWritten)
{
    // The digest of the text as the writer makes it, a record at a time.
    TextDigest written_text;
    for (std::size_t at = 0; at < text.size(); at += 5)
        written_text.add(std::string_view(text).substr(at, 5));
    const auto written = identity_of_written(database.c_str(), written_text);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, *orlith::sys::file_identity(database.c_str()));
    const struct {
        const char *what;
        std::string content;
    } others[] = {
        {"another text of the same size", "2 1 texmf\nREADME\n0 2 fonts\ncmr10.tfm\ncmr13.tfm\n0 1 tex\nplain.tex\n"},
        {"a longer text", text + "0 0 more\n"},
        {"a shorter one", text.substr(0, 10)},
        {"an empty one", ""},
    };
    for (const auto &other : others) {
        SCOPED_TRACE(other.what);
        write_file(dir / "new", other.content);
        fs::rename(dir / "new", database);
        EXPECT_FALSE(identity_of_written(database.c_str(), written_text));
    }
    fs::remove(database);
    EXPECT_FALSE(identity_of_written(database.c_str(), written_text)) << "no file";
}

// The same tree gives the same index file, byte for byte, on every platform
// (64-bit POSIX and 32-bit Windows alike): the file is made of fixed-width
// little-endian fields.  A change of the format changes this digest and
// must come with a new index_version.
TEST(IndexFileFormat, IsTheSameOnEveryPlatform)
{
    FndbTree tree;
    ASSERT_TRUE(tree.read(text, root));
    const auto built = FndbIndex::build(tree);
    ASSERT_TRUE(built);
    const orlith::sys::FileIdentity source{1, 2, static_cast<std::uint64_t>(text.size()),
                                           1700000000123456789, 1700000000987654321};
    const orlith::test::TempDir folder;
    const fs::path path = folder / "texmf.fndb.idx";
    std::FILE *out = std::fopen(path.string().c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_TRUE(write_index_file(out, tree, *built, source));
    ASSERT_EQ(std::fclose(out), 0);
    const std::string bytes = read_file(path);
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (const char c : bytes)
        digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    EXPECT_EQ(bytes.size(), 360u); // 176 header, 3 nodes, their lines, 4 entries, 3 buckets
    EXPECT_EQ(digest, 6335932904143667054ull) << digest;
}

} // namespace
