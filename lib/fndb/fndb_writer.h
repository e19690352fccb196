// fndb_writer.h - the database's text written from a tree of directories:
// what a line of the format can hold, the name order of a directory's
// entries, and the records, depth first.  orlith-mkfndb writes the database
// with it, and the tests write the databases they read with it, so that both
// write the format alike.
#ifndef ORLITH_FNDB_WRITER_H
#define ORLITH_FNDB_WRITER_H

#include "fndb_tree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::fndb {

// A directory to be written: its entries are written in the order they
// stand here (put_in_name_order gives the format's order).
struct DirectoryToWrite {
    DirectoryToWrite() = default;
    DirectoryToWrite(std::string name, std::vector<std::string> files = {},
                     std::vector<DirectoryToWrite> subdirectories = {});

    std::string name;
    std::vector<std::string> files;
    std::vector<DirectoryToWrite> subdirectories;
    // Names too long for a line: the index lists them, the text does not.
    std::vector<std::string> long_files;
};

// Why TEXT can be no name at all, neither in the text nor in the index, or
// null.
const char *unfit_name(std::string_view text);

// Why TEXT cannot be a line of the database, or null when it can.
const char *unfit_line(std::string_view text);

// The header line of DIR's record, with NAME as the directory's name.
std::string header_line(const DirectoryToWrite &dir, std::string_view name);
// The same line from the counts: "SUBDIRECTORIES FILES NAME".
std::string header_line(std::size_t subdirectories, std::size_t files, std::string_view name);

// The name order, with names equal in it in a fixed order (by their bytes).
bool in_name_order(std::string_view a, std::string_view b);

// Sorts the files and subdirectories of DIR and of everything below it in
// the name order.
void put_in_name_order(DirectoryToWrite &dir);

struct WrittenCounts {
    std::uint64_t directories = 0;
    std::uint64_t files = 0; // in the text: the long names are not counted
};

// Appends the records of DIR and everything below it to OUT, DIR's own
// header naming it NAME; counts what it writes in COUNTS, and gathers the
// long file names in LONG_FILES with the preorder of the record that holds
// them (the directories counted before it).
void write_records(std::string &out, const DirectoryToWrite &dir, std::string_view name,
                   WrittenCounts &counts, std::vector<AddedFile> &long_files);

// The text of the database of ROOT, whose header names it ROOT.name; long
// file names are left out.
std::string database_text(const DirectoryToWrite &root);

} // namespace orlith::fndb

#endif // ORLITH_FNDB_WRITER_H
