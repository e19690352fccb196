// installation.cpp - the installation as the front reads it: the store's
// values, the root, the debug switch, the store's path of each kind.
#include "ascii.h"
#include "fndb_format.h"
#include "home_element.h"
#include "orlith.h"
#include "platform.h"
#include "texlive_listings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

namespace orlith::front {
namespace {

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

} // namespace

// The default instance, as the program sees it.
kpathsea default_instance()
{
    static kpathsea *where = static_cast<kpathsea *>(program_datum("kpse_def"));
    return where ? *where : nullptr;
}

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

namespace {

// TeX Live's trees as orlith-setup links them below ROOT/texlive: the
// directory each link names, and the link.
struct LinkedTree {
    std::string directory;
    std::string link;
};

const std::vector<LinkedTree> &linked_trees()
{
    static const std::vector<LinkedTree> trees = [] {
        std::vector<LinkedTree> found;
        if (root_directory().empty())
            return found;
        const std::string links = root_directory() + "/texlive";
        sys::DirectoryListing entries(links);
        sys::DirectoryEntry entry;
        while (entries.next(entry)) {
            const std::string link = links + "/" + entry.name;
            if (const auto directory = sys::canonical_path(link.c_str()))
                found.push_back({*directory, link});
        }
        return found;
    }();
    return trees;
}

} // namespace

namespace {

// The sizes of TeX Live's listings kept beside the database, by tree;
// nothing when there are none to read (a database made before they were
// kept, or none at all).
std::optional<std::map<std::string, std::uint64_t>> kept_listings()
{
    const std::string path = root_directory() + "/" + std::string(fndb::database_below_root) +
                             std::string(listings::file_suffix);
    const sys::UniqueFile file(sys::open_stream(path.c_str(), true, true, "rb"));
    if (!file)
        return std::nullopt;
    std::string text(listings::largest_file, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    return listings::parse(text);
}

} // namespace

// An administrator who adds files to a TeX Live tree (TEXMFLOCAL, say)
// registers them with TeX Live's mktexlsr, which writes the tree's ls-R
// again; the installation's database knows them from the next orlith-mkfndb
// on.  Until then a name the database misses in that tree may be in that
// listing.  Judged once per process, on the first miss: a file of a few
// lines and a status call per tree.
std::optional<std::string> texlive_directory_listed_anew(std::string_view element)
{
    static const std::vector<const LinkedTree *> listed_anew = [] {
        std::vector<const LinkedTree *> anew;
        const auto kept = root_directory().empty() ? std::nullopt : kept_listings();
        if (!kept)
            return anew;
        for (const auto &tree : linked_trees()) {
            const std::string name = tree.link.substr(tree.link.rfind('/') + 1);
            const std::string listing = tree.link + "/" + std::string(listings::listing_name);
            const auto status = sys::file_status(listing.c_str());
            if (!status || status->is_directory)
                continue;
            const auto was = kept->find(name);
            if (was != kept->end() && was->second == status->size)
                continue;
            say("kpathsea front: %s was listed anew after %s was made: what the database "
                "misses there is looked up in the listing\n",
                listing.c_str(), std::string(fndb::database_below_root).c_str());
            anew.push_back(&tree);
        }
        return anew;
    }();
    for (const LinkedTree *tree : listed_anew)
        if (search_path::below_directory(element, tree->link))
            return tree->directory + std::string(element.substr(tree->link.size()));
    return std::nullopt;
}

namespace {

// ELEMENT, when it lies in one of TeX Live's trees, named through the
// tree's link below the root, where the database lists it.
std::optional<std::string> through_link(std::string_view element)
{
    if (!element.starts_with('/') || below_root(element))
        return std::nullopt;
    for (const auto &tree : linked_trees()) {
        if (search_path::in_directory(element, tree.directory))
            return tree.link + std::string(element.substr(tree.directory.size()));
    }
    return std::nullopt;
}

// Why the front cannot answer along ELEMENT of a path in TeX Live's form,
// or null: "!!" outside TeX Live's trees (the ls-R file of another tree),
// a variable or braces the path library left unexpanded, another user's
// home directory.
const char *foreign_form(std::string_view element)
{
    if (element.starts_with("!!"))
        return "an element for the ls-R file of a tree the database does not list (!!)";
    if (element.find_first_of("${}") != std::string_view::npos)
        return "an unexpanded variable or braces";
    if (element.starts_with('~') && element.size() > 1 && element[1] != '/')
        return "another user's home directory";
    return nullptr;
}

// The path library reads a run of three or more slashes as "//" (its
// paths make them: "$TEXMF/tex/{latex,}//" gives "tex///"); so does the
// front, which hands "//" alone to the library.
void collapse_slash_runs(std::string &element)
{
    for (auto run = element.find("///"); run != std::string::npos; run = element.find("///", run))
        element.erase(run, 1);
}

} // namespace

// An element in one of TeX Live's trees, "!!" (its ls-R file alone) or not,
// is searched through the tree's link: the database stands for TeX Live's
// ls-R files, and the front treats those trees as TeX Live treats its
// system trees (never walked).
std::optional<std::vector<std::string>> texlive_path_elements(const char *path, const char *&why)
{
    if (!path)
        return std::nullopt;
    auto elements = search_path::elements_of(path, search_path::texlive_separator,
                                             search_path::EmptyElements::dropped);
    for (auto &element : elements) {
        collapse_slash_runs(element);
        const std::string_view plain =
            std::string_view(element).substr(element.starts_with("!!") ? 2 : 0);
        if (auto linked = through_link(plain)) {
            element = std::move(*linked);
            continue;
        }
        if ((why = foreign_form(element)))
            return std::nullopt;
        if (home::is_home_element(element))
            element = home::in_home_directory(element, get_home_directory(nullptr));
    }
    return elements;
}

const std::vector<std::string> *search_path(kpathsea kpse, kpse_file_format_type format,
                                            const FileKind *kind, const char *&why)
{
    struct Cached {
        kpathsea kpse = nullptr;
        std::optional<std::vector<std::string>> elements;
        const char *why = nullptr;
    };
    static Cached cache[kpse_last_format];
    Cached &entry = cache[format];
    if (entry.kpse != kpse) {
        entry.kpse = kpse;
        entry.why = "the store names no path for it";
        if (kind && kind->maker == kinds::Maker::format) {
            if (const auto dirs = format_dirs())
                entry.elements = search_path::store_elements(*dirs);
        } else {
            // The path the path library made of the variables (the user's,
            // the store's that the launcher set), as it would search it.
            entry.elements = texlive_path_elements(kpse->format_info[format].path, entry.why);
        }
        if (entry.elements && entry.elements->empty())
            entry.elements.reset();
    }
    why = entry.why;
    return entry.elements ? &*entry.elements : nullptr;
}

bool below_root(std::string_view element)
{
    return search_path::in_directory(element, root_directory());
}

// Whether a miss in ELEMENT would cost a walk that the database saves: an
// element with "//" below the installation's root, every directory of
// which the database lists.  A single directory (the current one, where the
// generators put what they make) costs one look at the disk per name and
// is always looked at, so that a file made since the database was made is
// found there.
bool covered_by_database(std::string_view element)
{
    return search_path::below_directory(element, root_directory()) &&
           element.find("//") != std::string_view::npos;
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

} // namespace orlith::front
