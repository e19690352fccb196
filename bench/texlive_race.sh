#!/usr/bin/env bash
# texlive_race.sh - 16 documents built at once (xargs -P16), each needing the
# same six missing Computer Modern fonts (TFM, and PK at 600 dpi for dvips),
# side by side:
#   orlith   through a fresh installation: our hooks, our generators
#   texlive  TeX Live's own programs and scripts (mktextfm, mktexpk) with a
#            fresh private font cache (VARTEXFONTS, TEXMFVAR), its metric
#            and PK paths narrowed to that cache so that the fonts are
#            missing as they are on the fresh installation
# and reports, for each: documents that failed, the files made per font and
# whether they agree, scripts' error lines, temporary files left; for the
# installation also the runs of METAFONT and INITEX against the distinct
# files made (the format is missing too), and the race's wall time beside
# that of one document built alone on a fresh root.  A figure for
# docs/reliability.md, not a test.
#
# Usage: bench/texlive_race.sh [BUILD_DIR] [ROUNDS]   (default: build, 3)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
work=${WORK:-$build/bench-race}
fonts="cmss10 cmtt10 cmsl10 cmbx10 cmti10 cmcsc10"
export SOURCE_DATE_EPOCH=1000000000 FORCE_SOURCE_DATE=1

documents() { # documents DIR: 16 copies of a document in the six fonts
    local i font
    for i in $(seq 1 16); do
        mkdir -p "$1/doc$i"
        {
            echo '\documentclass{article}\pagestyle{empty}\begin{document}'
            for font in $fonts; do echo "\\font\\f=$font \\f The same six fonts, $font.\\par"; done
            echo '\end{document}'
        } >"$1/doc$i/doc.tex"
    done
}

race() { # race DIR: the 16 builds at once; prints the number that failed
    seq 1 16 | xargs -P16 -I{} sh -c \
        'cd "$1/doc$2" && latex -interaction=batchmode doc.tex >latex.out 2>&1 &&
         dvips -u /dev/null doc.dvi -o doc.ps >dvips.out 2>&1 && echo ok >status' \
        sh "$1" {} || true
    local failed=0 i
    for i in $(seq 1 16); do [ -f "$1/doc$i/status" ] || failed=$((failed + 1)); done
    echo "$failed"
}

# files_per_font DIR SUFFIX: "font:count:distinct" for each font
files_per_font() {
    local font count distinct
    for font in $fonts; do
        count=$(find "$1" -name "$font.$2" | wc -l)
        distinct=$(find "$1" -name "$font.$2" -exec md5sum {} + | awk '{print $1}' | sort -u | wc -l)
        printf '%s:%s:%s ' "$font" "$count" "$distinct"
    done
}

# orlith_root DIR: a fresh installation in DIR/root whose runs of METAFONT
# and INITEX (every generator's outside program) are counted in DIR/runs.
orlith_root() {
    local dir=$1 root=$1/root
    mkdir -p "$dir/home" "$dir/tmp"
    cmake --install "$build" --prefix "$root" >/dev/null
    "$root/orlith/bin/orlith-setup" "$root" >/dev/null
    local program
    for program in virmf initex; do
        mv "$root/orlith/bin/$program" "$root/orlith/bin/$program.counted"
        printf '#!/bin/sh\necho "%s $*" >>"%s"\nexec "${0%%/*}/%s.counted" "$@"\n' \
            "$program" "$dir/runs" "$program" >"$root/orlith/bin/$program"
        chmod 0755 "$root/orlith/bin/$program"
    done
    : >"$dir/runs"
}

seconds_since() { echo "$(($(date +%s%N) - $1))" | awk '{printf "%.2f", $1 / 1e9}'; }

orlith_round() { # orlith_round DIR
    local dir=$1
    (
        # One document alone, cold: the format and every font are missing.
        export ORLITH_CONFIG=$dir/alone/orlith.ini HOME=$dir/alone/home TMPDIR=$dir/alone/tmp
        orlith_root "$dir/alone"
        export PATH="$dir/alone/root/orlith/bin:$PATH"
        documents "$dir/alone"
        local start
        start=$(date +%s%N)
        (cd "$dir/alone/doc1" && latex -interaction=batchmode doc.tex >latex.out 2>&1 &&
            dvips -u /dev/null doc.dvi -o doc.ps >dvips.out 2>&1) || echo "orlith: the single document failed"
        seconds_since "$start" >"$dir/alone.seconds"
    )
    (
        # 16 documents at once on another fresh root, the format missing too.
        export ORLITH_CONFIG=$dir/race/orlith.ini HOME=$dir/race/home TMPDIR=$dir/race/tmp
        orlith_root "$dir/race"
        local root=$dir/race/root
        export PATH="$root/orlith/bin:$PATH"
        documents "$dir/race"
        local start failed race_seconds alone_seconds made
        start=$(date +%s%N)
        failed=$(race "$dir/race")
        race_seconds=$(seconds_since "$start")
        alone_seconds=$(cat "$dir/alone.seconds")
        made=$(find "$root/var/tfm" "$root/var/pk" "$root/var/fmt" -type f \( -name '*.tfm' -o -name '*.pk' -o -name '*.fmt' \) | wc -l)
        echo "orlith: failed documents $failed of 16"
        echo "  generator runs (METAFONT and INITEX): $(wc -l <"$dir/race/runs") for $made distinct files made"
        echo "  wall time: 16 at once ${race_seconds}s, one document cold ${alone_seconds}s, ratio $(awk -v a="$race_seconds" -v b="$alone_seconds" 'BEGIN {printf "%.2f", a / b}')"
        echo "  TFM files (font:files:distinct): $(files_per_font "$root/var/tfm" tfm)"
        echo "  PK files: $(files_per_font "$root/var/pk" pk)"
        echo "  left in TMPDIR: $(ls -A "$TMPDIR" | wc -l)"
    )
}

texlive_round() { # texlive_round DIR
    local dir=$1
    mkdir -p "$dir/home" "$dir/tmp" "$dir/texfonts" "$dir/texmf-var"
    (
        unset ORLITH_CONFIG
        export HOME=$dir/home TMPDIR=$dir/tmp TEXMFVAR=$dir/texmf-var TEXMFCACHE=$dir/texmf-var
        export VARTEXFONTS=$dir/texfonts USE_VARTEXFONTS=1 MKTEXTFM=1 MKTEXPK=1
        export TFMFONTS=".:$dir/texfonts/tfm//:$dir/texmf-var/fonts/tfm//"
        export PKFONTS=".:$dir/texfonts/pk//:$dir/texmf-var/fonts/pk//"
        documents "$dir"
        failed=$(race "$dir")
        echo "texlive: failed documents $failed of 16"
        echo "  TFM files (font:files:distinct): $(files_per_font "$dir" tfm | sed 's/ $//')"
        echo "  PK files: $(files_per_font "$dir" 600pk)"
        echo "  error lines of the scripts: $(cat "$dir"/doc*/*.out | grep -ciE 'mktex(tfm|pk|dir|nam|updmap)?: .*(fail|error|cannot|no such|not )' || true)"
        cat "$dir"/doc*/*.out | grep -iE 'mktex[a-z]*: .*(fail|error|cannot|no such|not )' | sort | uniq -c | sort -rn | head -5 | sed 's/^/    /' || true
        echo "  made by its scripts: $(cat "$dir"/doc*/*.out | grep -c 'successfully generated' || true) results reported"
        echo "  left in TMPDIR: $(ls -A "$TMPDIR" | wc -l); in the cache: $(find "$dir/texfonts" "$dir/texmf-var" -type f ! -name '*.tfm' ! -name '*pk' ! -name ls-R | wc -l) other files"
    )
}

rm -rf "$work"
for round in $(seq 1 "$rounds"); do
    echo "== round $round"
    orlith_round "$work/orlith-$round"
    texlive_round "$work/texlive-$round"
done
