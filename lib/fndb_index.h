// fndb_index.h - an index of a loaded database tree, so that a search
// through a "//" element need not walk the whole tree.
//
// For every file of the tree the index holds a hash of its folded name (the
// name order compares names without regard to ASCII case), sorted by hash
// and, within one hash, in file order, which is the preorder of the
// directories: the order in which the tree search meets them.  Beside that it
// keeps, per directory, the length of its full path and whether it is the
// first of its siblings to carry its name (the one path resolution picks).
//
// The walk relies on the name order (binary search of the file names, a scan
// of the subdirectories that stops early); on a tree that is not in that
// order the index could answer differently, so none is built for it.
#ifndef ORLITH_FNDB_INDEX_H
#define ORLITH_FNDB_INDEX_H

#include "fndb_format.h"
#include "fndb_tree.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace orlith::fndb {

// The name order's comparison, a machine word at a time; the same result as
// compare_names.
int compare_names_fast(std::string_view a, std::string_view b);

// A hash of a name folded to lower case.
std::uint32_t folded_hash(std::string_view name);

class fndb_index {
public:
    // The index of TREE, or null when TREE is not in the name order.
    static std::unique_ptr<fndb_index> build(const fndb_tree &tree);

    std::uint32_t node_at(std::uint32_t preorder) const { return node_at_[preorder]; }
    // The length of the node's full path (saturating; only compared with
    // the result buffer's size).
    std::uint32_t path_length(std::uint32_t node) const { return path_length_[node]; }
    // No earlier sibling has a name equal to this node's in the name order.
    bool first_of_its_name(std::uint32_t node) const { return first_of_its_name_[node] != 0; }

    // The first directory in preorder within [BEGIN, END) that holds a file
    // named NAME and that ACCEPT takes, or no_node.
    template <class Accept>
    std::uint32_t first_holder(std::string_view name, std::uint32_t begin, std::uint32_t end,
                               Accept &&accept) const
    {
        const auto [first, last] = candidates(name);
        auto it = std::lower_bound(first, last, begin, [&](const Entry &e, std::uint32_t p) {
            return holder_of_[e.file] < p;
        });
        for (; it != last && holder_of_[it->file] < end; ++it) {
            if (!names_equal(tree_->file_name(it->file), name))
                continue; // another name with the same hash
            const std::uint32_t node = node_at_[holder_of_[it->file]];
            if (accept(node))
                return node;
        }
        return no_node;
    }

    // Calls VISIT(node) for each directory holding a file named NAME, in
    // preorder.
    template <class Visit>
    void for_each_holder(std::string_view name, Visit &&visit) const
    {
        const auto [first, last] = candidates(name);
        for (auto it = first; it != last; ++it) {
            if (names_equal(tree_->file_name(it->file), name))
                visit(node_at_[holder_of_[it->file]]);
        }
    }

private:
    struct Entry {
        std::uint32_t hash;
        std::uint32_t file;
    };

    std::pair<const Entry *, const Entry *> candidates(std::string_view name) const;

    const fndb_tree *tree_ = nullptr;
    std::vector<Entry> entries_;             // by hash, then file order
    std::vector<std::uint32_t> holder_of_;   // file -> preorder of its directory
    std::vector<std::uint32_t> node_at_;     // preorder -> node
    std::vector<std::uint32_t> path_length_; // node -> length of its path
    std::vector<std::uint8_t> first_of_its_name_;
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_INDEX_H
