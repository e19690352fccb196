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
#include "internal.h"
#include "platform.h"
#include "searchpath.h"

#include <algorithm>
#include <optional>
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

// One recursive search below a base directory, with its result buffer and the
// identities of the directories the walk is inside (the cycle guard).
class DiskTreeWalk {
public:
    explicit DiskTreeWalk(char *result) : result_(result) {}

    bool search(std::string base, std::optional<std::string_view> subdir, std::string_view rest,
                const sys::DirectoryId *base_id = nullptr);

private:
    bool found(const std::string &candidate)
    {
        return sys::path_exists(candidate.c_str()) &&
               copy_if_fits(candidate, result_, ORLITH_PATH_BUFFER);
    }

    bool on_descent_path(const sys::DirectoryId &id) const
    {
        return std::find(descent_.begin(), descent_.end(), id) != descent_.end();
    }

    // Calls VISIT(child, child_id) for each subdirectory of BASE in listing
    // order, skipping directories the walk is already inside, until VISIT
    // returns true.  The listing is closed on every way out.
    template <class Visit>
    bool for_each_subdirectory(const std::string &base, const sys::DirectoryId *base_id,
                               Visit &&visit);

    char *result_;
    std::vector<sys::DirectoryId> descent_;
};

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
    if (base_id)
        descent_.push_back(*base_id);
    struct Leave {
        std::vector<sys::DirectoryId> &descent;
        bool pushed;
        ~Leave()
        {
            if (pushed)
                descent.pop_back();
        }
    } leave{descent_, base_id != nullptr};

    sys::DirectoryEntry entry;
    while (listing.next(entry)) {
        if (!entry.is_directory)
            continue;
        std::string child = join(base, entry.name);
        const auto child_id = sys::directory_id(child.c_str());
        if (child_id && on_descent_path(*child_id))
            continue;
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
