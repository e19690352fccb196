// job_frame.cpp - the generators' shared course of a run: how a run ends,
// its start and options, the root directory, the configuration and the
// paths.  The workspace (job_frame_workspace.cpp), the destination and the
// move into place (job_frame_destination.cpp) and the steps
// (job_frame_steps.cpp) have their files beside it.  Everything the frame
// asks of the system goes through orlith::sys; from the library it uses
// get_cfg_value and pcvargv.
#include "job_frame.h"
#include "job_frame_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/trust.h"
#include "orlith_version.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <getopt.h>

#ifndef ORLITH_DEFAULT_ROOT
// Last resort in resolve_root_directory, after --tex-dir and the configuration. The guard lets a
// build define its own root beforehand.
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

// Slot 0 is filled by enter_program. The fallback keeps a null pointer from reaching the "%s" of
// the messages below.
const char *program_name()
{
    return pcvargv[0] ? pcvargv[0] : "generator";
}

namespace {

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
    // Each row has a null flag pointer, which makes getopt_long return the row's letter.
    // parse_options switches on these letters, so a new row needs a case there too.
    std::vector<option> table;
    table.push_back({"debug", no_argument, nullptr, 'd'});
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"print-only", no_argument, nullptr, 'n'});
    // Without this row --local-dir is an unknown option and ends in the usage text with status 1.
    if (program.knows_local_dir)
        table.push_back({"local-dir", required_argument, nullptr, 'L'});
    table.push_back({"tex-dir", required_argument, nullptr, 'T'});
    table.push_back({"dest-dir", required_argument, nullptr, 'D'});
    table.push_back({"quiet", no_argument, nullptr, 'q'});
    table.push_back({"verbose", no_argument, nullptr, 'v'});
    table.push_back({"version", no_argument, nullptr, 'V'});
    // getopt_long finds the end of the table by this all-zero row; it gets no length.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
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
    // Both bounds are inclusive; 2 and 2 demand exactly two arguments.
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
    // The result is a string of its own because the buffer ends with this function, and the value
    // may lie in it.
    return std::string(value);
}

void resolve_root_directory(generator_job &job)
{
    // Only the command-line text needs the length check; the configuration value is already
    // limited by the capacity passed below. Afterwards root_directory holds a value in every case,
    // which program_path relies on.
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
    // Dereferences the optional unchecked, so resolve_root_directory must have run.
    return sys::program_path(*job.root_directory, name);
}

std::string destination_path(const std::string &directory, const std::string &file)
{
    // Joins with "/" whatever the platform's separator is: "." and "cmr10.tfm" give "./cmr10.tfm".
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
    // The text is formatted twice, first to measure and then to write. The measuring pass uses up
    // its argument list, so the second pass needs this copy.
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    // A negative size means the formatting failed and yields an empty string. Otherwise "Command
    // failed: %s" with "tex" measures 19; the second pass is given 20 bytes, and its terminator
    // lands on the one the string already keeps.
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        (void)std::vsnprintf(text.data(), text.size() + 1, fmt, again); // SIZE measured it
    va_end(again);
    return text;
}

// ---------------------------------------------------------------------------
// Places
// ---------------------------------------------------------------------------

namespace {

std::string joined(const std::string &directory, const std::string &name)
{
    return directory + sys::path_separator + name;
}

} // namespace

// A relative path names a place below the start directory, wherever the
// process stands when it is used.
std::string from_start(const generator_job &job, const std::string &path)
{
    const std::filesystem::path p(path);
    // Either part of a root is enough to leave the path alone, so on Windows "\out" and "C:out"
    // both come back unchanged. A plain "out" gets the start directory and a separator in front.
    if (p.has_root_directory() || p.has_root_name())
        return path;
    return joined(job.start_directory, path);
}

std::string in_workspace(const generator_job &job, const std::string &file)
{
    return joined(job.workspace, file);
}

} // namespace orlith::frame
