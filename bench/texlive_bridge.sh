#!/usr/bin/env bash
# texlive_bridge.sh - what the bridge adds to a TeX run, with hyperfine
# (warm: every file made and in the page cache before the timed runs).
#
#   latex: `latex story.tex` through the installation (the latex driver, the
#          virtex wrapper, the launcher, pdfTeX) against
#          - pdfTeX started directly with the environment the launcher sets
#            (the same search paths and format: the bridge's cost alone), and
#          - TeX Live's own pdfTeX with the same format file and TeX Live's
#            own search (its texmf.cnf and ls-R)
#   dvips: `dvips` through the installation against the same two.
#
# Usage: bench/texlive_bridge.sh [BUILD_DIR]   (default: build)
# Environment: WORK (default BUILD_DIR/bench-texlive), RUNS (default 20).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${WORK:-$build/bench-texlive}
runs=${RUNS:-20}
for tool in hyperfine pdftex dvips; do
    command -v "$tool" >/dev/null || { echo "texlive_bridge.sh: $tool is needed" >&2; exit 1; }
done
real_pdftex=$(command -v pdftex)
real_dvips=$(command -v dvips)

rm -rf "$work"
mkdir -p "$work/home" "$work/tmp" "$work/doc" "$work/texmf-var"
work=$(cd "$work" && pwd)
root=$work/root
bin=$root/orlith/bin
export ORLITH_CONFIG=$work/orlith.ini HOME=$work/home TMPDIR=$work/tmp
cmake --install "$build" --prefix "$root" >/dev/null
"$bin/orlith-setup" "$root" >/dev/null
cat >"$work/doc/story.tex" <<'TEX'
\documentclass{article}
\begin{document}
\section*{One page}
A one-page document: some text, \textbf{bold}, \textit{italic} and
$e^{i\pi} + 1 = 0$.
\end{document}
TEX
cd "$work/doc"
# Everything made once: the format, the metrics, the PK fonts.
PATH="$bin:$PATH" latex -interaction=batchmode story.tex >/dev/null
PATH="$bin:$PATH" dvips -q -u /dev/null story.dvi -o story.ps >/dev/null 2>&1
# The environment the launcher hands to TeX Live's programs.
PATH="$bin:$PATH" "$bin/orlith-texlive" env >"$work/bridge.env"
fmt=$root/var/fmt/latex.fmt
# TeX Live's own dvips makes its PK fonts with its own scripts: into a
# private TEXMFVAR, once, before the timed runs.
TEXMFVAR=$work/texmf-var "$real_dvips" -q -u /dev/null story.dvi -o plain.ps >/dev/null 2>&1

direct() { # the launcher's environment, then the program
    printf 'env -i %s %s' "$(sed "s/'/'\\\\''/g; s/^/'/; s/$/'/" "$work/bridge.env" | tr '\n' ' ')" "$*"
}
options=(--warmup 3 --runs "$runs" -N)
hyperfine "${options[@]}" --export-markdown "$work/latex.md" --export-json "$work/latex.json" \
    -n "latex through the installation" \
    "env PATH='$bin:$PATH' latex -interaction=batchmode story.tex" \
    -n "pdfTeX, the launcher's environment" \
    "$(direct "$real_pdftex" -progname=tex-virtex -output-format=dvi -no-shell-escape \
        -interaction=batchmode '\&latex' story.tex)" \
    -n "TeX Live's pdfTeX, same format, its own search" \
    "env TEXMFVAR='$work/texmf-var' $real_pdftex -output-format=dvi -interaction=batchmode -fmt='$fmt' story.tex"
hyperfine "${options[@]}" --export-markdown "$work/dvips.md" --export-json "$work/dvips.json" \
    -n "dvips through the installation" \
    "env PATH='$bin:$PATH' dvips -q -u /dev/null story.dvi -o story.ps" \
    -n "dvips, the launcher's environment" \
    "$(direct "$real_dvips" -q -u /dev/null story.dvi -o story.ps)" \
    -n "TeX Live's dvips, its own search" \
    "env TEXMFVAR='$work/texmf-var' $real_dvips -q -u /dev/null story.dvi -o plain.ps"
cat "$work/latex.md" "$work/dvips.md"
# On a shared machine the wall time swings with the load; the processes' own
# CPU time (user + system, the whole process tree) and the fastest run are
# steadier.  The bridge's share against each of the two plain runs:
python3 - "$work/latex.json" "$work/dvips.json" <<'PY'
import json, statistics, sys
for path in sys.argv[1:]:
    results = json.load(open(path))["results"]
    cpu = [(r["user"] + r["system"]) * 1000 for r in results]
    fastest = [min(r["times"]) * 1000 for r in results]
    median = [statistics.median(r["times"]) * 1000 for r in results]
    print(f"{results[0]['command']}:")
    for i in (1, 2):
        print(f"  against {results[i]['command']}: cpu {cpu[0]:.1f} vs {cpu[i]:.1f} ms "
              f"(+{100 * (cpu[0] / cpu[i] - 1):.1f}%), fastest {fastest[0]:.1f} vs {fastest[i]:.1f} ms "
              f"(+{100 * (fastest[0] / fastest[i] - 1):.1f}%), median {median[0]:.1f} vs "
              f"{median[i]:.1f} ms (+{100 * (median[0] / median[i] - 1):.1f}%)")
PY
