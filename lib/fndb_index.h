// fndb_index.h - an index of a loaded database tree, so that a search
// through a "//" element need not walk the whole tree.
//
// For every file name (compared in the name order, so without regard to
// ASCII case) the index holds the directories that hold it, in preorder, the
// order in which the tree search meets them.  Beside that it keeps, per
// directory, the length of its full path and whether it is the first of its
// siblings to carry its name (the one the path resolution picks).
//
// The walk relies on the name order (binary search of the file names, a scan
// of the subdirectories that stops early); on a tree that is not in that
// order the index could answer differently, so none is built for it.
#ifndef ORLITH_FNDB_INDEX_H
#define ORLITH_FNDB_INDEX_H

#include "fndb_tree.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace orlith::fndb {

class fndb_index {
public:
    // The index of TREE, or null when TREE is not in the name order.
    static std::unique_ptr<fndb_index> build(const fndb_tree &tree);

    // Preorder numbers of the directories that hold a file named NAME, in
    // ascending order.
    std::span<const std::uint32_t> holders(std::string_view name) const;

    std::uint32_t node_at(std::uint32_t preorder) const { return node_at_[preorder]; }
    // The length of the node's full path (saturating; only compared with
    // the result buffer's size).
    std::uint32_t path_length(std::uint32_t node) const { return path_length_[node]; }
    // No earlier sibling has a name equal to this node's in the name order.
    bool first_of_its_name(std::uint32_t node) const { return first_of_its_name_[node] != 0; }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t name = 0; // file name index + 1; 0 marks an empty slot
        std::uint32_t start = 0;
        std::uint32_t count = 0;
    };

    const Slot *find(std::string_view name, std::uint32_t hash) const;

    const fndb_tree *tree_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> holders_;
    std::vector<std::uint32_t> node_at_;
    std::vector<std::uint32_t> path_length_;
    std::vector<std::uint8_t> first_of_its_name_;
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_INDEX_H
