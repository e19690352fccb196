// format_trust.cpp - the format directories that can be trusted, and the
// one a missing format is made in.
#include "format_trust.h"

#include "path_translation.h"
#include "platform.h"

namespace orlith::texlive {

namespace {

// This user's own format directory, in the user's cache of generated files.
std::string user_format_directory()
{
    return sys::user_cache_directory() + "/fmt";
}

// The user's format directory made now, before the directories are judged:
// the first run that misses a format makes it there, and the program must
// already be searching there to load it.
void make_user_format_directory()
{
    (void)sys::prepare_user_cache("fmt"); // else judged below as a directory not there
}

} // namespace

bool trusted_format_directory(const std::string &element)
{
    const auto access = sys::write_access(element_directory(element).c_str());
    return access && !access->by_others;
}

// "Format Dirs" as searched: this user's format directory first, then the
// store's directories that exist and that nobody else can write to (a
// shared cache's world-writable directory is passed over, whatever the
// store says).
std::string trusted_format_dirs(const std::string &path)
{
    make_user_format_directory();
    std::string out;
    const std::string own = user_format_directory();
    if (trusted_format_directory(own))
        out = own;
    for (const auto &element : search_path::store_elements(path)) {
        if (!trusted_format_directory(element))
            continue;
        if (!out.empty())
            out += ';';
        out += element;
    }
    return out.empty() ? own : out;
}

// Where a missing format is made: "Format Temp Dir" when this user may write
// there and nobody else may (a private installation's, or root making the
// machine-wide formats), else this user's own format directory.
std::string format_destination(const std::string &configured, const std::string &root)
{
    return sys::generated_destination(element_directory(configured), root, "fmt");
}

} // namespace orlith::texlive
