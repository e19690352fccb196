// search.cpp - the names tried, the two-pass search along a path, and the
// row of the table of kinds that answers a look-up.
//
// The path library's rules that documents rely on are kept:
// - the names tried: a name that carries one of its kind's suffixes as it
//   is; any other with each of the kind's suffixes, then as it is;
// - an absolute or explicitly relative name (/, ./, ../) is taken as it is,
//   never searched for;
// - the first answer along the path, every name tried at each directory;
// - where a directory is searched on the disk, a name that differs only in
//   case when none matches as written (disk.cpp);
// - a directory the database covers (one below the installation's root) is
//   answered from the database alone unless the caller said the file must
//   exist: only then, and only after the whole path has been asked without
//   a walk, is the disk walked.  A directory the database does not cover
//   (the current one, the user's own tree) is searched on the disk.
#include "home_element.h"
#include "orlith.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

namespace orlith::front {
namespace {

bool ends_with_one_of(std::string_view name, const_string *suffixes)
{
    for (; suffixes && *suffixes; ++suffixes)
        if (kinds::ends_with(name, *suffixes))
            return true;
    return false;
}

// The names tried for NAME of a kind the table has no row for, by the path
// library's own lists of the kind's suffixes, with its rule: a name that
// ends in none of them gets each of the first list appended, then is tried
// as it is unless the kind takes only names with a suffix.
std::vector<std::string> texlive_names_to_try(const std::string &name,
                                              const kpse_format_info_type &info)
{
    if (ends_with_one_of(name, info.suffix) || ends_with_one_of(name, info.alt_suffix))
        return {name};
    std::vector<std::string> names;
    for (const_string *suffix = info.suffix; suffix && *suffix; ++suffix)
        names.push_back(name + *suffix);
    if (!info.suffix_search_only)
        names.push_back(name);
    return names;
}

} // namespace

bool is_explicit(std::string_view name)
{
    return name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
}

namespace {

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
    return {joined(element, std::string_view(name).substr(0, slash)), name.substr(slash + 1)};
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
std::optional<std::string> if_usable(std::string found)
{
    if (!sys::usable_generated_file(root_directory(), found, debugging()))
        return std::nullopt;
    return found;
}

bool is_tree(std::string_view element)
{
    return element.find("//") != std::string_view::npos;
}

// Whether the library's answer for NAME along ELEMENT, with "//" standing
// for no directory at all, fits the buffer the library answers into.
bool fits_library_answer(const Place &place)
{
    const std::string_view element = place.element;
    const std::size_t slash = !element.empty() && element.back() != '/' ? 1 : 0;
    return element.size() + slash + place.name.size() - 1 < ORLITH_PATH_BUFFER;
}

// VALUE in PLACE for as long as this lives.
template <typename T>
class ScopedSetting {
public:
    ScopedSetting(T &place, T value) : place_(place), was_(place) { place_ = value; }
    ~ScopedSetting() { place_ = was_; }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;

private:
    T &place_;
    T was_;
};

// The instance of the path library whose look-up the front answers now (a
// program may have several: kpsewhich makes its own), and whether the front
// is asking the path library itself.
thread_local kpathsea asking_instance = nullptr;
thread_local bool path_library_asked = false;

kpathsea instance_asking()
{
    return asking_instance ? asking_instance : default_instance();
}

// A name the database misses in one of TeX Live's trees that was listed anew
// since the database was made: the path library's answer from that tree's
// listing alone ("!!"), which it reads, as on TeX Live alone; no walk.
std::optional<std::string> in_newer_texlive_listing(const Place &place)
{
    const auto directory = texlive_directory_listed_anew(place.element);
    kpathsea kpse = instance_asking();
    if (!directory || !kpse || !configuration_read(kpse))
        return std::nullopt;
    read_databases(kpse);
    const ScopedSetting asked(path_library_asked, true);
    char *found = NEXT(kpathsea_path_search)(kpse, ("!!" + *directory).c_str(), place.name.c_str(),
                                             false);
    if (!found)
        return std::nullopt;
    std::string answer(found);
    std::free(found);
    return answer;
}

// NAME in the directory ELEMENT (with "//", below it).  A single directory
// outside the database is looked at by the front itself, so that a name of
// any length is found there.  In a tree, the first pass asks the database
// for one it covers and searches any other on the disk; the second walks
// the covered ones, which only it may do.
std::optional<std::string> find_at(const std::string &element, const std::string &name, Pass pass)
{
    const Place place = place_of(element, name);
    if (place.name.empty())
        return std::nullopt;
    const bool covered = covered_by_database(place.element) && !database_unusable;
    // A tree not there holds nothing, in the database or on the disk (a
    // kind's subdirectory of TEXMFLOCAL before anything is put there).
    if (is_tree(place.element) && !head_exists(place.element))
        return std::nullopt;
    if (!covered && !is_tree(place.element)) {
        if (pass != Pass::without_walk)
            return std::nullopt;
        auto found = file_in_directory(place.element, place.name);
        return found ? if_usable(std::move(*found)) : std::nullopt;
    }
    if (!fits_library_answer(place))
        throw TooLongForTheDatabase{};
    char result[ORLITH_PATH_BUFFER];
    if (pass == Pass::without_walk && covered) {
        const int listed = find_listed_file(place.name.c_str(), place.element.c_str(), result);
        if (listed == 1)
            return if_usable(result);
        if (listed == 0)
            return in_newer_texlive_listing(place);
        database_unusable = true;
    } else if (pass == Pass::with_walk && (!covered || in_texlive_tree(place.element))) {
        return std::nullopt; // searched on the disk in the first pass, or never walked
    }
    if (find_file(place.name.c_str(), place.element.c_str(), result))
        return if_usable(result);
    return std::nullopt;
}

// Whether ELEMENT lies in this user's cache of generated files, whose names
// are the generators' own: nothing there is a user's file of another case,
// and what is found there must pass the generated files' test, which the
// search as written applies.
bool in_user_cache(std::string_view element)
{
    static const std::string cache = sys::user_cache_directory();
    return search_path::in_directory(element, cache);
}

// NAME in ELEMENT by a name that differs in case alone, in the user's
// directories that the first pass searches on the disk: never below the
// installation's root, as TeX Live never takes such a name from its own
// trees (it answers them from its ls-R files alone).
std::optional<std::string> find_folded_at(const std::string &element, const std::string &name)
{
    const Place place = place_of(element, name);
    if (place.name.empty() || below_root(place.element) || in_user_cache(place.element))
        return std::nullopt;
    if (!is_tree(place.element))
        return file_in_directory_folded(place.element, place.name);
    if (!head_exists(place.element))
        return std::nullopt;
    return file_below_folded(place.element, place.name);
}

// Each directory in turn: every name as written, then, in the first pass,
// every name by case alone.
std::optional<std::string> find_along(const std::vector<std::string> &elements,
                                      const std::vector<std::string> &names, Pass pass)
{
    for (const auto &element : elements) {
        for (const auto &name : names)
            if (auto found = find_at(element, name, pass))
                return found;
        if (pass == Pass::with_walk)
            continue;
        for (const auto &name : names)
            if (auto found = find_folded_at(element, name))
                return found;
    }
    return std::nullopt;
}

} // namespace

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

// Each name as written, else by case alone, before the next name.
std::optional<std::string> explicit_file(kpathsea kpse, const std::vector<std::string> &names)
{
    for (const auto &name : names) {
        if (NEXT(kpathsea_readable_file)(kpse, const_cast<char *>(name.c_str())))
            return name;
        if (auto folded = explicit_file_folded(name))
            return folded;
    }
    return std::nullopt;
}

char *copy_for_caller(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

namespace {

// What answers FORMAT: the row of the table for it, or none for a kind the
// table has no row for (then the path library's own suffixes and path,
// its trees read through the database), with the path searched; nothing
// when the path library is to answer.
struct Answerer {
    const FileKind *kind;
    const kpse_format_info_type *info;
    const std::vector<std::string> *elements;
};

// Kinds the front leaves to the path library whatever the table holds:
// glyphs, which go through kpse_find_glyph's own rules, and its own ls-R
// files.
bool left_to_path_library(kpse_file_format_type format, const FileKind *kind)
{
    return format == kpse_gf_format || format == kpse_pk_format ||
           format == kpse_any_glyph_format || format == kpse_db_format ||
           (kind && kind->maker == kinds::Maker::glyph);
}

std::optional<Answerer> answerer_for(kpathsea kpse, const char *name, kpse_file_format_type format)
{
    if (!kpse || !name || format < 0 || format >= kpse_last_format)
        return std::nullopt;
    if (!kpse->format_info[format].type)
        NEXT(kpathsea_init_format)(kpse, format);
    const kpse_format_info_type &info = kpse->format_info[format];
    const char *type = info.type;
    const FileKind *kind = type ? kinds::kind_for_texlive(type) : nullptr;
    if (!type || left_to_path_library(format, kind)) {
        say("kpathsea front: %s (%s) goes to kpathsea: a kind the front leaves to it\n", name,
            type ? type : "?");
        return std::nullopt;
    }
    const char *why = nullptr;
    const auto *elements = search_path(kpse, format, kind, why);
    if (!elements) {
        if (debugging())
            std::fprintf(stderr, "kpathsea front: %s (%s) goes to kpathsea: %s\n", name, type,
                         why);
        return std::nullopt;
    }
    return Answerer{kind, &info, elements};
}

std::optional<std::string> look_up(kpathsea kpse, const std::string &name, const Answerer &answerer,
                                   kpse_file_format_type format, bool must_exist)
{
    const auto names = answerer.kind ? kinds::names_to_try(name, *answerer.kind)
                                     : texlive_names_to_try(name, *answerer.info);
    if (names.empty())
        return std::nullopt;
    if (is_explicit(name))
        return explicit_file(kpse, names);
    const auto &elements = *answerer.elements;
    if (auto found = search_elements(elements, names, must_exist))
        return found;
    if (!must_exist || !answerer.kind || !may_make(kpse, format, *answerer.kind))
        return std::nullopt;
    if (auto taken = metric_without_source(name, *answerer.kind))
        return taken;
    if (make(name, *answerer.kind))
        return search_elements(elements, names, true);
    return std::nullopt;
}

} // namespace

// The front's answer, or the path library's where the front has none to
// give.  A look-up that the front answers and does not find is not asked
// again behind it: the answer is the installation's.
bool asking_path_library()
{
    return path_library_asked;
}

char *find_file_answer(kpathsea kpse, const char *name, kpse_file_format_type format,
                       boolean must_exist, bool &answered)
{
    answered = false;
    if (asking_path_library())
        return nullptr;
    const auto answerer = answerer_for(kpse, name, format);
    if (!answerer)
        return nullptr;
    answered = true;
    const ScopedSetting asking(asking_instance, kpse);
    try {
        const auto found = look_up(kpse, name, *answerer, format, must_exist != 0);
        say("kpathsea front: %s -> %s\n", name, found ? found->c_str() : "not found");
        return found ? copy_for_caller(*found) : nullptr;
    } catch (const TooLongForTheDatabase &) {
        say("kpathsea front: %s goes to kpathsea: %s\n", name, "longer than the database's answers");
        answered = false;
        return nullptr;
    } catch (...) {
        answered = false; // out of memory: the path library tries
        return nullptr;
    }
}

} // namespace orlith::front
