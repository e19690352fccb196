// launcher.h - starting TeX Live's program: the launcher's options, and its
// environment set up from the store (the search paths, the hooks, the
// user's caches, the kpathsea front) before it runs in this process's place.
#ifndef ORLITH_TEXLIVE_LAUNCHER_H
#define ORLITH_TEXLIVE_LAUNCHER_H

namespace orlith::texlive {

// Runs TeX Live's program in this process's place: the one named by the
// first operand of ARGV (after the launcher's own options), or, BY_LINK,
// the one whose name the launcher was started under.  Returns only when
// that fails, with the exit status.
int launch(int argc, char **argv, bool by_link);

} // namespace orlith::texlive

#endif
