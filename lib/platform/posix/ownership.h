// ownership.h - POSIX: whose files may be trusted.  Root's and this
// process's own: nobody else could have made them or could change them.
#ifndef ORLITH_POSIX_OWNERSHIP_H
#define ORLITH_POSIX_OWNERSHIP_H

#include <sys/types.h>
#include <unistd.h>

namespace orlith::sys {

inline bool belongs_to_us_or_root(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

} // namespace orlith::sys

#endif
