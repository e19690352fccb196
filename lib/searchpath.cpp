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
// each pair is walked at most once.  A failure is only reused where it
// holds: from a base path no shorter (a longer one fits the result buffer
// less), and, when the cycle guard passed over an ancestor during it, only
// while that ancestor is still on the walk's path.
#include "internal.h"
#include "platform.h"
#include "searchpath.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace orlith {
namespace {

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
// failures it has met.
class DiskTreeWalk {
public:
    explicit DiskTreeWalk(char *result) : result_(result) {}

    bool search(std::string base, std::optional<std::string_view> subdir, std::string_view rest,
                const sys::DirectoryId *base_id = nullptr);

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

    bool found(const std::string &candidate)
    {
        return sys::path_exists(candidate.c_str()) &&
               copy_if_fits(candidate, result_, ORLITH_PATH_BUFFER);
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
                        std::string_view rest, const sys::DirectoryId *base_id);

    // Calls VISIT(child, child_id) for each subdirectory of BASE in listing
    // order, skipping directories the walk is already inside, until VISIT
    // returns true.  The listing is closed on every way out.
    template <class Visit>
    bool for_each_subdirectory(const std::string &base, const sys::DirectoryId *base_id,
                               Visit &&visit);

    char *result_;
    std::vector<sys::DirectoryId> descent_;
    std::vector<unsigned> descent_visits_; // which visit each place belongs to
    unsigned visits_ = 0;
    int ancestor_ = -1; // the deepest ancestor the current failure depends on
    std::unordered_map<Pattern, Failure, search_path::TupleHash> failures_;
};

bool DiskTreeWalk::failed_before(const Pattern &pattern, std::size_t base_length)
{
    const auto it = failures_.find(pattern);
    if (it == failures_.end())
        return false;
    const Failure &failure = it->second;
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
bool DiskTreeWalk::for_each_subdirectory(const std::string &base,
                                         const sys::DirectoryId *base_id, Visit &&visit)
{
    // The listing pattern is BASE followed by "/*": an empty base lists the
    // file system root.
    const std::string directory = base + '/';
    sys::DirectoryListing listing(directory);
    if (!listing.is_open())
        return false;

    std::optional<sys::DirectoryId> own_id;
    if (!base_id && (own_id = sys::directory_id(directory.c_str())))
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
    while (listing.next(entry)) {
        if (!entry.is_directory)
            continue;
        std::string child = join(base, entry.name);
        const auto child_id = sys::directory_id(child.c_str());
        if (child_id) {
            if (const int place = place_on_descent_path(*child_id); place >= 0) {
                depends_on(place);
                continue;
            }
        }
        if (visit(std::move(child), child_id ? &*child_id : nullptr))
            return true;
    }
    return false;
}

bool DiskTreeWalk::search(std::string base, std::optional<std::string_view> subdir,
                          std::string_view rest, const sys::DirectoryId *base_id)
{
    // A "//" in the rest starts the next level of the pattern.  With an empty
    // base, the text before it is the base itself and is not searched for.
    while (!subdir) {
        const auto marker = rest.find(recursive_marker);
        if (marker == std::string_view::npos)
            break;
        const std::string_view head = rest.substr(0, marker);
        rest.remove_prefix(marker + recursive_marker.size());
        if (!base.empty()) {
            subdir = head;
        } else {
            base.assign(head);
            base_id = nullptr;
        }
    }
    if (nothing_below_fits(base, rest))
        return false;

    std::optional<sys::DirectoryId> own_id;
    if (!base_id && (own_id = sys::directory_id((base + '/').c_str())))
        base_id = &*own_id;
    if (!base_id)
        return search_pattern(base, subdir, rest, nullptr);

    const Pattern pattern{base_id->device, base_id->node, subdir ? subdir->data() : nullptr,
                          subdir ? subdir->size() : 0,
                          rest.data(), rest.size()};
    if (failed_before(pattern, base.size()))
        return false;
    // Ancestors from this directory's place down belong to this walk and are
    // met again whenever it is repeated; only those above it are kept.
    const int place = static_cast<int>(descent_.size());
    const int outer = std::exchange(ancestor_, -1);
    const bool hit = search_pattern(base, subdir, rest, base_id);
    if (ancestor_ >= place)
        ancestor_ = -1;
    if (!hit) {
        const unsigned visit =
            ancestor_ < 0 ? 0 : descent_visits_[static_cast<std::size_t>(ancestor_)];
        failures_.insert_or_assign(pattern, Failure{base.size(), ancestor_, visit});
    }
    depends_on(outer);
    return hit;
}

bool DiskTreeWalk::search_pattern(std::string &base, std::optional<std::string_view> subdir,
                                  std::string_view rest, const sys::DirectoryId *base_id)
{
    if (!subdir) {
        // REST in BASE, then at any depth below it.
        if (found(join(base, rest)))
            return true;
        return for_each_subdirectory(base, base_id,
                                     [&](std::string child, const sys::DirectoryId *id) {
                                         return search(std::move(child), std::nullopt, rest, id);
                                     });
    }

    // SUBDIR in BASE and at any depth below it, and REST below each place
    // where it is found.
    std::string below = join(base, *subdir);
    if (sys::path_exists(below.c_str()) && search(std::move(below), std::nullopt, rest))
        return true;
    return for_each_subdirectory(base, base_id,
                                 [&](std::string child, const sys::DirectoryId *id) {
                                     return search(std::move(child), subdir, rest, id);
                                 });
}

} // namespace

int search_disk(const char *name, const char *search_path, char *result)
{
    if (!name || !*name || !result)
        return 0;
    const bool found = search_path::for_each_element(search_path, [&](std::string_view element) {
        // '~' stands for the home directory; whatever follows it in the
        // element is not looked at.
        std::string home;
        if (element.front() == '~')
            home = home_directory();
        const std::string_view directory = element.front() == '~' ? std::string_view(home) : element;
        const std::string candidate = search_path::make_candidate(directory, name);
        const auto marker = candidate.find(recursive_marker);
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
