// tool_messages.h - getopt's diagnostics as the tools print them: GNU's
// wording on every platform (glibc's parser on POSIX, the library's own on
// Windows), each starting with the tool's name.
#ifndef ORLITH_TEST_TOOL_MESSAGES_H
#define ORLITH_TEST_TOOL_MESSAGES_H

#include <string>

namespace orlith::test {

// OPTION with its dashes, "--bogus".
inline std::string unrecognized_option(const std::string &tool, const std::string &option)
{
    return tool + ": unrecognized option '" + option + "'";
}

inline std::string option_needs_argument(const std::string &tool, const std::string &option)
{
    return tool + ": option '" + option + "' requires an argument";
}

} // namespace orlith::test

#endif
