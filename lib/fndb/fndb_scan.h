// fndb_scan.h - the directories that hold a name, found by reading the
// tree's file names in order: the first search of a process that has no
// index file.
//
// A process that asks for one name would pay more for building the index
// (hashing and sorting every file name) than for reading them once, and the
// walk spends most of its time on the handle table.  The scan goes through
// the directories in preorder and compares their file names with the name.
// When the reader left the names in the text (FndbTree::FileList), it reads
// them there: the text holds the records in preorder, so a subtree's file
// lines are one stretch of it, searched a block at a time for lines of the
// name's length; only those are compared, and only a line that equals the
// name is placed in its directory.
//
// The scan offers the index's questions (the first holder below a
// directory, every holder in preorder, a directory's depth, path length and
// whether resolution picks it), so the database answers a search from either
// with one computation.  Its answers are the walk's on any tree the reader
// made, in the name order or not: a match counts only where the walk's own
// binary search finds the name, and a directory counts as the one resolution
// picks only where resolution's own scan of its siblings stops at it.  On
// arrays from elsewhere it stays within them and ends, but the database
// does not ask it there.
#ifndef ORLITH_FNDB_SCAN_H
#define ORLITH_FNDB_SCAN_H

#include "fndb_format.h"
#include "fndb_tree.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orlith::fndb {

class FndbScan {
public:
    explicit FndbScan(const FndbTree &tree) : tree_(tree) {}

    // The first directory in preorder within the subtree of DIRECTORY (it
    // included) that holds a file named NAME and that ACCEPT takes, or
    // no_node.
    template <class Accept>
    std::uint32_t first_holder_below(std::string_view name, std::uint32_t directory,
                                     Accept &&accept) const
    {
        std::uint32_t found = no_node;
        for_each_match(name, directory, [&](std::uint32_t node) {
            if (!accept(node))
                return true;
            found = node;
            return false;
        });
        return found;
    }

    // Calls VISIT(node) for each directory holding a file named NAME, in
    // preorder (a directory twice when it holds the name twice, in two
    // cases).
    template <class Visit>
    void for_each_holder(std::string_view name, Visit &&visit) const
    {
        for_each_match(name, FndbTree::root, [&](std::uint32_t node) {
            visit(node);
            return true;
        });
    }

    std::optional<std::uint32_t> depth(std::uint32_t node) const;
    // The length of the node's full path, ROOT_LENGTH being the root's
    // (saturated_length at most).
    std::uint64_t path_length(std::uint32_t node, std::size_t root_length) const;
    // The scan keeps no paths written out: the database makes them.
    std::optional<std::string_view> dir_path(std::uint32_t) const { return std::nullopt; }
    // Resolving the node's name from its parent stops at the node (the root
    // counts as picked).
    bool first_of_its_name(std::uint32_t node) const;

private:
    // Calls EACH(node) for every file named NAME in the subtree of DIRECTORY
    // that the walk would find, in preorder of the directories, until it
    // returns false.
    template <class Each>
    void for_each_match(std::string_view name, std::uint32_t directory, Each &&each) const
    {
        if (reads_text_for(name)) {
            for_each_match_in_text(name, directory, each);
            return;
        }
        const auto size = static_cast<std::uint32_t>(name.size());
        bool go_on = true;
        const auto search_files = [&](std::uint32_t node) {
            return tree_.for_each_file(node, [&](TextRef file) {
                if (file.length == size && names_equal(tree_.text_of(file), name) &&
                    tree_.holds_file(node, name))
                    go_on = each(node);
                return go_on;
            });
        };
        if (!search_files(directory))
            return;
        // Preorder without recursion.  A child names its parent, and a
        // parent is always an earlier node, so no node is met twice.
        struct Open {
            std::uint32_t node;
            std::uint32_t next_child;
        };
        std::vector<Open> open{{directory, 0}};
        while (!open.empty()) {
            Open &top = open.back();
            const fndb_node n = tree_.node(top.node);
            if (top.next_child >= n.subdirectory_count) {
                open.pop_back();
                continue;
            }
            const std::uint32_t child = n.subdirectories + top.next_child++;
            if (tree_.node(child).parent != top.node)
                continue;
            if (!search_files(child))
                return;
            open.push_back({child, 0});
        }
    }

    // The same from the text, when the names are not listed: the subtree's
    // file lines are one stretch of it, searched a block at a time for lines
    // of the name's length (fndb_lines.h), and a line that equals the name
    // counts when it is a file line of the directory that holds its place.
    template <class Each>
    void for_each_match_in_text(std::string_view name, std::uint32_t directory, Each &&each) const
    {
        if (name.size() > max_line_length)
            return; // no line is that long
        static_assert(max_line_length + 2 < feed_block_size, "a line and its end fit in a block");
        const std::string_view text = tree_.text();
        for_each_line_of_length(
            text.data(), text.size(), tree_.file_lines_at(directory), tree_.subtree_text_end(directory),
            name.size(), [&](std::size_t start) {
                if (!names_equal(text.substr(start, name.size()), name))
                    return true;
                const std::uint32_t node = tree_.directory_holding(directory, start);
                if (!starts_file_line(node, start) || !tree_.holds_file(node, name))
                    return true;
                return each(node);
            });
    }

    // Whether the text serves for NAME: the names are not listed, and the
    // name has no line end in it, which a line of the text never holds
    // (but which the search by length could place across two lines).
    bool reads_text_for(std::string_view name) const;
    // Whether one of NODE's file lines begins at AT.
    bool starts_file_line(std::uint32_t node, std::size_t at) const;

    const FndbTree &tree_;
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_SCAN_H
