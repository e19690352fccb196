// fndb_file.cpp - writing the index file and mapping it back.
//
// The reader trusts nothing in the file: the header must be of this version,
// byte order and word size, name the database it is mapped beside as that
// file is, and place every section inside the file.  What lies inside the
// sections is checked where it is used (the tree's and the index's
// accessors), so that opening costs the same whatever the database's size.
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
    return std::array<Section, 6>{{{&h.nodes, sizeof(fndb_node)},
                                  {&h.lines, 4},
                                  {&h.entries, sizeof(FndbIndex::Entry)},
                                  {&h.buckets, 4},
                                  {&h.long_files, sizeof(FndbIndex::LongFile)},
                                  {&h.long_text, 1}}};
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

// The line of TEXT that begins at AT, without its line end, when one ends
// within a line's length.
std::optional<std::string_view> file_line_at(std::string_view text, std::uint64_t at)
{
    if (at >= text.size())
        return std::nullopt;
    std::string_view line = text.substr(at, max_line_length + 2);
    const auto feed = line.find('\n');
    if (feed == std::string_view::npos)
        return std::nullopt;
    line = line.substr(0, feed);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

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
    if (tree.lines().front() > tree.text().size() || tree.lines().back() > tree.text().size())
        return false;
    if (a.buckets.front() != 0 || a.buckets.back() != a.entries.size())
        return false;
    if (a.entries.empty())
        return true;
    const std::uint64_t text_size = tree.text().size();
    for (const FndbIndex::Entry *e : {&a.entries.front(), &a.entries.back()}) {
        std::optional<std::string_view> name;
        if (e->place < text_size) {
            name = file_line_at(tree.text(), e->place);
        } else if (e->place - text_size < a.long_files.size()) {
            const TextRef ref = a.long_files[e->place - text_size].name;
            if (ref.offset <= a.long_text.size() && ref.length <= a.long_text.size() - ref.offset)
                name = a.long_text.substr(ref.offset, ref.length);
        }
        if (!name || name->empty() || folded_hash(*name) != e->hash ||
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

void TextDigest::add(std::string_view bytes)
{
    // FNV-1a over 8-byte words of the whole stream, whatever the pieces it
    // comes in: the text goes through it once as it is written, a record at
    // a time, and once as it is read back, a block at a time.
    std::uint64_t h = value_;
    const auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    while (pending_size_ > 0 && pending_size_ < 8 && i < bytes.size())
        pending_[pending_size_++] = bytes[i++];
    if (pending_size_ == 8) {
        std::uint64_t word;
        std::memcpy(&word, pending_, 8);
        mix(word);
        pending_size_ = 0;
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        mix(word);
    }
    for (; i < bytes.size(); ++i)
        pending_[pending_size_++] = bytes[i];
    value_ = h;
    size_ += bytes.size();
}

std::uint64_t TextDigest::value() const
{
    // The bytes of a last partial word, as one word.
    std::uint64_t word = 0;
    std::memcpy(&word, pending_, pending_size_);
    return ((value_ ^ word) * 0x100000001b3ull) ^ pending_size_;
}

bool write_index_file(std::FILE *out, const IndexContents &c, const sys::FileIdentity &source)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    const FndbIndex::Arrays &a = c.index;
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
    h.file_count = c.file_count;
    h.records_end = c.records_end;
    h.nodes.count = c.nodes.size();
    h.lines.count = c.lines.size();
    h.entries.count = a.entries.size();
    h.buckets.count = a.buckets.size();
    h.long_files.count = a.long_files.size();
    h.long_text.count = a.long_text.size();
    std::uint64_t offset = sizeof h;
    for (auto &s : sections_of(h)) {
        s.section->offset = offset;
        offset = align8(offset + s.section->count * s.element);
    }

    std::uint64_t at = 0;
    return write_bytes(out, &h, sizeof h, at) &&
           write_bytes(out, c.nodes.data(), c.nodes.size_bytes(), at) &&
           write_bytes(out, c.lines.data(), c.lines.size_bytes(), at) &&
           write_bytes(out, a.entries.data(), a.entries.size_bytes(), at) &&
           write_bytes(out, a.buckets.data(), a.buckets.size_bytes(), at) &&
           write_bytes(out, a.long_files.data(), a.long_files.size_bytes(), at) &&
           write_bytes(out, a.long_text.data(), a.long_text.size(), at);
}

bool write_index_file(std::FILE *out, const FndbTree &tree, const FndbIndex &index,
                      const sys::FileIdentity &source)
{
    return write_index_file(out,
                            IndexContents{tree.nodes(), tree.lines(), tree.file_name_count(),
                                          tree.records_end(), index.arrays()},
                            source);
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

std::optional<sys::FileIdentity> identity_of_written(const char *path, const TextDigest &digest)
{
    // Read through the descriptor, not the mapping: a file cut short
    // meanwhile is then a short read.
    sys::MappedFile file;
    if (!file.open(path, true) || file.identity().size != digest.size())
        return std::nullopt;
    TextDigest read;
    char chunk[1 << 16];
    for (std::uint64_t at = 0; at < digest.size(); at += sizeof chunk) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, digest.size() - at));
        if (!file.read(at, chunk, n))
            return std::nullopt;
        read.add(std::string_view(chunk, n));
    }
    if (read.value() != digest.value())
        return std::nullopt;
    return file.identity();
}

namespace {

// How many look-ups read from a file section of SIZE bytes rather than
// touch it.  A first touch of a mapped page maps the 64 KB around it too
// (Linux's fault-around) and costs about three reads of a few bytes.  A
// process that makes fewer look-ups than a section has such stretches meets
// a new one at nearly every look-up, so reading is cheaper; one that makes
// many more touches every stretch in the end whatever it read first, so for
// it each read is a cost of its own.  Reading for the first S look-ups, S
// being the section's stretches, wins for the tens to about two hundred
// look-ups of a TeX run and costs a process of thousands at most S reads.
std::uint64_t reads_that_pay(std::uint64_t size, FileReading reading)
{
    constexpr std::uint64_t mapped_around = std::uint64_t{64} * 1024;
    return reading == FileReading::always ? UINT64_MAX : size / mapped_around;
}

// The reads of the file that MAPPED keeps open.
ReadIndexFile reads_of(const sys::MappedFile *mapped)
{
    return [mapped](std::uint64_t offset, void *buffer, std::size_t size) {
        return mapped->read(offset, buffer, size);
    };
}

// Both mappings, kept as long as the tree and the index that point into
// them.
struct BothFiles {
    std::shared_ptr<const sys::MappedFile> index, text;
};

} // namespace

std::optional<MappedDatabase> open_index_file(const char *path, const char *text_path,
                                               std::string_view root_name, const char *&why,
                                               FileReading reading)
{
    auto text = std::make_shared<sys::MappedFile>();
    auto mapping = std::make_shared<sys::MappedFile>();
    if (!mapping->open(path, true) || !text->open(text_path, true)) {
        why = "cannot be mapped";
        return std::nullopt;
    }
    // The identity of the text that was mapped, taken from the open file:
    // the index is used only beside the very file it was made from.
    const sys::FileIdentity source = text->identity();
    const std::string_view file = mapping->view(), text_view = text->view();
    ReadIndexFile read = reads_of(mapping.get()), read_text = reads_of(text.get());
    auto owner = std::make_shared<BothFiles>(BothFiles{mapping, text});
    auto db = use_index_image(file, text_view, owner, source, root_name, why, std::move(read),
                              std::move(read_text), reading);
    if (db) {
        db->file = std::move(mapping);
        db->text_file = std::move(text);
    }
    return db;
}

std::optional<MappedDatabase> use_index_image(std::string_view file, std::string_view text,
                                               std::shared_ptr<const void> owner,
                                               const sys::FileIdentity &source,
                                               std::string_view root_name, const char *&why,
                                               ReadIndexFile read, ReadIndexFile read_text,
                                               FileReading reading)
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
        h.source_changed_ns != source.changed_ns || text.size() != source.size) {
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
    const std::uint64_t nodes = h.nodes.count;
    // Every place of an entry is a 32-bit number: the text's offsets, then
    // one per long name.
    if (nodes == 0 || h.lines.count != nodes || h.bucket_bits < 1 || h.bucket_bits > 24 ||
        h.buckets.count != (std::uint64_t{1} << h.bucket_bits) + 1 ||
        h.entries.count != std::uint64_t{h.file_count} + h.long_files.count ||
        text.size() + h.long_files.count > UINT32_MAX || h.records_end > text.size())
        return std::nullopt;

    MappedDatabase db;
    db.tree = FndbTree::adopt(section_view<fndb_node>(file, h.nodes),
                               section_view<std::uint32_t>(file, h.lines), h.file_count, text,
                               static_cast<std::size_t>(h.records_end), root_name, owner);
    FndbIndex::Arrays arrays;
    arrays.entries = section_view<FndbIndex::Entry>(file, h.entries);
    arrays.buckets = section_view<std::uint32_t>(file, h.buckets);
    arrays.bucket_bits = h.bucket_bits;
    arrays.long_files = section_view<FndbIndex::LongFile>(file, h.long_files);
    arrays.long_text = file.substr(h.long_text.offset, h.long_text.count);
    if (!ends_are_sound(db.tree, arrays))
        return std::nullopt;
    IndexFileReads reads;
    if (read) {
        reads.read = std::move(read);
        reads.read_text = std::move(read_text);
        reads.entries_at = h.entries.offset;
        reads.runs = reads_that_pay(h.entries.count * sizeof(FndbIndex::Entry), reading);
        reads.names = reads.read_text ? reads_that_pay(text.size(), reading) : 0;
    }
    db.index = FndbIndex::adopt(arrays, std::move(owner), std::move(reads));
    why = nullptr;
    return db;
}

} // namespace orlith::fndb
