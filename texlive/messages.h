// messages.h - how orlith-texlive reports a failure: under the name it was
// started as (orlith-texlive, mktextfm, ...), so that a message printed by a
// hook inside a TeX Live run says which hook it came from.
#ifndef ORLITH_TEXLIVE_MESSAGES_H
#define ORLITH_TEXLIVE_MESSAGES_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orlith::texlive {

// The base name the program was started as; main sets it first.
inline std::string program_name = "orlith-texlive";

[[noreturn]] inline void fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), message.c_str());
    std::exit(1);
}

inline std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

} // namespace orlith::texlive

#endif
