// mapping.h - what identifies one version of a file, and a file mapped
// read-only into memory (the file name database and its index are read
// through a mapping).
#ifndef ORLITH_PLATFORM_MAPPING_H
#define ORLITH_PLATFORM_MAPPING_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace orlith::sys {

// What identifies one version of a file: a file replaced or rewritten in
// place changes at least one of these (the times to the nanosecond where the
// file system keeps them).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;        // inode, or the Windows file index
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // last write
    std::int64_t changed_ns = 0;   // last status change (Windows: change time)
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> file_identity(const char *path);

// A regular file mapped read-only into memory, whole, for as long as the
// object lives.  An empty file maps to an empty view.
class MappedFile {
public:
    MappedFile();
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // False when PATH cannot be opened, is not a regular file or cannot be
    // mapped (the reason is left for report_error).  RANDOM_ACCESS: the
    // file is read in a few scattered places, so only the pages read are
    // brought in (no read-ahead or mapping around them).
    bool open(const char *path, bool random_access = false);
    std::string_view view() const { return {static_cast<const char *>(address_), size_}; }
    // The identity of the file that was mapped, taken from the open file.
    const FileIdentity &identity() const { return identity_; }
    // Copies SIZE bytes at OFFSET of the file into BUFFER; false when the
    // file does not hold them all.  On POSIX a file opened for random
    // access is read through its descriptor, not through the mapping: the
    // first touch of a mapped page maps the pages around it too and costs
    // several times a read of a few bytes, so scattered bytes that will be
    // needed once are better read.  Otherwise they are copied from the view.
    bool read(std::uint64_t offset, void *buffer, std::size_t size) const;
    // Whether the file was cut short in place since it was mapped (a copy,
    // a restore or rsync --inplace over it) and a touch of the view met a
    // page past its new end.  From that touch on the whole view reads as
    // zero bytes instead of ending the process with SIGBUS, and what was
    // read from it lately is not to be trusted.  On POSIX a SIGBUS handler
    // guards every view (handing faults elsewhere to the handler it found);
    // Windows refuses to cut short a mapped file, so there it is never true.
    bool cut_short() const;
    // Whether the file that was mapped has been written to in place since
    // (its size or its modification time is no longer what it was): the
    // view then shows what the writer put there, which nothing checked.  A
    // file replaced by renaming another over its name is not this file:
    // the view keeps the old one, whole.
    bool written_since_mapped() const;

private:
    // The view, which every backend has; the rest of the mapping (what
    // read() and cut_short() need) is the backend's own.
    void *address_ = nullptr;
    std::size_t size_ = 0;
    FileIdentity identity_;
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_MAPPING_H
