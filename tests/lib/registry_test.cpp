// The configuration store on Windows: values of the registry key
// Software\Zor\Orlith\CurrentVersion\SECTION below HKEY_LOCAL_MACHINE, read
// and written through the exported interface.  TestRoot empties the key
// first and keeps other store tests out while this process runs.
#ifdef _WIN32

#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

using namespace orlith::test;

namespace {

const std::string key_root = "Software\\Zor\\Orlith\\CurrentVersion\\";

class RegistryStore : public ::testing::Test {
protected:
    TestRoot root; // empties the store

    std::string get(const char *section, const char *name, unsigned capacity = 260)
    {
        std::vector<char> buffer(capacity + 1, '#');
        return get_cfg_value(section, name, buffer.data(), capacity, "<absent>");
    }

    // Writes a value straight into the registry, as another program would.
    static void put_raw(const std::string &section, const char *name, DWORD type,
                        const void *data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (key_root + section).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Reads a value straight from the registry: its type and bytes.
    static bool get_raw(const std::string &section, const char *name, DWORD &type,
                        std::string &bytes)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (key_root + section).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        char data[1024];
        DWORD size = sizeof data;
        const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data),
                                         &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return false;
        bytes.assign(data, size);
        return true;
    }
};

TEST_F(RegistryStore, ValuesLiveUnderTheMachineKeyAsStrings)
{
    ASSERT_EQ(set_cfg_value("Orlith", "Root Directory", "c:\\texmf"), 0);
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(get_raw("Orlith", "Root Directory", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, std::string("c:\\texmf", 9)); // terminator included
    EXPECT_EQ(get("Orlith", "Root Directory"), "c:\\texmf");

    // A second write changes the value in place.
    ASSERT_EQ(set_cfg_value("Orlith", "Root Directory", "d:\\tex"), 0);
    EXPECT_EQ(get("Orlith", "Root Directory"), "d:\\tex");
}

TEST_F(RegistryStore, NamesMatchWithoutRegardToCase)
{
    ASSERT_EQ(set_cfg_value("Orlith", "Root Directory", "c:\\texmf"), 0);
    EXPECT_EQ(get("orlith", "root directory"), "c:\\texmf");
    EXPECT_EQ(get("ORLITH", "ROOT DIRECTORY"), "c:\\texmf");
    ASSERT_EQ(set_cfg_value("orlith", "ROOT DIRECTORY", "e:\\x"), 0);
    EXPECT_EQ(get("Orlith", "Root Directory"), "e:\\x");
}

TEST_F(RegistryStore, CapacityRule)
{
    ASSERT_EQ(set_cfg_value("S", "nine", "123456789"), 0);
    ASSERT_EQ(set_cfg_value("S", "ten", "1234567890"), 0);
    EXPECT_EQ(get("S", "nine", 10), "123456789");
    EXPECT_EQ(get("S", "ten", 10), "<absent>");
    EXPECT_EQ(get("S", "ten", 11), "1234567890");
    EXPECT_EQ(get("S", "empty-capacity", 0), "<absent>");

    // Data that another program stored without its terminator: it gets one
    // when there is room, and counts as absent when the value and a
    // terminator would not fit.
    put_raw("S", "raw", REG_SZ, "abc", 3);
    EXPECT_EQ(get("S", "raw", 4), "abc");
    EXPECT_EQ(get("S", "raw", 3), "<absent>");
}

TEST_F(RegistryStore, MissingSectionOrValueGivesTheDefault)
{
    char buffer[260];
    EXPECT_EQ(get_cfg_value("Nowhere", "Root Directory", buffer, sizeof buffer, nullptr), nullptr);
    const char *fallback = "fallback";
    EXPECT_EQ(get_cfg_value("Nowhere", "x", buffer, sizeof buffer, fallback), fallback);
    ASSERT_EQ(set_cfg_value("TeX", "Font Metric Dirs", ".;c:\\texmf\\fonts//"), 0);
    EXPECT_EQ(get_cfg_value("TeX", "Missing", buffer, sizeof buffer, fallback), fallback);
    // A section name too long for the key path names no section.
    const std::string long_section(260, 's');
    EXPECT_EQ(get_cfg_value(long_section.c_str(), "x", buffer, sizeof buffer, fallback), fallback);
}

TEST_F(RegistryStore, WriteCreatesTheSectionAndItsParents)
{
    // TestRoot removed the whole CurrentVersion tree.
    HKEY key = nullptr;
    ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zor\\Orlith\\CurrentVersion", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(set_cfg_value("Kilnglyph", "PK File Name", "%f.%dpk"), 0);
    EXPECT_EQ(get("kilnglyph", "pk file name"), "%f.%dpk");
    DWORD type = 0;
    std::string bytes;
    EXPECT_TRUE(get_raw("Kilnglyph", "PK File Name", type, bytes));
}

TEST_F(RegistryStore, FailedWriteReportsTheSystemText)
{
    // A section path too long for the registry cannot be created.
    const std::string too_long(300, 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_cfg_value(too_long.c_str(), "A", "1"), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_GE(err.size(), 3u);
    EXPECT_EQ(err.front(), '\n') << err; // framed as "\n%s\n"
    EXPECT_EQ(err.back(), '\n') << err;
    EXPECT_GT(err.find_first_not_of("\r\n"), 0u);
}

TEST_F(RegistryStore, StoredByTestRootAsTheStoreFileWouldBe)
{
    root.write_store("[Orlith]\nRoot Directory = c:\\texmf \n[TeX]\nQuoted=\" padded \"\n");
    EXPECT_EQ(get("Orlith", "Root Directory"), "c:\\texmf");
    EXPECT_EQ(get("TeX", "Quoted"), " padded ");
    root.write_store("[TeX]\nQuoted=x\n"); // replaces the whole store
    EXPECT_EQ(get("Orlith", "Root Directory"), "<absent>");
}

} // namespace

#endif // _WIN32
