// front_preload.h - the kpathsea front loaded into TeX Live's program ahead
// of its path library.
#ifndef ORLITH_TEXLIVE_FRONT_PRELOAD_H
#define ORLITH_TEXLIVE_FRONT_PRELOAD_H

#include <string>

namespace orlith::texlive {

// Sets up the environment so that the program this process is replaced by
// loads the front of the installation below ROOT.  Returns false, and
// changes nothing, when the installation has no front.
bool preload_front(const std::string &root);

} // namespace orlith::texlive

#endif
