// files.h - files and directories: existence and status, making and removing
// them, directory identities, listings, directories held open for a walk, and
// the owners of what must be closed (streams here; descriptors for the
// backends beside their sources).
#ifndef ORLITH_PLATFORM_FILES_H
#define ORLITH_PLATFORM_FILES_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace orlith::sys {

// The platform's path separator, used where the system composes a path
// itself ('/' on POSIX, '\\' on Windows).
extern const char path_separator;

// Whether the system reads C as a separator of directories: '/' everywhere,
// and the platform's own separator.
inline bool is_system_separator(char c)
{
    return c == '/' || c == path_separator;
}

// Existence test: any directory entry counts (the access check with mode 0).
bool path_exists(const char *path);

struct FileStatus {
    bool is_directory = false;
    std::int64_t modified_ns = 0; // modification time, nanoseconds
    std::uint64_t size = 0;       // bytes
};

// Status of PATH, following links; nothing when it cannot be examined.
std::optional<FileStatus> file_status(const char *path);

// Who may put files into the directory PATH (links followed): this process,
// and anyone else (a user other than root and this one owns it, or its group
// or every user may write to it, sticky or not).  Nothing when PATH is no
// directory that can be examined.
struct WriteAccess {
    bool by_us = false;
    bool by_others = false;
};
std::optional<WriteAccess> write_access(const char *path);

bool make_directory(const char *path);   // one level, default permissions
bool remove_directory(const char *path); // an empty directory
bool remove_file(const char *path);

// Identity of a directory (device and inode, or the Windows file index),
// used to guard recursive walks against directory links that form cycles.
struct DirectoryId {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const DirectoryId &) const = default;
};
std::optional<DirectoryId> directory_id(const char *path);

// One entry of a directory listing.
struct DirectoryEntry {
    std::string name;
    bool is_directory = false; // a link to a directory counts as a directory
};

// A directory listing in the order the system gives it ("." and ".." are
// never handed out).  The listing is closed when the object goes.
class DirectoryListing {
public:
    explicit DirectoryListing(const std::string &directory);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing &) = delete;
    DirectoryListing &operator=(const DirectoryListing &) = delete;

    bool is_open() const;
    // Fills ENTRY with the next entry; false at the end.
    bool next(DirectoryEntry &entry);

private:
    struct State; // the backend's listing, defined beside its code
    std::unique_ptr<State> state_;
};

// A directory held open for a walk down a tree.  What lies below it is named
// from it: on POSIX the system then looks up a component or two from the open
// directory, where a path would have it walk every component from the root
// again at each step of a deep walk.  A directory that cannot be opened that
// way (one that may be searched but not read, a lack of descriptors) is named
// by its path instead, and the Windows backend always composes paths, so the
// answers are those of the path functions above in every case.
class OpenDirectory {
public:
    // The directory PATH ("/" for the file system root).
    explicit OpenDirectory(const std::string &path);
    // The entry NAME of PARENT, whose whole path is PATH.
    OpenDirectory(const OpenDirectory &parent, const std::string &name, const std::string &path);
    ~OpenDirectory();
    OpenDirectory(const OpenDirectory &) = delete;
    OpenDirectory &operator=(const OpenDirectory &) = delete;

    // The directory's identity; nothing when it is not a directory that can
    // be examined.
    std::optional<DirectoryId> id() const;
    // Whether RELATIVE (which may hold '/') names an existing entry below
    // the directory: path_exists of the directory's path, '/' and RELATIVE.
    bool contains(const std::string &relative) const;
    // The next entry of the directory's listing, as DirectoryListing gives
    // them; false at the end or when it cannot be listed.
    bool next(DirectoryEntry &entry);
    // Whether the directory's listing can be read, which next() alone does
    // not tell from an empty one; when it cannot, the reason is left for
    // last_error_text.
    bool listable();

private:
    struct State; // the backend's open directory (or its path), and its listing
    std::unique_ptr<State> state_;
};

// Owns one thing that must be closed, as TRAITS describes it (its Value,
// the value for none, whether a value is held, how it is closed), and closes
// it when it goes.  That close leaves errno as it was, so that a failure met
// before it is still the one reported; what must be known to have reached
// the file is closed with close(), which says whether it did.
template <class Traits>
class UniqueOwner {
public:
    using Value = typename Traits::Value;

    UniqueOwner() = default;
    explicit UniqueOwner(Value value) : value_(value) {}
    ~UniqueOwner() { reset(); }
    UniqueOwner(const UniqueOwner &) = delete;
    UniqueOwner &operator=(const UniqueOwner &) = delete;
    UniqueOwner(UniqueOwner &&other) noexcept : value_(other.release()) {}
    UniqueOwner &operator=(UniqueOwner &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::holds(value_); }
    Value release()
    {
        const Value value = value_;
        value_ = Traits::none;
        return value;
    }
    // Closes what is held (errno kept) and holds VALUE instead.
    void reset(Value value = Traits::none)
    {
        if (Traits::holds(value_)) {
            const int saved = errno;
            (void)Traits::close(value_);
            errno = saved;
        }
        value_ = value;
    }
    // Closes what is held now; false, with errno set, when the close failed.
    bool close()
    {
        const Value value = release();
        return !Traits::holds(value) || Traits::close(value) == 0;
    }

private:
    Value value_ = Traits::none;
};

struct StreamTraits {
    using Value = std::FILE *;
    static constexpr Value none = nullptr;
    static bool holds(Value stream) { return stream != nullptr; }
    static int close(Value stream) { return std::fclose(stream); }
};

// A stream's owner.
using UniqueFile = UniqueOwner<StreamTraits>;

// Opens a stream the way the library's open_file does: for reading, or for
// writing with creation and truncation; binary or text.  MODE is handed to
// the stream library.  Returns null on failure.
std::FILE *open_stream(const char *path, bool for_reading, bool binary,
                       const char *mode);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_FILES_H
