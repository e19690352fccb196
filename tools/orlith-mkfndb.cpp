// orlith-mkfndb - makes the file name database ROOT/orlith/config/texmf.fndb
// from every directory and file below the root directory.
//
//   orlith-mkfndb [--root DIR] [--progress]
//
// The tree is read first, then written in the database format, each
// directory's files and subdirectories in the name order, beside the old
// database together with its index file texmf.fndb.idx (which the library
// maps instead of reading the text); only when both are written whole are
// they put in place of the old ones, each in one step: a reader sees the old
// database or the new one, never a part of one, and never none, and a run
// that cannot write them (a full disk) leaves the old ones as they were.
// The index records which texmf.fndb it was made from, so that an index
// that does not fit the database beside it is never used.  Runs are serialised by a lock
// on texmf.fndb.lock beside the database, which the system releases when its
// holder ends, however it ends.  Links to directories are
// followed, except into a directory the walk is already inside.  File names
// longer than the text's lines are listed in the index alone (other readers
// of the text never see them); other names the format cannot hold are left
// out with a warning, and the disk search still finds those files.
#include "fndb_file.h"
#include "fndb_format.h"
#include "fndb_index.h"
#include "fndb_tree.h"
#include "fndb_writer.h"
#include "orlith.h"
#include "platform.h"
#include "tool_frame.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace {

namespace sys = orlith::sys;
using orlith::fndb::max_line_length;

constexpr const char *program = "orlith-mkfndb";

constexpr const char *help_text =
    "Usage: orlith-mkfndb [--root DIR] [--progress]\n"
    "Makes the file name database ROOT/orlith/config/texmf.fndb from every\n"
    "directory and file below the root directory.\n"
    "\n"
    "Options:\n"
    "  -r, --root=DIR  the root directory (default: value \"Root Directory\" of\n"
    "                  section \"Orlith\" in the configuration store)\n"
    "  -p, --progress  report progress on standard error even when it is not a\n"
    "                  terminal\n"
    "  -h, --help      print this text and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when the database was written, 1 when it could not be,\n"
    "2 on a usage error.\n";

using Directory = orlith::fndb::DirectoryToWrite;
using orlith::fndb::header_line;
using orlith::fndb::in_name_order;
using orlith::fndb::unfit_line;
using orlith::fndb::unfit_name;

class TreeScanner {
public:
    // DATABASE is the file being made: it and its temporary versions are not
    // listed, so that making the database twice gives the same database.
    TreeScanner(bool progress, std::string database)
        : progress_(progress), database_(std::move(database)) {}

    // Reads the tree below ROOT; false when ROOT itself cannot be read.
    bool scan_root(const std::string &root, Directory &tree);

    std::uint64_t directories() const { return directories_; }
    std::uint64_t files() const { return files_; }
    std::uint64_t left_out() const { return left_out_; }
    std::uint64_t long_files() const { return long_files_; }

private:
    void scan(const std::string &path, Directory &dir);
    void leave_out(const std::string &path, const char *reason)
    {
        end_progress_line();
        std::fprintf(stderr, "%s: leaving out %s: %s\n", program, path.c_str(), reason);
        ++left_out_;
    }
    void show_progress(bool force = false);
    void end_progress_line()
    {
        if (progress_shown_) {
            std::fputc('\n', stderr);
            progress_shown_ = false;
        }
    }

    bool is_database(const std::string &path) const
    {
        return path.compare(0, database_.size(), database_) == 0 &&
               (path.size() == database_.size() || path[database_.size()] == '.');
    }

    bool progress_;
    std::string database_;
    bool progress_shown_ = false;
    std::uint64_t last_progress_ = 0;
    std::uint64_t directories_ = 0, files_ = 0, left_out_ = 0, long_files_ = 0;
    std::vector<sys::DirectoryId> descent_;
};

void TreeScanner::show_progress(bool force)
{
    if (!progress_)
        return;
    const std::uint64_t now = sys::monotonic_milliseconds();
    if (!force && now - last_progress_ < 200)
        return;
    last_progress_ = now;
    std::fprintf(stderr, "\r%s: %" PRIu64 " directories, %" PRIu64 " files", program,
                 directories_, files_);
    progress_shown_ = true;
}

bool TreeScanner::scan_root(const std::string &root, Directory &tree)
{
    const std::string directory = root + '/';
    if (!sys::DirectoryListing(directory).is_open()) {
        std::fprintf(stderr, "%s: cannot read directory %s: %s\n", program,
                     root.empty() ? "/" : root.c_str(), sys::last_error_text().c_str());
        return false;
    }
    scan(root, tree);
    show_progress(true);
    end_progress_line();
    return true;
}

void TreeScanner::scan(const std::string &path, Directory &dir)
{
    const std::string directory = path + '/';
    sys::DirectoryListing listing(directory);
    if (!listing.is_open()) {
        end_progress_line();
        std::fprintf(stderr, "%s: cannot read directory %s: %s\n", program, path.c_str(),
                     sys::last_error_text().c_str());
        return;
    }
    const auto id = sys::directory_id(directory.c_str());
    if (id)
        descent_.push_back(*id);

    std::vector<std::string> subdirectories;
    sys::DirectoryEntry entry;
    while (listing.next(entry)) {
        if (!entry.is_directory) {
            if (is_database(path + '/' + entry.name))
                continue;
            if (const char *reason = unfit_name(entry.name))
                leave_out(path + '/' + entry.name, reason);
            else if (entry.name.size() > max_line_length)
                dir.long_files.push_back(entry.name);
            else
                dir.files.push_back(entry.name);
            continue;
        }
        const std::string child = path + '/' + entry.name;
        const auto child_id = sys::directory_id(child.c_str());
        if (child_id && std::find(descent_.begin(), descent_.end(), *child_id) != descent_.end()) {
            leave_out(child, "it leads back into a directory above it");
            continue;
        }
        subdirectories.push_back(entry.name);
    }
    files_ += dir.files.size();
    long_files_ += dir.long_files.size();
    ++directories_;
    show_progress();

    std::sort(dir.files.begin(), dir.files.end(), in_name_order);
    std::sort(subdirectories.begin(), subdirectories.end(), in_name_order);
    dir.subdirectories.reserve(subdirectories.size());
    for (const std::string &name : subdirectories) {
        std::string child = path;
        child += '/';
        child += name;
        if (const char *reason = unfit_line(name)) {
            leave_out(child, reason);
            continue;
        }
        if (name.front() == ' ') {
            leave_out(child, "its name begins with a blank, which the reader skips");
            continue;
        }
        Directory sub;
        sub.name = name;
        scan(child, sub);
        // The header holds the counts, so whether it fits is known only now.
        if (const char *reason = unfit_line(header_line(sub, sub.name))) {
            leave_out(child, reason);
            continue;
        }
        dir.subdirectories.push_back(std::move(sub));
    }
    if (id)
        descent_.pop_back();
}

// Writes CONTENT whole into the new version FILE, not yet put in place;
// false when a write fails (a full disk, a file size limit).
bool write_whole(sys::ReplacementFile &file, std::string_view content)
{
    return std::fwrite(content.data(), 1, content.size(), file.stream()) == content.size() &&
           std::fflush(file.stream()) == 0 && !std::ferror(file.stream());
}

// The new database and its index, each written whole beside the old one
// before either is put in place: a run that cannot write them (a full disk)
// leaves the old database and index as they were.  The text goes in place
// first and the index after it: in between a reader finds an index made
// from another text, which it does not use.
class NewDatabase {
public:
    NewDatabase(std::string target, std::string root)
        : target_(std::move(target)), index_path_(target_ + std::string(orlith::fndb::index_suffix)),
          root_(std::move(root))
    {
    }

    // Writes TEXT and the index of TEXT with LONG_FILES in their
    // directories, both beside the old ones; false with a message when
    // either cannot be written.
    bool write(std::string text, std::vector<orlith::fndb::AddedFile> long_files)
    {
        text_size_ = text.size();
        if (!text_file_.open(target_) || !write_whole(text_file_, text))
            return cannot_write(target_);
        // The library's own reader and index builder make the arrays, so the
        // index holds exactly what the library would make of the text, and
        // the long names besides.
        if (!tree_.read(std::move(text), root_) || !tree_.add_files(std::move(long_files)))
            return cannot_write(index_path_);
        index_ = orlith::fndb::FndbIndex::build(tree_);
        if (!index_)
            return true; // out of the name order (never, as written here): no index
        // The index names the text it was made from by the identity the
        // text has once in place; it is filled in then.
        if (!index_file_.open(index_path_) ||
            !orlith::fndb::write_index_file(index_file_.stream(), tree_, *index_, {}) ||
            std::fflush(index_file_.stream()) != 0 || std::ferror(index_file_.stream()))
            return cannot_write(index_path_);
        return true;
    }

    // Puts the text in place, then the index; false with a message when
    // the text cannot be.  An index that cannot be put beside the text is
    // left out (the old one, made from another text, is then not used).
    bool put_in_place()
    {
        if (!text_file_.commit())
            return cannot_write(target_);
        if (!index_)
            return true;
        // The identity of the file this run wrote, taken from that file; a
        // writer that took no lock could have replaced it meanwhile.
        const auto source = orlith::fndb::identity_of_written(
            target_.c_str(), tree_.text().substr(0, text_size_));
        if (!source) {
            std::fprintf(stderr, "%s: %s was replaced by another writer; no index\n", program,
                         target_.c_str());
            sys::remove_file(index_path_.c_str());
            return true;
        }
        if (!orlith::fndb::write_index_source(index_file_.stream(), *source) || !index_file_.commit()) {
            cannot_write(index_path_);
            sys::remove_file(index_path_.c_str());
            return false;
        }
        if (sys::file_identity(target_.c_str()) != source) {
            sys::remove_file(index_path_.c_str());
            std::fprintf(stderr, "%s: %s changed while its index was written; no index\n", program,
                         target_.c_str());
        }
        return true;
    }

private:
    bool cannot_write(const std::string &path) const
    {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(),
                     sys::last_error_text().c_str());
        return false;
    }

    std::string target_, index_path_, root_;
    std::size_t text_size_ = 0;
    sys::ReplacementFile text_file_, index_file_;
    orlith::fndb::FndbTree tree_;
    std::unique_ptr<orlith::fndb::FndbIndex> index_;
};

Directory *subdirectory(Directory &dir, std::string_view name)
{
    for (Directory &sub : dir.subdirectories)
        if (sub.name == name)
            return &sub;
    return nullptr;
}

// The database lists itself, as it is there once written: made twice from the
// same tree, the database is the same.
void list_the_database(Directory &tree)
{
    Directory *orlith_dir = subdirectory(tree, "orlith");
    Directory *config = orlith_dir ? subdirectory(*orlith_dir, "config") : nullptr;
    if (!config)
        return;
    const std::string name = "texmf.fndb";
    auto &files = config->files;
    const auto at = std::lower_bound(files.begin(), files.end(), name, in_name_order);
    if (at == files.end() || *at != name)
        files.insert(at, name);
}

} // namespace

int main(int argc, char **argv)
{
    orlith::tool::OptionLoop options(program, help_text, argc, argv, "r:p",
                                     {{"root", required_argument, nullptr, 'r'},
                                      {"progress", no_argument, nullptr, 'p'}});
    const char *root_option = nullptr;
    bool progress = sys::is_terminal(stderr);
    while (const auto c = options.next()) {
        switch (*c) {
        case 'r':
            root_option = options.argument();
            break;
        case 'p':
            progress = true;
            break;
        }
    }
    if (const auto status = options.exit_status())
        return *status;
    if (const auto status = options.refuse_operands())
        return *status;

    char value[orlith::fndb::root_capacity];
    const char *root_value =
        root_option ? root_option
                    : get_cfg_value("Orlith", "Root Directory", value, sizeof value, nullptr);
    if (!root_value || !*root_value) {
        std::fprintf(stderr,
                     "%s: no root directory: give --root DIR or set \"Root Directory\" in "
                     "section \"Orlith\" of %s\n",
                     program, sys::store_location().c_str());
        return 1;
    }
    const std::string root(orlith::fndb::root_directory_string(root_value));
    std::string target = root;
    target += '/';
    target.append(orlith::fndb::database_below_root);

    const auto status = sys::file_status((root.empty() ? std::string("/") : root).c_str());
    if (!status) {
        std::fprintf(stderr, "%s: cannot read directory %s: %s\n", program, root_value,
                     sys::last_error_text().c_str());
        return 1;
    }
    if (!status->is_directory) {
        std::fprintf(stderr, "%s: %s is not a directory\n", program, root_value);
        return 1;
    }
    // The database's directory belongs to the tree; it is made before the
    // walk so that the database lists it.  make_path ends the program with a
    // message when it cannot.
    make_path((root + "/orlith/config").c_str());
    // One run at a time, from the walk to the index: two runs at once could
    // otherwise put one's index beside the other's text.
    const std::string lock_path = target + ".lock";
    sys::FileLock lock;
    if (!lock.acquire(lock_path)) {
        std::fprintf(stderr, "%s: cannot lock %s: %s\n", program, lock_path.c_str(),
                     sys::last_error_text().c_str());
        return 1;
    }

    TreeScanner scanner(progress, target);
    Directory tree;
    if (!scanner.scan_root(root, tree))
        return 1;
    list_the_database(tree);

    // The root's name is not read back; its last component is written when
    // it fits the line (the two counts alone always do).
    std::string_view root_name = root;
    if (const auto slash = root_name.find_last_of("/\\"); slash != std::string_view::npos)
        root_name.remove_prefix(slash + 1);
    if (unfit_line(header_line(tree, root_name)))
        root_name = {};

    std::string text;
    orlith::fndb::WrittenCounts written;
    std::vector<orlith::fndb::AddedFile> long_files;
    orlith::fndb::write_records(text, tree, root_name, written, long_files);
    tree = {};

    NewDatabase database(target, root);
    if (!database.write(std::move(text), std::move(long_files)) || !database.put_in_place())
        return 1;
    std::printf("%s: wrote %s: %" PRIu64 " directories, %" PRIu64 " files", program,
                target.c_str(), written.directories, written.files);
    if (scanner.long_files() > 0)
        std::printf(" (%" PRIu64 " names too long for the text, in the index only)",
                    scanner.long_files());
    if (scanner.left_out() > 0)
        std::printf(" (%" PRIu64 " names left out)", scanner.left_out());
    std::printf("\n");
    return 0;
}
