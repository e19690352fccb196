// platform.h - the whole seam between the library, the programs and the
// operating system, for programs: it includes every concern's header.  The
// library's sources include the concern they use (platform/files.h,
// platform/process.h, ...).
//
// Everything the library and the programs need of the system goes through
// the seam: the configuration store backend, directories and their
// listings, starting a program and waiting for it, the temporary workspace,
// moving and replacing files safely, and composing paths.  Each concern has
// its header here and its source in each backend, of the same name:
// lib/platform/posix implements them for POSIX systems, lib/platform/win32
// for Windows.  CMake picks one; no other source names a system call.
//
// The seam is internal: it is compiled with hidden visibility into the shared
// library and into each program, and never exported.
#ifndef ORLITH_PLATFORM_H
#define ORLITH_PLATFORM_H

#include "platform/clock.h"
#include "platform/destination.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/mapping.h"
#include "platform/places.h"
#include "platform/process.h"
#include "platform/safe_write.h"
#include "platform/store.h"
#include "platform/terminal.h"
#include "platform/trust.h"
#include "platform/workspace.h"

// What users of the seam have always had from it along with the seam.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#endif // ORLITH_PLATFORM_H
