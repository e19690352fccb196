/* pcv_timing_client - runs the run timing hooks under a clock set by hand.
 *
 *     pcv_timing_client FIRST LAST
 *
 * The monotonic clock reads 0 while the library loads, FIRST milliseconds
 * when olfirstword runs ("-" skips olfirstword) and LAST milliseconds when
 * ollastword runs.  The program defines clock_gettime itself, visible to
 * the dynamic linker, so the library's calls reach it instead of the C
 * library's. */
#define _GNU_SOURCE
#include "orlith.h"

#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static long long fake_milliseconds = 0;

__attribute__((visibility("default"))) int clock_gettime(clockid_t id, struct timespec *now)
{
    if (id != CLOCK_MONOTONIC)
        return (int)syscall(SYS_clock_gettime, id, now);
    now->tv_sec = (time_t)(fake_milliseconds / 1000);
    now->tv_nsec = (long)(fake_milliseconds % 1000) * 1000000L;
    return 0;
}

int main(int argc, char **argv)
{
    _pcv_startup(argc, argv);
    if (pcvargc != 3)
        return 2;
    if (strcmp(pcvargv[1], "-") != 0) {
        fake_milliseconds = atoll(pcvargv[1]);
        olfirstword();
    }
    olafterinit();
    fake_milliseconds = atoll(pcvargv[2]);
    ollastword();
    return 0;
}
