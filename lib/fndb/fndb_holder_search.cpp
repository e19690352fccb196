// fndb_holder_search.cpp - the walk's answer for HEAD//NAME computed from
// the directories that hold NAME, as the index or a scan of the file names
// lists them, instead of walking.
#include "fndb_database.h"

#include "fndb_format.h"
#include "fndb_scan.h"
#include "internal.h"
#include "searchpath.h"

namespace orlith::fndb {

using search_path::find_recursive_marker;
using search_path::has_separator;
using search_path::recursive_marker;

const FndbIndex *FndbDatabase::index()
{
    if (!index_tried_) {
        index_tried_ = true;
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

// The index as the source of holders; what the search asks of a directory
// (its depth, its path, whether resolution picks it) comes from the tree,
// as for the scan.
class IndexHolders {
public:
    IndexHolders(const FndbIndex &index, const FndbTree &tree)
        : index_(index), tree_(tree), directories_(tree)
    {
    }

    template <class Accept>
    std::uint32_t first_holder_below(std::string_view name, std::uint32_t directory,
                                     Accept &&accept) const
    {
        return index_.first_holder(tree_, name, directory, accept);
    }
    template <class Visit>
    void for_each_holder(std::string_view name, Visit &&visit) const
    {
        index_.for_each_holder(tree_, name, visit);
    }
    std::optional<std::uint32_t> depth(std::uint32_t node) const { return directories_.depth(node); }
    std::uint64_t path_length(std::uint32_t node, std::size_t root_length) const
    {
        return directories_.path_length(node, root_length);
    }
    std::optional<std::string_view> dir_path(std::uint32_t node) const
    {
        return directories_.dir_path(node);
    }
    bool first_of_its_name(std::uint32_t node) const { return directories_.first_of_its_name(node); }

private:
    const FndbIndex &index_;
    const FndbTree &tree_;
    FndbScan directories_;
};

} // namespace

// The walk resolves HEAD from every node M in preorder (from the root
// first) and looks for NAME at any depth below the directory D that HEAD
// names from M; its answer is the first directory in preorder below the
// first such D that holds NAME, can be reached within the handle table and
// whose path fits the result buffer.  HOLDERS (the index or the scan) lists
// the directories that hold NAME.
template <class Holders>
class FndbDatabase::HolderSearch {
public:
    HolderSearch(const FndbDatabase &database, const Holders &holders, const Head &head,
                 std::string_view name, char *result)
        : database_(database), tree_(database.tree_), holders_(holders), head_(head), name_(name),
          result_(result), levels_(static_cast<std::uint32_t>(head.components.size()))
    {
    }

    int search() const
    {
        if (!head_.under_root)
            return 0;
        if (levels_ == 0)
            return answer(first_holder_below(FndbTree::root));
        if (const std::uint32_t d = head_.directory; d != no_node) {
            if (const std::uint32_t node = first_holder_below(d); node != no_node)
                return answer(node);
        }
        const std::uint32_t d = earliest_directory_from_elsewhere();
        return d == no_node ? 0 : answer(first_holder_below(d));
    }

private:
    std::string_view component(const TextRef &c) const
    {
        return std::string_view(head_.text).substr(c.offset, c.length);
    }

    // The walk holds a handle for the root, one for D and one per level from
    // D down to the directory: that many must fit the table.
    bool reachable(std::uint32_t node) const
    {
        const auto depth = holders_.depth(node);
        return depth && std::uint64_t{*depth} + 2 <= handle_slots + levels_ &&
               holders_.path_length(node, tree_.root_name().size()) + 1 + name_.size() <
                   ORLITH_PATH_BUFFER;
    }

    std::uint32_t first_holder_below(std::uint32_t directory) const
    {
        return holders_.first_holder_below(name_, directory,
                                           [this](std::uint32_t node) { return reachable(node); });
    }

    // NODE/NAME in the result buffer, when NODE is a holder and the path fits.
    int answer(std::uint32_t node) const
    {
        if (node == no_node)
            return 0;
        std::string path;
        if (const auto below_root = holders_.dir_path(node)) {
            path = tree_.root_name();
            path.append(*below_root);
        } else {
            database_.node_path(node, path);
        }
        path += '/';
        path.append(name_);
        return copy_if_fits(path, result_, ORLITH_PATH_BUFFER) ? 1 : 0;
    }

    // The node M from which HEAD resolves to D, or no_node: going up from D,
    // the last levels of its path spell HEAD's components, each the first
    // of its name among its siblings (the one resolution stops at).
    std::uint32_t start_of(std::uint32_t d) const
    {
        for (auto c = head_.components.rbegin(); c != head_.components.rend(); ++c) {
            if (d == no_node || !names_equal(tree_.name(d), component(*c)) ||
                !holders_.first_of_its_name(d))
                return no_node;
            d = database_.parent_of(d);
        }
        return d;
    }

    // Not below the directory HEAD names from the root: the directory D that
    // HEAD names from the earliest M in preorder, among the ancestors of the
    // reachable holders; no_node when there is none.
    std::uint32_t earliest_directory_from_elsewhere() const
    {
        std::uint32_t best_start = UINT32_MAX, best_dir = no_node;
        holders_.for_each_holder(name_, [&](std::uint32_t holder) {
            if (!reachable(holder))
                return;
            for (std::uint32_t d = holder; d != no_node && tree_.node(d).depth >= levels_;
                 d = database_.parent_of(d)) {
                const std::uint32_t m = start_of(d);
                if (m != no_node && tree_.node(m).preorder < best_start) {
                    best_start = tree_.node(m).preorder;
                    best_dir = d;
                }
            }
        });
        return best_dir;
    }

    const FndbDatabase &database_;
    const FndbTree &tree_;
    const Holders &holders_;
    const Head &head_;
    std::string_view name_;
    char *result_;
    std::uint32_t levels_;
};

std::optional<int> FndbDatabase::search_tree_by_index(std::string_view candidate, char *result)
{
    const auto parts = head_and_name(candidate);
    if (!parts)
        return std::nullopt;
    const FndbIndex *index = this->index();
    if (!index)
        return std::nullopt;
    return HolderSearch(*this, IndexHolders(*index, tree_), head_of(parts->first), parts->second,
                        result)
        .search();
}

std::optional<int> FndbDatabase::search_tree_by_scan(std::string_view candidate, char *result)
{
    const auto parts = head_and_name(candidate);
    if (!parts || !tree_.reader_made())
        return std::nullopt;
    return HolderSearch(*this, FndbScan(tree_), head_of(parts->first), parts->second, result)
        .search();
}

} // namespace orlith::fndb
