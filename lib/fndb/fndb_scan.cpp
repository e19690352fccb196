// fndb_scan.cpp - a directory's run of file names, finding a file's
// directory, and what the search asks of a directory.
#include "fndb_scan.h"

#include "fndb_index.h"

#include <algorithm>

namespace orlith::fndb {

FndbScan::FileRange FndbScan::file_range_below(std::uint32_t directory) const
{
    const std::uint32_t files = tree_.file_name_count();
    const fndb_node d = tree_.node(directory);
    const std::uint32_t begin = std::min(d.files, files);
    // The subtree's names end where the record after it begins: that of the
    // next sibling of the directory or of its nearest ancestor that has one.
    // Going up ends: a parent is always an earlier node.
    for (std::uint32_t n = directory; n != FndbTree::root && n < tree_.node_count();) {
        const std::uint32_t parent = tree_.node(n).parent;
        if (parent == no_node)
            break;
        const fndb_node p = tree_.node(parent);
        if (n >= p.subdirectories && n + 1 < p.subdirectories + p.subdirectory_count)
            return {begin, std::clamp(tree_.node(n + 1).files, begin, files)};
        n = parent;
    }
    return {begin, files};
}

std::uint32_t FndbScan::holder_of(std::uint32_t f, std::uint32_t directory) const
{
    // Each subdirectory's files, and those below it, begin at its own
    // first file; so the subtree holding F is that of the last
    // subdirectory beginning at F or before.  Each step goes one level
    // down, so a tree of N nodes takes at most N steps.
    std::uint32_t node = directory;
    for (std::uint32_t steps = 0; steps <= tree_.node_count(); ++steps) {
        const fndb_node n = tree_.node(node);
        if (f >= n.files && f - n.files < n.file_count)
            return node;
        std::uint32_t low = n.subdirectories, high = n.subdirectories + n.subdirectory_count;
        if (low == high || f < tree_.node(low).files)
            return no_node;
        while (high - low > 1) { // tree_.node(low).files <= f throughout
            const std::uint32_t middle = low + (high - low) / 2;
            if (tree_.node(middle).files <= f)
                low = middle;
            else
                high = middle;
        }
        if (tree_.node(low).parent != node)
            return no_node;
        node = low;
    }
    return no_node;
}

std::optional<std::uint32_t> FndbScan::depth(std::uint32_t node) const
{
    if (node >= tree_.node_count())
        return std::nullopt;
    return tree_.node(node).depth;
}

std::uint64_t FndbScan::path_length(std::uint32_t node, std::size_t root_length) const
{
    std::uint64_t length = root_length;
    for (std::uint32_t n = node; n != FndbTree::root && length < saturated_length;) {
        const fndb_node at = tree_.node(n);
        if (at.parent == no_node)
            return saturated_length; // out of range, or cut off from the root
        length += 1 + tree_.name(n).size();
        n = at.parent;
    }
    return std::min<std::uint64_t>(length, saturated_length);
}

bool FndbScan::first_of_its_name(std::uint32_t node) const
{
    if (node == FndbTree::root)
        return true;
    const std::uint32_t parent = tree_.node(node).parent;
    if (parent == no_node)
        return false;
    // Resolution's own scan: past the smaller names, stopping at the first
    // that is not smaller.
    const std::string_view name = tree_.name(node);
    const fndb_node p = tree_.node(parent);
    for (std::uint32_t k = 0; k < p.subdirectory_count; ++k) {
        const std::uint32_t child = p.subdirectories + k;
        if (tree_.node(child).parent != parent)
            continue;
        const int order = compare_names(tree_.name(child), name);
        if (order < 0)
            continue;
        return order == 0 && child == node;
    }
    return false;
}

} // namespace orlith::fndb
