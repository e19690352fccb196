// destination.h - destination directories that other users may share: the
// caches the generators put their results into, reached without following a
// planted link, and a lock on one name inside them.
#ifndef ORLITH_PLATFORM_DESTINATION_H
#define ORLITH_PLATFORM_DESTINATION_H

#include <memory>
#include <optional>
#include <string>

namespace orlith::sys {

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
    DestinationDirectory();
    ~DestinationDirectory();
    DestinationDirectory(const DestinationDirectory &) = delete;
    DestinationDirectory &operator=(const DestinationDirectory &) = delete;

    // Opens (and makes) the absolute directory PATH.  On failure AT names
    // the level that failed: as PATH spells it up to that level, or, for a
    // level reached through a link, by the path walked.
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
    struct State; // the backend's open directory and its path
    std::unique_ptr<State> state_;
};

// An exclusive lock on one name of a destination directory between the
// processes of one user, held on a lock file beside it ("." NAME ".lock",
// readable by its owner alone) and released when the object goes or its
// process ends, however it ends: a lock can never outlive its holder.  A
// lock file of another user is never waited for.
class EntryLock {
public:
    enum class Result { held, busy, foreign, failed };

    EntryLock();
    ~EntryLock();
    EntryLock(const EntryLock &) = delete;
    EntryLock &operator=(const EntryLock &) = delete;

    // One attempt, which does not wait: held, busy (another process of this
    // user holds it), foreign (the lock file there is another user's) or
    // failed (the lock file cannot be used; reason left for report_error).
    Result try_acquire(const DestinationDirectory &directory, const std::string &name);
    // Releases the lock and removes its file.
    void release();

private:
    struct State; // the backend's locked lock file, its directory and name
    std::unique_ptr<State> state_;
};

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_DESTINATION_H
