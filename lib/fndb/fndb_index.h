// fndb_index.h - an index of a loaded database tree, so that a search
// through a "//" element need not walk the whole tree.
//
// For every file of the tree the index holds a hash of its folded name (the
// name order compares names without regard to ASCII case) and the file's
// place: the offset of its line in the database's text, which the index
// refers to instead of copying it.  The entries are sorted by hash and,
// within one hash, by place, which is the preorder of the directories (the
// text holds the records in preorder): the order in which the tree search
// meets them.  A table of buckets by the hash's leading bits finds the run
// of one hash touching a page or two.  The directory that holds a place is
// found from the tree, by the positions of the directories' file lines
// (FndbTree::directory_holding), a few pages of the nodes.
//
// Names too long for the text's lines are in the index alone (orlith-mkfndb
// lists them in the index file): their places follow the text's size, one
// per long name, and each long name records the directory holding it.  A
// name is either short enough for a line or not, so a look-up meets only
// one kind among the entries of its hash.
//
// The walk relies on the name order (binary search of the file names, a scan
// of the subdirectories that stops early); on a tree that is not in that
// order the index could answer differently, so none is built for it.
//
// Like the tree, the index either owns its arrays or lives in a mapped index
// file; every value read from the arrays is checked before it is used, so a
// damaged file gives wrong answers at worst.
#ifndef ORLITH_FNDB_INDEX_H
#define ORLITH_FNDB_INDEX_H

#include "fndb_format.h"
#include "fndb_tree.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace orlith::fndb {

// The name order's comparison, a machine word at a time; the same result as
// compare_names.
int compare_names_fast(std::string_view a, std::string_view b);

// A hash of a name folded to lower case.
std::uint32_t folded_hash(std::string_view name);

// Path lengths saturate here; they are only compared with the result
// buffer's size.
constexpr std::uint32_t saturated_length = 1u << 30;

// Reads SIZE bytes at OFFSET of a file into BUFFER; false when the file
// does not hold them.
using ReadIndexFile = std::function<bool(std::uint64_t offset, void *buffer, std::size_t size)>;

// What the first look-ups in a mapped index file read from the files
// (MappedFile::read) instead of touching the mappings: the run of entries
// of the name's bucket from the index file, and one name to compare from
// the text.  Each look-up meets its run and its name at random places of
// two files many times larger than a page, where a first touch costs
// several reads; the mapping pays only once a process has touched much of
// a file.
struct IndexFileReads {
    ReadIndexFile read;      // the index file
    ReadIndexFile read_text; // the database's text
    std::uint64_t entries_at = 0; // the entries' place in the index file
    std::uint64_t runs = 0;       // how many look-ups read their run
    std::uint64_t names = 0;      // how many read their name
};

class FndbIndex {
public:
    // One file of the tree.  The layouts of Entry and LongFile are part of
    // the index file's format: 32-bit fields, no padding.
    struct Entry {
        std::uint32_t hash;
        std::uint32_t place; // its line in the text, or text size + its long name
    };
    // A name too long for the text's lines, and the directory holding it.
    struct LongFile {
        std::uint32_t holder; // the node
        TextRef name;         // in long_text
    };
    static_assert(sizeof(Entry) == 8 && sizeof(LongFile) == 12);

    // The arrays of an index, wherever they live.
    struct Arrays {
        std::span<const Entry> entries;             // by hash, then place
        std::span<const std::uint32_t> buckets;     // 2^bucket_bits + 1 starts in entries
        std::uint32_t bucket_bits = 0;
        std::span<const LongFile> long_files;       // by holder's preorder
        std::string_view long_text;
    };

    // The index of TREE and of LONG_FILES, names too long for its lines
    // that the directories of the given preorder hold; null when TREE is
    // not in the name order, a long name is not one or names no directory,
    // or the places would outgrow 32 bits.
    static std::unique_ptr<FndbIndex> build(const FndbTree &tree,
                                            std::vector<AddedFile> long_files = {});
    // An index over arrays that OWNER keeps (a mapped index file), whose
    // first look-ups read as READS says.
    static std::unique_ptr<FndbIndex> adopt(const Arrays &arrays, std::shared_ptr<const void> owner,
                                            IndexFileReads reads = {});

    // Sorts ENTRIES by hash and place, in place, and gives the bucket
    // table of BITS bits (bucket_bits_for) over them: the builder's and
    // orlith-mkfndb's one rule for the entries' order.
    static std::vector<std::uint32_t> sort_entries(std::span<Entry> entries, std::uint32_t bits);
    // How many leading bits of the hash choose the bucket for COUNT entries.
    static std::uint32_t bucket_bits_for(std::size_t count);

    const Arrays &arrays() const { return a_; }

    // The first directory in preorder in the subtree of DIRECTORY (it
    // included) that holds a file named NAME and that ACCEPT takes, or
    // no_node.
    template <class Accept>
    std::uint32_t first_holder(const FndbTree &tree, std::string_view name, std::uint32_t directory,
                               Accept &&accept) const
    {
        const std::span<const Entry> run = candidates(tree, name);
        const std::uint64_t text_size = tree.text().size();
        if (name.size() > max_line_length) {
            const fndb_node d = tree.node(directory);
            for (const Entry &e : run) {
                const std::uint32_t holder = long_holder(tree, e);
                const std::uint32_t order = tree.node(holder).preorder;
                if (holder == no_node || order < d.preorder || order >= d.subtree_end ||
                    !holds_name(tree, e, name))
                    continue;
                if (!tree.sound_up_from(holder)) {
                    damaged_ = true;
                    return no_node;
                }
                if (accept(holder))
                    return holder;
            }
            return no_node;
        }
        // Within one hash the places rise, the text's before the long names'.
        const std::size_t begin = tree.file_lines_at(directory);
        const std::size_t end = tree.subtree_text_end(directory);
        const auto from = std::partition_point(run.begin(), run.end(),
                                               [&](const Entry &e) { return e.place < begin; });
        for (auto e = from; e != run.end() && e->place < end && e->place < text_size; ++e) {
            if (!holds_name(tree, *e, name))
                continue;
            const std::uint32_t holder = tree.directory_holding(directory, e->place);
            if (!tree.sound_up_from(holder, e->place)) {
                damaged_ = true;
                return no_node;
            }
            if (accept(holder))
                return holder;
        }
        return no_node;
    }

    // Calls VISIT(node) for each directory holding a file named NAME, in
    // preorder.
    template <class Visit>
    void for_each_holder(const FndbTree &tree, std::string_view name, Visit &&visit) const
    {
        for (const Entry &e : candidates(tree, name)) {
            if (!holds_name(tree, e, name))
                continue;
            const bool in_text = e.place < tree.text().size();
            const std::uint32_t holder = in_text ? tree.directory_holding(FndbTree::root, e.place)
                                                 : long_holder(tree, e);
            if (holder == no_node ||
                !tree.sound_up_from(holder, in_text ? std::optional<std::size_t>(e.place) : std::nullopt)) {
                damaged_ = true;
                return;
            }
            visit(holder);
        }
    }

    // Whether NODE's own files hold NAME: the walk's binary search of them,
    // on a tree in the name order, the long names included.
    bool holds_file(const FndbTree &tree, std::uint32_t node, std::string_view name) const
    {
        if (node >= tree.node_count())
            return false;
        const std::uint32_t holder = first_holder(tree, name, node, [](std::uint32_t) { return true; });
        return holder == node;
    }

    // Whether a look-up met values that no index the builder makes holds (a
    // bucket out of order, an entry outside its bucket or the arrays, a name
    // that is not the one its hash was made from): the file under a mapped
    // index was damaged, and what the look-ups gave since, a "not listed"
    // above all, is not to be trusted.  An index this process built never
    // is.
    bool damaged() const { return damaged_; }
    // Says that a value read beside the index (the tree's nodes in the same
    // file) was found unsound.
    void note_damage() const { damaged_ = true; }

private:
    FndbIndex() = default;

    // The entries whose hash is NAME's, in the arrays or, read from the
    // file, in run_ (until the next call); none, noted as damage, when the
    // bucket or its run is not what the builder makes.
    std::span<const Entry> candidates(const FndbTree &tree, std::string_view name) const;
    // Whether AROUND, the entries of BUCKET (all entries when the index has
    // no buckets) with BEFORE entries before them and AFTER after them (0 or
    // 1 each), is in order, the bucket's entries within it and its
    // neighbours outside, and every entry within the text and the long names.
    bool sound_run(const FndbTree &tree, std::span<const Entry> around,
                   std::optional<std::uint32_t> bucket, std::size_t before, std::size_t after) const;
    // The run of entries [FIRST, LAST) read from the file, or nothing.
    std::optional<std::span<const Entry>> read_run(std::size_t first, std::size_t last) const;
    // Whether E's name is NAME (another name may share the hash).
    bool holds_name(const FndbTree &tree, const Entry &e, std::string_view name) const;
    // Lists FILES as build() says.
    bool add_long_files(const FndbTree &tree, std::vector<AddedFile> files);
    // The directory holding the long name E, or no_node.
    std::uint32_t long_holder(const FndbTree &tree, const Entry &e) const;

    Arrays a_;
    std::shared_ptr<const void> owner_;
    mutable IndexFileReads reads_; // its counts go down as look-ups read
    mutable std::vector<Entry> run_;
    mutable bool name_read_ = false; // since the last candidates()
    mutable bool damaged_ = false;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> buckets_;
    std::vector<LongFile> long_files_;
    std::string long_text_;
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_INDEX_H
