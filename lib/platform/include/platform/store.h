// store.h - the configuration store's backend.  A store holds sections of
// named string values; section and value names compare without regard to
// ASCII case.  POSIX keeps it in a text file, Windows in the registry.
#ifndef ORLITH_PLATFORM_STORE_H
#define ORLITH_PLATFORM_STORE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::sys {

// Reads value NAME of SECTION into BUFFER when it fits in CAPACITY bytes with
// its terminator.  Returns false when the section or value is absent, the
// store cannot be read, or the value does not fit (the buffer's content is
// then unspecified).
bool store_read(const char *section, const char *name, char *buffer,
                unsigned int capacity);

// Stores VALUE as value NAME of SECTION, creating the section.  Returns false
// on failure; store_error_text() then gives the system's reason.
bool store_write(const char *section, const char *name, const char *value);

// The system's text for the last failure of store_write.
std::string store_error_text();

struct StoreEntry {
    std::string section;
    std::string name;
    std::string value;
};

// The store file's rule for a value written in quotes: one that would
// otherwise lose its leading or trailing blanks, or the quotes of its own
// that the reader would take off.  orlith-config shows values by the same
// rule on every system.
inline bool store_value_needs_quotes(std::string_view value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !value.empty() &&
           (blank(value.front()) || blank(value.back()) ||
            (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
}

// Every value of the store in stored order, or only those of SECTION when it
// is given.  Returns false when the store exists but cannot be read.
bool store_list(const char *section, std::vector<StoreEntry> &entries);

// The readers' capacity rule: a value is read only when it fits a buffer of
// CAPACITY bytes with its terminator; a longer one counts as absent.
constexpr bool value_fits(std::string_view value, unsigned int capacity)
{
    return value.size() < capacity;
}

// Value NAME of SECTION among ENTRIES (as store_list lists them), found as
// store_read finds it: the last value of that name, when it fits CAPACITY.
// For a program that reads the store once and looks in it many times.
std::optional<std::string> find_value(const std::vector<StoreEntry> &entries,
                                      const char *section, const char *name,
                                      unsigned int capacity);

// Where the store lives, for messages and documentation (a file path on
// POSIX, the registry key on Windows).
std::string store_location();

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_STORE_H
