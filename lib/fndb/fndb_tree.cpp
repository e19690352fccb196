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
#include "platform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlith::fndb {
namespace {

using ascii::is_digit;

constexpr std::size_t block_size = 64;

// Bit I of the result is set when BLOCK[I] is a line feed, for the 64 bytes
// at BLOCK.  The reader finds every line end of the text this way, a block
// at a time, instead of searching for each one: lines are a dozen bytes on
// average, and a search per line costs more in calls than in looking.
inline std::uint64_t line_feeds_in(const char *block)
{
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < block_size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + i));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
        mask |= std::uint64_t{bits} << i;
    }
    return mask;
#else
    // A machine word at a time: a byte of X is zero exactly when neither
    // its high bit nor its low seven bits are set.
    constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < block_size; i += 8) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 8; ++k) // little-endian order whatever the machine's
            word |= std::uint64_t{static_cast<unsigned char>(block[i + k])} << (8 * k);
        const std::uint64_t x = word ^ (ones * '\n');
        std::uint64_t zero = (~(((x & low7) + low7) | x) & ~low7) >> 7; // bit 0 of each byte
        // Gather bit 0 of the eight bytes into the low eight bits.
        zero |= zero >> 7;
        zero |= zero >> 14;
        zero |= zero >> 28;
        mask |= (zero & 0xff) << i;
    }
    return mask;
#endif
}

// Hands out the lines of the database's text.
class LineReader {
public:
    LineReader(const char *data, std::size_t size) : data_(data), size_(size)
    {
        // One scan for a zero byte instead of one per line: a line holds one
        // when the first zero byte of the text lies inside it.
        const void *zero = size > 0 ? std::memchr(data, '\0', size) : nullptr;
        first_zero_ = zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - data) : size;
        if (size > 0)
            feeds_ = feeds_at(0);
    }

    // The next line, without its line feed and the carriage return before
    // it; false when no line follows, the line has no line feed, is longer
    // than the format allows, or holds a zero byte (the C library would stop
    // there and miss the line feed).
    bool next(TextRef &line)
    {
        if (pos_ == size_)
            return false; // an empty mapping has no address at all
        while (feeds_ == 0) {
            block_ += block_size;
            if (block_ >= size_ || block_ - pos_ > max_line_length + 1)
                return false;
            feeds_ = feeds_at(block_);
        }
        const std::size_t feed = block_ + static_cast<std::size_t>(std::countr_zero(feeds_));
        std::size_t length = feed - pos_;
        if (length > max_line_length + 1)
            return false;
        feeds_ &= feeds_ - 1;
        if (length > 0 && data_[feed - 1] == '\r')
            --length;
        if (length > max_line_length || (first_zero_ >= pos_ && first_zero_ < pos_ + length))
            return false;
        line = {static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(length)};
        pos_ = feed + 1;
        return true;
    }

    std::size_t remaining() const { return size_ - pos_; }

private:
    // The line feeds of the block at AT; the last block, which the text may
    // not fill, is read from a copy (bytes past the text are no line feeds).
    std::uint64_t feeds_at(std::size_t at) const
    {
        if (size_ - at >= block_size)
            return line_feeds_in(data_ + at);
        char last[block_size] = {};
        std::memcpy(last, data_ + at, size_ - at);
        return line_feeds_in(last);
    }

    const char *data_;
    std::size_t size_;
    std::size_t pos_ = 0;    // where the next line begins
    std::size_t block_ = 0;  // the block the line feeds in FEEDS_ belong to
    std::uint64_t feeds_ = 0; // the line feeds of that block at POS_ or after
    std::size_t first_zero_; // the text's size when it holds none
};

// A decimal count, white space before it skipped.  A negative count, a count
// without digits and one beyond 32 bits are refused.
bool parse_count(std::string_view line, std::size_t &pos, std::uint32_t &count)
{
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

FndbTree::FndbTree(const FndbTree &other)
    : own_text_(other.own_text_), own_nodes_(other.own_nodes_), own_files_(other.own_files_),
      owner_(other.owner_), text_is_own_(other.text_is_own_),
      arrays_are_own_(other.arrays_are_own_), root_name_(other.root_name_), text_(other.text_),
      nodes_(other.nodes_), node_count_(other.node_count_), files_(other.files_),
      file_count_(other.file_count_)
{
    bind_own_arrays();
}

FndbTree &FndbTree::operator=(const FndbTree &other)
{
    if (this != &other) {
        FndbTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FndbTree::FndbTree(FndbTree &&other) noexcept
    : own_text_(std::move(other.own_text_)), own_nodes_(std::move(other.own_nodes_)),
      own_files_(std::move(other.own_files_)), owner_(std::move(other.owner_)),
      text_is_own_(other.text_is_own_), arrays_are_own_(other.arrays_are_own_),
      root_name_(std::move(other.root_name_)), text_(other.text_), nodes_(other.nodes_),
      node_count_(other.node_count_), files_(other.files_), file_count_(other.file_count_)
{
    bind_own_arrays();
    other.clear();
}

FndbTree &FndbTree::operator=(FndbTree &&other) noexcept
{
    if (this != &other) {
        own_text_ = std::move(other.own_text_);
        own_nodes_ = std::move(other.own_nodes_);
        own_files_ = std::move(other.own_files_);
        owner_ = std::move(other.owner_);
        text_is_own_ = other.text_is_own_;
        arrays_are_own_ = other.arrays_are_own_;
        root_name_ = std::move(other.root_name_);
        text_ = other.text_;
        nodes_ = other.nodes_;
        node_count_ = other.node_count_;
        files_ = other.files_;
        file_count_ = other.file_count_;
        bind_own_arrays();
        other.clear();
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
        files_ = own_files_.data();
        file_count_ = static_cast<std::uint32_t>(own_files_.size());
    }
}

void FndbTree::clear()
{
    own_text_ = {};
    own_nodes_ = {};
    own_files_ = {};
    owner_.reset();
    text_is_own_ = arrays_are_own_ = true;
    root_name_.clear();
    bind_own_arrays();
}

bool FndbTree::read(std::string text, std::string_view root_name)
{
    clear();
    own_text_ = std::move(text);
    bind_own_arrays();
    return read_text(root_name);
}

bool FndbTree::read(std::shared_ptr<const sys::MappedFile> file, std::string_view root_name)
{
    clear();
    if (!file)
        return false;
    text_ = file->view();
    text_is_own_ = false;
    owner_ = std::move(file);
    return read_text(root_name);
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

bool FndbTree::holds_file(std::uint32_t node, std::string_view name) const
{
    const fndb_node dir = this->node(node);
    std::uint32_t low = dir.files, high = dir.files + dir.file_count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (compare_names(file_name(middle), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low < dir.files + dir.file_count && names_equal(file_name(low), name);
}

bool FndbTree::read_text(std::string_view root_name)
{
    // Names are 32-bit references into the text.
    if (text_.size() < std::numeric_limits<std::uint32_t>::max()) {
        root_name_ = root_name;
        own_nodes_.emplace_back();
        if (read_fndb_node()) {
            bind_own_arrays();
            return true;
        }
    }
    clear();
    return false;
}

bool FndbTree::read_fndb_node()
{
    LineReader lines(text_.data(), text_.size());
    // Room for the most a file of this size can hold (every record takes at
    // least four bytes, every file line two), so that the arrays never move.
    // What is not used is never touched and costs no memory.
    own_nodes_.reserve(text_.size() / min_record_length + 1);
    own_files_.reserve(text_.size() / 2 + 1);
    std::uint64_t pending = 0; // records promised by a header and not begun
    std::uint32_t order = 0;

    // Reads the header and the file lines of node INDEX and sets room aside
    // for its subdirectories.
    const auto read_record = [&](std::uint32_t index) {
        TextRef header;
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

        fndb_node &node = own_nodes_[index];
        if (index != root)
            node.name = {header.offset + static_cast<std::uint32_t>(pos),
                         header.length - static_cast<std::uint32_t>(pos)};
        node.preorder = order++;
        node.file_count = files;
        node.files = static_cast<std::uint32_t>(own_files_.size());
        node.subdirectory_count = subdirectories;
        node.subdirectories = static_cast<std::uint32_t>(own_nodes_.size());
        const std::uint32_t depth = node.depth;
        for (std::uint32_t i = 0; i < files; ++i) {
            TextRef file;
            if (!lines.next(file))
                return false;
            own_files_.push_back(file);
        }
        fndb_node child;
        child.parent = index;
        child.depth = depth + 1;
        own_nodes_.resize(own_nodes_.size() + subdirectories, child);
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
        const fndb_node &node = own_nodes_[top.node];
        if (top.next_child < node.subdirectory_count) {
            const std::uint32_t child = node.subdirectories + top.next_child++;
            --pending;
            if (!read_record(child))
                return false;
            open.push_back({child, 0});
        } else {
            own_nodes_[top.node].subtree_end = order;
            open.pop_back();
        }
    }
    // Whatever follows the root's record is not part of the database.
    return true;
}

} // namespace orlith::fndb
