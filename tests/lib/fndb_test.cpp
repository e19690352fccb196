// find_file with the file name database, each scenario in a fresh process
// (the database state is set once per process): loading, the note and the
// debug lines, the fall back to the disk, case folding, the root prefix test
// and the answers under the root.
#include "find_client.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace orlith::test;

namespace {

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string backslashed(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string fixture(const std::string &name)
{
    return read_file(fs::path(ORLITH_FIXTURES) / "fndb" / name);
}

class Fndb : public ::testing::Test {
protected:
    TestRoot installation;
    std::string root = installation.root().string();
    std::string elsewhere = (installation.work()).string();

    void SetUp() override
    {
        for (const char *f : {"README", "a/dup.tex", "b/dup.tex", "fonts/sib.tfm",
                              "fonts/tfm/public/cm/cmr10.tfm", "tex/plain/plain.tex",
                              "other/stale.tfm"})
            write_file(installation.root() / f, "%\n");
        use_store(root, false);
    }

    // What a program says of a damaged texmf.fndb, once.
    std::string damage_note() const
    {
        return "warning: " + root + "/orlith/config/texmf.fndb is damaged: the disk is searched "
               "instead; run orlith-mkfndb to repair it\n";
    }
    void use_database(const std::string &fixture_name) const
    {
        write_file(installation.root() / "orlith" / "config" / "texmf.fndb", fixture(fixture_name));
    }

    void use_store(const std::string &root_value, bool debug) const
    {
        std::string store = "[orlith]\ndebug=" + std::string(debug ? "True" : "false") + "\n";
        if (!root_value.empty())
            store += "[Orlith]\nRoot Directory=" + root_value + "\n";
        installation.write_store(store);
    }

    FindRun find(const std::vector<std::string> &args, const std::string &cwd = {}) const
    {
        RunOptions o;
        o.env = installation.env();
        o.cwd = cwd.empty() ? elsewhere : cwd;
        std::vector<std::string> expanded;
        for (const auto &a : args)
            expanded.push_back(at(a, root));
        FindRun r = run_find_client(expanded, o);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    std::vector<std::string> expect(const std::vector<std::string> &answers) const
    {
        std::vector<std::string> out;
        for (const auto &a : answers)
            out.push_back(at(a, root));
        return out;
    }
};

TEST_F(Fndb, AnswersFromTheDatabase)
{
    use_database("small.fndb");
    const FindRun r = find({"-p", "@//", "cmr10.tfm", "plain.tex", "README", "dup.tex", "dup.tex",
                            "nothere.tex",
                            // A relative element with "//" is searched below
                            // the root, not the current directory.
                            "-p", "tex//", "plain.tex",
                            // Directories compare without regard to case.
                            "-p", "@/FONTS/Tfm//", "cmr10.tfm",
                            // And so does the root; the answer spells it as
                            // configured.
                            "-p", upper(root) + "/fonts//", "cmr10.tfm"});
    EXPECT_EQ(r.answers, expect({"1 @/fonts/tfm/public/cm/cmr10.tfm", "1 @/tex/plain/plain.tex",
                                 "1 @/README",
                                 // The first in stored order, twice.
                                 "1 @/a/dup.tex", "1 @/a/dup.tex", "0", "1 @/tex/plain/plain.tex",
                                 "1 @/fonts/tfm/public/cm/cmr10.tfm",
                                 "1 @/fonts/tfm/public/cm/cmr10.tfm"}));
    EXPECT_EQ(r.err, "");
}

TEST_F(Fndb, RootPrefixTest)
{
    use_database("small.fndb");
    // A sibling of the root whose name begins with the root's: not under the
    // root, so the disk answers.
    write_file(root + "x/fonts/sib.tfm", "%\n");
    std::vector<std::string> args = {"-p", "@x/fonts//", "sib.tfm"};
    std::vector<std::string> answers = {"1 @x/fonts/sib.tfm"};
    if (!on_windows) { // where '\\' is no separator
        // The root written with the other separator is not under the root
        // either (nor on the disk).
        args.insert(args.end(), {"-p", backslashed(root) + "//", "plain.tex"});
        answers.push_back("0");
        // Nor is a name after the root and a backslash, which the database
        // reads as below the root: the second answer is tested from the
        // root held open, which must not take it for README.
        args.insert(args.end(), {"-p", "@", "README", "-p", root + "\\", "README"});
        answers.insert(answers.end(), {"1 @/README", "0"});
    }
    const FindRun r = find(args);
    EXPECT_EQ(r.answers, expect(answers));

    // A trailing separator on the root's value is dropped: answers under the
    // root have one '/' after it.
    use_store(root + "/", false);
    const FindRun slash = find({"-p", "@//", "plain.tex", "-p", "@/tex//", "plain.tex"});
    EXPECT_EQ(slash.answers, expect({"1 @/tex/plain/plain.tex", "1 @/tex/plain/plain.tex"}));
}

TEST_F(Fndb, RelativeElementWithoutRecursion)
{
    use_database("small.fndb");
    // Looked up from the root in the database, but it must exist relative to
    // the current directory.
    const FindRun in_root = find({"-p", "tex/plain", "plain.tex"}, root);
    EXPECT_EQ(in_root.answers, expect({"1 tex/plain/plain.tex"}));
    const FindRun away = find({"-p", "tex/plain", "plain.tex"});
    EXPECT_EQ(away.answers, expect({"0"}));
}

TEST_F(Fndb, StaleEntryFallsBackToTheDisk)
{
    use_database("small.fndb");
    use_store(root, true);
    // The first answer is tested by its path, the later ones from the root
    // held open: a stale entry is no answer either way.
    const std::vector<std::string> args = {"-p", "@//", "stale.tfm", "cmr10.tfm", "stale.tfm"};
    const std::vector<std::string> answers = {"1 @/other/stale.tfm",
                                              "1 @/fonts/tfm/public/cm/cmr10.tfm",
                                              "1 @/other/stale.tfm"};
    const std::string stale = "stale.tfm not found in fndb\nfound @/other/stale.tfm\n";
    const FindRun r = find(args);
    EXPECT_EQ(r.answers, expect(answers));
    EXPECT_EQ(r.err, at(stale + stale, root));
}

// The database alone: what it does not list is not found, even where the
// disk holds it, and an answer whose file is gone is none; without a
// database the caller is told so.
TEST_F(Fndb, ListedFilesAloneWithoutAWalk)
{
    write_file(installation.root() / "fonts/tfm/unlisted.tfm", "%\n");
    const std::vector<std::string> args = {"-l", "-p", "@//", "cmr10.tfm", "unlisted.tfm",
                                           "stale.tfm", "-p", "@/tex//", "plain.tex"};
    const FindRun none = find(args);
    EXPECT_EQ(none.answers, expect({"-1", "-1", "-1", "-1"}));

    use_database("small.fndb");
    std::filesystem::remove(installation.root() / "other/stale.tfm");
    use_store(root, true);
    const FindRun r = find(args);
    EXPECT_EQ(r.answers, expect({"1 @/fonts/tfm/public/cm/cmr10.tfm", "0", "0",
                                 "1 @/tex/plain/plain.tex"}));
    EXPECT_EQ(r.err, ""); // no walk to report
}

TEST_F(Fndb, RelativeRootAnswersAreTestedByThePath)
{
    use_database("small.fndb");
    // Answers below a relative root are relative to the working directory
    // of the moment: after a change of directory they are gone, even though
    // the root itself was there when the earlier answers were tested.
    const std::string relative = fs::relative(root, elsewhere).generic_string();
    use_store(relative, false);
    write_file(installation.root() / "tex" / "fonts" / "cmr10.tfm", "%\n");
    const FindRun r = find({"-p", "fonts//", "cmr10.tfm", "cmr10.tfm", "-C", "@/tex", "cmr10.tfm"});
    const std::string answer = "1 " + relative + "/fonts/tfm/public/cm/cmr10.tfm";
    EXPECT_EQ(r.answers, expect({answer, answer, "1 fonts/cmr10.tfm"}));
}

TEST_F(Fndb, DebugLinesOnlyInDebugMode)
{
    use_database("small.fndb");
    const std::vector<std::string> args = {"-p", "@//", "cmr10.tfm", "nothere.tex",
                                           "other/none.tex", "-p", "@/other", "stale.tfm"};
    const std::vector<std::string> answers =
        expect({"1 @/fonts/tfm/public/cm/cmr10.tfm", "0", "0", "1 @/other/stale.tfm"});
    const FindRun quiet = find(args);
    EXPECT_EQ(quiet.answers, answers);
    EXPECT_EQ(quiet.err, "");

    use_store(root, true);
    const FindRun debug = find(args);
    EXPECT_EQ(debug.answers, answers);
    // Nothing for a database answer, nor for a name with a directory part.
    EXPECT_EQ(debug.err, at("nothere.tex not found in fndb\n"
                            "stale.tfm not found in fndb\nfound @/other/stale.tfm\n",
                            root));
}

TEST_F(Fndb, MissingDatabaseNoteOncePerProcess)
{
    const std::vector<std::string> args = {"-p", "@//", "cmr10.tfm", "plain.tex", "nothere"};
    const auto answers =
        expect({"1 @/fonts/tfm/public/cm/cmr10.tfm", "1 @/tex/plain/plain.tex", "0"});
    const FindRun r = find(args);
    EXPECT_EQ(r.answers, answers);
    EXPECT_EQ(r.err, "note: texmf.fndb does not exist\n");

    use_store(root, true);
    const FindRun debug = find(args);
    EXPECT_EQ(debug.answers, answers);
    EXPECT_EQ(debug.err, at("note: texmf.fndb does not exist\n"
                            "cmr10.tfm not found in fndb\nfound @/fonts/tfm/public/cm/cmr10.tfm\n"
                            "plain.tex not found in fndb\nfound @/tex/plain/plain.tex\n"
                            "nothere not found in fndb\n",
                            root));
}

TEST_F(Fndb, UnknownRootDirectory)
{
    use_store("", false);
    const FindRun quiet = find({"-p", "@//", "cmr10.tfm", "README"});
    EXPECT_EQ(quiet.answers, expect({"1 @/fonts/tfm/public/cm/cmr10.tfm", "1 @/README"}));
    EXPECT_EQ(quiet.err, "");

    use_store("", true);
    const FindRun debug = find({"-p", "@/tex//", "plain.tex", "plain.tex"});
    EXPECT_EQ(debug.err, at("cannot read texmf.fndb: unknown root directory\n"
                            "plain.tex not found in fndb\nfound @/tex/plain/plain.tex\n"
                            "plain.tex not found in fndb\nfound @/tex/plain/plain.tex\n",
                            root));
}

TEST_F(Fndb, LineOf48CharactersLoadsOf49FailsTheWholeLoad)
{
    const std::string name48 = std::string(44, 'n') + ".tex";
    write_file(installation.root() / "long" / name48, "%\n");
    write_file(installation.root() / "long" / (std::string(44, 'n') + "x.tex"), "%\n");

    // "tex//" is searched below the root only by the database: the disk
    // search starts from the current directory, which holds no tex.
    use_database("line48.fndb");
    const FindRun loads = find({"-p", "tex//", "plain.tex", "-p", "long//", name48});
    EXPECT_EQ(loads.answers, expect({"1 @/tex/plain/plain.tex", "1 @/long/" + name48}));

    use_database("line49.fndb");
    const FindRun fails = find({"-p", "tex//", "plain.tex"});
    EXPECT_EQ(fails.answers, expect({"0"}));
    EXPECT_EQ(fails.err, damage_note()); // once, with the repair
}

// A malformed database is not used at all; the disk answers, and the
// damage is said once with the command that repairs it.
TEST_F(Fndb, MalformedDatabasesAreSaidOnceAndNotUsed)
{
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"negative count", "1 -2 r\n0 0 tex\n"},
        {"overflowing count", "99999999999999999999 0 r\n"},
        {"counts beyond the file", "4000000000 4000000000 r\n"},
        {"binary", std::string("\x00\xff\x01\n\n\n", 6)},
        {"nested deeper than it ends", [] {
             std::string s;
             for (int i = 0; i < 200000; ++i)
                 s += "1 0 d\n";
             return s;
         }()},
    };
    for (const auto &c : cases) {
        write_file(installation.root() / "orlith" / "config" / "texmf.fndb", c.text);
        const FindRun r = find({"-p", "tex//", "plain.tex", "-p", "@//", "cmr10.tfm"});
        EXPECT_EQ(r.answers, expect({"0", "1 @/fonts/tfm/public/cm/cmr10.tfm"})) << c.what;
        EXPECT_EQ(r.err, damage_note()) << c.what;
    }
}

TEST_F(Fndb, PathsTooLongForTheResultAreNoMatch)
{
    // A database entry whose full path does not fit 259 characters, and a
    // candidate of 300 characters: neither is a match, nothing overflows
    // (the client checks the bytes behind the buffer).
    std::string chain = "long";
    for (int i = 0; i < 6; ++i)
        chain += "/" + std::string(45, char('a' + i));
    write_file(installation.root() / chain / "deep.tex", "%\n");
    std::string db = "1 0 root\n1 0 long\n";
    for (int i = 0; i < 6; ++i)
        db += std::string(i < 5 ? "1 0 " : "0 1 ") + std::string(45, char('a' + i)) + "\n";
    db += "deep.tex\n";
    write_file(installation.root() / "orlith" / "config" / "texmf.fndb", db);
    const FindRun r = find({"-p", "@//", "deep.tex", "-p", "@/" + chain, "deep.tex",
                            "-p", "@/" + std::string(300, 'x') + ";@/long//", "deep.tex"});
    EXPECT_EQ(r.answers, expect({"0", "0", "0"}));
}

} // namespace

namespace {

TEST_F(Fndb, IndexFileIsUsedOnlyWhileItFitsTheDatabase)
{
    use_store(root, true);
    RunOptions o;
    o.env = installation.env();
    const RunResult made = run({built_program("orlith-mkfndb")}, o);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> args = {"-p", "@//", "sib.tfm", "stale.tfm", "-p", "@/tex//",
                                           "plain.tex", "-p", "@/fonts", "sib.tfm"};
    // Answered from the index: every name is listed, the disk is not asked.
    const FindRun indexed = find(args);
    const auto answers = expect({"1 @/fonts/sib.tfm", "1 @/other/stale.tfm",
                                 "1 @/tex/plain/plain.tex", "1 @/fonts/sib.tfm"});
    EXPECT_EQ(indexed.answers, answers);
    EXPECT_EQ(indexed.err, "");

    // Another tool rewrites the database: the index no longer fits it, and
    // the text is read (it does not list other/stale.tfm).
    use_database("small.fndb");
    const FindRun text = find(args);
    EXPECT_EQ(text.answers, answers);
    EXPECT_EQ(text.err, at("not using @/orlith/config/texmf.fndb.idx: it was not made from "
                           "texmf.fndb as it is now\nstale.tfm not found in fndb\n"
                           "found @/other/stale.tfm\n",
                           root));
}

} // namespace
