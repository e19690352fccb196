// trust.h - generated files (font metrics, PK fonts, formats) in an
// installation that many users share: where this user's own are made, and
// which ones a job of this user may read.
//
// Generated files live in two kinds of place: the installation's var
// directories (ROOT/var/...), which only a trusted maker writes (root, or
// the owner of a private installation that nobody else can write to), and
// each user's own cache ($XDG_CACHE_HOME/orlith, else HOME/.cache/orlith).
// A file in either is read only when it and every directory from the top
// of that place down belong to root or to this user and nobody else can
// write to them: what another user could have put there or changed is
// passed over, never used and never an error.
#ifndef ORLITH_PLATFORM_TRUST_H
#define ORLITH_PLATFORM_TRUST_H

#include <optional>
#include <string>
#include <string_view>

namespace orlith::sys {

// This user's cache of generated files: $XDG_CACHE_HOME/orlith when
// XDG_CACHE_HOME is an absolute path, else HOME/.cache/orlith.  The one
// place of that rule.
std::string user_cache_directory();

// The search-path element that stands for this user's cache: "{cache}",
// alone or followed by a separator and the rest ("{cache}/tfm").
inline constexpr std::string_view cache_element_marker = "{cache}";

// ELEMENT with this user's cache in place of a leading "{cache}"; nothing
// when ELEMENT does not begin with it.
std::optional<std::string> cache_expanded(std::string_view element);

// Makes this user's cache directory (and the directories above it that are
// missing, private to the user) so that nobody else can write to it: one
// that is ours and writable by others loses those bits.  Then the levels of
// BELOW ("fmt", "pk/ljfour") in it that are missing, made likewise (0755
// whatever the umask).  False, with the reason left for report_error, when
// that cannot be done.
bool prepare_user_cache(const std::string &below = {});

// For a generator's destination DIRECTORY (absolute): when it lies in this
// user's cache, the cache and its levels made as prepare_user_cache makes
// them, before the generator makes whatever is missing below with each
// parent's mode.  Anywhere else nothing is done.  False as for
// prepare_user_cache.
bool prepare_cache_directory(const std::string &directory);

// Why a generated file is not to be read, or nothing when it may be.
enum class Distrust {
    none,
    foreign_owner,   // the file or a directory above it belongs to another user
    others_write,    // ... is writable by its group or by every user
    link,            // ... is a symbolic link below the top
    unreadable,      // it cannot be examined (gone, not a directory, ...)
};

// Whether PATH, which lies below TOP, may be read by this user's jobs: TOP
// (links followed: the administrator names it) and every level below it
// down to PATH (links not followed) belong to root or to this process's
// user, and none is writable by its group or by others.
Distrust trust_below(const std::string &top, const std::string &path);
inline bool trusted_by_user(const std::string &top, const std::string &path)
{
    return trust_below(top, path) == Distrust::none;
}

// Whether FOUND, a file a search found, may be used: a file in this user's
// cache or below ROOT/var must be trusted (above); any other (the
// installation's and TeX Live's trees, the user's own inputs) is not
// judged here.  A file passed over is said once per process on standard
// error when DEBUG is set.
bool usable_generated_file(const std::string &root, const std::string &found, bool debug);

// NAME along the ';'-separated SEARCH_PATH as FIND (find_file, or a finder
// of its form: name, path, result buffer) finds it, but never a generated
// file that usable_generated_file refuses: when the first answer is one,
// the path is searched again element by element, each such answer passed
// over.  FOUND then holds the answer.
template <class Find>
bool find_usable(const char *name, const char *search_path, const std::string &root, bool debug,
                 char *found, Find &&find)
{
    if (!find(name, search_path, found))
        return false;
    if (usable_generated_file(root, found, debug))
        return true;
    const std::string_view path(search_path);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(';', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string element(path.substr(start, end - start));
        if (!element.empty() && find(name, element.c_str(), found) &&
            usable_generated_file(root, found, debug))
            return true;
        start = end + 1;
    }
    return false;
}

// The directory a generated file whose configured directory is CONFIGURED
// is made in by this process: CONFIGURED itself when it is relative, or
// when this process may write to it and nobody else may (judged by the
// nearest level of it that exists); else the same place in this user's
// cache: a directory below ROOT/var keeps the part below var
// ("ROOT/var/pk/ljfour/dpi600" is "CACHE/pk/ljfour/dpi600"), any other is
// CACHE/FALLBACK.
std::string generated_destination(const std::string &configured, const std::string &root,
                                  std::string_view fallback);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_TRUST_H
