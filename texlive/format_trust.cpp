// format_trust.cpp - the format directories that can be trusted, and the
// one a missing format is made in.
#include "format_trust.h"

#include "path_translation.h"
#include "platform.h"

#include <cstdlib>

namespace orlith::texlive {

// This user's own cache: the XDG cache directory ($XDG_CACHE_HOME, an
// absolute path, else HOME/.cache) and orlith.
std::string user_cache_directory()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const std::string base = cache && *cache == '/'
                                 ? std::string(cache)
                                 : sys::home_directory_choices().front() + "/.cache";
    return base + "/orlith";
}

namespace {

std::string user_format_directory()
{
    return user_cache_directory() + "/fmt";
}

bool nobody_else_writes(const std::string &directory)
{
    const auto access = sys::write_access(directory.c_str());
    return access && !access->by_others;
}

} // namespace

// "Format Dirs" as searched: this user's format directory first, then the
// store's directories that exist and that nobody else can write to (a
// shared cache's world-writable directory is passed over, whatever the
// store says).
std::string trusted_format_dirs(const std::string &path)
{
    std::string out;
    const std::string own = user_format_directory();
    if (nobody_else_writes(own))
        out = own;
    for (const auto &element : search_path::store_elements(path)) {
        if (!nobody_else_writes(element_directory(element)))
            continue;
        if (!out.empty())
            out += ';';
        out += element;
    }
    // Nothing trusted yet: the user's own directory, where the first
    // missing format will be made.
    return out.empty() ? own : out;
}

// Where a missing format is made: "Format Temp Dir" when this user may write
// there and nobody else may (a private installation's, or root making the
// machine-wide formats), else this user's own format directory.  A format
// directory that does not exist yet is judged by the directory it would be
// made in.
std::string format_destination(const std::string &configured)
{
    std::string directory = element_directory(configured);
    for (;;) {
        if (const auto access = sys::write_access(directory.c_str()))
            return access->by_us && !access->by_others ? configured : user_format_directory();
        const auto slash = directory.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return user_format_directory();
        directory.resize(slash);
    }
}

} // namespace orlith::texlive
