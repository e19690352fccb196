// fndb_index.cpp - building the index of a loaded database tree.
//
// Built when a process searches the tree a second time, so it must cost
// little more than a walk: the file names are hashed a machine word at a
// time and the (hash, place) pairs put in order in place, by bucket first
// and then within each bucket of a few dozen entries, with no second array
// of them: orlith-mkfndb sorts the entries of a million files the same way
// and holds them once.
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

std::uint32_t FndbIndex::bucket_bits_for(std::size_t count)
{
    // About 64 entries per bucket, at most 2^22 buckets.  The run of one
    // bucket (about half a KB) is searched within a page, while the table
    // stays a few pages even for millions of files: a process that maps the
    // index takes a page fault for every 64 KB region it touches first, and
    // on a large table nearly every look-up met a region of its own.
    std::uint32_t bits = 1;
    while (bits < 22 && (std::size_t{1} << bits) < count / 64)
        ++bits;
    return bits;
}

std::vector<std::uint32_t> FndbIndex::sort_entries(std::span<Entry> entries, std::uint32_t bits)
{
    const auto bucket_of = [bits](const Entry &e) { return e.hash >> (32 - bits); };
    std::vector<std::uint32_t> starts((std::size_t{1} << bits) + 1, 0);
    for (const Entry &e : entries)
        ++starts[bucket_of(e) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    // Each entry moved straight to the next free place of its bucket,
    // following the chain of displaced entries until one lands where the
    // chain began.
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
        while (next[b] < starts[b + 1]) {
            Entry e = entries[next[b]];
            for (std::uint32_t to = bucket_of(e); to != b; to = bucket_of(e))
                std::swap(e, entries[next[to]++]);
            entries[next[b]++] = e;
        }
    }
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
        std::sort(entries.begin() + starts[b], entries.begin() + starts[b + 1],
                  [](const Entry &x, const Entry &y) {
                      return x.hash != y.hash ? x.hash < y.hash : x.place < y.place;
                  });
    return starts;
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
    const std::uint64_t places = tree.text().size() + a_.long_files.size();
    const std::size_t end = around.size() - after;
    std::uint32_t previous_hash = 0;
    std::uint64_t previous_place = 0;
    for (std::size_t k = 0; k < around.size(); ++k) {
        const Entry &e = around[k];
        if (bucket) {
            const std::uint32_t of = e.hash >> (32 - a_.bucket_bits);
            if (k < before ? of >= *bucket : k >= end ? of <= *bucket : of != *bucket)
                return false;
        }
        if (e.hash < previous_hash || (k > 0 && e.hash == previous_hash && e.place <= previous_place) ||
            e.place >= places)
            return false;
        previous_hash = e.hash;
        previous_place = e.place;
    }
    return true;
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

std::uint32_t FndbIndex::long_holder(const FndbTree &tree, const Entry &e) const
{
    const std::uint64_t k = std::uint64_t{e.place} - tree.text().size();
    if (e.place < tree.text().size() || k >= a_.long_files.size())
        return no_node;
    const std::uint32_t holder = a_.long_files[k].holder;
    return holder < tree.node_count() ? holder : no_node;
}

namespace {

// The line of TEXT that begins at AT, without its line feed and the
// carriage return before it; nothing when no line feed follows within a
// line's length.
std::optional<std::string_view> line_at(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return std::nullopt;
    const std::string_view rest = text.substr(at, max_line_length + 2);
    const auto feed = rest.find('\n');
    if (feed == std::string_view::npos)
        return std::nullopt;
    std::string_view line = rest.substr(0, feed);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line.size() <= max_line_length ? std::optional(line) : std::nullopt;
}

// Whether BYTES, the stored bytes at a place of the text (at least NAME's
// length and its line end, when the text holds them), begin with the line
// NAME.
bool line_is(std::string_view bytes, std::string_view name)
{
    if (bytes.size() <= name.size() || !names_equal(bytes.substr(0, name.size()), name))
        return false;
    const char after = bytes[name.size()];
    return after == '\n' ||
           (after == '\r' && bytes.size() > name.size() + 1 && bytes[name.size() + 1] == '\n');
}

} // namespace

bool FndbIndex::holds_name(const FndbTree &tree, const Entry &e, std::string_view name) const
{
    const std::string_view text = tree.text();
    // A name that is not the one its hash was made from is damage.
    const auto differs = [&](std::optional<std::string_view> stored) {
        if (!stored || folded_hash(*stored) != e.hash)
            damaged_ = true;
        return false;
    };
    if (e.place >= text.size()) {
        const std::uint64_t k = std::uint64_t{e.place} - text.size();
        if (k >= a_.long_files.size())
            return differs(std::nullopt);
        const TextRef ref = a_.long_files[k].name;
        if (ref.offset > a_.long_text.size() || ref.length > a_.long_text.size() - ref.offset ||
            ref.length <= max_line_length)
            return differs(std::nullopt);
        const std::string_view stored = a_.long_text.substr(ref.offset, ref.length);
        return names_equal(stored, name) || differs(stored);
    }
    if (name.size() > max_line_length)
        return false;
    // One name per look-up is read; the rest (files of one name in many
    // directories) are compared in the mapping, whose pages that many
    // touches would bring in anyway.
    const std::size_t wanted = std::min<std::size_t>(name.size() + 2, text.size() - e.place);
    char read[max_line_length + 2];
    std::string_view stored = text.substr(e.place, wanted);
    if (reads_.names > 0 && reads_.read_text && !name_read_) {
        --reads_.names;
        name_read_ = true;
        if (reads_.read_text(e.place, read, wanted))
            stored = std::string_view(read, wanted);
    }
    if (line_is(stored, name))
        return true;
    return differs(line_at(text, e.place));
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

std::unique_ptr<FndbIndex> FndbIndex::build(const FndbTree &tree, std::vector<AddedFile> long_files)
{
    auto index = std::unique_ptr<FndbIndex>(new FndbIndex);
    const std::uint32_t nodes = tree.node_count();
    std::vector<Entry> &entries = index->entries_;
    entries.reserve(tree.file_name_count());
    for (std::uint32_t i = 0; i < nodes; ++i) {
        const fndb_node node = tree.node(i);
        for (std::uint32_t k = 1; k < node.subdirectory_count; ++k) {
            const std::uint32_t child = node.subdirectories + k;
            if (compare_names_fast(tree.name(child - 1), tree.name(child)) > 0)
                return nullptr;
        }
        std::string_view previous;
        bool in_order = true;
        tree.for_each_file(i, [&](TextRef ref) {
            const std::string_view name = tree.text_of(ref);
            in_order = compare_names_fast(previous, name) <= 0;
            previous = name;
            entries.push_back({folded_hash(name), ref.offset});
            return in_order;
        });
        if (!in_order)
            return nullptr;
    }
    if (!index->add_long_files(tree, std::move(long_files)))
        return nullptr;
    const std::uint32_t bits = bucket_bits_for(entries.size());
    index->buckets_ = sort_entries(entries, bits);
    index->a_ = {index->entries_, index->buckets_, bits, index->long_files_, index->long_text_};
    return index;
}

bool FndbIndex::add_long_files(const FndbTree &tree, std::vector<AddedFile> files)
{
    const std::uint64_t text_size = tree.text().size();
    if (text_size + files.size() >= UINT32_MAX)
        return false;
    std::vector<std::uint32_t> node_at(tree.node_count(), no_node);
    for (std::uint32_t i = 0; i < tree.node_count(); ++i) {
        const std::uint32_t order = tree.node(i).preorder;
        if (order >= node_at.size())
            return false;
        node_at[order] = i;
    }
    // In the holders' preorder, as the text's names are: the places of one
    // hash then rise with it.
    std::stable_sort(files.begin(), files.end(), [](const AddedFile &a, const AddedFile &b) {
        if (a.holder != b.holder)
            return a.holder < b.holder;
        const int order = compare_names(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (const AddedFile &f : files) {
        if (f.holder >= node_at.size() || f.name.size() <= max_line_length ||
            long_text_.size() + f.name.size() + 1 >= UINT32_MAX)
            return false;
        entries_.push_back({folded_hash(f.name), static_cast<std::uint32_t>(text_size + long_files_.size())});
        long_files_.push_back({node_at[f.holder], {static_cast<std::uint32_t>(long_text_.size()),
                                                   static_cast<std::uint32_t>(f.name.size())}});
        long_text_ += f.name;
        long_text_ += '\n';
    }
    return true;
}

} // namespace orlith::fndb
