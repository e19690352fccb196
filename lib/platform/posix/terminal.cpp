// terminal.cpp - POSIX: whether a stream is a terminal.
#include "platform.h"

#include <unistd.h>

namespace orlith::sys {

bool is_terminal(std::FILE *stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

} // namespace orlith::sys
