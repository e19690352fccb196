// fndb_index.cpp - building the index of a loaded database tree.
//
// One pass over the file names in file order (which is the preorder of their
// directories) hashes each folded name into an open-addressing table; a
// second pass lays the holders of each name side by side, in preorder.
#include "fndb_index.h"

#include "fndb_format.h"

#include <algorithm>
#include <bit>

namespace orlith::fndb {
namespace {

std::uint32_t hash_name(std::string_view name)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name) {
        h ^= fold(c);
        h *= 0x100000001b3ull;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

constexpr std::uint32_t saturated_length = 1u << 30;

} // namespace

const fndb_index::Slot *fndb_index::find(std::string_view name, std::uint32_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = slots_[i];
        if (slot.name == 0)
            return &slot;
        if (slot.hash == hash && names_equal(tree_->file_name(slot.name - 1), name))
            return &slot;
    }
}

std::span<const std::uint32_t> fndb_index::holders(std::string_view name) const
{
    const Slot *slot = find(name, hash_name(name));
    if (slot->name == 0)
        return {};
    return {holders_.data() + slot->start, slot->count};
}

std::unique_ptr<fndb_index> fndb_index::build(const fndb_tree &tree)
{
    auto index = std::unique_ptr<fndb_index>(new fndb_index);
    index->tree_ = &tree;
    const std::uint32_t nodes = tree.node_count();
    index->node_at_.resize(nodes);
    index->path_length_.resize(nodes);
    index->first_of_its_name_.assign(nodes, 1);

    for (std::uint32_t i = 0; i < nodes; ++i) {
        const fndb_node &node = tree.node(i);
        index->node_at_[node.preorder] = i;
        for (std::uint32_t k = 1; k < node.subdirectory_count; ++k) {
            const std::uint32_t child = node.subdirectories + k;
            const int order = compare_names(tree.name(child - 1), tree.name(child));
            if (order > 0)
                return nullptr;
            index->first_of_its_name_[child] = order < 0;
        }
        for (std::uint32_t k = 1; k < node.file_count; ++k) {
            if (compare_names(tree.file_name(node.files + k - 1),
                              tree.file_name(node.files + k)) > 0)
                return nullptr;
        }
    }

    // Parents come before their children in preorder.
    for (std::uint32_t p = 0; p < nodes; ++p) {
        const std::uint32_t i = index->node_at_[p];
        const fndb_node &node = tree.node(i);
        const std::uint64_t length =
            node.parent == no_node
                ? tree.name(i).size()
                : std::uint64_t{index->path_length_[node.parent]} + 1 + tree.name(i).size();
        index->path_length_[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, saturated_length));
    }

    const std::uint32_t files = tree.file_name_count();
    index->slots_.resize(std::bit_ceil(std::max<std::size_t>(16, files + files / 3 + 1)));
    std::vector<std::uint32_t> slot_of_file(files);
    const std::size_t mask = index->slots_.size() - 1;
    for (std::uint32_t f = 0; f < files; ++f) {
        const std::string_view name = tree.file_name(f);
        const std::uint32_t hash = hash_name(name);
        std::size_t i = hash & mask;
        for (;; i = (i + 1) & mask) {
            Slot &slot = index->slots_[i];
            if (slot.name == 0) {
                slot.hash = hash;
                slot.name = f + 1;
                break;
            }
            if (slot.hash == hash && names_equal(tree.file_name(slot.name - 1), name))
                break;
        }
        ++index->slots_[i].count;
        slot_of_file[f] = static_cast<std::uint32_t>(i);
    }
    std::uint32_t start = 0;
    for (Slot &slot : index->slots_) {
        slot.start = start;
        start += slot.count;
        slot.count = 0;
    }
    index->holders_.resize(files);
    for (std::uint32_t p = 0; p < nodes; ++p) {
        const fndb_node &node = tree.node(index->node_at_[p]);
        for (std::uint32_t k = 0; k < node.file_count; ++k) {
            Slot &slot = index->slots_[slot_of_file[node.files + k]];
            index->holders_[slot.start + slot.count++] = p;
        }
    }
    return index;
}

} // namespace orlith::fndb
