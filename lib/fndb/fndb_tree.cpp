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
        lines_ = own_file_text_.data();
    } else if (!files_pending_) {
        files_ = own_files_.data();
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

FndbTree FndbTree::adopt(std::span<const fndb_node> nodes, std::span<const std::uint32_t> lines,
                           std::uint32_t file_count, std::string_view text,
                           std::size_t records_end, std::string_view root_name,
                           std::shared_ptr<const void> owner)
{
    FndbTree tree;
    tree.text_is_own_ = tree.arrays_are_own_ = false;
    tree.owner_ = std::move(owner);
    tree.root_name_ = root_name;
    tree.text_ = text;
    tree.nodes_ = nodes.data();
    tree.node_count_ = static_cast<std::uint32_t>(std::min(nodes.size(), lines.size()));
    tree.lines_ = lines.data();
    tree.file_count_ = file_count;
    tree.files_pending_ = true;
    tree.records_end_ = std::min(records_end, text.size());
    return tree;
}

std::size_t FndbTree::subtree_text_end(std::uint32_t directory) const
{
    for (std::uint32_t n = directory; n != root;) {
        const std::uint32_t parent = node(n).parent;
        if (parent == no_node)
            break;
        const fndb_node p = node(parent);
        if (n + 1 < p.subdirectories + p.subdirectory_count)
            return file_lines_at(n + 1); // the next sibling
        n = parent;
    }
    return records_end();
}

std::uint32_t FndbTree::directory_holding(std::uint32_t directory, std::size_t at) const
{
    std::uint32_t index = directory;
    for (;;) {
        // The last subdirectory whose file lines begin at or before AT, if
        // any: the subdirectories' records follow the node's own lines in
        // their order.  Subdirectories come after their parent in the
        // array, so the descent ends.
        const fndb_node n = node(index);
        std::uint32_t low = 0, high = n.subdirectory_count;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (file_lines_at(n.subdirectories + middle) <= at)
                low = middle + 1;
            else
                high = middle;
        }
        if (low == 0)
            return index;
        index = n.subdirectories + low - 1;
    }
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
        // Within the list: node() keeps every range inside the count.
        TextRef *out = own_files_.data() + node(i).files;
        for_each_file(i, [&](TextRef ref) {
            *out++ = ref;
            return true;
        });
    }
    files_pending_ = false;
    bind_own_arrays();
}

bool FndbTree::header_agrees(std::uint32_t n) const
{
    const fndb_node raw = nodes_[n];
    // Its header: the line that ends just before its file lines.
    const std::size_t lines = lines_[n];
    if (lines == 0 || lines > text_.size() || text_[lines - 1] != '\n')
        return false;
    const std::size_t back = lines - 1 > max_line_length + 1 ? lines - 1 - (max_line_length + 1) : 0;
    const std::size_t feed = text_.substr(back, lines - 1 - back).rfind('\n');
    if (feed == std::string_view::npos && back != 0)
        return false;
    const std::size_t start = feed == std::string_view::npos ? back : back + feed + 1;
    std::string_view line = text_.substr(start, lines - 1 - start);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t pos = 0;
    std::uint32_t subdirectories = 0, files = 0;
    if (!parse_count(line, pos, subdirectories) || !parse_count(line, pos, files) ||
        subdirectories != raw.subdirectory_count || files != raw.file_count)
        return false;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    return n == root || (raw.name.offset == start + pos && raw.name.length == line.size() - pos);
}

bool FndbTree::sound_up_from(std::uint32_t index, std::optional<std::size_t> at) const
{
    if (reader_made())
        return index < node_count_;
    if (index >= node_count_)
        return false;
    if (at) {
        // Its own lines end where the next record in preorder has its
        // header, which must agree with the text too.
        std::uint32_t next = no_node;
        const fndb_node n = node(index);
        if (n.subdirectory_count > 0) {
            next = n.subdirectories;
        } else {
            for (std::uint32_t m = index; m != root && next == no_node;) {
                const std::uint32_t parent = node(m).parent;
                if (parent == no_node)
                    return false;
                const fndb_node p = node(parent);
                if (m + 1 < p.subdirectories + p.subdirectory_count)
                    next = m + 1;
                m = parent;
            }
        }
        const std::size_t end = next == no_node ? records_end() : file_lines_at(next);
        if (*at < lines_[index] || *at >= end || (next != no_node && !header_agrees(next)))
            return false;
    }
    for (std::uint32_t n = index;;) {
        if (!header_agrees(n))
            return false;
        const fndb_node raw = nodes_[n];
        if (n == root)
            return raw.parent == no_node && raw.depth == 0 && raw.preorder == 0;
        const std::uint32_t parent = raw.parent;
        if (parent >= n)
            return false;
        const fndb_node p = nodes_[parent];
        if (n < p.subdirectories || n - p.subdirectories >= p.subdirectory_count ||
            raw.depth != p.depth + 1 || raw.preorder <= p.preorder || raw.subtree_end <= raw.preorder ||
            raw.subtree_end > p.subtree_end)
            return false;
        n = parent;
    }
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
    own_file_text_.resize(own_nodes_.size());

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
