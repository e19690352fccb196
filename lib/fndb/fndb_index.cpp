// fndb_index.cpp - building the index of a loaded database tree.
//
// Built when a process searches the tree a second time, so it must cost
// little more than a walk: the file names are hashed a machine word at a
// time and the (hash, file) pairs put in order by a stable radix sort, which
// touches memory in sequence instead of probing a large table.
#include "fndb_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orlith::fndb {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

std::uint64_t load(const char *p, std::size_t n)
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    return word;
}

// Folds ASCII A to Z to lower case in every byte of WORD at once: ascii::fold
// (lib/platform/include/ascii.h) eight bytes at a time, which keeps hashing and comparing
// names as cheap as the walk it replaces.
std::uint64_t fold_word(std::uint64_t word)
{
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t from_a = low7 + (0x80 - 'A') * ones;    // high bit: byte >= 'A'
    const std::uint64_t beyond_z = low7 + (0x80 - 'Z' - 1) * ones; // high bit: byte > 'Z'
    const std::uint64_t upper = from_a & ~beyond_z & ~word & highs;
    return word | (upper >> 2);
}

// Paths of directories at least this long are not written out: a result
// holds fewer bytes.
constexpr std::uint32_t max_written_path = 260;

// About 64 entries per bucket, at most 2^22 buckets.  The run of one bucket
// (about 1.3 KB) is searched within a page or two, while the table stays a
// few pages even for millions of files: a process that maps the index takes
// a page fault for every 64 KB region it touches first, and on a large
// table nearly every look-up met a region of its own.
std::uint32_t bucket_bits_for(std::size_t entries)
{
    std::uint32_t bits = 1;
    while (bits < 22 && (std::size_t{1} << bits) < entries / 64)
        ++bits;
    return bits;
}

// Stable sort of ENTRIES by hash: three passes of 11, 11 and 10 bits.
template <class Entry>
void radix_sort(std::vector<Entry> &entries)
{
    constexpr std::size_t passes = 3, bits = 11, buckets = std::size_t{1} << bits;
    std::vector<std::uint32_t> counts(passes * buckets, 0);
    for (const Entry &e : entries)
        for (std::size_t p = 0; p < passes; ++p)
            ++counts[p * buckets + ((e.hash >> (p * bits)) & (buckets - 1))];
    std::vector<Entry> scratch(entries.size());
    for (std::size_t p = 0; p < passes; ++p) {
        std::uint32_t *count = counts.data() + p * buckets;
        std::uint32_t start = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::uint32_t n = count[b];
            count[b] = start;
            start += n;
        }
        for (const Entry &e : entries)
            scratch[count[(e.hash >> (p * bits)) & (buckets - 1)]++] = e;
        entries.swap(scratch);
    }
}

} // namespace

int compare_names_fast(std::string_view a, std::string_view b)
{
    if constexpr (std::endian::native != std::endian::little)
        return compare_names(a, b);
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = fold_word(load(a.data() + i, 8));
        const std::uint64_t y = fold_word(load(b.data() + i, 8));
        if (x != y) {
            const int shift = std::countr_zero(x ^ y) & ~7; // the first byte that differs
            return ((x >> shift) & 0xff) < ((y >> shift) & 0xff) ? -1 : 1;
        }
    }
    return compare_names(a.substr(i), b.substr(i));
}

std::uint32_t folded_hash(std::string_view name)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        h = (h ^ fold_word(load(name.data() + i, 8))) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    if (i < name.size()) {
        h = (h ^ fold_word(load(name.data() + i, name.size() - i))) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

std::span<const FndbIndex::Entry> FndbIndex::candidates(const FndbTree &tree,
                                                        std::string_view name) const
{
    const std::uint32_t hash = folded_hash(name);
    const std::size_t count = a_.entries.size();
    std::size_t low = 0, high = count;
    std::optional<std::uint32_t> bucket;
    if (a_.bucket_bits > 0 && a_.bucket_bits < 32) {
        bucket = hash >> (32 - a_.bucket_bits);
        if (std::size_t{*bucket} + 1 < a_.buckets.size()) {
            high = a_.buckets[*bucket + 1];
            low = a_.buckets[*bucket];
            if (low > high || high > count) {
                damaged_ = true;
                return {};
            }
        }
    }
    name_read_ = false;
    // The run with its neighbours, which tell whether the bucket's bounds
    // are where its entries begin and end.
    const std::size_t before = low > 0 ? 1 : 0, after = high < count ? 1 : 0;
    const std::span<const Entry> around =
        read_run(low - before, high + after)
            .value_or(a_.entries.subspan(low - before, high - low + before + after));
    if (!sound_run(tree, around, bucket, before, after)) {
        damaged_ = true;
        return {};
    }
    const std::span<const Entry> run = around.subspan(before, high - low);
    const auto first = std::partition_point(run.begin(), run.end(),
                                            [&](const Entry &e) { return e.hash < hash; });
    const auto last = std::partition_point(first, run.end(),
                                           [&](const Entry &e) { return e.hash == hash; });
    return {first, last};
}

bool FndbIndex::sound_run(const FndbTree &tree, std::span<const Entry> around,
                          std::optional<std::uint32_t> bucket, std::size_t before,
                          std::size_t after) const
{
    // What is checked here costs nothing beyond the run, which the look-up
    // reads anyway: the names themselves are checked when compared.
    const std::uint64_t text_size = tree.text().size();
    const std::size_t end = around.size() - after;
    std::uint32_t previous = 0;
    for (std::size_t k = 0; k < around.size(); ++k) {
        const Entry &e = around[k];
        if (bucket) {
            const std::uint32_t of = e.hash >> (32 - a_.bucket_bits);
            if (k < before ? of >= *bucket : k >= end ? of <= *bucket : of != *bucket)
                return false;
        }
        if (e.hash < previous || e.holder >= tree.node_count() || e.node >= tree.node_count() ||
            e.name.length == 0 || std::uint64_t{e.name.offset} + e.name.length > text_size)
            return false;
        previous = e.hash;
    }
    return true;
}

std::optional<std::string_view> FndbIndex::dir_path(std::uint32_t node) const
{
    if (node >= a_.directories.size())
        return std::nullopt;
    const Directory &d = a_.directories[node];
    if (d.path.length == not_written)
        return std::nullopt;
    if (d.path.offset > a_.path_text.size() || d.path.length > a_.path_text.size() - d.path.offset) {
        damaged_ = true;
        return std::nullopt;
    }
    // "" for the root, else one "/NAME" per level, no name empty or holding
    // a zero byte (the C string would end there).
    const std::string_view path = a_.path_text.substr(d.path.offset, d.path.length);
    const bool sound = path.find('\0') == std::string_view::npos &&
                       path.find("//") == std::string_view::npos && !path.ends_with('/') &&
                       static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) == d.depth &&
                       (path.empty() ? node == FndbTree::root : path.front() == '/');
    if (!sound) {
        damaged_ = true;
        return std::nullopt;
    }
    return path;
}

std::optional<std::span<const FndbIndex::Entry>> FndbIndex::read_run(std::size_t first,
                                                                      std::size_t last) const
{
    // A run longer than a page (a name that thousands of files share) is
    // left to the mapping: copying it would cost more than touching it.
    constexpr std::size_t longest_read = 4096 / sizeof(Entry);
    if (first == last)
        return std::span<const Entry>();
    if (reads_.runs == 0 || !reads_.read || last - first > longest_read)
        return std::nullopt;
    --reads_.runs;
    run_.resize(last - first);
    if (!reads_.read(reads_.entries_at + first * sizeof(Entry), run_.data(), run_.size() * sizeof(Entry)))
        return std::nullopt;
    return std::span<const Entry>(run_);
}

bool FndbIndex::holds_name(const FndbTree &tree, const Entry &e, std::string_view name) const
{
    const TextRef ref = e.name;
    const std::string_view stored = tree.text_of(ref); // checked in the run: within the text
    // Another name may share the hash; a name that is not the one its hash
    // was made from is damage.
    const auto differs = [&](std::string_view what) {
        if (folded_hash(what) != e.hash)
            damaged_ = true;
        return false;
    };
    if (stored.size() != name.size())
        return differs(stored);
    // One name per look-up is read; the rest (files of one name in many
    // directories) are compared in the mapping, whose pages that many
    // touches would bring in anyway.
    char read[max_line_length];
    if (reads_.names > 0 && reads_.read && !name_read_ && !stored.empty() &&
        stored.size() <= sizeof read) {
        --reads_.names;
        name_read_ = true;
        if (reads_.read(reads_.text_at + ref.offset, read, stored.size())) {
            const std::string_view got(read, stored.size());
            return names_equal(got, name) || differs(got);
        }
    }
    return names_equal(stored, name) || differs(stored);
}

std::unique_ptr<FndbIndex> FndbIndex::adopt(const Arrays &arrays, std::shared_ptr<const void> owner,
                                            IndexFileReads reads)
{
    auto index = std::unique_ptr<FndbIndex>(new FndbIndex);
    index->a_ = arrays;
    index->owner_ = std::move(owner);
    index->reads_ = std::move(reads);
    return index;
}

std::unique_ptr<FndbIndex> FndbIndex::build(const FndbTree &tree)
{
    auto index = std::unique_ptr<FndbIndex>(new FndbIndex);
    const std::uint32_t nodes = tree.node_count();
    std::vector<std::uint32_t> node_at(nodes);
    index->directories_.assign(nodes, Directory{{0, not_written}, 0, 1});

    for (std::uint32_t i = 0; i < nodes; ++i) {
        const fndb_node node = tree.node(i);
        node_at[node.preorder] = i;
        index->directories_[i].depth = node.depth;
        for (std::uint32_t k = 1; k < node.subdirectory_count; ++k) {
            const std::uint32_t child = node.subdirectories + k;
            const int order = compare_names_fast(tree.name(child - 1), tree.name(child));
            if (order > 0)
                return nullptr;
            index->directories_[child].first_of_its_name = order < 0;
        }
        for (std::uint32_t k = 1; k < node.file_count; ++k) {
            if (compare_names_fast(tree.file_name(node.files + k - 1),
                                   tree.file_name(node.files + k)) > 0)
                return nullptr;
        }
    }

    // Parents come before their children in preorder; so do their files,
    // which is why the entries start in file order.  Paths are below the
    // root, whose own name the loader gives: "" for the root, "/NAME..."
    // below it.  A path that no result can hold is not written out.
    const std::uint32_t files = tree.file_name_count();
    const std::span<const TextRef> names = tree.files();
    index->entries_.resize(files);
    std::vector<std::uint32_t> length(nodes, 0);
    std::uint64_t text_size = 0;
    for (std::uint32_t p = 0; p < nodes; ++p) {
        const std::uint32_t i = node_at[p];
        const fndb_node node = tree.node(i);
        const std::uint64_t l =
            node.parent == no_node ? 0 : std::uint64_t{length[node.parent]} + 1 + tree.name(i).size();
        length[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(l, saturated_length));
        if (length[i] < max_written_path)
            text_size += length[i];
        for (std::uint32_t f = node.files; f < node.files + node.file_count; ++f)
            index->entries_[f] = {folded_hash(tree.file_name(f)), p, i, names[f]};
    }
    // Room for every path first, so that a path is appended from the text
    // that already holds its parent's without the text moving.
    index->path_text_.reserve(text_size);
    for (std::uint32_t p = 0; p < nodes; ++p) {
        const std::uint32_t i = node_at[p];
        if (length[i] >= max_written_path)
            continue;
        const fndb_node node = tree.node(i);
        const auto offset = static_cast<std::uint32_t>(index->path_text_.size());
        if (node.parent != no_node) {
            const TextRef parent = index->directories_[node.parent].path;
            index->path_text_.append(index->path_text_.data() + parent.offset, parent.length);
            index->path_text_ += '/';
            index->path_text_.append(tree.name(i));
        }
        index->directories_[i].path = {offset, length[i]};
    }

    // The radix sort's passes cost the same whatever the count; a small
    // database is sorted faster by comparison.  Both sorts are stable.
    if (index->entries_.size() < 2048)
        std::stable_sort(index->entries_.begin(), index->entries_.end(),
                         [](const Entry &a, const Entry &b) { return a.hash < b.hash; });
    else
        radix_sort(index->entries_);

    const std::uint32_t bits = bucket_bits_for(files);
    index->buckets_.assign((std::size_t{1} << bits) + 1, 0);
    for (const Entry &e : index->entries_)
        ++index->buckets_[(e.hash >> (32 - bits)) + 1];
    for (std::size_t b = 1; b < index->buckets_.size(); ++b)
        index->buckets_[b] += index->buckets_[b - 1];

    index->a_ = {index->entries_, index->buckets_, bits, index->directories_, index->path_text_};
    return index;
}

} // namespace orlith::fndb
