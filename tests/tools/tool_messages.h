// tool_messages.h - getopt's diagnostics as the C library words them: GNU's
// on POSIX, the MinGW run-time's on Windows.  Either way they start with the
// tool's name.
#ifndef ORLITH_TEST_TOOL_MESSAGES_H
#define ORLITH_TEST_TOOL_MESSAGES_H

#include <string>

namespace orlith::test {

// OPTION with its dashes, "--bogus".
inline std::string unrecognized_option(const std::string &tool, const std::string &option)
{
#ifdef _WIN32
    return tool + ": unknown option -- " + option.substr(2);
#else
    return tool + ": unrecognized option '" + option + "'";
#endif
}

inline std::string option_needs_argument(const std::string &tool, const std::string &option)
{
#ifdef _WIN32
    return tool + ": option requires an argument -- " + option.substr(2);
#else
    return tool + ": option '" + option + "' requires an argument";
#endif
}

} // namespace orlith::test

#endif
