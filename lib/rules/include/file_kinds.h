// file_kinds.h - the kinds of files TeX-family programs look for, each once.
//
// One row per kind: its name (as orlith-find --kind takes it), the suffixes
// a name of that kind gets, the store value that holds its search path, the
// kinds of TeX Live's path library it answers (by the names kpsewhich
// --help-formats prints), whether a missing file is made on demand, the
// search path orlith-setup writes when the store has none, whether only
// names with one of its suffixes are of the kind, whether its files are text
// or binary, and the library's opener that serves it.  The library's font
// openers, orlith-find, the kpathsea front, the launcher and orlith-setup
// (through orlith-find --list-kinds) all read this table, so a kind is added
// or changed here alone.
//
// The setup default is a ';'-separated list in which "{root}" stands for the
// installation's root and an element "{texlive}/SUB//" for SUB below the
// user's own trees and every TeX Live tree that has it, in TeX Live's order
// (a "{root}/...//" tree just before such elements comes after the user's
// trees, as TeX Live's local tree does); "{osfonts}" stands for the
// system's font directories, as TeX Live's OSFONTDIR names them.  "{cache}" stays in the
// store: each program reads it as the running user's cache of generated
// files.  The directories of generated files come last, the user's own
// before the installation's (ROOT/var/...), as TeX Live puts its per-user
// var tree before the system's: what is made on demand never takes the
// place of a file of the installation's or TeX Live's trees.
#ifndef ORLITH_FILE_KINDS_H
#define ORLITH_FILE_KINDS_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::kinds {

// What makes a missing file of the kind.
enum class Maker { none, metric, glyph, format };

// How the kind's files are read: TeX Live opens binary ones in binary mode.
enum class Content { text, binary };

// The library's entry point that finds (and for TFM files makes) a file of
// the kind: olopentfmfil, olopenvffile, find_pk_file.
enum class Opener { none, tfm, vf, pk };

struct FileKind {
    const char *name;
    // The suffixes a name of the kind may carry (a name with any of them is
    // taken as it is); a name without one is tried with each of the first
    // APPENDED, in order, before it is tried as it is.
    std::array<const char *, 9> suffixes;
    std::size_t appended;
    const char *section;
    const char *value;
    // TeX Live's names of the kinds this row answers.
    std::array<const char *, 3> texlive_kinds;
    Maker maker;
    const char *setup_default;
    // Only a name that carries one of the suffixes is of the kind: a name
    // without one is tried with the appended suffixes alone, never as it is
    // (TeX Live's rule for TFM files, Lua modules, OpenType fonts...).
    bool suffix_only = false;
    Content content = Content::text;
    Opener opener = Opener::none;
};

// The order matters where suffixes are shared: orlith-find picks the first
// row whose suffix a name carries, TeX inputs last.
inline constexpr FileKind file_kinds[] = {
    {"tfm", {".tfm"}, 1, "TeX", "Font Metric Dirs", {"tfm"}, Maker::metric,
     ".;{root}/fonts/tfm//;{texlive}/fonts/tfm//;{cache}/tfm;{root}/var/tfm", true,
     Content::binary, Opener::tfm},
    {"vf", {".vf"}, 1, "dvips", "VFFONTS", {"vf"}, Maker::none,
     ".;{root}/fonts/vf//;{texlive}/fonts/vf//", true, Content::binary, Opener::vf},
    // The PK template: "%m" the mode, "%d" the resolution.
    {"pk", {".pk"}, 1, "ovw", "PK Input Dirs", {"pk"}, Maker::glyph,
     ".;{root}/fonts/pk/%m//;{texlive}/fonts/pk//;{cache}/pk/%m/dpi%d;{root}/var/pk/%m/dpi%d",
     false, Content::binary, Opener::pk},
    {"fmt", {".fmt"}, 1, "TeX", "Format Dirs", {"fmt"}, Maker::format, "{root}/var/fmt", false,
     Content::binary},
    {"base", {".base"}, 1, "METAFONT", "Base Dirs", {"base"}, Maker::none,
     "{root}/var/fmt;{texlive}/web2c//", false, Content::binary},
    {"mf", {".mf"}, 1, "METAFONT", "Input Dirs", {"mf"}, Maker::none,
     ".;{root}/fonts/source//;{texlive}/fonts/source//;{texlive}/metafont//"},
    {"mp", {".mp"}, 1, "MetaPost", "Input Dirs", {"mp"}, Maker::none,
     ".;{texlive}/metapost//"},
    {"map", {".map"}, 1, "dvips", "Font Map Dirs", {"map"}, Maker::none,
     ".;{root}/fonts/map//;{texlive}/fonts/map//"},
    {"enc", {".enc"}, 1, "dvips", "Encoding Dirs", {"enc files"}, Maker::none,
     ".;{root}/fonts/enc//;{texlive}/fonts/enc//", true},
    {"type1", {".pfa", ".pfb"}, 2, "dvips", "Type1 Dirs", {"type1 fonts"}, Maker::none,
     ".;{root}/fonts/type1//;{texlive}/fonts/type1//", false, Content::binary},
    {"truetype", {".ttf", ".ttc", ".TTF", ".TTC", ".dfont"}, 5, "dvips", "TrueType Dirs",
     {"truetype fonts"}, Maker::none,
     ".;{root}/fonts/truetype//;{texlive}/fonts/truetype//;{texlive}/fonts/opentype//;{osfonts}",
     false, Content::binary},
    {"opentype", {".otf", ".OTF"}, 2, "dvips", "OpenType Dirs", {"opentype fonts"}, Maker::none,
     ".;{root}/fonts/opentype//;{texlive}/fonts/opentype//;{texlive}/fonts/truetype//;{osfonts}",
     true, Content::binary},
    {"psheader", {".pro"}, 1, "dvips", "Header Dirs", {"PostScript header"}, Maker::none,
     ".;{texlive}/dvips//;{texlive}/fonts/enc//;{texlive}/fonts/type1//;{texlive}/fonts/type42//"},
    {"dvipsconfig", {}, 0, "dvips", "Config Dirs", {"dvips config"}, Maker::none,
     ".;{texlive}/dvips//;{texlive}/dvipng//"},
    {"bib", {".bib"}, 1, "BibTeX", "Database Dirs", {"bib"}, Maker::none,
     ".;{texlive}/bibtex/bib//", true},
    {"bst", {".bst"}, 1, "BibTeX", "Style Dirs", {"bst"}, Maker::none,
     ".;{texlive}/bibtex/bst//;{texlive}/bibtex/csf//"},
    {"ist", {".ist"}, 1, "MakeIndex", "Style Dirs", {"ist"}, Maker::none,
     ".;{texlive}/makeindex//"},
    // The engines' own files (TCX tables, fmtutil.cnf, ...), which TeX Live
    // names without a suffix of their own.
    {"web2c", {}, 0, "TeX", "Web2C Dirs", {"web2c files"}, Maker::none, "{texlive}/web2c//"},
    // TeX inputs, and whatever no other row claims.
    {"tex", {".tex", ".sty", ".cls", ".fd", ".aux", ".bbl", ".def", ".clo", ".ldf"}, 1, "TeX",
     "Input Dirs", {"tex"}, Maker::none, ".;{texlive}/tex/latex//;{texlive}/tex/generic//;{texlive}/tex//"},
};

inline constexpr const FileKind &tex_kind = file_kinds[std::size(file_kinds) - 1];

constexpr const FileKind *kind_named(std::string_view name)
{
    for (const FileKind &kind : file_kinds)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

// The row that answers TeX Live's kind TYPE (its description, as kpsewhich
// names it), or null when the installation names no path for it.
inline const FileKind *kind_for_texlive(std::string_view type)
{
    for (const FileKind &kind : file_kinds)
        for (const char *answered : kind.texlive_kinds)
            if (answered && type == answered)
                return &kind;
    return nullptr;
}

inline bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whether NAME already carries one of the kind's suffixes.
inline bool has_kind_suffix(std::string_view name, const FileKind &kind)
{
    for (const char *suffix : kind.suffixes)
        if (suffix && ends_with(name, suffix))
            return true;
    return false;
}

// The names tried for NAME of KIND, in order: NAME alone when it carries one
// of the kind's suffixes; else NAME with each of the first APPENDED
// suffixes, then NAME as it is unless the kind is suffix-only ("plain" is
// "plain.tex", then "plain"; "report.v2" is "report.v2.tex", then
// "report.v2").
inline std::vector<std::string> names_to_try(const std::string &name, const FileKind &kind)
{
    if (has_kind_suffix(name, kind))
        return {name};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kind.appended; ++i)
        names.push_back(name + kind.suffixes[i]);
    if (!kind.suffix_only)
        names.push_back(name);
    return names;
}

// The row served by OPENER, or null (the library's font openers read their
// store values from it).
constexpr const FileKind *kind_opened_by(Opener opener)
{
    for (const FileKind &kind : file_kinds)
        if (opener != Opener::none && kind.opener == opener)
            return &kind;
    return nullptr;
}

} // namespace orlith::kinds

#endif
