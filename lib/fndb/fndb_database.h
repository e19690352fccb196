// fndb_database.h - a loaded file name database and the searches in it.
//
// The database owns the tree, the table of 100 handles on its nodes and,
// once it pays off, the index.  The tree search through a "//" element is
// defined by the walk (walk_from over the handle table, depth first,
// preorder, stopping at the first match); the index answers the common forms
// of that search with the walk's answer, and the walk answers every other.
//
// Its three roles have a source each: the handle table with the paths it
// resolves (fndb_database.cpp), the reference walk (fndb_walk.cpp) and the
// search for the first holder of a name by the index or the scan
// (fndb_holder_search.cpp).
//
// The process keeps one database (fndb.cpp); tests make their own.
#ifndef ORLITH_FNDB_DATABASE_H
#define ORLITH_FNDB_DATABASE_H

#include "fndb_index.h"
#include "fndb_tree.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::fndb {

constexpr int handle_slots = 100;

// A slot of the handle table.
struct fndb_handle {
    std::uint32_t node = no_node;   // no_node: the slot is free
    std::uint32_t next_child = 0;   // the subdirectory next_child hands out next
};

// When the tree search may use the index.
enum class IndexUse {
    never,         // always walk
    when_repeated, // scan for the first tree search, use the index from the second on
    always,
};

class FndbDatabase {
public:
    explicit FndbDatabase(FndbTree tree, IndexUse use = IndexUse::when_repeated);
    // A database with its index ready (a mapped index file): the index
    // answers from the first search on.
    FndbDatabase(FndbTree tree, std::unique_ptr<FndbIndex> index);

    const FndbTree &tree() const { return tree_; }
    // Holds the root node from the load to the end of the process.
    static constexpr int root_handle = 0;

    int new_handle(std::uint32_t node);
    int next_child(int handle);
    void close_handle(int handle);
    int open_dir(int handle, std::string_view path);
    // OUTPUT, when given, is a result buffer of ORLITH_PATH_BUFFER bytes; a
    // path that does not fit it is no match.
    int lookup(int handle, std::string_view path, char *output);
    void node_path(std::uint32_t node, std::string &buffer) const;
    // The walk below HANDLE for SUBDIR (when given) and then REST.
    int walk_from(int handle, std::optional<std::string_view> subdir, std::string_view rest,
                  char *result);

    // Searches the whole tree for CANDIDATE, which holds "//": by the index
    // when it may and can, otherwise by the walk.
    int search_tree(std::string_view candidate, char *result);
    // The same without the index's test of a necessary condition first.
    int search_tree_once(std::string_view candidate, char *result);
    // The walk from the root handle: the reference for every answer.
    int walk_tree(std::string_view candidate, char *result);
    // The index's answer, or nothing when the index cannot give the walk's
    // answer for this form of candidate (or the tree has no index).
    std::optional<int> search_tree_by_index(std::string_view candidate, char *result);
    // The same computed from a scan of the tree's file names (fndb_scan.h),
    // for the forms the index answers, on a tree this process's reader made.
    std::optional<int> search_tree_by_scan(std::string_view candidate, char *result);

    // Whether a search met the signs of a damaged index file (FndbIndex::
    // damaged): its answers are then not to be trusted.
    bool damaged() const { return index_ && index_->damaged(); }

    // Handles in use (the root handle included).
    int handles_in_use() const;
    // The node a valid HANDLE holds.
    std::uint32_t node_of(int handle) const
    {
        return handles_[static_cast<std::size_t>(handle)].node;
    }

private:
    bool valid(int handle) const;
    std::optional<std::string_view> remainder_under_root(std::string_view path) const;
    std::optional<std::string_view> relative_path(std::string_view path) const;
    std::uint32_t resolve(std::uint32_t node, std::string_view relative) const;
    // The subdirectory K of NODE, or no_node when it is not one (a damaged
    // index file can list a node under two parents; going down only where
    // the child names NODE as its parent keeps every search a tree walk).
    std::uint32_t child_of(std::uint32_t node, std::uint32_t k) const;
    // The parent of NODE, or no_node at the root or where the depths do not
    // fit (so that going up takes at most the node's depth in steps).
    std::uint32_t parent_of(std::uint32_t node) const;
    const FndbIndex *index();

    // What an index search needs of the head of a candidate (the part
    // before its "//"), kept for the last head: a program asks for name
    // after name along one search path, and the head's path and components
    // are the same each time.
    struct Head {
        std::string text;
        bool under_root = false; // the head names a place in the tree at all
        std::vector<TextRef> components; // in text
        std::uint32_t directory = no_node; // what the head names from the root
    };
    const Head &head_of(std::string_view head);
    // The walk's answer for HEAD//NAME, NAME without a separator, from
    // HOLDERS: the index or the scan.
    template <class Holders>
    class HolderSearch;

    FndbTree tree_;
    std::array<fndb_handle, handle_slots> handles_{};
    int handles_in_use_ = 0; // the slots of handles_ that hold a node
    IndexUse use_;
    unsigned tree_searches_ = 0;
    bool index_tried_ = false;
    std::unique_ptr<FndbIndex> index_;
    Head head_;
    bool head_known_ = false;
};

// A path is absolute when it begins with '/' or '\\', or with a letter, a
// ':' and then '/' or '\\'.
bool is_absolute(std::string_view path);

// Calls VISIT with each component of RELATIVE (cut at '/' and '\\', empty
// components skipped) until it returns false; returns whether all were
// visited.
template <class Visit>
bool for_each_component(std::string_view relative, Visit &&visit)
{
    while (!relative.empty()) {
        const auto cut = relative.find_first_of("/\\");
        const std::string_view component = relative.substr(0, cut);
        if (!component.empty() && !visit(component))
            return false;
        if (cut == std::string_view::npos)
            break;
        relative.remove_prefix(cut + 1);
    }
    return true;
}

} // namespace orlith::fndb

#endif // ORLITH_FNDB_DATABASE_H
