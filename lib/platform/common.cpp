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

std::optional<std::string> find_value(const std::vector<StoreEntry> &entries,
                                      const char *section, const char *name,
                                      unsigned int capacity)
{
    const StoreEntry *found = nullptr;
    for (const auto &entry : entries)
        if (ascii::equal_ignoring_case(entry.section, section) &&
            ascii::equal_ignoring_case(entry.name, name))
            found = &entry;
    if (!found || !value_fits(found->value, capacity))
        return std::nullopt;
    return found->value;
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
