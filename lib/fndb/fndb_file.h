// fndb_file.h - the index file beside texmf.fndb (texmf.fndb.idx), which
// orlith-mkfndb writes and the library maps, with the text itself, instead
// of reading the text.
//
// The file holds the tree's nodes exactly as the library's reader makes
// them from the text, where each node's file lines begin in the text, and
// the index's entries, so that a mapped index answers every search as the
// text would.  Names are not copied: the nodes and the entries refer to the
// text's own bytes, and the library maps texmf.fndb beside the index.  Only
// the file names too long for the text's 48-character lines, which the text
// leaves out, are held in the index file, each with its directory, so that
// they too are found without a disk walk.  It records what it was made from
// (device, inode, size, modification and change times of texmf.fndb, to the
// nanosecond); the library uses it only while texmf.fndb is still that file,
// the very file it maps.
//
// Layout, every number little-endian, every section at a multiple of 8:
//   header         the struct IndexHeader below (176 bytes)
//   nodes          node_count fndb_node records (10 x 32 bits)
//   lines          node_count offsets in the text: each node's file lines
//   entries        one per file (hash, place: 2 x 32 bits), by hash, then
//                  place (FndbIndex::Entry)
//   buckets        2^bucket_bits + 1 starts in entries
//   long_files     one per long name (holder, name in long_text: 3 x 32
//                  bits), in the holders' preorder
//   long_text      the long names, each followed by a line feed
#ifndef ORLITH_FNDB_FILE_H
#define ORLITH_FNDB_FILE_H

#include "fndb_index.h"
#include "fndb_tree.h"
#include "platform/mapping.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

namespace orlith::fndb {

// The index file is the database's path with this added.
constexpr std::string_view index_suffix = ".idx";

// 5: names referred to in the text, which is mapped beside the index.  An
// index of another version is not used: the library reads the text, and the
// next orlith-mkfndb run writes this one.
constexpr std::uint32_t index_version = 5;

struct IndexSection {
    std::uint64_t offset = 0;
    std::uint64_t count = 0; // elements, not bytes
};

struct IndexHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t byte_order;  // 0x01020304 as the writer stored it
    std::uint32_t header_size;
    std::uint32_t word_bits;   // width of every count and reference: 32
    std::uint64_t source_device;
    std::uint64_t source_node;
    std::uint64_t source_size;
    std::int64_t source_modified_ns;
    std::int64_t source_changed_ns;
    std::uint32_t bucket_bits;
    std::uint32_t file_count;  // the file lines of the text
    std::uint64_t records_end; // where the root's record ends in the text
    IndexSection nodes, lines, entries, buckets, long_files, long_text;
};
static_assert(sizeof(IndexHeader) == 176);

// What an index file holds, wherever it comes from.
struct IndexContents {
    std::span<const fndb_node> nodes;
    std::span<const std::uint32_t> lines;
    std::uint32_t file_count = 0;
    std::uint64_t records_end = 0;
    FndbIndex::Arrays index;
};

// Writes the index file of CONTENTS, made from the database whose identity
// is SOURCE, to OUT.  False when this machine cannot write the format (it
// is little-endian) or a write fails.
bool write_index_file(std::FILE *out, const IndexContents &contents, const sys::FileIdentity &source);
// The same for TREE, read from a text, and INDEX, built from it.
bool write_index_file(std::FILE *out, const FndbTree &tree, const FndbIndex &index,
                      const sys::FileIdentity &source);

// Writes SOURCE as the identity of the database an index file was made
// from, over the one write_index_file wrote into OUT; false when the write
// fails.  The identity of a file put in place by renaming is known only
// once it is in place.
bool write_index_source(std::FILE *out, const sys::FileIdentity &source);

// A running digest of bytes, to tell a file by its content without keeping
// it: orlith-mkfndb writes the text as it walks and holds none of it.
class TextDigest {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    std::uint64_t size() const { return size_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
    std::uint64_t size_ = 0;
    char pending_[8] = {};
    std::size_t pending_size_ = 0;
};

// The identity of the file at PATH when it holds exactly the bytes of
// DIGEST, taken from that open file, so that an index made from those bytes
// describes the very file it names, whoever put it there; nothing when PATH
// holds anything else (a writer that took no lock replaced it) or cannot be
// read.  Asked by path alone, the identity could be that of another
// writer's file put in place since.
std::optional<sys::FileIdentity> identity_of_written(const char *path, const TextDigest &digest);

struct MappedDatabase {
    FndbTree tree;
    std::unique_ptr<FndbIndex> index;
    // The mapped index file and text both live in (none for an image in
    // memory), to ask whether they were cut short or written under them.
    std::shared_ptr<const sys::MappedFile> file;
    std::shared_ptr<const sys::MappedFile> text_file;
};

// How many look-ups in a mapped index file read what they need from the
// file (IndexFileReads): as many as that pays for, or every one (for
// tests of the reads).
enum class FileReading { as_it_pays, always };

// Maps the index file PATH and the database TEXT_PATH it was made from,
// and gives the database they hold, the root named ROOT_NAME, when the
// index was made from that very file and its header and sections are
// sound.  Otherwise nothing, and WHY says why.
std::optional<MappedDatabase> open_index_file(const char *path, const char *text_path,
                                               std::string_view root_name, const char *&why,
                                               FileReading reading = FileReading::as_it_pays);

// Whether WHY, a reason open_index_file gave, is damage to the file (which
// orlith-mkfndb repairs) rather than an index that is merely not for this
// database: missing, of another version, or made from another texmf.fndb.
bool refused_as_damaged(const char *why);

// The same for the index file's content FILE beside the database's TEXT,
// which OWNER keeps in memory, TEXT being the file whose identity is
// SOURCE; the look-ups read from READ and READ_TEXT when they are given.
std::optional<MappedDatabase> use_index_image(std::string_view file, std::string_view text,
                                               std::shared_ptr<const void> owner,
                                               const sys::FileIdentity &source,
                                               std::string_view root_name, const char *&why,
                                               ReadIndexFile read = {}, ReadIndexFile read_text = {},
                                               FileReading reading = FileReading::as_it_pays);

} // namespace orlith::fndb

#endif // ORLITH_FNDB_FILE_H
