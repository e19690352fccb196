// fndb_tree.cpp - reading texmf.fndb into the tree.
//
// The reader takes the whole file as one string and walks it line by line
// under the format's rules: every line ends with a line feed and holds at most
// 48 characters before it (a carriage return just before the line feed is
// dropped, as text-mode reading does); a header line holds the two counts and
// the name.  A database that breaks a rule fails as a whole.
//
// The reader never recurses per node, and it refuses any count that the rest
// of the file cannot hold before it sets room aside for it, so that neither a
// deeply nested nor a lying database can exhaust the stack or the memory.
#include "fndb_tree.h"

#include "ascii.h"
#include "fndb_format.h"
#include "fndb_lines.h"
#include "platform/mapping.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

namespace orlith::fndb {
namespace {

using ascii::is_digit;

// Hands out the lines of the database's text.
class LineReader {
public:
    LineReader(const char *data, std::size_t size)
        : data_(data), size_(size), feeds_(data, size, 0)
    {
        // One scan for a zero byte instead of one per line: a line holds one
        // when the first zero byte of the text lies inside it.
        const void *zero = size > 0 ? std::memchr(data, '\0', size) : nullptr;
        first_zero_ = zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - data) : size;
    }

    // The next line, without its line feed and the carriage return before
    // it; false when no line follows, the line has no line feed, is longer
    // than the format allows, or holds a zero byte (the C library would stop
    // there and miss the line feed).
    bool next(TextRef &line)
    {
        return take(1, [&](TextRef taken) { line = taken; });
    }

    // Reads COUNT lines, checked as next() describes, and calls EACH(line)
    // for each; false when one breaks a rule.  File lines come by
    // the thousand: the loop keeps its state in locals, and one test for a
    // zero byte covers them all (no line feed or carriage return is one).
    template <class Each>
    bool take(std::uint32_t count, Each &&each)
    {
        const std::size_t start = pos_;
        std::size_t pos = pos_;
        LineFeeds feeds = feeds_;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (pos == size_)
                return false;
            const std::size_t limit = std::min(size_, pos + max_line_length + 2);
            const std::size_t feed = feeds.next(limit);
            if (feed == limit)
                return false;
            std::size_t length = feed - pos;
            if (length > 0 && data_[feed - 1] == '\r')
                --length;
            if (length > max_line_length)
                return false;
            each(TextRef{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(length)});
            pos = feed + 1;
        }
        if (first_zero_ >= start && first_zero_ < pos)
            return false;
        pos_ = pos;
        feeds_ = feeds;
        return true;
    }

    // Passes over COUNT lines, checked as take() checks them, without
    // handing them out: a file's line is rarely long, so whole blocks of
    // them are counted at once, and only a text with a long line is read
    // line by line to judge it.
    bool skip(std::uint32_t count)
    {
        if (count == 0)
            return true;
        LineFeeds feeds = feeds_;
        std::size_t end = 0;
        if (!feeds.skip_short_lines<max_line_length>(pos_, count, end))
            return take(count, [](TextRef) {});
        if (first_zero_ >= pos_ && first_zero_ < end)
            return false;
        pos_ = end;
        feeds_ = feeds;
        return true;
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const char *data_;
    std::size_t size_;
    std::size_t pos_ = 0; // where the next line begins
    LineFeeds feeds_;
    std::size_t first_zero_; // the text's size when it holds none
};

// A decimal count, white space before it skipped.  A negative count, a count
// without digits and one beyond 32 bits are refused.
bool parse_count(std::string_view line, std::size_t &pos, std::uint32_t &count)
{
    // The usual count, as the writer makes it: blanks, then plain digits,
    // nine at most (which cannot pass 32 bits).
    std::size_t start = pos;
    while (start < line.size() && line[start] == ' ')
        ++start;
    std::uint32_t plain = 0;
    std::size_t end = start;
    for (; end < line.size() && end - start < 9 && is_digit(line[end]); ++end)
        plain = plain * 10 + static_cast<std::uint32_t>(line[end] - '0');
    if (end > start && (end == line.size() || !is_digit(line[end]))) {
        pos = end;
        count = plain;
        return true;
    }
    // The white space that may precede a count: the C library's isspace.
    while (pos < line.size() && ascii::is_space(line[pos]))
        ++pos;
    bool negative = false;
    if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) {
        negative = line[pos] == '-';
        ++pos;
    }
    if (pos >= line.size() || !is_digit(line[pos]))
        return false;
    std::uint64_t value = 0;
    for (; pos < line.size() && is_digit(line[pos]); ++pos) {
        value = value * 10 + static_cast<std::uint64_t>(line[pos] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    if (negative && value != 0)
        return false;
    count = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

FndbTree::FndbTree(const FndbTree &other) : FndbTreeFields(other)
{
    bind_own_arrays();
}

FndbTree &FndbTree::operator=(const FndbTree &other)
{
    if (this != &other) {
        FndbTreeFields::operator=(other);
        bind_own_arrays();
    }
    return *this;
}

// The moved-from tree is left empty, as a new one.
FndbTree::FndbTree(FndbTree &&other) noexcept
    : FndbTreeFields(std::exchange(static_cast<FndbTreeFields &>(other), FndbTreeFields()))
{
    bind_own_arrays();
}

FndbTree &FndbTree::operator=(FndbTree &&other) noexcept
{
    if (this != &other) {
        FndbTreeFields::operator=(
            std::exchange(static_cast<FndbTreeFields &>(other), FndbTreeFields()));
        bind_own_arrays();
    }
    return *this;
}

void FndbTree::bind_own_arrays()
{
    if (text_is_own_)
        text_ = own_text_;
    if (arrays_are_own_) {
        nodes_ = own_nodes_.data();
        node_count_ = static_cast<std::uint32_t>(own_nodes_.size());
        // Names not listed yet keep their count (the nodes' ranges are in
        // it) but no array.
        files_ = files_pending_ ? nullptr : own_files_.data();
        if (!files_pending_)
            file_count_ = static_cast<std::uint32_t>(own_files_.size());
    }
}

void FndbTree::clear()
{
    own_text_ = {};
    own_nodes_ = {};
    own_files_ = {};
    own_file_text_ = {};
    records_end_ = 0;
    files_pending_ = false;
    file_count_ = 0;
    owner_.reset();
    text_is_own_ = arrays_are_own_ = true;
    root_name_.clear();
    bind_own_arrays();
}

bool FndbTree::read(std::string text, std::string_view root_name, FileList list)
{
    clear();
    own_text_ = std::move(text);
    bind_own_arrays();
    return read_text(root_name, list);
}

bool FndbTree::read(std::shared_ptr<const sys::MappedFile> file, std::string_view root_name,
                    FileList list)
{
    clear();
    if (!file)
        return false;
    text_ = file->view();
    text_is_own_ = false;
    owner_ = std::move(file);
    return read_text(root_name, list);
}

FndbTree FndbTree::adopt(std::span<const fndb_node> nodes, std::span<const TextRef> files,
                           std::string_view text, std::string_view root_name,
                           std::shared_ptr<const void> owner)
{
    FndbTree tree;
    tree.text_is_own_ = tree.arrays_are_own_ = false;
    tree.owner_ = std::move(owner);
    tree.root_name_ = root_name;
    tree.text_ = text;
    tree.nodes_ = nodes.data();
    tree.node_count_ = static_cast<std::uint32_t>(nodes.size());
    tree.files_ = files.data();
    tree.file_count_ = static_cast<std::uint32_t>(files.size());
    return tree;
}

namespace {

// Whether the binary search of NAMES (in the name order) finds NAME.
bool search_names(const FndbTree &tree, std::span<const TextRef> names, std::string_view name)
{
    std::size_t low = 0, high = names.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (compare_names(tree.text_of(names[middle]), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low < names.size() && names_equal(tree.text_of(names[low]), name);
}

} // namespace

bool FndbTree::holds_file(std::uint32_t node, std::string_view name) const
{
    if (!files_pending_) {
        const fndb_node dir = this->node(node);
        return search_names(*this, files().subspan(dir.files, dir.file_count), name);
    }
    // The same search over the node's names taken from the text.
    std::vector<TextRef> names;
    for_each_file(node, [&](TextRef ref) {
        names.push_back(ref);
        return true;
    });
    return search_names(*this, names, name);
}

void FndbTree::list_files()
{
    if (!files_pending_)
        return;
    own_files_.resize(file_count_);
    for (std::uint32_t i = 0; i < node_count_; ++i) {
        TextRef *out = own_files_.data() + nodes_[i].files;
        for_each_file(i, [&](TextRef ref) {
            *out++ = ref;
            return true;
        });
    }
    files_pending_ = false;
    own_file_text_ = {};
    bind_own_arrays();
}

bool FndbTree::add_files(std::vector<AddedFile> files)
{
    if (!text_is_own_ || !arrays_are_own_ || node_count_ == 0)
        return false;
    std::uint64_t text_size = own_text_.size();
    for (const AddedFile &f : files) {
        text_size += f.name.size() + 1;
        if (f.holder >= node_count_)
            return false;
    }
    if (text_size >= std::numeric_limits<std::uint32_t>::max() ||
        std::uint64_t{file_count_} + files.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
    list_files();
    std::vector<std::uint32_t> node_at(node_count_, no_node);
    for (std::uint32_t i = 0; i < node_count_; ++i) {
        if (own_nodes_[i].preorder >= node_count_)
            return false;
        node_at[own_nodes_[i].preorder] = i;
    }
    std::stable_sort(files.begin(), files.end(), [](const AddedFile &a, const AddedFile &b) {
        if (a.holder != b.holder)
            return a.holder < b.holder;
        const int order = compare_names(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });

    std::vector<TextRef> added(files.size());
    own_text_.reserve(text_size);
    for (std::size_t k = 0; k < files.size(); ++k) {
        added[k] = {static_cast<std::uint32_t>(own_text_.size()),
                    static_cast<std::uint32_t>(files[k].name.size())};
        own_text_ += files[k].name;
        own_text_ += '\n';
    }
    bind_own_arrays();

    // Each directory's list, merged with what it gains, in preorder.
    const auto before = [&](TextRef a, TextRef b) { return compare_names(text(a), text(b)) < 0; };
    std::vector<TextRef> merged;
    merged.reserve(own_files_.size() + added.size());
    std::size_t k = 0;
    for (std::uint32_t p = 0; p < node_count_; ++p) {
        fndb_node &n = own_nodes_[node_at[p]];
        const std::size_t first_added = k;
        while (k < files.size() && files[k].holder == p)
            ++k;
        const auto start = static_cast<std::uint32_t>(merged.size());
        std::merge(own_files_.begin() + n.files, own_files_.begin() + n.files + n.file_count,
                   added.begin() + static_cast<std::ptrdiff_t>(first_added),
                   added.begin() + static_cast<std::ptrdiff_t>(k), std::back_inserter(merged), before);
        n.files = start;
        n.file_count = static_cast<std::uint32_t>(merged.size()) - start;
    }
    own_files_ = std::move(merged);
    bind_own_arrays();
    return true;
}

bool FndbTree::read_text(std::string_view root_name, FileList list)
{
    // Names are 32-bit references into the text.
    if (text_.size() < std::numeric_limits<std::uint32_t>::max()) {
        root_name_ = root_name;
        own_nodes_.emplace_back();
        if (read_records(list)) {
            bind_own_arrays();
            return true;
        }
    }
    clear();
    return false;
}

struct FndbTree::RecordReader {
    RecordReader(std::string_view text, FileList list)
        : lines(text.data(), text.size()), listing(list == FileList::now)
    {
    }
    LineReader lines;
    bool listing;              // the file names listed as they are read
    std::uint64_t pending = 0; // records promised by a header and not begun
    std::uint32_t order = 0;   // the preorder of the next record
    std::uint32_t file_count = 0;
};

bool FndbTree::read_fndb_node(RecordReader &in, std::uint32_t index)
{
    TextRef header;
    if (!in.lines.next(header))
        return false;
    const std::string_view line = text(header);
    std::size_t pos = 0;
    std::uint32_t subdirectories = 0, files = 0;
    if (!parse_count(line, pos, subdirectories) || !parse_count(line, pos, files))
        return false;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    // Each promised file needs a line and each promised record a header:
    // no count the rest of the text cannot hold gets room set aside.
    in.pending += subdirectories;
    if (files + in.pending * min_record_length > in.lines.remaining())
        return false;

    fndb_node &node = own_nodes_[index];
    if (index != root)
        node.name = {header.offset + static_cast<std::uint32_t>(pos),
                     header.length - static_cast<std::uint32_t>(pos)};
    node.preorder = in.order++;
    node.file_count = files;
    node.files = in.file_count;
    node.subdirectory_count = subdirectories;
    node.subdirectories = static_cast<std::uint32_t>(own_nodes_.size());
    const std::uint32_t depth = node.depth;
    if (!in.listing)
        own_file_text_[index] = static_cast<std::uint32_t>(in.lines.position());
    // Every line is checked now, listed or not.
    const bool taken = in.listing
                           ? in.lines.take(files, [&](TextRef file) { own_files_.push_back(file); })
                           : in.lines.skip(files);
    if (!taken)
        return false;
    in.file_count += files; // below the text's size: each takes a line
    fndb_node child;
    child.parent = index;
    child.depth = depth + 1;
    // NODE is not used past here: the array may move as it grows.
    own_nodes_.resize(own_nodes_.size() + subdirectories, child);
    if (!in.listing)
        own_file_text_.resize(own_nodes_.size());
    return true;
}

bool FndbTree::read_records(FileList list)
{
    // The arrays grow as the records are read, by the counts that the text
    // has been checked to hold: setting aside room for the most a text of
    // this size could hold would ask the system for about ten times the
    // text, which a system that does not overcommit memory refuses.
    RecordReader in(text_, list);
    own_file_text_.resize(in.listing ? 0 : own_nodes_.size());

    struct Open {
        std::uint32_t node;
        std::uint32_t next_child;
    };
    std::vector<Open> open;
    if (!read_fndb_node(in, root))
        return false;
    open.push_back({root, 0});
    while (!open.empty()) {
        const Open top = open.back();
        const fndb_node &node = own_nodes_[top.node];
        if (top.next_child < node.subdirectory_count) {
            const std::uint32_t child = node.subdirectories + top.next_child;
            ++open.back().next_child;
            --in.pending;
            if (!read_fndb_node(in, child))
                return false;
            open.push_back({child, 0});
        } else {
            own_nodes_[top.node].subtree_end = in.order;
            open.pop_back();
        }
    }
    // Whatever follows the root's record is not part of the database.
    records_end_ = in.lines.position();
    files_pending_ = !in.listing;
    file_count_ = in.file_count;
    return true;
}

} // namespace orlith::fndb
