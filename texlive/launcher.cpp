// launcher.cpp - runs TeX Live's program with the installation's search
// paths, its hooks switched on and the kpathsea front preloaded.
#include "launcher.h"

#include "format_trust.h"
#include "huge_pages.h"
#include "messages.h"
#include "orlith.h"
#include "path_syntax.h"
#include "path_translation.h"
#include "platform.h"
#include "store_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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


// The directories of PATH as written, an empty one (the current directory)
// kept.
std::vector<std::string> path_texts()
{
    const char *path = std::getenv("PATH");
    return search_path::elements_of(path ? path : "", search_path::texlive_separator,
                                    search_path::EmptyElements::kept);
}

// The directories of PATH, each with the identity of the directory it names
// (none when it does not exist), taken once: one status call a directory,
// where resolving each name's links would cost one call a component.
struct PathDirectory {
    std::string text;
    std::optional<sys::FileIdentity> identity;
};

const std::vector<PathDirectory> &path_directories()
{
    static const std::vector<PathDirectory> directories = [] {
        std::vector<PathDirectory> list;
        for (auto &text : path_texts()) {
            auto identity = sys::file_identity(text.empty() ? "." : text.c_str());
            list.push_back({std::move(text), identity});
        }
        return list;
    }();
    return directories;
}

// Whether DIRECTORY is the installation's bin directory (whose identity is
// BIN), under whatever name.
bool is_bin(const PathDirectory &directory, const std::optional<sys::FileIdentity> &bin)
{
    return bin && directory.identity && directory.identity->device == bin->device &&
           directory.identity->node == bin->node;
}

constexpr const char *launcher_name = "orlith-texlive";

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the two files hold the same bytes: one file under two names, or a
// copy.  Files of different sizes are told apart without being read.
bool same_content(const std::string &a, const std::string &b)
{
    const auto first = sys::file_identity(a.c_str());
    const auto second = sys::file_identity(b.c_str());
    if (!first || !second || first->size != second->size)
        return false;
    if (first->device == second->device && first->node == second->node)
        return true;
    const sys::UniqueFile one(sys::open_stream(a.c_str(), true, true, "rb"));
    const sys::UniqueFile two(sys::open_stream(b.c_str(), true, true, "rb"));
    if (!one.get() || !two.get())
        return false;
    char left[8192], right[8192];
    for (;;) {
        const std::size_t got = std::fread(left, 1, sizeof left, one.get());
        if (std::fread(right, 1, sizeof right, two.get()) != got ||
            std::memcmp(left, right, got) != 0)
            return false;
        if (got < sizeof left)
            return std::ferror(one.get()) == 0 && std::ferror(two.get()) == 0;
    }
}

// The wrappers are shell scripts that start the launcher beside them; each
// names it near its start.
bool is_wrapper_script(const std::string &path)
{
    const sys::UniqueFile stream(sys::open_stream(path.c_str(), true, true, "rb"));
    if (!stream.get())
        return false;
    char head[4096];
    const std::size_t got = std::fread(head, 1, sizeof head, stream.get());
    const std::string_view text(head, got);
    return text.substr(0, 2) == "#!" && text.find(launcher_name) != std::string_view::npos;
}

// Whether PATH is a launcher of some installation, whatever its name or
// place: a link to an orlith-texlive, a hard link or copy of the
// orlith-texlive beside it or of this one, or a wrapper.  Started in TeX
// Live's place it would look for TeX Live's program in its turn and could
// come back here.
bool is_launcher(const std::string &path, const std::optional<std::string> &self)
{
    const auto resolved = sys::canonical_path(path.c_str());
    if (!resolved)
        return false;
    if (base_name(resolved->c_str()) == launcher_name)
        return true;
    const std::string beside = directory_of(*resolved) + "/" + launcher_name;
    if ((self && same_content(*resolved, *self)) || same_content(*resolved, beside))
        return true;
    return is_wrapper_script(*resolved);
}

// TeX Live's PROGRAM along PATH, passing over the installation's bin
// directory, whose programs of the same names lead back here, and every
// launcher of another installation.
std::string real_program(const std::string &program, const std::string &bin)
{
    if (program.find('/') != std::string::npos)
        return program;
    const auto bin_identity = sys::file_identity(bin.c_str());
    const auto self = sys::canonical_path((bin + "/" + launcher_name).c_str());
    bool passed_launcher = false;
    for (const auto &directory : path_directories()) {
        if (is_bin(directory, bin_identity))
            continue;
        std::string candidate =
            (directory.text.empty() ? "." : directory.text) + "/" + program;
        if (!sys::is_executable(candidate.c_str()))
            continue;
        if (!is_launcher(candidate, self))
            return candidate;
        passed_launcher = true;
    }
    fail(program + " is not installed: no TeX Live program of that name along PATH (outside " +
         bin + (passed_launcher ? ", and passing over the launchers of other installations)"
                                : ")"));
}

// A launcher marks the process it starts with its id and the program's
// name; the program started in its place keeps both.  A launcher that finds
// its own id and program there was started in TeX Live's place by a launcher
// for that program, through whatever programs replaced one another on the
// way: going on would loop.  Programs that TeX Live's programs start have ids
// of their own, so a TeX run that starts a TeX run (figures typeset by the
// document's own run) stays free to.
constexpr const char *launched_marker = "ORLITH_TEXLIVE_LAUNCHED";

std::string launch_mark(const std::string &program)
{
    return std::to_string(sys::process_id()) + " " + program;
}

void refuse_reentry(const std::string &program)
{
    const char *marker = std::getenv(launched_marker);
    if (marker && launch_mark(program) == marker)
        fail("a launcher started this launcher in place of TeX Live's " + program +
             ", which would loop; another installation's launcher (or a link to one) lies "
             "along PATH where TeX Live's program was looked for");
}

void mark_launched(const std::string &program)
{
    sys::set_environment(launched_marker, launch_mark(program).c_str());
}

// PATH with the installation's bin directory first, once.
std::string path_with_bin_first(const std::string &bin)
{
    const auto bin_identity = sys::file_identity(bin.c_str());
    std::string path = bin;
    for (const auto &directory : path_directories())
        if (!is_bin(directory, bin_identity))
            path += ":" + directory.text;
    return path;
}

// The kpathsea front (ROOT/orlith/lib/liborlith-kpathsea.so), when the
// installation has it, is loaded into the program ahead of TeX Live's path
// library, so that the program's look-ups go through liborlith.  What is
// added to LD_PRELOAD is named in ORLITH_FRONT_PRELOAD, and the front takes
// it off again, so that what the program starts is started without it.
// LD_PRELOAD reads a blank as a separator: below a root whose name holds
// one, the front is preloaded by its file name from its directory put
// first on LD_LIBRARY_PATH (and named in ORLITH_FRONT_DIRECTORY, which the
// front takes back off too).  A sanitizer build preloads the sanitizers'
// run-times first, as they must come first, and leaves the leaks of TeX
// Live's programs, which are not ours, unreported, as it does the faults of
// their own code that texlive_programs.supp names and their freeing with
// delete[] of what the path library's malloc gave them (XeTeX's font
// look-ups).
bool preload_front(const std::string &root)
{
    constexpr const char *front_file = "liborlith-kpathsea.so";
    constexpr std::string_view sanitizer_runtime = ORLITH_SANITIZER_RUNTIME;
    const std::string directory = root + "/orlith/lib";
    const std::string front = directory + "/" + front_file;
    if (!sys::path_exists(front.c_str()))
        return false;
    const auto prepended = [](const char *variable, const std::string &first) {
        const char *old = std::getenv(variable);
        const std::string value = old && *old ? first + ":" + old : first;
        sys::set_environment(variable, value.c_str());
    };
    const bool by_name = front.find_first_of(" \t:") != std::string::npos;
    std::string added = by_name ? front_file : front;
    if (!sanitizer_runtime.empty()) {
        added.insert(0, std::string(sanitizer_runtime) + ":");
        const char *options = std::getenv("ASAN_OPTIONS"); // the last setting wins
        sys::set_environment("ASAN_OPTIONS",
                             (std::string(options ? options : "") +
                              ":detect_leaks=0:alloc_dealloc_mismatch=0:suppressions=" +
                              ORLITH_SANITIZER_SUPPRESSIONS)
                                 .c_str());
    }
    prepended("LD_PRELOAD", added);
    sys::set_environment("ORLITH_FRONT_PRELOAD", added.c_str());
    if (by_name) {
        prepended("LD_LIBRARY_PATH", directory);
        sys::set_environment("ORLITH_FRONT_DIRECTORY", directory.c_str());
    }
    return true;
}

struct FirstDirectory {
    std::string variable;
    std::string directory;
};

// PATH with the --first directories given for VARIABLE before it, in the
// order given.
std::string with_firsts(const std::vector<FirstDirectory> &firsts, std::string_view variable,
                        const std::string &path)
{
    std::string before;
    for (const auto &first : firsts)
        if (first.variable == variable)
            before += first.directory + ':';
    return before + path;
}

// VARIABLE, and each of its forms for one program (TEXINPUTS.pdflatex),
// which TeX Live's path library takes before it: the user's own setting with
// its empty element standing for the store's path STORED, or STORED alone
// where the user set nothing.
// The user's own tree as TeX Live finds it: orlith-setup writes its
// directories as "~/texmf/SUB" (TeX Live's default TEXMFHOME), and a
// TEXMFHOME the user sets (one directory) takes that place, as it does on
// TeX Live alone.  A TEXMFHOME of several trees or with variables is left
// as it is: the store's ~/texmf stays.
std::string with_users_tree(const std::string &stored)
{
    const char *home_tree = std::getenv("TEXMFHOME");
    if (!home_tree || home_tree[0] != '/' || std::strpbrk(home_tree, ":;{}$!,"))
        return stored;
    constexpr std::string_view default_tree = "~/texmf";
    std::string out;
    for (const auto &element : search_path::store_elements(stored)) {
        if (!out.empty())
            out += ';';
        const std::string_view view = element;
        if (view.starts_with(default_tree) &&
            (view.size() == default_tree.size() || view[default_tree.size()] == '/'))
            out += home_tree + element.substr(default_tree.size());
        else
            out += element;
    }
    return out;
}

void set_search_path(const char *variable, const std::string &stored,
                     const std::vector<FirstDirectory> &firsts)
{
    const auto user_or_stored = [&](const char *name) {
        const char *user = std::getenv(name);
        return user && *user ? with_default(user, stored) : stored;
    };
    for (const auto &name : sys::environment_names(std::string(variable) + "."))
        sys::set_environment(name.c_str(),
                             with_firsts(firsts, variable, user_or_stored(name.c_str())).c_str());
    sys::set_environment(variable, with_firsts(firsts, variable, user_or_stored(variable)).c_str());
}

void set_up_environment(const std::vector<FirstDirectory> &firsts)
{
    const std::string root = required(root_value);
    const std::string bin = sys::program_path(root, "");
    // The hooks' values are checked now, before anything runs.
    required(tfm_temp_value);
    required(format_temp_value);

    for (const auto &entry : path_variables) {
        std::optional<std::string> stored =
            entry.required ? required(entry.value) : read_value(entry.value);
        if (!stored || stored->find_first_not_of("; \t") == std::string::npos)
            continue;
        if (std::string_view(entry.variable) == "TEXFORMATS") {
            // Formats are searched only where the launcher trusts them,
            // whatever the user's TEXFORMATS says.
            *stored = trusted_format_dirs(*stored);
            // The kpathsea front searches the same directories.
            sys::set_environment("ORLITH_FORMAT_DIRS", stored->c_str());
            sys::set_environment(entry.variable,
                                 with_firsts(firsts, entry.variable,
                                             texlive_path(entry.value, *stored, false))
                                     .c_str());
            continue;
        }
        set_search_path(entry.variable,
                        texlive_path(entry.value, with_users_tree(*stored), entry.pk_template),
                        firsts);
    }
    auto pk = read_value(pk_input_value);
    const StoreValue &pk_value = pk ? pk_input_value : pk_input_fallback;
    if (!pk)
        pk = read_value(pk_input_fallback);
    if (!pk)
        missing(pk_input_value);
    const std::string glyphs = texlive_path(pk_value, *pk, true);
    sys::set_environment("PKFONTS", glyphs.c_str());
    sys::set_environment("GFFONTS", glyphs.c_str());

    // Missing TFM, PK and format files go to the hooks in bin; TeX Live's
    // other generation scripts stay off.
    for (const char *on : {"MKTEXTFM", "MKTEXPK", "MKTEXFMT"})
        sys::set_environment(on, "1");
    for (const char *off : {"MKTEXMF", "MKTEXTEX", "MKOCP", "MKOFM"})
        sys::set_environment(off, "0");
    sys::unset_environment("DVIPSMAKEPK");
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

std::string base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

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
                std::string setting = arg == "--first" ? (index + 1 < argc ? argv[++index] : "")
                                                    : arg.substr(8);
                const auto equals = setting.find('=');
                if (equals == std::string::npos || equals == 0 || equals + 1 == setting.size())
                    fail("--first needs VARIABLE=DIRECTORY, not '" + setting + "'");
                const std::string variable = setting.substr(0, equals);
                if (std::none_of(std::begin(path_variables), std::end(path_variables),
                                 [&](const PathVariable &v) { return variable == v.variable; }))
                    fail("--first: '" + variable + "' is none of the search paths set here");
                firsts.push_back({variable, setting.substr(equals + 1)});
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
    set_up_environment(firsts);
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
