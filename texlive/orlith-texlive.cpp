// orlith-texlive - runs TeX Live's programs on an orlith installation.
//
//   orlith-texlive [--first VARIABLE=DIRECTORY]... PROGRAM [ARGUMENT]...
//   mf, mpost, dvips, dvipng, dvitype ...   (links to this program)
//   mktextfm, mktexpk, mktexfmt              (links: TeX Live's hooks)
//
// As a launcher it reads the configuration store once, turns the search
// paths it names into TeX Live's search-path variables (TEXINPUTS, TFMFONTS,
// VFFONTS, PKFONTS, TEXFORMATS, MFINPUTS, MPINPUTS), switches on TeX Live's
// hooks for missing TFM, PK and format files, puts the installation's bin
// directory first on PATH so that the hooks found there are this program,
// loads the kpathsea front (ROOT/orlith/lib/liborlith-kpathsea.so) into
// the program, so that its look-ups are the library's, and starts TeX
// Live's PROGRAM in its own place.  Under a hook's name it
// makes the missing file with the installation's generator (Kilnmetric,
// Kilnglyph, Kilndump), their progress on standard error, and prints the
// made file's path, the one line TeX Live's programs read, on standard
// output.
//
// It runs before every TeX Live program, so it is kept to one small process:
// the store is read once, and the program is linked statically, loading no
// shared library (the library's constants come from its header; the store
// and the system through the platform layer, linked in).
//
// This file dispatches on the name it was started as; the concerns have
// their own files beside it: store_snapshot (the store, read once),
// path_translation (the store's search paths in TeX Live's form),
// format_trust (where formats are taken from and made), launcher (the
// options and the environment's set-up), search_variables (TeX Live's
// search-path variables), program_along_path (TeX Live's program past every
// launcher), front_preload (the kpathsea front's preload), huge_pages (the
// C library's tunable) and hooks (mktextfm, mktexpk, mktexfmt).
#include "hooks.h"
#include "launcher.h"
#include "messages.h"
#include "program_along_path.h"

using namespace orlith::texlive;

int main(int argc, char **argv)
{
    program_name = base_name(argv[0]);
    if (program_name == "mktextfm")
        return make_tfm(argc, argv);
    if (program_name == "mktexpk")
        return make_pk(argc, argv);
    if (program_name == "mktexfmt")
        return make_format(argc, argv);
    return launch(argc, argv, program_name != "orlith-texlive");
}
