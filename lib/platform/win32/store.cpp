// store.cpp - Windows: the configuration store is the registry.
//
// A section is the key "Software\Zor\Orlith\CurrentVersion\SECTION" below
// HKEY_LOCAL_MACHINE and a value is a REG_SZ value of that key.  The registry
// itself matches key and value names without regard to case and is shared
// by every user of the machine.  This file holds the reads, the writes, the
// listing and the texts of failures; nothing else touches the registry.
#include "platform/store.h"
#include "win32_support.h"

#include <cstring>

namespace orlith::sys {
namespace {

constexpr const char *store_root = "Software\\Zor\\Orlith\\CurrentVersion";

// The error code of the last failure, for store_error_text.
DWORD store_failure = ERROR_SUCCESS;

// A failed registry call while reading: its code kept for store_error_text.
bool read_failure(LONG code)
{
    store_failure = static_cast<DWORD>(code);
    return win32::fail(static_cast<DWORD>(code));
}

// The section's key path, formatted into a buffer of the platform's path
// size; a section name too long for it names no key.
bool section_key(const char *section, char (&key)[MAX_PATH])
{
    const int n = std::snprintf(key, sizeof key, "%s\\%s", store_root, section);
    return n > 0 && static_cast<std::size_t>(n) < sizeof key;
}

class Key {
public:
    Key() = default;
    ~Key()
    {
        if (key_)
            ::RegCloseKey(key_);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    HKEY *out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The data of a string value read whole, without its terminator.
bool read_value_data(HKEY key, const char *name, std::string &data)
{
    DWORD size = 0;
    if (::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string bytes(size + 1, '\0');
    for (;;) {
        size = static_cast<DWORD>(bytes.size());
        const LONG rc = ::RegQueryValueExA(key, name, nullptr, nullptr,
                                           reinterpret_cast<BYTE *>(bytes.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            bytes.resize(bytes.size() * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return false;
        break;
    }
    bytes.resize(size);
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    data = std::move(bytes);
    return true;
}

// Lists the values of the open section KEY, named SECTION, in stored order.
bool list_values(HKEY key, const std::string &section, std::vector<StoreEntry> &entries)
{
    DWORD longest_name = 0;
    const LONG info = ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, &longest_name, nullptr, nullptr,
                                         nullptr);
    if (info != ERROR_SUCCESS)
        return read_failure(info);
    std::string name(longest_name + 1, '\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG rc = ::RegEnumValueA(key, index, name.data(), &length, nullptr, nullptr,
                                        nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc == ERROR_MORE_DATA) { // a value added while listing
            name.resize(name.size() * 2);
            --index;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return read_failure(rc);
        StoreEntry entry{section, std::string(name.data(), length), {}};
        if (read_value_data(key, entry.name.c_str(), entry.value))
            entries.push_back(std::move(entry));
    }
}

// The names of the sections below the store's root, as they were created.
bool list_sections(HKEY root, std::vector<std::string> &sections)
{
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        const LONG rc = ::RegEnumKeyExA(root, index, name, &length, nullptr, nullptr,
                                        nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc != ERROR_SUCCESS)
            return read_failure(rc);
        sections.emplace_back(name, length);
    }
}

bool names_equal(const std::string &a, const char *b)
{
    return ::lstrcmpiA(a.c_str(), b) == 0;
}

} // namespace

StoreAnswer store_read(const char *section, const char *name, char *buffer,
                       unsigned int capacity)
{
    char path[MAX_PATH];
    if (!section || !name || !buffer || capacity == 0 || !section_key(section, path))
        return StoreAnswer::absent;
    Key key;
    const LONG opened = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.out());
    if (opened == ERROR_FILE_NOT_FOUND)
        return StoreAnswer::absent;
    if (opened != ERROR_SUCCESS) {
        read_failure(opened);
        return StoreAnswer::unreadable;
    }
    DWORD type = 0;
    DWORD size = capacity;
    if (::RegQueryValueExA(key.get(), name, nullptr, &type,
                           reinterpret_cast<BYTE *>(buffer), &size) != ERROR_SUCCESS)
        return StoreAnswer::absent;
    // The stored bytes come back as they are.  Data stored without its
    // terminator gets one when there is room; when there is not, the value
    // and its terminator do not fit, and it counts as absent.
    if (size == 0 || buffer[size - 1] != '\0') {
        if (size >= capacity)
            return StoreAnswer::absent;
        buffer[size] = '\0';
    }
    return StoreAnswer::found;
}

bool store_write(const char *section, const char *name, const char *value)
{
    char path[MAX_PATH];
    if (!section || !name || !value) {
        store_failure = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (!section_key(section, path)) {
        store_failure = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    Key key;
    DWORD disposition = 0;
    // Only the right the write needs: a key an administrator lets users set
    // values in, but not own, can still be written.
    LONG rc = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, const_cast<char *>(""),
                                REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.out(),
                                &disposition);
    if (rc != ERROR_SUCCESS) {
        store_failure = static_cast<DWORD>(rc);
        return false;
    }
    rc = ::RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                          static_cast<DWORD>(std::strlen(value) + 1));
    if (rc != ERROR_SUCCESS) {
        store_failure = static_cast<DWORD>(rc);
        return false;
    }
    return true;
}

std::string store_error_text()
{
    // The system's texts end in a line break (CR LF) of their own, which
    // would stand inside the caller's frame; a text with inserts ("%1") is
    // taken as it is, with no arguments to put in.
    char *text = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, store_failure, LANG_USER_DEFAULT,
                                     reinterpret_cast<char *>(&text), 0, nullptr);
    std::string result;
    if (n > 0 && text)
        result.assign(text, n);
    if (text)
        ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' '))
        result.pop_back();
    if (result.empty())
        result = "error " + std::to_string(store_failure);
    return result;
}

bool store_list(const char *section, std::vector<StoreEntry> &entries)
{
    entries.clear();
    Key root;
    const LONG rc = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, store_root, 0, KEY_READ, root.out());
    if (rc == ERROR_FILE_NOT_FOUND)
        return true; // nothing stored yet
    if (rc != ERROR_SUCCESS)
        return read_failure(rc);
    std::vector<std::string> sections;
    if (!list_sections(root.get(), sections))
        return false;
    for (const auto &name : sections) {
        if (section && !names_equal(name, section))
            continue;
        Key key;
        const LONG opened = ::RegOpenKeyExA(root.get(), name.c_str(), 0, KEY_READ, key.out());
        if (opened != ERROR_SUCCESS)
            return read_failure(opened);
        if (!list_values(key.get(), name, entries))
            return false;
    }
    return true;
}

std::string store_location()
{
    return std::string("HKEY_LOCAL_MACHINE\\") + store_root;
}

} // namespace orlith::sys
