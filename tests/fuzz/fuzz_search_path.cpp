// fuzz_search_path - find_file and the disk search along any search path,
// over a small fixed tree with the awkward parts of real ones: links that
// form cycles, a dangling link, a directory named like a file, an unreadable
// directory, a chain of equal names, names near the 260-byte path limit, and
// a texmf.fndb that lists a file no longer on the disk.
//
// Input: NAME \n SEARCH_PATH.  In the search path '@' stands for the tree's
// absolute path, so that absolute elements below it are reached.  Inputs
// that would leave the tree (a ".." anywhere, an element that begins with
// '/' as written) are passed over: an element starting with "//" would walk
// the whole file system, which is its meaning but no use here.
//
// What must hold: no crash, no endless walk (the run's timeout); a found
// path fits the 260-byte result buffer with its terminator and exists; what
// find_file cannot find the disk search cannot find either.
#include "fndb_format.h"
#include "fndb_writer.h"
#include "fuzz_support.h"
#include "internal.h"
#ifdef ORLITH_FUZZ_TREE_IN_MEMORY
#include "memory_files.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string tree;

// A directory of the tree: on the disk, and in the database unless left out.
using Dir = orlith::fndb::DirectoryToWrite;

Dir layout()
{
    return Dir{"", {"README", "cmr10.tfm"},
               {
                   {"fonts", {},
                    {{"tfm", {"cmr10.tfm", "cmr12.tfm", "CMR10.TFM"}, {}},
                     {"source", {}, {{"cm", {"cmr10.mf", "modes.mf"}, {}}}},
                     {"pk", {}, {{"ljfour", {}, {{"dpi600", {"cmr10.pk"}, {}}}}}}}},
                   {"tex", {"plain.tex", "x y.tex"}, {{"latex", {"article.cls"}, {}}}},
                   {"a", {"a.tex"}, {{"a", {"x.tex"}, {{"a", {}, {{"a", {"x.tex"}, {}}}}}}}},
                   {"loop", {}, {}},
                   {"cycle1", {}, {}},
                   {"cycle2", {}, {}},
                   {"dir", {}, {{"cmr10.tfm", {}, {}}}},
                   {"home", {"home.tex"}, {}},
               }};
}

void make_on_disk(const Dir &dir, const fs::path &at)
{
    fs::create_directories(at);
    for (const auto &f : dir.files)
        orlith::fuzz::write_text((at / f).string(), "x\n");
    for (const auto &sub : dir.subdirectories)
        make_on_disk(sub, at / sub.name);
}

// Keeps one of the files of each directory whose names are equal in the name
// order (cmr10.tfm and CMR10.TFM on the disk): the database lists such a
// name once.
void drop_repeated_names(Dir &dir)
{
    const auto same = [](const std::string &a, const std::string &b) {
        return orlith::fndb::names_equal(a, b);
    };
    dir.files.erase(std::unique(dir.files.begin(), dir.files.end(), same), dir.files.end());
    for (auto &sub : dir.subdirectories)
        drop_repeated_names(sub);
}

void make_tree()
{
    tree = orlith::fuzz::private_directory("search") + "/tree";
    const fs::path t = tree;
    const Dir dir = layout();
    make_on_disk(dir, t);

    // Only on the disk: links, long names, an unreadable directory.
    fs::create_directory_symlink("..", t / "loop" / "back");
    fs::create_directory_symlink(".", t / "loop" / "self");
    fs::create_directory_symlink("../cycle2", t / "cycle1" / "to2");
    fs::create_directory_symlink("../cycle1", t / "cycle2" / "to1");
    fs::create_symlink("nowhere", t / "dangling");
    // A file whose path has exactly 259 characters, and one beyond.
    const std::size_t long_name = std::min<std::size_t>(200, 259 - tree.size() - 22);
    const fs::path long_dir = t / std::string(long_name, 'l');
    make_on_disk(Dir{"", {std::string(259 - long_dir.string().size() - 1, 'f')},
                     {{"sub", {"deep.tfm"}, {}}}},
                 long_dir);
    make_on_disk(Dir{"", {"hidden.tex"}, {}}, t / "locked");
    ::chmod((t / "locked").c_str(), 0);

    // The database: the layout, and a file that is gone from the disk.
    Dir listed = dir;
    listed.subdirectories[1].files.push_back("gone.tex");
    orlith::fndb::put_in_name_order(listed);
    drop_repeated_names(listed);
    const std::string db = orlith::fndb::database_text(listed);
    fs::create_directories(t / "orlith" / "config");
    orlith::fuzz::write_text((t / "orlith" / "config" / "texmf.fndb").string(), db);
}

bool leaves_the_tree(std::string_view name, std::string_view search_path)
{
    if (name.find("..") != std::string_view::npos ||
        search_path.find("..") != std::string_view::npos)
        return true;
    for (std::size_t start = 0; start <= search_path.size();) {
        const auto end = std::min(search_path.find(';', start), search_path.size());
        if (end > start && search_path[start] == '/')
            return true;
        start = end + 1;
    }
    return false;
}

void check_result(int found, const char *result, const char *what)
{
    if (found != 0 && found != 1)
        orlith::fuzz::fault("search_path", what);
    if (!found)
        return;
    if (!std::memchr(result, '\0', ORLITH_PATH_BUFFER))
        orlith::fuzz::fault("search_path", "a found path without its terminator");
    struct stat st;
    if (::lstat(result, &st) != 0 && ::stat(result, &st) != 0)
        orlith::fuzz::fault("search_path", "a found path that does not exist");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_tree();
    orlith::fuzz::use_store(fs::path(tree).parent_path().string(),
                            "[Orlith]\nRoot Directory=" + tree + "\n");
    ::setenv("HOME", (tree + "/home").c_str(), 1);
    ::unsetenv("HOMEDRIVE");
    ::unsetenv("HOMEPATH");
    if (::chdir(tree.c_str()) != 0)
        orlith::fuzz::fault("search_path", "cannot enter the tree");
#ifdef ORLITH_FUZZ_TREE_IN_MEMORY
    orlith::fuzz::mount_in_memory(tree);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto feed = input.find('\n');
    if (feed == std::string_view::npos)
        return 0;
    // Both are C strings for the library: each ends at its first zero byte.
    std::string name(input.substr(0, feed));
    name.resize(std::strlen(name.c_str()));
    std::string raw_path(input.substr(feed + 1));
    raw_path.resize(std::strlen(raw_path.c_str()));
    if (leaves_the_tree(name, raw_path))
        return 0;
    std::string search_path;
    for (const char c : raw_path) {
        if (c == '@')
            search_path += tree;
        else
            search_path += c;
    }
    if (search_path.find("..") != std::string::npos)
        return 0;

    char result[ORLITH_PATH_BUFFER];
    const int by_find = find_file(name.c_str(), search_path.c_str(), result);
    check_result(by_find, result, "find_file gave neither 0 nor 1");
    const int by_disk = orlith::search_disk(name.c_str(), search_path.c_str(), result);
    check_result(by_disk, result, "search_disk gave neither 0 nor 1");
    if (!by_find && by_disk && name.find_first_of("/\\") == std::string::npos)
        orlith::fuzz::fault("search_path", "the disk search finds what find_file does not");
    return 0;
}
