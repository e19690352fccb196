#!/usr/bin/env bash
# kpathsea_front.sh - TeX Live's programs through the installation (the
# kpathsea front, the file name database) against the same programs on TeX
# Live alone (its texmf.cnf and ls-R), side by side in one hyperfine run each,
# warm (every file made and in the page cache before the timed runs):
#
#   kpsewhich of 1 name and of 100 names, pdflatex and latex of a one-page
#   document, dvips and dvipng of sample2e's DVI.
#
# The targets are the ratios: pdflatex and latex <= 0.8, dvips and dvipng
# <= 0.5, kpsewhich <= 0.1 of TeX Live alone, on a tree as large as a Debian
# TeX Live with its larger packages (--install-packages installs them).
#
# Usage: bench/kpathsea_front.sh [--install-packages] [BUILD_DIR]   (default: build)
# Environment: WORK (default BUILD_DIR/bench-front), RUNS (default 30).
set -euo pipefail

larger_packages=(texlive-latex-recommended texlive-latex-extra texlive-fonts-recommended
    texlive-fonts-extra texlive-pictures texlive-science texlive-xetex texlive-luatex
    texlive-bibtex-extra texlive-plain-generic texlive-lang-european)
if [ "${1:-}" = --install-packages ]; then
    shift
    apt-get install -y -q --no-install-recommends "${larger_packages[@]}" >/dev/null
fi
build=$(cd "${1:-build}" && pwd)
work=${WORK:-$build/bench-front}
runs=${RUNS:-30}
for tool in hyperfine pdflatex latex dvips dvipng kpsewhich; do
    command -v "$tool" >/dev/null || { echo "kpathsea_front.sh: $tool is needed" >&2; exit 1; }
done
texlive_path=$PATH

. "$(dirname "$0")/fresh_install.sh"
fresh_install "$work" "$build"
[ -e "$root/orlith/lib/liborlith-kpathsea.so" ] ||
    { echo "kpathsea_front.sh: the build has no kpathsea front (libkpathsea-dev)" >&2; exit 1; }
echo "TeX Live's ls-R files list $(cat $(PATH=$texlive_path kpsewhich -show-path=ls-R | tr ':' '\n' |
    sed 's|^!!||; s|$|/ls-R|') 2>/dev/null | grep -c -v -e '^$' -e ':$') lines"

cd "$work/doc"
one_page story.tex
cp "$(PATH=$texlive_path kpsewhich sample2e.tex)" .
# Everything made once on both roads: formats, metrics, PK fonts, DVI files.
ours() { PATH="$bin:$texlive_path" "$@"; }
alone() { PATH=$texlive_path TEXMFVAR=$work/texmf-var "$@"; }
ours pdflatex -interaction=batchmode story.tex >/dev/null 2>&1
ours latex -interaction=batchmode story.tex >/dev/null 2>&1
ours latex -interaction=batchmode sample2e.tex >/dev/null 2>&1
for program in ours alone; do
    "$program" dvips -q sample2e.dvi -o sample2e.ps >/dev/null 2>&1
    "$program" dvipng -q -o sample2e%d.png sample2e.dvi >/dev/null 2>&1
done
# A hundred names TeX documents ask for: the first TeX inputs of TeX Live's
# own list of its files.
names=$(find "$(PATH=$texlive_path kpsewhich -var-value TEXMFDIST)/tex/latex" -name '*.sty' |
    sort | sed -n '1,100s|.*/||p' | tr '\n' ' ')

# Every command runs through env, so that none pays for one process more.
side_by_side() { # side_by_side TITLE COMMAND-THROUGH-THE-INSTALLATION COMMAND-ON-TEX-LIVE-ALONE
    echo "== $1"
    hyperfine -N --style basic --warmup 3 --runs "$runs" \
        -n "through the installation" "env PATH=$bin:$texlive_path $2" \
        -n "TeX Live alone" "env PATH=$texlive_path TEXMFVAR=$work/texmf-var $3" 2>&1 |
        grep -E 'Time|±|faster|through|alone' || true
}
side_by_side "kpsewhich, 1 name" "$bin/kpsewhich cmr10.tfm" "kpsewhich cmr10.tfm"
side_by_side "kpsewhich, 100 names" "$bin/kpsewhich $names" "kpsewhich $names"
side_by_side "pdflatex, one page" "$bin/pdflatex -interaction=batchmode story.tex" \
    "pdflatex -interaction=batchmode story.tex"
side_by_side "latex, one page" "$bin/latex -interaction=batchmode story.tex" \
    "latex -interaction=batchmode story.tex"
side_by_side "dvips of sample2e" "$bin/dvips -q sample2e.dvi -o sample2e.ps" \
    "dvips -q sample2e.dvi -o sample2e.ps"
side_by_side "dvipng of sample2e" "$bin/dvipng -q -o sample2e%d.png sample2e.dvi" \
    "dvipng -q -o sample2e%d.png sample2e.dvi"
