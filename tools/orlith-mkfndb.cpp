// orlith-mkfndb - makes the file name database ROOT/orlith/config/texmf.fndb
// from every directory and file below the root directory.
//
//   orlith-mkfndb [--root DIR] [--progress]
//
// The text is written as the tree is walked, a directory's record at a time,
// each directory's files and subdirectories in the name order, beside the
// old database, and then its index file texmf.fndb.idx (which the library
// maps with the text instead of reading it); only when both are written whole are
// they put in place of the old ones, each in one step: a reader sees the old
// database or the new one, never a part of one, and never none, and a run
// that cannot write them (a full disk) leaves the old ones as they were.
// The index records which texmf.fndb it was made from, so that an index
// that does not fit the database beside it is never used.  Runs are serialised by a lock
// on texmf.fndb.lock beside the database, which the system releases when its
// holder ends, however it ends.  Links to directories are followed, except
// into a directory the walk is already inside (listed as an empty
// directory, as is one that cannot be read or whose header would not fit a
// line: its parent's header, written first, counts it).  File names
// longer than the text's lines are listed in the index alone (other readers
// of the text never see them); other names the format cannot hold are left
// out with a warning, and the disk search still finds those files.
// Beside the database, texmf.fndb.listings keeps the sizes of TeX Live's own
// listings (ls-R) of the trees linked below ROOT/texlive as they were before
// the walk, by which the kpathsea front tells a tree listed anew since.
#include "fndb_file.h"
#include "fndb_format.h"
#include "fndb_index.h"
#include "fndb_tree.h"
#include "fndb_writer.h"
#include "orlith.h"
#include "platform.h"
#include "texlive_listings.h"
#include "tool_frame.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

using orlith::fndb::FndbIndex;
using orlith::fndb::fndb_node;
using orlith::fndb::in_name_order;
using orlith::fndb::no_node;
using orlith::fndb::TextRef;
using orlith::fndb::unfit_line;
using orlith::fndb::unfit_name;

// An array of plain records that grows in place: the system can extend a
// large block without copying it, so the arrays of a million files never
// stand twice in memory while they grow.
template <class T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    ~GrowingArray() { std::free(data_); }
    GrowingArray(const GrowingArray &) = delete;
    GrowingArray &operator=(const GrowingArray &) = delete;

    void push_back(const T &value)
    {
        if (size_ == capacity_)
            grow(size_ + 1);
        data_[size_++] = value;
    }
    // SIZE elements, the new ones copies of FILL.
    void resize(std::size_t size, const T &fill)
    {
        if (size > capacity_)
            grow(size);
        for (std::size_t i = size_; i < size; ++i)
            data_[i] = fill;
        size_ = size;
    }
    T &operator[](std::size_t i) { return data_[i]; }
    std::size_t size() const { return size_; }
    std::span<T> span() { return {data_, size_}; }
    std::span<const T> span() const { return {data_, size_}; }

private:
    void grow(std::size_t at_least)
    {
        std::size_t capacity = std::max<std::size_t>({at_least, capacity_ + capacity_ / 2, 1024});
        void *grown = std::realloc(data_, capacity * sizeof(T));
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<T *>(grown);
        capacity_ = capacity;
    }

    T *data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// Names of one directory in one block of text.
class NameList {
public:
    void clear()
    {
        text_.clear();
        ends_.clear();
    }
    void add(std::string_view name)
    {
        text_.append(name);
        ends_.push_back(text_.size());
    }
    // The names in the name order (the text does not move after this).
    std::vector<std::string_view> sorted() const
    {
        std::vector<std::string_view> names;
        names.reserve(ends_.size());
        std::size_t start = 0;
        for (const std::size_t end : ends_) {
            names.emplace_back(text_.data() + start, end - start);
            start = end;
        }
        std::sort(names.begin(), names.end(), in_name_order);
        return names;
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// The text as it is written, and what the index needs of it: the nodes as
// the library's reader makes them from the text (the subdirectories of a
// node side by side, in the order their records follow), where each node's
// file lines begin, and an entry per file.  Nothing of the text itself is
// kept, beyond the long names: the index refers to the text's bytes.
class TextBeingWritten {
public:
    explicit TextBeingWritten(std::FILE *out) : out_(out) {}

    // The record of NODE: its header, naming it NAME, with SUBDIRECTORIES
    // subdirectories and FILES (in the name order), and LONG_FILES, which
    // the index alone lists.  Room is made for the subdirectories' nodes;
    // the first of them is returned.
    std::uint32_t write_record(std::uint32_t node, std::string_view name, std::uint32_t subdirectories,
                               const std::vector<std::string_view> &files,
                               const std::vector<std::string_view> &long_files);
    // Makes the root's node.
    void start() { nodes_.resize(1, fndb_node{}); }
    // NODE's subtree is written whole.
    void end_subtree(std::uint32_t node) { nodes_[node].subtree_end = preorder_; }

    bool failed() const { return failed_; }
    std::uint64_t size() const { return digest_.size(); }
    const orlith::fndb::TextDigest &digest() const { return digest_; }
    std::uint64_t directories() const { return nodes_.size(); }
    std::uint64_t files() const { return file_count_; }

    // Writes the index of the text to OUT, the text having been written
    // whole; false when a write fails, nothing written when the text is too
    // large for the index's 32-bit places (NONE then says so).
    bool write_index(std::FILE *out, bool &none);

private:
    void put(std::string_view bytes)
    {
        record_.append(bytes);
    }

    std::FILE *out_;
    std::string record_;
    orlith::fndb::TextDigest digest_;
    bool failed_ = false;
    std::uint32_t preorder_ = 0;
    std::uint64_t file_count_ = 0;
    GrowingArray<fndb_node> nodes_;
    GrowingArray<std::uint32_t> lines_;
    GrowingArray<FndbIndex::Entry> entries_;
    std::vector<FndbIndex::LongFile> long_files_;
    std::string long_text_;
};

std::uint32_t TextBeingWritten::write_record(std::uint32_t node, std::string_view name,
                                             std::uint32_t subdirectories,
                                             const std::vector<std::string_view> &files,
                                             const std::vector<std::string_view> &long_files)
{
    record_.clear();
    char count[24];
    auto put_count = [&](std::uint64_t n) {
        const auto end = std::to_chars(count, count + sizeof count, n).ptr;
        put(std::string_view(count, static_cast<std::size_t>(end - count)));
    };
    put_count(subdirectories);
    put(" ");
    put_count(files.size());
    put(" ");
    const std::uint64_t at = digest_.size();
    const std::uint64_t name_at = at + record_.size();
    put(name);
    put("\n");
    const auto first_child = static_cast<std::uint32_t>(nodes_.size());
    {
        fndb_node &n = nodes_[node];
        if (node != orlith::fndb::FndbTree::root)
            n.name = {static_cast<std::uint32_t>(name_at), static_cast<std::uint32_t>(name.size())};
        n.subdirectory_count = subdirectories;
        n.subdirectories = first_child;
        n.file_count = static_cast<std::uint32_t>(files.size());
        n.files = static_cast<std::uint32_t>(file_count_);
        n.preorder = preorder_++;
    }
    lines_.resize(nodes_.size(), 0);
    lines_[node] = static_cast<std::uint32_t>(at + record_.size());
    for (const std::string_view file : files) {
        entries_.push_back({orlith::fndb::folded_hash(file),
                            static_cast<std::uint32_t>(at + record_.size())});
        put(file);
        put("\n");
    }
    for (const std::string_view file : long_files) {
        long_files_.push_back({node, {static_cast<std::uint32_t>(long_text_.size()),
                                      static_cast<std::uint32_t>(file.size())}});
        long_text_.append(file);
        long_text_ += '\n';
    }
    file_count_ += files.size();
    fndb_node child;
    child.parent = node;
    child.depth = nodes_[node].depth + 1;
    nodes_.resize(nodes_.size() + subdirectories, child);
    lines_.resize(nodes_.size(), 0);

    digest_.add(record_);
    if (std::fwrite(record_.data(), 1, record_.size(), out_) != record_.size())
        failed_ = true;
    return first_child;
}

bool TextBeingWritten::write_index(std::FILE *out, bool &none)
{
    // Each place is a 32-bit number: the text's offsets, then one per long
    // name.
    const std::uint64_t text_size = digest_.size();
    none = text_size + long_files_.size() >= UINT32_MAX || file_count_ + long_files_.size() >= UINT32_MAX;
    if (none)
        return true;
    for (std::size_t k = 0; k < long_files_.size(); ++k) {
        const TextRef name = long_files_[k].name;
        entries_.push_back({orlith::fndb::folded_hash(std::string_view(long_text_).substr(name.offset, name.length)),
                            static_cast<std::uint32_t>(text_size + k)});
    }
    const std::uint32_t bits = FndbIndex::bucket_bits_for(entries_.size());
    const std::vector<std::uint32_t> buckets = FndbIndex::sort_entries(entries_.span(), bits);
    orlith::fndb::IndexContents contents;
    contents.nodes = nodes_.span();
    contents.lines = lines_.span();
    contents.file_count = static_cast<std::uint32_t>(file_count_);
    contents.records_end = text_size;
    contents.index = {entries_.span(), buckets, bits, long_files_, long_text_};
    // The index names the text it was made from by the identity the text
    // has once in place; it is filled in then.
    return orlith::fndb::write_index_file(out, contents, {});
}

class TreeScanner {
public:
    // DATABASE is the file being made: it and its temporary versions are not
    // listed, so that making the database twice gives the same database.
    TreeScanner(bool progress, const std::string &database, TextBeingWritten &text)
        : progress_(progress), text_(text)
    {
        const auto slash = database.find_last_of('/');
        database_directory_ = database.substr(0, slash);
        database_name_ = database.substr(slash + 1);
    }

    // Walks the tree below ROOT and writes its records, the root's header
    // naming it ROOT_NAME; false when ROOT itself cannot be read.
    bool scan_root(const std::string &root, std::string_view root_name);

    std::uint64_t directories() const { return directories_; }
    std::uint64_t files() const { return files_; }
    std::uint64_t left_out() const { return left_out_; }
    std::uint64_t long_files() const { return long_files_; }

private:
    // A directory whose subdirectories are being walked.
    struct Open {
        std::unique_ptr<sys::OpenDirectory> directory;
        std::string path;
        std::optional<sys::DirectoryId> id;
        std::uint32_t first_child = 0;
        NameList subdirectory_names;
        std::vector<std::string_view> subdirectories; // in subdirectory_names
        std::size_t next = 0;
    };

    // Lists the directory of NODE, open in OPEN, writes its record and
    // keeps its subdirectories in OPEN; false when it cannot be listed (its
    // record is then written empty).
    bool list(Open &open, std::uint32_t node, std::string_view name);
    void write_empty(std::uint32_t node, std::string_view name)
    {
        text_.write_record(node, name, 0, {}, {});
    }
    bool leads_back(const std::optional<sys::DirectoryId> &id) const
    {
        return id && std::any_of(open_.begin(), open_.end(),
                                 [&](const std::unique_ptr<Open> &o) { return o->id == id; });
    }
    void leave_out(const std::string &path, const char *reason)
    {
        end_progress_line();
        std::fprintf(stderr, "%s: leaving out %s: %s\n", program, path.c_str(), reason);
        ++left_out_;
    }
    void cannot_read(const std::string &path)
    {
        end_progress_line();
        std::fprintf(stderr, "%s: cannot read directory %s: %s\n", program,
                     path.empty() ? "/" : path.c_str(), sys::last_error_text().c_str());
    }
    void show_progress(bool force = false);
    void end_progress_line()
    {
        if (progress_shown_) {
            std::fputc('\n', stderr);
            progress_shown_ = false;
        }
    }

    bool progress_;
    TextBeingWritten &text_;
    std::string database_directory_, database_name_;
    bool progress_shown_ = false;
    std::uint64_t last_progress_ = 0;
    std::uint64_t directories_ = 0, files_ = 0, left_out_ = 0, long_files_ = 0;
    // From the root down to the directory being walked; each stays where it
    // is, since the names of its subdirectories are views into it.
    std::vector<std::unique_ptr<Open>> open_;
    // The current directory's entries, reused from one to the next.
    NameList file_names_, long_names_;
    sys::DirectoryEntry entry_;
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

bool TreeScanner::list(Open &open, std::uint32_t node, std::string_view name)
{
    sys::OpenDirectory &directory = *open.directory;
    if (!directory.listable()) {
        cannot_read(open.path);
        write_empty(node, name);
        return false;
    }
    file_names_.clear();
    long_names_.clear();
    open.subdirectory_names.clear();
    const bool holds_database = open.path == database_directory_;
    std::uint64_t files = 0, long_files = 0;
    while (directory.next(entry_)) {
        const std::string &entry = entry_.name;
        if (!entry_.is_directory) {
            if (holds_database && entry.starts_with(database_name_) &&
                (entry.size() == database_name_.size() || entry[database_name_.size()] == '.'))
                continue;
            if (const char *reason = unfit_name(entry)) {
                leave_out(open.path + '/' + entry, reason);
            } else if (entry.size() > max_line_length) {
                long_names_.add(entry);
                ++long_files;
            } else {
                file_names_.add(entry);
                ++files;
            }
            continue;
        }
        // What the parent's record can hold is known from the name alone:
        // the record of a subdirectory that cannot be listed, or whose
        // header with its counts would not fit a line, is written empty.
        const char *reason = unfit_line(entry);
        if (!reason && entry.front() == ' ')
            reason = "its name begins with a blank, which the reader skips";
        if (!reason && entry.size() + 4 > max_line_length)
            reason = "its line would be longer than 48 characters";
        if (reason)
            leave_out(open.path + '/' + entry, reason);
        else
            open.subdirectory_names.add(entry);
    }
    // The database lists itself, as it is there once written: made twice
    // from the same tree, the database is the same.  The progress counts
    // what was read.
    if (holds_database)
        file_names_.add(database_name_);
    std::vector<std::string_view> file_list = file_names_.sorted();
    open.subdirectories = open.subdirectory_names.sorted();
    const auto subdirectories = static_cast<std::uint32_t>(open.subdirectories.size());
    // The header holds the counts, so whether it fits is known only now.
    // The root's name is not read back: it is left out when it does not
    // fit (the two counts alone always do).
    const std::string header = orlith::fndb::header_line(subdirectories, file_list.size(), name);
    if (node == orlith::fndb::FndbTree::root && unfit_line(header))
        name = {};
    else if (unfit_line(header)) {
        leave_out("the contents of " + open.path, "its line would be longer than 48 characters");
        open.subdirectories.clear();
        write_empty(node, name);
        return false;
    }
    files_ += files;
    long_files_ += long_files;
    ++directories_;
    show_progress();
    open.first_child =
        text_.write_record(node, name, subdirectories, file_list, long_names_.sorted());
    return true;
}

bool TreeScanner::scan_root(const std::string &root, std::string_view root_name)
{
    const std::string root_path = root.empty() ? std::string("/") : root;
    {
        auto top = std::make_unique<Open>();
        top->directory = std::make_unique<sys::OpenDirectory>(root_path);
        top->path = root;
        if (!top->directory->listable()) {
            cannot_read(root);
            return false;
        }
        top->id = top->directory->id();
        text_.start();
        open_.push_back(std::move(top));
    }
    list(*open_.back(), orlith::fndb::FndbTree::root, root_name);
    std::vector<std::uint32_t> nodes{orlith::fndb::FndbTree::root};
    // Depth first, without recursion, so that no depth of the tree can
    // exhaust the stack: each directory's record is written when it is
    // listed, before those of its subdirectories.
    while (!open_.empty()) {
        Open &top = *open_.back();
        if (top.next == top.subdirectories.size()) {
            text_.end_subtree(nodes.back());
            open_.pop_back();
            nodes.pop_back();
            continue;
        }
        const std::size_t k = top.next++;
        const std::string_view name = top.subdirectories[k];
        const auto node = static_cast<std::uint32_t>(top.first_child + k);
        auto child = std::make_unique<Open>();
        child->path = top.path;
        child->path += '/';
        child->path.append(name);
        child->directory =
            std::make_unique<sys::OpenDirectory>(*top.directory, std::string(name), child->path);
        child->id = child->directory->id();
        if (leads_back(child->id)) {
            leave_out("the contents of " + child->path, "it leads back into a directory above it");
            write_empty(node, name);
            text_.end_subtree(node);
            continue;
        }
        open_.push_back(std::move(child));
        nodes.push_back(node);
        list(*open_.back(), node, name);
    }
    show_progress(true);
    end_progress_line();
    return true;
}

// Whether everything written into the new version FILE, not yet put in
// place, reached it; false when a write failed (a full disk, a file size
// limit).
bool flushed(sys::ReplacementFile &file)
{
    return std::fflush(file.stream()) == 0 && !std::ferror(file.stream());
}

// The new database and its index, each written whole beside the old one
// before either is put in place: a run that cannot write them (a full disk)
// leaves the old database and index as they were.  The text goes in place
// first and the index after it: in between a reader finds an index made
// from another text, which it does not use.
class NewDatabase {
public:
    explicit NewDatabase(std::string target)
        : target_(std::move(target)), index_path_(target_ + std::string(orlith::fndb::index_suffix))
    {
    }

    // The new text's stream, beside the old one; null with a message when
    // it cannot be made.
    std::FILE *start()
    {
        if (!text_file_.open(target_)) {
            cannot_write(target_);
            return nullptr;
        }
        // Records come a directory at a time: a large buffer writes them in
        // few calls (without it, the stream's own buffer serves as well).
        (void)std::setvbuf(text_file_.stream(), nullptr, _IOFBF, std::size_t{1} << 18);
        return text_file_.stream();
    }

    // Finishes the text TEXT wrote and writes its index beside the old
    // one; false with a message when either cannot be written.
    bool finish(TextBeingWritten &text)
    {
        if (text.failed() || !flushed(text_file_))
            return cannot_write(target_);
        digest_ = text.digest();
        if (!index_file_.open(index_path_))
            return cannot_write(index_path_);
        bool none = false;
        if (!text.write_index(index_file_.stream(), none) || !flushed(index_file_))
            return cannot_write(index_path_);
        has_index_ = !none;
        return true;
    }

    // Puts the text in place, then the index; false with a message when
    // the text cannot be.  An index that cannot be put beside the text is
    // left out (the old one, made from another text, is then not used).
    bool put_in_place()
    {
        if (!text_file_.commit())
            return cannot_write(target_);
        if (!has_index_) {
            sys::remove_file(index_path_.c_str());
            return true;
        }
        // The identity of the file this run wrote, taken from that file; a
        // writer that took no lock could have replaced it meanwhile.
        const auto source = orlith::fndb::identity_of_written(target_.c_str(), digest_);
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

    std::string target_, index_path_;
    sys::ReplacementFile text_file_, index_file_;
    orlith::fndb::TextDigest digest_;
    bool has_index_ = false;
};

// The sizes of TeX Live's listings of the trees linked below ROOT, taken
// before the walk: a listing written again during it or later (files added
// by hand, then TeX Live's mktexlsr) differs from what is kept.
std::string texlive_listings(const std::string &root)
{
    std::string kept;
    const std::string trees = root + "/" + std::string(orlith::listings::trees_below_root);
    sys::DirectoryListing entries(trees);
    sys::DirectoryEntry entry;
    while (entries.next(entry)) {
        const std::string listing =
            trees + "/" + entry.name + "/" + std::string(orlith::listings::listing_name);
        if (const auto status = sys::file_status(listing.c_str()); status && !status->is_directory)
            kept += orlith::listings::line(status->size, entry.name);
    }
    return kept;
}

// Writes the listings' sizes beside the database TARGET (none below a root
// without TeX Live's trees); a run that cannot removes the old file, which
// would speak of another database.
void keep_listings(const std::string &target, const std::string &kept)
{
    const std::string path = target + std::string(orlith::listings::file_suffix);
    if (kept.empty()) {
        sys::remove_file(path.c_str());
        return;
    }
    sys::ReplacementFile file;
    if (file.open(path) && std::fputs(kept.c_str(), file.stream()) >= 0 && flushed(file) &&
        file.commit())
        return;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(),
                 sys::last_error_text().c_str());
    sys::remove_file(path.c_str());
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

    // The root's name is not read back; its last component is written when
    // it fits the line (the two counts alone always do).
    std::string_view root_name = root;
    if (const auto slash = root_name.find_last_of("/\\"); slash != std::string_view::npos)
        root_name.remove_prefix(slash + 1);
    if (unfit_line(root_name))
        root_name = {};

    const std::string listings = texlive_listings(root);
    NewDatabase database(target);
    std::FILE *out = database.start();
    if (!out)
        return 1;
    TextBeingWritten text(out);
    TreeScanner scanner(progress, target, text);
    if (!scanner.scan_root(root, root_name))
        return 1;
    if (!database.finish(text) || !database.put_in_place())
        return 1;
    keep_listings(target, listings);
    const std::uint64_t directories = text.directories(), files = text.files();
    std::printf("%s: wrote %s: %" PRIu64 " directories, %" PRIu64 " files", program,
                target.c_str(), directories, files);
    if (scanner.long_files() > 0)
        std::printf(" (%" PRIu64 " names too long for the text, in the index only)",
                    scanner.long_files());
    if (scanner.left_out() > 0)
        std::printf(" (%" PRIu64 " names left out)", scanner.left_out());
    std::printf("\n");
    return 0;
}
