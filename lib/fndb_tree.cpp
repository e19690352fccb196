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

#include "fndb_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orlith::fndb {
namespace {

// The white space that may precede a count (as the C library's isspace).
constexpr bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Hands out the lines of the database's text.
class LineReader {
public:
    LineReader(const char *data, std::size_t size) : data_(data), size_(size) {}

    // The next line, without its line feed and the carriage return before
    // it; false when no line follows, the line has no line feed, is longer
    // than the format allows, or holds a zero byte (the C library would stop
    // there and miss the line feed).
    bool next(text_ref &line)
    {
        const std::size_t left = size_ - pos_;
        const char *start = data_ + pos_;
        const void *feed = std::memchr(start, '\n', std::min(left, max_line_length + 2));
        if (!feed)
            return false;
        std::size_t length = static_cast<std::size_t>(static_cast<const char *>(feed) - start);
        const std::size_t consumed = length + 1;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        if (length > max_line_length || std::memchr(start, '\0', length))
            return false;
        line = {static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(length)};
        pos_ += consumed;
        return true;
    }

    std::size_t remaining() const { return size_ - pos_; }

private:
    const char *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A decimal count, white space before it skipped.  A negative count, a count
// without digits and one beyond 32 bits are refused.
bool parse_count(std::string_view line, std::size_t &pos, std::uint32_t &count)
{
    while (pos < line.size() && is_white(line[pos]))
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

bool fndb_tree::read(std::string text, std::string_view root_name)
{
    nodes_.clear();
    files_.clear();
    // Names are 32-bit references into the text.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - root_name.size() - 1)
        return false;
    text_size_ = text.size();
    text_ = std::move(text);
    text_ += '\0';
    const text_ref root_ref{static_cast<std::uint32_t>(text_.size()),
                            static_cast<std::uint32_t>(root_name.size())};
    text_.append(root_name);
    nodes_.emplace_back();
    nodes_[root].name = root_ref;
    if (read_fndb_node())
        return true;
    text_.clear();
    text_.shrink_to_fit();
    text_size_ = 0;
    nodes_ = {};
    files_ = {};
    return false;
}

bool fndb_tree::read_fndb_node()
{
    LineReader lines(text_.data(), text_size_);
    // Room for the most a file of this size can hold (every record takes at
    // least four bytes, every file line two), so that the arrays never move.
    // What is not used is never touched and costs no memory.
    nodes_.reserve(text_size_ / min_record_length + 1);
    files_.reserve(text_size_ / 2 + 1);
    std::uint64_t pending = 0; // records promised by a header and not begun
    std::uint32_t order = 0;

    // Reads the header and the file lines of node INDEX and sets room aside
    // for its subdirectories.
    const auto read_record = [&](std::uint32_t index) {
        text_ref header;
        if (!lines.next(header))
            return false;
        const std::string_view line = text(header);
        std::size_t pos = 0;
        std::uint32_t subdirectories = 0, files = 0;
        if (!parse_count(line, pos, subdirectories) || !parse_count(line, pos, files))
            return false;
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        // Each promised file needs a line and each promised record a header.
        pending += subdirectories;
        if (files + pending * min_record_length > lines.remaining())
            return false;

        fndb_node &node = nodes_[index];
        if (index != root)
            node.name = {header.offset + static_cast<std::uint32_t>(pos),
                         header.length - static_cast<std::uint32_t>(pos)};
        node.preorder = order++;
        node.file_count = files;
        node.files = static_cast<std::uint32_t>(files_.size());
        node.subdirectory_count = subdirectories;
        node.subdirectories = static_cast<std::uint32_t>(nodes_.size());
        const std::uint32_t depth = node.depth;
        for (std::uint32_t i = 0; i < files; ++i) {
            text_ref file;
            if (!lines.next(file))
                return false;
            files_.push_back(file);
        }
        fndb_node child;
        child.parent = index;
        child.depth = depth + 1;
        nodes_.resize(nodes_.size() + subdirectories, child);
        return true;
    };

    struct Open {
        std::uint32_t node;
        std::uint32_t next_child;
    };
    std::vector<Open> open;
    if (!read_record(root))
        return false;
    open.push_back({root, 0});
    while (!open.empty()) {
        Open &top = open.back();
        const fndb_node &node = nodes_[top.node];
        if (top.next_child < node.subdirectory_count) {
            const std::uint32_t child = node.subdirectories + top.next_child++;
            --pending;
            if (!read_record(child))
                return false;
            open.push_back({child, 0});
        } else {
            nodes_[top.node].subtree_end = order;
            open.pop_back();
        }
    }
    // Whatever follows the root's record is not part of the database.
    return true;
}

} // namespace orlith::fndb
