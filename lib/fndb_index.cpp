// fndb_index.cpp - building the index of a loaded database tree.
//
// Built when a process searches the tree a second time, so it must cost
// little more than a walk: the file names are hashed a machine word at a
// time and the (hash, file) pairs put in order by a stable radix sort, which
// touches memory in sequence instead of probing a large table.
#include "fndb_index.h"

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

// Folds ASCII A to Z to lower case in every byte of WORD at once.
std::uint64_t fold_word(std::uint64_t word)
{
    const std::uint64_t low7 = word & ~highs;
    const std::uint64_t from_a = low7 + (0x80 - 'A') * ones;    // high bit: byte >= 'A'
    const std::uint64_t beyond_z = low7 + (0x80 - 'Z' - 1) * ones; // high bit: byte > 'Z'
    const std::uint64_t upper = from_a & ~beyond_z & ~word & highs;
    return word | (upper >> 2);
}

constexpr std::uint32_t saturated_length = 1u << 30;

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

std::pair<const fndb_index::Entry *, const fndb_index::Entry *>
fndb_index::candidates(std::string_view name) const
{
    const std::uint32_t hash = folded_hash(name);
    const auto range = std::equal_range(entries_.begin(), entries_.end(), Entry{hash, 0},
                                        [](const Entry &x, const Entry &y) { return x.hash < y.hash; });
    return {entries_.data() + (range.first - entries_.begin()),
            entries_.data() + (range.second - entries_.begin())};
}

std::unique_ptr<fndb_index> fndb_index::build(const fndb_tree &tree)
{
    auto index = std::unique_ptr<fndb_index>(new fndb_index);
    index->tree_ = &tree;
    const std::uint32_t nodes = tree.node_count();
    index->node_at_.resize(nodes);
    index->path_length_.resize(nodes);
    index->first_of_its_name_.assign(nodes, 1);

    for (std::uint32_t i = 0; i < nodes; ++i) {
        const fndb_node &node = tree.node(i);
        index->node_at_[node.preorder] = i;
        for (std::uint32_t k = 1; k < node.subdirectory_count; ++k) {
            const std::uint32_t child = node.subdirectories + k;
            const int order = compare_names_fast(tree.name(child - 1), tree.name(child));
            if (order > 0)
                return nullptr;
            index->first_of_its_name_[child] = order < 0;
        }
        for (std::uint32_t k = 1; k < node.file_count; ++k) {
            if (compare_names_fast(tree.file_name(node.files + k - 1),
                                   tree.file_name(node.files + k)) > 0)
                return nullptr;
        }
    }

    // Parents come before their children in preorder; so do their files.
    const std::uint32_t files = tree.file_name_count();
    index->holder_of_.resize(files);
    for (std::uint32_t p = 0; p < nodes; ++p) {
        const std::uint32_t i = index->node_at_[p];
        const fndb_node &node = tree.node(i);
        const std::uint64_t length =
            node.parent == no_node
                ? tree.name(i).size()
                : std::uint64_t{index->path_length_[node.parent]} + 1 + tree.name(i).size();
        index->path_length_[i] =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(length, saturated_length));
        std::fill_n(index->holder_of_.begin() + node.files, node.file_count, p);
    }

    index->entries_.resize(files);
    for (std::uint32_t f = 0; f < files; ++f)
        index->entries_[f] = {folded_hash(tree.file_name(f)), f};
    radix_sort(index->entries_);
    return index;
}

} // namespace orlith::fndb
