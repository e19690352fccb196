// Read-only file mappings and file identities, on both backends.
#include "platform/errors.h"
#include "platform/mapping.h"
#include "platform/safe_write.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace orlith;
using namespace orlith::test;

namespace {

TEST(MappedFile, MapsTheWholeFileAndKnowsWhichFileItIs)
{
    TempDir t;
    const std::string path = (t / "data").string();
    write_file(path, "first version\n");
    {
        sys::MappedFile empty;
        write_file(t / "empty", "");
        ASSERT_TRUE(empty.open((t / "empty").string().c_str()));
        EXPECT_EQ(empty.view(), "");
        sys::MappedFile none;
        EXPECT_FALSE(none.open((t / "missing").string().c_str()));
        EXPECT_FALSE(none.open(t.str().c_str())); // a directory
    }
    sys::MappedFile mapped;
    ASSERT_TRUE(mapped.open(path.c_str(), true));
    EXPECT_EQ(mapped.view(), "first version\n");
    const auto before = sys::file_identity(path.c_str());
    ASSERT_TRUE(before);
    EXPECT_EQ(mapped.identity(), *before);
    EXPECT_EQ(before->size, 14u);

    // The mapped file can be replaced (the database is, while programs have
    // it mapped); the mapping keeps what it mapped, the path names the new
    // file, whose identity differs.
    sys::ReplacementFile next;
    ASSERT_TRUE(next.open(path));
    std::fputs("second version\n", next.stream());
    ASSERT_TRUE(next.commit()) << sys::last_error_text();
    EXPECT_EQ(mapped.view(), "first version\n");
    EXPECT_EQ(read_file(path), "second version\n");
    // Reads go to the file that was mapped, within its size.
    char bytes[8] = {};
    EXPECT_TRUE(mapped.read(6, bytes, 7));
    EXPECT_EQ(std::string(bytes), "version");
    EXPECT_TRUE(mapped.read(14, bytes, 0));
    EXPECT_FALSE(mapped.read(10, bytes, 5));
    EXPECT_FALSE(mapped.read(UINT64_MAX, bytes, 1));
    const auto after = sys::file_identity(path.c_str());
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    EXPECT_FALSE(sys::file_identity((t / "missing").string().c_str()));
}

} // namespace
