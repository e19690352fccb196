// config.cpp - the configuration store, diagnostics and file utilities.
//
// The store itself lives behind the platform seam (a text file on POSIX, the
// registry on Windows); this file holds the rules every platform shares: the
// capacity rule of get_cfg_value, the debug switch read at load time, the
// fatal message that names the program, the home directory, and the two file
// utilities open_file and make_path.
#include "ascii.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/store.h"
#include "orlith_version.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


extern "C" {
ORLITH_API char *pcvargv[ORLITH_ARGV_SLOTS];
}

namespace orlith {

bool debug_switch = false;

namespace {

char home_directory_buffer[ORLITH_PATH_BUFFER];

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool is_directory(const std::string &path)
{
    const auto status = sys::file_status(path.c_str());
    return status && status->is_directory;
}

// Makes one level of make_path's walk.  A level that another process made in
// the meantime is as good as one made here.
void make_level(const std::string &level)
{
    if (!sys::make_directory(level.c_str()) && !is_directory(level))
        fatal_error("cannot make directory '%s'", level.c_str());
}

} // namespace

void on_library_load()
{
    // Read before the program has named itself: a store that cannot be read
    // is reported at the program's own first read instead.
    char value[10];
    debug_switch = sys::store_read("orlith", "debug", value, sizeof value) ==
                       sys::StoreAnswer::found &&
                   ascii::equal_ignoring_case(value, "true");
}

std::string home_directory()
{
    return sys::home_directory_choices().front();
}

void print_system_error()
{
    std::fprintf(stderr, "\n%s\n", sys::store_error_text().c_str());
}

namespace {

// A store that exists but cannot be read counts as empty; the program says
// so once, so that the defaults it then takes are never a mystery.
void report_unreadable_store()
{
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        return;
    std::fprintf(stderr, "%s: cannot read the configuration store, so every value counts as "
                         "absent: %s\n",
                 pcvargv[0] ? pcvargv[0] : "orlith", sys::store_error_text().c_str());
}

} // namespace

bool copy_if_fits(std::string_view text, char *buffer, std::size_t capacity)
{
    if (!buffer || text.size() + 1 > capacity)
        return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return true;
}

namespace {

// make_path's work; the export ends the process on any failure.
bool make_path_unguarded(const char *path)
{
    std::string copy = path ? path : "";
    if (const auto status = sys::file_status(copy.c_str())) {
        if (status->is_directory)
            return true;
        fatal_error("'%s' exists but is not a directory", copy.c_str());
    }

    std::size_t pos = 0;
    if (copy.size() >= 2 && copy[1] == ':')
        pos = 2;
    while (pos < copy.size() && is_separator(copy[pos]))
        ++pos;

    for (;;) {
        const std::size_t sep = copy.find_first_of("/\\", pos);
        if (sep == std::string::npos) {
            make_level(copy);
            return true;
        }
        const std::string prefix = copy.substr(0, sep);
        if (const auto status = sys::file_status(prefix.c_str())) {
            if (!status->is_directory)
                fatal_error("'%s' exists but is not a directory", prefix.c_str());
        } else {
            make_level(prefix);
        }
        copy[sep] = '/';
        pos = sep + 1;
        while (pos < copy.size() && is_separator(copy[pos]))
            ++pos;
    }
}

} // namespace
} // namespace orlith

using namespace orlith;

extern "C" {

ORLITH_API char *get_cfg_value(const char *section, const char *name, char *buffer,
                               unsigned int capacity, const char *deflt)
{
    return guarded(const_cast<char *>(deflt), [&] {
        if (!buffer || capacity == 0)
            return const_cast<char *>(deflt);
        switch (sys::store_read(section, name, buffer, capacity)) {
        case sys::StoreAnswer::found:
            return buffer;
        case sys::StoreAnswer::unreadable:
            report_unreadable_store();
            break;
        case sys::StoreAnswer::absent:
            break;
        }
        return const_cast<char *>(deflt);
    });
}

ORLITH_API int set_cfg_value(const char *section, const char *name, const char *value)
{
    return guarded(-1, [&] {
        if (sys::store_write(section, name, value))
            return 0;
        print_system_error();
        return -1;
    });
}

ORLITH_API void fatal_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    guarded([&] {
        std::fprintf(stderr, "%s: ", pcvargv[0] ? pcvargv[0] : "orlith");
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    });
    va_end(args);
    std::exit(1);
}

ORLITH_API void orlithbanner(pcv_file *file)
{
    guarded([&] {
        if (file && file->stream)
            std::fprintf(file->stream, " (%s %s)", ORLITH_PRODUCT_NAME, ORLITH_PRODUCT_VERSION);
    });
}

ORLITH_API char *get_home_directory(char *buffer)
{
    // The result must fit the path buffer of 260 bytes that callers pass; a
    // choice that does not fit is passed over rather than cut short.
    char *destination = buffer ? buffer : home_directory_buffer;
    const bool chosen = guarded(false, [&] {
        for (const std::string &choice : sys::home_directory_choices())
            if (copy_if_fits(choice, destination, ORLITH_PATH_BUFFER))
                return true;
        return false;
    });
    if (!chosen)
        std::strcpy(destination, sys::fallback_home_directory());
    return destination;
}

ORLITH_API FILE *open_file(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    return guarded(static_cast<FILE *>(nullptr), [&] {
        const bool for_reading = std::strchr(mode, 'r') != nullptr;
        const bool binary = std::strchr(mode, 'b') != nullptr;
        std::FILE *stream = sys::open_stream(path, for_reading, binary, mode);
        if (stream)
            (void)std::setvbuf(stream, nullptr, _IOFBF, 4096); // else the default buffer
        return stream;
    });
}

ORLITH_API int make_path(const char *path)
{
    if (!guarded(false, [&] { return make_path_unguarded(path); }))
        fatal_error("cannot make '%s': not enough memory", path ? path : "");
    return 1;
}

} // extern "C"
