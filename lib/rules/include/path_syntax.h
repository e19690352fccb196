// path_syntax.h - the syntax of a search path, the one reading of it for the
// library's disk and database searches, the tools, the launcher and the
// kpathsea front.
//
// A search path is a list of elements cut at one separator character, taken
// from left to right with no quoting and no trimming: ';' in the store and
// for the library's searches, ':' in TeX Live's variables and in PATH.  What
// an empty element means is the reader's: the store's searches skip it (it
// names no directory), TeX Live reads it as "the default path here", PATH as
// the current directory.  So the splitter keeps or drops empty elements as
// its caller asks.
//
// Within an element, '/' and '\\' separate directories, and "//" asks for a
// search of all subdirectories.
#ifndef ORLITH_PATH_SYNTAX_H
#define ORLITH_PATH_SYNTAX_H

#include "home_element.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::search_path {

// Between the elements of a search path in the store (and of every path the
// library searches), and of one in TeX Live's form.
constexpr char store_separator = ';';
constexpr char texlive_separator = ':';

enum class EmptyElements { dropped, kept };

// Calls VISIT with each element of PATH cut at SEPARATOR, in order, until
// VISIT returns true; returns whether it did.  With EmptyElements::kept, a
// path of N separators has N + 1 elements ("" is one empty element, "a:" is
// "a" and ""); with EmptyElements::dropped the empty ones are not visited.
template <class Visit>
bool for_each_element(std::string_view path, char separator, EmptyElements empty, Visit &&visit)
{
    for (;;) {
        const auto end = path.find(separator);
        const std::string_view element = path.substr(0, end);
        if ((!element.empty() || empty == EmptyElements::kept) && visit(element))
            return true;
        if (end == std::string_view::npos)
            return false;
        path.remove_prefix(end + 1);
    }
}

// The elements of PATH, as for_each_element visits them.
inline std::vector<std::string> elements_of(std::string_view path, char separator,
                                            EmptyElements empty)
{
    std::vector<std::string> elements;
    for_each_element(path, separator, empty, [&](std::string_view element) {
        elements.emplace_back(element);
        return false;
    });
    return elements;
}

// The elements of a search path in the store's form, the empty ones left
// out: every reader of the store's paths takes them so.
inline std::vector<std::string> store_elements(std::string_view path)
{
    return elements_of(path, store_separator, EmptyElements::dropped);
}

// The separators of the directories in an element: one rule with the home
// directory's.
constexpr bool is_separator(char c)
{
    return home::is_path_separator(c);
}

constexpr bool ends_with_separator(std::string_view text)
{
    return !text.empty() && is_separator(text.back());
}

// A loop rather than find_first_of, which calls memchr on the set for every
// character: every look-up asks this of its name.
constexpr bool has_separator(std::string_view text)
{
    for (const char c : text) {
        if (is_separator(c))
            return true;
    }
    return false;
}

// Whether PATH is DIRECTORY itself or lies below it (DIRECTORY, then a
// separator).  An empty DIRECTORY holds nothing.
constexpr bool in_directory(std::string_view path, std::string_view directory)
{
    return !directory.empty() && path.starts_with(directory) &&
           (path.size() == directory.size() || is_separator(path[directory.size()]));
}

// Whether PATH lies below DIRECTORY, not being it.
constexpr bool below_directory(std::string_view path, std::string_view directory)
{
    return path.size() > directory.size() && in_directory(path, directory);
}

// The text that asks for a search of all subdirectories.  Only forward
// slashes count: two backslashes in a row are ordinary characters.
constexpr std::string_view recursive_marker = "//";

// The place of the first marker in TEXT, or npos: what TEXT.find(marker)
// gives, in one pass over candidates that are full of single slashes.
constexpr std::size_t find_recursive_marker(std::string_view text)
{
    static_assert(recursive_marker.size() == 2);
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == recursive_marker[0] && text[i + 1] == recursive_marker[1])
            return i;
    }
    return std::string_view::npos;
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

} // namespace orlith::search_path

#endif // ORLITH_PATH_SYNTAX_H
