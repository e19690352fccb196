// The METAFONT modes: reading modes.mf (small fixtures for each rule, lines
// of any length and content, and TeX Live's real modes.mf against an
// independent scan), rewriting .dvipsrc (the "M" and "D" lines, atomically
// even when killed).
#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orlith::test;

namespace {

// Checks the library's get_metafont_modes and set_metafont_mode through files in temporary
// directories. On the reading side, ModesFile points the METAFONT section of the configuration at
// a directory, a test puts a modes.mf there, and read_modes turns the C records into Mode values
// that compare by value; for the real TeX Live file the expected values come from scan_modes, a
// second parser written here. On the writing side, Dvipsrc redirects HOME to an empty directory,
// calls the setter through set, and compares .dvipsrc byte by byte. Several of its tests also list
// the directory, since a leftover temporary file would show there.
struct Mode {
    std::string name;
    int32_t horizontal;
    int32_t vertical;
    std::string description;
    // EXPECT_EQ on the vectors relies on this: the name, both resolutions and the description must
    // all agree, in file order.
    bool operator==(const Mode &) const = default;
};

// GoogleTest prints a Mode through this operator when a comparison fails. It has to stay in the
// namespace of Mode to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &out, const Mode &m)
{
    return out << m.name << " " << m.horizontal << "x" << m.vertical << " [" << m.description
               << "]";
}

// Reads the modes into a table of COUNT records and gives the complete ones
// back as values, releasing the strings; nothing when the call fails.
std::optional<std::vector<Mode>> read_modes(unsigned count)
{
    // The records start zeroed, so a string pointer is null unless the call set it; the last loop
    // of this function depends on that. The extra record also keeps data() non-null when count is
    // 0.
    std::vector<metafont_mode> records(count + 1, metafont_mode{});
    records[count].horizontal_resolution = -99; // beyond the table: never touched
    const int got = get_metafont_modes(records.data(), count);
    EXPECT_EQ(records[count].horizontal_resolution, -99);
    // A negative result is a failure and becomes nullopt, which tests can tell from an empty
    // vector, the result of a readable file without modes.
    if (got < 0)
        return std::nullopt;
    EXPECT_LE(static_cast<unsigned>(got), count);
    std::vector<Mode> modes;
    for (int i = 0; i < got; ++i) {
        // The strings are copied before they are freed. Both pointers must be non-null here, so a
        // mode without a description has to come back with an empty string, not a null pointer.
        modes.push_back({records[i].name, records[i].horizontal_resolution,
                         records[i].vertical_resolution, records[i].description});
        std::free(records[i].name);
        std::free(records[i].description);
    }
    for (unsigned i = static_cast<unsigned>(got); i < count; ++i)
        EXPECT_EQ(records[i].name, nullptr) << "record " << i << " holds a string";
    return modes;
}

class ModesFile : public ::testing::Test {
protected:
    // Declared first because modes_dir and config are built from it; it is therefore also
    // destroyed after them.
    TempDir dir;
    fs::path modes_dir = dir / "metafont";
    TestStore config{dir / "orlith.ini"};

    void SetUp() override
    {
        fs::create_directories(modes_dir);
        // The first of the two directories is not created, so the modes are found only if the
        // search goes on past a missing directory.
        config.write("[METAFONT]\nInput Dirs=" + dir.str() + "/none;" + modes_dir.string() + "\n");
    }
    void use_modes(const std::string &text) { write_file(modes_dir / "modes.mf", text); }
    void use_fixture(const std::string &name)
    {
        fs::copy_file(fs::path(ORLITH_FIXTURES) / "runtime" / name, modes_dir / "modes.mf",
                      fs::copy_options::overwrite_existing);
    }
};

// Expected contents of modes-small.mf, in file order. Where a ratio applies, it is vertical over
// horizontal: "half" is 360/720 = 0.5 and "quotient" is 400/300 = 4/3. "whole" ends as 200x2
// because a number without a decimal point is taken as the vertical resolution itself, not as a
// factor. The two trailing blanks of "fraction" belong to its description.
const std::vector<Mode> small_modes = {
    {"cx", 300, 300, "Sample printer (300dpi)"},
    {"aspect", 300, 150, "Tall pixels"},
    {"both", 600, 600, "Both words on one line"},
    {"bothzero", 0, 0, "Both words, no number after the first"},
    {"second", 300, 450, "Later pixels_per_inch lines"},
    {"ibm", 96, 96, "The name ends at the first non-letter"},
    {"indented", 200, 200, "Indented enddef does not close"},
    {"fraction", 118, 2, "Blanks and a tab before the text  "},
    {"empty", 0, 0, ""},
    {"glued", 72, 72, "Glued to the keyword"},
    {"half", 720, 360, "Aspect ratio written as a number"},
    {"quotient", 300, 400, "Aspect ratio written as a quotient"},
    {"point", 200, 168, "Aspect ratio without a leading zero"},
    {"early", 0, 0, "Aspect ratio before the resolution"},
    {"whole", 200, 2, "Aspect ratio given as a whole number"},
};

TEST_F(ModesFile, FollowsTheRulesForEachDefinition)
{
    use_fixture("modes-small.mf");
    EXPECT_EQ(read_modes(50), small_modes);
    // Every call reads the file afresh.
    EXPECT_EQ(read_modes(50), small_modes);
}

TEST_F(ModesFile, StopsWhenTheTableIsFull)
{
    use_fixture("modes-small.mf");
    // A full table is no error: the call reports the first two modes and leaves the rest of the
    // file out. A table of size 0, or a null table whatever its stated size, gives 0.
    EXPECT_EQ(read_modes(2), std::vector<Mode>(small_modes.begin(), small_modes.begin() + 2));
    EXPECT_EQ(read_modes(0), std::vector<Mode>{});
    EXPECT_EQ(get_metafont_modes(nullptr, 5), 0);
}

TEST_F(ModesFile, FailsOnlyWhenModesMfCannotBeRead)
{
    use_modes("");
    EXPECT_EQ(read_modes(5), std::vector<Mode>{}); // empty: 0, not a failure
    // This line has both the keyword and the marker, yet "help" is not accepted as a mode name, so
    // the result is still empty.
    use_modes("% nothing but comments\nmode_def help = %\\[ x\nenddef;\n");
    EXPECT_EQ(read_modes(5), std::vector<Mode>{});

    fs::remove(modes_dir / "modes.mf");
    EXPECT_EQ(read_modes(5), std::nullopt);
    // Here the name exists but is a directory, which must count as unreadable, just as a missing
    // file does. The two cases after it fail through the configuration: no Input Dirs entry, then
    // a value of 2048 characters.
    fs::create_directory(modes_dir / "modes.mf");
    EXPECT_EQ(read_modes(5), std::nullopt);
    config.write("[METAFONT]\n");
    EXPECT_EQ(read_modes(5), std::nullopt);
    config.write("[METAFONT]\nInput Dirs=" + std::string(2048, 'x') + "\n");
    EXPECT_EQ(read_modes(5), std::nullopt);
}

TEST_F(ModesFile, JudgesWholeLinesOfAnyLengthAndContent)
{
    // A reader of 2047-character pieces would take "enddef;" and "mode_def"
    // at the start of a line's second piece for lines of their own.
    const std::string long_description(3000, 'd');
    std::string text = "mode_def long =   %\\[ " + long_description + "\n";
    // "% " and 2045 letters make 2047 characters, so "enddef;" starts exactly at a second piece.
    // Taken for a line, it would close "long" before its resolution is read and leave 0x0 instead
    // of 300x300.
    text += "% " + std::string(2045, 'x') + "enddef;\n";
    text += "  mode_param (pixels_per_inch, 300);\n";
    text += "enddef;\n";
    // Again 2047 characters come before the keyword, this time outside a definition; a reader in
    // pieces would report an extra mode named "piece".
    text += "%" + std::string(2046, 'z') + "mode_def piece = %\\[ from a piece\n";
    text += "enddef;\n";
    // A NUL byte ends a line's text, not the line.
    text += std::string("mode_def nul = %\\[ before\0after\n", 32);
    // The explicit length of 10 is needed because the string constructor would otherwise stop at
    // the NUL. The "enddef;" behind the NUL must not close the definition, or "nul" would miss the
    // 600 on the next line.
    text += std::string("%\0enddef;\n", 10);
    text += "  mode_param (pixels_per_inch, 600);\n";
    text += "enddef;\n";
    // A carriage return before the line feed is not part of the line.
    text += "mode_def crlf = %\\[ Windows lines\r\n  mode_param (pixels_per_inch, 360);\r\n"
            "enddef;\r\n";
    use_modes(text);
    EXPECT_EQ(read_modes(10), (std::vector<Mode>{{"long", 300, 300, long_description},
                                                 {"nul", 600, 600, "before"},
                                                 {"crlf", 360, 360, "Windows lines"}}));
}

TEST_F(ModesFile, HugeNumbersStayInRange)
{
    const std::string digits(400, '9');
    // 99999999999999 is above INT32_MAX, and 4294967296 is 2^32, which a plain cut to 32 bits
    // would turn into 0. A number of 400 nines exceeds the largest double, about 1.8e308, so read
    // as doubles the quotient in "huge" is infinity over infinity, which is not a number, and the
    // one in "wide" is infinite. INT32_MAX is expected in each of these places.
    use_modes("mode_def big = %\\[ big\n  mode_param (pixels_per_inch, 99999999999999);\n"
              "  mode_param (aspect_ratio, 4294967296);\nenddef;\n"
              "mode_def huge = %\\[ huge\n  mode_param (pixels_per_inch, 300);\n"
              "  mode_param (aspect_ratio, " + digits + ".5 / " + digits + ");\nenddef;\n"
              "mode_def wide = %\\[ wide\n  mode_param (pixels_per_inch, 300);\n"
              "  mode_param (aspect_ratio, " + digits + " / 3);\nenddef;\n");
    EXPECT_EQ(read_modes(3), (std::vector<Mode>{{"big", INT32_MAX, INT32_MAX, "big"},
                                                {"huge", 300, INT32_MAX, "huge"},
                                                {"wide", 300, INT32_MAX, "wide"}}));
}

// An independent reading of modes.mf: every mode_def line with the marker
// that the rules accept, and the resolutions its definition gives.  An
// aspect ratio written "V / pixels_per_inch" gives V; one written as a
// decimal number or a quotient of numbers is the ratio of the vertical to
// the horizontal resolution (and changes nothing before that is known).
std::vector<Mode> scan_modes(const fs::path &path)
{
    static const std::string letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The text from the first digit (or the point before it) after WORD.
    auto number_text = [](const std::string &line, const char *word) -> std::string {
        // The search for a digit begins at the word, so numbers earlier in the line do not count:
        // "(pixels_per_inch, 300);" gives "300);". Callers have already checked that the word is
        // in the line.
        auto digit = line.find_first_of("0123456789", line.find(word));
        if (digit == std::string::npos)
            return "";
        // Steps back over a leading point, so that ".84" is not read as 84.
        if (digit > 0 && line[digit - 1] == '.')
            --digit;
        return line.substr(digit);
    };
    auto whole = [](const std::string &text) {
        long long value = 0;
        // Conversion stops at the first character that is not a digit, so "300);" gives 300 and
        // "2.5" gives 2. A leading point is skipped, which makes ".5" give 5. The text must not be
        // empty.
        std::sscanf(text.c_str() + (text[0] == '.' ? 1 : 0), "%lld", &value);
        return static_cast<int>(value);
    };
    auto vertical = [&](const std::string &line, int horizontal, int now) {
        const std::string text = number_text(line, "aspect_ratio");
        // An aspect_ratio line without any digit sets the vertical resolution to 0 rather than
        // keeping the old one.
        if (text.empty())
            return 0;
        double a = 0, b = 0;
        char after[20] = "";
        // For "400 / 300" this fills two fields; for "300 / pixels_per_inch" it fills one, and the
        // second scan then puts the word after the slash into after.
        const int fields = std::sscanf(text.c_str(), "%lf / %lf", &a, &b);
        std::sscanf(text.c_str(), "%*[0-9.] / %19[a-z_]", after);
        // True when a point occurs within the leading run of digits and points: "0.5)" qualifies,
        // while "2);" does not, because a point that is not found compares as the largest
        // position.
        const bool decimal = text.find('.') < text.find_first_not_of("0123456789.");
        // This test comes before the check of the horizontal resolution because the value is
        // absolute and needs none.
        if (std::string(after) == "pixels_per_inch" || (fields < 2 && !decimal))
            return whole(text);
        if (horizontal <= 0)
            return now; // a ratio of an unknown resolution
        // With 300 horizontal, "4 / 3" gives 400. Adding 0.5 before floor rounds to nearest, so a
        // product such as 0.84 * 200 that falls just short of 168 is not cut to 167.
        const double ratio = fields == 2 ? a / b : a;
        return static_cast<int>(std::floor(ratio * horizontal + 0.5));
    };
    std::ifstream in(path);
    std::vector<Mode> modes;
    // Holds the definition being read. While it is set, further mode_def lines are not looked at,
    // and a definition that the file never closes is not reported.
    std::optional<Mode> open;
    for (std::string line; std::getline(in, line);) {
        if (!open) {
            // The keyword must start in the first column; an indented one is passed over.
            if (line.compare(0, 8, "mode_def") != 0)
                continue;
            // The name is the first run of letters after the keyword, with or without a blank
            // between them, and ends at the first non-letter.
            const auto name = line.find_first_of(letters, 8);
            const auto after = name == std::string::npos
                                   ? std::string::npos
                                   : line.find_first_not_of(letters, name);
            if (after == std::string::npos || line.substr(name, after - name) == "help")
                continue;
            const auto marker = line.find("%\\[", after + 1);
            if (marker == std::string::npos)
                continue;
            // Blanks are stripped before the description but kept after it.
            const auto text = line.find_first_not_of(" \t\v\f\r", marker + 3);
            open = Mode{line.substr(name, after - name), 0, 0,
                        text == std::string::npos ? "" : line.substr(text)};
        } else if (line.compare(0, 7, "enddef;") == 0) {
            modes.push_back(*open);
            open.reset();
        } else if (open->horizontal == 0 && line.find("pixels_per_inch") != std::string::npos) {
            // This branch runs only while the horizontal resolution is 0, so the first non-zero
            // value stays. It also takes precedence over aspect_ratio on a line with both words.
            // Once the resolution is known, "aspect_ratio, 300 / pixels_per_inch" falls through to
            // the next branch instead.
            const std::string text = number_text(line, "pixels_per_inch");
            open->horizontal = open->vertical = text.empty() ? 0 : whole(text);
        } else if (line.find("aspect_ratio") != std::string::npos) {
            open->vertical = vertical(line, open->horizontal, open->vertical);
        }
    }
    return modes;
}

std::optional<fs::path> texlive_modes_mf()
{
    // Under Wine the POSIX file system is drive Z:.
    const std::string drive = on_windows ? "Z:" : "";
    for (const char *candidate : {"/usr/share/texlive/texmf-dist/metafont/misc/modes.mf",
                                  "/usr/share/texlive/texmf-dist/fonts/source/public/modes/modes.mf"})
        if (fs::exists(drive + candidate))
            return fs::path(drive + candidate);
    return std::nullopt;
}

TEST_F(ModesFile, ReadsTheModesOfTexLive)
{
    const auto real = texlive_modes_mf();
    if (!real)
        GTEST_SKIP() << "TeX Live's modes.mf is not installed";
    config.write("[METAFONT]\nInput Dirs=" + real->parent_path().string() + "\n");
    const auto expected = scan_modes(*real);
    // Guards against an empty scan, which would agree with an equally empty result from the
    // library.
    ASSERT_GT(expected.size(), 100u);
    // The ten spare records let surplus modes appear as a difference instead of being cut off by a
    // full table.
    const auto modes = read_modes(static_cast<unsigned>(expected.size() + 10));
    ASSERT_TRUE(modes);
    EXPECT_EQ(*modes, expected);
    const auto find = [&](const std::string &name) -> std::optional<Mode> {
        for (const auto &m : *modes)
            if (m.name == name)
                return m;
        return std::nullopt;
    };
    // The values from here on are fixed in the test, so they also catch a mistake that scan_modes
    // and the library have in common. The assertion has to precede the dereference.
    ASSERT_TRUE(find("cx"));
    EXPECT_EQ(find("cx")->horizontal, 300);
    ASSERT_TRUE(find("ljfour"));
    EXPECT_EQ(find("ljfour")->vertical, 600);
    ASSERT_TRUE(find("bjtzzs")); // aspect_ratio 0.5
    EXPECT_EQ(find("bjtzzs")->vertical, 360);
}

// ---------------------------------------------------------------------------
// .dvipsrc
// ---------------------------------------------------------------------------

class Dvipsrc : public ::testing::Test {
protected:
    // Declared before home_env and file, which are built from its path.
    TempDir home;
    ScopedEnv home_env{"HOME", home.str()};
    // With these two cleared, HOME is the one of the three variables that names a home directory.
    ScopedEnv drive{"HOMEDRIVE", std::nullopt};
    ScopedEnv path{"HOMEPATH", std::nullopt};
    fs::path file = home / ".dvipsrc";

    static int set(const char *name, int32_t dpi)
    {
        // The vertical resolution is made half the horizontal one so that the two can be told
        // apart in the file: set("ljfour", 600) must write "D 600", and "D 300" would mean the
        // wrong field was used.
        const metafont_mode mode = {const_cast<char *>(name), const_cast<char *>("ignored"), dpi,
                                    dpi / 2};
        return set_metafont_mode(&mode);
    }

    std::vector<std::string> home_entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(home.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(Dvipsrc, ANewFileHoldsTheModeLine)
{
    ASSERT_EQ(set("ljfour", 600), 0);
    EXPECT_EQ(read_file(file), "M ljfour\n");
    // Also shows that no temporary file is left after a successful write.
    EXPECT_EQ(home_entries(), std::vector<std::string>{".dvipsrc"});
}

TEST_F(Dvipsrc, RewritesEveryModeAndResolutionLine)
{
    const std::string long_line = "x" + std::string(1200, 'y') + "\n";
    // One letter and 998 more make 999 characters, so "M 1" and "D 2" stand where a reader in
    // pieces of 999 would see a new line begin.
    const std::string long_m_inside =
        "o" + std::string(998, 'a') + "M 1\n" + "p" + std::string(998, 'b') + "D 2\n";
    // A line is replaced whole when its first character is a capital M or D, whatever follows. A
    // replaced line ends in a plain line feed, even where the old one had a carriage return or was
    // an unfinished last line, while copied lines keep their bytes. An existing empty file stays
    // empty, unlike a missing one, which gains an M line. In the case with NUL bytes the length
    // grows from 12 to 16, as "ljfour" is four letters longer than "cx".
    struct Case {
        std::string before, after;
    } cases[] = {
        {"o\nM cx\nD 300\nZ\n", "o\nM ljfour\nD 600\nZ\n"},
        {"o\nD 300\n", "o\nD 600\n"}, // no "M" line is added
        {"m cx\nd 300\n", "m cx\nd 300\n"},
        {"M a\nM b\nD 1\nD 2", "M ljfour\nM ljfour\nD 600\nD 600\n"},
        {"Mfoo\nDbar\n", "M ljfour\nD 600\n"},
        {long_line + "M cx\n", long_line + "M ljfour\n"},
        // lines beyond 999 characters are one line each, copied unaltered
        {long_m_inside, long_m_inside},
        {"M" + std::string(1500, 'm') + "\nZ\n", "M ljfour\nZ\n"},
        {std::string("a\0b\nM cx\n\0M\n", 12), std::string("a\0b\nM ljfour\n\0M\n", 16)},
        {"o\r\nM cx\r\n", "o\r\nM ljfour\n"},
        {"last line without feed", "last line without feed"},
        {"", ""},
    };
    for (const auto &c : cases) {
        write_file(file, c.before);
        ASSERT_EQ(set("ljfour", 600), 0);
        EXPECT_EQ(read_file(file), c.after) << c.before.substr(0, 40);
    }
    EXPECT_EQ(home_entries(), std::vector<std::string>{".dvipsrc"});
}

TEST_F(Dvipsrc, KeepsThePermissionsOfTheFile)
{
    if (on_windows)
        GTEST_SKIP() << "permission bits: POSIX only";
    write_file(file, "M cx\n");
    // Owner-only access is narrower than what a newly created file usually gets, so a replacement
    // made with default permissions would be noticed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(set("ljfour", 600), 0);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Dvipsrc, RefusesWhatWouldBreakTheFile)
{
    write_file(file, "M cx\nD 300\n");
    EXPECT_NE(set("", 600), 0);
    EXPECT_NE(set("cx\nE rm -rf ~", 600), 0); // would add a line of its own
    EXPECT_NE(set("cx\r", 600), 0);
    EXPECT_NE(set_metafont_mode(nullptr), 0);
    const metafont_mode nameless = {nullptr, nullptr, 300, 300};
    EXPECT_NE(set_metafont_mode(&nameless), 0);
    // The five refused calls must not have changed a byte.
    EXPECT_EQ(read_file(file), "M cx\nD 300\n");

    // A .dvipsrc that cannot be read stays as it is.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_NE(set("ljfour", 600), 0);
    EXPECT_TRUE(fs::is_directory(file));
    // The failed rewrite must not leave a temporary file either.
    EXPECT_EQ(home_entries(), std::vector<std::string>{".dvipsrc"});
}

TEST_F(Dvipsrc, AnUnwritableHomeLeavesTheOldFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits: POSIX only";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    write_file(file, "M cx\n");
    // Without write permission on the directory no file can be created beside .dvipsrc. The file
    // itself remains writable, so a writer that changed it in place would succeed and fail this
    // test.
    fs::permissions(home.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(set("ljfour", 600), 0);
    // Gives the permissions back so that the temporary directory can be removed. The check before
    // it is an EXPECT, which does not return early and skip this.
    fs::permissions(home.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(file), "M cx\n");
#endif
}

TEST_F(Dvipsrc, AKilledRewriteLeavesTheOldOrTheNewFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "rewrites in a forked child killed with SIGKILL: POSIX only";
#else
    // A file large enough that a rewrite takes a while, killed at random
    // moments while it alternates between two modes.
    std::string others;
    for (int i = 0; i < 20000; ++i)
        others += "% option line " + std::to_string(i) + " of the user's dvips setup\n";
    // The two texts differ in their first two lines only and match what the child's two calls
    // produce, so any other content means a partly written file.
    const std::string with_cx = "M cx\nD 300\n" + others;
    const std::string with_ljfour = "M ljfour\nD 600\n" + others;
    write_file(file, with_cx);

    // The fixed seed repeats the same delays, of up to 30 milliseconds, on each run; where in a
    // rewrite the kill lands still depends on the system.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child loops until it is killed. If a rewrite fails it leaves through _exit,
            // which skips the cleanup inherited from the parent, and WIFSIGNALED then reports the
            // failure.
            for (;;) {
                if (set("ljfour", 600) != 0 || set("cx", 300) != 0)
                    ::_exit(1);
            }
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // The file may be read only after the child has been reaped, since until then it could
        // still be writing.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the rewrite failed in the child";
        const std::string now = read_file(file);
        ASSERT_TRUE(now == with_cx || now == with_ljfour)
            << "round " << round << ": " << now.size() << " bytes, begins " << now.substr(0, 20);
    }
    // A kill leaves its unfinished replacement behind, under a name of its
    // own beside .dvipsrc, never in place of it.  That there are some shows
    // that the kills came in the middle of rewrites.
    std::size_t unfinished = 0;
    for (const auto &name : home_entries()) {
        // rfind with position 0 is a prefix test: leftover names must begin with ".dvipsrc". The
        // line after it counts the names that are longer than that.
        EXPECT_EQ(name.rfind(".dvipsrc", 0), 0u) << name;
        unfinished += name != ".dvipsrc";
    }
    EXPECT_GT(unfinished, 0u);
    // The next rewrite works from whichever version is there.
    ASSERT_EQ(set("ljfour", 600), 0);
    // The outcome is the same from either version, and the leftovers of killed rewrites must not
    // get in the way.
    EXPECT_EQ(read_file(file), with_ljfour);
#endif
}

} // namespace
