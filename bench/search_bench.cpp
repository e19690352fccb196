// search_bench - Google Benchmark cases for finding files: loading the file
// name database, building its index, searches through a "//" element with
// the database (the walk and the index), find_file end to end, and the disk
// search without a database.
//
// The tree is the synthetic one (synthetic_tree.h), made once in
// $ORLITH_BENCH_DIR (default: bench-tree in the build folder) at the scale
// $ORLITH_BENCH_SCALE (default 1: about 280,000 files in 40,000
// directories), with its database written by orlith-mkfndb.
#include "fndb_database.h"
#include "fndb_file.h"
#include "fndb_index.h"
#include "fndb_tree.h"
#include "internal.h"
#include "platform.h"
#include "synthetic_tree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orlith;

struct Setup {
    std::string root;     // the root directory, holding texmf/ and orlith/config/
    std::string tree;     // ROOT/texmf
    std::string database; // ROOT/orlith/config/texmf.fndb
    std::string element;  // ROOT/texmf//
    std::vector<std::string> hits, misses;
};

Setup *setup = nullptr;

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool prepare()
{
    const char *dir = std::getenv("ORLITH_BENCH_DIR");
    const char *scale_text = std::getenv("ORLITH_BENCH_SCALE");
    const double scale = scale_text ? std::atof(scale_text) : 1.0;
    setup = new Setup;
    setup->root = dir && *dir ? dir : ORLITH_BENCH_DEFAULT_DIR;
    setup->tree = setup->root + "/texmf";
    setup->database = setup->root + "/orlith/config/texmf.fndb";
    setup->element = setup->tree + "//";
    const auto plan = bench::plan_tree(scale);
    setup->hits = bench::sample_unique_names(plan, 1000);
    setup->misses = bench::missing_names(1000);

    const std::string done = setup->root + "/.complete";
    if (!fs::exists(done)) {
        std::fprintf(stderr, "making the benchmark tree in %s ...\n", setup->root.c_str());
        fs::remove_all(setup->root);
        fs::create_directories(setup->root);
        if (!bench::create_tree(plan, setup->tree))
            return false;
        const int status = sys::run_program(ORLITH_MKFNDB, {ORLITH_MKFNDB, "--root", setup->root});
        if (status != 0) {
            std::fprintf(stderr, "orlith-mkfndb failed (%d)\n", status);
            return false;
        }
        std::ofstream(done) << "1\n";
    }
    // find_file reads its database through the store.
    const std::string store = setup->root + "/bench-store.ini";
    std::ofstream(store) << "[Orlith]\nRoot Directory=" << setup->root << "\n";
    ::setenv("ORLITH_CONFIG", store.c_str(), 1);
    return true;
}

fndb::FndbTree load_tree()
{
    fndb::FndbTree tree;
    if (!tree.read(read_all(setup->database), setup->root))
        std::abort();
    return tree;
}

const std::vector<std::string> &names(bool hit)
{
    return hit ? setup->hits : setup->misses;
}

void BM_LoadDatabase(benchmark::State &state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        fndb::FndbTree tree;
        std::string text = read_all(setup->database);
        bytes = text.size();
        benchmark::DoNotOptimize(tree.read(std::move(text), setup->root));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond);

// The text path as the loader takes it: map texmf.fndb and build the tree.
void BM_MapAndReadDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        auto mapping = std::make_shared<sys::MappedFile>();
        if (!mapping->open(setup->database.c_str()))
            std::abort();
        fndb::FndbTree tree;
        benchmark::DoNotOptimize(tree.read(std::move(mapping), setup->root));
    }
}
BENCHMARK(BM_MapAndReadDatabase)->Unit(benchmark::kMillisecond);

std::optional<fndb::MappedDatabase> open_index()
{
    const std::string path = setup->database + std::string(fndb::index_suffix);
    const char *why = nullptr;
    auto db = fndb::open_index_file(path.c_str(), setup->database.c_str(), setup->root, why);
    if (!db)
        std::fprintf(stderr, "the index file %s: %s\n", path.c_str(), why);
    return db;
}

// The index path: identify texmf.fndb, map the index file, check it.
void BM_OpenIndexFile(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(open_index());
}
BENCHMARK(BM_OpenIndexFile)->Unit(benchmark::kMicrosecond);

void BM_ParseDatabase(benchmark::State &state)
{
    const std::string text = read_all(setup->database);
    for (auto _ : state) {
        fndb::FndbTree tree;
        benchmark::DoNotOptimize(tree.read(text, setup->root));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDatabase)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State &state)
{
    const fndb::FndbTree tree = load_tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(fndb::FndbIndex::build(tree));
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// Tree searches of DB, one name per iteration (arg 1: names the tree holds;
// 0: names it does not), with the share found as a counter.
void search_names(benchmark::State &state, fndb::FndbDatabase &db)
{
    const auto &list = names(state.range(0) == 1);
    char result[ORLITH_PATH_BUFFER];
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string candidate = setup->element + list[i++ % list.size()];
        found += static_cast<std::size_t>(db.search_tree(candidate, result));
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

// The tree search in the database alone (no existence test): the walk, and
// the index.  Arg 1: names the tree holds; 0: names it does not.
void BM_DatabaseTreeSearch(benchmark::State &state, fndb::IndexUse use)
{
    fndb::FndbDatabase db(load_tree(), use);
    search_names(state, db);
}
BENCHMARK_CAPTURE(BM_DatabaseTreeSearch, walk, fndb::IndexUse::never)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DatabaseTreeSearch, index, fndb::IndexUse::always)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same through the mapped index file.
void BM_IndexFileTreeSearch(benchmark::State &state)
{
    auto mapped = open_index();
    if (!mapped)
        std::abort();
    fndb::FndbDatabase db(std::move(mapped->tree), std::move(mapped->index));
    search_names(state, db);
}
BENCHMARK(BM_IndexFileTreeSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// find_file end to end with the process's database (loaded at the first
// call, outside the timing).  A miss goes on to the disk, as find_file must.
void BM_FindFileWithDatabase(benchmark::State &state)
{
    const auto &list = names(state.range(0) == 1);
    char result[ORLITH_PATH_BUFFER];
    find_file(setup->hits[0].c_str(), setup->element.c_str(), result);
    std::size_t i = 0, found = 0;
    for (auto _ : state)
        found += static_cast<std::size_t>(find_file(list[i++ % list.size()].c_str(), setup->element.c_str(), result));
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindFileWithDatabase)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFileWithDatabase)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// The disk search alone, as find_file does it without a database.
void BM_DiskSearch(benchmark::State &state)
{
    const auto &list = names(state.range(0) == 1);
    char result[ORLITH_PATH_BUFFER];
    std::size_t i = 0, found = 0;
    for (auto _ : state)
        found += static_cast<std::size_t>(search_disk(list[i++ % list.size()].c_str(), setup->element.c_str(), result));
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiskSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!prepare())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
