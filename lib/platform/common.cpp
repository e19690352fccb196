// common.cpp - the part of the platform layer that is the same on every
// system: error reports, the current directory, the home directory made of
// HOMEDRIVE and HOMEPATH, and the steps of a replacement; the system calls
// under them are the backend's (backend.h).
#include "ascii.h"
#include "backend.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/safe_write.h"
#include "platform/store.h"

#include <cerrno>
#include <cstring>

namespace orlith::sys {

void report_error(const char *subject)
{
    const int saved = errno;
    std::fprintf(stderr, "%s: %s\n", subject, std::strerror(saved));
    errno = saved;
}

std::string last_error_text()
{
    return std::strerror(errno);
}

std::string store_key(std::string_view section, std::string_view name)
{
    std::string key;
    key.reserve(section.size() + 1 + name.size());
    for (const char c : section)
        key += ascii::fold(c);
    key += '\n';
    for (const char c : name)
        key += ascii::fold(c);
    return key;
}

StoreValues::StoreValues(std::vector<StoreEntry> entries) : entries_(std::move(entries))
{
    by_key_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        by_key_[store_key(entries_[i].section, entries_[i].name)] = i;
}

std::optional<std::string> StoreValues::find(std::string_view section, std::string_view name,
                                             unsigned int capacity) const
{
    const auto found = by_key_.find(store_key(section, name));
    if (found == by_key_.end())
        return std::nullopt;
    const std::string &value = entries_[found->second].value;
    if (!value_fits(value, capacity))
        return std::nullopt;
    return value;
}

std::optional<std::string> current_directory()
{
    char *cwd = backend::working_directory();
    if (!cwd)
        return std::nullopt;
    std::string result(cwd);
    std::free(cwd);
    return result;
}

std::optional<std::string> two_part_home_directory()
{
    const char *drive = std::getenv("HOMEDRIVE");
    const char *path = std::getenv("HOMEPATH");
    if (!drive || !path)
        return std::nullopt;
    return std::string(drive) + path_separator + path;
}

ReplacementFile::~ReplacementFile()
{
    stream_.reset(); // an abandoned version, removed next
    if (!temporary_.empty())
        backend::remove_file(temporary_);
}

bool ReplacementFile::commit()
{
    if (!stream_)
        return false;
    // Closed before it is put in place: Windows replaces no file that is
    // open.  A version that failed is closed with the failure's reason kept.
    const bool written = std::fflush(stream_.get()) == 0 &&
                         backend::sync_to_disk(stream_.get()) && stream_.close();
    stream_.reset();
    if (!written || !backend::put_in_place(temporary_, target_))
        return false;
    temporary_.clear();
    return true;
}

} // namespace orlith::sys
