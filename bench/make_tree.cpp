// orlith-bench-tree - creates the synthetic benchmark tree.
//
//   orlith-bench-tree [--scale X] [--seed N] [--hits FILE] [--misses FILE] [--plan-only] DIR
//
// Makes the tree in DIR (which must not exist yet), writes 1000 names that it
// holds once each to the hits file and 1000 names it does not hold to the
// misses file, and prints how many directories and files it made.
#include "synthetic_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool write_names(const char *path, const std::vector<std::string> &names)
{
    std::ofstream out(path);
    for (const auto &n : names)
        out << n << '\n';
    return static_cast<bool>(out);
}

int usage()
{
    std::fputs("Usage: orlith-bench-tree [--scale X] [--seed N] [--hits FILE] [--misses FILE] "
               "[--plan-only] DIR\n",
               stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    double scale = 1.0;
    unsigned seed = 1;
    const char *hits = nullptr, *misses = nullptr, *dir = nullptr;
    bool plan_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (a == "--hits" && i + 1 < argc)
            hits = argv[++i];
        else if (a == "--misses" && i + 1 < argc)
            misses = argv[++i];
        else if (a == "--plan-only")
            plan_only = true;
        else if (!dir && a[0] != '-')
            dir = argv[i];
        else
            return usage();
    }
    if (!dir && !plan_only)
        return usage();
    const auto plan = orlith::bench::plan_tree(scale, seed);
    std::printf("%zu directories, %zu files\n", plan.directories.size(), plan.files.size());
    if (plan_only)
        return 0;
    if (std::filesystem::exists(dir)) {
        std::fprintf(stderr, "orlith-bench-tree: %s exists already\n", dir);
        return 1;
    }
    if (!orlith::bench::create_tree(plan, dir))
        return 1;
    if (hits && !write_names(hits, orlith::bench::sample_unique_names(plan, 1000)))
        return 1;
    if (misses && !write_names(misses, orlith::bench::missing_names(1000)))
        return 1;
    return 0;
}
