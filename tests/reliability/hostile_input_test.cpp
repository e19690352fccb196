// Hostile and broken input, as tables of cases and the result each must
// give: names and values of 259, 260 and 4,000 characters wherever the
// system has a 260-byte buffer, store files with binary bytes and enormous
// lines, stores that are no regular file or too large to be one, databases nested a million levels deep, workspaces whose contents
// are not what the frame expects.  The sanitizer build runs these too, so a
// write past any buffer stops the run; the buffers handed to the library are
// heap blocks of exactly the size it is told.
#include "find_client.h"
#include "orlith.h"
#include "platform/store.h"
#include "reliability_support.h"

using namespace orlith::test;

namespace {

const std::size_t lengths[] = {259, 260, 4000};

// A heap block of exactly SIZE bytes.
class ExactBuffer {
public:
    explicit ExactBuffer(std::size_t size) : bytes_(new char[size]), size_(size)
    {
        std::memset(bytes_.get(), '#', size);
    }
    char *get() { return bytes_.get(); }
    unsigned size() const { return static_cast<unsigned>(size_); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// A path of exactly LENGTH characters below BASE (made of directories of at
// most 200 characters), and the directory that holds its last component.
fs::path path_of_length(const fs::path &base, std::size_t length)
{
    fs::path p = base;
    while (p.string().size() + 1 + 200 < length)
        p /= std::string(200, 'd');
    return p / std::string(length - p.string().size() - 1, 'f');
}

// ---------------------------------------------------------------------------
// Library buffers: configuration values, the home directory, found paths,
// PK fonts and TFM names.
// ---------------------------------------------------------------------------

class LibraryLimits : public ::testing::Test {
protected:
    TestRoot root;
    ScopedEnv config{"ORLITH_CONFIG", root.store().string()};
    ScopedEnv log{"STANDIN_LOG", root.log().string()};

    std::size_t generator_runs() const
    {
        return fs::exists(root.log()) ? read_invocations(root.log()).size() : 0;
    }
};

TEST_F(LibraryLimits, ConfigurationValuesFitTheirReadersBufferOrCountAsAbsent)
{
    for (const std::size_t length : lengths) {
        const std::string value(length, 'v');
        root.write_store("[S]\nValue=" + value + "\n");
        for (const unsigned capacity : {260u, 300u, 2048u}) {
            SCOPED_TRACE(std::to_string(length) + " characters, capacity " +
                         std::to_string(capacity));
            ExactBuffer buffer(capacity);
            const char *got = get_cfg_value("S", "Value", buffer.get(), capacity, "default");
            if (length < capacity)
                EXPECT_EQ(got, std::string(value));
            else
                EXPECT_STREQ(got, "default");
        }
    }
}

TEST_F(LibraryLimits, HomeDirectoryFitsThePathBufferOrIsPassedOver)
{
    ScopedEnv drive("HOMEDRIVE", std::nullopt), path("HOMEPATH", std::nullopt);
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string home = "/" + std::string(length - 1, 'h');
        ScopedEnv env("HOME", home);
        ExactBuffer buffer(ORLITH_PATH_BUFFER);
        const std::string got = get_home_directory(buffer.get());
        EXPECT_EQ(got, length <= 259 ? home : std::string("/"));
        EXPECT_EQ(std::string(get_home_directory(nullptr)), got);
    }
}

TEST_F(LibraryLimits, FoundPathsFitTheResultBufferOrAreNoMatch)
{
    // A file whose path has 259 characters is found; one of 260 (present on
    // the disk) is not; a name or element of 4,000 characters finds nothing.
    const fs::path base = root.base() / "fonts";
    const fs::path fits = path_of_length(base, 259);
    const fs::path too_long = path_of_length(base, 260);
    write_file(fits, "fits");
    write_file(too_long, "too long");
    struct Case {
        std::string name, search_path;
        std::optional<std::string> found;
    } cases[] = {
        {fits.filename().string(), fits.parent_path().string(), fits.string()},
        {fits.filename().string(), base.string() + "//", fits.string()},
        {too_long.filename().string(), too_long.parent_path().string(), std::nullopt},
        {too_long.filename().string(), base.string() + "//", std::nullopt},
        {fits.string(), "", fits.string()},
        {too_long.string(), "", std::nullopt},
        {std::string(4000, 'n'), base.string() + "//", std::nullopt},
        {fits.filename().string(), std::string(4000, 'e') + ";" + base.string() + "//",
         fits.string()},
        {"x", std::string(4000, 'e') + "//", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + "-character name along " +
                     std::to_string(c.search_path.size()) + " characters");
        ExactBuffer result(ORLITH_PATH_BUFFER);
        const int found = find_file(c.name.c_str(), c.search_path.c_str(), result.get());
        EXPECT_EQ(found, c.found ? 1 : 0);
        if (found && c.found) {
            EXPECT_EQ(std::string(result.get()), *c.found);
        }
    }
}

// '~' stands for the home directory even when it is too long for the
// library's path buffer: nothing is found there (no path below it fits), and
// nothing is searched in another directory instead.
TEST_F(LibraryLimits, ATildeForAHomeTooLongSearchesNowhereElse)
{
    ScopedEnv drive("HOMEDRIVE", std::nullopt), path("HOMEPATH", std::nullopt);
    ScopedEnv home("HOME", "/" + std::string(299, 'h'));
    ExactBuffer result(ORLITH_PATH_BUFFER);
    // "etc" exists in the file system root, the fallback home.
    EXPECT_EQ(find_file("etc", "~", result.get()), 0);
    EXPECT_EQ(find_file("etc", "~/texmf;~", result.get()), 0);
}

// Runs the find client over SEARCH_PATH for NAME and gives its output;
// fails the test when it is still running after SECONDS.
void expect_search_answer(const TestRoot &root, const std::string &search_path,
                          const std::string &name, const std::string &answer, int seconds)
{
    Started client({find_client_program(), "-p", search_path, name},
                   RunOptions{root.env(), {}, {}});
    bool ended = false;
    for (int waited = 0; waited < seconds * 100 && !ended; ++waited) {
        siginfo_t info{};
        ended = ::waitid(P_PID, static_cast<id_t>(client.pid()), &info,
                         WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == client.pid();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended)
        ::kill(client.pid(), SIGKILL);
    const RunResult r = client.wait();
    ASSERT_TRUE(ended) << "the search was still running after " << seconds << " seconds";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, answer + "\n");
}

// A run of slashes in an element is one recursive search, not one per pair
// of slashes (which would walk the tree again below every directory, once
// for every pair).
TEST_F(LibraryLimits, RunsOfSlashesSearchTheTreeOnce)
{
    const fs::path tree = root.base() / "tree";
    for (const char *a : {"a", "b", "c", "d"})
        for (const char *b : {"e", "f", "g"})
            for (const char *c : {"h", "i", "j"})
                fs::create_directories(tree / a / b / c / "k" / "l");
    write_file(tree / "d" / "g" / "j" / "k" / "l" / "deep.tex", "%\n");
    root.write_store("");
    const std::string slashes(60, '/');
    const std::string base = tree.string();
    struct Case {
        std::string search_path, name, answer;
    } cases[] = {
        {base + slashes, "deep.tex", "1 " + base + "/d/g/j/k/l/deep.tex"},
        {base + slashes + "k" + slashes, "deep.tex", "1 " + base + "/d/g/j/k/l/deep.tex"},
        {base + slashes, "missing.tex", "0"},
        {base + "//k" + slashes + "l" + slashes, "missing.tex", "0"},
        {base + slashes + "/", "missing.tex", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search_path.substr(base.size()));
        expect_search_answer(root, c.search_path, c.name, c.answer, 20);
    }
}

// Many "//" parts that reach one directory with one rest of the element in
// many ways (through links to "." and "..", parts such as "//.//", names
// that repeat down a chain): each directory is searched for each rest at
// most once, so that the time stays bounded, and the answers stay those of
// the full walk.
TEST_F(LibraryLimits, ManyRecursivePartsWalkEachDirectoryOncePerRest)
{
    const fs::path t = root.base() / "T";
    for (const char *d : {"a/b/c", "d/e", "f", "g/h", "i", "j/k/l"})
        fs::create_directories(t / d);
    fs::create_directories(t / "loop");
    fs::create_directory_symlink(".", t / "loop" / "self");
    fs::create_directory_symlink("..", t / "loop" / "back");
    write_file(t / "j" / "k" / "l" / "present.tex", "%\n");
    fs::path chain = root.base() / "chain";
    for (int i = 0; i < 40; ++i)
        chain /= "a";
    fs::create_directories(chain);
    root.write_store("");

    std::string dots;
    for (int k = 0; k < 30; ++k)
        dots += "//.";
    std::string parts;
    for (int k = 0; k < 20; ++k)
        parts += "//a";
    const std::string loops = t.string() + "/loop//loop" + dots + "//";
    struct Case {
        std::string search_path, name, answer;
    } cases[] = {
        {loops, "absent.tex", "0"},
        {loops, "present.tex",
         "1 " + t.string() + "/loop/back/loop" + [] {
             std::string p;
             for (int k = 0; k < 30; ++k)
                 p += "/.";
             return p;
         }() + "/back/j/k/l/present.tex"},
        {t.string() + "/loop//.//.//.//.//.//", "absent.tex", "0"},
        {(root.base() / "chain").string() + parts + "//", "absent.tex", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search_path);
        expect_search_answer(root, c.search_path, c.name, c.answer, 10);
    }
}

TEST_F(LibraryLimits, PkFontsAndTemplatesBeyondTheirBuffers)
{
    const fs::path pk = root.base() / "pk";
    const fs::path second = root.base() / "pk2";
    write_file(pk / "cmr10.pk", "pk");
    write_file(second / "cmr10.pk", "pk");
    // Font names: the PK file name (font plus ".pk") must fit 259
    // characters; no such file can exist (a file name has at most 255 bytes
    // here), but the search must end without touching more than the result
    // buffer.
    root.write_store("[ovw]\nPK Input Dirs=" + pk.string() + "//\n");
    for (const std::size_t length : {256u, 257u, 4000u}) {
        SCOPED_TRACE(std::to_string(length) + "-character font");
        const std::string font(length, 'f');
        ExactBuffer result(ORLITH_PATH_BUFFER);
        EXPECT_EQ(find_pk_file(font.c_str(), "cx", 300, result.get()), 0);
    }
    // Templates: one of 259 characters is used, a longer one counts as
    // absent and the next choice is read.
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(std::to_string(length) + "-character template");
        const std::string padding = ";" + std::string(length - pk.string().size() - 1, 'p');
        root.write_store("[ovw]\nPK Input Dirs=" + pk.string() + padding +
                         "\n[dvips]\ntexpks=" + second.string() + "\n");
        ExactBuffer result(ORLITH_PATH_BUFFER);
        EXPECT_EQ(find_pk_file("cmr10", nullptr, 300, result.get()), 1);
        EXPECT_EQ(std::string(result.get()), ((length <= 259 ? pk : second) / "cmr10.pk").string());
    }
}

TEST_F(LibraryLimits, TfmNamesAndSettingsBeyondTheirBuffersStartNoGenerator)
{
    root.add_standin("Kilnmetric");
    const fs::path generated = root.base() / "tfm";
    fs::create_directories(generated);
    const std::string root_dir = root.root().string();
    struct Case {
        std::string what, name, temp_dir, root_directory, search_path;
        bool generates;
    } cases[] = {
        {"259-character name", std::string(255, 'f') + ".tfm", generated.string(), root_dir,
         generated.string(), true},
        {"260-character name", std::string(256, 'f') + ".tfm", generated.string(), root_dir,
         generated.string(), false},
        {"4000-character name", std::string(3996, 'f') + ".tfm", generated.string(), root_dir,
         generated.string(), false},
        {"260-character temporary directory", "cmr10.tfm", "/" + std::string(259, 't'), root_dir,
         generated.string(), false},
        {"4000-character temporary directory", "cmr10.tfm", "/" + std::string(3999, 't'),
         root_dir, generated.string(), false},
        {"root directory too long for the generator's path", "cmr10.tfm", generated.string(),
         "/" + std::string(258, 'r'), generated.string(), false},
        {"4000-character root directory", "cmr10.tfm", generated.string(),
         "/" + std::string(3999, 'r'), generated.string(), false},
        {"4000-character search path", "cmr10.tfm", generated.string(), root_dir,
         std::string(4000, 's'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root.log());
        root.write_store("[Orlith]\nRoot Directory=" + c.root_directory +
                         "\n[TeX]\nFont Metric Dirs=" + c.search_path +
                         "\nFont Metric Temp Dir=" + c.temp_dir + "\n");
        pcv_file file{nullptr, 0};
        EXPECT_EQ(olopentfmfil(&file, c.name.c_str()), 0); // the stand-in makes nothing
        EXPECT_EQ(file.stream, nullptr);
        EXPECT_EQ(generator_runs(), c.generates ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------
// Generators: arguments, options and settings of 259, 260 and 4,000
// characters, in print-only runs (nothing is made, every check is).
// ---------------------------------------------------------------------------

class GeneratorLimits : public GeneratorTest {};

TEST_F(GeneratorLimits, LongArgumentsAndSettingsAreRefusedOrPassedOver)
{
    const std::string default_root = ORLITH_DEFAULT_ROOT_FOR_TESTS;
    const auto text = [](std::size_t n, char c) { return std::string(n, c); };
    const auto dir = [](std::size_t n) { return "/" + std::string(n - 1, 'd'); };
    struct Case {
        std::string what;
        std::string program;
        std::vector<std::string> args;
        std::string store;
        std::string refusal;  // "": accepted
        std::string in_echo;  // for an accepted run: text its echo shows
        bool own_root = true; // the store names the test's root first
    };
    std::vector<Case> cases;
    for (const std::size_t n : lengths) {
        const std::string len = std::to_string(n);
        cases.push_back({len + "-character font", "Kilnmetric", {text(n, 'f')}, "",
                         "the result file name is too long", ""});
        cases.push_back({len + "-character --dest-dir", "Kilnmetric", {"-D", dir(n), "cmr10"}, "",
                         "the destination path is too long", ""});
        cases.push_back({len + "-character --tex-dir", "Kilnmetric", {"--tex-dir", dir(n), "cmr10"},
                         "", n <= 259 ? "" : "the root directory is too long", dir(n)});
        cases.push_back({len + "-character Font Metric Temp Dir", "Kilnmetric", {"cmr10"},
                         "[TeX]\nFont Metric Temp Dir=" + dir(n) + "\n",
                         n <= 259 ? "the destination path is too long" : "",
                         "move cmr10.tfm ./cmr10.tfm"});
        cases.push_back({len + "-character format", "Kilndump", {text(n, 'f')}, "",
                         "the result file name is too long", ""});
        cases.push_back({len + "-character Format Temp Dir", "Kilndump", {"plain"},
                         "[TeX]\nFormat Temp Dir=" + dir(n) + "\n",
                         n <= 259 ? "the destination path is too long" : "",
                         "move plain.fmt ./plain.fmt"});
        cases.push_back({len + "-character font", "Kilnglyph", {text(n, 'f'), "600", "600", "1"},
                         "", "the GF file name is too long", ""});
        cases.push_back({len + "-character mode", "Kilnglyph",
                         {"cmr10", "600", "600", "1", text(n, 'm')}, "",
                         "the mode is too long", ""});
        cases.push_back({len + "-character magnification", "Kilnglyph",
                         {"cmr10", "600", "600", text(n, '1')}, "",
                         "the magnification is too long", ""});
        cases.push_back({len + "-character --dest-dir", "Kilnglyph",
                         {"-D", dir(n), "cmr10", "600", "600", "1"}, "",
                         "the destination path is too long", ""});
        cases.push_back({len + "-character PK Temp Dir", "Kilnglyph",
                         {"cmr10", "600", "600", "1"},
                         "[Kilnglyph]\nPK Temp Dir=" + dir(n) + "\n",
                         n <= 259 ? "the destination path is too long" : "",
                         "move cmr10.600pk ./cmr10.600pk"});
        cases.push_back({len + "-character MPX file", "kilnlabel",
                         {"fig.mp", text(n, 'x')}, "", "", "move mpx314.mpx " + text(n, 'x')});
    }
    for (const std::size_t n : {259u, 2047u, 2048u, 4000u}) {
        cases.push_back({std::to_string(n) + "-character PK File Name", "Kilnglyph",
                         {"cmr10", "600", "600", "1"},
                         "[Kilnglyph]\nPK File Name=" + text(n, 'p') + "\n",
                         n == 259   ? "the destination path is too long"
                         : n < 2048 ? "the PK file name is too long"
                                    : "",
                         "move cmr10.600pk ./cmr10.600pk"});
    }
    // A root directory that fits is used as it stands (the outside program's
    // path may then be too long to start, which only a real run finds); a
    // longer one counts as absent and the build's default root is used.
    for (const std::size_t n : lengths)
        cases.push_back({std::to_string(n) + "-character Root Directory", "Kilnmetric", {"cmr10"},
                         "[Orlith]\nRoot Directory=" + dir(n) + "\n", "",
                         (n <= 259 ? dir(n) : default_root) + "/orlith/bin/virmf", false});
    write_file(root.work() / "fig.mp", "beginfig(1); endfig; end\n");

    for (const auto &c : cases) {
        SCOPED_TRACE(c.program + ": " + c.what);
        if (c.own_root)
            store(c.store);
        else
            root.write_store(c.store);
        std::vector<std::string> args = {"-n"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = generator(c.program, args);
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(c.in_echo), std::string::npos) << r.out;
        }
    }
    EXPECT_TRUE(calls().empty()) << "a print-only run started a program";
    EXPECT_EQ(root.tmp_entries(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Store files with binary bytes, enormous lines and no final line feed.
// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Files kept as symbolic links (dotfile managers, a store linked from
// elsewhere): a write goes through to the file the link leads to and keeps
// the link; a dangling link or a loop of links is an error, nothing written.
// ---------------------------------------------------------------------------

TEST(LinkedFiles, WritesGoThroughToTheTargetAndKeepTheLink)
{
    TempDir dir;
    const fs::path home = dir / "home", real = dir / "real";
    fs::create_directories(home);
    fs::create_directories(real);
    ScopedEnv config("ORLITH_CONFIG", (dir / "orlith.ini").string());
    ScopedEnv home_env("HOME", home.string());
    ScopedEnv drive("HOMEDRIVE", std::nullopt), home_path("HOMEPATH", std::nullopt);
    char name[] = "ljfour", description[] = "";
    const metafont_mode mode{name, description, 600, 600};

    const auto write_store = [] { return set_cfg_value("S", "A", "2"); };
    const auto write_dvipsrc = [&] { return set_metafont_mode(&mode); };
    enum class Link { to_file, dangling, loop };
    struct Case {
        const char *what;
        fs::path file;          // what the program writes: a link
        Link link;
        std::string old_text;   // the target's text before
        std::string new_text;   // and after a write that goes through
        std::function<int()> write;
    } cases[] = {
        {"store", dir / "orlith.ini", Link::to_file, "[S]\nA=1\n", "[S]\nA=2\n", write_store},
        {"store", dir / "orlith.ini", Link::dangling, "", "", write_store},
        {"store", dir / "orlith.ini", Link::loop, "", "", write_store},
        {".dvipsrc", home / ".dvipsrc", Link::to_file, "M cx\nD 300\n", "M ljfour\nD 600\n",
         write_dvipsrc},
        {".dvipsrc", home / ".dvipsrc", Link::dangling, "", "", write_dvipsrc},
        {".dvipsrc", home / ".dvipsrc", Link::loop, "", "", write_dvipsrc},
    };
    for (const auto &c : cases) {
        const fs::path target = real / c.file.filename();
        const fs::path other = c.file.parent_path() / "other";
        SCOPED_TRACE(std::string(c.what) + (c.link == Link::to_file ? " through a link"
                                            : c.link == Link::dangling ? ", a dangling link"
                                                                       : ", a link loop"));
        fs::remove(c.file);
        fs::remove(target);
        fs::remove(other);
        switch (c.link) {
        case Link::to_file:
            write_file(target, c.old_text);
            fs::create_symlink(target, c.file);
            break;
        case Link::dangling:
            fs::create_symlink(target, c.file);
            break;
        case Link::loop:
            fs::create_symlink(other, c.file);
            fs::create_symlink(c.file, other);
            break;
        }
        testing::internal::CaptureStderr();
        errno = 0;
        const int status = c.write();
        const int reason = errno;
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(fs::is_symlink(c.file));
        if (c.link == Link::to_file) {
            EXPECT_EQ(status, 0) << err;
            if (fs::is_symlink(c.file)) {
                EXPECT_EQ(fs::read_symlink(c.file), target);
            }
            EXPECT_EQ(read_file(target), c.new_text);
            // Writers through the link and to the file itself take one lock.
            if (c.file.filename() == "orlith.ini") {
                EXPECT_TRUE(fs::exists(real / "orlith.ini.lock"));
            }
        } else {
            const int expected = c.link == Link::dangling ? ENOENT : ELOOP;
            EXPECT_NE(status, 0);
            EXPECT_FALSE(fs::exists(target));
            if (c.file.filename() == "orlith.ini")
                EXPECT_NE(err.find(std::strerror(expected)), std::string::npos) << err;
            else
                EXPECT_EQ(reason, expected);
        }
        // Nothing but the links, the store's lock file and the target.
        for (const fs::path &folder : {c.file.parent_path(), real}) {
            for (const auto &entry : fs::directory_iterator(folder)) {
                const std::string n = entry.path().filename().string();
                EXPECT_TRUE(n == "home" || n == "real" || n == "orlith.ini" ||
                            n == "orlith.ini.lock" || n == ".dvipsrc" || n == "other")
                    << "left behind: " << entry.path();
            }
        }
    }
}

TEST(BrokenStore, BinaryBytesEnormousLinesAndNoFinalFeedAreKeptAndReadAround)
{
    TempDir dir;
    const fs::path store = dir / "orlith.ini";
    ScopedEnv config("ORLITH_CONFIG", store.string());
    // Lines far beyond every reader's buffer, in a store within the bound.
    const std::string huge(orlith::sys::store_file_limit / 4, 'x');
    static const char binary[] = "\0\xff\xfe binary \x01\x02=\x7f\r\r\n";
    const std::string text = "[S]\nA=1\n" + std::string(binary, sizeof binary - 1) + huge + "\n" +
                             "Big=" + huge + "\n" + "[T]\r\nB=2";
    write_file(store, text);
    char buffer[ORLITH_PATH_BUFFER];
    const auto get = [&](const char *s, const char *n) {
        const char *got = get_cfg_value(s, n, buffer, sizeof buffer, nullptr);
        return got ? std::optional<std::string>(got) : std::nullopt;
    };
    EXPECT_EQ(get("S", "A"), "1");
    EXPECT_EQ(get("S", "Big"), std::nullopt); // does not fit
    EXPECT_EQ(get("T", "B"), "2");

    // A write changes its one line and keeps every other byte as it was.
    ASSERT_EQ(set_cfg_value("T", "C", "3"), 0);
    EXPECT_EQ(read_file(store), text + "\nC=3\n");
    ASSERT_EQ(set_cfg_value("S", "A", "9"), 0);
    std::string expected = text + "\nC=3\n";
    expected.replace(expected.find("A=1"), 3, "A=9");
    EXPECT_EQ(read_file(store), expected);
    EXPECT_EQ(get("T", "C"), "3");
    EXPECT_EQ(get("S", "A"), "9");
}

// ---------------------------------------------------------------------------
// Stores that are no store: a named pipe (whose open would wait for a
// writer), a device without end, a directory, a file beyond the bound.  The
// library (through orlith-config), a generator and the launcher each say
// why, once, and go on as with an empty store or stop; none waits or grows
// without end, and a write changes nothing.  Then stores that an editor
// began with a byte-order mark, with and without carriage returns: read as
// the same store, and the mark kept by a write.  Every program runs under a
// time limit, so that a hang fails the case instead of holding the suite.
// ---------------------------------------------------------------------------

class StoreFile : public GeneratorTest {
protected:
    void SetUp() override
    {
        if (path_of("timeout").empty())
            GTEST_SKIP() << "timeout (coreutils) is not on PATH";
    }

    // PROGRAM (one of ours) with ARGS, killed if it is not done in ten
    // seconds (a correct run takes milliseconds).
    RunResult within_time(const std::string &program, const std::vector<std::string> &args,
                          const std::map<std::string, std::optional<std::string>> &extra = {})
        const
    {
        std::vector<std::string> argv = {path_of("timeout"), "-s", "KILL", "10",
                                         built_program(program)};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, options(extra));
    }

    // What the launcher needs of a store, with the temporary directory of
    // font metrics that its TFMFONTS ends with.
    std::vector<std::string> launcher_store_lines() const
    {
        const std::string r = root.root().string();
        return {"[Orlith]", "Root Directory=" + r, "[TeX]", "Font Metric Temp Dir=" + tfm_dir(),
                "Format Temp Dir=" + r, "Format Dirs=" + r, "Font Metric Dirs=.;" + tfm_dir(),
                "Input Dirs=.", "[ovw]", "PK Input Dirs=.", "[dvips]", "VFFONTS=.",
                "[METAFONT]", "Input Dirs=.", "[MetaPost]", "Input Dirs=."};
    }
    std::string tfm_dir() const { return (root.root() / "var" / "tfm").string(); }
};

std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(StoreFile, NoRegularFileOrOneBeyondTheBoundIsRefusedWithItsReason)
{
    const fs::path named = root.store();
    std::string over_bound = "[Orlith]\nRoot Directory=" + root.root().string() + "\n";
    over_bound.resize(orlith::sys::store_file_limit + 1, '#');
    struct Case {
        std::string what;
        std::function<void()> make; // makes the store at NAMED
        std::string store;          // the store ORLITH_CONFIG names
        fs::file_type kind;         // what it is, and stays
        std::string reason;
    };
    const Case cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(named.c_str(), 0644), 0); }, named.string(),
         fs::file_type::fifo, "a named pipe, not a regular file"},
        {"an endless device", [] {}, "/dev/zero", fs::file_type::character, "a device, not a regular file"},
        {"a directory", [&] { fs::create_directory(named); }, named.string(),
         fs::file_type::directory, "a directory, not a regular file"},
        {"one byte beyond the bound", [&] { write_file(named, over_bound); }, named.string(),
         fs::file_type::regular, "larger than " + std::to_string(orlith::sys::store_file_limit) +
             " bytes, the most a store file may hold"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(named);
        c.make();
        const std::map<std::string, std::optional<std::string>> env = {{"ORLITH_CONFIG", c.store}};
        const std::string reason = c.store + ": " + c.reason;

        // The library: the store counts as empty, and it says why once.
        RunResult r = within_time("orlith-config", {"get", "Orlith", "Root Directory"}, env);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(occurrences(r.err, "cannot read the configuration store"), 1u) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;

        r = within_time("orlith-config", {"list"}, env);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "orlith-config: cannot read the configuration store: " + reason + "\n");

        // A generator goes on with the defaults, having said so once.
        r = within_time("Kilnmetric", {"-n", "cmr10"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("move cmr10.tfm ./cmr10.tfm"), std::string::npos) << r.out;
        EXPECT_EQ(occurrences(r.err, "cannot read the configuration store"), 1u) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;

        // The launcher cannot go on without the root: it stops with the reason.
        r = within_time("orlith-texlive", {"sh", "-c", "echo ran"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "orlith-texlive: cannot read the configuration store: " + reason + "\n");

        // A write neither goes through nor replaces what is there, and puts
        // no lock beside a store that is no file.
        r = within_time("orlith-config", {"set", "S", "N", "v"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_EQ(fs::status(c.store).type(), c.kind);
        if (c.kind == fs::file_type::regular)
            EXPECT_TRUE(read_file(c.store) == over_bound) << "the store was changed";
        else
            EXPECT_FALSE(fs::exists(c.store + ".lock"));
    }
    fs::remove_all(named);
    EXPECT_FALSE(fs::exists(named)) << "left behind";
}

TEST_F(StoreFile, AStoreAtTheBoundIsReadAndCannotGrowPastIt)
{
    const fs::path named = root.store();
    std::string text = "[Orlith]\nRoot Directory=" + root.root().string() + "\n[Padding]\n";
    for (int i = 0; text.size() < orlith::sys::store_file_limit - 64; ++i)
        text += "Padding Value " + std::to_string(i) + "=some text\n";
    text.resize(orlith::sys::store_file_limit - 1, '#');
    text += '\n';
    write_file(named, text);

    RunResult r = within_time("orlith-config", {"get", "Orlith", "Root Directory"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, root.root().string() + "\n");
    EXPECT_EQ(r.err, "");
    r = within_time("orlith-config", {"get", "Padding", "padding value 77"});
    EXPECT_EQ(r.out, "some text\n") << r.err;

    // One more line would take the store past the bound: refused, the
    // store as it was.
    r = within_time("orlith-config", {"set", "Padding", "One More", "value"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("with this value it would be larger than"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(named) == text) << "the store was changed";
}

TEST_F(StoreFile, AByteOrderMarkIsSkippedAndKept)
{
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string feed : {"\n", "\r\n"}) {
        SCOPED_TRACE(feed == "\n" ? "line feeds" : "carriage returns and line feeds");
        std::string text = mark;
        for (const auto &line : launcher_store_lines())
            text += line + feed;
        root.write_store(text);

        RunResult r = within_time("orlith-config", {"get", "Orlith", "Root Directory"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, root.root().string() + "\n");

        r = within_time("Kilnmetric", {"-n", "cmr10"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("move cmr10.tfm " + tfm_dir() + "/cmr10.tfm"), std::string::npos)
            << r.out;

        r = within_time("orlith-texlive", {"sh", "-c", "printf %s \"$TFMFONTS\""});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ".:" + tfm_dir());

        // A write keeps the mark, and changes the first section in place.
        r = within_time("orlith-config", {"set", "Orlith", "Root Directory", "/elsewhere"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string expected = text;
        const std::string old_line = "Root Directory=" + root.root().string() + feed;
        expected.replace(expected.find(old_line), old_line.size(), "Root Directory=/elsewhere\n");
        EXPECT_EQ(read_file(root.store()), expected);
        r = within_time("orlith-config", {"get", "Orlith", "Root Directory"});
        EXPECT_EQ(r.out, "/elsewhere\n");
    }
}

// ---------------------------------------------------------------------------
// A well-formed database a million levels deep: loaded, searched twice (the
// second search may use the index) without exhausting the stack, and the
// disk search answers what the database cannot reach.
// ---------------------------------------------------------------------------

TEST(DeepDatabase, AMillionLevelsLoadAndAnswer)
{
    TestRoot installation;
    write_file(installation.root() / "tex" / "plain.tex", "%\n");
    std::string db;
    db.reserve(7 << 20);
    db += "2 0 root\n";
    for (int i = 0; i < 1000000; ++i)
        db += "1 0 d\n";
    db += "0 1 d\ndeep.tex\n0 1 tex\nplain.tex\n";
    write_file(installation.root() / "orlith" / "config" / "texmf.fndb", db);
    installation.write_store("[Orlith]\nRoot Directory=" + installation.root().string() + "\n");
    const std::string r = installation.root().string();
    const FindRun run = run_find_client(
        {"-p", r + "//", "deep.tex", "plain.tex", "deep.tex", "plain.tex", "-p", "d//", "deep.tex"},
        RunOptions{installation.env(), {}, {}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.answers, (std::vector<std::string>{"0", "1 " + r + "/tex/plain.tex", "0",
                                                     "1 " + r + "/tex/plain.tex", "0"}));
    EXPECT_EQ(run.err, "");
}

// ---------------------------------------------------------------------------
// Workspaces whose contents are not what the frame expects.  The clean-up
// deletes what it can, reports what it cannot, and the exit status is the
// run's; nothing outside the workspace is touched.
// ---------------------------------------------------------------------------

class OddWorkspace : public GeneratorTest {};

TEST_F(OddWorkspace, LinksAndDirectoriesLeftInTheWorkspace)
{
    write_file(root.base() / "outside" / "precious.txt", "keep me\n");
    const std::string outside = (root.base() / "outside").string();
    struct Case {
        std::string what, virmf;
        int status;
        std::string err; // what the clean-up reports, "" for nothing
    } cases[] = {
        {"a link to a file outside", "ln -s " + outside + "/precious.txt link.txt\n"
                                     "echo tfm > \"$4.tfm\"\n",
         0, ""},
        {"a link to a directory outside",
         "ln -s " + outside + " linkdir\necho tfm > \"$4.tfm\"\n", 0, "Directory not empty"},
        {"a subdirectory holding a read-only directory",
         "mkdir -p keep/ro && echo x > keep/ro/f && chmod 0555 keep/ro && "
         "echo tfm > \"$4.tfm\"\n",
         0, "Directory not empty"},
        {"a failed step that leaves a link and a subdirectory",
         "ln -s " + outside + "/precious.txt link.txt; mkdir sub; exit 3\n", 1,
         "Directory not empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root.work() / "out");
        script("virmf", c.virmf);
        const RunResult r = generator("Kilnmetric", {"--quiet", "-D", "out", "cmr10"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(read_file(root.base() / "outside" / "precious.txt"), "keep me\n");
        EXPECT_TRUE(fs::exists(root.base() / "outside"));
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(root.tmp_entries(), std::vector<std::string>{});
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            for (const auto &left : root.tmp_entries()) {
                const fs::path ws = root.tmp() / left;
                EXPECT_NE(r.err.find(ws.string()), std::string::npos) << r.err;
                fs::permissions(ws, fs::perms::owner_all);
                for (const auto &e : fs::recursive_directory_iterator(ws))
                    if (e.is_directory() && !e.is_symlink())
                        fs::permissions(e.path(), fs::perms::owner_all);
                fs::remove_all(ws);
            }
        }
    }
}

} // namespace
