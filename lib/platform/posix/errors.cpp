// errors.cpp - POSIX: nothing of its own.  System error texts come from
// errno as the calls leave it, and common.cpp reports them.
#include "platform/errors.h"
