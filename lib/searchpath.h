// searchpath.h - what the disk search (searchpath.cpp) and the file name
// database's walks (fndb/) share besides the syntax of a search path
// (path_syntax.h, which both read): the walks' memory of what found nothing.
//
// The library's searches cut a search path at ';' and skip its empty
// elements (a ';' at the start, two in a row, an empty list): they name no
// directory.  A null search path is a list without elements.
#ifndef ORLITH_SEARCHPATH_H
#define ORLITH_SEARCHPATH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "path_syntax.h"

namespace orlith::search_path {

// Calls VISIT with each element the library's searches take from SEARCH_PATH
// (null for none) until VISIT returns true; returns whether it did.
template <class Visit>
bool for_each_searched_element(const char *search_path, Visit &&visit)
{
    return search_path && for_each_element(search_path, store_separator,
                                            EmptyElements::dropped, visit);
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
