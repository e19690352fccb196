#!/usr/bin/env bash
# texlive_runs.sh - whole runs of TeX Live's programs through the installation
# against the same programs on TeX Live alone (its texmf.cnf, ls-R and
# formats, a private TEXMFVAR), side by side, warm (every file made, every
# cache filled and in the page cache before the timed runs):
#
#   pdflatex one page          latex one page
#   lualatex fontspec page     xelatex fontspec page (and its PDF; and without
#                              it, XeTeX's part alone)
#   latexmk -pdf, clean build of a 57-page report with bibliography and index
#   pdflatex of a beamer talk  pdflatex --version      kpsewhich of 100 names
#
# and, on TeX Live alone, what an uncompressed format gains: pdflatex, latex,
# lualatex and xelatex with TeX Live's own format uncompressed against the
# same format as TeX Live dumped it (gzip-compressed); and the floor of any
# program started through a launcher on this machine: TeX Live alone with
# one more process image before the program (env, which does nothing but
# replace itself with it) against TeX Live alone, for the two start-up cases.
#
# Each pair is timed by hyperfine (no shell, each command behind one env) in
# ROUNDS rounds that take turns, so that the machine's drift falls on both
# roads alike; the ratio is the first road's median over the second's (the
# installation over TeX Live alone), over all rounds, with the range of the
# rounds' own ratios beside it.  A pair whose command fails (or writes no PDF) on
# either road is reported as failing and not timed.
#
# Usage: bench/texlive_runs.sh [BUILD_DIR]   (default: build)
# Environment: WORK (default BUILD_DIR/bench-runs), ROUNDS (default 3), RUNS
# (runs per round of a short case, default 10; the start-up cases take ten
# times as many, the latexmk build a third of them, at least 2), ONLY (a pattern: the cases whose names match).
# The machine's load (its load averages) is printed before and after the
# timed rounds: other work on a shared machine moves the short cases most.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${WORK:-$build/bench-runs}
rounds=${ROUNDS:-3}
runs=${RUNS:-10}
only=${ONLY:-}
for tool in hyperfine pdflatex latex lualatex xelatex latexmk bibtex makeindex kpsewhich python3; do
    command -v "$tool" >/dev/null || { echo "texlive_runs.sh: $tool is needed" >&2; exit 1; }
done
texlive_path=$PATH
export SOURCE_DATE_EPOCH=1000000000 FORCE_SOURCE_DATE=1

# shellcheck source=bench/fresh_install.sh disable=SC2154 # work, root, bin
. "$(dirname "$0")/fresh_install.sh"
fresh_install "$work" "$build"
mkdir -p "$work/ours" "$work/alone" "$work/json"
: >"$work/notes"

# ---------------------------------------------------------------------------
# The documents
# ---------------------------------------------------------------------------
one_page "$work/doc/page.tex"
cat >"$work/doc/fontspec.tex" <<'TEX'
\documentclass{article}
\usepackage{fontspec}
\setmainfont{TeX Gyre Pagella}
\begin{document}
\section*{One page}
An OpenType page: some text, \textbf{bold}, \textit{italic}, ligatures
(office, affine) and accents (caf\'e, na\"ive, Stra\ss e).
\end{document}
TEX
# The report: 57 pages of text in 13 chapters with citations and index entries, a
# bibliography of 40 entries (bibtex) and an index (makeindex).
report() {
    local chapter section paragraph
    printf '%s\n' '\documentclass[11pt]{report}' '\usepackage{makeidx}' '\makeindex' \
        '\begin{document}' '\title{A Report}\author{The Writer}\maketitle' '\tableofcontents'
    for chapter in $(seq 1 13); do
        printf '\\chapter{Chapter %d}\n' "$chapter"
        sections="1 2 3"
        [ "$chapter" -lt 13 ] || sections=1 # a short last chapter: 57 pages in all
        for section in $sections; do
            printf '\\section{Part %d.%d}\n' "$chapter" "$section"
            for paragraph in 1 2 3 4; do
                printf 'Paragraph %d of part %d.%d discusses the topic\\index{topic %d} ' \
                    "$paragraph" "$chapter" "$section" "$chapter"
                printf 'and its variants\\index{topic %d!variant %d} as in~\\cite{ref%d}. ' \
                    "$chapter" "$section" "$(( (chapter * 3 + section) % 40 + 1 ))"
                printf 'The measured values follow a simple law, $y = a x^2 + b$, '
                printf 'where the constants depend on the conditions of the run, '
                printf 'and the results are compared with the earlier ones in a table. '
                printf 'Some more words follow so that the paragraph fills a good part of a page, '
                printf 'with \\emph{emphasis} here and \\textbf{bold} there, '
                printf 'a footnote\\footnote{A note on paragraph %d.} and a list of reasons.\n\n' "$paragraph"
                printf '\\begin{itemize}\\item the first reason\\item the second reason\\end{itemize}\n\n'
            done
        done
    done
    printf '%s\n' '\bibliographystyle{plain}' '\bibliography{report}' '\printindex' '\end{document}'
}
report >"$work/doc/report.tex"
for i in $(seq 1 40); do
    printf '@article{ref%d, author = {Author %d and Other %d}, title = {On topic %d},\n' "$i" "$i" "$i" "$i"
    printf '  journal = {Journal of Things}, year = %d, volume = %d, pages = {%d--%d}}\n' \
        $(( 1950 + i )) "$i" $(( i * 10 )) $(( i * 10 + 9 ))
done >"$work/doc/report.bib"
{
    printf '%s\n' '\documentclass{beamer}' '\usetheme{Madrid}' '\title{A Talk}\author{The Speaker}' \
        '\begin{document}' '\frame{\titlepage}'
    for i in $(seq 1 10); do
        printf '\\begin{frame}{Frame %d}\n\\begin{itemize}\\item A point\\pause\\item Another, $x^%d$\n' "$i" "$i"
        printf '\\end{itemize}\n\\begin{block}{A block}Text in a block.\\end{block}\n\\end{frame}\n'
    done
    printf '%s\n' '\end{document}'
} >"$work/doc/talk.tex"
# A hundred names TeX documents ask for: the first LaTeX packages of TeX
# Live's own tree.
names=$(find "$(kpsewhich -var-value TEXMFDIST)/tex/latex" -name '*.sty' |
    sort | sed -n '1,100s|.*/||p' | tr '\n' ' ')
# The roads: "ours" through the installation; "alone" TeX Live alone; and
# for what an uncompressed format gains, TeX Live alone with its own format
# as it dumped it ("packed", gzip-compressed) and the same format
# uncompressed ("plain"); and TeX Live alone behind one more process image
# ("spawn"), the least a launcher costs.  Each road runs in a directory of
# its own.
roads="ours alone packed plain spawn"
for road in $roads; do
    mkdir -p "$work/$road"
    cp "$work"/doc/*.tex "$work"/doc/*.bib "$work/$road/"
done
mkdir -p "$work/packed/fmt" "$work/plain/fmt"
for pair in pdftex:pdflatex pdftex:latex luahbtex:lualatex xetex:xelatex; do
    format=${pair#*:}
    fmt=$(kpsewhich -engine="${pair%%:*}" "$format.fmt")
    cp "$fmt" "$work/packed/fmt/"
    gzip -dcf <"$fmt" >"$work/plain/fmt/$format.fmt"
done

# ---------------------------------------------------------------------------
# The cases: NAME | TARGET | the file the command must write | the two roads
# | the command (the same on both: the road's PATH, directory and formats
# decide; @FMT@ is the road's format directory)
# ---------------------------------------------------------------------------
clean_report='rm -f report.aux report.bbl report.blg report.idx report.ind report.ilg report.log report.toc report.pdf report.fls report.fdb_latexmk'
cases=(
    "pdflatex-page|0.55|page.pdf|ours alone|pdflatex -interaction=batchmode page.tex"
    "latex-page|0.40|page.dvi|ours alone|latex -interaction=batchmode page.tex"
    "lualatex-fontspec|0.80|fontspec.pdf|ours alone|lualatex -interaction=batchmode fontspec.tex"
    "xelatex-fontspec|0.75|fontspec.pdf|ours alone|xelatex -interaction=batchmode fontspec.tex"
    "xelatex-fontspec-xdv|-|fontspec.xdv|ours alone|xelatex -no-pdf -interaction=batchmode fontspec.tex"
    "latexmk-report|0.65|report.pdf|ours alone|latexmk -pdf -silent report.tex"
    "beamer-talk|0.88|talk.pdf|ours alone|pdflatex -interaction=batchmode talk.tex"
    "pdflatex-version|1.10||ours alone|pdflatex --version"
    "kpsewhich-version|-||ours alone|kpsewhich --version"
    "kpsewhich-100|0.10||ours alone|kpsewhich $names"
    "one-more-process-pdflatex-version|-||spawn alone|pdflatex --version"
    "one-more-process-kpsewhich-100|-||spawn alone|kpsewhich $names"
    "plain-format-pdflatex|-|page.pdf|plain packed|pdflatex -fmt=@FMT@/pdflatex -interaction=batchmode page.tex"
    "plain-format-latex|-|page.dvi|plain packed|latex -fmt=@FMT@/latex -interaction=batchmode page.tex"
    "plain-format-lualatex|-|fontspec.pdf|plain packed|lualatex -fmt=@FMT@/lualatex -interaction=batchmode fontspec.tex"
    "plain-format-xelatex|-|fontspec.pdf|plain packed|xelatex -fmt=@FMT@/xelatex -interaction=batchmode fontspec.tex"
)
# The command of a case on ROAD: its environment words, then the command.
road_command() { # road_command ROAD COMMAND
    local command=${2//@FMT@/$work/$1/fmt}
    if [ "$1" = ours ]; then
        printf 'env -C %s PATH=%s %s' "$work/ours" "$bin:$texlive_path" "$command"
    elif [ "$1" = spawn ]; then
        printf 'env -C %s PATH=%s TEXMFVAR=%s env %s' "$work/$1" "$texlive_path" "$work/texmf-var" \
            "$command"
    else
        printf 'env -C %s PATH=%s TEXMFVAR=%s %s' "$work/$1" "$texlive_path" "$work/texmf-var" "$command"
    fi
}
# Runs a case's command once on ROAD; true when it succeeded and wrote its file.
works() { # works ROAD COMMAND OUTPUT
    local status=0
    [ -z "$3" ] || rm -f "$work/$1/$3"
    # shellcheck disable=SC2046,SC2091 # the command is the output of road_command
    (cd "$work/$1" && eval "$clean_report" && $(road_command "$1" "$2")) >"$work/$1/last.out" 2>&1 ||
        status=$?
    [ "$status" -eq 0 ] && { [ -z "$3" ] || [ -s "$work/$1/$3" ]; }
}
entry_of() { # entry_of NAME: the case's line
    local entry
    for entry in "${cases[@]}"; do
        [ "${entry%%|*}" != "$1" ] || { printf '%s' "$entry"; return; }
    done
}

: >"$work/cases"
for entry in "${cases[@]}"; do
    IFS='|' read -r name target output pair command <<<"$entry"
    [ -z "$only" ] || [[ $name == *$only* ]] || continue
    # Twice on each road before anything is timed: formats, fonts, caches.
    failed=
    for road in $pair; do
        if ! works "$road" "$command" "$output" || ! works "$road" "$command" "$output"; then
            failed="$failed $road"
            cp "$work/$road/last.out" "$work/$name.$road.failure"
        fi
    done
    if [ -n "$failed" ]; then
        printf '%s|%s|%s|fails on%s (see %s)\n' "$name" "$target" "$pair" "$failed" \
            "$work/$name.*.failure" >>"$work/cases"
        continue
    fi
    printf '%s|%s|%s|ok\n' "$name" "$target" "$pair" >>"$work/cases"
done

# ---------------------------------------------------------------------------
# The timed rounds
# ---------------------------------------------------------------------------
load_average() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || uptime; }
printf 'load averages (1, 5, 15 minutes) before the timed rounds: %s (%s processors)\n' \
    "$(load_average)" "$(nproc)" >>"$work/notes"
for round in $(seq 1 "$rounds"); do
    while IFS='|' read -r name target pair state; do
        [ "$state" = ok ] || continue
        IFS='|' read -r _ _ _ _ command <<<"$(entry_of "$name")"
        read -r left right <<<"$pair"
        n=$runs prepare=()
        # A start-up case takes a few milliseconds, as long as the machine's
        # swings: ten times the runs.
        case $name in *-version | *kpsewhich-100) n=$(( runs * 10 )) ;; esac
        if [ "$name" = latexmk-report ]; then
            n=$(( runs / 3 > 2 ? runs / 3 : 2 ))
            prepare=(--prepare "sh -c 'cd $work/$left && $clean_report; cd $work/$right && $clean_report'")
        fi
        # The order of the two roads changes from round to round.
        commands=(-n "$left" "$(road_command "$left" "$command")"
                  -n "$right" "$(road_command "$right" "$command")")
        (( round % 2 )) || commands=("${commands[@]:3:3}" "${commands[@]:0:3}")
        hyperfine -N --style none --warmup 1 --runs "$n" "${prepare[@]}" \
            --export-json "$work/json/$name-$round.json" "${commands[@]}" 2>&1 >/dev/null |
            grep -v -e '^ *Warning' -e '^ *$' || true
    done <"$work/cases"
done

printf 'load averages after them: %s\n' "$(load_average)" >>"$work/notes"

# latexmk decides how many runs a build takes from what changed: the runs of
# one more build on each road, so that the build's ratio is read with them.
if grep -q '^latexmk-report|.*|ok$' "$work/cases"; then
    for road in ours alone; do
        # shellcheck disable=SC2091 # the command is the output of road_command
        counts=$(cd "$work/$road" && eval "$clean_report" &&
            $(road_command "$road" "latexmk -pdf report.tex") 2>&1 |
            sed -n "s/^Run number [0-9]* of rule '\([^ ']*\).*/\1/p" | sort | uniq -c |
            awk '{printf "%s%s %s", sep, $1, $2; sep=", "}')
        printf 'latexmk-report on %s: %s\n' "$road" "$counts" >>"$work/notes"
    done
fi

python3 - "$work" "$rounds" <<'PY'
import json, os, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
print("| case | first road [ms] | second road [ms] | ratio (the rounds' own) | target |")
print("|---|---:|---:|---:|---:|")
for line in open(f"{work}/cases"):
    name, target, pair, state = line.rstrip("\n").split("|", 3)
    left, right = pair.split()
    bound = f"≤ {target}" if target != "-" else "—"
    if state != "ok":
        print(f"| {name} ({left} / {right}) | — | — | {state} | {bound} |")
        continue
    times = {left: [], right: []}
    per_round = []
    for r in range(1, rounds + 1):
        path = f"{work}/json/{name}-{r}.json"
        if not os.path.exists(path):
            continue
        medians = {}
        for result in json.load(open(path))["results"]:
            times[result["command"]] += result["times"]
            medians[result["command"]] = statistics.median(result["times"])
        per_round.append(medians[left] / medians[right])
    first, second = (statistics.median(times[k]) * 1000 for k in (left, right))
    ratio = first / second
    verdict = "" if target == "-" else (" (met)" if ratio <= float(target) else " (not met)")
    print(f"| {name} ({left} / {right}) | {first:.1f} | {second:.1f} | **{ratio:.2f}** "
          f"({min(per_round):.2f}-{max(per_round):.2f}) | {bound}{verdict} |")
PY
cat "$work/notes"
