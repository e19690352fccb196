// searchpath.cpp - finding a file on the disk along a search path.
//
// search_disk walks the elements of a search path from left to right; an
// element that holds "//" hands the rest of its candidate to
// search_disk_tree, which searches a directory tree depth first, pre-order,
// in the order the system lists each directory.  The first existing
// candidate wins.
//
// Two guards keep the walk sound on real trees:
// - the result buffer has ORLITH_PATH_BUFFER bytes; a candidate that does not
//   fit is not a match, and a subtree whose every candidate would be too long
//   is not walked at all;
// - links to directories are followed, but never into a directory that the
//   walk is already inside (a link back to an ancestor would loop forever).
//
// An element with many "//" parts can reach one directory with one rest of
// the element in many ways (links to "." and "..", parts such as "//.//",
// names that repeat down a chain), and walking each way again would take
// time exponential in the number of parts.  A directory that found nothing
// for a rest finds nothing for it again, so such failures are remembered
// (the directory named by its identity, as the cycle guard names it) and
// each pair is walked below at most once; a pair whose search went no
// deeper is not remembered, since repeating it costs one listing.  A failure
// is only reused where it holds: from a base path no shorter (a longer one
// fits the result buffer less), and, when the cycle guard passed over an
// ancestor during it, only while that ancestor is still on the walk's path.
#include "home_element.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/trust.h"
#include "searchpath.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace orlith {
namespace {

using search_path::find_recursive_marker;
using search_path::recursive_marker;

// Every path the tree search can report from BASE has the form BASE, '/',
// something, and ends with the last "//"-free part of REST.  When even the
// shortest of them does not fit the result buffer, nothing below BASE can
// match.
bool nothing_below_fits(std::string_view base, std::string_view rest)
{
    const auto marker = rest.rfind(recursive_marker);
    const std::size_t tail =
        marker == std::string_view::npos ? rest.size() : rest.size() - marker - 2;
    return base.size() + 1 + tail >= ORLITH_PATH_BUFFER;
}

std::string join(std::string_view base, std::string_view name)
{
    std::string path;
    path.reserve(base.size() + 1 + name.size());
    path.append(base);
    path += '/';
    path.append(name);
    return path;
}

// One recursive search below a base directory, with its result buffer, the
// identities of the directories the walk is inside (the cycle guard) and the
// failures it has met.  Each directory is held open while the walk is below
// it, and what lies below is named from it.
class DiskTreeWalk {
public:
    explicit DiskTreeWalk(char *result) : result_(result) {}

    // DIRECTORY, when given, is BASE held open, and BASE_ID its identity.
    bool search(std::string base, std::optional<std::string_view> subdir, std::string_view rest,
                sys::OpenDirectory *directory = nullptr, const sys::DirectoryId *base_id = nullptr);

private:
    // What is searched below a directory: the subdirectory part (when there
    // is one) and the rest, both views into the one candidate of this walk,
    // so that their positions name them.
    using Pattern = std::tuple<std::uint64_t, std::uint64_t, const char *, std::size_t,
                               const char *, std::size_t>;

    // A walk that found nothing: from a base path of BASE_LENGTH, and, when
    // the cycle guard passed over an ancestor meanwhile, the deepest such
    // ancestor's place on the path and the visit it belonged to.
    struct Failure {
        std::size_t base_length;
        int ancestor;
        unsigned visit;
    };

    // Whether REST below DIRECTORY (whose path is BASE) exists and its path
    // fits the result buffer, which then holds it.  The path is only made
    // for a match: nearly every directory of a walk has none.
    bool found(const std::string &base, sys::OpenDirectory &directory, std::string_view rest)
    {
        return base.size() + 1 + rest.size() < ORLITH_PATH_BUFFER &&
               directory.contains(text_of(rest)) &&
               copy_if_fits(join(base, rest), result_, ORLITH_PATH_BUFFER);
    }

    // REST as a string of its own, made once for all the directories that a
    // walk asks about it.
    const std::string &text_of(std::string_view rest)
    {
        if (rest.data() != rest_view_.data() || rest.size() != rest_view_.size()) {
            rest_text_.assign(rest);
            rest_view_ = rest;
        }
        return rest_text_;
    }

    // The place of ID on the descent path, or -1.
    int place_on_descent_path(const sys::DirectoryId &id) const
    {
        const auto it = std::find(descent_.begin(), descent_.end(), id);
        return it == descent_.end() ? -1 : static_cast<int>(it - descent_.begin());
    }

    void depends_on(int ancestor) { ancestor_ = std::max(ancestor_, ancestor); }
    bool failed_before(const Pattern &pattern, std::size_t base_length);
    bool search_pattern(std::string &base, std::optional<std::string_view> subdir,
                        std::string_view rest, sys::OpenDirectory &directory,
                        const sys::DirectoryId *base_id);

    // Calls VISIT(child, child_directory, child_id) for each subdirectory of
    // BASE in listing order, skipping directories the walk is already inside
    // and those below which no path ending in REST can fit, until VISIT
    // returns true.
    template <class Visit>
    bool for_each_subdirectory(const std::string &base, sys::OpenDirectory &directory,
                               const sys::DirectoryId *base_id, std::string_view rest,
                               Visit &&visit);

    char *result_;
    std::vector<sys::DirectoryId> descent_;
    std::vector<unsigned> descent_visits_; // which visit each place belongs to
    unsigned visits_ = 0;
    int ancestor_ = -1; // the deepest ancestor the current failure depends on
    std::size_t searches_ = 0; // searches begun, to tell those that went deeper
    std::string_view rest_view_; // the rest that rest_text_ holds
    std::string rest_text_;
    search_path::FailureMemory<Pattern, Failure> failures_;
};

bool DiskTreeWalk::failed_before(const Pattern &pattern, std::size_t base_length)
{
    const Failure *known = failures_.find(pattern);
    if (!known)
        return false;
    const Failure &failure = *known;
    const bool holds =
        base_length >= failure.base_length &&
        (failure.ancestor < 0 ||
         (static_cast<std::size_t>(failure.ancestor) < descent_.size() &&
          descent_visits_[static_cast<std::size_t>(failure.ancestor)] == failure.visit));
    if (holds)
        depends_on(failure.ancestor);
    return holds;
}

template <class Visit>
bool DiskTreeWalk::for_each_subdirectory(const std::string &base, sys::OpenDirectory &directory,
                                         const sys::DirectoryId *base_id, std::string_view rest,
                                         Visit &&visit)
{
    std::optional<sys::DirectoryId> own_id;
    if (!base_id && (own_id = directory.id()))
        base_id = &*own_id;
    if (base_id) {
        descent_.push_back(*base_id);
        descent_visits_.push_back(++visits_);
    }
    struct Leave {
        DiskTreeWalk &walk;
        bool pushed;
        ~Leave()
        {
            if (pushed) {
                walk.descent_.pop_back();
                walk.descent_visits_.pop_back();
            }
        }
    } leave{*this, base_id != nullptr};

    sys::DirectoryEntry entry;
    while (directory.next(entry)) {
        if (!entry.is_directory)
            continue;
        std::string child = join(base, entry.name);
        // Every path the child's search can report is longer than CHILD, so
        // this holds from any base path at least as long as this one: the
        // failure it gives depends on no ancestor.
        if (nothing_below_fits(child, rest))
            continue;
        sys::OpenDirectory child_directory(directory, entry.name, child);
        const auto child_id = child_directory.id();
        if (child_id) {
            if (const int place = place_on_descent_path(*child_id); place >= 0) {
                depends_on(place);
                continue;
            }
        }
        if (visit(std::move(child), child_directory, child_id ? &*child_id : nullptr))
            return true;
    }
    return false;
}

bool DiskTreeWalk::search(std::string base, std::optional<std::string_view> subdir,
                          std::string_view rest, sys::OpenDirectory *directory,
                          const sys::DirectoryId *base_id)
{
    // A "//" in the rest starts the next level of the pattern.  With an empty
    // base, the text before it is the base itself and is not searched for.
    while (!subdir) {
        const auto marker = find_recursive_marker(rest);
        if (marker == std::string_view::npos)
            break;
        const std::string_view head = rest.substr(0, marker);
        rest.remove_prefix(marker + recursive_marker.size());
        if (!base.empty()) {
            subdir = head;
        } else {
            base.assign(head);
            directory = nullptr;
            base_id = nullptr;
        }
    }
    if (nothing_below_fits(base, rest))
        return false;
    ++searches_;

    // The base as named by the search path: an empty one is the file system
    // root.
    std::optional<sys::OpenDirectory> own_directory;
    if (!directory)
        directory = &own_directory.emplace(base + '/');
    std::optional<sys::DirectoryId> own_id;
    if (!base_id && (own_id = directory->id()))
        base_id = &*own_id;
    if (!base_id)
        return search_pattern(base, subdir, rest, *directory, nullptr);

    const Pattern pattern{base_id->device, base_id->node, subdir ? subdir->data() : nullptr,
                          subdir ? subdir->size() : 0,
                          rest.data(), rest.size()};
    if (failed_before(pattern, base.size()))
        return false;
    // Ancestors from this directory's place down belong to this walk and are
    // met again whenever it is repeated; only those above it are kept.
    const int place = static_cast<int>(descent_.size());
    const int outer = std::exchange(ancestor_, -1);
    const std::size_t searches_before = searches_;
    const bool hit = search_pattern(base, subdir, rest, *directory, base_id);
    if (ancestor_ >= place)
        ancestor_ = -1;
    // A search that went no deeper (most directories of a tree hold no
    // others) costs no more to repeat than to look up, and is not kept: the
    // memory stays small enough to answer from the cache.
    if (!hit && searches_ != searches_before) {
        const unsigned visit =
            ancestor_ < 0 ? 0 : descent_visits_[static_cast<std::size_t>(ancestor_)];
        failures_.insert_or_assign(pattern, Failure{base.size(), ancestor_, visit});
    }
    depends_on(outer);
    return hit;
}

bool DiskTreeWalk::search_pattern(std::string &base, std::optional<std::string_view> subdir,
                                  std::string_view rest, sys::OpenDirectory &directory,
                                  const sys::DirectoryId *base_id)
{
    if (!subdir) {
        // REST in BASE, then at any depth below it.
        if (found(base, directory, rest))
            return true;
        return for_each_subdirectory(
            base, directory, base_id, rest,
            [&](std::string child, sys::OpenDirectory &below, const sys::DirectoryId *id) {
                return search(std::move(child), std::nullopt, rest, &below, id);
            });
    }

    // SUBDIR in BASE and at any depth below it, and REST below each place
    // where it is found.
    {
        std::string path = join(base, *subdir);
        sys::OpenDirectory below(directory, std::string(*subdir), path);
        if (search(std::move(path), std::nullopt, rest, &below))
            return true;
    }
    return for_each_subdirectory(
        base, directory, base_id, rest,
        [&](std::string child, sys::OpenDirectory &below, const sys::DirectoryId *id) {
            return search(std::move(child), subdir, rest, &below, id);
        });
}

} // namespace

int search_disk(const char *name, const char *search_path, char *result)
{
    if (!name || !*name || !result)
        return 0;
    const bool found = search_path::for_each_searched_element(search_path, [&](std::string_view element) {
        std::optional<std::string> in_home;
        if (home::is_home_element(element))
            in_home = home::in_home_directory(element, home_directory());
        else
            in_home = sys::cache_expanded(element);
        const std::string_view directory = in_home ? std::string_view(*in_home) : element;
        const std::string candidate = search_path::make_candidate(directory, name);
        const auto marker = find_recursive_marker(candidate);
        if (marker != std::string::npos) {
            DiskTreeWalk walk(result);
            return walk.search(candidate.substr(0, marker), std::nullopt,
                               std::string_view(candidate).substr(marker + 2));
        }
        return candidate.size() < ORLITH_PATH_BUFFER && sys::path_exists(candidate.c_str()) &&
               copy_if_fits(candidate, result, ORLITH_PATH_BUFFER);
    });
    return found ? 1 : 0;
}

int search_disk_tree(const char *base, const char *subdir, const char *rest, char *result)
{
    if (!rest || !result)
        return 0;
    DiskTreeWalk walk(result);
    const auto sub = subdir ? std::optional<std::string_view>(subdir) : std::nullopt;
    return walk.search(base ? base : "", sub, rest) ? 1 : 0;
}

} // namespace orlith
