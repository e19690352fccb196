// safe_write.h - what the POSIX backend's store shares with its safe writing
// (safe_write.cpp).
#ifndef ORLITH_POSIX_SAFE_WRITE_H
#define ORLITH_POSIX_SAFE_WRITE_H

#include <optional>
#include <string>

namespace orlith::sys {

// The file a write to TARGET goes to: TARGET itself, or, when TARGET is a
// symbolic link, the file it leads to, so that the link stays a link and the
// file behind it gets the new contents.  Nothing, with errno set, for a
// dangling link (ENOENT) or a loop of links (ELOOP).
std::optional<std::string> write_destination(const std::string &target);

// Copies what is left to read of descriptor IN to OUT; false with errno set.
bool copy_contents(int in, int out);

} // namespace orlith::sys

#endif
