// fndb_database.cpp - handles, path resolution and the tree search in a
// loaded file name database.
#include "fndb_database.h"

#include "ascii.h"
#include "fndb_format.h"
#include "fndb_scan.h"
#include "internal.h"
#include "searchpath.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace orlith::fndb {
namespace {

using search_path::has_separator;
using search_path::is_separator;
using search_path::find_recursive_marker;
using search_path::recursive_marker;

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

} // namespace

bool is_absolute(std::string_view path)
{
    if (!path.empty() && is_separator(path[0]))
        return true;
    return path.size() >= 3 && ascii::is_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

FndbDatabase::FndbDatabase(FndbTree tree, IndexUse use) : tree_(std::move(tree)), use_(use)
{
    fndb_new_handle(FndbTree::root);
}

FndbDatabase::FndbDatabase(FndbTree tree, std::unique_ptr<FndbIndex> index)
    : tree_(std::move(tree)), use_(IndexUse::always), index_tried_(true), index_(std::move(index))
{
    fndb_new_handle(FndbTree::root);
}

std::uint32_t FndbDatabase::child_of(std::uint32_t node, std::uint32_t k) const
{
    const fndb_node dir = tree_.node(node);
    if (k >= dir.subdirectory_count)
        return no_node;
    const std::uint32_t child = dir.subdirectories + k;
    return tree_.node(child).parent == node ? child : no_node;
}

std::uint32_t FndbDatabase::parent_of(std::uint32_t node) const
{
    const fndb_node n = tree_.node(node);
    if (n.parent == no_node || tree_.node(n.parent).depth + 1 != n.depth)
        return no_node;
    return n.parent;
}

bool FndbDatabase::valid(int handle) const
{
    return handle >= 0 && handle < handle_slots &&
           handles_[static_cast<std::size_t>(handle)].node != no_node;
}

int FndbDatabase::handles_in_use() const
{
    return handles_in_use_;
}

int FndbDatabase::fndb_new_handle(std::uint32_t node)
{
    for (int slot = 0; slot < handle_slots; ++slot) {
        fndb_handle &handle = handles_[static_cast<std::size_t>(slot)];
        if (handle.node == no_node) {
            handle.node = node;
            handle.next_child = 0;
            ++handles_in_use_;
            return slot;
        }
    }
    return -1;
}

int FndbDatabase::fndb_next_child(int handle)
{
    if (!valid(handle))
        return -1;
    fndb_handle &h = handles_[static_cast<std::size_t>(handle)];
    const std::uint32_t count = tree_.node(h.node).subdirectory_count;
    while (h.next_child < count) {
        const std::uint32_t child = child_of(h.node, h.next_child++);
        // With the table full the subdirectory is passed over all the same.
        if (child != no_node)
            return fndb_new_handle(child);
    }
    return -1;
}

void FndbDatabase::fndb_close_handle(int handle)
{
    if (valid(handle)) {
        handles_[static_cast<std::size_t>(handle)] = {};
        --handles_in_use_;
    }
}

std::optional<std::string_view> FndbDatabase::remainder_under_root(std::string_view path) const
{
    const std::string_view root = tree_.root_name();
    if (!ascii::starts_with_ignoring_case(path, root))
        return std::nullopt;
    if (path.size() == root.size())
        return std::string_view();
    if (!is_separator(path[root.size()]))
        return std::nullopt;
    return path.substr(root.size() + 1);
}

// An absolute path counts by its remainder under the root directory; one
// that does not lie under it names nothing.
std::optional<std::string_view> FndbDatabase::relative_path(std::string_view path) const
{
    return is_absolute(path) ? remainder_under_root(path) : std::optional(path);
}

std::uint32_t FndbDatabase::resolve(std::uint32_t node, std::string_view relative) const
{
    std::uint32_t current = node;
    const bool all = for_each_component(relative, [&](std::string_view component) {
        const std::uint32_t count = tree_.node(current).subdirectory_count;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t child = child_of(current, i);
            if (child == no_node)
                continue;
            const int order = compare_names(tree_.name(child), component);
            if (order < 0)
                continue;
            if (order > 0)
                return false;
            current = child;
            return true;
        }
        return false;
    });
    return all ? current : no_node;
}

int FndbDatabase::fndb_open_dir(int handle, std::string_view path)
{
    if (!valid(handle))
        return -1;
    const auto relative = relative_path(path);
    if (!relative)
        return -1;
    const std::uint32_t node = resolve(handles_[static_cast<std::size_t>(handle)].node, *relative);
    return node == no_node ? -1 : fndb_new_handle(node);
}

int FndbDatabase::fndb_lookup(int handle, std::string_view path, char *output)
{
    if (!valid(handle))
        return 0;
    const auto relative = relative_path(path);
    if (!relative)
        return 0;
    const auto cut = relative->find_last_of("/\\");
    const std::string_view directory =
        cut == std::string_view::npos ? std::string_view() : relative->substr(0, cut);
    const std::string_view file =
        cut == std::string_view::npos ? *relative : relative->substr(cut + 1);
    const std::uint32_t base = handles_[static_cast<std::size_t>(handle)].node;
    const std::uint32_t node = resolve(base, directory);
    if (node == no_node || !tree_.holds_file(node, file))
        return 0;
    if (output) {
        std::string full;
        fndb_node_path(base, full);
        full += '/';
        full.append(*relative);
        if (!copy_if_fits(full, output, ORLITH_PATH_BUFFER))
            return 0;
    }
    return 1;
}

void FndbDatabase::fndb_node_path(std::uint32_t node, std::string &buffer) const
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t n = node; n != no_node; n = parent_of(n))
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            buffer += '/';
        buffer.append(tree_.name(*it));
    }
}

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
class FndbTreeWalk {
public:
    FndbTreeWalk(FndbDatabase &database, char *result)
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
        database_.fndb_close_handle(child);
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

int FndbTreeWalk::search(int handle, std::optional<std::string_view> subdir,
                           std::string_view rest)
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

int FndbTreeWalk::search_pattern(int handle, std::optional<std::string_view> subdir,
                                   std::string_view rest)
{
    if (!subdir) {
        // REST at this node, then at any depth below it.
        if (database_.fndb_lookup(handle, rest, result_))
            return 1;
        for (int child; (child = database_.fndb_next_child(handle)) >= 0;) {
            if (search_and_close(child, std::nullopt, rest))
                return 1;
        }
        return 0;
    }
    // SUBDIR from this node, then from every node below it; REST below each
    // directory it names.
    if (const int dir = database_.fndb_open_dir(handle, *subdir); dir >= 0) {
        if (search_and_close(dir, std::nullopt, rest))
            return 1;
    }
    for (int child; (child = database_.fndb_next_child(handle)) >= 0;) {
        if (search_and_close(child, subdir, rest))
            return 1;
    }
    return 0;
}

} // namespace

int FndbDatabase::search_fndb_tree(int handle, std::optional<std::string_view> subdir,
                                    std::string_view rest, char *result)
{
    if (!valid(handle))
        return 0;
    // The walk asks every directory it meets for a name: a list of them all
    // pays.
    tree_.list_files();
    return FndbTreeWalk(*this, result).search(handle, subdir, rest);
}

int FndbDatabase::walk_tree(std::string_view candidate, char *result)
{
    handles_[root_handle].next_child = 0;
    return search_fndb_tree(root_handle, std::nullopt, candidate, result);
}

int FndbDatabase::search_tree(std::string_view candidate, char *result)
{
    ++tree_searches_;
    std::optional<int> answer;
    if (use_ == IndexUse::always || (use_ == IndexUse::when_repeated && tree_searches_ > 1))
        answer = search_tree_by_index(candidate, result);
    // The first search, or a tree that gets no index: one pass over the
    // file names costs less than building the index or walking.
    if (!answer && use_ == IndexUse::when_repeated)
        answer = search_tree_by_scan(candidate, result);
    return answer ? *answer : walk_tree(candidate, result);
}

const FndbIndex *FndbDatabase::index()
{
    if (!index_tried_) {
        index_tried_ = true;
        tree_.list_files();
        index_ = FndbIndex::build(tree_);
    }
    return index_.get();
}

const FndbDatabase::Head &FndbDatabase::head_of(std::string_view head)
{
    if (head_known_ && head == head_.text)
        return head_;
    head_known_ = false;
    head_.text.assign(head);
    head_.components.clear();
    head_.directory = no_node;
    const auto relative = relative_path(head_.text);
    head_.under_root = relative.has_value();
    if (relative) {
        for_each_component(*relative, [&](std::string_view c) {
            head_.components.push_back({static_cast<std::uint32_t>(c.data() - head_.text.data()),
                                        static_cast<std::uint32_t>(c.size())});
            return true;
        });
        head_.directory = resolve(FndbTree::root, *relative);
    }
    head_known_ = true;
    return head_;
}

namespace {

// The candidate HEAD//NAME that the index and the scan answer, NAME without
// a separator (what an element ending in "//" gives), split at its marker.
std::optional<std::pair<std::string_view, std::string_view>> head_and_name(std::string_view candidate)
{
    const auto marker = find_recursive_marker(candidate);
    if (marker == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = candidate.substr(marker + recursive_marker.size());
    if (has_separator(name))
        return std::nullopt;
    return std::pair(candidate.substr(0, marker), name);
}

// The index as the source of holders: its first holder below a directory
// is the first within the directory's preorder range.
class IndexHolders {
public:
    IndexHolders(const FndbIndex &index, const FndbTree &tree) : index_(index), tree_(tree) {}

    template <class Accept>
    std::uint32_t first_holder_below(std::string_view name, std::uint32_t directory,
                                     Accept &&accept) const
    {
        const fndb_node d = tree_.node(directory);
        return index_.first_holder(tree_, name, d.preorder, d.subtree_end, accept);
    }
    template <class Visit>
    void for_each_holder(std::string_view name, Visit &&visit) const
    {
        index_.for_each_holder(tree_, name, visit);
    }
    std::optional<std::uint32_t> depth(std::uint32_t node) const { return index_.depth(node); }
    std::uint64_t path_length(std::uint32_t node, std::size_t root_length) const
    {
        return index_.path_length(node, root_length);
    }
    std::optional<std::string_view> dir_path(std::uint32_t node) const { return index_.dir_path(node); }
    bool first_of_its_name(std::uint32_t node) const { return index_.first_of_its_name(node); }

private:
    const FndbIndex &index_;
    const FndbTree &tree_;
};

} // namespace

std::optional<int> FndbDatabase::search_tree_by_index(std::string_view candidate, char *result)
{
    const auto parts = head_and_name(candidate);
    if (!parts)
        return std::nullopt;
    const FndbIndex *index = this->index();
    if (!index)
        return std::nullopt;
    return search_for_holder(IndexHolders(*index, tree_), parts->first, parts->second, result);
}

std::optional<int> FndbDatabase::search_tree_by_scan(std::string_view candidate, char *result)
{
    const auto parts = head_and_name(candidate);
    if (!parts || !tree_.reader_made())
        return std::nullopt;
    return search_for_holder(FndbScan(tree_), parts->first, parts->second, result);
}

// The walk resolves HEAD from every node M in preorder (from the root
// first) and looks for NAME at any depth below the directory D that HEAD
// names from M; its answer is the first directory in preorder below the
// first such D that holds NAME, can be reached within the handle table and
// whose path fits the result buffer.
template <class Holders>
int FndbDatabase::search_for_holder(const Holders &holders, std::string_view head,
                                    std::string_view name, char *result)
{
    const Head &h = head_of(head);
    if (!h.under_root)
        return 0;
    const auto levels = static_cast<std::uint32_t>(h.components.size());
    const auto component = [&](const TextRef &c) {
        return std::string_view(h.text).substr(c.offset, c.length);
    };

    // The walk holds a handle for the root, one for D and one per level from
    // D down to the directory: that many must fit the table.
    const auto reachable = [&](std::uint32_t node) {
        const auto depth = holders.depth(node);
        return depth && std::uint64_t{*depth} + 2 <= handle_slots + levels &&
               holders.path_length(node, tree_.root_name().size()) + 1 + name.size() <
                   ORLITH_PATH_BUFFER;
    };
    const auto first_holder_below = [&](std::uint32_t directory) {
        return holders.first_holder_below(name, directory, reachable);
    };
    const auto answer = [&](std::uint32_t node) {
        if (node == no_node)
            return 0;
        std::string path;
        if (const auto below_root = holders.dir_path(node)) {
            path = tree_.root_name();
            path.append(*below_root);
        } else {
            fndb_node_path(node, path);
        }
        path += '/';
        path.append(name);
        return copy_if_fits(path, result, ORLITH_PATH_BUFFER) ? 1 : 0;
    };
    if (levels == 0)
        return answer(first_holder_below(FndbTree::root));

    if (const std::uint32_t d = h.directory; d != no_node) {
        if (const std::uint32_t node = first_holder_below(d); node != no_node)
            return answer(node);
    }

    // Not below the directory HEAD names from the root: find the earliest M
    // in preorder from which HEAD leads to an ancestor of a reachable holder.
    // Going up from a holder, an ancestor D qualifies when the last levels of
    // its path spell HEAD's components, each the first of its name among its
    // siblings (the one resolution stops at).
    const auto start_of = [&](std::uint32_t d) {
        for (auto c = h.components.rbegin(); c != h.components.rend(); ++c) {
            if (d == no_node || !names_equal(tree_.name(d), component(*c)) ||
                !holders.first_of_its_name(d))
                return no_node;
            d = parent_of(d);
        }
        return d;
    };
    std::uint32_t best_start = UINT32_MAX, best_dir = no_node;
    holders.for_each_holder(name, [&](std::uint32_t holder) {
        if (!reachable(holder))
            return;
        for (std::uint32_t d = holder; d != no_node && tree_.node(d).depth >= levels;
             d = parent_of(d)) {
            const std::uint32_t m = start_of(d);
            if (m != no_node && tree_.node(m).preorder < best_start) {
                best_start = tree_.node(m).preorder;
                best_dir = d;
            }
        }
    });
    if (best_dir == no_node)
        return 0;
    return answer(first_holder_below(best_dir));
}

} // namespace orlith::fndb
