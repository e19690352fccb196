// errors.cpp - POSIX: system error texts come from errno.
#include "platform.h"

#include <cerrno>
#include <cstring>

namespace orlith::sys {

const char path_separator = '/';

void report_error(const char *subject)
{
    const int saved = errno;
    std::fprintf(stderr, "%s: %s\n", subject, std::strerror(saved));
    errno = saved;
}

std::string last_error_text()
{
    return std::strerror(errno);
}

} // namespace orlith::sys
