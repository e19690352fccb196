// clock.h - time: the monotonic clock that times runs and waits, and a
// pause of a given length.
#ifndef ORLITH_PLATFORM_CLOCK_H
#define ORLITH_PLATFORM_CLOCK_H

#include <cstdint>

namespace orlith::sys {

// Milliseconds of real time since an arbitrary fixed point (a monotonic
// clock), for run timing.
std::uint64_t monotonic_milliseconds();

// Sleeps for MILLISECONDS (shorter when a signal arrives).
void sleep_milliseconds(unsigned int milliseconds);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_CLOCK_H
