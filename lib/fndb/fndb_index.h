// fndb_index.h - an index of a loaded database tree, so that a search
// through a "//" element need not walk the whole tree.
//
// For every file of the tree the index holds a hash of its folded name (the
// name order compares names without regard to ASCII case), sorted by hash
// and, within one hash, in file order, which is the preorder of the
// directories: the order in which the tree search meets them.  A table of
// buckets by the hash's leading bits finds the run of one hash touching one
// or two pages.  Each entry carries what a look-up needs of its file (the
// name's place in the text, the holder's preorder and node), and one record
// per directory what it needs of the holder (its path below the root,
// written out for the directories whose path can fit a result; its depth;
// whether it is the first of its siblings to carry its name, the one path
// resolution picks).  A look-up through a mapped index file thus touches a
// few pages: a bucket, a run of entries, the name, the holder's record and
// its path; a process's first look-ups read the run and the name from the
// file instead (IndexFileReads).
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

// Reads SIZE bytes at OFFSET of the index file into BUFFER; false when the
// file does not hold them.
using ReadIndexFile = std::function<bool(std::uint64_t offset, void *buffer, std::size_t size)>;

// What the first look-ups in a mapped index file read from the file
// (MappedFile::read) instead of touching the mapping: the run of
// entries of the name's bucket, and one name to compare.  Each look-up
// meets its run and its name at random places of two sections many
// times larger than a page, where a first touch costs several reads;
// the mapping pays only once a process has touched much of a section.
struct IndexFileReads {
    ReadIndexFile read;
    std::uint64_t entries_at = 0; // the entries' place in the file
    std::uint64_t text_at = 0;    // the text's
    std::uint64_t runs = 0;       // how many look-ups read their run
    std::uint64_t names = 0;      // how many read their name
};

class FndbIndex {
public:
    // One file of the tree.  The layouts of Entry and Directory are part of
    // the index file's format: 32-bit fields, no padding.
    struct Entry {
        std::uint32_t hash;
        std::uint32_t holder;   // preorder of the directory holding the file
        std::uint32_t node;     // that directory
        TextRef name;          // in the tree's text
    };
    // One directory of the tree, by node.
    struct Directory {
        TextRef path;          // below the root, in path_text; length not_written when too long
        std::uint32_t depth;
        std::uint32_t first_of_its_name; // 1 or 0
    };
    static constexpr std::uint32_t not_written = UINT32_MAX;
    static_assert(sizeof(Entry) == 20 && sizeof(Directory) == 16);

    // The arrays of an index, wherever they live.
    struct Arrays {
        std::span<const Entry> entries;             // by hash, then file order
        std::span<const std::uint32_t> buckets;     // 2^bucket_bits + 1 starts in entries
        std::uint32_t bucket_bits = 0;
        std::span<const Directory> directories;     // by node
        std::string_view path_text;
    };

    // The index of TREE, or null when TREE is not in the name order.
    static std::unique_ptr<FndbIndex> build(const FndbTree &tree);
    // An index over arrays that OWNER keeps (a mapped index file), whose
    // first look-ups read as READS says.
    static std::unique_ptr<FndbIndex> adopt(const Arrays &arrays, std::shared_ptr<const void> owner,
                                            IndexFileReads reads = {});

    const Arrays &arrays() const { return a_; }

    // The node's path after the root's name ("" for the root, "/NAME..."
    // below it), or nothing when it is too long for any result (or the
    // index is damaged there, which it then notes).
    std::optional<std::string_view> dir_path(std::uint32_t node) const;
    // The node's depth (0 for the root), or nothing for a node out of range.
    std::optional<std::uint32_t> depth(std::uint32_t node) const
    {
        if (node >= a_.directories.size())
            return std::nullopt;
        return a_.directories[node].depth;
    }
    // The length of the node's full path, ROOT_LENGTH being the root's.
    std::uint64_t path_length(std::uint32_t node, std::size_t root_length) const
    {
        const auto path = dir_path(node);
        return path ? root_length + path->size() : saturated_length;
    }
    // No earlier sibling has a name equal to this node's in the name order.
    bool first_of_its_name(std::uint32_t node) const
    {
        return node < a_.directories.size() && a_.directories[node].first_of_its_name != 0;
    }

    // The first directory in preorder within [BEGIN, END) that holds a file
    // named NAME and that ACCEPT takes, or no_node.
    template <class Accept>
    std::uint32_t first_holder(const FndbTree &tree, std::string_view name, std::uint32_t begin,
                               std::uint32_t end, Accept &&accept) const
    {
        const std::span<const Entry> run = candidates(tree, name);
        // Within one hash the holders rise: the first at BEGIN or after.
        const auto from = std::partition_point(run.begin(), run.end(),
                                               [&](const Entry &e) { return e.holder < begin; });
        for (auto e = from; e != run.end() && e->holder < end; ++e) {
            if (holds_name(tree, *e, name) && accept(e->node))
                return e->node;
        }
        return no_node;
    }

    // Calls VISIT(node) for each directory holding a file named NAME, in
    // preorder.
    template <class Visit>
    void for_each_holder(const FndbTree &tree, std::string_view name, Visit &&visit) const
    {
        for (const Entry &e : candidates(tree, name)) {
            if (holds_name(tree, e, name))
                visit(e.node);
        }
    }

    // Whether a look-up met values that no index the builder makes holds (a
    // bucket out of order, an entry outside its bucket or the arrays, a name
    // that is not the one its hash was made from, a path that is not its
    // directory's): the file under a mapped index was damaged, and what the
    // look-ups gave since, a "not listed" above all, is not to be trusted.
    // An index this process built never is.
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
    // neighbours outside, and every entry within the tree.
    bool sound_run(const FndbTree &tree, std::span<const Entry> around,
                   std::optional<std::uint32_t> bucket, std::size_t before, std::size_t after) const;
    // The run of entries [FIRST, LAST) read from the file, or nothing.
    std::optional<std::span<const Entry>> read_run(std::size_t first, std::size_t last) const;
    // Whether E's name is NAME (another name may share the hash).
    bool holds_name(const FndbTree &tree, const Entry &e, std::string_view name) const;

    Arrays a_;
    std::shared_ptr<const void> owner_;
    mutable IndexFileReads reads_; // its counts go down as look-ups read
    mutable std::vector<Entry> run_;
    mutable bool name_read_ = false; // since the last candidates()
    mutable bool damaged_ = false;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> buckets_;
    std::vector<Directory> directories_;
    std::string path_text_;
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_INDEX_H
