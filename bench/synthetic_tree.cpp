// synthetic_tree.cpp - planning and creating the benchmark tree.
#include "synthetic_tree.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace orlith::bench {
namespace {

namespace fs = std::filesystem;

// Builds the benchmark tree in two stages: a plan held in memory, then empty files on disk. The
// planner's area methods compose names from the word tables and a seeded generator and pass them
// through file() and directory(), which number the directories and drop duplicates. The finished
// plan serves both the creation of the tree and the sampling of names to look up. The areas share
// one generator, so the order of tables, calls and draws is part of the result: one added draw
// changes what is drawn after it.
const char *const syllables[] = {
    "al",   "be",  "ca",   "de",   "fo",   "gra", "hy",   "ix",  "jo",   "ka",   "li",
    "mo",   "nu",  "op",   "pa",   "qu",   "ra",  "si",   "ta",  "ub",   "vi",   "wo",
    "xy",   "ze",  "tikz", "pgf",  "math", "fnt", "bib",  "cite", "graph", "tab", "list",
    "page", "geo", "col",  "fix",  "plot", "chem", "phys", "lin", "arr",  "ams",  "beamer",
};
const char *const foundries[] = {"public", "adobe", "urw", "bitstrea", "monotype", "arkandis",
                                 "gust",   "itc",   "linotype", "ams", "bh", "vntex", "mathpazo",
                                 "hoefler", "kp", "nowacki", "polski", "b1", "cyrillic", "greek"};
const char *const encodings[] = {"ot1", "t1", "ts1", "ly1", "qx", "t2a", "t5", "lgr", "8r", "8t"};
const char *const weights[] = {"r", "b", "bx", "m", "sb", "l"};
const char *const shapes[] = {"", "i", "o", "c", "sc"};
const char *const modes[] = {"ljfour", "cx", "nexthi", "ibmvga", "supre"};
const char *const languages[] = {
    "af", "as", "bg", "bn", "ca", "cs", "cy", "da", "de-1901", "de-1996", "el-monoton",
    "el-polyton", "en-gb", "en-us", "eo", "es", "et", "eu", "fi", "fr", "fur", "ga", "gl",
    "gu", "hi", "hr", "hsb", "hu", "hy", "ia", "id", "is", "it", "ka", "kmr", "kn", "la",
    "lt", "lv", "ml", "mn-cyrl", "mr", "mul-ethi", "nb", "nl", "nn", "oc", "or", "pa", "pl",
    "pms", "pt", "rm", "ro", "ru", "sa", "sh-cyrl", "sh-latn", "sk", "sl", "sq", "sr-cyrl",
    "sv", "ta", "te", "th", "tk", "tr", "uk", "zh-latn-pinyin"};

// Good for one plan only: plan() moves the result out, while the index and the duplicate set keep
// their old entries.
class Planner {
public:
    Planner(double scale, std::uint32_t seed) : scale_(scale), random_(seed) {}

    // Counts are cut down to whole numbers: scale 0.5 gives 3750 packages and 625 font families,
    // and a tiny scale gives none. The hyphenation files do not scale.
    TreePlan plan()
    {
        directory(""); // the root is index 0 and has the empty path
        packages(static_cast<int>(7500 * scale_));
        fonts(static_cast<int>(1250 * scale_));
        hyphenation();
        bulk("tex/context/base/mkiv", static_cast<int>(4000 * scale_), {".mkiv", ".lua", ".mkxl"});
        bulk("scripts/context/lua", static_cast<int>(400 * scale_), {".lua"});
        return std::move(plan_);
    }

private:
    // Uniform over 0 to n - 1; n must not be 0, since n - 1 would wrap round. So pick(4) == 0
    // holds one time in four, while a bare pick(3) as a condition holds two times in three.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    // Returns the index of PATH in the plan, adding the path and its missing parents at the first
    // request.
    std::uint32_t directory(const std::string &path)
    {
        const auto found = index_.find(path);
        if (found != index_.end())
            return found->second;
        // The recursion ends at the empty path, which has no parent.
        if (!path.empty()) {
            const auto slash = path.rfind('/');
            directory(slash == std::string::npos ? std::string() : path.substr(0, slash));
        }
        // Taken after the recursion, because the parents claim indices first: with only the root
        // present, "tex/latex/abc" gets 3, after "tex" (1) and "tex/latex" (2).
        const auto index = static_cast<std::uint32_t>(plan_.directories.size());
        plan_.directories.push_back(path);
        index_.emplace(path, index);
        return index;
    }

    // A name drawn twice for one directory is dropped silently, so the loops that call this give
    // upper limits, not exact counts. The directory is entered in either case.
    void file(const std::string &dir, const std::string &name)
    {
        const std::uint32_t d = directory(dir);
        if (seen_.insert(std::to_string(d) + "/" + name).second)
            plan_.files.push_back({d, name});
    }

    std::string word(int max_syllables)
    {
        std::string w;
        for (int n = 1 + static_cast<int>(pick(static_cast<std::size_t>(max_syllables))); n > 0; --n)
            w += syllables[pick(std::size(syllables))];
        return w;
    }

    // USED belongs to the caller, so words are unique within one area but may recur in another. A
    // rejected word has still used up its draws, and the loop has no limit on attempts.
    std::string unique_word(std::set<std::string> &used, int max_syllables)
    {
        for (;;) {
            std::string w = word(max_syllables);
            if (pick(5) == 0) {
                w += '-';
                w += word(1);
            }
            if (pick(7) == 0)
                w += std::to_string(pick(10));
            if (w.size() <= 30 && used.insert(w).second)
                return w;
        }
    }

    // Each package gets a .sty file, a README and a PDF; the draws decide the rest. README and the
    // numbered examples recur from package to package, which gives the database names with many
    // locations.
    void packages(int count)
    {
        std::set<std::string> used;
        for (int i = 0; i < count; ++i) {
            const std::string p = unique_word(used, 3);
            const std::string tex = "tex/latex/" + p;
            file(tex, p + ".sty");
            // None to eight companion files, two in three of them .sty.
            for (int k = static_cast<int>(pick(9)); k > 0; --k)
                file(tex, p + "-" + word(1) + (pick(3) ? ".sty" : ".def"));
            if (pick(3) == 0)
                file(tex, p + ".cfg");
            if (pick(4) == 0)
                file(tex, std::string(encodings[pick(std::size(encodings))]) + p + ".fd");
            if (pick(6) == 0)
                file(tex, p + ".cls");
            // One package in eight gets one to three subdirectories; if two draws give the same
            // word, their files share one directory.
            for (int sub = pick(8) == 0 ? 1 + static_cast<int>(pick(3)) : 0; sub > 0; --sub) {
                const std::string s = tex + "/" + word(1);
                for (int k = 1 + static_cast<int>(pick(6)); k > 0; --k)
                    file(s, p + "-" + word(2) + ".tex");
            }
            const std::string doc = "doc/latex/" + p;
            file(doc, "README");
            file(doc, p + ".pdf");
            if (pick(2))
                file(doc, p + "-doc.tex");
            if (pick(3) == 0) {
                for (int k = 1 + static_cast<int>(pick(12)); k > 0; --k)
                    file(doc + "/examples", "example" + std::to_string(k) + ".tex");
            }
            if (pick(5) < 3) {
                const std::string src = "source/latex/" + p;
                file(src, p + ".dtx");
                file(src, p + ".ins");
            }
        }
    }

    void fonts(int families)
    {
        std::set<std::string> used;
        for (int i = 0; i < families; ++i) {
            const std::string foundry = foundries[pick(std::size(foundries))];
            const std::string family = unique_word(used, 2);
            // Families can share a stem: "graphtikz" and "graphta" both give "grapht". Names built
            // on it then recur in different family directories.
            const std::string stem = family.substr(0, std::min<std::size_t>(family.size(), 6));
            const auto in = [&](const std::string &format) {
                return "fonts/" + format + "/" + foundry + "/" + family;
            };
            // Metric files in three naming schemes, with many near twins.
            const int encs = 3 + static_cast<int>(pick(5));
            // Three to seven encodings in table order, starting one further for each family and
            // wrapping round: i = 8 with four encodings takes 8r, 8t, ot1 and t1. Seven is below
            // the table's size, so none repeats within a family.
            for (int e = 0; e < encs; ++e) {
                const std::string enc = encodings[(i + e) % std::size(encodings)];
                for (const char *w : weights) {
                    if (pick(3) == 0)
                        continue;
                    for (const char *s : shapes) {
                        if (pick(2))
                            continue;
                        const std::string base = stem + w + s;
                        // Only the encoding's last character enters this name: stem "cafo", weight
                        // "bx" and shape "i" give "cafobxi81.tfm" for ot1 and again for t1, and
                        // file() keeps one. The longer name below keeps them apart.
                        file(in("tfm"), base + "8" + enc.substr(enc.size() - 1) + ".tfm");
                        file(in("tfm"), enc + "-" + family + "-" + w + s + ".tfm");
                        if (pick(2))
                            file(in("vf"), enc + "-" + family + "-" + w + s + ".vf");
                    }
                }
            }
            if (pick(3) == 0) {
                for (int size = 5; size <= 17; ++size)
                    file(in("tfm"), stem + std::to_string(size) + ".tfm");
            }
            // The weight is drawn once per round so that the .pfb and .afm names match; K keeps
            // the pairs of one family distinct.
            for (int k = 2 + static_cast<int>(pick(8)); k > 0; --k) {
                const std::string w = weights[pick(std::size(weights))];
                file(in("type1"), stem + w + std::to_string(k) + ".pfb");
                file(in("afm"), stem + w + std::to_string(k) + ".afm");
            }
            if (pick(2))
                file(in("opentype"), family + "-Regular.otf");
            file("fonts/map/dvips/" + family, family + ".map");
            file("fonts/enc/dvips/" + family, family + "-" + encodings[pick(std::size(encodings))] + ".enc");
            if (pick(3) == 0) {
                for (int k = 1 + static_cast<int>(pick(10)); k > 0; --k)
                    file(in("source"), stem + std::to_string(k) + ".mf");
            }
            // PK fonts: one directory per mode and resolution.
            for (const char *mode : modes) {
                // A mode is kept one time in three, and each resolution within it one time in two.
                if (pick(3))
                    continue;
                for (int dpi : {300, 360, 600, 1200}) {
                    if (pick(2))
                        continue;
                    const std::string dir = "fonts/pk/" + std::string(mode) + "/" + foundry + "/" +
                                            family + "/dpi" + std::to_string(dpi);
                    // K + 4 runs down to 5, so each resolution directory holds at least the stem's
                    // "5.pk", and the same names recur across modes and resolutions.
                    for (int k = 1 + static_cast<int>(pick(3)); k > 0; --k)
                        file(dir, stem + std::to_string(k + 4) + ".pk");
                }
            }
            file("doc/fonts/" + family, "README");
        }
    }

    // Draws nothing: each language gives five files whatever the seed.
    void hyphenation()
    {
        for (const char *lang : languages) {
            for (const char *kind : {"txt", "tex", "ptex", "quote"})
                file("tex/generic/hyph-utf8/patterns/" + std::string(kind),
                     "hyph-" + std::string(lang) + "." + kind);
            file("tex/generic/hyph-utf8/loadhyph", "loadhyph-" + std::string(lang) + ".tex");
        }
    }

    // Fills one flat directory with exactly COUNT files, since the words differ and contain no
    // dot. SUFFIXES must not be empty, because pick() needs a choice.
    void bulk(const std::string &dir, int count, std::vector<const char *> suffixes)
    {
        std::set<std::string> used;
        for (int i = 0; i < count; ++i)
            file(dir, unique_word(used, 3) + suffixes[pick(suffixes.size())]);
    }

    double scale_;
    std::mt19937 random_;
    TreePlan plan_;
    // Maps each path to its position in plan_.directories; the two must grow together.
    std::map<std::string, std::uint32_t> index_;
    // Keys are "directory index/name", so the same name in two directories counts as two files.
    std::set<std::string> seen_;
};

} // namespace

TreePlan plan_tree(double scale, std::uint32_t seed)
{
    return Planner(scale, seed).plan();
}

// Stops at the first failure and leaves what it has made so far. Directories that exist are
// accepted, and an existing file of a planned name is emptied.
bool create_tree(const TreePlan &plan, const std::string &root)
{
    std::error_code ec;
    for (const auto &dir : plan.directories) {
        // The error_code form reports failure through ec instead of throwing.
        fs::create_directories(dir.empty() ? fs::path(root) : fs::path(root) / dir, ec);
        if (ec) {
            std::fprintf(stderr, "cannot make %s/%s: %s\n", root.c_str(), dir.c_str(),
                         ec.message().c_str());
            return false;
        }
    }
    for (const auto &f : plan.files) {
        const std::string path = root + "/" + plan.path_of(f);
        std::FILE *out = std::fopen(path.c_str(), "w");
        if (!out) {
            std::perror(path.c_str());
            return false;
        }
        std::fclose(out);
    }
    return true;
}

// Counts names over the whole plan first, then collects the single ones in plan order. The result
// has COUNT entries, or none if no name is unique.
std::vector<std::string> sample_unique_names(const TreePlan &plan, std::size_t count)
{
    std::map<std::string, int> occurrences;
    for (const auto &f : plan.files)
        ++occurrences[f.name];
    std::vector<std::string> unique;
    for (const auto &f : plan.files)
        if (occurrences[f.name] == 1)
            unique.push_back(f.name);
    std::vector<std::string> sample;
    if (unique.empty() || count == 0)
        return sample;
    // Spread over the plan, which follows the tree's areas, then mixed in a
    // fixed order so that consecutive look-ups land far apart.
    for (std::size_t i = 0; i < count; ++i)
        sample.push_back(unique[(i * unique.size()) / count]);
    std::shuffle(sample.begin(), sample.end(), std::mt19937(7));
    return sample;
}

// No planned name begins with "zq", as no syllable, encoding or fixed name does. The number keeps
// the entries distinct, and the suffixes take turns: 0 gives "zq0missing.tfm", 6 gives
// "zq6missing.sty".
std::vector<std::string> missing_names(std::size_t count)
{
    std::vector<std::string> names;
    const char *const suffixes[] = {".tfm", ".sty", ".vf", ".pk", ".tex"};
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("zq" + std::to_string(i) + "missing" + suffixes[i % std::size(suffixes)]);
    return names;
}

} // namespace orlith::bench
