// disk.cpp - what the front looks for on the disk itself: a file in one
// directory, whatever the length of its path, and the fallback to a name
// that differs from the one asked for only in case.
//
// TeX Live's programs, when a directory they may search on the disk has no
// file of the name asked for, take one whose name differs only in case
// (chapter.tex for \input{Chapter}): documents written on systems whose
// file names ignore case build unchanged.  Only the last component is
// compared so; directories must match as written.  A name that matches as
// written always wins over one that matches only so, in the same directory.
#include "ascii.h"
#include "platform.h"

#include <set>
#include <utility>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

namespace orlith::front {

std::string joined(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

std::optional<std::string> file_in_directory(std::string_view directory, std::string_view name)
{
    std::string path = joined(directory, name);
    if (sys::path_exists(path.c_str()))
        return path;
    return std::nullopt;
}

namespace {

// The walk below a directory for the fallback along an element with "//":
// each directory before those below it, in listing order; a directory
// reached again through a link on the way down is not walked again.
class FoldedWalk {
public:
    explicit FoldedWalk(std::string_view leaf) : leaf_(leaf) {}

    // LEAF in BASE joined with PATTERN, whose "//" stand for any directory
    // below the part before them.
    std::optional<std::string> search(const std::string &base, std::string_view pattern)
    {
        const auto marker = pattern.find("//");
        if (marker == std::string_view::npos)
            return file_in_directory_folded(pattern.empty() ? base : joined(base, pattern), leaf_);
        const std::string head =
            marker == 0 ? base : joined(base, pattern.substr(0, marker));
        return below(head, pattern.substr(marker + 2));
    }

private:
    std::optional<std::string> below(const std::string &directory, std::string_view rest)
    {
        const auto id = sys::directory_id(directory.c_str());
        if (!id || !on_the_way_.insert({id->device, id->node}).second)
            return std::nullopt;
        std::optional<std::string> found = search(directory, rest);
        if (!found) {
            std::vector<std::string> subdirectories;
            sys::DirectoryListing entries(directory);
            sys::DirectoryEntry entry;
            while (entries.next(entry))
                if (entry.is_directory)
                    subdirectories.push_back(entry.name);
            for (const auto &sub : subdirectories)
                if ((found = below(joined(directory, sub), rest)))
                    break;
        }
        on_the_way_.erase({id->device, id->node});
        return found;
    }

    std::string_view leaf_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> on_the_way_;
};

} // namespace

std::optional<std::string> file_in_directory_folded(const std::string &directory,
                                                    std::string_view name)
{
    sys::DirectoryListing entries(directory);
    sys::DirectoryEntry entry;
    while (entries.next(entry))
        if (!entry.is_directory && ascii::equal_ignoring_case(entry.name, name))
            return joined(directory, entry.name);
    return std::nullopt;
}

std::optional<std::string> file_below_folded(const std::string &element, std::string_view name)
{
    FoldedWalk walk(name);
    return walk.search("", element);
}

std::optional<std::string> explicit_file_folded(const std::string &name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string directory = slash == 0 ? "/" : name.substr(0, slash);
    return file_in_directory_folded(directory, std::string_view(name).substr(slash + 1));
}

} // namespace orlith::front
