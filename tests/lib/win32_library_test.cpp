// The library on Windows, through its exported interface: the home
// directory's Windows form, streams in text and binary mode, make_path with
// drive letters and both separators, searches along paths with drive
// letters and backslashes, and a font metric file made on demand by a
// generator started from ROOT\orlith\bin.
#ifdef _WIN32

#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <direct.h>

using namespace orlith::test;

namespace {

TEST(WindowsHome, DriveAndPathThenHomeThenTheRootOfC)
{
    ScopedEnv drive("HOMEDRIVE", std::nullopt), path("HOMEPATH", std::nullopt),
        home("HOME", std::nullopt);
    char *fixed = get_home_directory(nullptr);
    EXPECT_STREQ(fixed, "c:\\");
    {
        ScopedEnv h("HOME", "d:\\home\\me");
        EXPECT_STREQ(get_home_directory(nullptr), "d:\\home\\me");
        EXPECT_EQ(get_home_directory(nullptr), fixed); // one static buffer
        ScopedEnv d("HOMEDRIVE", "C:"), p("HOMEPATH", "\\Users\\me");
        char mine[ORLITH_PATH_BUFFER];
        EXPECT_EQ(get_home_directory(mine), mine);
        EXPECT_STREQ(mine, "C:\\\\Users\\me"); // joined with "%s\\%s", as found
    }
}

TEST(WindowsStreams, TextModeWritesLineEndsOfThePlatform)
{
    TempDir dir;
    const std::string path = (dir / "f.txt").string();
    FILE *text = open_file(path.c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("one\ntwo\n", text);
    std::fclose(text);
    EXPECT_EQ(read_file(path), "one\r\ntwo\r\n");

    FILE *binary = open_file(path.c_str(), "wb");
    ASSERT_NE(binary, nullptr);
    std::fputs("one\n", binary);
    std::fclose(binary);
    EXPECT_EQ(read_file(path), "one\n");

    FILE *in = open_file(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 4u);
    std::fclose(in);
    EXPECT_EQ(open_file((dir / "missing").string().c_str(), "r"), nullptr);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

class WindowsMakePath : public ::testing::Test {
protected:
    TempDir dir;
    std::string start = fs::current_path().string();
    void SetUp() override { ASSERT_EQ(::_chdir(dir.str().c_str()), 0); }
    void TearDown() override { ASSERT_EQ(::_chdir(start.c_str()), 0); }
};

TEST_F(WindowsMakePath, DriveLettersAndBothSeparators)
{
    // An absolute path with its drive letter and backslashes.
    const std::string absolute = dir.str() + "\\a\\b/c";
    EXPECT_EQ(make_path(absolute.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    EXPECT_EQ(make_path(absolute.c_str()), 1); // already there
    EXPECT_EQ(make_path("x\\/y"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y"));

    write_file(dir / "file", "x");
    pcvargv[0] = const_cast<char *>("Kilnmetric");
    EXPECT_EXIT(make_path("file\\sub\\deeper"), ::testing::ExitedWithCode(1),
                "^Kilnmetric: 'file' exists but is not a directory\n$");
}

TEST(WindowsSearch, DriveLettersBackslashesAndRecursion)
{
    TestRoot root; // no file name database: the disk search answers
    const fs::path tree = root.base() / "texmf";
    write_file(tree / "fonts" / "tfm" / "public" / "cmr10.tfm", "x");
    write_file(root.home() / "story.tex", "x");
    char result[ORLITH_PATH_BUFFER];

    // Separators already in an element stay; the search adds '/'.
    const std::string direct = (tree / "fonts" / "tfm" / "public").string() + "\\";
    ASSERT_EQ(find_file("cmr10.tfm", direct.c_str(), result), 1);
    EXPECT_EQ(std::string(result), direct + "cmr10.tfm");

    const std::string recursive = (tree / "fonts").string() + "//";
    ASSERT_EQ(find_file("cmr10.tfm", ("missing;" + recursive).c_str(), result), 1);
    EXPECT_TRUE(fs::equivalent(result, tree / "fonts" / "tfm" / "public" / "cmr10.tfm")) << result;

    // Two backslashes in a row are no recursive search.
    const std::string doubled = (tree / "fonts").string() + "\\\\";
    EXPECT_EQ(find_file("cmr10.tfm", doubled.c_str(), result), 0);

    ScopedEnv home("HOME", root.home().string());
    ScopedEnv drive("HOMEDRIVE", std::nullopt);
    ASSERT_EQ(find_file("story.tex", "~", result), 1);
    EXPECT_TRUE(fs::equivalent(result, root.home() / "story.tex")) << result;
}

TEST(WindowsFonts, AMissingMetricFileIsMadeByTheGeneratorBelowTheRoot)
{
    TestRoot root;
    const fs::path generated = root.base() / "tfm temp";
    fs::create_directories(generated);
    root.add_standin("Kilnmetric");
    root.write_store("[Orlith]\nRoot Directory=" + root.root().string() +
                     "\n[TeX]\nFont Metric Dirs=" + generated.string() +
                     "\nFont Metric Temp Dir=" + generated.string() + "\n");
    ScopedEnv log("STANDIN_LOG", root.log().string());
    ScopedEnv create("STANDIN_KILNMETRIC_CREATE", "{arg3}/{last}.tfm");

    pcv_file file{nullptr, 0};
    ASSERT_EQ(olopentfmfil(&file, "cmr10.tfm"), 1);
    std::fclose(file.stream);
    EXPECT_EQ(file.buf, 'm'); // "made by Kilnmetric\n"
    const auto calls = read_invocations(root.log());
    ASSERT_EQ(calls.size(), 1u);
    const std::string generator = root.root().string() + "\\orlith\\bin\\Kilnmetric.exe";
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{generator, "-v", "-D", generated.string(), "cmr10"}));
}

} // namespace

#endif // _WIN32
