// The run-time layer of the translated programs: start-up, the look-ahead
// buffer variable, character, integer and block input, block output,
// rounding and the run timing.
#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orlith::test;

namespace {

// Calls _pcv_startup with ARGS as the command line.
void start_with(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    _pcv_startup(static_cast<int>(args.size()), argv.data());
}

std::vector<std::string> numbered_arguments(const std::string &program, int count,
                                            const std::string &stem)
{
    std::vector<std::string> args = {program};
    for (int i = 1; i <= count; ++i)
        args.push_back(stem + std::to_string(i));
    return args;
}

// A temporary file with CONTENT, read through a Pascal record of bytes
// whose buffer variable holds the first byte (as after a reset).
class TextFile {
public:
    // The file lives in a directory of its own rather than std::tmpfile():
    // the Windows C library makes tmpfile() names that processes running
    // side by side can share, and then it returns null.
    explicit TextFile(const std::string &content, bool prime = true)
    {
        record.stream = std::fopen((dir_ / "text").string().c_str(), "w+b");
        if (!record.stream)
            throw std::runtime_error("cannot create " + (dir_ / "text").string());
        std::fwrite(content.data(), 1, content.size(), record.stream);
        std::rewind(record.stream);
        record.buf = '?';
        if (prime)
            _pcv_reset(record.stream, &record.buf, 1);
    }
    ~TextFile() { std::fclose(record.stream); }
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

private:
    TempDir dir_; // made before the file, removed after it is closed

public:
    pcv_file record{};
};

TEST(PascalStartup, JoinsTheArgumentsIntoTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int argc;
        std::string pline;
    } cases[] = {
        {{"prog", "a", "b c"}, 3, " a b c"},
        {{"prog"}, 1, ""},
        {{"prog", ""}, 2, " "},
        // exactly 127 characters fit, the terminator behind them
        {{"prog", std::string(126, 'x')}, 2, " " + std::string(126, 'x')},
        {{"prog", "a", std::string(125, 'x')}, 2, " a"},
        {{"prog", std::string(127, 'x'), "b"}, 1, ""},
    };
    for (const auto &c : cases) {
        ::testing::internal::CaptureStderr();
        start_with(c.args);
        ::testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.pline);
        EXPECT_EQ(pcvargc, c.argc);
        EXPECT_EQ(std::string(pcvpline), c.pline);
        EXPECT_EQ(pcvplen, static_cast<int32_t>(c.pline.size()));
        for (int i = 0; i < c.argc; ++i) {
            ASSERT_NE(pcvargv[i], nullptr);
            EXPECT_EQ(std::string(pcvargv[i]), c.args[i]);
            EXPECT_NE(pcvargv[i], c.args[i].c_str()); // a copy of its own
        }
        for (int i = c.argc; i < ORLITH_ARGV_SLOTS; ++i)
            EXPECT_EQ(pcvargv[i], nullptr) << "slot " << i;
    }
}

TEST(PascalStartup, KeepsTheLeadingArgumentsThatFitAndSaysSo)
{
    // 30 arguments: the slots hold argument 0 and the first 19 after it.
    ::testing::internal::CaptureStderr();
    start_with(numbered_arguments("prog", 30, "a"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pcvargc, ORLITH_ARGV_SLOTS);
    EXPECT_STREQ(pcvargv[ORLITH_ARGV_SLOTS - 1], "a19");
    std::string expected;
    for (int i = 1; i < ORLITH_ARGV_SLOTS; ++i)
        expected += " a" + std::to_string(i);
    EXPECT_EQ(std::string(pcvpline), expected);
    EXPECT_NE(err.find("prog: warning: the command line is too long"), std::string::npos) << err;
    EXPECT_NE(err.find("arguments 20 to 30 are ignored"), std::string::npos) << err;

    // 40 arguments of 9 characters: pcvpline takes the 12 that fit whole
    // (120 characters), and the slots agree with it.
    ::testing::internal::CaptureStderr();
    start_with(numbered_arguments("prog", 15, "argument"));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pcvargc, 13);
    EXPECT_EQ(pcvplen, 12 * 10 + 3);
    EXPECT_EQ(std::string(pcvpline).substr(pcvplen - 11), " argument12");
    EXPECT_EQ(pcvargv[13], nullptr);
    EXPECT_NE(err.find("arguments 13 to 15 are ignored"), std::string::npos) << err;

    // Within the limits nothing is said.
    ::testing::internal::CaptureStderr();
    start_with(numbered_arguments("prog", 19, "a"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pcvargc, 20);
}

TEST(PascalStartup, SetsTheStandardFilesAndTheStartTime)
{
    const std::time_t before = std::time(nullptr);
    start_with({"prog"});
    EXPECT_EQ(input.stream, stdin);
    EXPECT_EQ(input.buf, '\n');
    EXPECT_EQ(output.stream, stdout);
    EXPECT_EQ(output.buf, 0);
    std::tm started = _pcv_start_time;
    const std::time_t at = std::mktime(&started);
    EXPECT_GE(at, before - 1);
    EXPECT_LE(at, std::time(nullptr) + 1);
}

TEST(PascalInput, TheBufferVariableLooksOneCharacterAhead)
{
    // As on the standard input after start-up: a line feed first.
    TextFile file("ab", false);
    file.record.buf = '\n';
    const int expected[][2] = {// result, buffer variable afterwards
                               {'\n', 'a'}, {'a', 'b'}, {'b', 0xFF}, {0xFF, 0xFF}};
    for (const auto &step : expected) {
        EXPECT_EQ(_pcv_get_char(&file.record), step[0]);
        EXPECT_EQ(file.record.buf, step[1]);
    }
    EXPECT_TRUE(std::feof(file.record.stream));
}

TEST(PascalInput, ReadsIntegersWithoutSkippingAnything)
{
    struct Case {
        const char *text;
        int32_t value;
        int next; // what the following _pcv_get_char returns
    } cases[] = {
        {"-12xy", -12, 'y'},
        {" 5", 0, '5'},
        {"+7 z", 7, 'z'},
        {"-a!", 0, '!'},
        {"\n3", 0, '3'},
        {"12", 12, 0xFF},
        {"007;", 7, 0xFF},
        {"2147483647 ", INT32_MAX, 0xFF},
        {"-2147483648 ", INT32_MIN, 0xFF},
        {"2147483648 ", INT32_MIN, 0xFF},             // modulo 2^32
        {"4294967297 ", 1, 0xFF},                     // modulo 2^32
        {"99999999999999999999 ", 1661992959, 0xFF},  // 10^20-1 modulo 2^32
        {"--5", 0, '5'},
    };
    for (const auto &c : cases) {
        TextFile file(c.text);
        EXPECT_EQ(_pcv_get_int(&file.record), c.value) << c.text;
        EXPECT_EQ(_pcv_get_char(&file.record), c.next) << c.text;
    }
}

TEST(PascalInput, SkipsToTheNextLine)
{
    TextFile lines("ab\ncd\n");
    _pcv_skip_to_eoln(&lines.record);
    EXPECT_EQ(lines.record.buf, 'c');
    _pcv_skip_to_eoln(&lines.record);
    EXPECT_EQ(lines.record.buf, 0xFF);
    EXPECT_TRUE(std::feof(lines.record.stream));

    TextFile last("ab"); // no line feed at the end
    _pcv_skip_to_eoln(&last.record);
    EXPECT_EQ(last.record.buf, 0xFF);
    EXPECT_TRUE(std::feof(last.record.stream));
    _pcv_skip_to_eoln(&last.record); // stays put
    EXPECT_EQ(last.record.buf, 0xFF);
}

TEST(PascalBlocks, BlockReadsMoveTheBufferVariableToTheLastElement)
{
    struct Case {
        std::size_t count;
        std::string dest;   // what the destination holds afterwards
        std::string buffer; // the buffer variable afterwards
        long position;      // the stream position afterwards
    } cases[] = {
        {1, "23......", "23", 4},
        {3, "234567..", "67", 8},
        {4, "23456789", "89", 10},
        {5, "23456789", "01", 10}, // end of file part-way: the buffer stays
        {0, "........", "01", 2},  // no elements: nothing moves
    };
    for (const auto &c : cases) {
        TextFile file("0123456789", false);
        struct Pair {
            char c[2];
        };
        PCV_FILE_OF(Pair) record;
        record.stream = file.record.stream;
        _pcv_fread(record.stream, &record.buf, sizeof record.buf);
        ASSERT_EQ(std::string(record.buf.c, 2), "01");
        char dest[8];
        std::memset(dest, '.', sizeof dest);
        _pcv_fread_n(record.stream, &record.buf, sizeof record.buf, dest, c.count);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(std::string(dest, sizeof dest), c.dest);
        EXPECT_EQ(std::string(record.buf.c, 2), c.buffer);
        EXPECT_EQ(std::ftell(record.stream), c.position);
    }
}

TEST(PascalBlocks, ResetAndSeekFillTheBufferVariable)
{
    TextFile empty("", false);
    empty.record.buf = 'k';
    _pcv_reset(empty.record.stream, &empty.record.buf, 1);
    EXPECT_EQ(empty.record.buf, 'k');
    EXPECT_TRUE(std::feof(empty.record.stream));

    TextFile file("xyz");
    EXPECT_EQ(file.record.buf, 'x');
    while (!std::feof(file.record.stream))
        _pcv_get_char(&file.record);
    _pcv_reset(file.record.stream, &file.record.buf, 1);
    EXPECT_EQ(file.record.buf, 'x');
    EXPECT_FALSE(std::feof(file.record.stream));
    _pcv_fseek(file.record.stream, &file.record.buf, 1, 2, SEEK_SET);
    EXPECT_EQ(file.record.buf, 'z');
    _pcv_fseek(file.record.stream, &file.record.buf, 1, -2, SEEK_END);
    EXPECT_EQ(file.record.buf, 'y');
}

TEST(PascalFiles, OpensReadsAndWritesThroughTheRecord)
{
    TempDir dir;
    const std::string path = (dir / "out.bin").string();
    pcv_file out{};
    ASSERT_EQ(_pcv_fopen(&out.stream, 0, 0, path.c_str(), "wb", 1), 1);
    const int32_t words[] = {1, -2, 300000};
    for (const auto word : words)
        _pcv_fwrite(out.stream, &word, sizeof word);
    std::fclose(out.stream);

    PCV_FILE_OF(int32_t) in;
    ASSERT_EQ(_pcv_fopen(&in.stream, 7, 9, path.c_str(), "rb", 0), 1);
    _pcv_reset(in.stream, &in.buf, sizeof in.buf);
    EXPECT_EQ(in.buf, 1);
    int32_t rest[2];
    _pcv_fread_n(in.stream, &in.buf, sizeof in.buf, rest, 2);
    EXPECT_EQ(rest[0], -2);
    EXPECT_EQ(in.buf, 300000);
    std::fclose(in.stream);

    pcv_file missing{};
    missing.stream = reinterpret_cast<FILE *>(&missing); // must be overwritten
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(_pcv_fopen(&missing.stream, 0, 0, (dir / "none").string().c_str(), "r", 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(missing.stream, nullptr);
}

TEST(PascalFilesDeathTest, FailuresEndTheProcess)
{
    TempDir dir;
    const std::string missing = (dir / "none.tex").string();
    pcv_file file{};
    EXPECT_EXIT(_pcv_fopen(&file.stream, 0, 0, missing.c_str(), "r", 1),
                ::testing::ExitedWithCode(1), "none.tex: No such file or directory");

    // A stream that may not be read: the read fails with the system's text.
    // (Wine's C run-time library reads nothing from it, and reports no error.)
    const std::string path = (dir / "w").string();
    if (!on_windows) {
        EXPECT_EXIT(
            {
                std::FILE *w = std::fopen(path.c_str(), "w");
                unsigned char b = 0;
                _pcv_fread(w, &b, 1);
            },
            ::testing::ExitedWithCode(1), "^Bad file descriptor\n$");
    }

    // A stream that may not be written.
    write_file(path, "x");
    EXPECT_EXIT(
        {
            std::FILE *r = std::fopen(path.c_str(), "r");
            const char b = 'a';
            _pcv_fwrite(r, &b, 1);
        },
        ::testing::ExitedWithCode(1), "^\n_pcv_fwrite: write error\n$");

    EXPECT_EXIT(_pcv_get_real(&file), ::testing::ExitedWithCode(1),
                "^\n_pcv_get_real: not yet implemented\n$");
}

TEST(PascalRound, RoundsHalvesAwayFromZeroIntoTheIntegerRange)
{
    const struct {
        double x;
        int32_t expected;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.4999, 0},
        {-0.5, -1},
        {0.0, 0},
        {-0.0, 0},
        {1.5, 2},
        {-1.4999, -1},
        {2147483647.0, INT32_MAX},
        {2147483646.5, INT32_MAX},
        {2147483647.4, INT32_MAX},
        {3e9, INT32_MAX},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483647.5, INT32_MIN},
        {-3e9, INT32_MIN},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::nan(""), INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_pcv_round(c.x), c.expected) << c.x;
}

// The timing hooks need the debug switch, which the library reads when it is
// loaded, so they run in a child with a store of its own; the child's clock
// is set by hand.
class PascalTiming : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        if (on_windows)
            GTEST_SKIP() << "the client replaces the library's clock_gettime, which a DLL's "
                            "calls never reach on Windows";
    }

    std::string run_client(bool debug, const std::vector<std::string> &times)
    {
        const std::string store = (dir / "orlith.ini").string();
        write_file(store, debug ? "[orlith]\ndebug=True\n" : "[orlith]\ndebug=yes\n");
        std::vector<std::string> argv = {std::string(ORLITH_TEST_BIN) + "/pcv_timing_client"};
        argv.insert(argv.end(), times.begin(), times.end());
        const auto result = run(argv, {{{"ORLITH_CONFIG", store}}, {}, {}});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
};

TEST_F(PascalTiming, PrintsTheElapsedMinutesAndSeconds)
{
    const struct {
        const char *first, *last, *expected;
    } cases[] = {
        {"1000", "126900", "\n2'05\n"},
        {"0", "59990", "\n0'59\n"},
        {"500", "500", "\n0'00\n"},
        {"0", "3600000", "\n60'00\n"},
        {"-", "61000", "\n1'01\n"}, // without olfirstword: from the start of the process
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_client(true, {c.first, c.last}), c.expected) << c.first << " " << c.last;
}

TEST_F(PascalTiming, PrintsNothingWithoutTheDebugSwitch)
{
    EXPECT_EQ(run_client(false, {"0", "125900"}), "");
}

} // namespace
