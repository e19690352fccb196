// synthetic_tree.h - a generated directory tree with the shape of a large
// TeX tree, for the benchmarks: fonts by foundry and family in every font
// format (and PK fonts per mode and resolution), LaTeX packages with their
// documentation and sources, hyphenation patterns, a ConTeXt-like bulk
// directory.  Names look like real ones and many differ only slightly
// (cmr10.tfm, cmr12.tfm, ecrm1000.tfm ...).  The plan is a pure function of
// the seed and the scale, so every run measures the same tree.
#ifndef ORLITH_BENCH_SYNTHETIC_TREE_H
#define ORLITH_BENCH_SYNTHETIC_TREE_H

#include <cstdint>
#include <string>
#include <vector>

namespace orlith::bench {

struct TreePlan {
    std::vector<std::string> directories; // relative paths, parents first
    struct File {
        std::uint32_t directory;
        std::string name;
    };
    std::vector<File> files;

    std::string path_of(const File &f) const { return directories[f.directory] + "/" + f.name; }
};

// SCALE 1.0 gives about 280,000 files in 40,000 directories.
TreePlan plan_tree(double scale = 1.0, std::uint32_t seed = 1);

// Creates the planned tree below ROOT (empty files).  Returns false after a
// message on standard error.
bool create_tree(const TreePlan &plan, const std::string &root);

// File names of the plan that occur exactly once, COUNT of them spread over
// the whole tree in a fixed order.
std::vector<std::string> sample_unique_names(const TreePlan &plan, std::size_t count);

// Names that the tree does not hold but that look like its names.
std::vector<std::string> missing_names(std::size_t count);

} // namespace orlith::bench

#endif
