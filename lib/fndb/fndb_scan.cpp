// fndb_scan.cpp - what the search asks of a directory, without an index.
#include "fndb_scan.h"

#include "fndb_index.h"

#include <algorithm>

namespace orlith::fndb {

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

bool FndbScan::reads_text_for(std::string_view name) const
{
    return !tree_.files_listed() && tree_.reader_made() &&
           name.find_first_of("\r\n") == std::string_view::npos;
}

bool FndbScan::starts_file_line(std::uint32_t node, std::size_t at) const
{
    bool found = false;
    tree_.for_each_file(node, [&](TextRef file) {
        found = file.offset == at;
        return file.offset < at;
    });
    return found;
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
