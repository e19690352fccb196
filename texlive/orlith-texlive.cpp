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
#include "ascii.h"
#include "dvipsrc_reader.h"
#include "file_kinds.h"
#include "glyph_modes.h"
#include "glyph_templates.h"
#include "home_element.h"
#include "orlith.h"
#include "plain_name.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace orlith;

namespace {

std::string program_name = "orlith-texlive";

constexpr const char *usage_text =
    "Usage: orlith-texlive [--first VARIABLE=DIRECTORY]... PROGRAM [ARGUMENT]...\n"
    "Runs TeX Live's PROGRAM with the search paths of the installation's\n"
    "configuration store, missing TFM, PK and format files made by the\n"
    "installation's generators.\n"
    "\n"
    "  --first VARIABLE=DIRECTORY  search DIRECTORY first along VARIABLE (TEXINPUTS,\n"
    "                              TFMFONTS, VFFONTS, TEXFORMATS, MFINPUTS, MPINPUTS)\n"
    "  -h, --help                  print this text\n"
    "  -V, --version               print the version\n"
    "\n"
    "Under the names mktextfm, mktexpk and mktexfmt it is the hook TeX Live's\n"
    "programs run for a missing file.\n";

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), message.c_str());
    std::exit(1);
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// ---------------------------------------------------------------------------
// The store
// ---------------------------------------------------------------------------

struct StoreValue {
    const char *section;
    const char *name;
    unsigned int capacity;
};

constexpr StoreValue root_value{"Orlith", "Root Directory", ORLITH_PATH_BUFFER};
constexpr StoreValue tfm_temp_value{"TeX", "Font Metric Temp Dir", ORLITH_PATH_BUFFER};
constexpr StoreValue format_temp_value{"TeX", "Format Temp Dir", ORLITH_PATH_BUFFER};
// As find_pk_file reads them: the template, else the older dvips name.
constexpr StoreValue pk_input_value{kinds::kind_named("pk")->section, kinds::kind_named("pk")->value,
                                    ORLITH_PATH_BUFFER};
constexpr StoreValue pk_input_fallback{"dvips", "texpks", ORLITH_PATH_BUFFER};

// The store, read once: a launcher runs before every TeX Live program, and
// a dozen values read one file read at a time would be a good part of its
// cost.  A value is found as the library's readers find it.
const std::vector<sys::StoreEntry> &store_entries()
{
    static const std::vector<sys::StoreEntry> entries = [] {
        std::vector<sys::StoreEntry> read;
        if (!sys::store_list(nullptr, read))
            read.clear(); // an unreadable store is an empty one
        return read;
    }();
    return entries;
}

std::optional<std::string> read_value(const StoreValue &value)
{
    return sys::find_value(store_entries(), value.section, value.name, value.capacity);
}

[[noreturn]] void missing(const StoreValue &value)
{
    fail("the configuration store " + sys::store_location() + " has no value " +
         quoted(value.name) + " in section " + quoted(value.section) + " (or one of " +
         std::to_string(value.capacity) + " characters or more); orlith-setup ROOT writes it");
}

std::string required(const StoreValue &value)
{
    auto text = read_value(value);
    if (!text || text->empty())
        missing(value);
    return *text;
}

// ---------------------------------------------------------------------------
// Search paths: the store's form ("a;b//;~/c") in TeX Live's (a:b//:HOME/c)
// ---------------------------------------------------------------------------

// TeX Live reads ':' as a separator, '$' as a variable, braces as
// alternatives and a leading "!!" as "the ls-R database only": a directory
// holding them would be searched as something else, so it is refused.
std::optional<char> foreign_character(std::string_view element)
{
    for (char c : element)
        if (c == ':' || c == '$' || c == '{' || c == '}')
            return c;
    if (element.substr(0, 2) == "!!")
        return '!';
    return std::nullopt;
}

std::vector<std::string> split_elements(std::string_view path)
{
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string element(path.substr(start, end - start));
        if (!element.empty()) // an empty element would bring in TeX Live's defaults
            elements.push_back(std::move(element));
        start = end + 1;
    }
    return elements;
}

std::string home_expanded(const std::string &element)
{
    if (home::is_home_element(element))
        return home::in_home_directory(element, sys::home_directory_choices().front());
    return element;
}

// The PK template's "%m" becomes TeX Live's mode variable; a last component
// "dpi%d" is left to TeX Live, which looks for dpiDPI/FONT.pk below each
// directory itself; any other "%d" becomes the resolution variable.
std::string pk_element(const std::string &element)
{
    std::string text = element;
    while (text.size() > 1 && text.back() == '/' && text[text.size() - 2] != '/')
        text.pop_back();
    if (text.size() >= 6 && text.compare(text.size() - 6, 6, "/dpi%d") == 0)
        text.resize(text.size() - 6);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            break;
        switch (text[i]) {
        case '%': out += '%'; break;
        case 'm': out += "$MAKETEX_MODE"; break;
        case 'd': out += "${KPATHSEA_DPI}"; break;
        default: break; // as find_pk_file: an unknown "%x" stands for nothing it can find
        }
    }
    return out;
}

std::string texlive_path(const StoreValue &value, const std::string &path, bool pk_template)
{
    std::string out;
    for (const auto &element : split_elements(path)) {
        std::string directory = home_expanded(element);
        if (const auto c = foreign_character(directory))
            fail("value " + quoted(value.name) + " of section " + quoted(value.section) +
                 " in " + sys::store_location() + ": the directory '" + directory +
                 "' cannot be handed to TeX Live's programs (they read '" + *c +
                 "' as part of a search path)");
        if (pk_template)
            directory = pk_element(directory);
        if (!out.empty())
            out += ':';
        out += directory;
    }
    if (out.empty())
        missing(value);
    return out;
}

// ---------------------------------------------------------------------------
// Formats: TeX runs what a format holds (\everyjob and the rest), so formats
// are only ever taken from directories that nobody but this user and root
// can write to, and made on demand where nobody else can put one either.
// ---------------------------------------------------------------------------

// This user's own format directory: the XDG cache directory
// ($XDG_CACHE_HOME, an absolute path, else HOME/.cache) and orlith/fmt.
std::string user_format_directory()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const std::string base = cache && *cache == '/'
                                 ? std::string(cache)
                                 : sys::home_directory_choices().front() + "/.cache";
    return base + "/orlith/fmt";
}

bool nobody_else_writes(const std::string &directory)
{
    const auto access = sys::write_access(directory.c_str());
    return access && !access->by_others;
}

// A store element as the directory it names: "~" expanded, the "//" of a
// subtree search dropped.
std::string element_directory(const std::string &element)
{
    std::string directory = home_expanded(element);
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

// "Format Dirs" as searched: this user's format directory first, then the
// store's directories that exist and that nobody else can write to (a
// shared cache's world-writable directory is passed over, whatever the
// store says).
std::string trusted_format_dirs(const std::string &path)
{
    std::string out;
    const std::string own = user_format_directory();
    if (nobody_else_writes(own))
        out = own;
    for (const auto &element : split_elements(path)) {
        if (!nobody_else_writes(element_directory(element)))
            continue;
        if (!out.empty())
            out += ';';
        out += element;
    }
    // Nothing trusted yet: the user's own directory, where the first
    // missing format will be made.
    return out.empty() ? own : out;
}

// Where a missing format is made: "Format Temp Dir" when this user may write
// there and nobody else may (a private installation's, or root making the
// machine-wide formats), else this user's own format directory.  A format
// directory that does not exist yet is judged by the directory it would be
// made in.
std::string format_destination(const std::string &configured)
{
    std::string directory = element_directory(configured);
    for (;;) {
        if (const auto access = sys::write_access(directory.c_str()))
            return access->by_us && !access->by_others ? configured : user_format_directory();
        const auto slash = directory.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return user_format_directory();
        directory.resize(slash);
    }
}

// TeX Live's search-path variables, each with the kind of the table of
// kinds whose store value it takes.
struct PathVariable {
    const char *variable;
    StoreValue value;
    bool pk_template;
};

constexpr PathVariable path_variable(const char *variable, std::string_view kind)
{
    const kinds::FileKind &row = *kinds::kind_named(kind);
    return {variable, {row.section, row.value, ORLITH_SEARCH_PATH_BUFFER}, false};
}

constexpr PathVariable path_variables[] = {
    path_variable("TEXINPUTS", "tex"),   path_variable("TFMFONTS", "tfm"),
    path_variable("VFFONTS", "vf"),      path_variable("TEXFORMATS", "fmt"),
    path_variable("MFINPUTS", "mf"),     path_variable("MPINPUTS", "mp"),
};

// ---------------------------------------------------------------------------
// The launcher
// ---------------------------------------------------------------------------

std::string base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::vector<std::string> path_texts()
{
    std::vector<std::string> directories;
    const char *path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(':', start);
        if (end == std::string_view::npos)
            end = rest.size();
        directories.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return directories;
}

// The directories of PATH, each with its resolved form (empty when it cannot
// be resolved), taken once.
struct PathDirectory {
    std::string text;
    std::string resolved;
};

const std::vector<PathDirectory> &path_directories()
{
    static const std::vector<PathDirectory> directories = [] {
        std::vector<PathDirectory> list;
        for (auto &text : path_texts()) {
            const auto resolved = sys::canonical_path(text.empty() ? "." : text.c_str());
            list.push_back({std::move(text), resolved.value_or("")});
        }
        return list;
    }();
    return directories;
}

bool is_bin(const PathDirectory &directory, const std::optional<std::string> &bin)
{
    return bin && directory.resolved == *bin;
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
    const auto resolved_bin = sys::canonical_path(bin.c_str());
    const auto self = sys::canonical_path((bin + "/" + launcher_name).c_str());
    bool passed_launcher = false;
    for (const auto &directory : path_directories()) {
        if (is_bin(directory, resolved_bin))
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
    const auto resolved_bin = sys::canonical_path(bin.c_str());
    std::string path = bin;
    for (const auto &directory : path_directories())
        if (!is_bin(directory, resolved_bin))
            path += ":" + directory.text;
    return path;
}

std::string absolute(const std::string &path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    const auto here = sys::current_directory();
    return here ? *here + "/" + path : path;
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
// Live's programs, which are not ours, unreported.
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
                             (std::string(options ? options : "") + ":detect_leaks=0").c_str());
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

// The engines that look for kinds of files beyond the table of kinds (Lua
// modules, fonts through their own font libraries): they keep TeX Live's
// ls-R databases for what the front leaves to their path library.
bool reaches_beyond_the_kinds(const std::string &program)
{
    for (const char *engine : {"luatex", "lualatex", "luahbtex", "xetex", "xelatex"})
        if (program == engine)
            return true;
    return false;
}

void set_up_environment(const std::vector<FirstDirectory> &firsts, const std::string &program)
{
    const std::string root = required(root_value);
    const std::string bin = sys::program_path(root, "");
    // The hooks' values are checked now, before anything runs.
    required(tfm_temp_value);
    required(format_temp_value);

    for (const auto &entry : path_variables) {
        std::string stored = required(entry.value);
        if (std::string_view(entry.variable) == "TEXFORMATS") {
            stored = trusted_format_dirs(stored);
            // The kpathsea front searches the same directories.
            sys::set_environment("ORLITH_FORMAT_DIRS", stored.c_str());
        }
        std::string value = texlive_path(entry.value, stored, entry.pk_template);
        for (const auto &first : firsts)
            if (first.variable == entry.variable)
                value.insert(0, first.directory + ':');
        sys::set_environment(entry.variable, value.c_str());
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
    // Whatever TeX Live would keep for the user goes below the root, never
    // into its trees or the user's own cache.
    const std::string var = root + "/var/texlive";
    sys::set_environment("TEXMFVAR", var.c_str());
    sys::set_environment("TEXMFCACHE", var.c_str());

    // Every other program's look-ups are the front's, from the
    // installation's database: TeX Live's path library, which reads all of
    // TeX Live's ls-R files at its first variable, is given a place for
    // them where there is none (nothing to list, nothing to read).
    if (preload_front(root) && !reaches_beyond_the_kinds(program))
        sys::set_environment("TEXMFDBS", (root + "/orlith/config/no-ls-R").c_str());

    std::string bin_directory = bin;
    while (bin_directory.size() > 1 && bin_directory.back() == '/')
        bin_directory.pop_back();
    sys::set_environment("PATH", path_with_bin_first(bin_directory).c_str());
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
    set_up_environment(firsts, base_name(program.c_str()));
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

// ---------------------------------------------------------------------------
// The hooks
// ---------------------------------------------------------------------------

bool is_made_of(std::string_view text, std::string_view allowed)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!ascii::is_digit(c) && allowed.find(c) == std::string_view::npos)
            return false;
    return true;
}

// A decimal number at the start of TEXT ("2", "1.2", ".5"), taken off it.
bool take_decimal(std::string_view &text)
{
    std::size_t digits = 0;
    while (digits < text.size() && ascii::is_digit(text[digits]))
        ++digits;
    std::size_t end = digits;
    if (end < text.size() && text[end] == '.') {
        std::size_t fraction = end + 1;
        while (fraction < text.size() && ascii::is_digit(text[fraction]))
            ++fraction;
        if (fraction == end + 1)
            return false;
        end = fraction;
    }
    if (end == 0)
        return false;
    text.remove_prefix(end);
    return true;
}

// The magnifications TeX Live's programs pass to mktexpk: a number ("1",
// "1.2"), a resolution's ratio ("1+0/600", "2+120/600") or a magstep
// ("magstep(1)", "magstep(-0.5)", or with the parentheses escaped for a
// shell, "magstep\(1.0\)", which METAFONT reads the same).  Nothing else
// reaches Kilnglyph, whose option parser would read a leading '-' as an
// option.
bool is_magnification(std::string_view text)
{
    for (const auto &[open, close] : {std::pair<std::string_view, std::string_view>{"magstep(", ")"},
                                      {"magstep\\(", "\\)"}}) {
        if (text.substr(0, open.size()) != open)
            continue;
        text.remove_prefix(open.size());
        if (!text.empty() && text.front() == '-')
            text.remove_prefix(1);
        return take_decimal(text) && text == close;
    }
    if (!take_decimal(text))
        return false;
    if (text.empty())
        return true;
    if (text.front() != '+')
        return false;
    text.remove_prefix(1);
    std::string_view numerator = text.substr(0, text.find('/'));
    if (numerator.size() == text.size() || !is_made_of(numerator, ""))
        return false;
    return is_made_of(text.substr(numerator.size() + 1), "");
}

// A METAFONT mode is an identifier: it lands in METAFONT's own input.
bool is_mode_name(std::string_view mode)
{
    if (mode.empty())
        return false;
    for (char c : mode)
        if (!ascii::is_letter_or_digit(c) && c != '_')
            return false;
    return true;
}

std::string strip_suffix(std::string name, std::string_view suffix)
{
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

std::string joined(const std::string &directory, const std::string &name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// Runs a generator with its progress on standard error; then the result
// must be there, and its path is the hook's one line of output.
int make_with(const std::string &generator, std::vector<std::string> args,
              const std::string &result)
{
    const std::string root = required(root_value);
    const std::string program = sys::program_path(root, generator.c_str());
    args.insert(args.begin(), program);
    sys::InterruptGuard interrupts;
    const int status = sys::run_program(program, args, {sys::OutputTarget::Kind::standard_error, {}});
    if (status < 0) {
        sys::report_error(program.c_str());
        return 1;
    }
    if (status != 0 || !sys::path_exists(result.c_str())) {
        std::fprintf(stderr, "%s: %s did not make %s\n", program_name.c_str(), generator.c_str(),
                     result.c_str());
        return 1;
    }
    std::printf("%s\n", absolute(result).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string hook_name_argument(int argc, char **argv, int index)
{
    if (index != argc - 1)
        fail("usage: " + program_name + " NAME");
    return argv[index];
}

int make_tfm(int argc, char **argv)
{
    const std::string font = strip_suffix(hook_name_argument(argc, argv, 1), ".tfm");
    if (!names::is_plain_name(font))
        fail("'" + font + "' is not a font name; nothing is made");
    const std::string directory = required(tfm_temp_value);
    return make_with("Kilnmetric", {"-D", directory, font}, joined(directory, font + ".tfm"));
}

// The virtex wrapper runs TeX under a program name that has no format of
// its own, so that a format it cannot load is an error.  TeX Live's engine
// then asks for the format of that name, which has no source: making it can
// only fail, after the failure that matters, with a prompt for a file name.
constexpr std::string_view fallback_formats[] = {"tex-virtex"};

void refuse_fallback_format(const std::string &format)
{
    if (std::find(std::begin(fallback_formats), std::end(fallback_formats), format) !=
        std::end(fallback_formats))
        fail(format + ".fmt is what TeX falls back to after a format it could not load; "
                      "it has no source, so nothing is made (see the error above)");
}

int make_format(int argc, char **argv)
{
    const std::string file = hook_name_argument(argc, argv, 1);
    const std::string format = strip_suffix(file, ".fmt");
    refuse_fallback_format(format);
    if (format == file)
        fail("only TeX formats (NAME.fmt) are made here, not '" + file + "'");
    if (!names::is_plain_name(format))
        fail("'" + format + "' is not a format name; nothing is made");
    const std::string directory = format_destination(required(format_temp_value));
    return make_with("Kilndump", {"-D", directory, format}, joined(directory, format + ".fmt"));
}

// The mode and resolution a user set with orlith-modes (the "M" and "D"
// lines of ~/.dvipsrc).
struct DvipsrcMode {
    std::string mode;
    std::optional<int> resolution; // -1 when the "D" line is no number
};

std::optional<int> decimal_number(std::string_view text)
{
    if (!is_made_of(text, "") || text.size() > 9)
        return std::nullopt;
    return std::atoi(std::string(text).c_str());
}

std::optional<DvipsrcMode> dvipsrc_mode()
{
    const std::string path = sys::home_directory_choices().front() + "/.dvipsrc";
    const sys::UniqueFile stream(sys::open_stream(path.c_str(), true, false, "r"));
    if (!stream.get())
        return std::nullopt;
    const auto settings = dvipsrc::read_settings(stream.get());
    if (!settings.mode)
        return std::nullopt;
    DvipsrcMode found{*settings.mode, std::nullopt};
    if (settings.resolution)
        found.resolution = decimal_number(*settings.resolution).value_or(-1);
    return found;
}

int make_pk(int argc, char **argv)
{
    std::string dpi, bdpi, magnification, mode, font;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takes_value = arg == "--dpi" || arg == "--bdpi" || arg == "--mag" ||
                                 arg == "--mfmode" || arg == "--destdir";
        if (takes_value && i + 1 >= argc)
            fail("option " + arg + " needs a value");
        if (arg == "--dpi")
            dpi = argv[++i];
        else if (arg == "--bdpi")
            bdpi = argv[++i];
        else if (arg == "--mag")
            magnification = argv[++i];
        else if (arg == "--mfmode")
            mode = argv[++i];
        else if (arg == "--destdir")
            ++i; // where TeX Live's own script would write; the store decides here
        else if (arg.rfind('-', 0) == 0 || !font.empty())
            fail("usage: mktexpk [--dpi N] [--bdpi N] [--mag M] [--mfmode MODE] NAME");
        else
            font = arg;
    }
    if (!names::is_plain_name(font))
        fail("'" + font + "' is not a font name; nothing is made");
    if (!is_made_of(dpi, ""))
        fail("the resolution '" + dpi + "' of " + font + " is not a number");
    if (bdpi.empty())
        bdpi = dpi;
    if (!is_made_of(bdpi, ""))
        fail("the base resolution '" + bdpi + "' of " + font + " is not a number");
    if (magnification.empty())
        magnification = "1";
    if (!is_magnification(magnification))
        fail("the magnification '" + magnification + "' of " + font + " is not a number");
    const int resolution = std::atoi(dpi.c_str());
    const int base = std::atoi(bdpi.c_str());

    // TeX Live passes "/" when the program names no mode.  Then the user's
    // choice in ~/.dvipsrc holds when it is for this base resolution, else
    // Kilnglyph picks the mode of the base resolution itself.
    if (mode == "/" || mode == "default")
        mode.clear();
    if (mode.empty())
        if (const auto chosen = dvipsrc_mode();
            chosen && (!chosen->resolution || *chosen->resolution == base))
            mode = chosen->mode;
    bool mode_given = !mode.empty();
    if (!mode_given) {
        const auto *row = glyph_mode_for(base);
        if (!row)
            fail("no METAFONT mode is known for the base resolution " + bdpi + " of " + font);
        mode = row->mode;
    }
    if (!is_mode_name(mode))
        fail("'" + mode + "' is not a METAFONT mode; nothing is made");

    const std::string directory = glyph::expand_template(
        read_value({"Kilnglyph", "PK Temp Dir", ORLITH_PATH_BUFFER}).value_or("."),
        {base, resolution, &mode, nullptr});
    const std::string file = glyph::expand_template(
        read_value({"Kilnglyph", "PK File Name", ORLITH_SEARCH_PATH_BUFFER}).value_or("%f.%dpk"),
        {base, resolution, nullptr, &font});
    std::vector<std::string> args{"-D", directory, font, dpi, bdpi, magnification};
    if (mode_given)
        args.push_back(mode);
    return make_with("Kilnglyph", args, joined(directory, file));
}

} // namespace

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
