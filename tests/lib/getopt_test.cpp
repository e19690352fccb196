// The command-line parser the programs use: GNU getopt.  On Linux that is
// the C library's; on Windows orlith.dll supplies it.  One table of cases
// runs against whichever <getopt.h> the platform gives, and the expected
// results are GNU's, so that the two parsers are held to the same answers:
// the sequence of results with optarg, optind and optopt, the order argv is
// left in, and the diagnostics on standard error.
#include "test_support.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orlith::test;

namespace {

int debug_flag = 0;

// The long options of most cases.  "verbatim" behaves as "verbose" does, so
// a prefix of both alone is no ambiguity.
const option long_table[] = {
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, 'V'},
    {"verbatim", no_argument, nullptr, 'v'},
    {"dest-dir", required_argument, nullptr, 'D'},
    {"color", optional_argument, nullptr, 'c'},
    {"debug", no_argument, &debug_flag, 1},
    {"tex-dir", required_argument, nullptr, 'T'},
    {nullptr, 0, nullptr, 0},
};

enum class Parser { plain, long_options, long_only };

struct Case {
    const char *what;
    Parser parser;
    const char *optstring;
    std::vector<std::string> args; // argv[0] is "prog"
    // One line per call, up to and including the -1: the result (a
    // character, or a number), then "arg=" optarg when it is set, "ind="
    // optind, "opt=" optopt after an error, "index=" the long option's index
    // when one was matched, "flag=" the flag after a 0 result.
    std::vector<std::string> calls;
    std::vector<std::string> argv_after = {}; // without argv[0]; empty: unchanged
    std::string err = {};
    bool posixly_correct = false;
    bool quiet = false; // opterr = 0
};

std::string result_text(int c)
{
    if (c >= 0x21 && c < 0x7f)
        return std::string(1, static_cast<char>(c));
    return std::to_string(c);
}

// Runs the parser over the case's arguments from a fresh start.
std::vector<std::string> run_parser(const Case &c, std::vector<char *> &argv)
{
    std::vector<std::string> calls;
    optind = 0; // a new scan
    opterr = c.quiet ? 0 : 1;
    debug_flag = 0;
    for (int guard = 0; guard < 50; ++guard) {
        int index = -1;
        int r;
        const int argc = static_cast<int>(argv.size()) - 1;
        switch (c.parser) {
        case Parser::plain: r = getopt(argc, argv.data(), c.optstring); break;
        case Parser::long_options:
            r = getopt_long(argc, argv.data(), c.optstring, long_table, &index);
            break;
        default: r = getopt_long_only(argc, argv.data(), c.optstring, long_table, &index); break;
        }
        std::string line = result_text(r);
        if (optarg)
            line += std::string(" arg=") + optarg;
        line += " ind=" + std::to_string(optind);
        if (r == '?' || r == ':')
            line += " opt=" + result_text(optopt);
        if (index >= 0)
            line += " index=" + std::to_string(index);
        if (r == 0)
            line += " flag=" + std::to_string(debug_flag);
        calls.push_back(line);
        if (r == -1)
            break;
    }
    return calls;
}

TEST(Getopt, GivesGnuResultsAndMessages)
{
    using P = Parser;
    const Case cases[] = {
        // Short options: clusters, arguments attached or as the next word,
        // optional arguments only attached.
        {"flags and clusters", P::plain, "abc", {"-a", "-bc", "x"},
         {"a ind=2", "b ind=2", "c ind=3", "-1 ind=3"}},
        {"required argument attached and next", P::plain, "a:b:", {"-afoo", "-b", "bar", "rest"},
         {"a arg=foo ind=2", "b arg=bar ind=4", "-1 ind=4"}},
        {"argument ends a cluster", P::plain, "xa:", {"-xafoo", "-xa", "-x"},
         {"x ind=1", "a arg=foo ind=2", "x ind=2", "a arg=-x ind=4", "-1 ind=4"}},
        {"optional argument", P::plain, "a::b", {"-afoo", "-a", "bar", "-b"},
         {"a arg=foo ind=2", "a ind=3", "b ind=5", "-1 ind=4"},
         {"-afoo", "-a", "-b", "bar"}},
        // Permutation: operands are passed over and end up behind the
        // options.
        {"permutation", P::plain, "ab:", {"one", "-a", "two", "-b", "x", "three", "-a"},
         {"a ind=3", "b arg=x ind=6", "a ind=8", "-1 ind=5"},
         {"-a", "-b", "x", "-a", "one", "two", "three"}},
        {"a single dash is an operand", P::plain, "a", {"-", "-a"},
         {"a ind=3", "-1 ind=2"}, {"-a", "-"}},
        {"double dash ends the options", P::plain, "ab", {"x", "-a", "--", "-b", "y"},
         {"a ind=3", "-1 ind=3"}, {"-a", "--", "x", "-b", "y"}},
        {"double dash at the end", P::plain, "a", {"-a", "--"}, {"a ind=2", "-1 ind=3"}},
        {"only operands", P::plain, "a", {"x", "y"}, {"-1 ind=1"}},
        {"no arguments at all", P::plain, "a", {}, {"-1 ind=1"}},
        // Ordering: '+' and POSIXLY_CORRECT stop at the first operand, '-'
        // returns operands in place as option 1.
        {"plus stops at an operand", P::plain, "+ab", {"-a", "x", "-b"},
         {"a ind=2", "-1 ind=2"}},
        {"POSIXLY_CORRECT stops at an operand", P::plain, "ab", {"-a", "x", "-b"},
         {"a ind=2", "-1 ind=2"}, {}, "", true},
        {"minus returns operands in place", P::plain, "-ab", {"x", "-a", "y", "-b"},
         {"1 arg=x ind=2", "a ind=3", "1 arg=y ind=4", "b ind=5", "-1 ind=5"}},
        {"minus then double dash", P::plain, "-a", {"-a", "--", "x"},
         {"a ind=2", "-1 ind=3"}},
        // Short option errors, with their messages, and the quiet forms.
        {"invalid option", P::plain, "a", {"-q", "-a"},
         {"? ind=2 opt=q", "a ind=3", "-1 ind=3"}, {}, "prog: invalid option -- 'q'\n"},
        {"invalid option inside a cluster", P::plain, "ab", {"-aqb"},
         {"a ind=1", "? ind=1 opt=q", "b ind=2", "-1 ind=2"}, {},
         "prog: invalid option -- 'q'\n"},
        {"colon is never an option", P::plain, "a:", {"-:"},
         {"? ind=2 opt=:", "-1 ind=2"}, {}, "prog: invalid option -- ':'\n"},
        {"missing argument", P::plain, "a:", {"-a"},
         {"? ind=2 opt=a", "-1 ind=2"}, {}, "prog: option requires an argument -- 'a'\n"},
        {"leading colon: quiet, and ':' for a missing argument", P::plain, ":a:", {"-q", "-a"},
         {"? ind=2 opt=q", ": ind=3 opt=a", "-1 ind=3"}},
        {"leading colon after plus", P::plain, "+:a:", {"-a"}, {": ind=2 opt=a", "-1 ind=2"}},
        {"opterr 0 is quiet", P::plain, "a:", {"-q", "-a"},
         {"? ind=2 opt=q", "? ind=3 opt=a", "-1 ind=3"}, {}, "", false, true},
        // Long options: exact names, abbreviations, arguments after '=' or
        // as the next word, flags.
        {"long option and its index", P::long_options, "", {"--verbose", "--version"},
         {"v ind=2 index=0", "V ind=3 index=1", "-1 ind=3"}},
        {"abbreviation", P::long_options, "", {"--dest", "d", "--tex=t", "--col"},
         {"D arg=d ind=3 index=3", "T arg=t ind=4 index=6", "c ind=5 index=4", "-1 ind=5"}},
        {"prefix of options that behave alike", P::long_options, "", {"--verb"},
         {"v ind=2 index=0", "-1 ind=2"}},
        {"exact name beats a longer one", P::long_options, "", {"--color=red", "--color", "x"},
         {"c arg=red ind=2 index=4", "c ind=3 index=4", "-1 ind=3"}},
        {"flag option", P::long_options, "", {"--debug"}, {"0 ind=2 index=5 flag=1", "-1 ind=2"}},
        {"empty argument after '='", P::long_options, "", {"--dest-dir="},
         {"D arg= ind=2 index=3", "-1 ind=2"}},
        {"long options permute too", P::long_options, "a", {"x", "--tex-dir", "t", "y", "-a"},
         {"T arg=t ind=4 index=6", "a ind=6", "-1 ind=4"}, {"--tex-dir", "t", "-a", "x", "y"}},
        {"long and short options mixed", P::long_options, "vD:", {"-v", "--dest-dir", "d", "-Dx"},
         {"v ind=2", "D arg=d ind=4 index=3", "D arg=x ind=5", "-1 ind=5"}},
        // Long option errors.
        {"ambiguous abbreviation", P::long_options, "", {"--ver", "--ve=1"},
         {"? ind=2 opt=0", "? ind=3 opt=0", "-1 ind=3"}, {},
         "prog: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n"
         "prog: option '--ve=1' is ambiguous; possibilities: '--verbose' '--version'\n"},
        {"unrecognized option", P::long_options, "", {"--bogus", "--bogus=1"},
         {"? ind=2 opt=0", "? ind=3 opt=0", "-1 ind=3"}, {},
         "prog: unrecognized option '--bogus'\nprog: unrecognized option '--bogus=1'\n"},
        {"argument not allowed", P::long_options, "", {"--verbose=yes", "--verb=x"},
         {"? ind=2 opt=v", "? ind=3 opt=v", "-1 ind=3"}, {},
         "prog: option '--verbose' doesn't allow an argument\n"
         "prog: option '--verbose' doesn't allow an argument\n"},
        {"long argument missing", P::long_options, "", {"--dest-dir"},
         {"? ind=2 opt=D", "-1 ind=2"}, {}, "prog: option '--dest-dir' requires an argument\n"},
        {"long argument missing, leading colon", P::long_options, ":", {"--tex"},
         {": ind=2 opt=T", "-1 ind=2"}},
        {"long options quiet with opterr 0", P::long_options, "", {"--ver", "--bogus"},
         {"? ind=2 opt=0", "? ind=3 opt=0", "-1 ind=3"}, {}, "", false, true},
        {"short options of getopt_long keep their messages", P::long_options, "a", {"-x"},
         {"? ind=2 opt=x", "-1 ind=2"}, {}, "prog: invalid option -- 'x'\n"},
        // -W name stands for --name when the option string has "W;".
        {"W semicolon", P::long_options, "W;", {"-W", "verbose", "-Wdest-dir=d", "-W", "bogus"},
         {"v ind=3 index=0", "D arg=d ind=4 index=3", "? ind=6 opt=0", "-1 ind=6"}, {},
         "prog: unrecognized option '-W bogus'\n"},
        {"W semicolon without a name", P::long_options, "W;", {"-W"},
         {"? ind=2 opt=W", "-1 ind=2"}, {}, "prog: option requires an argument -- 'W'\n"},
        // getopt_long_only: long names after one '-', unless the element is
        // a valid short option; every second prefix match is ambiguous.
        {"long only", P::long_only, "", {"-verbose", "-tex", "t"},
         {"v ind=2 index=0", "T arg=t ind=4 index=6", "-1 ind=4"}},
        {"long only: a short option wins", P::long_only, "v", {"-v", "-vv"},
         {"v ind=2", "v ind=2", "v ind=3", "-1 ind=3"}},
        {"long only: not a long name, but short options", P::long_only, "xy", {"-xy"},
         {"x ind=1", "y ind=2", "-1 ind=2"}},
        {"long only: unrecognized", P::long_only, "x", {"-bogus", "-xq"},
         {"? ind=2 opt=0", "x ind=2", "? ind=3 opt=q", "-1 ind=3"}, {},
         "prog: unrecognized option '-bogus'\nprog: invalid option -- 'q'\n"},
        {"long only: prefixes alike are ambiguous", P::long_only, "", {"-verb"},
         {"? ind=2 opt=0", "-1 ind=2"}, {},
         "prog: option '-verb' is ambiguous; possibilities: '-verbose' '-verbatim'\n"},
        {"long only: double dash form", P::long_only, "", {"--deb"},
         {"0 ind=2 index=5 flag=1", "-1 ind=2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv posix("POSIXLY_CORRECT",
                        c.posixly_correct ? std::optional<std::string>("1") : std::nullopt);
        std::vector<std::string> storage = c.args;
        storage.insert(storage.begin(), "prog");
        std::vector<char *> argv;
        for (auto &s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        ::testing::internal::CaptureStderr();
        const auto calls = run_parser(c, argv);
        std::string err = ::testing::internal::GetCapturedStderr();
        for (auto at = err.find("\r\n"); at != std::string::npos; at = err.find("\r\n", at))
            err.erase(at, 1);

        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(err, c.err);
        std::vector<std::string> after(argv.begin() + 1, argv.end() - 1);
        EXPECT_EQ(after, c.argv_after.empty() ? c.args : c.argv_after);
    }
}

} // namespace
