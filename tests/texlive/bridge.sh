#!/usr/bin/env bash
# bridge.sh BUILD_DIR WORK_DIR CASE - TeX Live's real programs on a fresh
# installation, through the names a user types.  CASE:
#   road      latex, dvips and dvipng of a document whose format and fonts
#             are all missing: our generators make them, the programs use
#             them (their recorder list and font reports say so); a second
#             run makes nothing
#   parallel  16 documents at once (xargs -P16) needing the same six missing
#             fonts, TFM and PK at 600 dpi: all succeed, each font is made
#             once and is the one a single run makes, no workspace is left
#   bad       a font with no METAFONT source; a store named relative to the
#             user's directory; stores lacking a value the bridge needs
#   launchers a second installation's bin directory on PATH, copies of a
#             launcher and of a wrapper under TeX Live's names: every
#             launcher passes over the others to TeX Live's program, one that
#             finds none says so, and a launcher started in TeX Live's place
#             by a launcher for the same program refuses; the huge page
#             tunable asked for unless the user's GLIBC_TUNABLES names it
#   home      '~' in the store's search paths means one thing to the launcher
#             (TeX Live's programs) and to the library (orlith-find)
#   hooks     what the hooks take and refuse: the magnifications TeX Live
#             passes to mktexpk, the "M" line of ~/.dvipsrc in either form,
#             a store value given twice, and no fallback format made after a
#             format that could not be made
#   labels    MetaPost labels typeset by LaTeX (verbatimtex %&latex), through
#             mpost and through kilnlabel; kilnlabel stopped by SIGTERM while
#             mptotex's MetaPost runs on a source that never ends
#   texlive-fonts
#             a root set up to use TeX Live's fonts (the default): TeX
#             Live's own metrics are found and used, none is made
#   recoverable
#             fonts that METAFONT writes after a recoverable error
#             (ecit0800: "Strange path") are kept with a warning; LaTeX's
#             fontsmpl in family cmtt gives all 23 pages
#   kinds     a table of kinds and name forms (with suffix, without, with a
#             directory part, absolute, ./, missing with and without
#             must_exist) answered through the installation and by TeX Live
#             alone: the same files; a miss lists no directory unless the
#             file must exist; no ls-R is read; the debug switch's lines
#   user      the user's own search paths (TEXINPUTS with its empty element,
#             // and a per-program form, BIBINPUTS, a path without the
#             default), kinds the front leaves to TeX Live's path library,
#             every name tried at each directory: the same answers as TeX
#             Live alone; a document built with them; a program the launcher
#             does not start, started by one, finds TeX Live's files; TEX and
#             --first as the user gave them
#   names     names as TeX Live finds them: a relative name longer than
#             the library's path buffer, a name with a dot that is not its
#             kind's suffix (report.v2 is report.v2.tex), and the fallback to
#             a name that differs only in case where the disk is searched,
#             never in TeX Live's trees: the same answers as TeX Live alone,
#             and a document that inputs each; orlith-find's names alike
#   documents a BibTeX and makeindex document with pdflatex, whose format is
#             made from fmtutil.cnf; its PDF equals TeX Live's own run's;
#             under strace no ls-R is opened and no TeX Live mktex script
#             runs; a Latin Modern document where lmodern is installed
#   local-tree a package added to TEXMFLOCAL by hand and registered with
#             TeX Live's mktexlsr: found before orlith-mkfndb runs, from the
#             database after it
#   formats   the formats Kilndump makes for each engine are stored
#             uncompressed and load as TeX Live's compressed ones do (the
#             same output); a compressed one made elsewhere is still read; a
#             damaged one fails the making; a stopped making stops the engine
# The other cases set the root up with --own-fonts: every font is made.
# The root directory has blanks in its name.  Exit 77 (skipped) when
# Debian's TeX Live programs are not installed.
set -euo pipefail
build=$1
work=$2
case_name=$3
for p in mf-nowin gftopk pdftex tex mpost kpsewhich dvips dvitype dvipng; do
    command -v "$p" >/dev/null || { echo "skipped: $p is not installed"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"
root="$work/root with blanks"
bin=$root/orlith/bin
export ORLITH_CONFIG=$work/orlith.ini HOME=$work/home TMPDIR=$work/tmp
unset HOMEDRIVE HOMEPATH TEXMFVAR TEXMFCACHE TEXINPUTS TFMFONTS PKFONTS || true
# METAFONT dates its GF files, and so the PK files: a fixed date makes a
# font made in the race comparable with one made alone.
export SOURCE_DATE_EPOCH=1000000000 FORCE_SOURCE_DATE=1

fail() { echo "FAILED: $*" >&2; exit 1; }

# A fresh root that makes every font itself, but for the case of TeX Live's
# own fonts.
setup_options=(--own-fonts)
case $case_name in texlive-fonts | kinds | user | names | documents | formats | local-tree) setup_options=() ;; esac
# The local case's own TEXMFLOCAL, which the administrator fills later.
if [ "$case_name" = local-tree ]; then
    command -v mktexlsr >/dev/null || { echo "skipped: mktexlsr is not installed"; exit 77; }
    export TEXMFLOCAL=$work/local
    mkdir -p "$TEXMFLOCAL"
    mktexlsr "$TEXMFLOCAL" >/dev/null 2>&1
fi
cmake --install "$build" --prefix "$root" >/dev/null
"$bin/orlith-setup" "${setup_options[@]}" "$root" >"$work/setup.out" ||
    fail "orlith-setup: $(cat "$work/setup.out")"
texlive_alone=$PATH # TeX Live's own programs
export PATH="$bin:$PATH"

# Every path in the list named by the first argument lies below the second.
all_below() { # all_below FILE PREFIX WHAT
    local outside
    outside=$(grep -v -F -- "$2" "$1" || true)
    [ -z "$outside" ] || fail "$3 outside $2: $outside"
}
no_workspaces() {
    [ -z "$(ls -A "$TMPDIR")" ] || fail "workspaces left in $TMPDIR: $(ls "$TMPDIR")"
}
# Nothing of TeX Live's own making: no font cache in the home directory.
no_texlive_cache() {
    [ -z "$(find "$HOME" -maxdepth 1 -name '.texlive*' -print -quit)" ] ||
        fail "TeX Live wrote its own cache into $HOME"
}
snapshot() { (cd "$root/var" && find . -type f -printf '%p %s %T@\n' | sort) | md5sum; }

road() {
    # The fresh root has no font metric of its own and TeX Live's are not
    # on its path.
    [ -z "$(orlith-texlive kpsewhich -no-mktex=tfm cmr10.tfm || true)" ] ||
        fail "a fresh root finds cmr10.tfm"
    local doc=$work/doc
    mkdir -p "$doc"
    cat >"$doc/story.tex" <<'TEX'
\documentclass{article}
\begin{document}
\section*{One road}
Made on demand: $e^{i\pi} + 1 = 0$, \textbf{bold} and \textit{italic}.
\end{document}
TEX
    run_all() { # run_all TAG: latex, dvips, dvipng, their outputs kept
        (cd "$doc" &&
            latex -recorder -interaction=nonstopmode story.tex >"$work/latex.$1" 2>&1 &&
            dvips -u /dev/null story.dvi -o story.ps >"$work/dvips.$1" 2>&1 &&
            dvipng -d 4 --freetype0 -D 110 -o story.png story.dvi >"$work/dvipng.$1" 2>&1) ||
            fail "the $1 run failed: $(tail -n 20 "$work"/*."$1")"
    }
    run_all first
    # latex read the format and every metric from the generated directories.
    grep -E '^INPUT .*\.(tfm|fmt)$' "$doc/story.fls" | sed 's/^INPUT //' | sort -u >"$work/engine.list"
    [ -s "$work/engine.list" ] || fail "the recorder list names no TFM or format file"
    all_below "$work/engine.list" "$root/var/" "the engine opened"
    grep -q "/var/fmt/latex.fmt" "$work/engine.list" || fail "latex.fmt not read from var/fmt"
    grep -q "orlith-kpathsea: making latex.fmt with Kilndump" "$work/latex.first" ||
        fail "the format was not made on demand"
    grep -q "orlith-kpathsea: making cmr10.tfm with Kilnmetric" "$work/latex.first" ||
        fail "cmr10.tfm was not made on demand"
    # dvips drew with PK fonts made for its mode (from config.ps), 600 dpi and
    # the magnified sizes of the heading.
    grep -o '<[^<>]*\.pk>' "$work/dvips.first" | tr -d '<>' >"$work/dvips.list"
    [ -s "$work/dvips.list" ] || fail "dvips names no PK font"
    all_below "$work/dvips.list" "$root/var/pk/ljfour/dpi" "dvips read PK fonts"
    grep -q "orlith-kpathsea: making cmr10 at 600 dpi for ljfour with Kilnglyph" "$work/dvips.first" ||
        fail "dvips made no PK font"
    # dvipng drew with PK fonts made for its own resolution.
    sed -n "s/^ *OPEN FONT:[[:space:]]*'\(.*\)'$/\1/p" "$work/dvipng.first" >"$work/dvipng.list"
    [ -s "$work/dvipng.list" ] || fail "dvipng opened no font"
    all_below "$work/dvipng.list" "$root/var/pk/" "dvipng read fonts"
    [ "$(head -c 4 "$doc/story.png" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "no PNG"
    no_workspaces
    no_texlive_cache

    # MetaPost through the installation typesets its labels with the
    # installation's TeX; METAFONT reads the store's sources.
    printf '%s\n' 'beginfig(1); draw (0,0)--(50,0); label.top(btex $x_1$ etex, (25,0)); endfig;' end \
        >"$doc/figure.mp"
    (cd "$doc" && mpost -interaction=batchmode figure.mp >"$work/mpost.out" 2>&1) ||
        fail "mpost: $(cat "$work/mpost.out")"
    [ -s "$doc/figure.1" ] || fail "mpost wrote no figure"
    (cd "$doc" && mf '\mode:=ljfour; batchmode; input cmtt10' </dev/null >"$work/mf.out" 2>&1) ||
        fail "mf: $(cat "$work/mf.out")"
    [ -s "$doc/cmtt10.600gf" ] || fail "mf wrote no GF file"

    # Once made, everything is found: a second run makes nothing.
    local before
    before=$(snapshot)
    run_all second
    ! grep -h "kpathsea: Running\|orlith-kpathsea: making" "$work"/*.second ||
        fail "the second run made files"
    [ "$(snapshot)" = "$before" ] || fail "the second run changed the generated files"
    no_workspaces
}

parallel() {
    # The format first (it loads fonts of its own), so that the race is
    # about the document's six fonts alone.
    Kilndump --quiet latex >/dev/null || fail "Kilndump latex"
    # Every METAFONT run of the race is counted: each missing file is made
    # once, however many documents ask for it.
    mv "$bin/virmf" "$bin/virmf.counted"
    printf '#!/bin/sh\necho "$*" >>"%s"\nexec "${0%%/*}/virmf.counted" "$@"\n' \
        "$work/virmf.runs" >"$bin/virmf"
    chmod 0755 "$bin/virmf"
    local fonts="cmss10 cmtt10 cmsl10 cmbx10 cmti10 cmcsc10"
    for font in $fonts; do
        [ ! -e "$root/var/tfm/$font.tfm" ] || fail "$font.tfm exists before the race"
    done
    local i
    for i in $(seq 1 16); do
        mkdir -p "$work/doc$i"
        {
            echo '\documentclass{article}\pagestyle{empty}\begin{document}'
            for font in $fonts; do echo "\\font\\f=$font \\f The same six fonts, $font.\\par"; done
            echo '\end{document}'
        } >"$work/doc$i/doc.tex"
    done
    seq 1 16 | xargs -P16 -I{} sh -c \
        'cd "$1/doc$2" && latex -interaction=batchmode doc.tex >latex.out 2>&1 &&
         dvips -u /dev/null doc.dvi -o doc.ps >dvips.out 2>&1 && echo ok >status' \
        sh "$work" {} || true
    for i in $(seq 1 16); do
        [ -f "$work/doc$i/status" ] || fail "document $i failed: $(tail -n 20 "$work/doc$i"/*.out)"
    done
    local metafont_runs
    metafont_runs=$(wc -l <"$work/virmf.runs")
    # Six metrics and six PK fonts.
    [ "$metafont_runs" -eq 12 ] || fail "$metafont_runs METAFONT runs for 12 files"
    # One file per font in each destination, the same bytes as a single run.
    mkdir -p "$work/alone"
    [ "$(ls "$root/var/pk/ljfour/dpi600" | sort | tr '\n' ' ')" = \
        "$(for f in $fonts; do echo "$f.pk"; done | sort | tr '\n' ' ')" ] ||
        fail "the PK directory holds $(ls "$root/var/pk/ljfour/dpi600")"
    for font in $fonts; do
        Kilnmetric --quiet -D "$work/alone" "$font" >/dev/null
        Kilnglyph --quiet -D "$work/alone" "$font" 600 600 1+0/600 ljfour >/dev/null
        cmp -s "$root/var/tfm/$font.tfm" "$work/alone/$font.tfm" || fail "$font.tfm differs"
        cmp -s "$root/var/pk/ljfour/dpi600/$font.pk" "$work/alone/$font.pk" || fail "$font.pk differs"
    done
    for i in $(seq 1 16); do
        grep -o '<[^<>]*\.pk>' "$work/doc$i/dvips.out" | tr -d '<>' >"$work/doc$i/pk.list" || true
        all_below "$work/doc$i/pk.list" "$root/var/pk/ljfour/dpi600/" "document $i used fonts"
    done
    no_workspaces
    no_texlive_cache
}

bad() {
    local doc=$work/doc
    mkdir -p "$doc"
    # A font with no METAFONT source: TeX's message and the generator's,
    # a failed run, nothing left half made.
    printf '%s\n' '\font\x=nosuchfont10 \x text \bye' >"$doc/missing.tex"
    local status=0
    (cd "$doc" && tex -interaction=nonstopmode missing.tex >"$work/missing.out" 2>&1) || status=$?
    [ "$status" -ne 0 ] || fail "tex succeeded without nosuchfont10"
    grep -q 'Font \\x=nosuchfont10 not loadable: Metric (TFM) file not found' "$work/missing.out" ||
        fail "no message from TeX: $(cat "$work/missing.out")"
    grep -q 'METAFONT failed for some reason on nosuchfont10' "$work/missing.out" ||
        fail "no message from Kilnmetric: $(cat "$work/missing.out")"
    [ -z "$(find "$root/var" -name 'nosuchfont10*' -print)" ] || fail "a half-made nosuchfont10"
    no_workspaces
    no_texlive_cache

    # A store named relative to the user's directory still reaches the
    # generators, which work in a directory of their own.
    printf '%s\n' '\font\y=cmvtt10 \y text \bye' >"$doc/relative.tex"
    (cd "$doc" && ORLITH_CONFIG=../orlith.ini tex -interaction=batchmode relative.tex \
        >"$work/relative.out" 2>&1) || fail "a relative ORLITH_CONFIG: $(cat "$work/relative.out")"
    [ -s "$root/var/tfm/cmvtt10.tfm" ] || fail "cmvtt10.tfm was not made"

    # A store lacking a value the bridge needs: one message naming the value
    # and the store, and nothing runs.
    local section name capacity
    while IFS='|' read -r section name capacity; do
        awk -v section="[$section]" -v name="$name=" '
            /^\[/ { inside = ($0 == section) }
            !(inside && index($0, name) == 1)' "$ORLITH_CONFIG" >"$work/lacking.ini"
        ! cmp -s "$ORLITH_CONFIG" "$work/lacking.ini" || fail "[$section] $name was not in the store"
        status=0
        (cd "$doc" && ORLITH_CONFIG=$work/lacking.ini tex story >"$work/lacking.out" 2>&1) ||
            status=$?
        [ "$status" -eq 1 ] || fail "without [$section] $name: status $status"
        [ "$(cat "$work/lacking.out")" = "orlith-texlive: the configuration store $work/lacking.ini has no value \"$name\" in section \"$section\" (or one of $capacity characters or more); orlith-setup ROOT writes it" ] ||
            fail "without [$section] $name: $(cat "$work/lacking.out")"
        [ ! -e "$doc/story.log" ] || fail "without [$section] $name, TeX ran"
    done <<'VALUES'
Orlith|Root Directory|260
TeX|Input Dirs|2048
TeX|Format Dirs|2048
TeX|Font Metric Temp Dir|260
MetaPost|Input Dirs|2048
VALUES
}

launchers() {
    local other="$work/other root"
    cmake --install "$build" --prefix "$other" >/dev/null
    ORLITH_CONFIG=$work/other.ini "$other/orlith/bin/orlith-setup" "$other" >"$work/other.out" ||
        fail "orlith-setup of a second root: $(cat "$work/other.out")"
    mkdir -p "$work/copies"
    cp "$bin/orlith-texlive" "$work/copies/dvips"
    cp "$bin/tex" "$work/copies/tex"
    ln -s "$other/orlith/bin" "$work/bin-link" # a bin directory under another name
    local texlive timeout_program
    texlive=$(dirname "$(PATH=$texlive_alone command -v kpsewhich)") # TeX Live's own programs
    timeout_program=$(command -v timeout)
    # PATH | command (run by sh) | status | what its output begins with.  The
    # second installation comes first, as set up later.
    local search command expected text out status
    while IFS='|' read -r search command expected text; do
        status=0
        out=$(cd "$work" && PATH=$search ORLITH_CONFIG=$work/other.ini \
            "$timeout_program" 60 /bin/sh -c "$command" 2>&1) || status=$?
        [ "$status" -eq "$expected" ] && [ "${out#"$text"}" != "$out" ] ||
            fail "PATH=$search $command: status $status, $out"
    done <<LAUNCHES
$other/orlith/bin:$bin:$texlive:/bin|dvips --version|0|This is dvips
$bin:$other/orlith/bin:$texlive:/bin|dvips --version|0|This is dvips
$other/orlith/bin:$work/copies:$texlive:/bin|dvips --version|0|This is dvips
$other/orlith/bin:$work/copies:$texlive:/bin|tex --version|0|TeX 3
$other/orlith/bin:$bin|'$other/orlith/bin/dvips' --version|1|dvips: dvips is not installed: no TeX Live program of that name along PATH (outside $other/orlith/bin/, and passing over the launchers of other installations)
$other/orlith/bin:$texlive:/bin|ORLITH_TEXLIVE_LAUNCHED="\$\$ dvips" exec dvips --version|1|dvips: a launcher started this launcher in place of TeX Live's dvips, which would loop
$other/orlith/bin:$texlive:/bin|ORLITH_TEXLIVE_LAUNCHED="\$\$ tex" exec dvips --version|0|This is dvips
$work/bin-link:$texlive:/bin|orlith-texlive printenv PATH|0|$other/orlith/bin:$texlive:/bin
$other/orlith/bin:$texlive:/bin|echo "[\$(env -u GLIBC_TUNABLES orlith-texlive printenv GLIBC_TUNABLES)]"|0|[glibc.malloc.hugetlb=1]
$other/orlith/bin:$texlive:/bin|echo "[\$(GLIBC_TUNABLES=glibc.malloc.hugetlb=0 orlith-texlive printenv GLIBC_TUNABLES)]"|0|[glibc.malloc.hugetlb=0]
$other/orlith/bin:$texlive:/bin|GLIBC_TUNABLES=glibc.mem.tagging=0 orlith-texlive printenv GLIBC_TUNABLES|0|glibc.mem.tagging=0:glibc.malloc.hugetlb=1
LAUNCHES
}

home() {
    mkdir -p "$HOME/texmf" "$work/doc"
    printf '%%\n' >"$HOME/a.tex"
    printf '%%\n' >"$HOME/texmf/b.tex"
    cp "$ORLITH_CONFIG" "$work/home.ini"
    ORLITH_CONFIG=$work/home.ini orlith-config set TeX "Input Dirs" '~/texmf;~;~x'
    local variable
    variable=$(cd "$work/doc" && ORLITH_CONFIG=$work/home.ini orlith-texlive \
        kpsewhich -var-value TEXINPUTS)
    [ "$variable" = "$HOME/texmf:$HOME:~x" ] || fail "TEXINPUTS is $variable"
    local element name answer
    for element in '~/texmf' '~'; do
        for name in a.tex b.tex; do
            answer=$(cd "$work/doc" && orlith-find --path "$element" "$name" || true)
            local expected=
            case $element/$name in
            '~/texmf/b.tex') expected=$HOME/texmf/b.tex ;;
            '~/a.tex') expected=$HOME/a.tex ;;
            esac
            [ "$answer" = "$expected" ] || fail "orlith-find --path $element $name: '$answer'"
        done
    done
    [ "$(cd "$work/doc" && ORLITH_CONFIG=$work/home.ini orlith-texlive kpsewhich b.tex)" = \
        "$HOME/texmf/b.tex" ] || fail "TeX Live's programs find no b.tex in ~/texmf"
}

hooks() {
    local doc=$work/doc out status
    mkdir -p "$doc"
    # Magnifications: what TeX Live sends gets past the check (nosuchfont10
    # then fails in Kilnglyph); what is none is refused before anything runs.
    local magnification refused
    while IFS='|' read -r magnification refused; do
        status=0
        out=$(cd "$doc" && mktexpk --mfmode / --bdpi 600 --mag "$magnification" --dpi 600 \
            nosuchfont10 2>&1) || status=$?
        [ "$status" -eq 1 ] || fail "mktexpk --mag $magnification: status $status"
        if [ "$refused" = refused ]; then
            [ "$out" = "mktexpk: the magnification '$magnification' of nosuchfont10 is not a number" ] ||
                fail "mktexpk --mag $magnification: $out"
        else
            case $out in *"is not a number"*) fail "mktexpk --mag $magnification refused: $out" ;; esac
        fi
    done <<'MAGNIFICATIONS'
1+0/600|
1+120/600|
1.2|
2|
magstep(1)|
magstep(-0.5)|
magstep\(1.0\)|
--|refused
-1|refused
--help|refused
1+|refused
1+0/|refused
+1|refused
1.|refused
magstep()|refused
magstep(1|refused
1;2|refused
MAGNIFICATIONS

    # The "M" line with or without a blank after the letter.
    printf 'Mljfour\nD600\n' >"$HOME/.dvipsrc"
    out=$(cd "$doc" && mktexpk --mfmode / --bdpi 600 --mag 1+0/600 --dpi 600 cmr10 2>"$work/mktexpk.err") ||
        fail "mktexpk with Mljfour: $(cat "$work/mktexpk.err")"
    [ "$out" = "$root/var/pk/ljfour/dpi600/cmr10.pk" ] || fail "mktexpk with Mljfour made $out"
    rm -f "$HOME/.dvipsrc"

    # A value given twice: the launcher takes the one the library takes.
    cp "$ORLITH_CONFIG" "$work/twice.ini"
    printf '[TeX]\nInput Dirs=%s\n' "$doc/last" >>"$work/twice.ini"
    [ "$(ORLITH_CONFIG=$work/twice.ini orlith-config get TeX "Input Dirs")" = "$doc/last" ] ||
        fail "orlith-config takes another value"
    [ "$(cd "$doc" && ORLITH_CONFIG=$work/twice.ini orlith-texlive kpsewhich -var-value TEXINPUTS)" = \
        "$doc/last" ] || fail "the launcher takes another value than the library"

    # The fallback format after a failed one is refused at once.
    status=0
    out=$(cd "$doc" && mktexfmt tex-virtex.fmt 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "mktexfmt tex-virtex.fmt: status $status"
    [ "$out" = "mktexfmt: tex-virtex.fmt is what TeX falls back to after a format it could not load; it has no source, so nothing is made (see the error above)" ] ||
        fail "mktexfmt tex-virtex.fmt: $out"
    # latex when latex.fmt cannot be made: one failure, no second build.
    : >"$work/not-a-directory"
    cp "$ORLITH_CONFIG" "$work/broken.ini"
    ORLITH_CONFIG=$work/broken.ini orlith-config set TeX "Format Temp Dir" "$work/not-a-directory/fmt"
    printf '%s\n' '\documentclass{article}\begin{document}x\end{document}' >"$doc/story.tex"
    status=0
    (cd "$doc" && ORLITH_CONFIG=$work/broken.ini timeout 300 latex -interaction=nonstopmode story.tex \
        </dev/null >"$work/latex.out" 2>&1) || status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "latex without its format: status $status"
    ! grep -q "Please type another input file name" "$work/latex.out" ||
        fail "a fallback format was built: $(cat "$work/latex.out")"
    ! grep -q 'initex tex-virtex' "$work/latex.out" ||
        fail "Kilndump ran for tex-virtex: $(cat "$work/latex.out")"
    grep -q '^mktexfmt: tex-virtex.fmt is what TeX falls back to' "$work/latex.out" ||
        fail "no word on the fallback format: $(cat "$work/latex.out")"
}

labels() {
    local doc=$work/doc
    mkdir -p "$doc"
    cat >"$doc/latex.mp" <<'MP'
verbatimtex
%&latex
\documentclass{article}
\begin{document}
etex
beginfig(1); label(btex \textbf{bold} $\alpha$ etex, (0,0)); endfig;
end
MP
    (cd "$doc" && mpost -interaction=batchmode latex.mp >"$work/mpost.out" 2>&1) ||
        fail "mpost with LaTeX labels: $(tail -n 20 "$work/mpost.out")"
    [ -s "$doc/latex.1" ] || fail "mpost wrote no figure"
    grep -q cmbx10 "$doc/latex.mpx" || fail "the labels were not typeset by LaTeX"
    (cd "$doc" && kilnlabel latex.mp made.mpx >"$work/kilnlabel.out" 2>&1) ||
        fail "kilnlabel with LaTeX labels: $(tail -n 20 "$work/kilnlabel.out")"
    grep -q cmbx10 "$doc/made.mpx" || fail "kilnlabel's labels were not typeset by LaTeX"
    no_workspaces

    # A signal to kilnlabel reaches mptotex's MetaPost, which would never end.
    printf '%s\n' 'forever: endfor' 'beginfig(1); label(btex x etex, (0,0)); endfig; end' \
        >"$doc/forever.mp"
    (cd "$doc" && exec kilnlabel forever.mp forever.mpx) >"$work/forever.out" 2>&1 &
    local kilnlabel_pid=$! mpost_pids= i
    mpost_below_tmp() {
        local p
        for p in $(pgrep -x mpost || true); do
            case $(readlink "/proc/$p/cwd" 2>/dev/null) in "$TMPDIR"/*) echo "$p" ;; esac
        done
    }
    for i in $(seq 1 200); do
        mpost_pids=$(mpost_below_tmp)
        [ -z "$mpost_pids" ] || break
        sleep 0.05
    done
    [ -n "$mpost_pids" ] || fail "mptotex's MetaPost never started: $(cat "$work/forever.out")"
    kill -TERM "$kilnlabel_pid"
    for i in $(seq 1 200); do
        kill -0 "$kilnlabel_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$kilnlabel_pid" 2>/dev/null; then
        kill -KILL $mpost_pids "$kilnlabel_pid" 2>/dev/null || true
        fail "kilnlabel did not end within 10 s of SIGTERM"
    fi
    local status=0
    wait "$kilnlabel_pid" || status=$?
    [ "$status" -eq 1 ] || fail "kilnlabel stopped by SIGTERM: status $status"
    grep -q '^kilnlabel: interrupted$' "$work/forever.out" || fail "$(cat "$work/forever.out")"
    [ -z "$(mpost_below_tmp)" ] || fail "MetaPost still runs after kilnlabel ended"
    [ ! -e "$doc/forever.mpx" ] || fail "an MPX file was left"
    no_workspaces
}

texlive_fonts() {
    # TeX Live's trees are reached through their links below the root,
    # where the database lists them.
    local tl
    tl=$root/texlive/texmfdist
    [ "$(readlink -f "$tl")" = "$(readlink -f "$(kpsewhich -var-value TEXMFDIST)")" ] ||
        fail "TEXMFDIST is not linked as $tl"
    [ "$(orlith-texlive kpsewhich -no-mktex=tfm cmr10.tfm)" = "$tl/fonts/tfm/public/cm/cmr10.tfm" ] ||
        fail "cmr10.tfm is not TeX Live's: $(orlith-texlive kpsewhich -no-mktex=tfm cmr10.tfm)"
    local doc=$work/doc
    mkdir -p "$doc"
    printf '%s\n' '\documentclass{article}\begin{document}\Large\textbf{Text}, $x^2$.\end{document}' \
        >"$doc/story.tex"
    (cd "$doc" && latex -recorder -interaction=nonstopmode story.tex >"$work/latex.out" 2>&1) ||
        fail "latex: $(tail -n 20 "$work/latex.out")"
    ! grep -q "Running mktextfm" "$work/latex.out" || fail "a metric was made: $(grep mktextfm "$work/latex.out")"
    { grep -E '^INPUT .*\.tfm$' "$doc/story.fls" || true; } | sed 's/^INPUT //' | sort -u >"$work/engine.list"
    [ -s "$work/engine.list" ] || fail "the recorder list names no TFM file"
    all_below "$work/engine.list" "$tl/fonts/tfm/" "the engine opened"
    [ -z "$(ls -A "$root/var/tfm")" ] || fail "metrics were made: $(ls "$root/var/tfm")"
    no_workspaces
    no_texlive_cache
}

recoverable() {
    [ -n "$(kpsewhich ecit0800.mf 2>/dev/null || true)" ] ||
        { echo "skipped: the EC fonts' METAFONT sources (ecit0800.mf) are not installed"; exit 77; }
    local out
    out=$(Kilnmetric --quiet ecit0800 2>&1 >/dev/null) || fail "Kilnmetric ecit0800: $out"
    [ -s "$root/var/tfm/ecit0800.tfm" ] || fail "ecit0800.tfm was not kept"
    [ "$(printf '%s\n' "$out" | grep -c 'virmf: warning: ecit0800: .*Strange path.*ecit0800.log')" = 1 ] ||
        fail "no one-line warning naming the font and the log: $out"
    local doc=$work/doc
    mkdir -p "$doc"
    (cd "$doc" && echo cmtt | latex fontsmpl >"$work/latex.out" 2>&1) ||
        fail "latex fontsmpl: $(tail -n 20 "$work/latex.out")"
    grep -q 'Output written on fontsmpl.dvi (23 pages' "$doc/fontsmpl.log" ||
        fail "fontsmpl: $(grep 'Output written' "$doc/fontsmpl.log" || tail -n 5 "$doc/fontsmpl.log")"
    no_workspaces
}

# The file an answer names, links resolved; empty for none.
resolved() { [ -z "$1" ] || readlink -f "$1"; }

kinds() {
    local doc=$work/doc
    mkdir -p "$doc"
    printf '%s\n' '% here' >"$doc/local.tex"
    printf '%s\n' '% here' >"$doc/nosuffix"
    local plain
    plain=$(PATH=$texlive_alone kpsewhich plain.tex)
    local rows=0 args ours theirs
    while IFS= read -r args; do
        [ -n "$args" ] || continue
        args=${args//@plain@/$plain}
        eval "set -- $args"
        ours=$(cd "$doc" && orlith-texlive kpsewhich "$@" 2>/dev/null || true)
        theirs=$(cd "$doc" && PATH=$texlive_alone kpsewhich "$@" 2>/dev/null || true)
        [ "$(cd "$doc" && resolved "$ours")" = "$(cd "$doc" && resolved "$theirs")" ] ||
            fail "kpsewhich $args: '$ours' through the installation, '$theirs' on TeX Live alone"
        case $ours in "$root"/* | ./* | /*) ;; "") ;; *) fail "kpsewhich $args: answer '$ours'" ;; esac
        rows=$((rows + 1))
    done <<'ROWS'
article.cls
article
plain
latex/base/article.cls
@plain@
./local.tex
local
nosuch.sty
-must-exist nosuch.sty
cmr10.tfm
-format=tfm cmr10
-no-mktex=tfm -must-exist nosuchfont.tfm
cmr10.mf
-format=mf cmr10
plain.mp
-format=mp plain
pdftex.map
8r.enc
cmr10.pfb
-format='type1 fonts' cmr10
tex.pro
-format='dvips config' config.ps
xampl.bib
-format=bib xampl
plain.bst
gind.ist
-format=ist gind
-engine=metafont mf.base
-format=lua README
-format=tfm nosuffix
-format=vf nosuffix
-format='enc files' nosuffix
-format='opentype fonts' nosuffix
-format=bib nosuffix
-format=lua nosuffix
-format=map nosuffix
-format=bst nosuffix
-format=lua luaotfload-main
-format='opentype fonts' lmroman10-regular
-format='opentype fonts' lmroman10-regular.woff2
-progname=dvipdfmx -format='other text files' dvipdfmx.cfg
-progname=luatex -format='other text files' dvipdfmx.cfg
-format=ofm cmr10
-format=ovf cmr10
-format=afm ptmr8a
-format='misc fonts' tex-text.tec
-format=cnf texmf.cnf
-format=texmfscripts texdoc.tlu
-format=mft plain
-engine=xetex -format=web2c cp227.tcx
ROWS
    # The answers through the installation come from below its root, where
    # the database lists TeX Live's trees.
    [ "$(orlith-texlive kpsewhich article.cls)" = "$root/texlive/texmfdist/tex/latex/base/article.cls" ] ||
        fail "article.cls: $(orlith-texlive kpsewhich article.cls)"
    # A miss lists no directory unless the file must exist, but for the
    # current one (a name that differs only in case, as TeX Live looks for
    # it there) and, once, the links to TeX Live's trees; no ls-R is read.
    local trace=$work/trace
    (cd "$doc" && strace -f -qq -e trace=openat,getdents64 -o "$trace.miss" \
        "$bin/orlith-texlive" kpsewhich nosuch.sty nosuch.tfm >/dev/null 2>&1) || true
    ! grep 'O_DIRECTORY' "$trace.miss" | grep -v -e 'openat(AT_FDCWD, "\.",' -e "\"$root/texlive\"" ||
        fail "a miss listed directories"
    ! grep -q 'ls-R' "$trace.miss" || fail "ls-R was read: $(grep ls-R "$trace.miss")"
    grep -q 'texmf.fndb' "$trace.miss" || fail "the database was not read"
    # A file that must exist is looked for on the disk in the installation's
    # own trees; TeX Live's trees are answered by the database alone, as
    # TeX Live answers them by its ls-R files alone.
    (cd "$doc" && strace -f -qq -e trace=openat,getdents64 -o "$trace.must" \
        "$bin/orlith-texlive" kpsewhich -must-exist -format=vf nosuch >/dev/null 2>&1) || true
    grep -q "openat(AT_FDCWD, \"$root/fonts/vf" "$trace.must" ||
        fail "a file that must exist was not looked for in the installation's trees"
    ! grep -q "openat(AT_FDCWD, \"$root/texlive/[^\"]*\", [^)]*O_DIRECTORY" "$trace.must" ||
        fail "TeX Live's trees were walked: $(grep -c "$root/texlive/" "$trace.must")"

    # Under the debug switch the front says which road each look-up took:
    # a kind the table of kinds has no row for (mft) is answered along TeX
    # Live's own path, its trees read through the database.
    sed 's/^debug=false$/debug=true/' "$ORLITH_CONFIG" >"$work/debug.ini"
    local run
    : >"$work/debug.err"
    for run in article.cls '-format=mft plain'; do
        (cd "$doc" && eval "ORLITH_CONFIG=\$work/debug.ini orlith-texlive kpsewhich $run" \
            >/dev/null 2>>"$work/debug.err") || true
    done
    grep -q "^kpathsea front: article.cls -> $root/texlive/texmfdist/tex/latex/base/article.cls\$" \
        "$work/debug.err" || fail "no debug line for article.cls: $(cat "$work/debug.err")"
    grep -q "^kpathsea front: plain -> $root/texlive/texmfdist/mft/base/plain.mft\$" \
        "$work/debug.err" || fail "no debug line for plain.mft: $(cat "$work/debug.err")"

    # Along trees that the database answers one after the other, a name is
    # the first tree's that holds it, whichever tree the database lists
    # first; a name with a directory part is looked for below each tree.
    mkdir -p "$root/extra/first/in" "$root/extra/second/in" "$root/extra/third/in"
    printf '%%\n' | tee "$root/extra/third/in/both.sty" "$root/extra/second/in/both.sty" \
        "$root/extra/third/in/last.sty" >/dev/null
    "$bin/orlith-mkfndb" --root "$root" || fail "orlith-mkfndb"
    cp "$ORLITH_CONFIG" "$work/trees.ini"
    ORLITH_CONFIG=$work/trees.ini orlith-config set TeX "Input Dirs" \
        "$root/extra/first//;$root/extra/second//;$root/extra/third//"
    local name expected
    while IFS='|' read -r name expected; do
        [ "$(cd "$doc" && ORLITH_CONFIG=$work/trees.ini orlith-texlive kpsewhich "$name")" = \
            "$expected" ] || fail "kpsewhich $name along three trees: not $expected"
    done <<TREES
both.sty|$root/extra/second/in/both.sty
in/both.sty|$root/extra/second/in/both.sty
last.sty|$root/extra/third/in/last.sty
none.sty|
TREES
    # A file the database lists but that is gone leaves the name to the
    # trees after it.
    rm "$root/extra/second/in/both.sty"
    [ "$(cd "$doc" && ORLITH_CONFIG=$work/trees.ini orlith-texlive kpsewhich both.sty)" = \
        "$root/extra/third/in/both.sty" ] || fail "both.sty, gone from the second tree, not found in the third"
}

# same_kpsewhich SETTINGS ARGS [found]: kpsewhich ARGS in the caller's DOC,
# with the environment SETTINGS ("@mine@" standing for the caller's MINE),
# answers through the installation as on TeX Live alone; with "found", TeX
# Live alone must find something.
same_kpsewhich() {
    local settings=${1//@mine@/$mine} args=$2 ours theirs
    ours=$(cd "$doc" && eval "env $settings orlith-texlive kpsewhich $args" 2>/dev/null || true)
    theirs=$(cd "$doc" && eval "env $settings PATH=\$texlive_alone kpsewhich $args" 2>/dev/null || true)
    { [ "${3:-}" != found ] || [ -n "$theirs" ]; } &&
        [ "$(cd "$doc" && resolved "$ours")" = "$(cd "$doc" && resolved "$theirs")" ] ||
        fail "$settings kpsewhich $args: '$ours' through the installation, '$theirs' on TeX Live alone"
}

user() {
    local doc=$work/doc mine=$work/mine
    mkdir -p "$doc" "$mine/styles/deep" "$mine/bib" "$mine/first" "$mine/second"
    printf '%s\n' '\ProvidesPackage{mystyle}' '\newcommand\mine{Mine}' >"$mine/styles/deep/mystyle.sty"
    printf '%s\n' '@book{mine, author = {A. User}, title = {Own}, publisher = {P}, year = 2000}' \
        >"$mine/bib/mine.bib"
    # A name without a suffix in the first directory, the suffixed name in
    # the second: every name is tried at each directory in turn.
    printf '%%\n' >"$mine/first/both"
    printf '%%\n' >"$mine/second/both.tex"
    mkdir -p "$mine/tree/tex/latex/x"
    printf '%%\n' >"$mine/tree/tex/latex/x/intree.sty"
    # ENVIRONMENT | kpsewhich's arguments: the answer through the
    # installation is TeX Live's own.
    local settings args
    while IFS='|' read -r settings args; do
        [ -n "$args" ] || continue
        same_kpsewhich "$settings" "$args"
    done <<'ROWS'
TEXINPUTS=@mine@//:|mystyle.sty
TEXINPUTS=@mine@//:|article.cls
TEXINPUTS=:@mine@//|mystyle.sty
TEXINPUTS=@mine@//|mystyle.sty
TEXINPUTS=@mine@//|article.cls
TEXINPUTS.kpsewhich=@mine@/styles//:|mystyle.sty
TEXINPUTS.kpsewhich=@mine@/styles//: TEXINPUTS=/nonexistent|mystyle.sty
TEXINPUTS=@mine@/first:@mine@/second:|both
TEXINPUTS=@mine@/second:@mine@/first:|both
BIBINPUTS=@mine@/bib:|mine.bib
BIBINPUTS=@mine@/bib:|xampl.bib
TEXINPUTS=~/nowhere//:|article.cls
TEXMFHOME=@mine@/tree|intree.sty
TEXMFHOME=@mine@/tree|article.cls
|-format=afm ptmr8a
|-format=web2c fmtutil.cnf
|texdoc.tlu
ROWS
    # The user's own TeX Live trees, where updmap-user and fmtutil-user
    # write: TeX Live searches them before the home tree and its own.
    local user_var user_config
    user_var=$(PATH=$texlive_alone kpsewhich -var-value TEXMFVAR)
    user_config=$(PATH=$texlive_alone kpsewhich -var-value TEXMFCONFIG)
    mkdir -p "$user_var/fonts/map/pdftex/updmap" "$user_config/tex/latex/conf"
    printf '%%\n' >"$user_var/fonts/map/pdftex/updmap/pdftex.map"
    printf '%%\n' >"$user_config/tex/latex/conf/userconf.sty"
    for args in pdftex.map userconf.sty; do
        same_kpsewhich "" "$args" found
    done
    rm -rf "$user_var" "$user_config"
    # A document with the user's style and database.
    printf '%s\n' '\documentclass{article}\usepackage{mystyle}\begin{document}' \
        '\mine\ \cite{mine}\bibliographystyle{plain}\bibliography{mine}\end{document}' >"$doc/u.tex"
    (cd "$doc" && export TEXINPUTS="$mine//:" BIBINPUTS="$mine/bib:" &&
        pdflatex -interaction=nonstopmode u.tex && bibtex u && pdflatex -interaction=nonstopmode u.tex) \
        >"$work/user.out" 2>&1 || fail "the document with the user's paths: $(tail -n 20 "$work/user.out")"
    grep -q 'User' "$doc/u.bbl" || fail "bibtex found no entry in mine.bib"
    # What a program started through the launcher starts itself, without it:
    # TeX Live's own kpsewhich finds TeX Live's files as on TeX Live alone.
    local child alone
    for args in '-format=web2c fmtutil.cnf' 'article.cls' '-format=lua luaotfload.lua'; do
        child=$(cd "$doc" && orlith-texlive env PATH="$texlive_alone" kpsewhich $args 2>/dev/null || true)
        alone=$(cd "$doc" && PATH=$texlive_alone kpsewhich $args 2>/dev/null || true)
        [ -n "$alone" ] && [ "$(resolved "$child")" = "$(resolved "$alone")" ] ||
            fail "kpsewhich $args started by a launched program: '$child', TeX Live alone: '$alone'"
    done
    # TEX as the user set it; --first puts its directory first.
    [ "$(TEX=mytex orlith-texlive env | sed -n 's/^TEX=//p')" = mytex ] ||
        fail "the launcher set TEX over the user's"
    local value
    value=$(orlith-texlive --first TEXINPUTS="$mine/first" --first BIBINPUTS="$mine/bib" \
        kpsewhich -var-value TEXINPUTS)
    [ "${value%%:*}" = "$mine/first" ] || fail "--first TEXINPUTS: $value"
    [ "$(cd "$doc" && orlith-texlive --first TEXINPUTS="$mine/first" kpsewhich both)" = \
        "$mine/first/both" ] || fail "--first TEXINPUTS: both is not found in $mine/first"

    # A format of the user's own (a document's preamble, dumped) is found in
    # the current directory and along the user's TEXFORMATS, as on TeX Live
    # alone; one in a directory that others may write to is passed over.
    local open=$work/open
    mkdir -p "$mine/fmts" "$open"
    chmod 0777 "$open"
    (cd "$doc" && PATH=$texlive_alone pdftex -ini -interaction=batchmode -jobname=pre '&pdflatex' '\dump') \
        >"$work/pre.out" 2>&1 || fail "dumping the preamble: $(tail -n 20 "$work/pre.out")"
    cp "$doc/pre.fmt" "$mine/fmts/mine.fmt"
    cp "$doc/pre.fmt" "$open/open.fmt"
    while IFS='|' read -r settings args; do
        same_kpsewhich "$settings" "$args" found
    done <<'ROWS'
|-engine=pdftex -format=fmt pre.fmt
TEXFORMATS=@mine@/fmts:|-engine=pdftex -format=fmt mine.fmt
TEXFORMATS=:@mine@/fmts|-engine=pdftex -format=fmt mine.fmt
ROWS
    printf '%s\n' '\documentclass{article}\begin{document}Preamble.\end{document}' >"$doc/p.tex"
    (cd "$doc" && pdflatex -fmt=pre -interaction=nonstopmode p.tex && rm p.pdf &&
        TEXFORMATS="$mine/fmts:" pdflatex -fmt=mine -interaction=nonstopmode p.tex) \
        >"$work/pre.run" 2>&1 || fail "pdflatex with the user's own format: $(tail -n 20 "$work/pre.run")"
    ! grep -q 'making' "$work/pre.run" || fail "the user's own format was made again"
    [ -z "$(cd "$doc" && TEXFORMATS="$open:" orlith-texlive kpsewhich -engine=pdftex -format=fmt open.fmt)" ] ||
        fail "a format in a directory that others may write to is found"

    # A font of the user's own, its METAFONT source beside the document: its
    # metric and glyphs are made from that source, which the generators'
    # METAFONT finds from its workspace, as TeX Live's scripts find it.
    printf '%s\n' 'mode_setup;' 'beginchar("A", 10pt#, 10pt#, 0); fill unitsquare scaled 8pt; endchar;' \
        'end' >"$doc/ownfont.mf"
    printf '%s\n' '\documentclass{article}\begin{document}\font\own=ownfont \own A\end{document}' \
        >"$doc/own.tex"
    (cd "$doc" && pdflatex -interaction=nonstopmode own.tex && latex -interaction=nonstopmode own.tex &&
        dvips -o own.ps own.dvi) >"$work/own.run" 2>&1 ||
        fail "a document with the user's own font: $(tail -n 20 "$work/own.run")"
    ! grep -q -e 'not loadable' -e 'failed' "$work/own.run" ||
        fail "the user's own font was not made: $(grep -e 'not loadable' -e 'failed' "$work/own.run")"
    # Not from a directory that others may write to.
    cp "$doc/ownfont.mf" "$open/openfont.mf"
    ! (cd "$open" && mktextfm openfont) >"$work/open.run" 2>&1 ||
        fail "a font was made from a source in a directory that others may write to"
}

# A package an administrator adds to TEXMFLOCAL after the installation was
# set up, registered with TeX Live's mktexlsr as TeX Live asks: found as on
# TeX Live alone before orlith-mkfndb runs, from the database after it.
# TeX Live's listing written again with the same content (as TeX Live's
# own package triggers write it) is no reason to read it.
local-tree() {
    local doc=$work/doc ours theirs round
    mkdir -p "$doc" "$TEXMFLOCAL/tex/latex/localpkg"
    printf '%s\n' '\ProvidesPackage{localpkg}\def\localthing{Local}' \
        >"$TEXMFLOCAL/tex/latex/localpkg/localpkg.sty"
    mktexlsr "$TEXMFLOCAL" >/dev/null 2>&1
    ours=$(cd "$doc" && orlith-texlive kpsewhich localpkg.sty || true)
    theirs=$(cd "$doc" && PATH=$texlive_alone kpsewhich localpkg.sty || true)
    [ -n "$theirs" ] && [ "$(resolved "$ours")" = "$(resolved "$theirs")" ] ||
        fail "kpsewhich localpkg.sty: '$ours' through the installation, '$theirs' on TeX Live alone"
    printf '%s\n' '\documentclass{article}\usepackage{localpkg}\begin{document}\localthing\end{document}' \
        >"$doc/l.tex"
    (cd "$doc" && pdflatex -interaction=nonstopmode l.tex) >"$work/l.out" 2>&1 ||
        fail "a document with the local package: $(tail -n 20 "$work/l.out")"
    orlith-mkfndb >/dev/null
    for round in made listed-again; do
        [ "$round" = listed-again ] && mktexlsr "$TEXMFLOCAL" >/dev/null 2>&1
        ours=$(cd "$doc" && strace -f -qq -e trace=openat -o "$work/$round.trace" \
            orlith-texlive kpsewhich localpkg.sty nosuch.sty || true)
        [ "$(resolved "$ours")" = "$(resolved "$theirs")" ] ||
            fail "kpsewhich localpkg.sty after orlith-mkfndb ($round): '$ours'"
        ! grep -q 'ls-R' "$work/$round.trace" || fail "ls-R was read after orlith-mkfndb ($round)"
    done
}

names() {
    local doc=$work/doc mine=$work/mine long
    # 71 directories deep: with the suffix, 295 characters.
    long=$(printf 'd%02d/' $(seq 0 70))f300
    mkdir -p "$doc/${long%/*}" "$mine/Sub/deep" "$mine/Sub/${long%/*}" "$work/other"
    printf '%s\n' '\def\long{long}' >"$doc/$long.tex"
    printf '%%\n' >"$mine/Sub/$long.tex"
    printf '%s\n' '\def\versioned{v2}' >"$doc/report.v2.tex"
    printf '%s\n' '\def\chapter{folded}' >"$doc/chapter.tex"
    printf '%%\n' >"$doc/FOO"
    printf '%%\n' >"$doc/foo.tex"
    printf '%%\n' >"$mine/Sub/deep/Qux.TEX"
    printf '%%\n' >"$work/other/bar.tex"
    printf '%%\n' >"$mine/Bar.Tex"
    # ENVIRONMENT | kpsewhich's arguments: the answer through the
    # installation is TeX Live's own.
    local settings args ours theirs
    while IFS='|' read -r settings args; do
        [ -n "$args" ] || continue
        settings=${settings//@mine@/$mine}
        settings=${settings//@other@/$work/other}
        args=${args//@long@/$long}
        ours=$(cd "$doc" && eval "env $settings orlith-texlive kpsewhich $args" 2>/dev/null || true)
        theirs=$(cd "$doc" && eval "env $settings PATH=\$texlive_alone kpsewhich $args" 2>/dev/null || true)
        [ "$ours" = "$theirs" ] ||
            fail "$settings kpsewhich $args: '$ours' through the installation, '$theirs' on TeX Live alone"
    done <<'ROWS'
|@long@
|@long@.tex
|-must-exist @long@
|./@long@
|d00/@long@
TEXINPUTS=@mine@//:|Sub/@long@
|report.v2
|report.v2.tex
|Chapter
|CHAPTER.TEX
|./Chapter
|./FOO
|FOO
|Article.cls
|-must-exist ARTICLE.CLS
TEXINPUTS=@mine@//:|qux
TEXINPUTS=@mine@//:|deep/qux
TEXINPUTS=@mine@//:|Deep/qux
TEXINPUTS=@mine@:@other@:|bar.tex
TEXINPUTS=@other@:@mine@:|BAR
ROWS
    # A document that inputs each of them.
    printf '%s\n' "\\input{$long}\\input{report.v2}\\input{Chapter}" \
        '\message{[\long][\versioned][\chapter]}\end' >"$doc/names.tex"
    (cd "$doc" && tex -interaction=nonstopmode names.tex >"$work/names.out" 2>&1) ||
        fail "a document with the names: $(tail -n 20 "$work/names.out")"
    grep -q '\[long\]\[v2\]\[folded\]' "$work/names.out" || fail "names: $(cat "$work/names.out")"
    # orlith-find takes names as TeX programs do.
    [ "$(cd "$doc" && resolved "$(orlith-find report.v2)")" = "$doc/report.v2.tex" ] ||
        fail "orlith-find report.v2: $(cd "$doc" && orlith-find report.v2 2>&1)"
}

documents() {
    local doc=$work/doc alone=$work/alone
    mkdir -p "$doc" "$alone"
    cat >"$doc/refs.bib" <<'BIB'
@book{knuth84, author = {Donald E. Knuth}, title = {The {\TeX}book}, publisher = {Addison-Wesley}, year = 1984}
BIB
    cat >"$doc/paper.tex" <<'TEX'
\documentclass{article}
\usepackage{makeidx}
\makeindex
\begin{document}
Typesetting\index{typesetting} as in \cite{knuth84}.
\bibliographystyle{plain}
\bibliography{refs}
\printindex
\end{document}
TEX
    cp "$doc/paper.tex" "$doc/refs.bib" "$alone/"
    run_document() { # run_document DIRECTORY PATH TRACE: pdflatex, bibtex, makeindex, pdflatex twice
        (cd "$1" && export PATH=$2 &&
            strace -f -qq -e trace=openat,execve -o "$3" sh -c '
                pdflatex -interaction=nonstopmode paper.tex && bibtex paper && makeindex paper &&
                pdflatex -interaction=nonstopmode paper.tex &&
                pdflatex -interaction=nonstopmode paper.tex' >"$1/run.out" 2>&1) ||
            fail "the document in $1 failed: $(tail -n 20 "$1/run.out")"
    }
    run_document "$doc" "$PATH" "$work/trace.ours"
    run_document "$alone" "$texlive_alone" "$work/trace.alone"
    grep -q 'orlith-kpathsea: making pdflatex.fmt with Kilndump' "$doc/run.out" ||
        fail "the pdflatex format was not made"
    grep -q 'Knuth' "$doc/paper.bbl" || fail "bibtex wrote no entry"
    grep -q 'typesetting' "$doc/paper.ind" || fail "makeindex wrote no index"
    # The same PDF, but for its dates and its ID.
    strip_dates() { LC_ALL=C sed -e 's/CreationDate ([^)]*)//' -e 's/ModDate ([^)]*)//' -e 's/\/ID \[<[^]]*\]//' "$1"; }
    cmp -s <(strip_dates "$doc/paper.pdf") <(strip_dates "$alone/paper.pdf") ||
        fail "the PDF differs from TeX Live's own"
    ! grep -q 'ls-R' "$work/trace.ours" || fail "ls-R was opened: $(grep ls-R "$work/trace.ours" | head -n 3)"
    ! grep -E 'execve\("[^"]*/(mktextfm|mktexpk|mktexfmt|mktexmf|mktextex)"' "$work/trace.ours" |
        grep -v -F "$bin/" || fail "a TeX Live mktex script ran"
    grep -q 'texmf.fndb' "$work/trace.ours" || fail "the database was not opened"
    no_texlive_cache

    # latex and dvips of sample2e, and plain TeX: the DVI and PostScript files
    # equal TeX Live's own (dated alike by SOURCE_DATE_EPOCH, set above; the
    # fonts TeX Live would make are made by our generators).
    local sample
    sample=$(PATH=$texlive_alone kpsewhich sample2e.tex)
    printf '%s\n' 'Plain \TeX, $x^2$.' '\bye' >"$doc/plain.tex"
    cp "$sample" "$doc/plain.tex" "$alone/"
    for place in "$doc" "$alone"; do
        local path=$PATH
        [ "$place" = "$alone" ] && path=$texlive_alone
        (cd "$place" && export PATH=$path &&
            latex -interaction=batchmode sample2e.tex && dvips -q sample2e.dvi -o sample2e.ps &&
            tex -interaction=batchmode plain.tex) >"$place/dvi.out" 2>&1 ||
            fail "latex, dvips or tex in $place: $(tail -n 20 "$place/dvi.out")"
    done
    for file in sample2e.dvi sample2e.ps plain.dvi; do
        cmp -s "$doc/$file" "$alone/$file" || fail "$file differs from TeX Live's own"
    done
    grep -q 'orlith-kpathsea: making tex.fmt with Kilndump' "$doc/dvi.out" ||
        fail "plain TeX's format was not made: $(cat "$doc/dvi.out")"

    # Latin Modern, whose metrics Debian's lmodern puts into /usr/share/texmf:
    # found there, none made (where lmodern is installed).
    if [ -n "$(PATH=$texlive_alone kpsewhich ec-lmr10.tfm || true)" ]; then
        printf '%s\n' '\documentclass{article}\usepackage{lmodern}\usepackage[T1]{fontenc}' \
            '\begin{document}Latin Modern, \textbf{bold}, \textit{italic}.\end{document}' >"$doc/lm.tex"
        (cd "$doc" && latex -interaction=nonstopmode lm.tex >"$work/lm.out" 2>&1) ||
            fail "a Latin Modern document: $(tail -n 20 "$work/lm.out")"
        ! grep -q 'orlith-kpathsea: making .*\.tfm ' "$work/lm.out" || fail "Latin Modern metrics were made: $(grep 'making' "$work/lm.out")"
    fi
}

# Whether FILE begins as gzip's output does.
compressed() { [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = 1f8b ]; }
formats() {
    local doc=$work/doc made=$work/made
    mkdir -p "$doc" "$made"
    printf '%s\n' '\documentclass{article}' '\begin{document}' \
        'One page, \textbf{bold}, $x^2$.' '\end{document}' >"$doc/page.tex"
    # Each engine's format, made by Kilndump (from latex.ltx, or from
    # fmtutil.cnf's line), and a copy of it compressed as the engines dump
    # them: TeX Live's engine writes the same output from either.  LuaTeX
    # draws its PDF's ID anew on every run, so the ID is left out.
    strip_id() { LC_ALL=C sed -e 's/\/ID \[ *<[^]]*\]//' "$1"; }
    local format engine output
    while read -r format engine output; do
        PATH=$texlive_alone command -v "$engine" >/dev/null || { echo "skipped: $engine is not installed"; continue; }
        Kilndump --quiet -D "$made" "$format" >"$work/$format.out" 2>&1 ||
            fail "Kilndump $format: $(tail -n 20 "$work/$format.out")"
        compressed "$made/$format.fmt" && fail "$format.fmt is stored compressed"
        gzip -c "$made/$format.fmt" >"$work/$format.fmt.gz"
        for form in plain packed; do
            local fmt=$made/$format.fmt
            if [ "$form" = packed ]; then
                fmt=$work/packed/$format.fmt
                mkdir -p "$work/packed"
                mv "$work/$format.fmt.gz" "$fmt"
            fi
            mkdir -p "$doc/$form"
            (cd "$doc/$form" && cp ../page.tex . &&
                PATH=$texlive_alone "$engine" -interaction=batchmode -fmt="$fmt" page.tex) \
                >"$work/$format.$form" 2>&1 || fail "$engine with $fmt: $(tail -n 20 "$work/$format.$form")"
            mv "$doc/$form/page.$output" "$doc/$form/$format.$output"
        done
        cmp -s <(strip_id "$doc/plain/$format.$output") <(strip_id "$doc/packed/$format.$output") ||
            fail "$engine writes another $output from the uncompressed $format.fmt"
    done <<'FORMATS'
latex pdftex dvi
pdflatex pdftex pdf
xelatex xetex pdf
lualatex luahbtex pdf
FORMATS

    # A compressed format where the installation looks for one (made
    # elsewhere) is read through the installation.
    local fmt_dir=$root/var/fmt
    mkdir -p "$fmt_dir"
    gzip -c "$made/pdflatex.fmt" >"$fmt_dir/pdflatex.fmt"
    (cd "$doc" && pdflatex -interaction=batchmode page.tex >"$work/packed.run" 2>&1) ||
        fail "pdflatex with a compressed format: $(tail -n 20 "$work/packed.run")"
    grep -q 'making pdflatex.fmt' "$work/packed.run" && fail "the compressed format was not used"
    compressed "$fmt_dir/pdflatex.fmt" || fail "the compressed format was replaced"

    # An engine whose format is damaged: the making fails, says why, and
    # nothing is moved into place.  An engine stopped with the making: the
    # engine ends with it.  (A stand-in pdftex, found along PATH first.)
    local fake=$work/fake
    mkdir -p "$fake"
    cat >"$fake/pdftex" <<'SH'
#!/bin/sh
case $FAKE_ENGINE in
damaged) printf 'not a whole stream' | gzip -c | head -c 20 >latex.fmt ;;
slow) echo $$ >"$FAKE_PID"; exec sleep 60 ;;
esac
SH
    chmod +x "$fake/pdftex"
    local status=0
    FAKE_ENGINE=damaged PATH="$fake:$PATH" Kilndump --quiet -D "$work/damaged" latex \
        >"$work/damaged.out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "Kilndump with a damaged format: status $status"
    grep -q '^initex: latex.fmt cannot be uncompressed: ' "$work/damaged.out" ||
        fail "no reason for the damaged format: $(cat "$work/damaged.out")"
    [ ! -e "$work/damaged/latex.fmt" ] || fail "a damaged format was moved into place"
    FAKE_ENGINE=slow FAKE_PID=$work/engine.pid PATH="$fake:$PATH" \
        Kilndump --quiet -D "$work/stopped" latex >/dev/null 2>&1 &
    local kilndump=$!
    for _ in $(seq 1 500); do [ -s "$work/engine.pid" ] && break; sleep 0.01; done
    [ -s "$work/engine.pid" ] || fail "the stand-in engine did not start"
    kill -TERM "$kilndump"
    wait "$kilndump" || true
    ! kill -0 "$(cat "$work/engine.pid")" 2>/dev/null || fail "the engine outlived the stopped making"
    no_workspaces
}

case $case_name in
road | parallel | bad | launchers | home | hooks | labels | recoverable | kinds | user | names | documents | formats | local-tree) "$case_name" ;;
texlive-fonts) texlive_fonts ;;
*) fail "unknown case $case_name" ;;
esac
echo "bridge $case_name: passed"
