// fndb_writer.cpp - the database's records written from a tree of
// directories.
#include "fndb_writer.h"

#include "fndb_format.h"

#include <algorithm>

namespace orlith::fndb {

DirectoryToWrite::DirectoryToWrite(std::string name, std::vector<std::string> files,
                                   std::vector<DirectoryToWrite> subdirectories)
    : name(std::move(name)), files(std::move(files)), subdirectories(std::move(subdirectories))
{
}

const char *unfit_name(std::string_view text)
{
    if (text.find('\n') != std::string_view::npos)
        return "its name holds a line feed";
    if (!text.empty() && text.back() == '\r')
        return "its name ends with a carriage return, which the reader drops";
    return nullptr;
}

const char *unfit_line(std::string_view text)
{
    if (const char *reason = unfit_name(text))
        return reason;
    if (text.size() > max_line_length)
        return "its line would be longer than 48 characters";
    return nullptr;
}

std::string header_line(std::size_t subdirectories, std::size_t files, std::string_view name)
{
    std::string line = std::to_string(subdirectories);
    line += ' ';
    line += std::to_string(files);
    line += ' ';
    line.append(name);
    return line;
}

std::string header_line(const DirectoryToWrite &dir, std::string_view name)
{
    return header_line(dir.subdirectories.size(), dir.files.size(), name);
}

bool in_name_order(std::string_view a, std::string_view b)
{
    const int order = compare_names(a, b);
    return order != 0 ? order < 0 : a < b;
}

void put_in_name_order(DirectoryToWrite &dir)
{
    std::sort(dir.files.begin(), dir.files.end(), in_name_order);
    std::sort(dir.subdirectories.begin(), dir.subdirectories.end(),
              [](const DirectoryToWrite &a, const DirectoryToWrite &b) {
                  return in_name_order(a.name, b.name);
              });
    for (DirectoryToWrite &sub : dir.subdirectories)
        put_in_name_order(sub);
}

void write_records(std::string &out, const DirectoryToWrite &dir, std::string_view name,
                   WrittenCounts &counts, std::vector<AddedFile> &long_files)
{
    out += header_line(dir, name);
    out += '\n';
    for (const std::string &file : dir.long_files)
        long_files.push_back({static_cast<std::uint32_t>(counts.directories), file});
    ++counts.directories;
    for (const std::string &file : dir.files) {
        out += file;
        out += '\n';
    }
    counts.files += dir.files.size();
    for (const DirectoryToWrite &sub : dir.subdirectories)
        write_records(out, sub, sub.name, counts, long_files);
}

std::string database_text(const DirectoryToWrite &root)
{
    std::string text;
    WrittenCounts counts;
    std::vector<AddedFile> long_files;
    write_records(text, root, root.name, counts, long_files);
    return text;
}

} // namespace orlith::fndb
