// store.h - the configuration store's backend.  A store holds sections of
// named string values; section and value names compare without regard to
// ASCII case.  POSIX keeps it in a text file, Windows in the registry.
#ifndef ORLITH_PLATFORM_STORE_H
#define ORLITH_PLATFORM_STORE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orlith::sys {

// The most a store file may hold.  A store whose every value fills the
// capacity its reader gives it is some tens of kilobytes; a file larger than
// this is not a store, and it is refused whole rather than read into memory
// (a device or a runaway file would otherwise grow the process without end).
constexpr std::size_t store_file_limit = std::size_t{1} << 20;

enum class StoreAnswer {
    found,
    absent,     // no such value, or one that does not fit
    unreadable, // the store exists but cannot be read; store_error_text() says why
};

// Reads value NAME of SECTION into BUFFER when it fits in CAPACITY bytes with
// its terminator.  Anything but found leaves the buffer's content
// unspecified.
StoreAnswer store_read(const char *section, const char *name, char *buffer,
                       unsigned int capacity);

// Stores VALUE as value NAME of SECTION, creating the section.  Returns false
// on failure; store_error_text() then gives the system's reason.
bool store_write(const char *section, const char *name, const char *value);

// The reason of the last failure: of store_write, or of a read that found
// the store unreadable (store_read, store_list).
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
// is given; a value named twice is listed once, where it first appears, with
// the later line's value.  Returns false when the store exists but cannot be
// read (store_error_text() says why).
bool store_list(const char *section, std::vector<StoreEntry> &entries);

// The one key of a value among names that compare without regard to case:
// SECTION and NAME folded, with a line feed (which no name holds) between.
std::string store_key(std::string_view section, std::string_view name);

// The readers' capacity rule: a value is read only when it fits a buffer of
// CAPACITY bytes with its terminator; a longer one counts as absent.
constexpr bool value_fits(std::string_view value, unsigned int capacity)
{
    return value.size() < capacity;
}

// The store's values as store_list gives them, for a program that reads the
// store once and looks in it many times: each look-up finds what store_read
// would (the last value of that name, when it fits CAPACITY) in constant
// time, whatever the store's size.
class StoreValues {
public:
    StoreValues() = default;
    explicit StoreValues(std::vector<StoreEntry> entries);
    std::optional<std::string> find(std::string_view section, std::string_view name,
                                    unsigned int capacity) const;

private:
    std::vector<StoreEntry> entries_;
    std::unordered_map<std::string, std::size_t> by_key_;
};

// Where the store lives, for messages and documentation (a file path on
// POSIX, the registry key on Windows).
std::string store_location();

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_STORE_H
