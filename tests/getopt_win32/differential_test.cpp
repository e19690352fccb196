// The Windows build's command-line parser against glibc's getopt, on many
// generated command lines: every result, optarg, optind, optopt, long
// option index and flag, the order argv is left in and the diagnostics must
// be the same.  (tests/lib/getopt_test.cpp holds the cases that name each
// rule; this test covers their combinations.)  Built on glibc systems only;
// the Windows parser is compiled in under names of its own
// (parser_as_built.cpp).
#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
// The macros in parser_as_built.cpp give the Windows parser these names, so its scan state stays
// apart from glibc's and both parsers link into one program.
extern char *orlith_windows_optarg;
extern int orlith_windows_optind, orlith_windows_opterr, orlith_windows_optopt;
}
// Declared by lib/windows/getopt.h, with struct option laid out as glibc's.
extern "C" {
int orlith_windows_getopt(int, char *const[], const char *);
int orlith_windows_getopt_long(int, char *const[], const char *, const option *, int *);
int orlith_windows_getopt_long_only(int, char *const[], const char *, const option *, int *);
}

namespace {

// Both parsers store into this one variable when they meet --debug, so transcript clears it before
// each run.
int flag_value = 0;

// Names share prefixes to reach the abbreviation rules: --ver fits verbose, version and verbatim
// and is ambiguous, while getopt_long accepts --verb because verbose and verbatim agree in
// argument, flag and value. --x is an exact match although xa also begins with it.
const option long_table[] = {
    {"verbose", no_argument, nullptr, 'v'},   {"version", no_argument, nullptr, 'V'},
    {"verbatim", no_argument, nullptr, 'v'},  {"dest", required_argument, nullptr, 'D'},
    {"color", optional_argument, nullptr, 'c'}, {"debug", no_argument, &flag_value, 1},
    {"x", required_argument, nullptr, 'x'},   {"xa", no_argument, nullptr, 'y'},
    {nullptr, 0, nullptr, 0},
};

const char *const words[] = {
    "-a",      "-b",     "-ab",          "-afoo",   "-c",      "-cx",     "-x",     "-q",
    "-:",      "-W",     "-Wverb",       "verbose", "-",       "--",      "x",      "y",
    "--verb",  "--ver",  "--verbose=1",  "--dest",  "--dest=", "--col",   "--color=r",
    "--debug", "--x",    "--xa",         "--xa=1",  "-verbose", "-ver",   "-dest",  "-vx",
    "--=",     "-=",     "--bogus",      "-bogus",  "-xa",     "-xq",     "-W;",
};
// A leading '+' stops at the first operand, '-' returns operands as option code 1, and ':' reports
// a missing argument as ':' without a message. "W;" makes -W verb act as --verb.
const char *const optstrings[] = {"ab:c::W;x", "+ab:c::", "-ab:c::", "ab:c::", "+:ab:c::",
                                  ":ab",       "-:a",     "W;vx:",   "",       "v"};

// The test casts a random 0 to 2 to this type, so a new enumerator needs a wider pick there.
enum class Parser { plain, long_options, long_only };

// Runs one parser over ARGS from a fresh scan: what each call gave, the
// diagnostics, and argv afterwards.
std::string transcript(bool windows, Parser parser, const char *optstring,
                       std::vector<std::string> args, bool quiet, std::FILE *err)
{
    // The pointers lead into this call's own copy of the arguments, so one parser's reordering of
    // argv can't reach the other's run.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    // Text still buffered must leave before descriptor 2 is redirected, or it would land among the
    // captured diagnostics.
    std::fflush(stderr);
    std::rewind(err);
    (void)ftruncate(fileno(err), 0);
    const int saved = dup(2);
    dup2(fileno(err), 2);

    (windows ? orlith_windows_optind : optind) = 0;
    (windows ? orlith_windows_opterr : opterr) = quiet ? 0 : 1;
    // The optind of 0 set above makes glibc start afresh and read POSIXLY_CORRECT and the option
    // string's prefix again; 1 would not reset a scan left inside a cluster.
    flag_value = 0;
    const option *windows_table = long_table;
    std::string out;
    // The cap ends the loop even if a parser never gives -1, and cuts both transcripts at the same
    // call.
    for (int calls = 0; calls < 40; ++calls) {
        // Stays -1 in the transcript when the call matched no long option.
        int index = -1;
        int r;
        if (windows)
            r = parser == Parser::plain ? orlith_windows_getopt(argc, argv.data(), optstring)
                : parser == Parser::long_options
                    ? orlith_windows_getopt_long(argc, argv.data(), optstring, windows_table, &index)
                    : orlith_windows_getopt_long_only(argc, argv.data(), optstring, windows_table,
                                                      &index);
        else
            r = parser == Parser::plain ? getopt(argc, argv.data(), optstring)
                : parser == Parser::long_options
                    ? getopt_long(argc, argv.data(), optstring, long_table, &index)
                    : getopt_long_only(argc, argv.data(), optstring, long_table, &index);
        const char *arg = windows ? orlith_windows_optarg : optarg;
        const int ind = windows ? orlith_windows_optind : optind;
        out += std::to_string(r) + " arg=" + (arg ? arg : "(none)") + " ind=" +
               std::to_string(ind) + " index=" + std::to_string(index) +
               " flag=" + std::to_string(flag_value);
        // After other results optopt may hold a value left from an earlier call, so it is compared
        // only here.
        if (r == '?' || r == ':')
            out += " opt=" + std::to_string(windows ? orlith_windows_optopt : optopt);
        out += '\n';
        if (r == -1)
            break;
    }

    // Flushed while descriptor 2 still leads to the temporary file; after the dup2 the messages
    // would go to the real stderr.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(err);
    out += "stderr:";
    for (int c; (c = std::fgetc(err)) != EOF;)
        out += static_cast<char>(c);
    out += "argv:";
    for (int i = 1; i < argc; ++i)
        out += std::string(" ") + argv[i];
    return out;
}

TEST(WindowsParser, AnswersAsGlibcOnGeneratedCommandLines)
{
    std::FILE *err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    std::mt19937 random(20251222);
    // Plain modulo keeps the sequence the same with every standard library, which
    // uniform_int_distribution does not promise.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    int differences = 0;
    for (int round = 0; round < 20000 && differences < 5; ++round) {
        std::vector<std::string> args{"prog"};
        // Gives 0 to 5 words after the program name.
        for (std::size_t n = pick(6); n > 0; --n)
            args.emplace_back(words[pick(std::size(words))]);
        const char *optstring = optstrings[pick(std::size(optstrings))];
        const auto parser = static_cast<Parser>(pick(3));
        const bool quiet = pick(5) == 0;
        if (pick(6) == 0)
            setenv("POSIXLY_CORRECT", "1", 1);
        else
            unsetenv("POSIXLY_CORRECT");
        const std::string glibc = transcript(false, parser, optstring, args, quiet, err);
        const std::string windows = transcript(true, parser, optstring, args, quiet, err);
        if (glibc != windows) {
            ++differences;
            ADD_FAILURE() << "option string '" << optstring << "', parser "
                          << static_cast<int>(parser) << ", arguments "
                          << ::testing::PrintToString(args) << "\nglibc:\n"
                          << glibc << "\nWindows parser:\n"
                          << windows;
        }
    }
    unsetenv("POSIXLY_CORRECT");
    std::fclose(err);
}

} // namespace
