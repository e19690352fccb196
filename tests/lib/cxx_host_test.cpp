// A C++ program beside the library: the library carries a C++ run-time of
// its own, hidden behind its export list, while this program uses the
// system's.  The program's exceptions, run-time type information and
// streams must work around calls into the library, and the library's
// answers must not change.
#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using namespace orlith::test;

namespace {

struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string found(const std::string &name, const std::string &path)
{
    char result[ORLITH_PATH_BUFFER];
    if (!find_file(name.c_str(), path.c_str(), result))
        throw HostError("not found: " + name);
    return result;
}

TEST(CxxHost, ExceptionsAndStreamsWorkAroundLibraryCalls)
{
    TempDir t;
    write_file(t / "a" / "x.tex", "%\n");
    write_store(t / "store.ini", "[TeX]\nFormats=" + t.str() + "/a\n");
    ScopedEnv config("ORLITH_CONFIG", (t / "store.ini").string());
    const std::string path = t.str() + "/a";
    int caught = 0;
    for (int round = 0; round < 50; ++round) {
        try {
            EXPECT_EQ(found("x.tex", path), path + "/x.tex");
            char value[64];
            ASSERT_NE(get_cfg_value("TeX", "Formats", value, sizeof value, nullptr), nullptr);
            std::vector<int> none;
            (void)none.at(static_cast<std::size_t>(round)); // throws std::out_of_range
        } catch (const std::out_of_range &) {
            ++caught;
        }
        try {
            found("missing.tex", path);
        } catch (const std::runtime_error &e) {
            // The host's own type information, through its base class.
            EXPECT_NE(dynamic_cast<const HostError *>(&e), nullptr);
            EXPECT_EQ(std::string(e.what()), "not found: missing.tex");
            ++caught;
        }
        std::exception_ptr saved;
        try {
            throw HostError(std::to_string(round));
        } catch (...) {
            saved = std::current_exception();
        }
        try {
            std::rethrow_exception(saved);
        } catch (const HostError &e) {
            std::ostringstream line;
            line << "round " << e.what() << ' ' << typeid(e).name();
            EXPECT_EQ(line.str().rfind("round ", 0), 0u);
            ++caught;
        }
    }
    EXPECT_EQ(caught, 150);
}

} // namespace
