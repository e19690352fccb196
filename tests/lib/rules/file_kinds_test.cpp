// The names tried for a name of a kind, as TeX Live's programs try them: a
// name with one of the kind's suffixes as it is; any other with each
// appended suffix, then as it is unless the kind takes only names with its
// suffixes.
#include "file_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orlith::kinds::FileKind;
using orlith::kinds::names_to_try;
using Names = std::vector<std::string>;

namespace {

FileKind kind(std::array<const char *, 9> suffixes, std::size_t appended, bool suffix_only)
{
    FileKind row{"probe", suffixes, appended, "S", "V", {"probe"},
                 orlith::kinds::Maker::none, ""};
    row.suffix_only = suffix_only;
    return row;
}

TEST(NamesToTry, AppendedSuffixesFirstAndTheBareNameUnlessSuffixOnly)
{
    const FileKind inputs = kind({".tex", ".sty"}, 1, false);
    const FileKind modules = kind({".lua", ".luc"}, 2, true);
    const FileKind omega = kind({".ofm", ".tfm"}, 1, true);
    const struct {
        const FileKind &kind;
        std::string name;
        Names tried;
    } cases[] = {
        {inputs, "plain", {"plain.tex", "plain"}},
        {inputs, "report.v2", {"report.v2.tex", "report.v2"}},
        {inputs, "a.sty", {"a.sty"}}, // a suffix that is not appended still counts
        {inputs, "dir/a.tex", {"dir/a.tex"}},
        {modules, "README", {"README.lua", "README.luc"}},
        {modules, "x.luc", {"x.luc"}},
        {modules, "x.lua.txt", {"x.lua.txt.lua", "x.lua.txt.luc"}},
        {omega, "x", {"x.ofm"}},
        {omega, "x.tfm", {"x.tfm"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names_to_try(c.name, c.kind), c.tried) << c.name;
}

TEST(NamesToTry, TheFontOpenersReadTheirRows)
{
    using orlith::kinds::Opener;
    for (const Opener opener : {Opener::tfm, Opener::vf, Opener::pk}) {
        const FileKind *row = orlith::kinds::kind_opened_by(opener);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->opener, opener);
        EXPECT_EQ(row->content, orlith::kinds::Content::binary) << row->name;
    }
    EXPECT_EQ(orlith::kinds::kind_opened_by(Opener::none), nullptr);
}

} // namespace
