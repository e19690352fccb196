// clock.cpp - POSIX: the monotonic clock and pauses.
#include "platform/clock.h"

#include <ctime>

namespace orlith::sys {

std::uint64_t monotonic_milliseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void sleep_milliseconds(unsigned int milliseconds)
{
    const timespec pause{static_cast<time_t>(milliseconds / 1000),
                         static_cast<long>(milliseconds % 1000) * 1000000L};
    ::nanosleep(&pause, nullptr);
}

} // namespace orlith::sys
