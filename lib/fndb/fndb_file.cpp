// fndb_file.cpp - writing the index file and mapping it back.
//
// The reader trusts nothing in the file: the header must be of this version,
// byte order and word size, name the database as it is now, and place every
// section inside the file.  What lies inside the sections is checked where
// it is used (the tree's and the index's accessors), so that opening costs
// the same whatever the database's size.
#include "fndb_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>

namespace orlith::fndb {
namespace {

constexpr char index_magic[8] = {'o', 'r', 'l', 'f', 'n', 'd', 'x', '\n'};
constexpr std::uint32_t byte_order_mark = 0x01020304;

constexpr std::uint64_t align8(std::uint64_t n)
{
    return (n + 7) & ~std::uint64_t{7};
}

// The sections in file order, with the size of one element.
template <class Header>
auto sections_of(Header &h)
{
    struct Section {
        decltype(&h.nodes) section;
        std::uint64_t element;
    };
    return std::array<Section, 7>{{{&h.nodes, sizeof(fndb_node)},
                                  {&h.files, sizeof(TextRef)},
                                  {&h.text, 1},
                                  {&h.entries, sizeof(FndbIndex::Entry)},
                                  {&h.buckets, 4},
                                  {&h.directories, sizeof(FndbIndex::Directory)},
                                  {&h.path_text, 1}}};
}

bool write_bytes(std::FILE *out, const void *data, std::uint64_t size, std::uint64_t &at)
{
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        return false;
    at += size;
    static const char zeros[8] = {};
    const std::uint64_t pad = align8(at) - at;
    if (pad > 0 && std::fwrite(zeros, 1, pad, out) != pad)
        return false;
    at += pad;
    return true;
}

template <class T>
std::span<const T> section_view(std::string_view file, const IndexSection &s)
{
    return {reinterpret_cast<const T *>(file.data() + s.offset), static_cast<std::size_t>(s.count)};
}

// The reasons an index is not used.  The first two are damage, which a
// reader says (a missing index, one of another version or one made from
// another database is what a database made elsewhere, or an update under
// way, leaves).
constexpr const char *not_an_index = "is not an index file";
constexpr const char *damaged_index = "is damaged";

// What every index the builder makes holds at the ends of its arrays, read
// in a few pages: a file whose body was zeroed or overwritten with its
// header kept fails here, before any look-up reads it as "not listed".
bool ends_are_sound(const FndbTree &tree, const FndbIndex::Arrays &a)
{
    const fndb_node root = tree.nodes().front();
    const std::size_t nodes = tree.nodes().size();
    if (root.preorder != 0 || root.depth != 0 || root.parent != no_node || root.subtree_end != nodes ||
        (root.subdirectory_count > 0) != (nodes > 1) || (nodes > 1 && root.subdirectories != 1))
        return false;
    const FndbIndex::Directory &top = a.directories.front();
    if (top.path.length != 0 || top.depth != 0 || top.first_of_its_name != 1)
        return false;
    if (a.buckets.front() != 0 || a.buckets.back() != a.entries.size())
        return false;
    if (a.entries.empty())
        return true;
    for (const FndbIndex::Entry *e : {&a.entries.front(), &a.entries.back()}) {
        const std::string_view name = tree.text_of(e->name);
        if (name.empty() || folded_hash(name) != e->hash || e->node >= nodes || e->holder >= nodes ||
            e->hash >> (32 - a.bucket_bits) >= a.buckets.size() - 1)
            return false;
    }
    return true;
}

} // namespace

bool refused_as_damaged(const char *why)
{
    return why == not_an_index || why == damaged_index;
}

bool write_index_file(std::FILE *out, const FndbTree &tree, const FndbIndex &index,
                      const sys::FileIdentity &source)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    const FndbIndex::Arrays &a = index.arrays();
    IndexHeader h{};
    std::memcpy(h.magic, index_magic, sizeof h.magic);
    h.version = index_version;
    h.byte_order = byte_order_mark;
    h.header_size = sizeof h;
    h.word_bits = 32;
    h.source_device = source.device;
    h.source_node = source.node;
    h.source_size = source.size;
    h.source_modified_ns = source.modified_ns;
    h.source_changed_ns = source.changed_ns;
    h.bucket_bits = a.bucket_bits;
    h.nodes.count = tree.nodes().size();
    h.files.count = tree.files().size();
    h.text.count = tree.text().size();
    h.entries.count = a.entries.size();
    h.buckets.count = a.buckets.size();
    h.directories.count = a.directories.size();
    h.path_text.count = a.path_text.size();
    std::uint64_t offset = sizeof h;
    for (auto &s : sections_of(h)) {
        s.section->offset = offset;
        offset = align8(offset + s.section->count * s.element);
    }

    std::uint64_t at = 0;
    return write_bytes(out, &h, sizeof h, at) &&
           write_bytes(out, tree.nodes().data(), tree.nodes().size_bytes(), at) &&
           write_bytes(out, tree.files().data(), tree.files().size_bytes(), at) &&
           write_bytes(out, tree.text().data(), tree.text().size(), at) &&
           write_bytes(out, a.entries.data(), a.entries.size_bytes(), at) &&
           write_bytes(out, a.buckets.data(), a.buckets.size_bytes(), at) &&
           write_bytes(out, a.directories.data(), a.directories.size_bytes(), at) &&
           write_bytes(out, a.path_text.data(), a.path_text.size(), at);
}

bool write_index_source(std::FILE *out, const sys::FileIdentity &source)
{
    IndexHeader h{};
    h.source_device = source.device;
    h.source_node = source.node;
    h.source_size = source.size;
    h.source_modified_ns = source.modified_ns;
    h.source_changed_ns = source.changed_ns;
    constexpr std::size_t from = offsetof(IndexHeader, source_device);
    constexpr std::size_t to = offsetof(IndexHeader, bucket_bits);
    const char *bytes = reinterpret_cast<const char *>(&h);
    return std::fseek(out, static_cast<long>(from), SEEK_SET) == 0 &&
           std::fwrite(bytes + from, 1, to - from, out) == to - from && std::fflush(out) == 0;
}

std::optional<sys::FileIdentity> identity_of_written(const char *path, std::string_view text)
{
    // Read through the descriptor, not the mapping: a file cut short
    // meanwhile is then a short read.
    sys::MappedFile file;
    if (!file.open(path, true) || file.identity().size != text.size())
        return std::nullopt;
    char chunk[1 << 16];
    for (std::size_t at = 0; at < text.size(); at += sizeof chunk) {
        const std::size_t n = std::min(sizeof chunk, text.size() - at);
        if (!file.read(at, chunk, n) || text.compare(at, n, std::string_view(chunk, n)) != 0)
            return std::nullopt;
    }
    return file.identity();
}

namespace {

// How many look-ups read from a section of SIZE bytes rather than touch it.
// A first touch of a mapped page maps the 64 KB around it too (Linux's
// fault-around) and costs about three reads of a few bytes.  A process that
// makes fewer look-ups than a section has such stretches meets a new one at
// nearly every look-up, so reading is cheaper; one that makes many more
// touches every stretch in the end whatever it read first, so for it each
// read is a cost of its own.  Reading for the first S look-ups, S being the
// section's stretches, wins for the tens to about two hundred look-ups of a
// TeX run and costs a process of thousands at most S reads.
std::uint64_t reads_that_pay(std::uint64_t size, FileReading reading)
{
    constexpr std::uint64_t mapped_around = std::uint64_t{64} * 1024;
    return reading == FileReading::always ? UINT64_MAX : size / mapped_around;
}

} // namespace

std::optional<MappedDatabase> open_index_file(const char *path, const sys::FileIdentity &source,
                                               std::string_view root_name, const char *&why,
                                               FileReading reading)
{
    auto mapping = std::make_shared<sys::MappedFile>();
    if (!mapping->open(path, true)) {
        why = "cannot be mapped";
        return std::nullopt;
    }
    const std::string_view file = mapping->view();
    // The index keeps the mapping, and so the file the reads go to.
    const sys::MappedFile *mapped = mapping.get();
    ReadIndexFile read = [mapped](std::uint64_t offset, void *buffer, std::size_t size) {
        return mapped->read(offset, buffer, size);
    };
    auto db = use_index_image(file, mapping, source, root_name, why, std::move(read), reading);
    if (db)
        db->file = std::move(mapping);
    return db;
}

std::optional<MappedDatabase> use_index_image(std::string_view file, std::shared_ptr<const void> owner,
                                               const sys::FileIdentity &source,
                                               std::string_view root_name, const char *&why,
                                               ReadIndexFile read, FileReading reading)
{
    IndexHeader h;
    if (file.size() < sizeof h || std::memcmp(file.data(), index_magic, sizeof index_magic) != 0) {
        why = not_an_index;
        return std::nullopt;
    }
    std::memcpy(&h, file.data(), sizeof h);
    if (h.version != index_version || h.byte_order != byte_order_mark ||
        h.header_size != sizeof h || h.word_bits != 32) {
        why = "is of another version, byte order or word size";
        return std::nullopt;
    }
    if (h.source_device != source.device || h.source_node != source.node ||
        h.source_size != source.size || h.source_modified_ns != source.modified_ns ||
        h.source_changed_ns != source.changed_ns) {
        why = "was not made from texmf.fndb as it is now";
        return std::nullopt;
    }

    why = damaged_index;
    for (const auto &s : sections_of(h)) {
        const IndexSection &at = *s.section;
        // Counts are 32-bit, so the product cannot overflow.
        if (at.offset % 8 != 0 || at.offset < sizeof h || at.offset > file.size() ||
            at.count > UINT32_MAX || at.count * s.element > file.size() - at.offset)
            return std::nullopt;
    }
    const std::uint64_t nodes = h.nodes.count, files = h.files.count;
    if (nodes == 0 || h.bucket_bits < 1 || h.bucket_bits > 24 || h.entries.count != files ||
        h.buckets.count != (std::uint64_t{1} << h.bucket_bits) + 1 || h.directories.count != nodes)
        return std::nullopt;

    MappedDatabase db;
    db.tree = FndbTree::adopt(section_view<fndb_node>(file, h.nodes),
                               section_view<TextRef>(file, h.files),
                               file.substr(h.text.offset, h.text.count), root_name, owner);
    FndbIndex::Arrays arrays;
    arrays.entries = section_view<FndbIndex::Entry>(file, h.entries);
    arrays.buckets = section_view<std::uint32_t>(file, h.buckets);
    arrays.bucket_bits = h.bucket_bits;
    arrays.directories = section_view<FndbIndex::Directory>(file, h.directories);
    arrays.path_text = file.substr(h.path_text.offset, h.path_text.count);
    if (!ends_are_sound(db.tree, arrays))
        return std::nullopt;
    IndexFileReads reads;
    if (read) {
        reads.read = std::move(read);
        reads.entries_at = h.entries.offset;
        reads.text_at = h.text.offset;
        reads.runs = reads_that_pay(h.entries.count * sizeof(FndbIndex::Entry), reading);
        reads.names = reads_that_pay(h.text.count, reading);
    }
    db.index = FndbIndex::adopt(arrays, std::move(owner), std::move(reads));
    why = nullptr;
    return db;
}

} // namespace orlith::fndb
