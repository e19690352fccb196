// The text rules that the library, the tools and the launcher of TeX Live's
// programs share (lib/rules): '~' at the start of a search-path element,
// the "M" and "D" lines of .dvipsrc, and the kept sizes of TeX Live's
// listings.
#include "dvipsrc_reader.h"
#include "home_element.h"
#include "texlive_listings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

using namespace orlith::test;

namespace {

// The settings read from a file holding TEXT.
orlith::dvipsrc::Settings settings_of(const std::string &text)
{
    TempDir t;
    write_file(t / "dvipsrc", text);
    std::FILE *file = std::fopen((t / "dvipsrc").string().c_str(), "rb");
    if (!file)
        return {};
    auto settings = orlith::dvipsrc::read_settings(file);
    std::fclose(file);
    return settings;
}

TEST(HomeElement, TildeAloneOrBeforeASeparator)
{
    struct Case {
        std::string element, home;
        std::optional<std::string> expected; // nothing: not a home element
    };
    const Case cases[] = {
        {"~", "/h", "/h"},
        {"~/texmf", "/h", "/h/texmf"},
        {"~\\texmf", "c:\\h", "c:\\h\\texmf"},
        {"~//", "/h", "/h//"},
        {"~/texmf", "/h/", "/h/texmf"}, // no "//", which would search below
        {"~/", "/h/", "/h/"},
        {"~//", "/h/", "/h//"},
        {"~x", "/h", std::nullopt},
        {"~user/texmf", "/h", std::nullopt},
        {"a/~", "/h", std::nullopt},
        {"", "/h", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element + " with " + c.home);
        ASSERT_EQ(orlith::home::is_home_element(c.element), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(orlith::home::in_home_directory(c.element, c.home), *c.expected);
        }
    }
}

// The one reader of .dvipsrc's "M" and "D" lines, which orlith-find and the
// launcher's mktexpk hook share: the letter, then the value with or without
// blanks before it.
TEST(DvipsrcReader, ReadsTheModeAndResolutionLines)
{
    struct Case {
        const char *text;
        std::optional<std::string> mode, resolution;
    };
    const Case cases[] = {
        {"M ljfour\nD 600\n", "ljfour", "600"},
        {"Mljfour\nD600", "ljfour", "600"},
        {"M\tljfour \r\n", "ljfour", std::nullopt},
        {"M cx\nM ljfour\n", "ljfour", std::nullopt},  // the last one counts
        {"M ljfour\nM\nM  \n", "ljfour", std::nullopt}, // lines without a value do not
        {"m ljfour\n M cx\nR 600\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = settings_of(c.text);
        EXPECT_EQ(settings.mode, c.mode);
        EXPECT_EQ(settings.resolution, c.resolution);
    }
    // A line longer than any buffer is one line.
    const std::string long_mode(5000, 'x');
    const auto settings = settings_of("M " + long_mode + "cx\nD 300\n");
    EXPECT_EQ(settings.mode, long_mode + "cx");
    EXPECT_EQ(settings.resolution, "300");
}

} // namespace

TEST(TexliveListings, LinesReadBackAndOthersPassedOver)
{
    namespace listings = orlith::listings;
    const std::string written = listings::line(700932, "texmfdist") + listings::line(0, "texmflocal");
    const std::map<std::string, std::uint64_t> read = listings::parse(written);
    EXPECT_EQ(read, (std::map<std::string, std::uint64_t>{{"texmfdist", 700932}, {"texmflocal", 0}}));
    // A line without a size, a blank or a name, a size of other characters
    // or one beyond 64 bits says nothing; the last line needs no newline.
    const auto damaged = listings::parse(
        "x12 a\n12\n 5 b\n7 \n99999999999999999999999 c\n12 tree with blanks\n3 last");
    EXPECT_EQ(damaged, (std::map<std::string, std::uint64_t>{{"tree with blanks", 12}, {"last", 3}}));
}
