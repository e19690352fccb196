// errors.cpp - POSIX: system error texts come from errno as the calls leave
// it (common.cpp reports them); what is left here is the path separator.
#include "platform/files.h"

namespace orlith::sys {

const char path_separator = '/';

} // namespace orlith::sys
