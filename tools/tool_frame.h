// tool_frame.h - the conventions every tool of the installation shares, in
// one place: the version line, the usage-error form and its exit status, and
// getopt's own diagnostics under the tool's name.
//
//   NAME (Orlith) 1.07                      --version, on standard output
//   NAME: what was wrong                    a usage error, on standard error,
//   Try 'NAME --help'.                      then exit status 2
#ifndef ORLITH_TOOL_FRAME_H
#define ORLITH_TOOL_FRAME_H

#include "orlith.h"
#include "orlith_version.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace orlith::tool {

// Exit status of a usage error (an unknown option, a missing argument, a
// wrong combination): distinct from 1, which says that the tool ran and the
// answer is "no" or the work failed.
constexpr int usage_status = 2;

inline int print_version(const char *program)
{
    std::printf("%s (%s) %s\n", program, ORLITH_PRODUCT_NAME, ORLITH_PRODUCT_VERSION);
    return 0;
}

// After getopt's own diagnostic (or one of the tool's), points at --help.
inline int try_help(const char *program)
{
    std::fprintf(stderr, "Try '%s --help'.\n", program);
    return usage_status;
}

// A usage error in the tool's words: "NAME: MESSAGE" and the pointer at --help.
[[gnu::format(printf, 2, 3)]] inline int usage_error(const char *program, const char *format,
                                                     ...)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return try_help(program);
}

// getopt prints its diagnostics under argv[0], the library its fatal errors
// under pcvargv[0]: both become the tool's name, so that every message starts
// with it however the tool was started (a full path, a link).
inline void name_for_diagnostics(char **argv, const char *program)
{
    argv[0] = const_cast<char *>(program);
    pcvargv[0] = argv[0];
}

} // namespace orlith::tool

#endif
