// hooks.h - TeX Live's hooks for a missing file (mktextfm, mktexpk,
// mktexfmt): each makes the file with the installation's generator, its
// progress on standard error, and prints the made file's path, the one line
// TeX Live's programs read, on standard output.
#ifndef ORLITH_TEXLIVE_HOOKS_H
#define ORLITH_TEXLIVE_HOOKS_H

namespace orlith::texlive {

// Each takes the hook's command line as TeX Live's programs give it and
// returns the exit status.
int make_tfm(int argc, char **argv);
int make_pk(int argc, char **argv);
int make_format(int argc, char **argv);

} // namespace orlith::texlive

#endif
