// fndb_format.h - the rules of the file name database texmf.fndb that the
// reader in the library and the writer (orlith-mkfndb) share: where the file
// lives and how the root directory value is read, how long a line may be,
// and the name order.
//
// The file is one node record for the root directory:
//   header line   "SUBDIRS FILES NAME"  (two non-negative decimal counts,
//                 blanks, then the directory's name to the end of the line)
//   file lines    one per file of the directory, the whole line is the name
//   subdirectory records, each complete before the next, depth first
// Every line holds at most 48 characters before its line feed; a carriage
// return just before the line feed is not part of the line.  Within a
// directory, file names and subdirectory names are in the name order.
#ifndef ORLITH_FNDB_FORMAT_H
#define ORLITH_FNDB_FORMAT_H

#include "ascii.h"

#include <cstddef>
#include <string_view>

namespace orlith::fndb {

// The database below the root directory, joined to it with a '/'.
constexpr std::string_view database_below_root = "orlith/config/texmf.fndb";

// The capacity, terminator included, with which "Root Directory" of section
// "Orlith" is read: the library and orlith-mkfndb read it alike, so that a
// value too long for the one is too long for the other.
constexpr unsigned int root_capacity = 300;

// The root directory value without trailing separators ('/' or '\\'), so
// that the prefix test of absolute paths and the paths built from the tree
// see exactly one separator after it, and the database is found where
// orlith-mkfndb wrote it.  The file system root ("/") becomes "".
constexpr std::string_view root_directory_string(std::string_view value)
{
    while (!value.empty() && (value.back() == '/' || value.back() == '\\'))
        value.remove_suffix(1);
    return value;
}

// The longest line, line feed not counted.
constexpr std::size_t max_line_length = 48;

// The shortest possible node record: "0 0" and a line feed.
constexpr std::size_t min_record_length = 4;

// The name order: unsigned bytes after folding ASCII A to Z to lower case, so
// '_' sorts before the letters.  Negative, zero or positive like strcmp.
constexpr int compare_names(std::string_view a, std::string_view b)
{
    return ascii::compare_ignoring_case(a, b);
}

constexpr bool names_equal(std::string_view a, std::string_view b)
{
    return ascii::equal_ignoring_case(a, b);
}

} // namespace orlith::fndb

#endif // ORLITH_FNDB_FORMAT_H
