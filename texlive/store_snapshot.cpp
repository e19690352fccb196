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
// cost.  A value is found as the library's readers find it.  A store that
// exists but cannot be read stops the run with the reason: every road needs
// the root it names, and "no Root Directory" would hide why.
const sys::StoreValues &store_values()
{
    static const sys::StoreValues values = [] {
        std::vector<sys::StoreEntry> read;
        if (!sys::store_list(nullptr, read))
            fail("cannot read the configuration store: " + sys::store_error_text());
        return sys::StoreValues(std::move(read));
    }();
    return values;
}

} // namespace

std::optional<std::string> read_value(const StoreValue &value)
{
    return store_values().find(value.section, value.name, value.capacity);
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
