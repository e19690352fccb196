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
#   texlive-fonts
#             a root set up with --texlive-fonts: TeX Live's own metrics are
#             found and used, none is made
#   recoverable
#             fonts that METAFONT writes after a recoverable error
#             (ecit0800: "Strange path") are kept with a warning; LaTeX's
#             fontsmpl in family cmtt gives all 23 pages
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

setup_options=()
[ "$case_name" = texlive-fonts ] && setup_options=(--texlive-fonts)
cmake --install "$build" --prefix "$root" >/dev/null
"$bin/orlith-setup" "${setup_options[@]}" "$root" >"$work/setup.out" ||
    fail "orlith-setup: $(cat "$work/setup.out")"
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
    grep -q "Running mktexfmt latex.fmt" "$work/latex.first" || fail "the format was not made on demand"
    grep -q "Running mktextfm cmr10" "$work/latex.first" || fail "cmr10.tfm was not made on demand"
    # dvips drew with PK fonts made for its mode (from config.ps), 600 dpi and
    # the magnified sizes of the heading.
    grep -o '<[^<>]*\.pk>' "$work/dvips.first" | tr -d '<>' >"$work/dvips.list"
    [ -s "$work/dvips.list" ] || fail "dvips names no PK font"
    all_below "$work/dvips.list" "$root/var/pk/ljfour/dpi" "dvips read PK fonts"
    grep -q "Running mktexpk --mfmode ljfour" "$work/dvips.first" || fail "dvips made no PK font"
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
    ! grep -h "kpathsea: Running" "$work"/*.second || fail "the second run made files"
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

texlive_fonts() {
    local tl
    tl=$(kpsewhich -var-value TEXMFDIST)
    [ "$(orlith-texlive kpsewhich -no-mktex=tfm cmr10.tfm)" = "$tl/fonts/tfm/public/cm/cmr10.tfm" ] ||
        fail "with --texlive-fonts, cmr10.tfm is not TeX Live's"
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

case $case_name in
road | parallel | bad | recoverable) "$case_name" ;;
texlive-fonts) texlive_fonts ;;
*) fail "unknown case $case_name" ;;
esac
echo "bridge $case_name: passed"
