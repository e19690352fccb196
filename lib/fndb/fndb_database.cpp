// fndb_database.cpp - the handle table of a loaded file name database, the
// paths it resolves from a handle's node, and the choice of the search that
// answers a tree search (index, scan or walk).
#include "fndb_database.h"

#include "ascii.h"
#include "fndb_format.h"
#include "internal.h"
#include "searchpath.h"

#include <vector>

namespace orlith::fndb {

using search_path::is_separator;

bool is_absolute(std::string_view path)
{
    if (!path.empty() && is_separator(path[0]))
        return true;
    return path.size() >= 3 && ascii::is_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

FndbDatabase::FndbDatabase(FndbTree tree, IndexUse use) : tree_(std::move(tree)), use_(use)
{
    new_handle(FndbTree::root);
}

FndbDatabase::FndbDatabase(FndbTree tree, std::unique_ptr<FndbIndex> index)
    : tree_(std::move(tree)), use_(IndexUse::always), index_tried_(true), index_(std::move(index))
{
    new_handle(FndbTree::root);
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

int FndbDatabase::new_handle(std::uint32_t node)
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

int FndbDatabase::next_child(int handle)
{
    if (!valid(handle))
        return -1;
    fndb_handle &h = handles_[static_cast<std::size_t>(handle)];
    const std::uint32_t count = tree_.node(h.node).subdirectory_count;
    while (h.next_child < count) {
        const std::uint32_t child = child_of(h.node, h.next_child++);
        // With the table full the subdirectory is passed over all the same.
        if (child != no_node)
            return new_handle(child);
    }
    return -1;
}

void FndbDatabase::close_handle(int handle)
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

int FndbDatabase::open_dir(int handle, std::string_view path)
{
    if (!valid(handle))
        return -1;
    const auto relative = relative_path(path);
    if (!relative)
        return -1;
    const std::uint32_t node = resolve(handles_[static_cast<std::size_t>(handle)].node, *relative);
    return node == no_node ? -1 : new_handle(node);
}

int FndbDatabase::lookup(int handle, std::string_view path, char *output)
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
    if (node == no_node)
        return 0;
    // The index, once there, knows the long names the text leaves out.
    if (!(index_ ? index_->holds_file(tree_, node, file) : tree_.holds_file(node, file)))
        return 0;
    if (output) {
        std::string full;
        node_path(base, full);
        full += '/';
        full.append(*relative);
        if (!copy_if_fits(full, output, ORLITH_PATH_BUFFER))
            return 0;
    }
    return 1;
}

void FndbDatabase::node_path(std::uint32_t node, std::string &buffer) const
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

// For a candidate the index cannot answer, one with more than one "//"
// (TeX Live's "scripts//lua//NAME") or with a directory part after its "//"
// (Lua's module "luaotfload-log/lua" below "tex/luatex//"): HEAD//LEAF, HEAD
// the part before its first "//", LEAF its last component.  Every file the
// candidate finds is a LEAF below what HEAD names, so when HEAD//LEAF finds
// nothing, which the index answers without a walk, neither does the
// candidate.
std::optional<std::string> necessary_single_form(std::string_view candidate)
{
    const auto first = search_path::find_recursive_marker(candidate);
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = candidate.substr(first + search_path::recursive_marker.size());
    const auto slash = rest.find_last_of("/\\");
    if (slash == std::string_view::npos)
        return std::nullopt; // HEAD//NAME itself
    std::string single(candidate.substr(0, first));
    single += search_path::recursive_marker;
    single += rest.substr(slash + 1);
    return single;
}

} // namespace

int FndbDatabase::search_tree(std::string_view candidate, char *result)
{
    if (const auto single = necessary_single_form(candidate)) {
        char ignored[ORLITH_PATH_BUFFER];
        if (search_tree_once(*single, ignored) == 0)
            return 0;
    }
    return search_tree_once(candidate, result);
}

int FndbDatabase::search_tree_once(std::string_view candidate, char *result)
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

} // namespace orlith::fndb
