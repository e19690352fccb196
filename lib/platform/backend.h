// backend.h - what each backend gives the portable part of the platform
// layer (common.cpp): the few system calls behind logic that is the same on
// every system.  Internal to lib/platform/: only the seam's own sources have
// this folder on their include path.
#ifndef ORLITH_PLATFORM_BACKEND_H
#define ORLITH_PLATFORM_BACKEND_H

#include <cstdio>
#include <string>

namespace orlith::sys::backend {

// The current directory as the C library's getcwd(nullptr, 0) hands it out:
// a string to free, or null (errno set).
char *working_directory();

// Pushes what STREAM has written (already flushed) to the disk.
bool sync_to_disk(std::FILE *stream);

// Puts the finished file TEMPORARY in place of TARGET in one step, so that
// readers see the old TARGET or the new one; false with errno set.
bool put_in_place(const std::string &temporary, const std::string &target);

// Removes a file that was never put in place.
void remove_file(const std::string &path);

} // namespace orlith::sys::backend

#endif // ORLITH_PLATFORM_BACKEND_H
