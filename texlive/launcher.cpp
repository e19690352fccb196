// launcher.cpp - runs TeX Live's program with the installation's search
// paths, its hooks switched on and the kpathsea front preloaded: the
// launcher's options, and the environment set up in the order it needs.
#include "launcher.h"

#include "front_preload.h"
#include "huge_pages.h"
#include "messages.h"
#include "orlith.h"
#include "path_translation.h"
#include "platform.h"
#include "program_along_path.h"
#include "search_variables.h"
#include "store_snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace orlith::texlive {

namespace {

constexpr const char *usage_text =
    "Usage: orlith-texlive [--first VARIABLE=DIRECTORY]... PROGRAM [ARGUMENT]...\n"
    "Runs TeX Live's PROGRAM with the search paths of the installation's\n"
    "configuration store, missing TFM, PK and format files made by the\n"
    "installation's generators.\n"
    "\n"
    "  --first VARIABLE=DIRECTORY  search DIRECTORY first along VARIABLE (TEXINPUTS,\n"
    "                              TFMFONTS, BIBINPUTS, ... any search path set here)\n"
    "  -h, --help                  print this text\n"
    "  -V, --version               print the version\n"
    "\n"
    "Under the names mktextfm, mktexpk and mktexfmt it is the hook TeX Live's\n"
    "programs run for a missing file.\n";

// The directory of --first VARIABLE=DIRECTORY.
FirstDirectory first_directory(const std::string &setting)
{
    const auto equals = setting.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == setting.size())
        fail("--first needs VARIABLE=DIRECTORY, not '" + setting + "'");
    std::string variable = setting.substr(0, equals);
    if (!is_search_variable(variable))
        fail("--first: '" + variable + "' is none of the search paths set here");
    return {std::move(variable), setting.substr(equals + 1)};
}

// Missing TFM, PK and format files go to the hooks in bin; TeX Live's other
// generation scripts stay off.
void switch_hooks()
{
    for (const char *on : {"MKTEXTFM", "MKTEXPK", "MKTEXFMT"})
        sys::set_environment(on, "1");
    for (const char *off : {"MKTEXMF", "MKTEXTEX", "MKOCP", "MKOFM"})
        sys::set_environment(off, "0");
    sys::unset_environment("DVIPSMAKEPK");
}

// What the launcher sets for the program beside its search paths and hooks,
// each kept where the user set it.
void set_program_settings()
{
    // MetaPost typesets its labels with the TeX that TEX names: the
    // installation's tex unless the user chose another.  It hands labels
    // that ask for LaTeX ("%&latex" in verbatimtex) to the installation's
    // latex, as TeX Live's own choice of TeX would.
    if (!std::getenv("TEX"))
        sys::set_environment("TEX", "tex");
    // The generators work in a workspace of their own, where a store named
    // relative to the user's directory would not be found.
    if (const char *store = std::getenv("ORLITH_CONFIG"); store && *store && *store != '/')
        sys::set_environment("ORLITH_CONFIG", absolute(store).c_str());
    // What TeX Live keeps for the user (LuaTeX's font and module caches,
    // the names XeTeX's and LuaTeX's font look-ups gather) goes to the
    // user's own cache, as TeX Live keeps it in each user's own tree: a
    // directory of the installation is root's in a shared one, and a cache
    // that others can write would let them choose what the user's jobs
    // load.  Values the user set are kept.
    const std::string var = sys::user_cache_directory() + "/texlive";
    for (const char *cache : {"TEXMFVAR", "TEXMFCACHE"})
        if (const char *set = std::getenv(cache); !set || !*set)
            sys::set_environment(cache, var.c_str());
    // The engines' memory in huge pages (see huge_pages.h).
    ask_for_huge_pages();
}

void set_up_environment(const std::vector<FirstDirectory> &firsts, const std::string &program)
{
    const std::string root = required(root_value);
    const std::string bin = sys::program_path(root, "");
    // The hooks' values are checked now, before anything runs.
    required(tfm_temp_value);
    required(format_temp_value);

    set_search_variables(firsts, program);
    switch_hooks();
    set_program_settings();

    // The program's look-ups are the front's, from the installation's
    // database; TeX Live's ls-R files are read only when the front hands a
    // look-up to the path library (front/databases.cpp), so nothing here
    // reaches what the program starts.
    preload_front(root);

    std::string bin_directory = bin;
    while (bin_directory.size() > 1 && bin_directory.back() == '/')
        bin_directory.pop_back();
    sys::set_environment("PATH", path_with_bin_first(bin_directory).c_str());
}

} // namespace

int launch(int argc, char **argv, bool by_link)
{
    std::vector<FirstDirectory> firsts;
    int index = 1;
    std::string program;
    if (by_link) {
        program = program_name;
    } else {
        for (; index < argc; ++index) {
            const std::string arg = argv[index];
            if (arg == "-h" || arg == "--help") {
                std::fputs(usage_text, stdout);
                return 0;
            }
            if (arg == "-V" || arg == "--version") {
                std::printf("orlith-texlive (%s) %s\n", ORLITH_PRODUCT_NAME,
                            ORLITH_PRODUCT_VERSION);
                return 0;
            }
            if (arg == "--first" || arg.rfind("--first=", 0) == 0) {
                firsts.push_back(first_directory(
                    arg == "--first" ? (index + 1 < argc ? argv[++index] : "") : arg.substr(8)));
                continue;
            }
            if (arg == "--") {
                ++index;
                break;
            }
            if (arg.rfind('-', 0) == 0) {
                std::fprintf(stderr, "orlith-texlive: unknown option '%s'\n%s", arg.c_str(),
                             usage_text);
                return 1;
            }
            break;
        }
        if (index >= argc) {
            std::fputs(usage_text, stderr);
            return 1;
        }
        program = argv[index++];
    }

    refuse_reentry(program);
    set_up_environment(firsts, program);
    const std::string root = required(root_value);
    const std::string path = real_program(program, sys::program_path(root, ""));
    mark_launched(program);
    std::vector<std::string> args{program};
    for (int i = index; i < argc; ++i)
        args.emplace_back(argv[i]);
    sys::replace_process(path, args);
    sys::report_error(path.c_str());
    return 1;
}

} // namespace orlith::texlive
