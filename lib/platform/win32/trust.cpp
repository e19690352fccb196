// trust.cpp - Windows: whether a generated file can be trusted, and this
// user's cache made.  Windows guards a user's profile and an installation's
// folders by their access lists, which a program cannot judge as simply as
// POSIX owners and modes; what is refused here is what can be planted in
// any folder a user may write to: a link (a reparse point), at the file or
// at any folder between the top of its place and the file.
#include "platform/trust.h"
#include "win32_support.h"

#include <cerrno>
#include <direct.h>

namespace orlith::sys {

Distrust trust_below(const std::string &top, const std::string &path)
{
    if (path.size() <= top.size() || path.compare(0, top.size(), top) != 0 ||
        (path[top.size()] != '/' && path[top.size()] != '\\'))
        return Distrust::unreadable;
    for (std::size_t at = path.find_first_of("/\\", top.size() + 1);; at = path.find_first_of("/\\", at + 1)) {
        const std::string level = at == std::string::npos ? path : path.substr(0, at);
        const DWORD attributes = ::GetFileAttributesA(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Distrust::unreadable;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return Distrust::link;
        if (at == std::string::npos)
            return Distrust::none;
    }
}

bool prepare_user_cache(const std::string &below)
{
    const std::string cache = user_cache_directory() + (below.empty() ? "" : "/" + below);
    for (std::size_t at = cache.find_first_of("/\\", 3); at != std::string::npos;
         at = cache.find_first_of("/\\", at + 1))
        if (::_mkdir(cache.substr(0, at).c_str()) != 0 && errno != EEXIST)
            return false;
    return ::_mkdir(cache.c_str()) == 0 || errno == EEXIST;
}

} // namespace orlith::sys
