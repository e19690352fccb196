// texlive_listings.h - the sizes of TeX Live's own listings of its trees
// (the ls-R file of each tree linked below ROOT/texlive) as they were when
// the file name database was made, kept beside it in texmf.fndb.listings.
//
// An administrator who adds files to a TeX Live tree by hand registers
// them with TeX Live's mktexlsr, which writes the tree's ls-R again; until
// orlith-mkfndb runs, the database does not know them.  A listing whose size
// differs from the one kept names files the database may miss.  Sizes, not
// times: TeX Live's own package triggers write the same listing again, of
// the same trees, after the installation's trigger has made its database.
#ifndef ORLITH_TEXLIVE_LISTINGS_H
#define ORLITH_TEXLIVE_LISTINGS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orlith::listings {

// Beside the database: texmf.fndb.listings.
constexpr std::string_view file_suffix = ".listings";
// The directory below the root whose entries are TeX Live's trees.
constexpr std::string_view trees_below_root = "texlive";
// TeX Live's listing at the top of each tree.
constexpr std::string_view listing_name = "ls-R";
// A file of listings is a few lines: anything larger is not one.
constexpr std::size_t largest_file = std::size_t{64} * 1024;

// One line: the listing's size in bytes, a blank, the tree's name below
// ROOT/texlive.
inline std::string line(std::uint64_t size, std::string_view tree)
{
    return std::to_string(size) + ' ' + std::string(tree) + '\n';
}

// The sizes of TEXT by tree; a line that is not of that form is passed over.
inline std::map<std::string, std::uint64_t> parse(std::string_view text)
{
    std::map<std::string, std::uint64_t> sizes;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view entry = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto blank = entry.find(' ');
        if (blank == 0 || blank == std::string_view::npos || blank + 1 == entry.size())
            continue;
        std::uint64_t size = 0;
        bool digits = true;
        for (const char c : entry.substr(0, blank)) {
            if (c < '0' || c > '9' || size > (UINT64_MAX - 9) / 10) {
                digits = false;
                break;
            }
            size = size * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits)
            sizes[std::string(entry.substr(blank + 1))] = size;
    }
    return sizes;
}

} // namespace orlith::listings

#endif
