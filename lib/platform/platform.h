// platform.h - the one seam between the library, the programs and the
// operating system.
//
// Everything the library and the programs need of the system goes through
// these functions: the configuration store backend, directories and their
// listings, starting a program and waiting for it, the temporary workspace,
// moving and replacing files safely, and composing paths.  lib/platform/posix
// implements them for POSIX systems; a Windows backend lives beside it in
// lib/platform/win32.  CMake picks one; no other source names a system call.
//
// The seam is internal: it is compiled with hidden visibility into the shared
// library and into each program, and never exported.
#ifndef ORLITH_PLATFORM_H
#define ORLITH_PLATFORM_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::sys {

// ---------------------------------------------------------------------------
// Errors.  Every function below that fails leaves the system's reason behind;
// these report it in the form of perror ("SUBJECT: TEXT\n" on standard error)
// or hand out the text itself.
// ---------------------------------------------------------------------------
void report_error(const char *subject);
std::string last_error_text();

// ---------------------------------------------------------------------------
// Configuration store backend.  A store holds sections of named string
// values; section and value names compare without regard to ASCII case.
// ---------------------------------------------------------------------------

// Reads value NAME of SECTION into BUFFER when it fits in CAPACITY bytes with
// its terminator.  Returns false when the section or value is absent, the
// store cannot be read, or the value does not fit (the buffer's content is
// then unspecified).
bool store_read(const char *section, const char *name, char *buffer,
                unsigned int capacity);

// Stores VALUE as value NAME of SECTION, creating the section.  Returns false
// on failure; store_error_text() then gives the system's reason.
bool store_write(const char *section, const char *name, const char *value);

// The system's text for the last failure of store_write.
std::string store_error_text();

struct StoreEntry {
    std::string section;
    std::string name;
    std::string value;
};

// The store file's rule for a value written in quotes: one that would
// otherwise lose its leading or trailing blanks, or the quotes of its own
// that the reader would take off.  orlith-config shows values by the same
// rule on every system.
inline bool store_value_needs_quotes(std::string_view value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !value.empty() &&
           (blank(value.front()) || blank(value.back()) ||
            (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
}

// Every value of the store in stored order, or only those of SECTION when it
// is given.  Returns false when the store exists but cannot be read.
bool store_list(const char *section, std::vector<StoreEntry> &entries);

// The readers' capacity rule: a value is read only when it fits a buffer of
// CAPACITY bytes with its terminator; a longer one counts as absent.
constexpr bool value_fits(std::string_view value, unsigned int capacity)
{
    return value.size() < capacity;
}

// Value NAME of SECTION among ENTRIES (as store_list lists them), found as
// store_read finds it: the last value of that name, when it fits CAPACITY.
// For a program that reads the store once and looks in it many times.
std::optional<std::string> find_value(const std::vector<StoreEntry> &entries,
                                      const char *section, const char *name,
                                      unsigned int capacity);

// Where the store lives, for messages and documentation (a file path on
// POSIX, the registry key on Windows).
std::string store_location();

// ---------------------------------------------------------------------------
// Files and directories
// ---------------------------------------------------------------------------

// The platform's path separator, used where the system composes a path
// itself ('/' on POSIX, '\\' on Windows).
extern const char path_separator;

// The home directory when the environment names none ("/" on POSIX).
const char *fallback_home_directory();

// Joins the two parts of a home location given by the environment, when the
// platform has them (HOMEDRIVE and HOMEPATH); nothing otherwise.
std::optional<std::string> two_part_home_directory();

// The home directory's choices in order: the two-part location of the
// environment, HOME, the platform's fallback (always there, so the list is
// never empty).
inline std::vector<std::string> home_directory_choices()
{
    std::vector<std::string> choices;
    if (auto joined = two_part_home_directory())
        choices.push_back(std::move(*joined));
    if (const char *home = std::getenv("HOME"))
        choices.emplace_back(home);
    choices.emplace_back(fallback_home_directory());
    return choices;
}

// Existence test: any directory entry counts (the access check with mode 0).
bool path_exists(const char *path);

struct FileStatus {
    bool is_directory = false;
    std::int64_t modified_ns = 0; // modification time, nanoseconds
};

// Status of PATH, following links; nothing when it cannot be examined.
std::optional<FileStatus> file_status(const char *path);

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
    MappedFile() = default;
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

private:
    void *address_ = nullptr;
    std::size_t size_ = 0;
    FileIdentity identity_;
    [[maybe_unused]] int descriptor_ = -1; // POSIX: kept for read() after a random-access open
    [[maybe_unused]] int guard_ = -1;      // POSIX: the view's slot among the guarded ones
};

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

    bool is_open() const { return handle_ != nullptr; }
    // Fills ENTRY with the next entry; false at the end.
    bool next(DirectoryEntry &entry);

private:
    void *handle_ = nullptr;
    std::string directory_;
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

private:
    [[maybe_unused]] int descriptor_ = -1;    // the open directory on POSIX
    [[maybe_unused]] void *listing_ = nullptr; // its listing, once asked for
    std::string path_; // when the directory is named by its path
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

// Whether STREAM is connected to a terminal, for progress lines that only a
// person watching needs.
bool is_terminal(std::FILE *stream);

// While the object lives, this process's standard output goes where its
// standard error goes, and so does that of every program it starts: a tool
// whose answers are its standard output keeps the progress of a generator it
// starts on demand out of them.  The original standard output comes back
// when the object goes; both streams are flushed at each switch.
class StandardOutputToError {
public:
    StandardOutputToError();
    ~StandardOutputToError();
    StandardOutputToError(const StandardOutputToError &) = delete;
    StandardOutputToError &operator=(const StandardOutputToError &) = delete;

private:
    int saved_ = -1; // a descriptor duplicating the original standard output
};

// ---------------------------------------------------------------------------
// Safe writing
// ---------------------------------------------------------------------------

// Writes a new version of a file beside it under a fresh name, created
// exclusively, and puts it in place in one step: readers see the old file or
// the new one, never a mixture, and a crash leaves the old file.  A file that
// is never committed is removed when the object goes.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Starts the new version of TARGET.  The new file gets the permissions of
    // the existing TARGET, or the default ones when there is none.
    bool open(const std::string &target);
    std::FILE *stream() const { return stream_.get(); }
    // Flushes the new version to disk and replaces TARGET with it.
    bool commit();

private:
    UniqueFile stream_;
    std::string target_;
    std::string temporary_;
};

// An exclusive advisory lock between processes, held on a lock file beside
// the protected file while the object lives.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Blocks until the lock on LOCK_PATH (created when missing) is held.
    bool acquire(const std::string &lock_path);

private:
    [[maybe_unused]] int descriptor_ = -1; // the lock file on POSIX
    [[maybe_unused]] void *handle_ = nullptr; // the lock file on Windows
};

// Moves FROM to TO without ever replacing an existing TO.  Works across file
// systems: the file is then copied into TO's directory under a temporary
// name, put in place without replacing, and FROM is removed; the temporary
// copy is removed on failure.  The file keeps the permissions it was made
// with.  False on failure (an existing TO included), with the reason left for
// report_error.
bool move_without_replacing(const char *from, const char *to);

// ---------------------------------------------------------------------------
// Destination directories that other users may share
// ---------------------------------------------------------------------------

// What a name in a directory is, a link not followed.
enum class EntryKind { none, file, link, other };

// Why a destination directory could not be opened.
enum class DestinationFault {
    none,
    system,         // a call failed; the reason is left for report_error
    untrusted_link, // a symbolic link that someone else could have planted
    not_directory,  // a level of the path is something other than a directory
};

// A destination directory held open, for a generator that puts its result
// into a cache every user writes to.  The directory is reached level by
// level from the file system's root without following a symbolic link that
// another user could have put there, so that nothing is ever made outside
// the tree the path names; the levels that are missing are made with their
// parent's mode (its sticky bit included), whatever the umask.  Names inside
// it are then examined, locked and filled through the open directory.
class DestinationDirectory {
public:
    DestinationDirectory() = default;
    ~DestinationDirectory();
    DestinationDirectory(const DestinationDirectory &) = delete;
    DestinationDirectory &operator=(const DestinationDirectory &) = delete;

    // Opens (and makes) the absolute directory PATH.  On failure AT names
    // the level that failed.
    DestinationFault open(const std::string &path, std::string &at);
    // Whether this process may make files in the directory (false with the
    // reason left for report_error).
    bool is_writable() const;
    EntryKind entry_kind(const std::string &name) const;
    // Moves the file FROM (a path) to NAME in the directory without ever
    // replacing what is at NAME, across file systems too, and leaves it
    // readable by every user (0644).  False on failure, with the reason
    // left for report_error (EEXIST when NAME is taken).
    bool move_in(const char *from, const std::string &name) const;

private:
    friend class EntryLock;
    [[maybe_unused]] int descriptor_ = -1; // POSIX: the open directory
    std::string path_;                     // the directory's path
};

// An exclusive lock on one name of a destination directory between
// processes, held on a lock file beside it ("." NAME ".lock") and released
// when the object goes or its process ends, however it ends: a lock can
// never outlive its holder.
class EntryLock {
public:
    enum class Result { held, busy, failed };

    EntryLock() = default;
    ~EntryLock();
    EntryLock(const EntryLock &) = delete;
    EntryLock &operator=(const EntryLock &) = delete;

    // One attempt, which does not wait: held, busy (another process holds
    // it) or failed (the lock file cannot be used; reason left for
    // report_error).
    Result try_acquire(const DestinationDirectory &directory, const std::string &name);
    // Releases the lock and removes its file.
    void release();

private:
    [[maybe_unused]] int descriptor_ = -1;  // POSIX: the locked lock file
    [[maybe_unused]] int directory_ = -1;   // POSIX: its directory (not owned)
    [[maybe_unused]] void *handle_ = nullptr; // Windows: the lock file
    std::string lock_name_;
};

// Who may put files into the directory PATH (links followed): this process,
// and anyone else (a user other than root and this one owns it, or its group
// or every user may write to it, sticky or not).  Nothing when PATH is no
// directory that can be examined.
struct WriteAccess {
    bool by_us = false;
    bool by_others = false;
};
std::optional<WriteAccess> write_access(const char *path);

// Sleeps for MILLISECONDS (shorter when a signal arrives).
void sleep_milliseconds(unsigned int milliseconds);

// ---------------------------------------------------------------------------
// Current directory and drives
// ---------------------------------------------------------------------------

// The current directory; nothing when it cannot be read.
std::optional<std::string> current_directory();
bool change_directory(const char *path);

// Drives: on systems with one current directory per drive letter these keep
// the drive current; elsewhere the drive is always 0 and changing it
// succeeds without doing anything.
int current_drive();
int drive_of_path(const char *path);
bool change_drive(int drive);

// ---------------------------------------------------------------------------
// Temporary workspace
// ---------------------------------------------------------------------------

// The system's temporary directory ($TMPDIR or /tmp on POSIX).
std::string temp_directory();

// A fresh path in DIRECTORY whose last component begins with PREFIX and that
// names no existing file.  Nothing is created.  Nothing on failure.
std::optional<std::string> name_workspace(const std::string &directory,
                                          const char *prefix);

// Creates the workspace PATH exclusively, accessible to its owner alone.  An
// existing path is never adopted: when PATH has appeared since it was named,
// a fresh name with the same PREFIX in the same directory is made and
// created, and PATH is updated.  False on failure.
bool create_workspace(std::string &path, const char *prefix);

// ---------------------------------------------------------------------------
// Programs
// ---------------------------------------------------------------------------

// The path of program NAME of the installation below ROOT:
// ROOT/orlith/bin/NAME on POSIX, ROOT\orlith\bin\NAME.exe on Windows.
std::string program_path(const std::string &root, const char *name);

// Where a child's standard output goes.
struct OutputTarget {
    // standard_error: the child's standard output joins this process's
    // standard error (progress of a helper whose own output is reserved).
    enum class Kind { inherit, file, null_device, standard_error };
    Kind kind = Kind::inherit;
    std::string path; // for Kind::file: created, or emptied if it exists
};

// Flushes every output stream, starts PROGRAM with the argument vector ARGS
// (ARGS[0] included; no shell, each element reaches the child as one
// argument) and waits for it.  Returns the child's exit status (0 to 255; a
// child ended by a signal gives 128 + the signal number, never 0), or -1 when
// it cannot be started (the reason is left for report_error).  Standard input
// and error are inherited.
int run_program(const std::string &program,
                const std::vector<std::string> &args,
                const OutputTarget &output = {});

// Interrupts (SIGINT, SIGTERM, SIGHUP and their kin): while a guard lives, an
// interrupt stops the running child and makes run_program return as if the
// child had failed; interrupted() then tells that it happened, so that the
// caller can clean up and exit with status 1.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;
};
bool interrupted();

// Starting a program in place of this process, for launchers on POSIX
// installations: the environment is set up, then PROGRAM replaces the
// process with the argument vector ARGS.  Returns only on failure (-1, the
// reason left for report_error).
void set_environment(const char *name, const char *value);
void unset_environment(const char *name);
int replace_process(const std::string &program, const std::vector<std::string> &args);

// Whether PATH names a file this process may execute.
bool is_executable(const char *path);

// This process's id, which a program started in its place keeps.
unsigned long process_id();

// PATH with every link and "." or ".." resolved; nothing when it does not
// exist or cannot be resolved.
std::optional<std::string> canonical_path(const char *path);

// Milliseconds of real time since an arbitrary fixed point (a monotonic
// clock), for run timing.
std::uint64_t monotonic_milliseconds();

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_H
