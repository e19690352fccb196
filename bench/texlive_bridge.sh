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
# Environment: WORK (default BUILD_DIR/bench-texlive), RUNS (default 40, split
# into ROUNDS rounds, default 5).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${WORK:-$build/bench-texlive}
runs=${RUNS:-40}
for tool in hyperfine pdftex dvips; do
    command -v "$tool" >/dev/null || { echo "texlive_bridge.sh: $tool is needed" >&2; exit 1; }
done
real_pdftex=$(command -v pdftex)
real_dvips=$(command -v dvips)

. "$(dirname "$0")/fresh_install.sh"
fresh_install "$work" "$build"
one_page "$work/doc/story.tex"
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
# Every command starts with one env, so that none pays for a process more
# than the others; the installation's names come from PATH.
export PATH="$bin:$PATH"
latex_commands=(
    -n "latex through the installation"
    "env latex -interaction=batchmode story.tex"
    -n "pdfTeX, the launcher's environment"
    "$(direct "$real_pdftex" -progname=tex-virtex -output-format=dvi -no-shell-escape \
        -interaction=batchmode '\&latex' story.tex)"
    -n "TeX Live's pdfTeX, same format, its own search"
    "env TEXMFVAR='$work/texmf-var' $real_pdftex -output-format=dvi -interaction=batchmode -fmt='$fmt' story.tex")
dvips_commands=(
    -n "dvips through the installation"
    "env dvips -q -u /dev/null story.dvi -o story.ps"
    -n "dvips, the launcher's environment"
    "$(direct "$real_dvips" -q -u /dev/null story.dvi -o story.ps)"
    -n "TeX Live's dvips, its own search"
    "env TEXMFVAR='$work/texmf-var' $real_dvips -q -u /dev/null story.dvi -o plain.ps")
# hyperfine times one command after the other; on a shared machine the load
# drifts meanwhile.  So the runs are split into rounds that take turns, and
# the figures come from all rounds together.
rounds=${ROUNDS:-5}
per_round=$(( (runs + rounds - 1) / rounds ))
for round in $(seq 1 "$rounds"); do
    hyperfine --warmup 3 --runs "$per_round" -N --export-json "$work/latex-$round.json" \
        "${latex_commands[@]}" >/dev/null
    hyperfine --warmup 3 --runs "$per_round" -N --export-json "$work/dvips-$round.json" \
        "${dvips_commands[@]}" >/dev/null
done
# The bridge's own processes, timed alone: the same chains ending in the
# programs' --version, which do almost nothing, against the program started
# directly in the launcher's environment, so that the difference is what the
# driver, the wrapper and the launcher cost (steady even on a busy machine,
# since every run is short).
hyperfine --warmup 10 --runs 300 -N --export-json "$work/chain.json" \
    -n "latex --version through the installation" "env latex --version" \
    -n "pdfTeX --version" "$(direct "$real_pdftex" -progname=tex-virtex -output-format=dvi --version)" \
    -n "dvips --version through the installation" "env dvips --version" \
    -n "dvips --version" "$(direct "$real_dvips" --version)" >/dev/null
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def merged(kind):
    runs = {}
    for r in range(1, rounds + 1):
        for result in json.load(open(f"{work}/{kind}-{r}.json"))["results"]:
            entry = runs.setdefault(result["command"], {"times": [], "cpu": []})
            entry["times"] += result["times"]
            entry["cpu"].append(result["user"] + result["system"])
    return runs
chain = {r["command"]: statistics.median(r["times"]) * 1000
         for r in json.load(open(f"{work}/chain.json"))["results"]}
for kind, through, direct in (("latex", "latex --version through the installation", "pdfTeX --version"),
                              ("dvips", "dvips --version through the installation", "dvips --version")):
    # direct: started with the launcher's environment, as the middle command
    runs = merged(kind)
    names = list(runs)
    print(f"| {kind} run | runs | mean [ms] | median [ms] | fastest [ms] | CPU [ms] |")
    print("|---|---:|---:|---:|---:|---:|")
    figures = {}
    for name in names:
        t = [x * 1000 for x in runs[name]["times"]]
        cpu = statistics.mean(runs[name]["cpu"]) * 1000
        figures[name] = (statistics.median(t), min(t), cpu)
        print(f"| {name} | {len(t)} | {statistics.mean(t):.1f} ± {statistics.stdev(t):.1f} | "
              f"{statistics.median(t):.1f} | {min(t):.1f} | {cpu:.1f} |")
    bridge = figures[names[0]]
    for name in names[1:]:
        other = figures[name]
        print(f"  bridge against {name}: median +{100 * (bridge[0] / other[0] - 1):.1f}%, "
              f"fastest +{100 * (bridge[1] / other[1] - 1):.1f}%, CPU +{100 * (bridge[2] / other[2] - 1):.1f}%")
    added = chain[through] - chain[direct]
    plain = figures[names[2]][0]
    print(f"  the bridge's own processes ({through} against {direct}): {added:.2f} ms, "
          f"{100 * added / plain:.1f}% of the median plain run ({plain:.1f} ms)")
    print()
PY
