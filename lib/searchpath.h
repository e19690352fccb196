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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "home_element.h"

namespace orlith::search_path {

// The separators of a path: one rule with the home directory's.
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
// found nothing.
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

// The walks' memory of what found nothing.  A walk of a large tree asks it
// about nearly every directory, nearly always about a pattern it has not
// met, so a question must cost little: the table holds each key's hash and
// its place in a separate array of keys and values, 16 bytes a slot (open
// addressing, linear probing, at most half full), so that a question that
// finds nothing reads one slot where a node-based map fetched a bucket and a
// node spread over memory.  Nothing is ever removed.
template <class Key, class Value, class Hash = TupleHash>
class FailureMemory {
public:
    // The value stored for KEY, or null.
    const Value *find(const Key &key) const
    {
        if (slots_.empty())
            return nullptr;
        const std::uint64_t hash = Hash{}(key);
        for (std::size_t i = hash & mask(); slots_[i].entry != 0; i = (i + 1) & mask()) {
            const auto &[stored_key, value] = entries_[slots_[i].entry - 1];
            if (slots_[i].hash == hash && stored_key == key)
                return &value;
        }
        return nullptr;
    }

    void insert_or_assign(const Key &key, const Value &value)
    {
        if (2 * (entries_.size() + 1) > slots_.size())
            grow();
        const std::uint64_t hash = Hash{}(key);
        std::size_t i = hash & mask();
        for (; slots_[i].entry != 0; i = (i + 1) & mask()) {
            auto &[stored_key, stored_value] = entries_[slots_[i].entry - 1];
            if (slots_[i].hash == hash && stored_key == key) {
                stored_value = value;
                return;
            }
        }
        entries_.emplace_back(key, value);
        slots_[i] = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = 0; // 1 + the entry's place, 0 for a free slot
    };

    std::size_t mask() const { return slots_.size() - 1; }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        for (const Slot &slot : old) {
            if (slot.entry == 0)
                continue;
            std::size_t i = slot.hash & mask();
            while (slots_[i].entry != 0)
                i = (i + 1) & mask();
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::pair<Key, Value>> entries_;
};

} // namespace orlith::search_path

#endif // ORLITH_SEARCHPATH_H
