// fuzz_fndb_reader - the file name database reader and the searches in what
// it loads.
//
// The input is a texmf.fndb.  Optionally, after a line holding only "%%"
// (which cannot end a well-formed database record early: the reader ignores
// what follows the root's record), further lines are search candidates.
//
// What must hold for every input:
// - the reader never crashes, whatever the counts, lengths and bytes, and
//   takes or refuses a text alike whether it lists the file names or leaves
//   them in the text;
// - a loaded tree answers every search without crashing, writes results
//   that fit the 260-byte result buffer, and gives back every handle it took;
// - the index and the scan (of the listed names and of the text), whenever
//   they answer, give exactly the walk's answer;
// - on a well-formed tree (names in the name order, no two equal, no
//   separators in names) every path a search reports is found again by a
//   lookup of that path.
#include "fndb_database.h"
#include "fndb_format.h"
#include "fndb_tree.h"
#include "orlith.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace orlith::fndb;

namespace {

constexpr std::string_view root_directory = "/texmf/root";

// How many candidates one input searches: those made from the tree's names,
// then the input's own lines.  fuzz_fndb_search takes a few of each, for
// many more inputs per second.
#ifdef ORLITH_FUZZ_FEW_CANDIDATES
constexpr std::size_t derived_limit = 6, candidate_limit = 12;
#else
constexpr std::size_t derived_limit = 100, candidate_limit = 200;
#endif

[[noreturn]] void fault(const char *what, std::string_view candidate)
{
    std::fprintf(stderr, "fuzz_fndb_reader: %s for candidate '%.*s'\n", what,
                 static_cast<int>(candidate.size()), candidate.data());
    std::abort();
}

bool has_separator(std::string_view s)
{
    return s.find_first_of("/\\") != std::string_view::npos;
}

// Names in the name order, none equal to its neighbour, none holding a
// separator: the trees the format describes.
bool well_formed(const FndbTree &tree)
{
    for (std::uint32_t n = 0; n < tree.node_count(); ++n) {
        const fndb_node &node = tree.node(n);
        for (std::uint32_t i = 0; i < node.subdirectory_count; ++i) {
            const std::uint32_t child = node.subdirectories + i;
            if (tree.name(child).empty() || has_separator(tree.name(child)))
                return false;
            if (i > 0 && compare_names(tree.name(child - 1), tree.name(child)) >= 0)
                return false;
        }
        for (std::uint32_t i = 0; i < node.file_count; ++i) {
            const std::string_view file = tree.file_name(node.files + i);
            if (file.empty() || has_separator(file))
                return false;
            if (i > 0 && compare_names(tree.file_name(node.files + i - 1), file) >= 0)
                return false;
        }
    }
    return true;
}

// The path of NODE below the root, "" for the root.
std::string relative_path_of(const FndbTree &tree, std::uint32_t node)
{
    std::vector<std::string_view> names;
    for (std::uint32_t n = node; n != FndbTree::root; n = tree.node(n).parent)
        names.push_back(tree.name(n));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path.append(*it);
    }
    return path;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Candidates of the forms the library builds from search path elements,
// made from the names the tree holds.
std::vector<std::string> derived_candidates(const FndbTree &tree)
{
    std::vector<std::string> out;
    // Made in order until there are enough.
    const auto full = [&] { return out.size() >= derived_limit; };
    const std::string root(root_directory);
    const std::uint32_t files = tree.file_name_count();
    const std::uint32_t nodes = tree.node_count();
    const std::uint32_t file_step = std::max<std::uint32_t>(1, files / 6);
    const std::uint32_t node_step = std::max<std::uint32_t>(1, nodes / 4);
    for (std::uint32_t f = 0; f < files && !full(); f += file_step) {
        const std::string file(tree.file_name(f));
        out.push_back(root + "//" + file);
        out.push_back("//" + file);
        out.push_back(upper(root) + "//" + upper(file));
        out.push_back("\\texmf\\root//" + file); // the other separator: not under the root
        out.push_back(root + "x//" + file);      // a sibling of the root
        for (std::uint32_t n = 0; n < nodes && !full(); n += node_step) {
            const std::string rel = relative_path_of(tree, n);
            const std::string name(n == FndbTree::root ? "" : tree.name(n));
            out.push_back(rel + "//" + file);
            out.push_back(root + "/" + rel + "//" + file);
            out.push_back(name + "//" + file);
            out.push_back(root + "//" + name + "/" + file);        // the walk alone
            out.push_back(root + "//" + name + "//" + file);       // the walk alone
            out.push_back(root + "/" + rel + "/" + file);          // a plain lookup
            out.push_back(rel + "/" + file);
        }
    }
    return out;
}

struct Answer {
    int found = 0;
    std::string path;
};

Answer answer_of(int found, const char *result)
{
    Answer a;
    a.found = found;
    if (found) {
        const void *end = std::memchr(result, '\0', ORLITH_PATH_BUFFER);
        if (!end)
            fault("result without a terminator in the buffer", "");
        a.path = result;
    }
    return a;
}

void check_candidate(FndbDatabase &walked, FndbDatabase &indexed, FndbDatabase &in_text,
                     bool sound, std::string_view candidate)
{
    // Every level of the pattern multiplies the walk; the library's own
    // search paths seldom have more than two.
    std::size_t markers = 0;
    for (std::size_t at = candidate.find("//"); at != std::string_view::npos;
         at = candidate.find("//", at + 2))
        ++markers;
    if (markers > 3)
        return;

    char result[ORLITH_PATH_BUFFER];
    if (markers == 0) {
        const int found = walked.lookup(FndbDatabase::root_handle, candidate, result);
        const Answer a = answer_of(found, result);
        if (walked.handles_in_use() != 1)
            fault("lookup kept a handle", candidate);
        if (a.found && walked.lookup(FndbDatabase::root_handle, candidate, nullptr) != 1)
            fault("lookup with and without output disagree", candidate);
        return;
    }

    std::memset(result, 'x', sizeof result);
    const Answer walk = answer_of(walked.walk_tree(candidate, result), result);
    if (walked.handles_in_use() != 1)
        fault("walk kept a handle", candidate);

    std::memset(result, 'y', sizeof result);
    if (const auto by_index = indexed.search_tree_by_index(candidate, result)) {
        const Answer index = answer_of(*by_index, result);
        if (index.found != walk.found || index.path != walk.path) {
            std::fprintf(stderr, "walk: %d '%s'\nindex: %d '%s'\n", walk.found,
                         walk.path.c_str(), index.found, index.path.c_str());
            fault("index and walk disagree", candidate);
        }
    }
    if (indexed.handles_in_use() != 1)
        fault("index search kept a handle", candidate);

    // The scan answers the first search of a process as the walk does, on
    // every tree the reader takes, in the name order or not.
    // Over the listed names and over the text, where the reader left them.
    for (FndbDatabase *scanned : {&walked, &in_text}) {
        std::memset(result, 'z', sizeof result);
        if (const auto by_scan = scanned->search_tree_by_scan(candidate, result)) {
            const Answer scan = answer_of(*by_scan, result);
            if (scan.found != walk.found || scan.path != walk.path) {
                std::fprintf(stderr, "walk: %d '%s'\nscan%s: %d '%s'\n", walk.found,
                             walk.path.c_str(), scanned == &in_text ? " of the text" : "",
                             scan.found, scan.path.c_str());
                fault("scan and walk disagree", candidate);
            }
        }
    }

    if (sound && walk.found &&
        walked.lookup(FndbDatabase::root_handle, walk.path, nullptr) != 1) {
        std::fprintf(stderr, "walk found '%s'\n", walk.path.c_str());
        fault("a path the walk reports is not in the tree", candidate);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const auto split = input.find("\n%%\n");
    const std::string database = split == std::string::npos ? input : input.substr(0, split + 1);

    FndbTree tree, pending;
    const bool loads = tree.read(database, root_directory);
    if (pending.read(database, root_directory, FndbTree::FileList::when_needed) != loads)
        fault("the reader judges the text differently when it leaves the names in it", "");
    if (!loads)
        return 0;
    if (tree.empty() || tree.root_name() != root_directory)
        fault("a loaded tree without its root", "");

    const bool sound = well_formed(tree);
    FndbTree copy = tree;
    FndbDatabase walked(std::move(tree), IndexUse::never);
    FndbDatabase indexed(std::move(copy), IndexUse::always);
    FndbDatabase in_text(std::move(pending), IndexUse::never);

    std::vector<std::string> candidates = derived_candidates(walked.tree());
    if (candidates.size() > derived_limit)
        candidates.resize(derived_limit);
    if (split != std::string::npos) {
        std::string_view rest = std::string_view(input).substr(split + 4);
        while (!rest.empty() && candidates.size() < candidate_limit) {
            const auto feed = rest.find('\n');
            candidates.emplace_back(rest.substr(0, feed));
            if (feed == std::string_view::npos)
                break;
            rest.remove_prefix(feed + 1);
        }
    }
    for (const std::string &candidate : candidates)
        check_candidate(walked, indexed, in_text, sound, candidate);
    return 0;
}
