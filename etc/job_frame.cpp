// job_frame.cpp - the generators' shared course of a run.  Everything the
// frame asks of the system goes through orlith::sys; from the library it uses
// get_cfg_value and pcvargv.
#include "job_frame.h"
#include "platform/clock.h"
#include "platform/destination.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/trust.h"
#include "orlith_version.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <getopt.h>

#ifndef ORLITH_DEFAULT_ROOT
#define ORLITH_DEFAULT_ROOT "/usr/local"
#endif

namespace orlith::frame {

void end_run(int status)
{
    throw RunEnded{status};
}

void fail_with_error(const std::string &subject)
{
    sys::report_error(subject.c_str());
    end_run(1);
}

int run_generator(const std::function<int()> &course)
{
    try {
        return course();
    } catch (const RunEnded &ended) {
        return ended.status;
    }
}

namespace {

const char *program_name()
{
    return pcvargv[0] ? pcvargv[0] : "generator";
}

[[noreturn]] void print_version_and_exit(const GeneratorProgram &program)
{
    std::printf(program.version_format, program.version, ORLITH_PRODUCT_NAME,
                ORLITH_PRODUCT_VERSION);
    end_run(0);
}

// The long options in the order of the table every generator shares;
// --local-dir only where the program knows it.
std::vector<option> long_options(const GeneratorProgram &program)
{
    std::vector<option> table;
    table.push_back({"debug", no_argument, nullptr, 'd'});
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"print-only", no_argument, nullptr, 'n'});
    if (program.knows_local_dir)
        table.push_back({"local-dir", required_argument, nullptr, 'L'});
    table.push_back({"tex-dir", required_argument, nullptr, 'T'});
    table.push_back({"dest-dir", required_argument, nullptr, 'D'});
    table.push_back({"quiet", no_argument, nullptr, 'q'});
    table.push_back({"verbose", no_argument, nullptr, 'v'});
    table.push_back({"version", no_argument, nullptr, 'V'});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

std::string joined(const std::string &directory, const std::string &name)
{
    return directory + sys::path_separator + name;
}

// A relative path names a place below the start directory, wherever the
// process stands when it is used.
std::string from_start(const generator_job &job, const std::string &path)
{
    const std::filesystem::path p(path);
    if (p.has_root_directory() || p.has_root_name())
        return path;
    return joined(job.start_directory, path);
}

std::string in_workspace(const generator_job &job, const std::string &file)
{
    return joined(job.workspace, file);
}

// The end of every failed run that has a workspace: with --debug the
// workspace stays for inspection, otherwise it goes.  AT_LINE_START tells
// whether the message before ended its line.
[[noreturn]] void abandon_workspace(const generator_job &job, bool at_line_start)
{
    if (job.debug && !job.print_only) {
        // Kept for the user: without its owner's record no later
        // generator takes it for one a killed run left.
        (void)sys::remove_file(in_workspace(job, sys::workspace_record).c_str());
        if (!at_line_start)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "Intermediate files in %s are *not* removed!\n",
                     job.workspace.c_str());
    } else {
        remove_workspace(job);
    }
    end_run(1);
}

bool echo_allowed(const generator_job &job, EchoRule rule)
{
    if (job.print_only)
        return true;
    return rule == echo_unless_quiet ? !job.quiet : job.verbose;
}

void parse_options(generator_job &job, const GeneratorProgram &program, int argc,
                   char **argv)
{
    job.program = &program;
    const std::vector<option> table = long_options(program);
    int index = 0;
    int c;
    while ((c = getopt_long(argc, argv, "dD:hnvV", table.data(), &index)) != -1) {
        switch (c) {
        case 'D': job.dest_directory = optarg; break;
        case 'L': job.local_directory = optarg; break;
        case 'T': job.root_directory = optarg; break;
        case 'd': job.debug = true; break;
        case 'n': job.print_only = true; break;
        case 'q': job.quiet = true; break;
        case 'v': job.verbose = true; break;
        case 'V': print_version_and_exit(program);
        case 'h': exit_with_usage(job, 0);
        default: exit_with_usage(job, 1); // getopt has said what was wrong
        }
    }
    for (int i = optind; i < argc; ++i)
        job.arguments.emplace_back(argv[i]);
}

void require_arguments(const generator_job &job, std::size_t at_least, std::size_t at_most)
{
    if (job.arguments.size() < at_least || job.arguments.size() > at_most)
        exit_with_usage(job, 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Start and options
// ---------------------------------------------------------------------------

GeneratorRun::GeneratorRun(const GeneratorProgram &program, int argc, char **argv,
                           std::size_t at_least, std::size_t at_most)
{
    pcvargv[0] = argv[0];
    parse_options(job, program, argc, argv);
    require_arguments(job, at_least, at_most);
}

void exit_with_usage(const generator_job &job, int status)
{
    for (const char *line : job.program->usage)
        std::puts(line);
    end_run(status);
}

// ---------------------------------------------------------------------------
// Root directory, configuration, paths
// ---------------------------------------------------------------------------

std::optional<std::string> config_value(const char *section, const char *name,
                                        unsigned int capacity)
{
    std::string buffer(capacity, '\0');
    const char *value = get_cfg_value(section, name, buffer.data(), capacity, nullptr);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

void resolve_root_directory(generator_job &job)
{
    if (job.root_directory)
        require_fits(*job.root_directory, "root directory");
    else
        job.root_directory = config_value("Orlith", "Root Directory", ORLITH_PATH_BUFFER)
                                 .value_or(ORLITH_DEFAULT_ROOT);
    if (job.program->knows_local_dir && !job.local_directory)
        job.local_directory = job.root_directory;
}

std::string settle_destination_directory(const generator_job &job, const char *section,
                                         const char *name, std::string_view in_cache)
{
    if (job.dest_directory)
        return *job.dest_directory;
    return sys::generated_destination(config_value(section, name, ORLITH_PATH_BUFFER).value_or("."),
                                      *job.root_directory, in_cache);
}

std::string program_path(const generator_job &job, const char *name)
{
    return sys::program_path(*job.root_directory, name);
}

std::string destination_path(const std::string &directory, const std::string &file)
{
    return directory + "/" + file;
}

void require_fits(const std::string &text, const char *what, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    std::fprintf(stderr, "%s: the %s is too long (%zu characters, at most %zu): %s\n",
                 program_name(), what, text.size(), limit, text.c_str());
    end_run(1);
}

std::string format(const char *fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        (void)std::vsnprintf(text.data(), text.size() + 1, fmt, again); // SIZE measured it
    va_end(again);
    return text;
}

// ---------------------------------------------------------------------------
// The workspace and the course of a run
// ---------------------------------------------------------------------------

void open_workspace(generator_job &job)
{
    const auto start = sys::current_directory();
    if (!start)
        fail_with_error("getcwd");
    job.start_directory = *start;
    job.start_drive = sys::current_drive();

    // The workspace is named by its full path in every later step, whatever
    // directory is current then.
    job.temp_directory = from_start(job, sys::temp_directory());
    require_fits(job.temp_directory, "temporary directory");
    // What generators of this user left when they were killed goes now:
    // nothing else would ever remove it.
    if (!job.print_only)
        (void)sys::remove_abandoned_workspaces(job.temp_directory);
    const auto name = sys::name_workspace(job.temp_directory, job.program->workspace_prefix);
    if (!name)
        fail_with_error("_tempnam");
    job.workspace = *name;
    require_fits(job.workspace, "workspace path");
    job.workspace_drive = sys::drive_of_path(job.workspace.c_str());
}

[[noreturn]] void end_with_existing_result(const generator_job &job, const std::string &dest_path)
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

void create_workspace(generator_job &job)
{
    if (job.print_only) {
        std::printf("mkdir %s\n", job.workspace.c_str());
        return;
    }
    if (!sys::create_workspace(job.workspace, job.program->workspace_prefix))
        fail_with_error(job.workspace);
}

void enter_workspace(generator_job &job)
{
    if (job.print_only) {
        std::printf("cd %s\n", job.workspace.c_str());
        return;
    }
    if (!sys::change_drive(job.workspace_drive) ||
        !sys::change_directory(job.workspace.c_str())) {
        sys::report_error(job.workspace.c_str());
        remove_workspace(job);
        end_run(1);
    }
}

void return_to_start(const generator_job &job)
{
    if (job.print_only)
        return;
    if (!sys::change_drive(job.start_drive))
        sys::report_error(job.start_directory.c_str());
    if (!sys::change_directory(job.start_directory.c_str()))
        sys::report_error(job.start_directory.c_str());
}

void announce_creating(const generator_job &job, const std::string &subject)
{
    if (job.verbose)
        std::printf("Creating %s...\n", subject.c_str());
}

int run_step(generator_job &job, const std::string &program,
             const std::vector<std::string> &args, const std::string &echo, EchoRule rule,
             const std::string &subject, const sys::OutputTarget &output)
{
    if (echo_allowed(job, rule))
        std::fputs(echo.c_str(), stdout);
    if (job.print_only) {
        stop_if_interrupted(job);
        return 0;
    }
    const int status = sys::run_program(program, args, output);
    if (status < 0) {
        // Nothing ran, so there is nothing to inspect: the workspace goes
        // even with --debug.
        sys::report_error(subject.c_str());
        remove_workspace(job);
        end_run(1);
    }
    stop_if_interrupted(job);
    return status;
}

void fail_step(const generator_job &job, const char *message, const std::string &argument)
{
    const std::string text = format(message, argument.c_str());
    std::fputs(text.c_str(), stderr);
    abandon_workspace(job, !text.empty() && text.back() == '\n');
}

void check_output(const generator_job &job, const std::string &file, const char *message,
                  const std::string &argument)
{
    if (job.print_only)
        return;
    if (!sys::path_exists(in_workspace(job, file).c_str()))
        fail_step(job, message, argument);
}

void run_producing_step(generator_job &job, const std::string &program,
                        const std::vector<std::string> &args, const std::string &echo,
                        EchoRule rule, const std::string &output_file, const char *failed,
                        const char *missing, const std::string &argument)
{
    if (run_step(job, program, args, echo, rule, program) != 0)
        fail_step(job, failed, argument);
    check_output(job, output_file, missing, argument);
}

void stop_if_interrupted(const generator_job &job)
{
    if (!sys::interrupted())
        return;
    std::fprintf(stderr, "%s: interrupted\n", program_name());
    abandon_workspace(job, true);
}

void remove_workspace(const generator_job &job)
{
    if (job.print_only) {
        std::printf("cd %s\n", job.start_directory.c_str());
        return;
    }
    // Collect the names first, so that deleting does not disturb the listing.
    std::vector<std::string> files;
    {
        sys::DirectoryListing listing(job.workspace);
        sys::DirectoryEntry entry;
        while (listing.next(entry))
            if (!entry.is_directory)
                files.push_back(in_workspace(job, entry.name));
    }
    for (const std::string &path : files)
        if (!sys::remove_file(path.c_str()))
            sys::report_error(path.c_str());
    if (!sys::change_drive(job.start_drive))
        sys::report_error(job.start_directory.c_str());
    if (!sys::change_directory(job.start_directory.c_str()))
        sys::report_error(job.start_directory.c_str());
    if (!sys::remove_directory(job.workspace.c_str()))
        sys::report_error(job.workspace.c_str());
}

namespace {
int single_result_course(const SingleResultGenerator &generator, int argc, char **argv);
}

int run_single_result_course(const SingleResultGenerator &generator, int argc, char **argv)
{
    return run_generator([&] { return single_result_course(generator, argc, argv); });
}

namespace {

int single_result_course(const SingleResultGenerator &generator, int argc, char **argv)
{
    GeneratorRun run(*generator.program, argc, argv, 1, 1);
    generator_job &job = run.job;
    const std::string name = job.arguments[0];

    resolve_root_directory(job);
    open_workspace(job);

    // Made in the user's cache, when it is not the configured place, in the
    // directory named by the suffix ("tfm" for ".tfm").
    const std::string dest_directory = settle_destination_directory(
        job, generator.dest_section, generator.dest_value,
        std::string_view(generator.result_suffix).substr(1));
    const std::string result = name + generator.result_suffix;
    const std::string dest_path = destination_path(dest_directory, result);
    require_fits(result, "result file name");
    require_fits(dest_path, "destination path");
    claim_destination(job, dest_path);

    create_workspace(job);
    enter_workspace(job);
    announce_creating(job, name);

    // The step's vector and its echo, the program's path first; --debug keeps
    // the workspace after a failed step.
    const std::string program = program_path(job, generator.step_program);
    std::vector<std::string> args{program};
    std::string echo = program;
    for (const char *element : generator.step_arguments) {
        args.push_back(std::string_view(element) == "%s" ? name : std::string(element));
        echo += ' ' + args.back();
    }
    echo += '\n';
    run_producing_step(job, program, args, echo, echo_unless_quiet, result, generator.failed,
                       generator.missing, name);

    move_claimed_result(job, result, dest_path);
    remove_workspace(job);
    return 0;
}

} // namespace

} // namespace orlith::frame
