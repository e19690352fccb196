// fndb_file.h - the index file beside texmf.fndb (texmf.fndb.idx), which
// orlith-mkfndb writes and the library maps instead of reading the text.
//
// The file holds the arrays of the tree and of its index exactly as the
// library's reader and index builder make them from the text, so that a
// mapped index answers every search as the text would; and besides, in
// their directories, the file names too long for the text's 48-character
// lines, which the text leaves out (orlith-mkfndb adds them with
// FndbTree::add_files), so that they too are found without a disk walk.  It records what it
// was made from (device, inode, size, modification and change times of
// texmf.fndb, to the nanosecond); the library uses it only while texmf.fndb
// is still that file.
//
// Layout, every number little-endian, every section at a multiple of 8:
//   header         the struct IndexHeader below (184 bytes)
//   nodes          node_count fndb_node records (10 x 32 bits)
//   files          file_count TextRef records (2 x 32 bits)
//   text           text_size bytes: texmf.fndb itself, then each long name
//                  and a line feed
//   entries        file_count entries (hash, holder's preorder, holder,
//                  name: 5 x 32 bits), by hash, then file order
//   buckets        2^bucket_bits + 1 starts in entries
//   directories    node_count records (path in path_text, depth, first of
//                  its name: 4 x 32 bits)
//   path_text      the directories' paths after the root's name
#ifndef ORLITH_FNDB_FILE_H
#define ORLITH_FNDB_FILE_H

#include "fndb_index.h"
#include "fndb_tree.h"
#include "platform/mapping.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace orlith::fndb {

// The index file is the database's path with this added.
constexpr std::string_view index_suffix = ".idx";

// 4: the long names.  An index of another version is not used: the library
// reads the text, and the next orlith-mkfndb run writes this one.
constexpr std::uint32_t index_version = 4;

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
    std::uint32_t reserved;
    IndexSection nodes, files, text, entries, buckets, directories, path_text;
};
static_assert(sizeof(IndexHeader) == 184);

// Writes the index file of TREE and INDEX, made from the database whose
// identity is SOURCE, to OUT.  False when this machine cannot write the
// format (it is little-endian) or a write fails.
bool write_index_file(std::FILE *out, const FndbTree &tree, const FndbIndex &index,
                      const sys::FileIdentity &source);

// Writes SOURCE as the identity of the database an index file was made
// from, over the one write_index_file wrote into OUT; false when the write
// fails.  The identity of a file put in place by renaming is known only
// once it is in place.
bool write_index_source(std::FILE *out, const sys::FileIdentity &source);

// The identity of the file at PATH when it holds exactly TEXT, taken from
// that open file, so that an index made from TEXT describes the very file
// it names, whoever put it there; nothing when PATH holds anything else (a
// writer that took no lock replaced it) or cannot be read.  Asked by path
// alone, the identity could be that of another writer's file put in place
// since.
std::optional<sys::FileIdentity> identity_of_written(const char *path, std::string_view text);

struct MappedDatabase {
    FndbTree tree;
    std::unique_ptr<FndbIndex> index;
    // The mapped index file both live in (none for an image in memory), to
    // ask whether it was cut short under them.
    std::shared_ptr<const sys::MappedFile> file;
};

// How many look-ups in a mapped index file read what they need from the
// file (IndexFileReads): as many as that pays for, or every one (for
// tests of the reads).
enum class FileReading { as_it_pays, always };

// Maps the index file PATH and gives the database it holds, the root named
// ROOT_NAME, when it was made from the database whose identity is SOURCE and
// its header and sections are sound.  Otherwise nothing, and WHY says why.
std::optional<MappedDatabase> open_index_file(const char *path, const sys::FileIdentity &source,
                                               std::string_view root_name, const char *&why,
                                               FileReading reading = FileReading::as_it_pays);

// Whether WHY, a reason open_index_file gave, is damage to the file (which
// orlith-mkfndb repairs) rather than an index that is merely not for this
// database: missing, of another version, or made from another texmf.fndb.
bool refused_as_damaged(const char *why);

// The same for the index file's content FILE, which OWNER keeps in memory;
// the look-ups read from READ when it is given.
std::optional<MappedDatabase> use_index_image(std::string_view file, std::shared_ptr<const void> owner,
                                               const sys::FileIdentity &source,
                                               std::string_view root_name, const char *&why,
                                               ReadIndexFile read = {},
                                               FileReading reading = FileReading::as_it_pays);

} // namespace orlith::fndb

#endif // ORLITH_FNDB_FILE_H
