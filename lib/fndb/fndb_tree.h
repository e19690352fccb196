// fndb_tree.h - the file name database in memory, and its reader.
//
// The tree is three arrays: the nodes, the subdirectories of a node side by
// side; the file names of all nodes, those of one node side by side; and the
// database's text, every name a reference into it.  Nothing is allocated per
// name or per line, and nothing of a loaded tree is ever freed.
//
// The arrays are either the tree's own (read from the text, which may itself
// be a mapped file) or live in a mapped index file, which holds them exactly
// as the reader makes them.  Because a mapped index is outside input, every
// accessor checks what it hands out: a reference outside the arrays reads as
// an empty name or an absent node, never as memory beyond them.  For a tree
// the reader made the checks never change an answer.
#ifndef ORLITH_FNDB_TREE_H
#define ORLITH_FNDB_TREE_H

#include "fndb_lines.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::sys {
class MappedFile;
}

namespace orlith::fndb {

constexpr std::uint32_t no_node = UINT32_MAX;

// A name in the tree's text.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// One directory of the tree.  The layout is part of the index file's format:
// ten 32-bit fields, no padding.
struct fndb_node {
    TextRef name;                        // the root's is not used
    std::uint32_t subdirectory_count = 0;
    std::uint32_t parent = no_node;       // no_node for the root
    std::uint32_t subdirectories = 0;     // index of the first, in file order
    std::uint32_t file_count = 0;
    std::uint32_t files = 0;              // index of the first file name
    std::uint32_t depth = 0;              // 0 for the root
    std::uint32_t preorder = 0;           // position of the record in the file
    std::uint32_t subtree_end = 0;        // one past the last preorder below
};
static_assert(sizeof(fndb_node) == 40 && sizeof(TextRef) == 8);

// A file name too long for the text's lines (FndbIndex::build): the name
// and the preorder of the directory that holds it.
struct AddedFile {
    std::uint32_t holder = 0;
    std::string name;
};

// What a tree holds, in one list that the compiler copies and moves: the
// tree's own arrays, or OWNER_ keeping a mapping alive, and the views that
// the accessors read, which FndbTree points at its own arrays again after
// each copy or move.
class FndbTreeFields {
protected:
    std::string own_text_;
    std::vector<fndb_node> own_nodes_;
    std::vector<TextRef> own_files_;
    // Where each node's own file lines begin in the text (its header's line
    // feed just before).
    std::vector<std::uint32_t> own_file_text_;
    std::size_t records_end_ = 0;
    bool files_pending_ = false;
    std::shared_ptr<const void> owner_;
    bool text_is_own_ = true;
    bool arrays_are_own_ = true;

    std::string root_name_;
    std::string_view text_;
    const fndb_node *nodes_ = nullptr;
    std::uint32_t node_count_ = 0;
    const TextRef *files_ = nullptr;
    std::uint32_t file_count_ = 0;
    const std::uint32_t *lines_ = nullptr; // node_count_ of them
};

class FndbTree : private FndbTreeFields {
public:
    static constexpr std::uint32_t root = 0;

    FndbTree() = default;
    FndbTree(const FndbTree &other);
    FndbTree &operator=(const FndbTree &other);
    FndbTree(FndbTree &&other) noexcept;
    FndbTree &operator=(FndbTree &&other) noexcept;

    // When the reader lists the file names: as it reads, or when they are
    // first needed (list_files).  A process that searches once through a
    // "//" element reads every name a single time, in the scan, and never
    // touches the memory a list of 300,000 names takes.
    enum class FileList { now, when_needed };

    // Reads the database TEXT (the whole file) into this tree, the root node
    // named ROOT_NAME.  False when TEXT is not a well-formed database; the
    // tree is then empty.
    bool read(std::string text, std::string_view root_name, FileList list = FileList::now);
    // The same from a mapped texmf.fndb, which the tree keeps.
    bool read(std::shared_ptr<const sys::MappedFile> file, std::string_view root_name,
              FileList list = FileList::now);

    // Lists the file names if the reader left them for later; every
    // accessor that hands out file names by index (file_name, files) needs
    // them listed, the others work either way.
    void list_files();
    bool files_listed() const { return !files_pending_; }


    // A tree whose nodes and line positions (LINES, one per node: where its
    // file lines begin in TEXT) live in memory that OWNER keeps (a mapped
    // index file beside the mapped text); the file names are left in the
    // text, FILE_COUNT of them, until list_files.  RECORDS_END is where the
    // root's record ends in TEXT.  NODES must not be empty, and LINES as
    // long.
    static FndbTree adopt(std::span<const fndb_node> nodes, std::span<const std::uint32_t> lines,
                           std::uint32_t file_count, std::string_view text,
                           std::size_t records_end, std::string_view root_name,
                           std::shared_ptr<const void> owner);

    bool empty() const { return node_count_ == 0; }
    std::uint32_t node_count() const { return node_count_; }
    // The node INDEX with every reference in it checked: an index out of
    // range gives an absent node (no name, no files, no subdirectories, no
    // parent), a range of subdirectories or files outside the arrays gives
    // none, and a parent is always an earlier node, so that going up always
    // ends.  Inline, since the walks ask for it at every step and mostly
    // want one field of it.
    fndb_node node(std::uint32_t index) const
    {
        if (index >= node_count_)
            return fndb_node{};
        fndb_node n = nodes_[index];
        if (index == root) {
            n.parent = no_node;
            n.depth = 0;
        } else if (n.parent >= index) {
            n.parent = no_node;
        }
        if (n.subdirectories <= index || n.subdirectories > node_count_ ||
            n.subdirectory_count > node_count_ - n.subdirectories)
            n.subdirectory_count = 0;
        if (n.files > file_count_ || n.file_count > file_count_ - n.files)
            n.file_count = 0;
        return n;
    }
    std::string_view name(std::uint32_t index) const
    {
        return index == root ? std::string_view(root_name_)
                             : index < node_count_ ? text(nodes_[index].name) : std::string_view();
    }
    std::uint32_t file_name_count() const { return file_count_; }
    std::string_view file_name(std::uint32_t index) const
    {
        return index < file_count_ && !files_pending_ ? text(files_[index]) : std::string_view();
    }
    // Calls VISIT(name) with the text of each of the node's own file names
    // in order, listed or not, until it returns false; false when it did.
    template <class Visit>
    bool for_each_file(std::uint32_t index, Visit &&visit) const
    {
        const fndb_node n = node(index);
        if (!files_pending_) {
            for (std::uint32_t f = n.files; f < n.files + n.file_count; ++f)
                if (!visit(files_[f]))
                    return false;
            return true;
        }
        if (index >= node_count_ || lines_[index] > text_.size())
            return true;
        // The lines of a text this process read were checked as they were
        // read; in one a mapped index points at, a line without its line
        // feed ends the names.
        std::size_t at = lines_[index];
        LineFeeds feeds(text_.data(), text_.size(), at);
        for (std::uint32_t k = 0; k < n.file_count; ++k) {
            const std::size_t feed = feeds.next(text_.size());
            if (feed == text_.size())
                return true;
            std::size_t length = feed - at;
            if (length > 0 && text_[feed - 1] == '\r')
                --length;
            if (!visit(TextRef{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length)}))
                return false;
            at = feed + 1;
        }
        return true;
    }
    // Where the node's own file lines begin in the text (its header's line
    // feed just before), and where the root's record ends, the last of the
    // text that is the database's.  The file lines of a subtree and the
    // headers of the directories below its top lie between the first and
    // the start of the next record in preorder, since the records are in
    // that order.
    std::size_t file_lines_at(std::uint32_t index) const
    {
        return index < node_count_ ? std::min<std::size_t>(lines_[index], text_.size())
                                   : text_.size();
    }
    std::size_t records_end() const { return records_end_; }
    // Where the next record in preorder after DIRECTORY's subtree has its
    // file lines (its header lies before), or the end of the records: the
    // subtree's file lines lie in [file_lines_at(DIRECTORY), this).
    std::size_t subtree_text_end(std::uint32_t directory) const;
    // The directory of DIRECTORY's subtree whose own lines, or the header of
    // a record after them, hold the place AT of the text.
    std::uint32_t directory_holding(std::uint32_t directory, std::size_t at) const;
    // Whether node INDEX and every node above it agree with the text (the
    // line before a node's file lines is its header, with its counts and
    // its name) and with each other (a node among its parent's
    // subdirectories, one level below it, within its preorder range), and
    // AT, when given, lies in INDEX's own file lines.  Always true on a tree
    // this process's reader made; on arrays of a mapped index file, the test
    // of what a look-up answers from.
    bool sound_up_from(std::uint32_t index, std::optional<std::size_t> at = std::nullopt) const;
    std::string_view root_name() const { return root_name_; }
    // The node's own files hold NAME, as a binary search of them in the
    // name order finds it (the walk's test; on names out of that order it
    // can miss one).
    bool holds_file(std::uint32_t node, std::string_view name) const;
    // The arrays are the ones this process's reader made from the text, so
    // every reference in them is sound.
    bool reader_made() const { return arrays_are_own_ && node_count_ > 0; }
    // The text REF names, or an empty name when it lies outside the text.
    std::string_view text_of(TextRef ref) const { return text(ref); }

    // The arrays, for writing an index file.
    std::span<const fndb_node> nodes() const { return {nodes_, node_count_}; }
    std::span<const std::uint32_t> lines() const { return {lines_, node_count_}; }
    std::span<const TextRef> files() const
    {
        return files_pending_ ? std::span<const TextRef>() : std::span<const TextRef>(files_, file_count_);
    }
    std::string_view text() const { return text_; }

private:
    std::string_view text(TextRef ref) const
    {
        return ref.offset <= text_.size() && ref.length <= text_.size() - ref.offset
                   ? text_.substr(ref.offset, ref.length)
                   : std::string_view();
    }

    bool read_text(std::string_view root_name, FileList list);
    // Whether the header of node N, the line before its file lines, holds
    // its counts and its name.
    bool header_agrees(std::uint32_t n) const;
    // The reader's place in the text and what it has counted so far.
    struct RecordReader;
    // Reads the record of the root and every record below it in preorder,
    // without recursion, so that no nesting depth can exhaust the stack.
    bool read_records(FileList list);
    // Reads the record of node INDEX: its header, its file lines (listed or
    // passed over), and room for its subdirectories.
    bool read_fndb_node(RecordReader &in, std::uint32_t index);
    void clear();
    // Points the views at the tree's own arrays.
    void bind_own_arrays();

};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_TREE_H
