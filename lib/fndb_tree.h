// fndb_tree.h - the file name database in memory, and its reader.
//
// The tree lives in one arena: the file's text is read in one go and kept,
// with every name a reference into it; the nodes sit in one array, the
// subdirectories of a node side by side; the file names of all nodes sit in a
// second array, those of one node side by side.  Nothing is allocated per
// name or per line, and nothing of a loaded tree is ever freed.
#ifndef ORLITH_FNDB_TREE_H
#define ORLITH_FNDB_TREE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::fndb {

constexpr std::uint32_t no_node = UINT32_MAX;

// A name in the tree's text.
struct text_ref {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// One directory of the tree.
struct fndb_node {
    text_ref name;                        // the root's is the root directory
    std::uint32_t subdirectory_count = 0;
    std::uint32_t parent = no_node;       // no_node for the root
    std::uint32_t subdirectories = 0;     // index of the first, in file order
    std::uint32_t file_count = 0;
    std::uint32_t files = 0;              // index of the first file name
    std::uint32_t depth = 0;              // 0 for the root
    std::uint32_t preorder = 0;           // position of the record in the file
    std::uint32_t subtree_end = 0;        // one past the last preorder below
};

class fndb_tree {
public:
    static constexpr std::uint32_t root = 0;

    // Reads the database TEXT (the whole file) into this tree, the root node
    // named ROOT_NAME.  False when TEXT is not a well-formed database; the
    // tree is then empty.
    bool read(std::string text, std::string_view root_name);

    bool empty() const { return nodes_.empty(); }
    std::uint32_t node_count() const { return static_cast<std::uint32_t>(nodes_.size()); }
    const fndb_node &node(std::uint32_t index) const { return nodes_[index]; }
    std::string_view name(std::uint32_t index) const { return text(nodes_[index].name); }
    std::uint32_t file_name_count() const { return static_cast<std::uint32_t>(files_.size()); }
    std::string_view file_name(std::uint32_t index) const { return text(files_[index]); }
    std::string_view root_name() const { return name(root); }

private:
    std::string_view text(text_ref ref) const { return {text_.data() + ref.offset, ref.length}; }

    // Reads the node record of the root and every record below it, without
    // recursion, so that no nesting depth can exhaust the stack.
    bool read_fndb_node();

    std::string text_;
    std::size_t text_size_ = 0; // the database's part of text_
    std::vector<fndb_node> nodes_;
    std::vector<text_ref> files_;
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_TREE_H
