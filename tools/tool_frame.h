// tool_frame.h - the conventions every tool of the installation shares, in
// one place: the version line, the usage-error form and its exit status,
// getopt's own diagnostics under the tool's name, and the option loop with
// the options every tool has (-h/--help, -V/--version).
//
//   NAME (Orlith) 1.07                      --version, on standard output
//   NAME: what was wrong                    a usage error, on standard error,
//   Try 'NAME --help'.                      then exit status 2
#ifndef ORLITH_TOOL_FRAME_H
#define ORLITH_TOOL_FRAME_H

#include "orlith.h"
#include "orlith_version.h"

#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::tool {

// Exit status of a usage error (an unknown option, a missing argument, a
// wrong combination): distinct from 1, which says that the tool ran and the
// answer is "no" or the work failed.
constexpr int usage_status = 2;

inline int print_version(const char *program)
{
    std::printf("%s (%s) %s\n", program, ORLITH_PRODUCT_NAME, ORLITH_PRODUCT_VERSION);
    return 0;
}

// After getopt's own diagnostic (or one of the tool's), points at --help.
inline int try_help(const char *program)
{
    std::fprintf(stderr, "Try '%s --help'.\n", program);
    return usage_status;
}

// A usage error in the tool's words: "NAME: MESSAGE" and the pointer at --help.
[[gnu::format(printf, 2, 3)]] inline int usage_error(const char *program, const char *format,
                                                     ...)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return try_help(program);
}

// getopt prints its diagnostics under argv[0], the library its fatal errors
// under pcvargv[0]: both become the tool's name, so that every message starts
// with it however the tool was started (a full path, a link).
inline void name_for_diagnostics(char **argv, const char *program)
{
    argv[0] = const_cast<char *>(program);
    pcvargv[0] = argv[0];
}

// The option loop of a tool: its own options, then -h/--help and
// -V/--version, which every tool has and answers the same way.
//
//     OptionLoop options(program, help_text, argc, argv, "r:p",
//                        {{"root", required_argument, nullptr, 'r'}, ...});
//     while (const auto c = options.next())
//         switch (*c) { case 'r': root = options.argument(); break; ... }
//     if (const auto status = options.exit_status())
//         return *status;
//
// next() hands out the tool's own options alone; --help, --version and an
// option getopt refuses end the loop with the run's exit status.
class OptionLoop {
public:
    // OWN_SHORT is getopt's string of the tool's own short options (a
    // leading '+' stops the options at the first operand, so that a value
    // may begin with '-'); OWN_LONG its long options, without the end mark.
    OptionLoop(const char *program, const char *help_text, int argc, char **argv,
               std::string_view own_short, std::initializer_list<option> own_long)
        : program_(program), help_text_(help_text), argc_(argc), argv_(argv),
          short_options_(own_short), long_options_(own_long)
    {
        name_for_diagnostics(argv, program);
        short_options_ += "hV";
        long_options_.push_back({"help", no_argument, nullptr, 'h'});
        long_options_.push_back({"version", no_argument, nullptr, 'V'});
        long_options_.push_back({nullptr, 0, nullptr, 0});
    }
    OptionLoop(const OptionLoop &) = delete;
    OptionLoop &operator=(const OptionLoop &) = delete;

    // The next of the tool's own options; nothing at the end of the options
    // and when the run ends here (exit_status() then says how).
    std::optional<int> next()
    {
        if (exit_status_)
            return std::nullopt;
        const int c = getopt_long(argc_, argv_, short_options_.c_str(), long_options_.data(),
                                  nullptr);
        switch (c) {
        case -1:
            return std::nullopt;
        case 'h':
            std::fputs(help_text_, stdout);
            exit_status_ = 0;
            return std::nullopt;
        case 'V':
            exit_status_ = print_version(program_);
            return std::nullopt;
        case '?':
        case ':':
            // getopt has said what was wrong, under the tool's name.
            exit_status_ = try_help(program_);
            return std::nullopt;
        default:
            return c;
        }
    }

    // The exit status when the options ended the run (help, version, a
    // refused option); nothing when the tool goes on.
    std::optional<int> exit_status() const { return exit_status_; }

    // The argument of the option next() returned.
    const char *argument() const { return optarg; }

    // The operands: the command line's words after the options.
    std::span<char *const> operands() const
    {
        return {argv_ + optind, static_cast<std::size_t>(argc_ - optind)};
    }

    // For a tool that takes no operands: the usage error for the first one
    // given, nothing when there is none.
    std::optional<int> refuse_operands() const
    {
        if (operands().empty())
            return std::nullopt;
        return usage_error(program_, "unexpected argument '%s'", operands().front());
    }

private:
    const char *program_;
    const char *help_text_;
    int argc_;
    char **argv_;
    std::string short_options_;
    std::vector<option> long_options_;
    std::optional<int> exit_status_;
};

} // namespace orlith::tool

#endif
