// trust.cpp - the part of the generated files' rules that is the same on
// every system: where this user's cache is, what a "{cache}" element names,
// which found files are judged, and where a missing file is made.  Whether a
// file can be trusted is the backend's (trust_below, prepare_user_cache).
#include "platform/destination.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/trust.h"
#include "path_syntax.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace orlith::sys {
namespace {

using search_path::below_directory;
using search_path::is_separator;

std::string without_trailing_separators(std::string path)
{
    while (path.size() > 1 && is_separator(path.back()))
        path.pop_back();
    return path;
}

std::string var_directory(const std::string &root)
{
    return without_trailing_separators(root) + "/var";
}

bool is_absolute(std::string_view path)
{
    return (!path.empty() && is_separator(path.front())) ||
           (path.size() > 2 && path[1] == ':' && is_separator(path[2]));
}

const char *reason_text(Distrust why)
{
    switch (why) {
    case Distrust::none: break;
    case Distrust::foreign_owner: return "it or a directory above it belongs to another user";
    case Distrust::others_write: return "other users can change it or a directory above it";
    case Distrust::link: return "it or a directory above it is a symbolic link";
    case Distrust::unreadable: return "it cannot be examined";
    }
    return "";
}

// Each file passed over is said once per process.
void say_passed_over(const std::string &found, Distrust why)
{
    static std::set<std::string> said;
    if (said.insert(found).second)
        std::fprintf(stderr, "passing over %s: %s\n", found.c_str(), reason_text(why));
}

// Whether this process may make files in DIRECTORY and nobody else may,
// judged by the nearest level of it that exists.
bool ours_alone(std::string directory)
{
    directory = without_trailing_separators(std::move(directory));
    for (;;) {
        if (const auto access = write_access(directory.c_str()))
            return access->by_us && !access->by_others;
        const auto slash = directory.find_last_of("/\\");
        if (slash == std::string::npos || directory.size() == 1)
            return false;
        directory.resize(slash == 0 ? 1 : slash);
    }
}

} // namespace

std::string user_cache_directory()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    std::string base = cache && is_absolute(cache)
                           ? std::string(cache)
                           : home_directory_choices().front() + "/.cache";
    return without_trailing_separators(std::move(base)) + "/orlith";
}

std::optional<std::string> cache_expanded(std::string_view element)
{
    if (!element.starts_with(cache_element_marker))
        return std::nullopt;
    const std::string_view rest = element.substr(cache_element_marker.size());
    if (!rest.empty() && !is_separator(rest.front()))
        return std::nullopt; // "{cache}x" names nothing of ours
    return user_cache_directory() + std::string(rest);
}

bool usable_generated_file(const std::string &root, const std::string &found, bool debug)
{
    std::string top = user_cache_directory();
    if (!below_directory(found, top)) {
        top = root.empty() ? std::string() : var_directory(root);
        if (!below_directory(found, top))
            return true;
    }
    const Distrust why = trust_below(top, found);
    if (why == Distrust::none)
        return true;
    if (debug)
        say_passed_over(found, why);
    return false;
}

std::string generated_destination(const std::string &configured, const std::string &root,
                                  std::string_view fallback)
{
    if (!is_absolute(configured) || ours_alone(configured))
        return configured;
    const std::string var = var_directory(root);
    const std::string directory = without_trailing_separators(configured);
    const std::string below = !root.empty() && below_directory(directory, var)
                                  ? directory.substr(var.size() + 1)
                                  : std::string(fallback);
    return user_cache_directory() + "/" + below;
}

bool prepare_cache_directory(const std::string &directory)
{
    const std::string cache = user_cache_directory();
    if (directory == cache)
        return prepare_user_cache();
    if (!below_directory(directory, cache))
        return true;
    return prepare_user_cache(directory.substr(cache.size() + 1));
}

} // namespace orlith::sys
