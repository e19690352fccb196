// The font file openers: qualified names, TFM and VF opening, TFM files made
// on demand by the font metric generator (a stand-in, and the real one with
// real METAFONT when both are there), the font name rule before a generator
// starts, and the PK search path templates.
#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace orlith::test;

namespace {

TEST(ParseWebFilename, SplitsQualifiedNamesInPlace)
{
    // The three pointers start at defaults; a field not found keeps its own.
    struct Case {
        // Delimiters in front of a field are passed over, so "[]Dirs:x.tfm" has the section
        // "Dirs:x.tfm" and "[TeX]::Dirs:x.tfm" the value name "Dirs". In "[a]]b:c]d:e" the first
        // bracket ends "a", the first colon ends "]b", and the rest, "c]d:e", is the file name as
        // it stands.
        const char *name;
        const char *section, *value_name, *file_name;
    } cases[] = {
        {"cmr10.tfm", "S", "V", "cmr10.tfm"},
        {"[dvips]VFFONTS:cmr10.vf", "dvips", "VFFONTS", "cmr10.vf"},
        {"[TeX]Font Metric Dirs:c:\\fonts\\x.tfm", "TeX", "Font Metric Dirs", "c:\\fonts\\x.tfm"},
        {"[TeX]", "TeX", "V", "F"},
        {"[TeX", "TeX", "V", "F"},
        {"[", "S", "V", "F"},
        {"[]]", "S", "V", "F"},
        {"[]Dirs:x.tfm", "Dirs:x.tfm", "V", "F"},
        {"[TeX]::Dirs:x.tfm", "TeX", "Dirs", "x.tfm"},
        {"[TeX]:::", "TeX", "V", "F"},
        {"[TeX]cmr10.tfm", "TeX", "cmr10.tfm", "F"}, // no ':' ends the value name
        {"[a]b:", "a", "b", ""},
        {"[a]]b:c]d:e", "a", "]b", "c]d:e"},
    };
    for (const auto &c : cases) {
        // A writable copy is needed because the split happens inside the string, and the results
        // point into it.
        std::string name = c.name;
        // The one-letter defaults differ from the fields expected from the table, so a field that
        // was not found shows as its own default.
        char *section = const_cast<char *>("S");
        char *value_name = const_cast<char *>("V");
        char *file_name = const_cast<char *>("F");
        parse_web_filename(name.data(), &section, &value_name, &file_name);
        EXPECT_STREQ(section, c.section) << c.name;
        EXPECT_STREQ(value_name, c.value_name) << c.name;
        EXPECT_STREQ(file_name, c.file_name) << c.name;
    }
}

TEST(ParseWebFilename, NullAddressesAreNeverWritten)
{
    std::string name = "[dvips]VFFONTS:cmr10.vf";
    char *file_name = nullptr;
    parse_web_filename(name.data(), nullptr, nullptr, &file_name);
    EXPECT_STREQ(file_name, "cmr10.vf");
    // "[dvips]" takes 7 characters and "VFFONTS:" another 8, so the file name starts at offset 15.
    EXPECT_EQ(file_name, name.data() + 15); // points into the name

    // The name is set again because the split before may have put terminators into it.
    name = "[dvips]VFFONTS:cmr10.vf";
    char *section = nullptr;
    parse_web_filename(name.data(), &section, nullptr, nullptr);
    EXPECT_STREQ(section, "dvips");

    std::string plain = "cmr10.vf";
    parse_web_filename(plain.data(), nullptr, nullptr, nullptr);
    // A name without a leading bracket has nothing to split and must stay as it was.
    EXPECT_EQ(plain, "cmr10.vf");
}

// A private installation for the openers: fonts along "Font Metric Dirs",
// generated TFM files in "Font Metric Temp Dir" (also along the path), VF
// files along "VFFONTS", and a stand-in font metric generator.
class FontOpeners : public ::testing::Test {
protected:
    // Declared first because the paths and environment values below are derived from it, and they
    // are built in this order.
    TestRoot root;
    fs::path fonts = root.base() / "fonts";
    fs::path generated = root.base() / "tfm-temp";
    fs::path virtual_fonts = root.base() / "vf";
    ScopedEnv config{"ORLITH_CONFIG", root.store().string()};
    ScopedEnv log{"STANDIN_LOG", root.log().string()};
    ScopedEnv create{"STANDIN_KILNMETRIC_CREATE", "{arg3}/{last}.tfm"};

    void SetUp() override
    {
        fs::create_directories(fonts);
        fs::create_directories(generated);
        fs::create_directories(virtual_fonts);
        root.add_standin("Kilnmetric");
        write_store(true, true, true);
    }

    // Each flag drops one setting the generator step depends on, so a case can show what happens
    // without it. The VF path is written regardless.
    void write_store(bool with_temp_dir, bool with_root, bool with_search_path)
    {
        std::string text = "[TeX]\n";
        // The directory for generated files is on the search path too; without it, the search
        // after a generator run could not find the new font.
        if (with_search_path)
            text += "Font Metric Dirs=" + fonts.string() + ";" + generated.string() + "\n";
        if (with_temp_dir)
            text += "Font Metric Temp Dir=" + generated.string() + "\n";
        if (with_root)
            text += "[Orlith]\nRoot Directory=" + root.root().string() + "\n";
        text += "[dvips]\nVFFONTS=" + virtual_fonts.string() + "\n";
        root.write_store(text);
    }

    std::vector<Invocation> generator_runs() const
    {
        // The log need not exist before the generator has run, so a missing log counts as no runs.
        return fs::exists(root.log()) ? read_invocations(root.log()) : std::vector<Invocation>{};
    }

    // Opens NAME; the first byte of the file opened, or nothing.  A failed
    // open must leave the record as it was.
    std::optional<int> open_tfm(const std::string &name)
    {
        pcv_file file;
        // The address of the record serves as a marker that is compared and not used as a stream.
        // Together with 0x77 it shows whether a failed open touched either field.
        file.stream = reinterpret_cast<FILE *>(&file);
        file.buf = 0x77;
        if (!olopentfmfil(&file, name.c_str())) {
            EXPECT_EQ(file.stream, reinterpret_cast<FILE *>(&file)) << name;
            EXPECT_EQ(file.buf, 0x77) << name;
            return std::nullopt;
        }
        std::fclose(file.stream);
        // A successful open has already read the first byte into the record, so it is still at
        // hand after the stream is closed.
        return file.buf;
    }
};

TEST_F(FontOpeners, OpensAFontFoundAlongThePathWithoutGenerating)
{
    write_file(fonts / "cmr10.tfm", "\x42rest");
    pcv_file file{};
    ASSERT_EQ(olopentfmfil(&file, "cmr10.tfm"), 1);
    EXPECT_EQ(file.buf, 0x42);
    // The open consumes one byte and keeps it in the record, so the next read yields the second.
    EXPECT_EQ(std::fgetc(file.stream), 'r'); // positioned after the first byte
    std::fclose(file.stream);

    write_file(fonts / "empty.tfm", "");
    // There is no first byte to load, so the record keeps the 0x77 it was given although the open
    // succeeds.
    EXPECT_EQ(open_tfm("empty.tfm"), 0x77); // an empty file still opens
    EXPECT_TRUE(generator_runs().empty());
}

TEST_F(FontOpeners, QualifiedNamesChooseTheSearchPathAndTheFile)
{
    write_file(fonts / "fixme.tfm", "F");
    write_file(fonts / "cmr10.tfm", "T");
    write_file(virtual_fonts / "cmr10.tfm", "V");
    write_file(root.base() / "elsewhere" / "x.tfm", "X");
    // This directory is on no search path, so the file can be reached by its absolute name alone.
    const std::string absolute = (root.base() / "elsewhere" / "x.tfm").string();
    struct Case {
        std::string name;
        std::optional<int> first_byte;
    } cases[] = {
        {"cmr10.tfm", 'T'},
        {"[dvips]VFFONTS:cmr10.tfm", 'V'},
        {"[TeX]Font Metric Dirs:cmr10.tfm", 'T'},
        {"[TeX]Font Metric Dirs:" + absolute, 'X'},
        {"[TeX]Font Metric Dirs", 'F'}, // no file name: the default stays
        {"[TeX]", 'F'},
        {"[TeX", 'F'},
        {"[", 'F'},
        {"[nowhere]Dirs:cmr10.tfm", std::nullopt}, // no such search path
    };
    for (const auto &c : cases)
        EXPECT_EQ(open_tfm(c.name), c.first_byte) << c.name;
    // This covers the unknown section as well: with no search path to look along, the generator is
    // not tried even though its other settings are present.
    EXPECT_TRUE(generator_runs().empty());
}

TEST_F(FontOpeners, MakesAMissingFontAndFindsItOnTheSecondSearch)
{
    EXPECT_EQ(open_tfm("cmr10.tfm"), 'm'); // the stand-in writes "made by ..."
    const auto runs = generator_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The generator gets the font name without ".tfm", and the configured temporary directory as
    // the value of "-D".
    EXPECT_EQ(runs[0].args,
              (std::vector<std::string>{system_program_path(root.root().string(), "Kilnmetric"),
                                        "-v", "-D", generated.string(), "cmr10"}));
    EXPECT_TRUE(fs::exists(generated / "cmr10.tfm"));

    EXPECT_EQ(open_tfm("cmr10.tfm"), 'm'); // now found at once
    // The count stays at one because the file made by the first call now lies on the search path.
    EXPECT_EQ(generator_runs().size(), 1u);
}

TEST_F(FontOpeners, OnlyAPlainFontNameReachesTheGenerator)
{
    struct Case {
        std::string name;
        std::optional<std::string> font_argument; // nothing: no generator starts
    } cases[] = {
        {"cmr10", "cmr10"},
        {"cmr10.tfm.tfm", "cmr10"},
        {"CMR10.TFM", "CMR10.TFM"},
        {"a+b_c-d.e.tfm", "a+b_c-d.e"},
        {"x-.tfm", "x-"},
        {std::string(255, 'a') + ".tfm", std::string(255, 'a')}, // 259 characters
        {"-v", std::nullopt},
        {"--tex-dir=x", std::nullopt},
        {"-D.tfm", std::nullopt},
        {"../x", std::nullopt},
        {"../x.tfm", std::nullopt},
        {"a/b", std::nullopt},
        {"/nonexistent/x.tfm", std::nullopt},
        {"a\\b", std::nullopt},
        {"x y", std::nullopt},
        {"x;y", std::nullopt},
        {"$(x)", std::nullopt},
        {"x\ny", std::nullopt},
        {"caf\xc3\xa9", std::nullopt},
        {"", std::nullopt},
        {".tfm", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"...tfm", std::nullopt},
        {".hidden", std::nullopt}, // a leading '.' is no font name (nor, to the hooks, a format's)
        {".x.tfm", std::nullopt},
        {"[TeX]Font Metric Dirs:-v.tfm", std::nullopt},
        {std::string(256, 'a') + ".tfm", std::nullopt}, // 260 characters: too long
    };
    ScopedEnv no_file{"STANDIN_KILNMETRIC_CREATE", std::nullopt};
    for (const auto &c : cases) {
        const std::size_t before = generator_runs().size();
        EXPECT_EQ(open_tfm(c.name), std::nullopt) << c.name;
        const auto runs = generator_runs();
        if (!c.font_argument) {
            EXPECT_EQ(runs.size(), before) << "started for " << c.name;
            continue;
        }
        ASSERT_EQ(runs.size(), before + 1) << c.name;
        EXPECT_EQ(runs.back().args.back(), *c.font_argument);
    }
}

TEST_F(FontOpeners, OnlyStatusZeroCountsAsGenerated)
{
    {
        // The file appears, but the generator failed: no second search.
        ScopedEnv status{"STANDIN_KILNMETRIC_EXIT", "1"};
        // The open fails although the font now exists, which the check after this block confirms:
        // a nonzero status ends the attempt before another search.
        EXPECT_EQ(open_tfm("cmr10.tfm"), std::nullopt);
    }
    EXPECT_TRUE(fs::exists(generated / "cmr10.tfm"));
    {
        // Death by a signal is not an exit status of zero, so it counts as a failure too.
        ScopedEnv signal{"STANDIN_KILNMETRIC_SIGNAL", "9"};
        EXPECT_EQ(open_tfm("cmr12.tfm"), std::nullopt);
    }
    // Counted before the program is removed, so the two entries are the run that exited with 1 and
    // the one that was killed.
    EXPECT_EQ(generator_runs().size(), 2u);

    fs::remove(root.program_file("Kilnmetric"));
    EXPECT_EQ(open_tfm("cmr17.tfm"), std::nullopt);
}

TEST_F(FontOpeners, MissingSettingsStartNothing)
{
    // Each row leaves out exactly one of the three settings, so each is shown to be needed on its
    // own.
    const struct {
        bool temp_dir, root_dir, search_path;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto &c : cases) {
        write_store(c.temp_dir, c.root_dir, c.search_path);
        EXPECT_EQ(open_tfm("cmr10.tfm"), std::nullopt);
    }
    EXPECT_TRUE(generator_runs().empty());
    EXPECT_FALSE(fs::exists(generated / "cmr10.tfm"));
}

TEST_F(FontOpeners, OpensVirtualFontsWithoutGenerating)
{
    write_file(virtual_fonts / "cmr10.vf", "\xf7vf");
    write_file(virtual_fonts / "fixme.vf", "d");
    pcv_file file{};
    // The byte has its high bit set and must arrive as 247, not as a negative number.
    ASSERT_EQ(olopenvffile(&file, "cmr10.vf"), 1);
    EXPECT_EQ(file.buf, 0xf7);
    std::fclose(file.stream);
    ASSERT_EQ(olopenvffile(&file, "[dvips]VFFONTS"), 1);
    EXPECT_EQ(file.buf, 'd');
    std::fclose(file.stream);

    pcv_file untouched{nullptr, 9};
    EXPECT_EQ(olopenvffile(&untouched, "cmr12.vf"), 0);
    // The qualified name moves the search to the font metric directories, and cmr10.vf is not
    // there, so the open fails although the font exists along VFFONTS.
    EXPECT_EQ(olopenvffile(&untouched, "[TeX]Font Metric Dirs:cmr10.vf"), 0);
    EXPECT_EQ(untouched.buf, 9);
    EXPECT_TRUE(generator_runs().empty());
}

class PkFiles : public ::testing::Test {
protected:
    TempDir dir;
    TestStore config{dir / "orlith.ini"};

    std::string base() const { return dir.str(); }
};

TEST_F(PkFiles, ExpandsTheTemplateForModeAndResolution)
{
    // A null mode becomes "whatmode", while an empty one adds nothing. An unknown letter turns
    // into "whatcontrol", so "/a%xb" gives "/awhatcontrolb"; "%%" gives one percent sign, and a
    // lone one at the end is dropped. INT32_MIN is included because its positive counterpart does
    // not fit the type. The last row shows that a template may be a list, searched past a
    // directory that does not exist.
    struct Case {
        std::string pattern;
        const char *mode;
        int32_t dpi;
        std::string directory; // where cmr10.pk must be found
    } cases[] = {
        {"/p/%m/%d", nullptr, 300, "/p/whatmode/300"},
        {"/p/%m/dpi%d", "cx", 300, "/p/cx/dpi300"},
        {"/a%xb", "cx", 300, "/awhatcontrolb"},
        {"/a%", "cx", 300, "/a"},
        {"/a%%d", "cx", 300, "/a%d"},
        {"/n%d", "cx", -300, "/n-300"},
        {"/n%d", "cx", INT32_MIN, "/n-2147483648"},
        {"/m%m", "", 300, "/m"},
        {"/none;" + base() + "/q%m%d", "ljfour", 600, "/qljfour600"},
    };
    for (const auto &c : cases) {
        // The store is rewritten for each row within one process, so a lookup has to see the new
        // text and not an earlier template.
        config.write("[ovw]\nPK Input Dirs=" + base() + c.pattern + "\n");
        const fs::path expected = base() + c.directory + "/cmr10.pk";
        write_file(expected, "pk");
        char result[ORLITH_PATH_BUFFER];
        ASSERT_EQ(find_pk_file("cmr10", c.mode, c.dpi, result), 1) << c.pattern;
        // Compares the files themselves, so a result that spells the same path differently still
        // passes.
        EXPECT_TRUE(fs::equivalent(result, expected)) << c.pattern << " gave " << result;
        // Removed so that a later row cannot succeed through a file left by this one.
        fs::remove(expected);
    }
}

TEST_F(PkFiles, TakesTheTemplateFromTheFirstSettingThatFits)
{
    write_file(dir / "first" / "cmr10.pk", "1");
    write_file(dir / "second" / "cmr10.pk", "2");
    write_file(dir / "fixme" / "cmr10.pk", "3");
    const std::string first = base() + "/first";
    const std::string second = base() + "/second";
    // The base, one slash and 259 minus the base's length in filler make 260 characters, whatever
    // the temporary directory is called.
    const std::string too_long = base() + "/" + std::string(259 - base().size(), 'x');
    ASSERT_EQ(too_long.size(), 260u);
    struct Case {
        std::string store;
        std::string found;
    } cases[] = {
        {"[ovw]\nPK Input Dirs=" + first + "\n[dvips]\ntexpks=" + second + "\n", "first"},
        {"[dvips]\ntexpks=" + second + "\n", "second"},
        {"[ovw]\nPK Input Dirs=" + too_long + "\n[dvips]\ntexpks=" + second + "\n", "second"},
        {"", "fixme"}, // relative to the current directory
    };
    const auto start = fs::current_path();
    fs::current_path(dir.path());
    for (const auto &c : cases) {
        config.write(c.store);
        char result[ORLITH_PATH_BUFFER];
        ASSERT_EQ(find_pk_file("cmr10", "cx", 300, result), 1) << c.store;
        EXPECT_TRUE(fs::equivalent(result, dir / c.found / "cmr10.pk")) << result;
    }
    // Goes back before the fixture removes its temporary directory.
    fs::current_path(start);
}

TEST_F(PkFiles, NamesBeyondTheLimitsAreNotFound)
{
    config.write("[ovw]\nPK Input Dirs=" + base() + "/%m\n");
    char result[ORLITH_PATH_BUFFER];
    // The name and ".pk" make 257 + 3 = 260 characters. In the next call it is the mode, put into
    // the directory, that makes the path too long; both must come back as not found.
    EXPECT_EQ(find_pk_file(std::string(257, 'f').c_str(), "cx", 300, result), 0);
    EXPECT_EQ(find_pk_file("cmr10", std::string(400, 'm').c_str(), 300, result), 0);
}

// tfm_client plays a translated TeX-family program that loads font metrics.
class TfmClient : public ::testing::Test {
protected:
    TestRoot root;
    fs::path generated = root.base() / "tfm-temp";

    void SetUp() override
    {
        fs::create_directories(generated);
        // One directory is both the search path and the place for generated files, so a font made
        // by the generator is found by the next search.
        root.write_store("[Orlith]\nRoot Directory=" + root.root().string() +
                         "\n[TeX]\nFont Metric Dirs=" + generated.string() +
                         "\nFont Metric Temp Dir=" + generated.string() + "\n");
    }

    // Runs the client in a new process in the work directory, so the settings travel through its
    // environment and nothing it does to its own state reaches the next call.
    RunResult client(const std::string &name,
                     const std::map<std::string, std::optional<std::string>> &extra = {})
    {
        return run({std::string(ORLITH_TEST_BIN) + "/tfm_client", name},
                   {root.env(extra), root.work().string(), {}});
    }

    std::size_t generator_runs() const
    {
        return fs::exists(root.log()) ? read_invocations(root.log()).size() : 0;
    }
};

TEST_F(TfmClient, AMissingFontIsMadeOnDemandWithAStandIn)
{
    root.add_standin("Kilnmetric");
    const std::map<std::string, std::optional<std::string>> make = {
        {"STANDIN_KILNMETRIC_CREATE", "{arg3}/{last}.tfm"}};
    // The length field is read from the first two letters: 'm' is 109 and 'a' is 97, so 109 * 256
    // + 97 = 28001.
    auto result = client("cmr10.tfm", make);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // "made by Kilnmetric\n": 'm' 'a' as the length field, 19 bytes.
    EXPECT_EQ(result.out, "opened cmr10.tfm\nfirst byte 109\nlength words 28001\nbytes 19\n");
    EXPECT_EQ(generator_runs(), 1u);

    result = client("cmr10.tfm", make);
    EXPECT_EQ(result.status, 0);
    // The second client finds the file left by the first, so the log does not grow.
    EXPECT_EQ(generator_runs(), 1u);
}

TEST_F(TfmClient, UnsafeNamesStartNothing)
{
    root.add_standin("Kilnmetric");
    for (const std::string name : {"-v", "--tex-dir=x", "../x", "a/b", "x y", ""}) {
        const auto result = client(name, {{"STANDIN_KILNMETRIC_CREATE", "{arg3}/{last}.tfm"}});
        // Status 3 goes with the client's own "cannot open" message, so the refusal reaches the
        // program as an ordinary failed open.
        EXPECT_EQ(result.status, 3) << name;
        EXPECT_EQ(result.out, "cannot open " + name + "\n");
    }
    EXPECT_EQ(generator_runs(), 0u);
}

// With the debug switch on, a generator that cannot be started is named,
// with the reason; without it the failed open stays silent.
TEST_F(TfmClient, AGeneratorThatCannotStartIsNamedWithTheDebugSwitch)
{
    root.write_store("[Orlith]\nRoot Directory=" + root.root().string() +
                     "\n[TeX]\nFont Metric Dirs=" + generated.string() +
                     "\nFont Metric Temp Dir=" + generated.string() + "\n[orlith]\ndebug=true\n");
    const std::string program = root.program_file("Kilnmetric").string();
    struct Case {
        const char *what;
        bool present;
        const char *reason;
    } cases[] = {
        {"missing", false, "No such file or directory"},
        {"not executable", true, "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a program; removing a file that is not there is no error, which
        // the first row relies on.
        fs::remove(program);
        if (c.present) {
            write_file(program, "not a program\n");
            // The file exists but has no execute permission, so the start fails for another reason
            // than a missing file.
            fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
        }
        const auto result = client("cmr10.tfm");
        EXPECT_EQ(result.status, 3);
        EXPECT_NE(result.err.find("cannot start " + program + ": "), std::string::npos)
            << result.err;
#ifndef _WIN32
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
#endif
    }
    root.write_store("[Orlith]\nRoot Directory=" + root.root().string() +
                     "\n[TeX]\nFont Metric Dirs=" + generated.string() +
                     "\nFont Metric Temp Dir=" + generated.string() + "\n");
    // The file without execute permission is still there from the last row, so the start fails
    // again, now without a message.
    EXPECT_EQ(client("cmr10.tfm").err.find("cannot start"), std::string::npos);
}

#ifndef _WIN32
std::optional<std::string> program_on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    // The bound includes the end of the list, so an empty last element is tried too; it stands for
    // the current directory. After the last element the position is one past the length and the
    // loop ends.
    for (std::size_t pos = 0; pos <= list.size();) {
        auto end = list.find(':', pos);
        if (end == std::string::npos)
            end = list.size();
        const fs::path candidate = fs::path(list.substr(pos, end - pos)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        pos = end + 1;
    }
    return std::nullopt;
}

#endif

TEST_F(TfmClient, AMissingFontIsMadeOnDemandWithRealMetafont)
{
#ifdef _WIN32
    GTEST_SKIP() << "TeX Live's METAFONT runs behind POSIX shell wrappers: not on Windows";
#else
    if (!fs::exists(built_program("Kilnmetric")))
        GTEST_SKIP() << "Kilnmetric is not part of this build";
    if (!program_on_path("mf-nowin"))
        GTEST_SKIP() << "TeX Live's METAFONT (mf-nowin) is not installed";
    root.add_program("Kilnmetric");
    const fs::path wrapper = fs::path(ORLITH_SOURCE_DIR) / "texlive" / "virmf";
    // The wrapper from the source tree is preferred; otherwise a small script is written that
    // starts mf-nowin under the name virmf.
    if (fs::exists(wrapper))
        fs::copy_file(wrapper, root.bin() / "virmf");
    else
        write_file(root.bin() / "virmf",
                   "#!/bin/sh\nMKTEXMF=0 exec mf-nowin -progname=mf -base=mf -no-mktex=mf \"$@\"\n");
    fs::permissions(root.bin() / "virmf", fs::perms::owner_all, fs::perm_options::add);

    auto result = client("cmr10.tfm");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string tfm = read_file(generated / "cmr10.tfm");
    // A TFM file opens with twelve 16-bit numbers, 24 bytes in all, so anything shorter cannot be
    // a font.
    ASSERT_GE(tfm.size(), 24u);
    const unsigned first = static_cast<unsigned char>(tfm[0]);
    // The first of those numbers is the file's length in 4-byte words, high byte first. The casts
    // keep bytes above 127 from turning negative.
    const unsigned words = first << 8 | static_cast<unsigned char>(tfm[1]);
    // The generator's progress lines come first, on the same output.
    const std::string seen = "opened cmr10.tfm\nfirst byte " + std::to_string(first) +
                             "\nlength words " + std::to_string(words) + "\nbytes " +
                             std::to_string(tfm.size()) + "\n";
    // Checked first because the subtraction below is unsigned and would wrap on shorter output.
    ASSERT_GE(result.out.size(), seen.size());
    EXPECT_EQ(result.out.substr(result.out.size() - seen.size()), seen) << result.out;
    EXPECT_EQ(words * 4, tfm.size()); // a whole TFM file

    // Found at once the second time: no generator needed.
    fs::remove(root.bin() / "Kilnmetric");
    // With the generator gone, success here can come only from the file the first run left behind.
    result = client("cmr10.tfm");
    EXPECT_EQ(result.status, 0) << result.err;
    // The expected text is 17 characters long and now stands at the very start, since no generator
    // output comes before it.
    EXPECT_EQ(result.out.substr(0, 17), "opened cmr10.tfm\n") << result.out;
#endif
}

} // namespace
