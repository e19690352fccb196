#!/usr/bin/env bash
# roads.sh BUILD_DIR WORK_DIR CASE - every engine and driver through a fresh
# installation, each document also built by TeX Live alone: the results must
# be the same (the PDF with its /ID taken out, the PostScript without its
# creation date).  CASE:
#   glyphs    dvips at 300, 600 and 1200 dpi and dvipng at 440: every PK font
#             read is of the resolution asked for (its preamble says so)
#   xelatex   a fontspec document in Latin Modern with TeX quotes and dashes
#             (the tex-text mapping), and one in a system TrueType font by
#             file name and by font name: xdvipdfmx started by XeTeX reads
#             its configuration, the PDF is TeX Live's
#   lualatex  the same documents with lualatex; dvilualatex's DVI; optex
#   drivers   latex's DVI through dvipdfmx and through dvips
#   users     lualatex and xelatex for a user who is not root, on a root's
#             installation: the caches are the user's own (skipped unless
#             run as root)
#   own-fonts a root set up with --own-fonts: a Latin Modern T1 document,
#             whose fonts have no METAFONT source, gives TeX Live's PDF
#   documents latexmk with biblatex and biber, bibtex and makeindex
#   tools     TeX Live's other programs that orlith-setup links (pdfetex,
#             texlua, bibtex8, bibtexu, mendex, upmendex, the font tools,
#             extractbb): each through the launcher gives TeX Live's result
#   database  one document per program (pdflatex, latex with dvips, dvipng
#             and dvipdfmx, xelatex with its PDF, lualatex, bibtex,
#             makeindex, kpsewhich): under strace none opens an ls-R file,
#             and under the debug switch none hands a look-up to TeX Live's
#             path library (lualatex after its first run, in which
#             luaotfload builds the user's font names database)
# Exit 77 (skipped) when a program the case needs is not installed.
set -euo pipefail
build=$1
work=$2
case_name=$3

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
needs() { for p in "$@"; do command -v "$p" >/dev/null || skip "$p is not installed"; done; }
needs pdftex kpsewhich

rm -rf "$work"
mkdir -p "$work/home" "$work/tmp" "$work/ours" "$work/alone" "$work/alone-var"
work=$(cd "$work" && pwd)
root=$work/root
bin=$root/orlith/bin
export ORLITH_CONFIG=$work/orlith.ini HOME=$work/home TMPDIR=$work/tmp
unset HOMEDRIVE HOMEPATH TEXMFVAR TEXMFCACHE TEXINPUTS TFMFONTS PKFONTS XDG_CACHE_HOME || true
# Dated output comes out the same on both roads.
export SOURCE_DATE_EPOCH=1000000000 FORCE_SOURCE_DATE=1
texlive_path=$PATH

setup_options=()
[ "$case_name" != own-fonts ] || setup_options=(--own-fonts)
cmake --install "$build" --prefix "$root" >/dev/null
"$bin/orlith-setup" "${setup_options[@]}" "$root" >"$work/setup.out" ||
    fail "orlith-setup: $(cat "$work/setup.out")"

# ours COMMAND...: in work/ours, through the installation; alone COMMAND...:
# in work/alone, TeX Live by itself with a cache of its own.
ours() { (cd "$work/ours" && PATH="$bin:$texlive_path" "$@"); }
alone() { (cd "$work/alone" && PATH=$texlive_path TEXMFVAR=$work/alone-var "$@"); }
# both FILE TEXT: the document FILE on both roads.
both() { printf '%s\n' "$2" >"$work/ours/$1"; printf '%s\n' "$2" >"$work/alone/$1"; }
# run_both LOG COMMAND...: the command on both roads, each of which must
# succeed.
run_both() {
    local log=$1
    shift
    ours "$@" >"$work/ours/$log" 2>&1 || fail "through the installation, $*: $(tail -n 20 "$work/ours/$log")"
    alone "$@" >"$work/alone/$log" 2>&1 || fail "TeX Live alone, $*: $(tail -n 20 "$work/alone/$log")"
}
# A PDF without its /ID, which names the file's place; PostScript without
# its creation date.
pdf_body() { perl -0777 -pe 's{/ID\s*\[\s*<[0-9A-Fa-f]*>\s*<[0-9A-Fa-f]*>\s*\]}{}g' "$1"; }
same_pdf() { # same_pdf FILE
    cmp -s <(pdf_body "$work/ours/$1") <(pdf_body "$work/alone/$1") ||
        fail "$1 differs from TeX Live's own"
}
same_ps() {
    cmp -s <(grep -av '^%%CreationDate' "$work/ours/$1") <(grep -av '^%%CreationDate' "$work/alone/$1") ||
        fail "$1 differs from TeX Live's own"
}
# No configuration file nor mapping was missed on our road.
nothing_missed() { # nothing_missed LOG...
    local log
    for log in "$@"; do
        ! grep -E -i 'could not open config|not found|cannot find|no writeable' "$work/ours/$log" |
            grep -v 'Font names database not found' ||
            fail "$log: a file was not found"
    done
}

# The resolution of a PK font, from the pixels per point of its preamble.
pk_resolution() {
    local bytes comment_length
    read -r -a bytes < <(od -A n -t u1 -N 3 "$1")
    [ "${bytes[0]}" -eq 247 ] && [ "${bytes[1]}" -eq 89 ] || fail "$1 is no PK font"
    comment_length=${bytes[2]}
    read -r -a bytes < <(od -A n -t u1 -j $((3 + comment_length + 8)) -N 4 "$1")
    local hppp=$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))
    echo $(((hppp * 7227 + 3276800) / 6553600))
}

glyphs() {
    needs latex dvips dvipng strace
    printf '%s\n' '\documentclass{article}\begin{document}Glyphs at the asked size.\end{document}' \
        >"$work/ours/story.tex"
    ours latex -interaction=nonstopmode story.tex >"$work/latex.out" 2>&1 || fail "latex: $(cat "$work/latex.out")"
    local dpi font
    for dpi in 300 600 1200; do
        ours dvips -D "$dpi" -u /dev/null story.dvi -o "story$dpi.ps" >"$work/dvips$dpi.out" 2>&1 ||
            fail "dvips -D $dpi: $(cat "$work/dvips$dpi.out")"
        grep -o '<[^<>]*pk>' "$work/dvips$dpi.out" | tr -d '<>' >"$work/pk$dpi.list"
        [ -s "$work/pk$dpi.list" ] || fail "dvips -D $dpi read no PK font: $(cat "$work/dvips$dpi.out")"
        while read -r font; do
            [ "$(pk_resolution "$font")" -eq "$dpi" ] ||
                fail "dvips -D $dpi drew $font, of $(pk_resolution "$font") dpi"
        done <"$work/pk$dpi.list"
    done
    # dvipng asks for its output resolution times the shrink factor.
    ours strace -e trace=openat -o "$work/dvipng.trace" \
        dvipng --freetype0 -D 110 -d 4 -o story.png story.dvi >"$work/dvipng.out" 2>&1 ||
        fail "dvipng: $(cat "$work/dvipng.out")"
    grep -v ENOENT "$work/dvipng.trace" | grep -o '"[^"]*\.[0-9]*pk"\|"[^"]*\.pk"' | tr -d '"' |
        grep -v '^/proc' >"$work/dvipng.list" || true
    [ -s "$work/dvipng.list" ] || fail "dvipng read no PK font"
    while read -r font; do
        [ "$(pk_resolution "$font")" -eq 440 ] || fail "dvipng drew $font, of $(pk_resolution "$font") dpi"
    done <"$work/dvipng.list"
}

latin_modern='\documentclass{article}
\usepackage{fontspec}
\begin{document}
``Quoted'"''"' -- and --- dashes, ff fi fl ligatures.
\end{document}'
system_font_by_file='\documentclass{article}
\usepackage{fontspec}
\setmainfont{DejaVuSerif.ttf}
\begin{document}
A system TrueType font by file name.
\end{document}'
system_font_by_name='\documentclass{article}
\usepackage{fontspec}
\setmainfont{DejaVu Serif}
\begin{document}
A system TrueType font by its name.
\end{document}'
fontspec_documents() {
    both lm.tex "$latin_modern"
    if [ -f /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf ]; then
        both byfile.tex "$system_font_by_file"
        both byname.tex "$system_font_by_name"
        echo lm byfile byname
    else
        echo lm
    fi
}

xelatex_road() {
    needs xelatex xdvipdfmx
    local doc
    for doc in $(fontspec_documents); do
        run_both "$doc.out" xelatex -interaction=nonstopmode "$doc.tex"
        nothing_missed "$doc.out" "$doc.log"
        same_pdf "$doc.pdf"
    done
}

lualatex_road() {
    needs lualatex dvilualatex
    local doc
    for doc in $(fontspec_documents); do
        run_both "$doc.out" lualatex -interaction=nonstopmode "$doc.tex"
        nothing_missed "$doc.out"
        same_pdf "$doc.pdf"
    done
    both dvi.tex '\documentclass{article}\begin{document}DVI from Lua\TeX.\end{document}'
    run_both dvi.out dvilualatex -interaction=nonstopmode dvi.tex
    cmp -s <(tail -c +50 "$work/ours/dvi.dvi") <(tail -c +50 "$work/alone/dvi.dvi") ||
        fail "dvilualatex's DVI differs from TeX Live's own"
    if command -v optex >/dev/null; then
        both op.tex '\fontfam[lm] Hello from \OpTeX. \bye'
        run_both op.out optex -interaction=nonstopmode op.tex
        same_pdf op.pdf
    fi
}

drivers_road() {
    needs latex dvipdfmx dvips
    [ "$(PATH="$bin:$texlive_path" command -v dvipdfmx)" = "$bin/dvipdfmx" ] ||
        fail "dvipdfmx is not the installation's"
    both story.tex '\documentclass{article}\begin{document}Through the drivers: \textbf{bold}, $x^2$.\end{document}'
    run_both latex.out latex -interaction=nonstopmode story.tex
    run_both dvipdfmx.out dvipdfmx story.dvi
    nothing_missed dvipdfmx.out
    same_pdf story.pdf
    run_both dvips.out dvips -u /dev/null story.dvi -o story.ps
    same_ps story.ps
}

users_road() {
    [ "$(id -u)" -eq 0 ] || skip "a user who is not root can only be taken by root"
    needs lualatex xelatex setpriv
    local user=nobody
    id "$user" >/dev/null 2>&1 || skip "no account $user"
    local home=$work/user-home doc=$work/user-doc
    mkdir -p "$home" "$doc" "$work/user-tmp"
    printf '%s\n' "$latin_modern" >"$doc/lm.tex"
    chown -R "$user" "$home" "$doc" "$work/user-tmp"
    chmod go+rx "$work" "$work/home"
    local engine run
    for engine in lualatex xelatex; do
        # The user's first run of an engine makes the format it needs, and
        # succeeds as every later one does.
        for run in 1 2; do
            (cd "$doc" && setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
                env HOME="$home" TMPDIR="$work/user-tmp" PATH="$bin:$texlive_path" \
                "$engine" -interaction=nonstopmode lm.tex >"$doc/$engine.$run" 2>&1) ||
                fail "$engine as $user, run $run: $(tail -n 20 "$doc/$engine.$run")"
            ! grep -i 'no writeable' "$doc/$engine.$run" || fail "$engine as $user: no cache of its own"
            grep -q 'Output written on lm.pdf' "$doc/$engine.$run" ||
                fail "$engine as $user, run $run: $(tail -n 20 "$doc/$engine.$run")"
        done
    done
    [ -d "$home/.cache/orlith/texlive/luatex-cache" ] || fail "LuaTeX's cache is not the user's own"
}

own_fonts_road() {
    both lm.tex '\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{lmodern}
\begin{document}
Latin Modern in T1: \textbf{bold}, \textit{italic}, \textsf{sans}.
\end{document}'
    run_both lm.out pdflatex -interaction=nonstopmode lm.tex
    ! grep -E 'making ec-lm|METAFONT failed' "$work/ours/lm.out" ||
        fail "a generator was started for a font without a METAFONT source"
    same_pdf lm.pdf
}

documents_road() {
    needs latexmk biber bibtex makeindex
    both refs.bib '@book{knuth, author = {Donald E. Knuth}, title = {The {\TeX}book},
  publisher = {Addison-Wesley}, year = {1984}}'
    both biber.tex '\documentclass{article}
\usepackage[backend=biber]{biblatex}
\addbibresource{refs.bib}
\begin{document}
As in \cite{knuth}.
\printbibliography
\end{document}'
    both bibtex.tex '\documentclass{article}
\usepackage{makeidx}
\makeindex
\begin{document}
As in \cite{knuth}.\index{Knuth}\index{\TeX}
\bibliographystyle{plain}
\bibliography{refs}
\printindex
\end{document}'
    run_both biber.out latexmk -pdf -interaction=nonstopmode biber.tex
    same_pdf biber.pdf
    grep -q 'Knuth' "$work/ours/biber.bbl" || fail "biber wrote no entry"
    run_both bibtex.out latexmk -pdf -interaction=nonstopmode bibtex.tex
    [ -s "$work/ours/bibtex.ind" ] || fail "makeindex wrote no index"
    same_pdf bibtex.pdf
}

tools_road() {
    local program
    for program in pdfetex texlua bibtex8 bibtexu extractbb mendex upmendex tftopl pltotf vftovp vptovf; do
        needs "$program"
        [ "$(readlink "$bin/$program")" = orlith-texlive ] || fail "$program is not linked to the launcher"
    done
    both plain.tex 'Plain \TeX, $x^2$. \bye'
    run_both pdfetex.out pdfetex -interaction=batchmode plain.tex
    same_pdf plain.pdf
    both refs.bib '@book{k, author = {D. Knuth}, title = {T}, publisher = {P}, year = 1984}'
    both cite.aux '\citation{k}
\bibstyle{plain}
\bibdata{refs}'
    both words.idx '\indexentry{beta}{1}
\indexentry{alpha}{2}'
    for program in bibtex8 bibtexu mendex upmendex; do
        case $program in *mendex) file=words ;; *) file=cite ;; esac
        run_both "$program.out" "$program" "$file"
        local made=$file.bbl
        [ "$file" = words ] && made=words.ind
        cmp -s "$work/ours/$made" "$work/alone/$made" || fail "$program's $made differs from TeX Live's own"
    done
    # The font tools, a metric and a virtual font there and back.
    run_both tftopl.out tftopl cmr10 cmr10.pl
    run_both pltotf.out pltotf cmr10.pl again.tfm
    run_both vftovp.out vftovp ptmr7t.vf ptmr7t.tfm ptmr7t.vpl
    run_both vptovf.out vptovf ptmr7t.vpl again.vf again7t.tfm
    local file
    for file in cmr10.pl again.tfm ptmr7t.vpl again.vf again7t.tfm; do
        cmp -s "$work/ours/$file" "$work/alone/$file" || fail "$file differs from TeX Live's own"
    done
    # texlua's own look-up, and extractbb of a PDF (without its date).
    both find.lua "kpse.set_program_name('luatex') print(kpse.find_file('article.cls'))"
    run_both texlua.out texlua find.lua
    [ "$(readlink -f "$(cat "$work/ours/texlua.out")")" = "$(readlink -f "$(cat "$work/alone/texlua.out")")" ] ||
        fail "texlua finds $(cat "$work/ours/texlua.out"), TeX Live alone $(cat "$work/alone/texlua.out")"
    run_both extractbb.out extractbb -x plain.pdf
    cmp -s <(grep -v CreationDate "$work/ours/plain.xbb") <(grep -v CreationDate "$work/alone/plain.xbb") ||
        fail "plain.xbb differs from TeX Live's own"
}

database_road() {
    needs strace latex dvips dvipng dvipdfmx xelatex lualatex bibtex makeindex
    sed 's/^debug=false$/debug=true/' "$ORLITH_CONFIG" >"$work/debug.ini"
    local doc=$work/ours
    printf '%s\n' '@book{k, author = {D. Knuth}, title = {T}, publisher = {P}, year = 1984}' >"$doc/refs.bib"
    printf '%s\n' '\documentclass{article}\usepackage{makeidx}\makeindex\begin{document}' \
        'Text\index{text} \cite{k}.\bibliographystyle{plain}\bibliography{refs}\printindex\end{document}' \
        >"$doc/story.tex"
    printf '%s\n' "$latin_modern" >"$doc/lm.tex"
    ours lualatex -interaction=nonstopmode lm.tex >"$work/first.out" 2>&1 ||
        fail "lualatex's first run: $(tail -n 20 "$work/first.out")"
    local step
    while IFS= read -r step; do
        [ -n "$step" ] || continue
        # The leak checker of a sanitizer build cannot work under strace.
        (cd "$doc" && ORLITH_CONFIG=$work/debug.ini PATH="$bin:$texlive_path" \
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            strace -f -qq -e trace=openat,open -o "$work/step.trace" sh -c "$step" \
            >"$work/step.out" 2>"$work/step.err") || fail "$step: $(tail -n 20 "$work/step.out" "$work/step.err")"
        ! grep 'ls-R' "$work/step.trace" || fail "$step opened an ls-R file"
        ! grep 'goes to kpathsea' "$work/step.err" | sort | uniq -c ||
            fail "$step handed look-ups to TeX Live's path library"
    done <<'STEPS'
pdflatex -interaction=nonstopmode story.tex
bibtex story
makeindex story
latex -interaction=nonstopmode story.tex
dvips -o story.ps story.dvi
dvipng -D 110 -o story.png story.dvi
dvipdfmx story.dvi
xelatex -interaction=nonstopmode lm.tex
lualatex -interaction=nonstopmode lm.tex
kpsewhich article.cls cmr10.tfm plain.bst gind.ist texdoc.tlu nosuch.sty; true
STEPS
}

case $case_name in
glyphs) glyphs ;;
database) database_road ;;
xelatex) xelatex_road ;;
lualatex) lualatex_road ;;
drivers) drivers_road ;;
users) users_road ;;
own-fonts) own_fonts_road ;;
documents) documents_road ;;
tools) tools_road ;;
*) fail "unknown case $case_name" ;;
esac
echo "passed: $case_name"
