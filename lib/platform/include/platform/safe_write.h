// safe_write.h - writing files safely: a new version put in place in one
// step, a lock between processes, and a move that never replaces.
#ifndef ORLITH_PLATFORM_SAFE_WRITE_H
#define ORLITH_PLATFORM_SAFE_WRITE_H

#include "platform/files.h"

#include <cstdio>
#include <memory>
#include <string>

namespace orlith::sys {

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
    FileLock();
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Blocks until the lock on LOCK_PATH (created when missing) is held.
    bool acquire(const std::string &lock_path);

private:
    struct State; // the backend's open lock file
    std::unique_ptr<State> state_;
};

// Moves FROM to TO without ever replacing an existing TO.  Works across file
// systems: the file is then copied into TO's directory under a temporary
// name, put in place without replacing, and FROM is removed; the temporary
// copy is removed on failure.  The file keeps the permissions it was made
// with.  False on failure (an existing TO included), with the reason left for
// report_error.
bool move_without_replacing(const char *from, const char *to);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_SAFE_WRITE_H
