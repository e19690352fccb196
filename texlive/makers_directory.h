// makers_directory.h - the directory a file was asked for from, named for
// the generator that makes it.
//
// A generator runs METAFONT in a private workspace, where "." along the
// METAFONT path would be the workspace.  The installation's virmf reads "."
// as this directory instead (TeX Live's path library takes KPSE_DOT for it,
// as TeX Live's own font scripts set it), so that a font whose source lies
// beside the document (a user's own .mf file) is found as on TeX Live
// alone.  Only METAFONT's look-ups are moved: gftopk and TeX find the
// workspace's own files along ".".
#ifndef ORLITH_TEXLIVE_MAKERS_DIRECTORY_H
#define ORLITH_TEXLIVE_MAKERS_DIRECTORY_H

#include "platform.h"

#include <cstdlib>

namespace orlith::texlive {

// ORLITH_REQUEST_DIRECTORY set to the current directory for as long as this
// lives, unless it is set already (a maker started by a maker keeps the
// first directory) or others can write to it.
class MakersDirectory {
public:
    MakersDirectory()
    {
        if (std::getenv(variable))
            return;
        // What is made goes to the user's cache, for every later document:
        // a directory that others can write to gives no sources.
        const auto here = sys::current_directory();
        if (!here)
            return;
        const auto access = sys::write_access(here->c_str());
        if (!access || access->by_others)
            return;
        sys::set_environment(variable, here->c_str());
        set_ = true;
    }
    ~MakersDirectory()
    {
        if (set_)
            sys::unset_environment(variable);
    }
    MakersDirectory(const MakersDirectory &) = delete;
    MakersDirectory &operator=(const MakersDirectory &) = delete;

private:
    static constexpr const char *variable = "ORLITH_REQUEST_DIRECTORY";
    bool set_ = false;
};

} // namespace orlith::texlive

#endif
