// fndb.cpp - the process's file name database and the exported file lookup.
//
// find_file tries a name with a directory part as given, then the database
// along the search path, then the disk.  The database is loaded at the first
// search that needs it, from ROOT/orlith/config/texmf.fndb, and the outcome
// holds for the rest of the process: a database is never reloaded and a
// failed load is never retried, so the note about a missing database is
// written at most once.  Everything loaded stays until the process ends.
//
// Loading maps the index file beside the database when it was made from the
// database as it is now, and otherwise maps the text and reads it.  Both
// files are mapped, not copied: orlith-mkfndb replaces them by renaming.  A
// file cut short in place under the mapping all the same (a copy or a
// restore over it) ends no program: the mapping reads as zeros from then on
// (MappedFile::cut_short), the look-up that met the cut counts as no answer,
// and every later one goes to the disk.
#include "fndb_database.h"
#include "fndb_file.h"
#include "fndb_format.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "searchpath.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace orlith {
namespace {

enum FndbState { not_tried = 0, loaded = 1, failed = -1 };

FndbState state = not_tried;
// Never freed: the tree is the process's for as long as it runs.
fndb::FndbDatabase *database = nullptr;
// The mapped file the database lives in, if it is one; the database keeps
// it, so it lasts as long (a plain pointer, gone with no exit handler).
const sys::MappedFile *database_file = nullptr;

bool database_cut_short()
{
    return database_file && database_file->cut_short();
}

// The existence test of the database's answers, every one of which lies
// below the root directory.  From a process's second test on, the root is
// held open and each answer is looked up from it, so that the system walks
// only the components below the root instead of the whole path again (on a
// root a few levels down, about a quarter of each test).  A single test is
// made by the path: opening the root would cost more than it saves.  A
// relative root is always tested by the path, since the open root would
// keep naming the directory it named when opened if the process changed its
// working directory.
class AnswerTest {
public:
    void set_root(std::string root) { root_ = std::move(root); }

    bool exists(const char *answer)
    {
        const std::string_view path(answer);
        if (!below_root(path))
            return sys::path_exists(answer);
        if (!open_root_) {
            if (!tested_once_) {
                tested_once_ = true;
                return sys::path_exists(answer);
            }
            open_root_ = std::make_unique<sys::OpenDirectory>(root_);
        }
        return open_root_->contains(std::string(path.substr(root_.size() + 1)));
    }

private:
    bool below_root(std::string_view path) const
    {
        return fndb::is_absolute(root_) && path.size() > root_.size() + 1 &&
               path.starts_with(root_) && search_path::is_separator(path[root_.size()]);
    }

    std::string root_;
    std::unique_ptr<sys::OpenDirectory> open_root_;
    bool tested_once_ = false;
};

// Never destroyed, like the database, so that a host's exit handlers may
// still look files up.
AnswerTest &answer_test = *new AnswerTest;

// The whole file in one string, for files that cannot be mapped (a pipe, a
// special file system).  The file is read as bytes on every platform; the
// reader itself drops a carriage return before a line feed, as text-mode
// reading would.
std::optional<std::string> read_whole_file(const std::string &path)
{
    const sys::UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::string text;
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        text.append(chunk, got);
    if (std::ferror(file.get()))
        return std::nullopt;
    return text;
}

// The database from the index file beside it, when that was made from the
// database as it is now and is sound; nothing otherwise (said only under
// the debug switch: a database made by another tool has no index).
std::optional<fndb::MappedDatabase> open_index(const std::string &path, const std::string &root_dir)
{
    const std::string index_path = path + std::string(fndb::index_suffix);
    const auto source = sys::file_identity(path.c_str());
    if (!source || !sys::path_exists(index_path.c_str()))
        return std::nullopt;
    const char *why = nullptr;
    auto db = fndb::open_index_file(index_path.c_str(), *source, root_dir, why);
    if (!db && debug_switch)
        std::fprintf(stderr, "not using %s: it %s\n", index_path.c_str(), why);
    return db;
}

// The text, mapped; read into memory when it cannot be mapped.
bool read_text(const std::string &path, const std::string &root_dir, fndb::FndbTree &tree)
{
    auto mapping = std::make_shared<sys::MappedFile>();
    if (mapping->open(path.c_str())) {
        database_file = mapping.get();
        return tree.read(std::move(mapping), root_dir, fndb::FndbTree::FileList::when_needed);
    }
    auto text = read_whole_file(path);
    return text && tree.read(std::move(*text), root_dir);
}

FndbState load_fndb()
{
    char value[fndb::root_capacity];
    const char *root = get_cfg_value("Orlith", "Root Directory", value, sizeof value, nullptr);
    if (!root || !*root) {
        if (debug_switch)
            std::fputs("cannot read texmf.fndb: unknown root directory\n", stderr);
        return failed;
    }
    std::string root_dir(fndb::root_directory_string(root));
    std::string path = root_dir;
    path += '/';
    path.append(fndb::database_below_root);
    if (!sys::path_exists(path.c_str())) {
        std::fputs("note: texmf.fndb does not exist\n", stderr);
        return failed;
    }
    answer_test.set_root(root_dir);
    if (auto indexed = open_index(path, root_dir)) {
        database_file = indexed->file.get();
        database = new fndb::FndbDatabase(std::move(indexed->tree), std::move(indexed->index));
        return loaded;
    }
    fndb::FndbTree tree;
    if (!read_text(path, root_dir, tree))
        return failed;
    database = new fndb::FndbDatabase(std::move(tree));
    return loaded;
}

int find_file_unguarded(const char *name, const char *search_path, char *result)
{
    if (!name || !*name || !result)
        return 0;
    const bool has_directory = search_path::has_separator(name);
    if (has_directory || (search_path && search_path[0] == '.' && search_path[1] == ';')) {
        if (sys::path_exists(name) && copy_if_fits(name, result, ORLITH_PATH_BUFFER))
            return 1;
        if (has_directory)
            return 0;
    }
    // A database answer whose file is gone from the disk is no answer.
    if (search_fndb(name, search_path, result) && answer_test.exists(result))
        return 1;
    if (debug_switch)
        std::fprintf(stderr, "%s not found in fndb\n", name);
    const int found = search_disk(name, search_path, result);
    if (found && debug_switch)
        std::fprintf(stderr, "found %s\n", result);
    return found;
}

// The database's answer alone, as a caller that must not walk the disk
// asks for it: the answer counts only when its file is still there.
int find_listed_file_unguarded(const char *name, const char *search_path, char *result)
{
    if (!name || !*name || !result)
        return 0;
    if (search_fndb(name, search_path, result) && answer_test.exists(result))
        return 1;
    return state == loaded ? 0 : -1;
}

} // namespace

int search_fndb(const char *name, const char *search_path, char *result)
{
    if (state == not_tried) {
        try {
            state = load_fndb();
        } catch (...) {
            state = failed; // out of memory while loading
        }
    }
    if (state != loaded || !name || !result || database_cut_short())
        return 0;
    const bool found = search_path::for_each_searched_element(search_path, [&](std::string_view element) {
        const std::string candidate = search_path::make_candidate(element, name);
        if (search_path::find_recursive_marker(candidate) != std::string::npos)
            return database->search_tree(candidate, result) == 1;
        return copy_if_fits(candidate, result, ORLITH_PATH_BUFFER) &&
               database->lookup(fndb::FndbDatabase::root_handle, candidate, nullptr) == 1;
    });
    // A look-up that met the cut read zeros for part of what it looked at.
    return found && !database_cut_short() ? 1 : 0;
}

} // namespace orlith

extern "C" ORLITH_API int find_file(const char *name, const char *search_path, char *result)
{
    return orlith::guarded(0,
                           [&] { return orlith::find_file_unguarded(name, search_path, result); });
}

extern "C" ORLITH_API int find_listed_file(const char *name, const char *search_path,
                                           char *result)
{
    return orlith::guarded(-1, [&] {
        return orlith::find_listed_file_unguarded(name, search_path, result);
    });
}
