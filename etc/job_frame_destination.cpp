// job_frame_destination.cpp - the destination of the result: the existence
// test, the claim made before the workspace exists (the directory made and
// held open, the result's name locked), and the move into place that never
// replaces what is there.
#include "job_frame.h"
#include "job_frame_internal.h"
#include "platform/clock.h"
#include "platform/destination.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/trust.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace orlith::frame {

void end_with_existing_result(const generator_job &job, const std::string &dest_path)
{
    if (!job.quiet)
        std::printf("%s already exists!", dest_path.c_str());
    end_run(0);
}

void exit_if_result_exists(const generator_job &job, const std::string &dest_path)
{
    if (sys::path_exists(dest_path.c_str()))
        end_with_existing_result(job, dest_path);
}

namespace {

// The one claim of a generator process: the destination directory held
// open and the lock on the result's name.  Static, so that the lock is let
// go (and its file removed) however the run ends; the lock goes before the
// directory it lies in.
struct DestinationClaim {
    sys::DestinationDirectory directory;
    sys::EntryLock lock;
    std::string name; // the result's name in the directory
};

DestinationClaim &claim()
{
    static DestinationClaim the_claim;
    return the_claim;
}

// DEST_PATH's directory and last component.
std::pair<std::string, std::string> split_destination(const std::string &dest_path)
{
    const auto slash = dest_path.find_last_of(std::string("/") + sys::path_separator);
    if (slash == std::string::npos)
        return {".", dest_path};
    return {slash == 0 ? dest_path.substr(0, 1) : dest_path.substr(0, slash),
            dest_path.substr(slash + 1)};
}

[[noreturn]] void fail_before_workspace(const char *fmt, const std::string &path)
{
    std::fprintf(stderr, "%s: ", program_name());
    std::fprintf(stderr, fmt, path.c_str());
    std::fputc('\n', stderr);
    end_run(1);
}

// AT, a level of the destination directory as opened, named as DIRECTORY
// was given: a relative one without the start directory put before it.
std::string as_given(const generator_job &job, const std::string &directory, const std::string &at)
{
    const std::string start = job.start_directory + sys::path_separator;
    if (from_start(job, directory) != directory && at.starts_with(start))
        return at.substr(start.size());
    return at;
}

void open_destination_directory(const generator_job &job, const std::string &directory)
{
    std::string at;
    const sys::DestinationFault fault = claim().directory.open(from_start(job, directory), at);
    at = as_given(job, directory, at);
    switch (fault) {
    case sys::DestinationFault::none: break;
    case sys::DestinationFault::untrusted_link:
        fail_before_workspace("%s is a symbolic link that another user could have made; "
                              "it is not followed",
                              at);
    case sys::DestinationFault::not_directory:
        fail_before_workspace("'%s' exists but is not a directory", at);
    case sys::DestinationFault::system: fail_with_error(at);
    }
}

// The existence test on the open directory: a file is a result made before;
// a link or anything else is never taken for one.
void exit_if_claimed_result_exists(const generator_job &job, const std::string &dest_path)
{
    switch (claim().directory.entry_kind(claim().name)) {
    case sys::EntryKind::none: return;
    case sys::EntryKind::file: end_with_existing_result(job, dest_path);
    case sys::EntryKind::link:
        fail_before_workspace("%s is a symbolic link, not a made file; it is not used "
                              "(remove it to have the file made)",
                              dest_path);
    case sys::EntryKind::other:
        fail_before_workspace("%s is in the way: not a regular file", dest_path);
    }
}

void exit_if_interrupted_before_workspace()
{
    if (!sys::interrupted())
        return;
    std::fprintf(stderr, "%s: interrupted\n", program_name());
    end_run(1);
}

// Takes the lock on the result's name.  Another job that holds it is waited
// for, up to longest_wait_seconds; after that, or when the lock file cannot
// be used, the run goes on without the lock (the move never replaces a
// file, so the worst outcome is work done twice).
void lock_result(const std::string &dest_path)
{
    constexpr unsigned int pause_ms = 50;
    const std::uint64_t start = sys::monotonic_milliseconds();
    bool said = false;
    for (;;) {
        switch (claim().lock.try_acquire(claim().directory, claim().name)) {
        case sys::EntryLock::Result::held: return;
        case sys::EntryLock::Result::foreign:
            std::fprintf(stderr, "%s: the lock file of %s belongs to another user; making it "
                         "without the lock\n", program_name(), dest_path.c_str());
            return;
        case sys::EntryLock::Result::failed:
            std::fprintf(stderr, "%s: cannot lock %s (%s); making it without the lock\n",
                         program_name(), dest_path.c_str(), sys::last_error_text().c_str());
            return;
        case sys::EntryLock::Result::busy: break;
        }
        if (!said) {
            std::fprintf(stderr, "%s: waiting for another job that is making %s\n",
                         program_name(), dest_path.c_str());
            said = true;
        }
        if (sys::monotonic_milliseconds() - start >= longest_wait_seconds * 1000ULL) {
            std::fprintf(stderr, "%s: %s is still being made after %u seconds; making it here\n",
                         program_name(), dest_path.c_str(), longest_wait_seconds);
            return;
        }
        sys::sleep_milliseconds(pause_ms);
        exit_if_interrupted_before_workspace();
    }
}

} // namespace

void claim_destination(const generator_job &job, const std::string &dest_path)
{
    if (job.print_only) {
        exit_if_result_exists(job, dest_path);
        return;
    }
    const auto [directory, name] = split_destination(dest_path);
    claim().name = name;
    // In the user's cache, no level may take a mode that lets others write
    // from the directories above it; a failure shows in the opening below.
    (void)sys::prepare_cache_directory(from_start(job, directory));
    open_destination_directory(job, directory);
    // A result that is there already is used even where this user may not
    // write (the machine-wide formats, say).
    exit_if_claimed_result_exists(job, dest_path);
    if (!claim().directory.is_writable())
        fail_with_error(directory);
    lock_result(dest_path);
    exit_if_claimed_result_exists(job, dest_path);
}

void move_claimed_result(const generator_job &job, const std::string &file,
                         const std::string &dest_path)
{
    stop_if_interrupted(job);
    if (job.print_only || job.verbose)
        std::printf("move %s %s\n", file.c_str(), dest_path.c_str());
    if (job.print_only)
        return;
    if (claim().directory.move_in(in_workspace(job, file).c_str(), claim().name))
        return;
    const int reason = errno;
    if (claim().directory.entry_kind(claim().name) == sys::EntryKind::file) {
        // Another run that could not take the lock put the same result in
        // place meanwhile; what is there is that run's complete result.
        remove_workspace(job);
        end_with_existing_result(job, dest_path);
    }
    errno = reason;
    sys::report_error(file.c_str());
    remove_workspace(job);
    end_run(1);
}

} // namespace orlith::frame
