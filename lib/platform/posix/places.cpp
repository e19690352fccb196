// places.cpp - POSIX: drives (which POSIX does not have), the temporary
// directory, where the installation's programs are, and the home directory
// of last resort.  Apart from files.cpp so that a stand-in for the files
// (the fuzz targets' in-memory copy of a tree) takes only the files.
#include "platform/places.h"

#include <cstdlib>
#include <string>

namespace orlith::sys {

int current_drive()
{
    return 0;
}

int drive_of_path(const char *)
{
    return 0;
}

bool change_drive(int)
{
    return true;
}

std::string temp_directory()
{
    const char *env = std::getenv("TMPDIR");
    return (env && *env) ? std::string(env) : std::string("/tmp");
}

std::string program_path(const std::string &root, const char *name)
{
    std::string path = root;
    path += "/orlith/bin/";
    path += name;
    return path;
}

const char *fallback_home_directory()
{
    return "/";
}

} // namespace orlith::sys
