// searchpath.h - the syntax of a search path, shared by the disk search
// (searchpath.cpp) and the file name database search (fndb.cpp), so that
// both cut a list into elements and build candidates in the same way.
//
// A search path is a ';'-separated list of directory elements, taken from
// left to right with no quoting and no trimming.  Empty elements (a ';' at
// the start, two in a row, an empty list) name no directory and are skipped;
// a null search path is a list without elements.
#ifndef ORLITH_SEARCHPATH_H
#define ORLITH_SEARCHPATH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace orlith::search_path {

constexpr bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

constexpr bool ends_with_separator(std::string_view text)
{
    return !text.empty() && is_separator(text.back());
}

constexpr bool has_separator(std::string_view text)
{
    return text.find_first_of("/\\") != std::string_view::npos;
}

// The text that asks for a search of all subdirectories.  Only forward
// slashes count: two backslashes in a row are ordinary characters.
constexpr std::string_view recursive_marker = "//";

// Calls VISIT with each non-empty element of SEARCH_PATH in turn until VISIT
// returns true; returns whether it did.
template <class Visit>
bool for_each_element(const char *search_path, Visit &&visit)
{
    if (!search_path)
        return false;
    std::string_view rest(search_path);
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view element = rest.substr(0, end);
        if (!element.empty() && visit(element))
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// The candidate for ELEMENT and NAME: the element, a '/' unless the element
// already ends with '/' or '\\', then the name.
//
// An empty part between two markers ("////") asks for every directory at
// any depth, below each of which the rest is searched at any depth again:
// it finds nothing, and nothing earlier, than one marker does, but the walk
// would go over the tree once more for every such part, and a run of slashes
// would make it run for ages.  Such a run is written as one marker.
inline std::string make_candidate(std::string_view element, std::string_view name)
{
    std::string candidate;
    candidate.reserve(element.size() + 1 + name.size());
    candidate.append(element);
    if (!ends_with_separator(element))
        candidate += '/';
    candidate.append(name);
    for (auto run = candidate.find("////"); run != std::string::npos; run = candidate.find("////", run))
        candidate.erase(run, 2);
    return candidate;
}

// A hash of a tuple of integers and pointers, for the walks' memory of what
// found nothing: a walk of a large tree remembers a pattern per directory,
// and a hash table keeps each look-up to a probe or two where an ordered
// map walked a deep tree of nodes spread over memory.
struct TupleHash {
    template <class... Parts>
    std::size_t operator()(const std::tuple<Parts...> &parts) const
    {
        std::uint64_t hash = 0x9e3779b97f4a7c15u;
        std::apply([&](const auto &...part) { ((hash = mix(hash, as_integer(part))), ...); },
                   parts);
        return static_cast<std::size_t>(hash);
    }

private:
    template <class T>
    static std::uint64_t as_integer(T part)
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<std::uintptr_t>(part);
        else
            return static_cast<std::uint64_t>(part);
    }
    static std::uint64_t mix(std::uint64_t hash, std::uint64_t part)
    {
        hash ^= part + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
        hash ^= hash >> 31;
        return hash * 0xbf58476d1ce4e5b9u;
    }
};

} // namespace orlith::search_path

#endif // ORLITH_SEARCHPATH_H
