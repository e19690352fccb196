// places.cpp - Windows: the drives and their current directories, the
// temporary directory, where the installation's programs are, and the home
// directory of last resort.
#include "ascii.h"
#include "platform/places.h"
#include "win32_support.h"

#include <direct.h>
#include <string>

namespace orlith::sys {

int current_drive()
{
    return ::_getdrive();
}

int drive_of_path(const char *path)
{
    // "c:..." or "C:..." is drive 3; a path without a drive letter (a
    // relative or UNC path) has none, and changing to drive 0 does nothing.
    if (!path || !ascii::is_letter(path[0]) || path[1] != ':')
        return 0;
    return ascii::fold(path[0]) - 'a' + 1;
}

bool change_drive(int drive)
{
    if (drive <= 0)
        return true;
    return ::_chdrive(drive) == 0;
}

std::string program_path(const std::string &root, const char *name)
{
    std::string path = root;
    path += "\\orlith\\bin\\";
    path += name;
    path += ".exe";
    return path;
}

const char *fallback_home_directory()
{
    return "c:\\";
}

std::string temp_directory()
{
    // The whole path, however long: the caller refuses one that does not fit
    // its records, instead of working somewhere else.
    char buffer[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
    if (n == 0)
        return ".";
    if (n < sizeof buffer)
        return std::string(buffer, n);
    std::string longer(n, '\0'); // N counts the terminator here
    const DWORD m = ::GetTempPathA(n, longer.data());
    if (m == 0 || m >= n)
        return ".";
    longer.resize(m);
    return longer;
}

} // namespace orlith::sys
