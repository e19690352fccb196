// format_trust.cpp - the format directories that can be trusted, and the
// one a missing format is made in.
#include "format_trust.h"

#include "path_translation.h"
#include "platform.h"

namespace orlith::texlive {

std::string user_format_directory()
{
    return sys::user_cache_directory() + "/fmt";
}

bool trusted_format_directory(const std::string &element)
{
    const auto access = sys::write_access(element_directory(element).c_str());
    return access && !access->by_others;
}

std::string format_dirs_with_users(const std::string &path)
{
    (void)sys::prepare_user_cache("fmt"); // else judged as a directory not there
    return user_format_directory() + ';' + path;
}

// Where a missing format is made: "Format Temp Dir" when this user may write
// there and nobody else may (a private installation's, or root making the
// machine-wide formats), else this user's own format directory.
std::string format_destination(const std::string &configured, const std::string &root)
{
    return sys::generated_destination(element_directory(configured), root, "fmt");
}

} // namespace orlith::texlive
