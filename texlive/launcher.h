// launcher.h - starting TeX Live's program: finding it along PATH past every
// launcher, setting up its environment from the store, and preloading the
// kpathsea front into it.
#ifndef ORLITH_TEXLIVE_LAUNCHER_H
#define ORLITH_TEXLIVE_LAUNCHER_H

#include <string>

namespace orlith::texlive {

// The last component of PATH.
std::string base_name(const char *path);

// Runs TeX Live's program in this process's place: the one named by the
// first operand of ARGV (after the launcher's own options), or, BY_LINK,
// the one whose name the launcher was started under.  Returns only when
// that fails, with the exit status.
int launch(int argc, char **argv, bool by_link);

} // namespace orlith::texlive

#endif
