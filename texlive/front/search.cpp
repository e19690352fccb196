// search.cpp - the names tried, the two-pass search along a path, and the
// row of the table of kinds that answers a look-up.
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

std::optional<std::string> explicit_file(kpathsea kpse, const std::vector<std::string> &names)
{
    for (const auto &name : names)
        if (NEXT(kpathsea_readable_file)(kpse, const_cast<char *>(name.c_str())))
            return name;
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

// The row of the table that answers FORMAT, with the store's path for it;
// null when the path library is to answer.
struct Answerer {
    const FileKind *kind;
    const std::vector<std::string> *elements;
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
    const char *why = nullptr;
    const auto *elements = search_path(kpse, format, *kind, why);
    if (!elements) {
        if (debugging())
            std::fprintf(stderr, "kpathsea front: %s (%s) goes to kpathsea: %s\n", name, type,
                         why);
        return std::nullopt;
    }
    return Answerer{kind, elements};
}

std::optional<std::string> look_up(kpathsea kpse, const std::string &name, const Answerer &answerer,
                                   kpse_file_format_type format, bool must_exist)
{
    const auto names = kinds::names_to_try(name, *answerer.kind);
    if (is_explicit(name))
        return explicit_file(kpse, names);
    const auto &elements = *answerer.elements;
    if (auto found = search_elements(elements, names, must_exist))
        return found;
    if (!must_exist || !may_make(kpse, format, *answerer.kind))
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

} // namespace orlith::front
