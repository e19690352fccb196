// store_snapshot.cpp - the store read once, and its values looked up in that
// one reading.
#include "store_snapshot.h"

#include "messages.h"
#include "platform.h"

#include <vector>

namespace orlith::texlive {

namespace {

// The store, read once: a launcher runs before every TeX Live program, and
// a dozen values read one file read at a time would be a good part of its
// cost.  A value is found as the library's readers find it.
const std::vector<sys::StoreEntry> &store_entries()
{
    static const std::vector<sys::StoreEntry> entries = [] {
        std::vector<sys::StoreEntry> read;
        if (!sys::store_list(nullptr, read))
            read.clear(); // an unreadable store is an empty one
        return read;
    }();
    return entries;
}

} // namespace

std::optional<std::string> read_value(const StoreValue &value)
{
    return sys::find_value(store_entries(), value.section, value.name, value.capacity);
}

[[noreturn]] void missing(const StoreValue &value)
{
    fail("the configuration store " + sys::store_location() + " has no value " +
         quoted(value.name) + " in section " + quoted(value.section) + " (or one of " +
         std::to_string(value.capacity) + " characters or more); orlith-setup ROOT writes it");
}

std::string required(const StoreValue &value)
{
    auto text = read_value(value);
    if (!text || text->empty())
        missing(value);
    return *text;
}

} // namespace orlith::texlive
