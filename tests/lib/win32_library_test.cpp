// The library on Windows, through its exported interface: the home
// directory's Windows form, streams in text and binary mode, make_path with
// drive letters and both separators, searches along paths with drive
// letters and backslashes, a font metric file made on demand by a
// generator started from ROOT\orlith\bin, and the system's text for a
// store write that fails.
#ifdef _WIN32

#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <direct.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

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

// The system's text for CODE as a failed store write shows it: without the
// line break the system ends it with.
std::string system_text(DWORD code)
{
    char *text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, LANG_USER_DEFAULT,
                                   reinterpret_cast<char *>(&text), 0, nullptr);
    std::string result(text ? text : "", n);
    LocalFree(text);
    while (!result.empty() && std::strchr("\r\n ", result.back()))
        result.pop_back();
    return result;
}

// What set_cfg_value prints on standard error.  The capture is read back in
// text mode, which turns each line end written ("\r\n") into "\n" again, so
// that a carriage return of the system's text stands out.
std::string write_failure(const char *section, const char *name, const char *value)
{
    testing::internal::CaptureStderr();
    const int rc = set_cfg_value(section, name, value);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    return err;
}

// A section key whose values nobody may set: the store's writes are refused
// with "Access is denied.".  The key is made writable again before it goes.
class LockedSection {
public:
    explicit LockedSection(const std::string &path) : path_(path)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        set_access(key, "D:(D;;0x0002;;;WD)(A;;KA;;;WD)"); // deny KEY_SET_VALUE
        RegCloseKey(key);
    }
    ~LockedSection()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) ==
            ERROR_SUCCESS) {
            set_access(key, "D:(A;;KA;;;WD)");
            RegCloseKey(key);
        }
    }
    // Whether the system refuses to set a value of the key.
    bool refused() const
    {
        HKEY key = nullptr;
        const LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, KEY_SET_VALUE, &key);
        if (rc == ERROR_SUCCESS)
            RegCloseKey(key);
        return rc == ERROR_ACCESS_DENIED;
    }

private:
    static void set_access(HKEY key, const char *sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            return;
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
    }
    std::string path_;
};

TEST(WindowsStore, AFailedWriteShowsTheSystemTextInItsFrame)
{
    TestRoot root; // the store's key for this process alone
    const std::string too_long(300, 'x');
    const std::string err = write_failure(too_long.c_str(), "A", "1");
    EXPECT_EQ(err, "\n" + system_text(ERROR_FILENAME_EXCED_RANGE) + "\n");
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;

    root.write_store("[Locked]\nKept=old\n");
    LockedSection locked("Software\\Zor\\Orlith\\CurrentVersion\\Locked");
    if (!locked.refused())
        GTEST_SKIP() << "the system lets every process set values of the locked key "
                        "(Wine does not check a key's access rights)";
    const std::string denied = write_failure("Locked", "Kept", "new");
    EXPECT_EQ(denied, "\n" + system_text(ERROR_ACCESS_DENIED) + "\n");
    EXPECT_EQ(denied.find('\r'), std::string::npos) << denied;
    char buffer[16];
    EXPECT_STREQ(get_cfg_value("Locked", "Kept", buffer, sizeof buffer, "absent"), "old");
}

} // namespace

#endif // _WIN32
