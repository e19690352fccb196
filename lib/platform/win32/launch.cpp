// launch.cpp - Windows: the launcher of TeX Live's programs, the one user of
// these, is built for POSIX installations only, and Windows has no call that
// puts another program in place of a running process.  The environment and
// the process id are the system's; the rest refuses with ENOSYS.
#include "platform/launch.h"
#include "win32_support.h"

#include <cerrno>
#include <cstdlib>

namespace orlith::sys {

void set_environment(const char *name, const char *value)
{
    (void)::_putenv_s(name, value);
}

void unset_environment(const char *name)
{
    (void)::_putenv_s(name, ""); // an empty value removes the variable
}

int replace_process(const std::string &, const std::vector<std::string> &)
{
    errno = ENOSYS;
    return -1;
}

bool is_executable(const char *)
{
    errno = ENOSYS;
    return false;
}

unsigned long process_id()
{
    return ::GetCurrentProcessId();
}

std::optional<std::string> canonical_path(const char *)
{
    errno = ENOSYS;
    return std::nullopt;
}

} // namespace orlith::sys
