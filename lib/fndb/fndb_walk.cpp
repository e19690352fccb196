// fndb_walk.cpp - the walk through the handle table: the tree search that
// defines every answer below a "//", depth first, in preorder, stopping at
// the first match.
#include "fndb_database.h"

#include "searchpath.h"

#include <tuple>

namespace orlith::fndb {

using search_path::find_recursive_marker;
using search_path::recursive_marker;

namespace {

// One tree search through the handle table, remembering the failures it has
// met.  An element with many "//" parts can reach one node with one rest of
// the element in many ways (names that repeat down a chain), and walking
// each way again would take time exponential in the number of parts; a node
// that found nothing for a rest finds nothing for it again, so each pair is
// walked below at most once.  A pair whose search went no deeper (the nodes
// without subdirectories, most of a tree) is not remembered: repeating it
// costs a look-up, no more than asking the memory, and the memory stays
// small.  A failure met with N handles in use holds with N or more in use
// (fewer free slots reach no further).
class TreeWalk {
public:
    TreeWalk(FndbDatabase &database, char *result)
        : database_(database), result_(result), in_use_(database.handles_in_use())
    {
    }

    int search(int handle, std::optional<std::string_view> subdir, std::string_view rest);

private:
    // The node and the parts still to match, as views into the one
    // candidate of this walk, so that their positions name them.
    using Pattern = std::tuple<std::uint32_t, const char *, std::size_t, const char *, std::size_t>;

    int search_pattern(int handle, std::optional<std::string_view> subdir, std::string_view rest);
    // Searches below the handle CHILD, which this walk opened, and closes it.
    int search_and_close(int child, std::optional<std::string_view> subdir, std::string_view rest)
    {
        ++in_use_;
        const int found = search(child, subdir, rest);
        database_.close_handle(child);
        --in_use_;
        return found;
    }

    FndbDatabase &database_;
    char *result_;
    int in_use_; // handles in use, counted as this walk opens and closes them
    std::size_t searches_ = 0; // searches begun, to tell those that went deeper
    // What found nothing, with the handles in use when it failed.
    search_path::FailureMemory<Pattern, int> failures_;
};

int TreeWalk::search(int handle, std::optional<std::string_view> subdir, std::string_view rest)
{
    if (!subdir) {
        const auto marker = find_recursive_marker(rest);
        if (marker != std::string_view::npos) {
            subdir = rest.substr(0, marker);
            rest.remove_prefix(marker + recursive_marker.size());
        }
    }
    const std::uint32_t node = database_.node_of(handle);
    // REST in a directory without subdirectories goes no deeper, so no
    // failure of it is ever kept: most directories of a tree ask nothing of
    // the memory.
    if (!subdir && database_.tree().node(node).subdirectory_count == 0) {
        ++searches_;
        return search_pattern(handle, subdir, rest);
    }
    const Pattern pattern{node, subdir ? subdir->data() : nullptr, subdir ? subdir->size() : 0,
                          rest.data(), rest.size()};
    if (const int *known = failures_.find(pattern); known && in_use_ >= *known)
        return 0;
    const std::size_t searches_before = ++searches_;
    const int found = search_pattern(handle, subdir, rest);
    if (!found && searches_ != searches_before)
        failures_.insert_or_assign(pattern, in_use_);
    return found;
}

int TreeWalk::search_pattern(int handle, std::optional<std::string_view> subdir,
                             std::string_view rest)
{
    if (!subdir) {
        // REST at this node, then at any depth below it.
        if (database_.lookup(handle, rest, result_))
            return 1;
        for (int child; (child = database_.next_child(handle)) >= 0;) {
            if (search_and_close(child, std::nullopt, rest))
                return 1;
        }
        return 0;
    }
    // SUBDIR from this node, then from every node below it; REST below each
    // directory it names.
    if (const int dir = database_.open_dir(handle, *subdir); dir >= 0) {
        if (search_and_close(dir, std::nullopt, rest))
            return 1;
    }
    for (int child; (child = database_.next_child(handle)) >= 0;) {
        if (search_and_close(child, subdir, rest))
            return 1;
    }
    return 0;
}

} // namespace

int FndbDatabase::walk_from(int handle, std::optional<std::string_view> subdir,
                            std::string_view rest, char *result)
{
    if (!valid(handle))
        return 0;
    // The walk asks every directory it meets for a name: a list of them all
    // pays.
    tree_.list_files();
    return TreeWalk(*this, result).search(handle, subdir, rest);
}

int FndbDatabase::walk_tree(std::string_view candidate, char *result)
{
    handles_[root_handle].next_child = 0;
    return walk_from(root_handle, std::nullopt, candidate, result);
}

} // namespace orlith::fndb
