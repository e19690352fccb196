// kpathsea_front.cpp - TeX Live's look-ups answered by the installation.
//
// Debian's TeX Live programs find their files through the shared path
// library libkpathsea.  The launcher loads this front ahead of it, so that
// the look-up entry points the programs call (kpse_find_file and its kin,
// and their kpathsea_* forms on an instance) come here: a file of a kind the
// table of kinds knows is found with liborlith along the store's search path
// for that kind, the file name database first; a missing TFM file, PK font
// or format is made by the installation's generators.  Everything else (the
// configuration variables, the name checks, tracing, kinds the store names
// no path for) stays with the path library, reached behind the front.
//
// The path library's rules that documents rely on are kept:
// - the names tried: a name that carries one of its kind's suffixes as it
//   is; any other with each of the kind's suffixes, then as it is;
// - an absolute or explicitly relative name (/, ./, ../) is taken as it is,
//   never searched for;
// - the first answer along the path, every name tried at each directory;
// - a directory the database covers (one below the installation's root) is
//   answered from the database alone unless the caller said the file must
//   exist: only then, and only after the whole path has been asked without
//   a walk, is the disk walked.  A directory the database does not cover
//   (the current one, the user's own tree) is searched on the disk.
#include "ascii.h"
#include "file_kinds.h"
#include "home_element.h"
#include "next_definition.h"
#include "orlith.h"
#include "plain_name.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The path library's interface, after the C++ headers: it defines macros of
// its own (its traced fopen and fclose among them), which the front does not
// use.
#include <kpathsea/kpathsea.h>
#undef fopen
#undef fclose

namespace orlith::front {
namespace {

using kinds::FileKind;

// ---------------------------------------------------------------------------
// What the front leaves to the path library
// ---------------------------------------------------------------------------

// The path library's definition of FUNCTION, looked up once.
template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(next_definition(name));
}

#define NEXT(function)                                                                          \
    ([] {                                                                                       \
        static const auto found = next<decltype(&(function))>(#function);                       \
        return found;                                                                           \
    }())

// The default instance, as the program sees it.
kpathsea default_instance()
{
    static kpathsea *where = static_cast<kpathsea *>(program_datum("kpse_def"));
    return where ? *where : nullptr;
}

// ---------------------------------------------------------------------------
// The installation
// ---------------------------------------------------------------------------

std::optional<std::string> store_value(const char *section, const char *name,
                                       unsigned int capacity)
{
    std::vector<char> buffer(capacity);
    const char *got = get_cfg_value(section, name, buffer.data(), capacity, nullptr);
    if (!got)
        return std::nullopt;
    return std::string(got);
}

bool debugging()
{
    static const bool on = [] {
        const auto value = store_value("orlith", "debug", ORLITH_PATH_BUFFER);
        return value && ascii::equal_ignoring_case(*value, "true"); // as the library reads it
    }();
    return on;
}

void say(const char *format, const char *name, const char *what)
{
    if (debugging())
        std::fprintf(stderr, format, name, what);
}

const std::string &root_directory()
{
    static const std::string root = [] {
        std::string value = store_value("Orlith", "Root Directory", ORLITH_PATH_BUFFER).value_or("");
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        return value;
    }();
    return root;
}

// The formats' search path: the one the launcher judged (the directories
// of "Format Dirs" that nobody else can write to, this user's own format
// directory first), handed over in ORLITH_FORMAT_DIRS.  TeX runs what a
// format holds, so without it no format is the front's to find.
std::optional<std::string> format_dirs()
{
    const char *judged = std::getenv("ORLITH_FORMAT_DIRS");
    if (!judged)
        return std::nullopt;
    return std::string(judged);
}

// The store's search path of each kind, read once per process.
const std::string *kind_path(const FileKind &kind)
{
    static std::optional<std::string> paths[std::size(kinds::file_kinds)];
    static bool read[std::size(kinds::file_kinds)];
    const std::size_t row = static_cast<std::size_t>(&kind - kinds::file_kinds);
    if (!read[row]) {
        read[row] = true;
        paths[row] = kind.maker == kinds::Maker::format
                         ? format_dirs()
                         : store_value(kind.section, kind.value, ORLITH_SEARCH_PATH_BUFFER);
        if (paths[row] && paths[row]->find_first_not_of("; \t") == std::string::npos)
            paths[row].reset();
    }
    return paths[row] ? &*paths[row] : nullptr;
}

std::vector<std::string> path_elements(const std::string &path)
{
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            elements.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return elements;
}

// Whether a miss in ELEMENT would cost a walk that the database saves: an
// element with "//" below the installation's root, every directory of
// which the database lists.  A single directory (the current one, where the
// generators put what they make) costs one look at the disk per name and
// is always looked at, so that a file made since the database was made is
// found there.
bool covered_by_database(std::string_view element)
{
    const std::string &root = root_directory();
    return !root.empty() && element.size() > root.size() && element.starts_with(root) &&
           element[root.size()] == '/' && element.find("//") != std::string_view::npos;
}

// Whether ELEMENT lies in one of TeX Live's trees, which orlith-setup links
// below ROOT/texlive.  TeX Live answers those from its ls-R files alone and
// never walks them, whatever the caller asks (its "!!" rule); the database
// stands for ls-R here, refreshed when TeX Live's packages change, so a
// miss there costs no walk either.
bool in_texlive_tree(std::string_view element)
{
    const std::string &root = root_directory();
    constexpr std::string_view trees = "/texlive/";
    return !root.empty() && element.starts_with(root) &&
           element.substr(root.size()).starts_with(trees);
}

// ---------------------------------------------------------------------------
// The names tried and the search along the path
// ---------------------------------------------------------------------------

std::vector<std::string> names_to_try(const std::string &name, const FileKind &kind)
{
    if (kinds::has_kind_suffix(name, kind))
        return {name};
    return kinds::with_appended_suffixes(name, kind);
}

bool is_explicit(std::string_view name)
{
    return name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
}

// ELEMENT joined with the directory part of NAME, and NAME's last
// component: "tex/latex/x.sty" along "D//" is x.sty along "D//tex/latex".
struct Place {
    std::string element;
    std::string name;
};

Place place_of(const std::string &element, const std::string &name)
{
    const auto slash = name.rfind('/');
    if (slash == std::string::npos)
        return {element, name};
    std::string joined = element;
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name.substr(0, slash);
    return {joined, name.substr(slash + 1)};
}

// A directory that is not there holds nothing: the part of ELEMENT before
// its "//" (the user's own tree before it is made, say) is looked at once
// per process, not once per name asked for.
bool head_exists(const std::string &element)
{
    static std::unordered_map<std::string, bool> known;
    const auto doubled = element.find("//");
    if (doubled == std::string::npos)
        return true;
    std::string head = element.substr(0, doubled);
    if (home::is_home_element(head))
        head = home::in_home_directory(head, get_home_directory(nullptr));
    else if (auto cache = sys::cache_expanded(head))
        head = std::move(*cache);
    const auto [entry, added] = known.try_emplace(head, true);
    if (added && !head.empty())
        entry->second = sys::path_exists(head.c_str());
    return entry->second;
}

enum class Pass { without_walk, with_walk };

// Whether the database turned out unusable (none, or a broken one): then
// every directory is searched on the disk in the first pass.
bool database_unusable = false;

// A file found where generated files live (the user's cache, ROOT/var) that
// another user could have made or changed is passed over.
std::optional<std::string> if_usable(const char *found)
{
    if (!sys::usable_generated_file(root_directory(), found, debugging()))
        return std::nullopt;
    return std::string(found);
}

// NAME in the directory ELEMENT (with "//", below it).  The first pass asks
// the database for a directory it covers and searches any other on the
// disk; the second walks the covered ones, which only it may do.
std::optional<std::string> find_at(const std::string &element, const std::string &name, Pass pass)
{
    const Place place = place_of(element, name);
    if (place.name.empty())
        return std::nullopt;
    const bool covered = covered_by_database(place.element) && !database_unusable;
    char result[ORLITH_PATH_BUFFER];
    if (pass == Pass::without_walk && covered) {
        const int listed = find_listed_file(place.name.c_str(), place.element.c_str(), result);
        if (listed >= 0)
            return listed == 1 ? if_usable(result) : std::nullopt;
        database_unusable = true;
    } else if (pass == Pass::with_walk && (!covered || in_texlive_tree(place.element))) {
        return std::nullopt; // searched on the disk in the first pass, or never walked
    }
    if (!covered && !head_exists(place.element))
        return std::nullopt;
    if (find_file(place.name.c_str(), place.element.c_str(), result))
        return if_usable(result);
    return std::nullopt;
}

std::optional<std::string> find_along(const std::vector<std::string> &elements,
                                      const std::vector<std::string> &names, Pass pass)
{
    for (const auto &element : elements)
        for (const auto &name : names)
            if (auto found = find_at(element, name, pass))
                return found;
    return std::nullopt;
}

// The first pass along the whole path, then, when the file must exist, the
// second: the database's answer anywhere along the path comes before a walk.
std::optional<std::string> search_elements(const std::vector<std::string> &elements,
                                  const std::vector<std::string> &names, bool must_exist)
{
    if (auto found = find_along(elements, names, Pass::without_walk))
        return found;
    if (!must_exist)
        return std::nullopt;
    return find_along(elements, names, Pass::with_walk);
}

// ---------------------------------------------------------------------------
// Files made on demand
// ---------------------------------------------------------------------------

// Only a plain name reaches a generator: the name comes from a document.
using names::is_plain_name;

std::string without_suffix(std::string name, std::string_view suffix)
{
    if (kinds::ends_with(name, suffix) && name.size() > suffix.size())
        name.resize(name.size() - suffix.size());
    return name;
}

// Runs the installation's hook PROGRAM (the launcher under a hook's name,
// which picks the generator's arguments as for TeX Live's own requests); its
// answer on standard output is not needed, the search that follows finds
// the file.
bool run_hook(const char *hook, std::vector<std::string> args)
{
    const std::string program = sys::program_path(root_directory(), hook);
    args.insert(args.begin(), program);
    return sys::run_program(program, args, {sys::OutputTarget::Kind::null_device, {}}) == 0;
}

// Said whatever the debug switch says, as TeX Live's path library says it
// runs a script: a file made on demand takes a while.
void making(const std::string &file, const char *generator)
{
    std::fprintf(stderr, "orlith-kpathsea: making %s with %s\n", file.c_str(), generator);
}

// The library's TFM opener makes a missing TFM file with Kilnmetric.  Its
// progress goes to standard error: the program's standard output may be
// its product.
bool make_metric(const std::string &name)
{
    const std::string font = without_suffix(name, ".tfm");
    if (!is_plain_name(font))
        return false;
    making(font + ".tfm", "Kilnmetric");
    pcv_file file{};
    {
        const sys::StandardOutputToError aside;
        if (!olopentfmfil(&file, (font + ".tfm").c_str()))
            return false;
    }
    (void)std::fclose(file.stream); // opened for reading: nothing to lose
    return true;
}

bool make_format(const std::string &name)
{
    const std::string format = without_suffix(name, ".fmt");
    if (!is_plain_name(format))
        return false;
    making(format + ".fmt", "Kilndump");
    return run_hook("mktexfmt", {format + ".fmt"});
}

bool may_make(kpathsea kpse, kpse_file_format_type format, const FileKind &kind)
{
    return kind.maker != kinds::Maker::none && kpse->format_info[format].program_enabled_p;
}

bool make(const std::string &name, const FileKind &kind)
{
    switch (kind.maker) {
    case kinds::Maker::metric: return make_metric(name);
    case kinds::Maker::format: return make_format(name);
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// A look-up
// ---------------------------------------------------------------------------

// The row of the table that answers FORMAT, with the store's path for it;
// null when the path library is to answer.
struct Answerer {
    const FileKind *kind;
    const std::string *path;
};

std::optional<Answerer> answerer_for(kpathsea kpse, const char *name, kpse_file_format_type format)
{
    if (!kpse || !name || format < 0 || format >= kpse_last_format)
        return std::nullopt;
    if (!kpse->format_info[format].type)
        NEXT(kpathsea_init_format)(kpse, format);
    const char *type = kpse->format_info[format].type;
    const FileKind *kind = type ? kinds::kind_for_texlive(type) : nullptr;
    if (!kind || kind->maker == kinds::Maker::glyph) {
        say("kpathsea front: %s (%s) goes to kpathsea: the table of kinds has no row for it\n",
            name, type ? type : "?");
        return std::nullopt;
    }
    const std::string *path = kind_path(*kind);
    if (!path) {
        say("kpathsea front: %s (%s) goes to kpathsea: the store names no path for it\n", name,
            type);
        return std::nullopt;
    }
    return Answerer{kind, path};
}

std::optional<std::string> explicit_file(kpathsea kpse, const std::vector<std::string> &names)
{
    for (const auto &name : names)
        if (NEXT(kpathsea_readable_file)(kpse, const_cast<char *>(name.c_str())))
            return name;
    return std::nullopt;
}

std::optional<std::string> look_up(kpathsea kpse, const std::string &name, const Answerer &answerer,
                                   kpse_file_format_type format, bool must_exist)
{
    const auto names = names_to_try(name, *answerer.kind);
    if (is_explicit(name))
        return explicit_file(kpse, names);
    const auto elements = path_elements(*answerer.path);
    if (auto found = search_elements(elements, names, must_exist))
        return found;
    if (must_exist && may_make(kpse, format, *answerer.kind) && make(name, *answerer.kind))
        return search_elements(elements, names, true);
    return std::nullopt;
}

char *copy_for_caller(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The front's answer, or the path library's where the front has none to
// give.  A look-up that the front answers and does not find is not asked
// again behind it: the answer is the installation's.
char *find_file_answer(kpathsea kpse, const char *name, kpse_file_format_type format,
                       boolean must_exist, bool &answered)
{
    answered = false;
    const auto answerer = answerer_for(kpse, name, format);
    if (!answerer)
        return nullptr;
    answered = true;
    try {
        const auto found = look_up(kpse, name, *answerer, format, must_exist != 0);
        say("kpathsea front: %s -> %s\n", name, found ? found->c_str() : "not found");
        return found ? copy_for_caller(*found) : nullptr;
    } catch (...) {
        answered = false; // out of memory: the path library tries
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Glyphs
// ---------------------------------------------------------------------------

std::string variable(kpathsea kpse, const char *name)
{
    char *value = NEXT(kpathsea_var_value)(kpse, name);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

std::optional<std::string> find_pk(const char *font, const std::string &mode, unsigned dpi)
{
    char result[ORLITH_PATH_BUFFER];
    if (find_pk_file(font, mode.empty() ? nullptr : mode.c_str(), static_cast<int32_t>(dpi), result))
        return std::string(result);
    return std::nullopt;
}

// The resolutions near DPI that count as DPI (the DVI standard's tolerance,
// as the path library judges it), DPI itself first.
std::vector<unsigned> resolutions_near(kpathsea kpse, unsigned dpi)
{
    std::vector<unsigned> near{dpi};
    for (unsigned step = 1; step <= dpi / 500 + 1 && step < dpi; ++step)
        for (const unsigned other : {dpi - step, dpi + step})
            if (NEXT(kpathsea_bitmap_tolerance)(kpse, other, dpi))
                near.push_back(other);
    return near;
}

bool make_glyph(const char *font, const std::string &mode, unsigned base, unsigned dpi)
{
    if (!is_plain_name(font) || base == 0)
        return false;
    // The magnification as a METAFONT expression that is exactly DPI/BASE.
    const std::string magnification =
        std::to_string(dpi / base) + "+" + std::to_string(dpi % base) + "/" + std::to_string(base);
    std::vector<std::string> args{"--dpi", std::to_string(dpi), "--bdpi", std::to_string(base),
                                  "--mag", magnification};
    if (!mode.empty())
        args.insert(args.end(), {"--mfmode", mode});
    args.emplace_back(font);
    making(std::string(font) + " at " + std::to_string(dpi) + " dpi" +
               (mode.empty() ? "" : " for " + mode),
           "Kilnglyph");
    return run_hook("mktexpk", args);
}

char *find_glyph_answer(kpathsea kpse, const char *font, unsigned dpi, kpse_file_format_type format,
                        kpse_glyph_file_type *glyph_file, bool &answered)
{
    answered = false;
    // Only PK fonts are the installation's: a request for any glyph format
    // is answered with one.
    if (!kpse || !font || (format != kpse_pk_format && format != kpse_any_glyph_format))
        return nullptr;
    format = kpse_pk_format;
    if (!kpse->format_info[format].type)
        NEXT(kpathsea_init_format)(kpse, format);
    const FileKind *kind = kinds::kind_named("pk");
    if (!kind || !kind_path(*kind)) {
        say("kpathsea front: %s (%s) goes to kpathsea: the store names no path for it\n", font,
            "pk");
        return nullptr;
    }
    answered = true;
    try {
        const std::string mode = variable(kpse, "MAKETEX_MODE");
        std::optional<std::string> found;
        unsigned found_dpi = dpi;
        for (const unsigned near : resolutions_near(kpse, dpi))
            if ((found = find_pk(font, mode, near))) {
                found_dpi = near;
                break;
            }
        kpse_glyph_source_type source = kpse_glyph_source_normal;
        if (!found && kpse->format_info[format].program_enabled_p) {
            const std::string base_text = variable(kpse, "MAKETEX_BASE_DPI");
            const unsigned base = base_text.empty() ? dpi : static_cast<unsigned>(std::atoi(base_text.c_str()));
            if (make_glyph(font, mode, base, dpi) && (found = find_pk(font, mode, dpi)))
                source = kpse_glyph_source_maketex;
        }
        say("kpathsea front: %s -> %s\n", font, found ? found->c_str() : "not found");
        if (!found)
            return nullptr;
        if (glyph_file) {
            glyph_file->name = font;
            glyph_file->dpi = found_dpi;
            glyph_file->format = format;
            glyph_file->source = source;
        }
        return copy_for_caller(*found);
    } catch (...) {
        answered = false;
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// A path the program names itself
// ---------------------------------------------------------------------------

// A path in TeX Live's form (':' between directories, already expanded) in
// the store's, when the front can answer along it: some directory of it
// lies below the root, and none is one of the path library's own forms
// ("!!" for its databases alone, variables and braces left unexpanded).
std::optional<std::vector<std::string>> own_elements(const char *path)
{
    if (!path)
        return std::nullopt;
    std::vector<std::string> elements;
    bool any_covered = false;
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const std::string element(rest.substr(0, colon));
        if (element.starts_with("!!") || element.find_first_of("${}") != std::string::npos)
            return std::nullopt;
        if (!element.empty()) {
            any_covered = any_covered || covered_by_database(element);
            elements.push_back(element);
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (!any_covered)
        return std::nullopt;
    return elements;
}

char *path_search_answer(kpathsea kpse, const char *path, const char *name, boolean must_exist,
                         bool &answered)
{
    answered = false;
    if (!kpse || !name || !*name)
        return nullptr;
    try {
        const auto elements = own_elements(path);
        if (!elements)
            return nullptr;
        answered = true;
        const std::vector<std::string> names{name};
        const auto found =
            is_explicit(name) ? explicit_file(kpse, names) : search_elements(*elements, names, must_exist);
        say("kpathsea front: %s -> %s\n", name, found ? found->c_str() : "not found");
        return found ? copy_for_caller(*found) : nullptr;
    } catch (...) {
        answered = false;
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

// What the launcher added to LD_PRELOAD and LD_LIBRARY_PATH to load the
// front into the one program it starts is taken off again here, so that
// whatever that program starts is started without it: a TeX Live program
// among them comes through the launcher again, and the rest (shells, the
// generators' steps, which set up their own searches) owe the front
// nothing.
void take_off(const char *variable, const char *added)
{
    const char *value = std::getenv(variable);
    if (!value)
        return;
    const std::string_view text(value), prefix(added);
    if (text == prefix)
        sys::unset_environment(variable);
    else if (text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == ':')
        sys::set_environment(variable, std::string(text.substr(prefix.size() + 1)).c_str());
}

__attribute__((constructor)) void leave_children_alone()
{
    for (const auto &[variable, record] : {std::pair{"LD_PRELOAD", "ORLITH_FRONT_PRELOAD"},
                                           std::pair{"LD_LIBRARY_PATH", "ORLITH_FRONT_DIRECTORY"}}) {
        const char *added = std::getenv(record);
        if (!added)
            continue;
        const std::string copy = added;
        sys::unset_environment(record);
        take_off(variable, copy.c_str());
    }
}

} // namespace
} // namespace orlith::front

using namespace orlith::front;

// ---------------------------------------------------------------------------
// The entry points the programs call
// ---------------------------------------------------------------------------

extern "C" {

__attribute__((visibility("default"))) string kpathsea_find_file(kpathsea kpse, const_string name,
                                                                  kpse_file_format_type format,
                                                                  boolean must_exist)
{
    bool answered;
    char *found = find_file_answer(kpse, name, format, must_exist, answered);
    return answered ? found : NEXT(kpathsea_find_file)(kpse, name, format, must_exist);
}

__attribute__((visibility("default"))) string kpse_find_file(const_string name,
                                                              kpse_file_format_type format,
                                                              boolean must_exist)
{
    return kpathsea_find_file(default_instance(), name, format, must_exist);
}

// All answers (kpsewhich -all) stay with the path library: the database
// gives the first.
__attribute__((visibility("default"))) string *
kpathsea_find_file_generic(kpathsea kpse, const_string name, kpse_file_format_type format,
                           boolean must_exist, boolean all)
{
    if (!all) {
        bool answered;
        char *found = find_file_answer(kpse, name, format, must_exist, answered);
        if (answered) {
            auto *list = static_cast<string *>(std::malloc(2 * sizeof(string)));
            if (list) {
                list[0] = found;
                list[1] = nullptr;
                return list;
            }
            std::free(found);
        }
    }
    return NEXT(kpathsea_find_file_generic)(kpse, name, format, must_exist, all);
}

__attribute__((visibility("default"))) string *
kpse_find_file_generic(const_string name, kpse_file_format_type format, boolean must_exist,
                       boolean all)
{
    return kpathsea_find_file_generic(default_instance(), name, format, must_exist, all);
}

// A file the front finds is opened here; one it cannot find is left to the
// path library, whose message and exit the program expects.
__attribute__((visibility("default"))) FILE *kpathsea_open_file(kpathsea kpse, const_string name,
                                                                 kpse_file_format_type format)
{
    bool answered;
    char *found = find_file_answer(kpse, name, format, true, answered);
    if (found) {
        FILE *stream = std::fopen(found, kpse->format_info[format].binmode ? "rb" : "r");
        std::free(found);
        if (stream)
            return stream;
    }
    return NEXT(kpathsea_open_file)(kpse, name, format);
}

__attribute__((visibility("default"))) FILE *kpse_open_file(const_string name,
                                                             kpse_file_format_type format)
{
    return kpathsea_open_file(default_instance(), name, format);
}

__attribute__((visibility("default"))) string kpathsea_find_glyph(kpathsea kpse,
                                                                   const_string font_name,
                                                                   unsigned dpi,
                                                                   kpse_file_format_type format,
                                                                   kpse_glyph_file_type *glyph_file)
{
    bool answered;
    char *found = find_glyph_answer(kpse, font_name, dpi, format, glyph_file, answered);
    return answered ? found : NEXT(kpathsea_find_glyph)(kpse, font_name, dpi, format, glyph_file);
}

__attribute__((visibility("default"))) string kpse_find_glyph(const_string font_name, unsigned dpi,
                                                               kpse_file_format_type format,
                                                               kpse_glyph_file_type *glyph_file)
{
    return kpathsea_find_glyph(default_instance(), font_name, dpi, format, glyph_file);
}

__attribute__((visibility("default"))) string kpathsea_path_search(kpathsea kpse,
                                                                    const_string path,
                                                                    const_string name,
                                                                    boolean must_exist)
{
    bool answered;
    char *found = path_search_answer(kpse, path, name, must_exist, answered);
    return answered ? found : NEXT(kpathsea_path_search)(kpse, path, name, must_exist);
}

__attribute__((visibility("default"))) string kpse_path_search(const_string path,
                                                                const_string name,
                                                                boolean must_exist)
{
    return kpathsea_path_search(default_instance(), path, name, must_exist);
}

} // extern "C"
