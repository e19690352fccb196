// job_frame_steps.cpp - the steps of a run: the outside programs started
// under the echo rules, their results checked, a failed or interrupted step
// ended with its clean-up, and the course of a generator that makes one
// result with one step.
#include "job_frame.h"
#include "job_frame_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cstdio>

namespace orlith::frame {

namespace {

bool echo_allowed(const generator_job &job, EchoRule rule)
{
    if (job.print_only)
        return true;
    return rule == echo_unless_quiet ? !job.quiet : job.verbose;
}

} // namespace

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

int run_single_result_course(const SingleResultGenerator &generator, int argc, char **argv)
{
    return run_generator([&] { return single_result_course(generator, argc, argv); });
}

} // namespace orlith::frame
