// job_frame.h - the frame that the generator programs (Kilnmetric, Kilnglyph,
// Kilndump, kilnlabel) share: the options, the root directory, a private
// workspace in the temporary directory, running the outside TeX-family
// programs under the echo rules, moving the result into place and cleaning
// up.  One source, compiled into each generator.
//
// A run goes one straight course: options, root directory, workspace named,
// existence test and the claim on the destination (its directory made and
// held open, the result's name locked), workspace created and entered,
// steps, move, clean-up.  Each
// operation below either carries on or ends the run with the status it has
// earned (0 for success or a result that already exists, 1 for every
// failure), after the clean-up that belongs to the state reached: it throws
// RunEnded, which run_generator, around the whole course, turns into the
// program's exit status, so that every owner on the way lets go of what it
// holds.
#ifndef ORLITH_JOB_FRAME_H
#define ORLITH_JOB_FRAME_H

#include "orlith.h"
#include "platform/places.h"
#include "platform/process.h"
#include "platform/workspace.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::frame {

// The longest path or name the generators' records hold (260-byte buffers
// with their terminator).  Longer texts are refused before anything is made.
inline constexpr std::size_t longest_path = ORLITH_PATH_BUFFER - 1;

// What a generator tells the frame about itself.
struct GeneratorProgram {
    // printf format of the version line; takes the program's version, the
    // product name and the product version.
    const char *version_format;
    const char *version;
    // The usage text, one string per line, each printed with puts.
    std::span<const char *const> usage;
    // The first letters of the workspace's name ("tfm", "pk", "fmt", "mpx").
    const char *workspace_prefix;
    // Whether --local-dir is among the options (accepted, no effect).
    bool knows_local_dir;
};

// When a step's echo is printed.
enum EchoRule {
    echo_unless_quiet,  // with print-only, or without quiet
    echo_when_verbose,  // with print-only or verbose
};

// The one job record of a generator process.
struct generator_job {
    const GeneratorProgram *program = nullptr;

    bool debug = false;
    bool print_only = false;
    bool quiet = false;
    bool verbose = false;

    std::optional<std::string> root_directory;  // --tex-dir, then resolved
    std::optional<std::string> dest_directory;  // --dest-dir
    std::optional<std::string> local_directory; // --local-dir (no effect)

    std::string start_directory; // current directory at start
    int start_drive = 0;
    std::string temp_directory;  // where the workspace is made
    std::string workspace;       // the workspace's path
    int workspace_drive = 0;

    std::vector<std::string> arguments; // the positional arguments
};

// ---------------------------------------------------------------------------
// How a run ends
// ---------------------------------------------------------------------------

// The end of a run before its course is done, with the status it earned.
struct RunEnded {
    int status;
};

// Ends the run with STATUS (throws RunEnded).
[[noreturn]] void end_run(int status);

// Reports the system's error about SUBJECT and ends the run with status 1.
[[noreturn]] void fail_with_error(const std::string &subject);

// The one place a generator's run ends: runs COURSE (a generator's main
// body, its GeneratorRun first) and returns the program's exit status, the
// one COURSE returns or the one a step ended the run with.
int run_generator(const std::function<int()> &course);

// ---------------------------------------------------------------------------
// Start and options
// ---------------------------------------------------------------------------

// The start of every generator's run, the first thing main makes and alive
// until main returns:
//  - the program's name (argument 0) in slot 0 of pcvargv, so that the
//    library's fatal messages name this program;
//  - interrupts caught for the whole run (see sys::InterruptGuard), so that
//    an interrupted step ends the run with its clean-up;
//  - the command line parsed into JOB: flags, directories, positional
//    arguments.  --help and --version print and exit with 0; an unknown
//    option prints getopt's diagnostic and the usage text and exits with 1;
//  - the usage text printed and exit with 1 unless the number of positional
//    arguments lies between AT_LEAST and AT_MOST.
struct GeneratorRun {
    GeneratorRun(const GeneratorProgram &program, int argc, char **argv, std::size_t at_least,
                 std::size_t at_most);

    sys::InterruptGuard interrupts;
    generator_job job;
};

[[noreturn]] void exit_with_usage(const generator_job &job, int status);

// ---------------------------------------------------------------------------
// Root directory, configuration, paths
// ---------------------------------------------------------------------------

// The root directory: --tex-dir, else "Root Directory" of section "Orlith",
// else the build's default root.  An absent local directory becomes the
// root directory.
void resolve_root_directory(generator_job &job);

// Value NAME of SECTION when it is present and fits CAPACITY bytes with its
// terminator; nothing otherwise.
std::optional<std::string> config_value(const char *section, const char *name,
                                        unsigned int capacity);

// The destination directory of Kilnmetric and Kilndump: --dest-dir, else the
// configuration value, else "." (the start directory).  A configured
// directory that is not this user's alone to write (the machine-wide var
// directories, for a user other than root) gives way to the same place in
// the user's cache, or to IN_CACHE there (sys::generated_destination).
std::string settle_destination_directory(const generator_job &job, const char *section,
                                         const char *name, std::string_view in_cache);

// The path of the outside program NAME below the root directory.
std::string program_path(const generator_job &job, const char *name);

// DIRECTORY "/" FILE, the destination path as the generators compose it.
std::string destination_path(const std::string &directory, const std::string &file);

// Ends the run with status 1 and a message naming WHAT when TEXT is longer
// than LIMIT characters.  Called before anything is created.
void require_fits(const std::string &text, const char *what,
                  std::size_t limit = longest_path);

// printf into a string.
std::string format(const char *format, ...) ORLITH_PRINTF(1, 2);

// ---------------------------------------------------------------------------
// The workspace and the course of a run
// ---------------------------------------------------------------------------

// Records the start directory and drive and names a fresh workspace in the
// temporary directory, where it first removes this user's workspaces that
// killed generators left.  Creates nothing.
void open_workspace(generator_job &job);

// The existence test: when DEST_PATH exists, prints "%s already exists!"
// (unless quiet) and ends the run with 0.
void exit_if_result_exists(const generator_job &job, const std::string &dest_path);

// How long a job waits for another job that is making the same file before
// it makes the file itself.
inline constexpr unsigned int longest_wait_seconds = 600;

// The claim on DEST_PATH, made before the workspace exists, so that a
// destination that cannot take the result fails the run before any program
// runs and leaves nothing behind.  The destination directory is made (with
// its parent's mode) or opened without following a link that another user
// could have planted, and must be writable.  A file at DEST_PATH ends the run
// as the existence test does; a link or anything else there is reported with
// its path and ends the run with status 1.  Then the lock on DEST_PATH is
// taken, waiting (bounded, and said on standard error) for another job that
// is making the same file, and the test is made again, so that a waiter ends
// with the other job's result.  The lock is held until the process ends.  In
// print-only mode only the existence test is made.
void claim_destination(const generator_job &job, const std::string &dest_path);

// Moves FILE from the workspace to the claimed destination, readable by
// every user, never replacing what is there.  Prints the "move" line as
// move_result does.
void move_claimed_result(const generator_job &job, const std::string &file,
                         const std::string &dest_path);

void create_workspace(generator_job &job);
void enter_workspace(generator_job &job);

// Makes the start drive and directory current again, reporting failures and
// carrying on.  Prints nothing in print-only mode.
void return_to_start(const generator_job &job);

// "Creating %s...\n" with SUBJECT when verbose is set.
void announce_creating(const generator_job &job, const std::string &subject);

// Starts PROGRAM with ARGS (ARGS[0] is the program path) and waits for it,
// after printing ECHO when RULE allows.  Returns the child's status (0 in
// print-only mode, when nothing is started).  A program that cannot be
// started is reported with SUBJECT and ends the run (workspace removed,
// status 1); an interrupt ends the run as a failed step.
int run_step(generator_job &job, const std::string &program,
             const std::vector<std::string> &args, const std::string &echo, EchoRule rule,
             const std::string &subject,
             const sys::OutputTarget &output = sys::OutputTarget{});

// A step failed: prints MESSAGE (a printf format taking one string) with
// ARGUMENT on standard error, then keeps the workspace with --debug (and says
// so) or removes it, and exits with 1.
[[noreturn]] void fail_step(const generator_job &job, const char *message,
                            const std::string &argument);

// After a step with status 0: FILE must exist in the workspace, else
// fail_step with MESSAGE and ARGUMENT.  No check in print-only mode.
void check_output(const generator_job &job, const std::string &file, const char *message,
                  const std::string &argument);

// The common step: run_step, then fail_step with FAILED on a nonzero status,
// or check_output for OUTPUT_FILE with MISSING.
void run_producing_step(generator_job &job, const std::string &program,
                        const std::vector<std::string> &args, const std::string &echo,
                        EchoRule rule, const std::string &output_file, const char *failed,
                        const char *missing, const std::string &argument);

// Ends the run as a failed step when an interrupt has arrived.
void stop_if_interrupted(const generator_job &job);

// Deletes the workspace's files, returns to the start directory and removes
// the workspace.  Reports each failure and carries on; never exits.
void remove_workspace(const generator_job &job);

// ---------------------------------------------------------------------------
// The single-result course
// ---------------------------------------------------------------------------

// What a generator that makes NAME.SUFFIX with one step of one outside
// program (Kilnmetric: METAFONT, Kilndump: INITEX) tells the frame.
struct SingleResultGenerator {
    const GeneratorProgram *program;
    // The configuration value naming the destination directory.
    const char *dest_section;
    const char *dest_value;
    const char *result_suffix; // ".tfm", ".fmt"
    const char *step_program;  // below ROOT/orlith/bin
    // The step's arguments after the program's path; an element "%s"
    // stands for NAME.
    std::span<const char *const> step_arguments;
    // printf messages taking NAME: the step failed / wrote no result.
    const char *failed;
    const char *missing;
};

// The whole run of such a generator: options, one positional NAME, root
// directory, workspace, existence test, the step, the move, clean-up.
// Returns the process's exit status.
int run_single_result_course(const SingleResultGenerator &generator, int argc, char **argv);

} // namespace orlith::frame

#endif // ORLITH_JOB_FRAME_H
