// format_trust.h - where formats are taken from and made.  TeX runs what a
// format holds (\everyjob and the rest), so formats are only ever taken from
// directories that nobody but this user and root can write to, and made on
// demand where nobody else can put one either.
#ifndef ORLITH_TEXLIVE_FORMAT_TRUST_H
#define ORLITH_TEXLIVE_FORMAT_TRUST_H

#include <string>

namespace orlith::texlive {

// Whether formats may be taken from the search path's ELEMENT: its directory
// exists and nobody but this user and root can write to it.
bool trusted_format_directory(const std::string &element);

// This user's own format directory, in the user's cache of generated files.
std::string user_format_directory();

// "Format Dirs" (PATH, in the store's form) with this user's own format
// directory first, made now: the first run that misses a format makes it
// there, and the program must already be searching there to load it.  Not
// yet judged.
std::string format_dirs_with_users(const std::string &path);

// Where a missing format is made, given "Format Temp Dir" and the root.
std::string format_destination(const std::string &configured, const std::string &root);

} // namespace orlith::texlive

#endif
