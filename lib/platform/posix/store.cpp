// store.cpp - POSIX: the configuration store is one text file.
//
// Its path is $ORLITH_CONFIG when set and not empty, else the file chosen at
// build time.  Readers read the whole file at every call and take no lock: a
// writer replaces the file in one rename, so a reader sees the old store or
// the new one.  Only a regular file of at most store_file_limit bytes is a
// store; readers and writers refuse anything else alike.  Writers serialise on a lock file beside the store, so that
// two of them never lose each other's values.
#include "ascii.h"
#include "descriptor.h"
#include "platform/safe_write.h"
#include "platform/store.h"
#include "safe_write.h"
#include "store_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#ifndef ORLITH_CONFIG_FILE
#define ORLITH_CONFIG_FILE "/etc/orlith/orlith.ini"
#endif

namespace orlith::sys {
namespace {

thread_local std::string store_failure;

std::string store_path()
{
    const char *env = std::getenv("ORLITH_CONFIG");
    return (env && *env) ? std::string(env) : std::string(ORLITH_CONFIG_FILE);
}

// The reason a file that is not a regular one is refused as the store.
std::string not_a_regular_file(const std::string &path, mode_t mode)
{
    const char *kind = S_ISDIR(mode)                    ? "a directory"
                       : S_ISFIFO(mode)                 ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "a special file";
    return path + ": " + kind + ", not a regular file";
}

// The bound in a store's messages.
std::string the_limit()
{
    return std::to_string(store_file_limit) + " bytes, the most a store file may hold";
}

// Whether PATH is missing or a regular file, the only things a store may be
// (store_failure says why not).
bool may_be_store(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    store_failure = not_a_regular_file(path, st.st_mode);
    return false;
}

enum class Reading { read, missing, refused };

// Reads the whole store file into TEXT.  A missing file is an empty store.
// Anything else that cannot be read whole is refused, with the reason in
// store_failure: any name may be given as the store, so the open never waits
// (a named pipe without a writer would hold every program up), and only a
// regular file of at most store_file_limit bytes is read.
Reading read_store(const std::string &path, std::string &text)
{
    text.clear();
    const UniqueDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Reading::missing;
        store_failure = path + ": " + std::strerror(errno);
        return Reading::refused;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        store_failure = path + ": " + std::strerror(errno);
        return Reading::refused;
    }
    if (!S_ISREG(st.st_mode)) {
        store_failure = not_a_regular_file(path, st.st_mode);
        return Reading::refused;
    }
    if (st.st_size > static_cast<off_t>(store_file_limit)) {
        store_failure = path + ": larger than " + the_limit();
        return Reading::refused;
    }
    // The file is read to its end rather than to the size it had: it may
    // have grown since (O_NONBLOCK does not change how a regular file reads).
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            if (have > store_file_limit)
                break;
            text.resize(std::min(2 * have, store_file_limit + 1));
        }
        const ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            store_failure = path + ": " + std::strerror(errno);
            text.clear();
            return Reading::refused;
        }
    }
    if (have > store_file_limit) {
        store_failure = path + ": larger than " + the_limit();
        text.clear();
        return Reading::refused;
    }
    text.resize(have);
    return Reading::read;
}

bool fail_with(const std::string &text)
{
    store_failure = text;
    return false;
}

bool fail_with_errno(const std::string &subject)
{
    return fail_with(subject + ": " + std::strerror(errno));
}

bool storable(std::string_view s, std::string_view forbidden)
{
    return s.find_first_of(forbidden) == std::string_view::npos;
}

bool trimmed(std::string_view s)
{
    return !s.empty() && !ascii::is_blank(s.front()) && !ascii::is_blank(s.back());
}

// Makes the directory that will hold the store, with its parents.
bool make_parent_directories(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

StoreAnswer store_read(const char *section, const char *name, char *buffer,
                       unsigned int capacity)
{
    if (!section || !name)
        return StoreAnswer::absent;
    std::string text;
    switch (read_store(store_path(), text)) {
    case Reading::refused:
        return StoreAnswer::unreadable;
    case Reading::missing:
        return StoreAnswer::absent;
    case Reading::read:
        break;
    }
    std::string_view found;
    bool present = false;
    store_text::for_each_line(text, [&](const store_text::Line &line,
                                        std::string_view current) {
        if (line.kind == store_text::LineKind::value &&
            store_text::names_equal(current, section) &&
            store_text::names_equal(line.name, name)) {
            found = line.value;
            present = true;
        }
        return true;
    });
    if (!present || !buffer || !value_fits(found, capacity))
        return StoreAnswer::absent;
    found.copy(buffer, found.size());
    buffer[found.size()] = '\0';
    return StoreAnswer::found;
}

bool store_write(const char *section, const char *name, const char *value)
{
    if (!section || !name || !value)
        return fail_with("missing section, name or value");
    const std::string_view sec(section), nam(name), val(value);
    if (!trimmed(sec) || !storable(sec, "[]\r\n"))
        return fail_with("invalid section name '" + std::string(sec) + "'");
    if (!trimmed(nam) || !storable(nam, "=\r\n") || nam.front() == '[' ||
        nam.front() == '#' || nam.front() == ';')
        return fail_with("invalid value name '" + std::string(nam) + "'");
    if (!storable(val, "\r\n"))
        return fail_with("a value cannot hold a line feed or a carriage return");

    const std::string named = store_path();
    const auto slash = named.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        !make_parent_directories(named.substr(0, slash + 1)))
        return fail_with_errno(named.substr(0, slash));
    // A store kept as a symbolic link stays one: the lock and the new
    // version go beside the file it leads to.
    const auto destination = write_destination(named);
    if (!destination)
        return fail_with_errno(named);
    const std::string &path = *destination;
    // Nothing is made beside what is not a store (a device, a directory),
    // not even the lock; the read below checks again under the lock.
    if (!may_be_store(path))
        return false;

    FileLock lock;
    if (!lock.acquire(path + ".lock"))
        return fail_with_errno(path + ".lock");
    // Replacing a file through its directory would bypass the file's own
    // permissions: a store the caller may not write stays as it is.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return fail_with_errno(path);

    // The store is read by the readers' rules: a file that is not a regular
    // one is never read or written through, and neither a store beyond the
    // bound nor a change that would take it there is written.
    std::string text;
    if (read_store(path, text) == Reading::refused)
        return false;
    const std::string updated = store_text::with_value(text, sec, nam, val);
    if (updated.size() > store_file_limit)
        return fail_with(path + ": with this value it would be larger than " + the_limit());

    ReplacementFile file;
    if (!file.open(path))
        return fail_with_errno(path);
    if (std::fwrite(updated.data(), 1, updated.size(), file.stream()) != updated.size())
        return fail_with_errno(path);
    if (!file.commit())
        return fail_with_errno(path);
    return true;
}

std::string store_error_text()
{
    return store_failure;
}

bool store_list(const char *section, std::vector<StoreEntry> &entries)
{
    entries.clear();
    std::string text;
    if (read_store(store_path(), text) == Reading::refused)
        return false;
    // Where each value is listed, by its key: one look-up a line keeps the
    // listing linear in the store's size.
    std::unordered_map<std::string, std::size_t> listed;
    store_text::for_each_line(text, [&](const store_text::Line &line,
                                        std::string_view current) {
        if (line.kind != store_text::LineKind::value)
            return true;
        if (section && !store_text::names_equal(current, section))
            return true;
        const auto [at, added] = listed.try_emplace(store_key(current, line.name), entries.size());
        if (added)
            entries.push_back({std::string(current), std::string(line.name),
                               std::string(line.value)});
        else
            entries[at->second].value = std::string(line.value);
        return true;
    });
    return true;
}

std::string store_location()
{
    return store_path();
}

} // namespace orlith::sys
