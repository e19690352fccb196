// store.cpp - POSIX: the configuration store is one text file.
//
// Its path is $ORLITH_CONFIG when set and not empty, else the file chosen at
// build time.  Readers read the whole file at every call and take no lock: a
// writer replaces the file in one rename, so a reader sees the old store or
// the new one.  Writers serialise on a lock file beside the store, so that
// two of them never lose each other's values.
#include "ascii.h"
#include "descriptor.h"
#include "platform/safe_write.h"
#include "platform/store.h"
#include "safe_write.h"
#include "store_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads the whole store.  A missing file is an empty store; false only when
// the file exists and cannot be read.
bool read_store(const std::string &path, std::string &text)
{
    text.clear();
    const UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    return ok;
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

bool store_read(const char *section, const char *name, char *buffer,
                unsigned int capacity)
{
    std::string text;
    if (!section || !name || !read_store(store_path(), text))
        return false;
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
        return false;
    found.copy(buffer, found.size());
    buffer[found.size()] = '\0';
    return true;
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

    FileLock lock;
    if (!lock.acquire(path + ".lock"))
        return fail_with_errno(path + ".lock");
    // Replacing a file through its directory would bypass the file's own
    // permissions: a store the caller may not write stays as it is.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return fail_with_errno(path);

    std::string text;
    if (!read_store(path, text))
        return fail_with_errno(path);
    const std::string updated = store_text::with_value(text, sec, nam, val);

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
    if (!read_store(store_path(), text))
        return false;
    store_text::for_each_line(text, [&](const store_text::Line &line,
                                        std::string_view current) {
        if (line.kind != store_text::LineKind::value)
            return true;
        if (section && !store_text::names_equal(current, section))
            return true;
        for (auto &entry : entries)
            if (store_text::names_equal(entry.section, current) &&
                store_text::names_equal(entry.name, line.name)) {
                entry.value = std::string(line.value);
                return true;
            }
        entries.push_back({std::string(current), std::string(line.name),
                           std::string(line.value)});
        return true;
    });
    return true;
}

std::string store_location()
{
    return store_path();
}

} // namespace orlith::sys
