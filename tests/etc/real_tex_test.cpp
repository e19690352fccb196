// The generators and the latex driver with TeX Live's real programs behind
// the project's wrappers (texlive/), installed into a private root.
// Skipped, with a message, where TeX Live is not installed.
#include "generator_harness.h"

#include <cstdint>

using namespace orlith::test;

namespace {

bool on_path(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (std::size_t pos = 0; pos <= rest.size();) {
        auto end = rest.find(':', pos);
        if (end == std::string::npos)
            end = rest.size();
        const std::string dir = rest.substr(pos, end - pos);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

// What of TeX Live these tests need and cannot find, or "".
std::string missing_texlive()
{
    std::string missing;
    for (const char *program : {"mf-nowin", "gftopk", "pdftex", "tex", "mpost", "kpsewhich"})
        if (!on_path(program))
            missing += std::string(" ") + program;
    if (!missing.empty())
        return missing;
    for (const char *file : {"cmr10.mf", "modes.mf", "plain.tex", "latex.ltx", "mpost.mp"}) {
        const auto r = run({"/bin/sh", "-c", std::string("kpsewhich ") + file});
        if (r.status != 0 || r.out.empty())
            missing += std::string(" ") + file;
    }
    return missing;
}

std::uint32_t big_endian(const std::string &bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

class RealTex : public GeneratorTest {
protected:
    void SetUp() override
    {
        const std::string missing = missing_texlive();
        if (!missing.empty())
            GTEST_SKIP() << "TeX Live is not installed (missing:" << missing
                         << "); install texlive-binaries, texlive-base, texlive-metapost and "
                            "texlive-latex-base";
        // The wrappers replace the stand-ins, as orlith-setup installs them.
        for (const auto &name : outside_programs)
            fs::copy_file(fs::path(ORLITH_SOURCE_DIR) / "texlive" / name,
                          root.bin() / name, fs::copy_options::overwrite_existing);
        if (fs::exists(built_program("orlith-config")))
            root.add_program("orlith-config");
        store("[TeX]\nFont Metric Temp Dir=" + (root.base() / "var" / "tfm").string() +
              "\nFormat Temp Dir=" + (root.base() / "var" / "fmt").string() + "\n");
        // METAFONT dates its GF files; a fixed date makes them comparable.
        env_extra["SOURCE_DATE_EPOCH"] = "1000000000";
        env_extra["FORCE_SOURCE_DATE"] = "1";
        env_extra["MKTEXMF"] = "0";
    }

    // Runs a shell command in DIRECTORY with the tests' environment.
    RunResult shell(const std::string &command, const fs::path &directory,
                    const std::map<std::string, std::optional<std::string>> &extra = {}) const
    {
        fs::create_directories(directory);
        return run({"/bin/sh", "-c", command}, options(extra, directory.string()));
    }
};

TEST_F(RealTex, KilnmetricMakesTheFontMetrics)
{
    const auto r = generator("Kilnmetric", {"-v", "cmr10"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Creating cmr10...\n" + bin("virmf") + " \\mode:=cx;", 0), 0u) << r.out;
    const std::string tfm = read_file(root.base() / "var" / "tfm" / "cmr10.tfm");
    ASSERT_GE(tfm.size(), 24u);
    EXPECT_EQ(big_endian(tfm, 0, 2) * 4, tfm.size()); // lf, the length in words
    EXPECT_EQ(big_endian(tfm, 4, 2), 0u);             // bc
    EXPECT_EQ(big_endian(tfm, 6, 2), 127u);           // ec

    // The same bytes as METAFONT run by hand.
    const fs::path direct = root.base() / "direct";
    const auto mf = shell("mf-nowin -progname=mf -base=mf -no-mktex=mf '\\mode:=cx;' "
                          "'batchmode;' input cmr10 </dev/null >/dev/null",
                          direct);
    ASSERT_EQ(mf.status, 0) << mf.err;
    EXPECT_EQ(tfm, read_file(direct / "cmr10.tfm"));
    EXPECT_TRUE(root.tmp_entries().empty());
}

TEST_F(RealTex, KilnglyphMakesThePkFontGftopkMakes)
{
    const auto r = generator("Kilnglyph", {"cmr10", "600", "600", "1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string pk = read_file(root.work() / "cmr10.600pk");
    ASSERT_GE(pk.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(pk[0]), 247u); // pre
    EXPECT_EQ(static_cast<unsigned char>(pk[1]), 89u);  // PK format

    const fs::path direct = root.base() / "direct";
    const auto mf = shell("mf-nowin -progname=mf -base=mf -no-mktex=mf '\\mode:=imagen;' "
                          "'\\mag:=2*(1);' 'batchmode;' input cmr10 </dev/null >/dev/null && "
                          "gftopk cmr10.600gf cmr10.600pk >/dev/null",
                          direct);
    ASSERT_EQ(mf.status, 0) << mf.err;
    EXPECT_TRUE(pk == read_file(direct / "cmr10.600pk")) << "the PK files differ";
    EXPECT_TRUE(root.tmp_entries().empty());
}

// A mode TeX Live's modes.mf lacks: METAFONT ends well in proof mode without
// the GF file asked for, which is reported as a missing output.
TEST_F(RealTex, KilnglyphWithAModeTexLiveLacks)
{
    const auto r = generator("Kilnglyph", {"--quiet", "cmr10", "72", "72", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "METAFONT failed for some reason on cmr10\n");
    EXPECT_TRUE(root.tmp_entries().empty());
}

// Kilndump makes the plain and LaTeX formats; the latex driver typesets a
// document with the one Kilndump made (TeX Live's own formats are kept out
// of the format path).
TEST_F(RealTex, FormatsAndTheLatexDriver)
{
    const fs::path formats = root.base() / "var" / "fmt";
    for (const char *name : {"plain", "latex"}) {
        SCOPED_TRACE(name);
        const auto r = generator("Kilndump", {"--quiet", name});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_GT(fs::file_size(formats / (std::string(name) + ".fmt")), 10000u);
    }
    EXPECT_TRUE(root.tmp_entries().empty());

    const std::map<std::string, std::optional<std::string>> only_ours = {{"TEXFORMATS", "."}};
    const auto plain = shell("'" + bin("virtex") + "' '&plain' '\\shipout\\hbox{x}\\end' "
                                                   "</dev/null >/dev/null",
                             root.base() / "plain", {{"TEXFORMATS", formats.string()}});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(fs::exists(root.base() / "plain" / "texput.dvi"));

    if (!fs::exists(root.bin() / "orlith-config"))
        GTEST_SKIP() << "orlith-config is not built: virtex cannot find Format Temp Dir";
    write_file(root.work() / "story.tex", "\\documentclass{article}\n\\begin{document}\n"
                                          "Once upon a time, \\LaTeX.\n\\end{document}\n");
    RunOptions o = options(only_ours);
    o.input = "";
    const auto latex = run({built_program("latex"), "story.tex"}, o);
    ASSERT_EQ(latex.status, 0) << latex.out << latex.err;
    const std::string dvi = read_file(root.work() / "story.dvi");
    ASSERT_GE(dvi.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(dvi[0]), 247u); // pre
    EXPECT_EQ(static_cast<unsigned char>(dvi[1]), 2u);   // DVI format
    EXPECT_NE(read_file(root.work() / "story.log").find("format=latex"), std::string::npos);

    // Without Kilndump's format in the path, virtex does not fall back.
    fs::remove(formats / "latex.fmt");
    const auto none = run({built_program("latex"), "story.tex"}, o);
    EXPECT_NE(none.status, 0);
}

// kilnlabel makes the MPX file of a figure with btex labels; MetaPost then
// uses it as it stands (a TeX that always fails shows it made none itself).
TEST_F(RealTex, KilnlabelMakesAnMpxFileMetaPostAccepts)
{
    const std::string figure = "beginfig(1);\n"
                               "  draw (0,0)--(60,0);\n"
                               "  label(btex $x^2+y^2$ etex, (0,10));\n"
                               "  label(btex Hello, world etex, (40,10));\n"
                               "endfig;\nend\n";
    write_file(root.work() / "fig.mp", figure);
    const fs::path elsewhere = root.base() / "figures";
    write_file(elsewhere / "fig.mp", figure);

    struct Case {
        std::string mp, mpx;
        fs::path directory;
    };
    const Case cases[] = {
        {"fig.mp", "fig.mpx", root.work()},
        {(elsewhere / "fig.mp").string(), (elsewhere / "fig.mpx").string(), elsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mpx);
        const auto r = generator("kilnlabel", {"--quiet", c.mp, c.mpx});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string mpx = read_file(c.directory / "fig.mpx");
        EXPECT_EQ(mpx.rfind("% Written by dvitomp", 0), 0u) << mpx.substr(0, 80);
        EXPECT_TRUE(root.tmp_entries().empty());

        const auto mpost = shell("mpost -interaction=batchmode -tex=/bin/false fig.mp "
                                 "</dev/null >/dev/null",
                                 c.directory);
        EXPECT_EQ(mpost.status, 0) << read_file(c.directory / "fig.log");
        EXPECT_TRUE(fs::exists(c.directory / "fig.1"));
    }
    // Up to date now: nothing to do.
    const auto again = generator("kilnlabel", {"fig.mp", "fig.mpx"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
}

} // namespace
