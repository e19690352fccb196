// fndb.cpp - the process's file name database and the exported file lookup.
//
// find_file tries a name with a directory part as given, then the database
// along the search path, then the disk.  The database is loaded at the first
// search that needs it, from ROOT/orlith/config/texmf.fndb, and the outcome
// holds for the rest of the process but for damage: a sound database is
// never reloaded and a failed load is never retried, so the note about a
// missing database is written at most once.
//
// Loading maps the index file beside the database when it was made from the
// database as it is now and is sound, and otherwise maps the text and reads
// it.  Both files are mapped, not copied: orlith-mkfndb replaces them by
// renaming, which leaves a mapping whole.  A file damaged all the same,
// before the process loads it or under its mapping (cut short or written
// over in place by a copy or a restore, zeroed, filled with garbage), ends
// no program and answers no "not listed": the reader refuses a damaged text
// as a whole; an index is checked where it is read (fndb_file.cpp,
// FndbIndex); a file cut short under the mapping reads as zeros
// (MappedFile::cut_short) and one written to in place is seen by its
// changed size or time.  The search that met the damage is made again from
// the text in place of the index, when the text is sound, or else left to
// the disk; the damage is said once, with the command that repairs it.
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
// Kept until the process ends, or until damage puts it aside: the tree is
// the process's for as long as it runs.
fndb::FndbDatabase *database = nullptr;
// The mapped files the database lives in, if it is in any (the text, and
// the index file beside it); the database keeps them, so they last as long
// (plain pointers, gone with no exit handler).
const sys::MappedFile *database_file = nullptr;
const sys::MappedFile *database_text_file = nullptr;

bool changed_under_mapping(const sys::MappedFile *file)
{
    return file && (file->cut_short() || file->written_since_mapped());
}
// Whether the database is the index file's (else the text's), and where
// both are: a damaged index is put aside for the text.
bool database_is_index = false;
std::string text_path;
std::string root_dir;

// A file of the database was changed in place under this process (cut
// short, or written over) or a search met values no sound index holds:
// what was read from it lately is not to be trusted.
bool database_damaged()
{
    if (!database)
        return false;
    return database->damaged() || changed_under_mapping(database_file) ||
           changed_under_mapping(database_text_file);
}

// Said once per process, whatever else breaks: the command that repairs
// the database is the news.
void say_damaged(const std::string &file, const char *instead)
{
    static bool said = false;
    if (said)
        return;
    said = true;
    std::fprintf(stderr, "warning: %s is damaged: %s; run orlith-mkfndb to repair it\n", file.c_str(),
                 instead);
}

constexpr const char *reading_the_text = "texmf.fndb is read instead";
constexpr const char *searching_the_disk = "the disk is searched instead";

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
    // The separator after the root must be one the system reads as such:
    // the database takes "ROOT\NAME" for ROOT/NAME, but on POSIX that is
    // a name beside the root, which the open root would not see.
    bool below_root(std::string_view path) const
    {
        return fndb::is_absolute(root_) && path.size() > root_.size() + 1 &&
               path.starts_with(root_) && sys::is_system_separator(path[root_.size()]);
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

std::string index_path()
{
    return text_path + std::string(fndb::index_suffix);
}

// The database from the index file beside it, when that was made from the
// database as it is now and is sound; nothing otherwise.  DAMAGED tells an
// index that is damaged from one that is merely not this database's (none,
// another version, made from another text: said only under the debug
// switch, since a database made by another tool has no index, and an update
// puts the text in place before its index).
std::optional<fndb::MappedDatabase> open_index(bool &damaged)
{
    damaged = false;
    const std::string path = index_path();
    if (!sys::path_exists(path.c_str()))
        return std::nullopt;
    const char *why = nullptr;
    auto db = fndb::open_index_file(path.c_str(), text_path.c_str(), root_dir, why);
    damaged = !db && fndb::refused_as_damaged(why);
    if (!db && !damaged && debug_switch)
        std::fprintf(stderr, "not using %s: it %s\n", path.c_str(), why);
    return db;
}

enum class TextRead { read, unreadable, damaged };

// The text, mapped; read into memory when it cannot be mapped.  DATABASE
// and DATABASE_FILE are set when it reads.
TextRead use_text()
{
    auto mapping = std::make_shared<sys::MappedFile>();
    fndb::FndbTree tree;
    const sys::MappedFile *mapped = nullptr;
    if (mapping->open(text_path.c_str())) {
        mapped = mapping.get();
        if (!tree.read(std::move(mapping), root_dir, fndb::FndbTree::FileList::when_needed))
            return TextRead::damaged;
    } else {
        auto text = read_whole_file(text_path);
        if (!text) {
            if (debug_switch)
                std::fprintf(stderr, "cannot read %s\n", text_path.c_str());
            return TextRead::unreadable;
        }
        if (!tree.read(std::move(*text), root_dir))
            return TextRead::damaged;
    }
    database = new fndb::FndbDatabase(std::move(tree));
    database_file = mapped;
    database_text_file = nullptr;
    database_is_index = false;
    return TextRead::read;
}

// The text in place of a damaged index, when it is sound; else nothing,
// and the disk answers.  INDEX_DAMAGED says whether the index was.
FndbState load_text(bool index_damaged)
{
    const TextRead text = use_text();
    if (text == TextRead::read) {
        if (index_damaged)
            say_damaged(index_path(), reading_the_text);
        return loaded;
    }
    if (text == TextRead::damaged)
        say_damaged(text_path, searching_the_disk);
    else if (index_damaged)
        say_damaged(index_path(), searching_the_disk);
    return failed;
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
    root_dir = fndb::root_directory_string(root);
    text_path = root_dir;
    text_path += '/';
    text_path.append(fndb::database_below_root);
    if (!sys::path_exists(text_path.c_str())) {
        std::fputs("note: texmf.fndb does not exist\n", stderr);
        return failed;
    }
    answer_test.set_root(root_dir);
    bool index_damaged = false;
    if (auto indexed = open_index(index_damaged)) {
        database_file = indexed->file.get();
        database_text_file = indexed->text_file.get();
        database = new fndb::FndbDatabase(std::move(indexed->tree), std::move(indexed->index));
        database_is_index = true;
        return loaded;
    }
    return load_text(index_damaged);
}

// Puts the damaged database aside: the text takes a damaged index's place
// when it is sound, else the disk answers from now on.
FndbState fall_back()
{
    const bool was_index = database_is_index;
    delete database;
    database = nullptr;
    database_file = nullptr;
    database_text_file = nullptr;
    if (was_index)
        return load_text(true);
    say_damaged(text_path, searching_the_disk);
    return failed;
}

// One search of the loaded database along SEARCH_PATH.
bool search_loaded(const char *name, const char *search_path, char *result)
{
    return search_path::for_each_searched_element(search_path, [&](std::string_view element) {
        const std::string candidate = search_path::make_candidate(element, name);
        if (search_path::find_recursive_marker(candidate) != std::string::npos)
            return database->search_tree(candidate, result) == 1;
        return copy_if_fits(candidate, result, ORLITH_PATH_BUFFER) &&
               database->lookup(fndb::FndbDatabase::root_handle, candidate, nullptr) == 1;
    });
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
    if (!name || !result)
        return 0;
    // A search that met damage, or ran while the file was changed under
    // it, read what nobody checked: it is made again from what takes the
    // damaged file's place (the text for an index, then the disk).
    for (int tries = 0; tries < 2 && state == loaded; ++tries) {
        const bool found = search_loaded(name, search_path, result);
        if (!database_damaged())
            return found ? 1 : 0;
        try {
            state = fall_back();
        } catch (...) {
            state = failed;
        }
    }
    return 0;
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
