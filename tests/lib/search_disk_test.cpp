// The disk search along a search path, through find_file with no database:
// the syntax of a search path, '~', "//" in its forms, the order of the
// elements, the result buffer's limit and directory links that loop.
#include "find_client.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace orlith::test;

namespace {

// Builds one directory tree for each test and runs the search in a separate client process whose
// working directory is the top of that tree. The same file names occur in several places on
// purpose, so that an answer shows which element or level was searched first.
class DiskSearch : public ::testing::Test {
protected:
    TempDir t;
    std::string base = t.str();
    std::string long_chain; // a directory path of more than 259 characters

    void SetUp() override
    {
        // The name with a backslash differs by platform: on Windows it is z.tex in the directory
        // bs, elsewhere a single file whose name contains the backslash. In the second case an
        // added '/' would make the search miss it.
        for (const char *f : {"a/x.tex", "a/f.tex", "b/x.tex", "b/y.tex", "top.tex", "bs\\z.tex",
                              "home/h.tex", "home/fonts/f.tex", "deep/n.tex", "deep/one/n.tex",
                              "deep/one/two/three/d.tex", "deep/one/S/k/l/s.tex",
                              "deep/q/S/r.tex", "deep/q/S/z/r2.tex", "base/inner/b.tex",
                              "other/base/ob.tex", "cyc/sub/s2.tex"})
            write_file(t / f, "%\n");
        fs::create_directories(t / "a" / "texdir");
        if (!on_windows) {
            // The target "." is relative to the directory holding the link, so loop leads back to
            // cyc itself. Likewise up leads from sub back to cyc, while link leads out to b, where
            // y.tex lies.
            fs::create_symlink(".", t / "cyc" / "loop");
            fs::create_symlink("..", t / "cyc" / "sub" / "up");
            fs::create_symlink("../b", t / "cyc" / "link");
        }
        long_chain = "long";
        // Adds six parts of 46 characters, separator included, to the four of "long": 280 in all,
        // past the limit even before the test directory is put in front. Each single name stays
        // short enough for the file system.
        for (int i = 0; i < 6; ++i)
            long_chain += "/" + std::string(45, char('a' + i));
        write_file(t / long_chain / "f.tex", "%\n");
        write_store(t / "store.ini", "[TeX]\nunrelated=1\n");
    }

    // The working directory lets relative elements such as "a" resolve inside the tree. HOMEDRIVE
    // and HOMEPATH are unset so that only the given home can answer for '~'.
    RunOptions options(const std::string &home) const
    {
        RunOptions o;
        o.cwd = base;
        o.env = {{"ORLITH_CONFIG", base + "/store.ini"},
                 {"HOME", home},
                 {"HOMEDRIVE", std::nullopt},
                 {"HOMEPATH", std::nullopt}};
        return o;
    }
};

TEST_F(DiskSearch, Rules)
{
    struct Case {
        const char *what;
        std::string path; // '@' stands for the test directory; "<null>" for none
        const char *name;  // "" for an empty name
        std::string expected; // "0", or "1 " and the path
    } cases[] = {
        {"the first element holding the file wins", "@/a;@/b", "x.tex", "1 @/a/x.tex"},
        {"in the order written", "@/b;@/a", "x.tex", "1 @/b/x.tex"},
        {"later elements are searched", "@/none;@/b;", "y.tex", "1 @/b/y.tex"},
        {"a trailing ';' adds no element", "@/a;", "x.tex", "1 @/a/x.tex"},
        {"empty elements are skipped", ";;@/a;;", "x.tex", "1 @/a/x.tex"},
        {"an empty list finds nothing", "", "x.tex", "0"},
        {"a list of ';' finds nothing", ";;", "top.tex", "0"},
        {"a null path finds nothing", "<null>", "x.tex", "0"},
        {"an empty name finds nothing", "@/a", "", "0"},
        {"no '/' after a trailing '/'", "@/a/", "x.tex", "1 @/a/x.tex"},
        {"no '/' after a trailing backslash", "@/bs\\", "z.tex", "1 @/bs\\z.tex"},
        {"a directory of the name matches", "@/a", "texdir", "1 @/a/texdir"},
        {"relative elements count from the current directory", "a", "x.tex", "1 a/x.tex"},
        {"'~' is the home directory", "~", "h.tex", "1 @/home/h.tex"},
        {"~/fonts is the directory fonts in it", "~/fonts", "f.tex", "1 @/home/fonts/f.tex"},
        {"and not the home directory itself", "~/fonts", "h.tex", "0"},
        {"~// searches below the home directory", "~//", "f.tex", "1 @/home/fonts/f.tex"},
        {"~x names no place in the home directory", "~x", "h.tex", "0"},
        {"a '~' past the start is ordinary", "@/home/~", "h.tex", "0"},
        {"'//' searches every level below", "@/deep//", "d.tex", "1 @/deep/one/two/three/d.tex"},
        {"the direct candidate comes first", "@/deep//", "n.tex", "1 @/deep/n.tex"},
        {"two backslashes do not search below", "@/deep\\\\", "d.tex", "0"},
        {"D//S// : the name at any depth below any S", "@/deep//S//", "s.tex",
         "1 @/deep/one/S/k/l/s.tex"},
        {"D//S// : nothing outside an S", "@/deep//S//", "n.tex", "0"},
        {"D//S/ : S/name at any depth below D", "@/deep//S/", "r.tex", "1 @/deep/q/S/r.tex"},
        {"D//S/ : not deeper below S", "@/deep//S/", "r2.tex", "0"},
        {"a '/' after '//' stays in the path", "@/deep///", "d.tex",
         "1 @/deep/one/two/three//d.tex"},
        {"D///S// : S is searched for below D", "@/deep///S//", "s.tex",
         "1 @/deep/one//S/k/l/s.tex"},
        {"//B// : B is the base, not searched for", "//base//", "b.tex", "1 base/inner/b.tex"},
        {"//B// : B is not looked for below", "//base//", "ob.tex", "0"},
        {"// alone starts at the file system root", "//", "etc", "1 /etc"},
        {"a link to a directory is followed", "@/cyc//", "y.tex", "1 @/cyc/link/y.tex"},
        {"a loop of links ends the search", "@/cyc//", "missing.tex", "0"},
        {"below a loop the tree is still searched", "@/cyc//", "s2.tex", "1 @/cyc/sub/s2.tex"},
        {"a candidate over 259 characters is no match", "@/" + long_chain, "f.tex", "0"},
        {"nor one found below '//'", "@/long//", "f.tex", "0"},
        {"and the next element is searched", "@/" + long_chain + ";@/a", "f.tex", "1 @/a/f.tex"},
        {"a name with a directory part is taken as given", "@/b", "./a/x.tex", "1 ./a/x.tex"},
        {"and is not searched for", "@/b", "b/none.tex", "0"},
        {"'.;' first tries the bare name", ".;@/b", "top.tex", "1 top.tex"},
        {"then the whole path", ".;@/b", "y.tex", "1 @/b/y.tex"},
    };
    // Symbolic links, and a file system root holding /etc, are POSIX's: on
    // Windows the cases that need them are left out.
    std::vector<Case> chosen;
    for (const auto &c : cases)
        if (!on_windows || (c.path.find("cyc") == std::string::npos && c.path != "//"))
            chosen.push_back(c);
    std::vector<std::string> args;
    for (const auto &c : chosen) {
        if (c.path == "<null>") {
            args.push_back("-n");
        } else {
            args.push_back("-p");
            args.push_back(at(c.path, base));
        }
        args.push_back(*c.name ? c.name : "-e");
    }
    const FindRun r = run_find_client(args, options(base + "/home"));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.answers.size(), chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i)
        EXPECT_EQ(r.answers[i], at(chosen[i].expected, base)) << chosen[i].what;
    // Not a word without the debug switch, and no database is used.
    EXPECT_EQ(r.err, "");
}

// A home directory ending with a separator gets no second one, not even
// before the rest of a "~/" element (where two would search every level).
TEST_F(DiskSearch, HomeEndingWithASeparatorGetsNoSecondOne)
{
    for (const auto &[element, name, expected] :
         {std::tuple<std::string, std::string, std::string>{"~", "h.tex", "/home/h.tex"},
          {"~/fonts", "f.tex", "/home/fonts/f.tex"},
          {"~/", "h.tex", "/home/h.tex"}}) {
        SCOPED_TRACE(element);
        const FindRun r = run_find_client({"-p", element, name}, options(base + "/home/"));
        ASSERT_EQ(r.answers.size(), 1u);
        EXPECT_EQ(r.answers[0], "1 " + base + expected);
    }
    // "~/" is the home directory itself, not ".../home//", which would
    // search every level below it.
    const FindRun deep = run_find_client({"-p", "~/", "f.tex"}, options(base + "/home/"));
    ASSERT_EQ(deep.answers.size(), 1u);
    EXPECT_EQ(deep.answers[0], "0");
}

} // namespace
