// clock.cpp - Windows: the monotonic clock and pauses.
#include "platform/clock.h"
#include "win32_support.h"

namespace orlith::sys {

std::uint64_t monotonic_milliseconds()
{
    return ::GetTickCount64();
}

void sleep_milliseconds(unsigned int milliseconds)
{
    ::Sleep(milliseconds);
}

} // namespace orlith::sys
