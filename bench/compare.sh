#!/usr/bin/env bash
# compare.sh - whole-process timings side by side, with hyperfine.
#
#   1. look-ups with the database, one run of hyperfine for all of: the
#      process floor (`true`), the library's floor (find_names, a C program
#      that calls find_file as a TeX program does, with a name that has a
#      directory part: load the library, one existence test),
#      1 and 100 "//" look-ups through the index file, the same through the
#      text alone (a root whose database has no index), and kpsewhich (ls-R)
#      for 1 and 100 names
#   2. the disk alone: orlith-find without a database vs GNU find
#   3. resident memory the database adds, and orlith-mkfndb's time and peak
#      memory beside mktexlsr's
#   4. with BIG=1: the same on a tree of about 3 million files (made once;
#      that takes several minutes), 100 look-ups side by side with the small
#      tree's in one run
#   5. the two ratios that sit near their bounds (100 look-ups against the
#      library's floor, the big tree against the small one) once more in
#      rounds: ROUNDS short hyperfine runs of the two commands each, one
#      ratio of medians per round, so that the machine's drift over a long
#      run falls on both sides of each ratio alike
#   6. with REAL=1, instead of all of the above: the look-ups of step 1 on
#      TeX Live's installed trees (TEXMFDEBIAN and TEXMFDIST linked below a
#      root as orlith-setup links them, its database made by orlith-mkfndb),
#      100 TFM names spread over TeX Live's ls-R files, beside kpsewhich on
#      TeX Live alone (its own texmf.cnf and ls-R), all in one hyperfine run
#      with the 100 answers' existence tests alone, so that the index's own
#      share of 100 look-ups shows beside them; then the floor, those tests
#      and 100 look-ups in ROUNDS rounds, as in step 5
#
# Usage: bench/compare.sh [BUILD_DIR]   (default: build-bench)
# Environment: SCALE (tree size, default 1: about 280,000 files in 40,000
# directories), BIG (1: the big tree too), BIG_SCALE (default 11: about 3.06
# million files), WORK (default BUILD_DIR/bench-compare), RUNS (default 20),
# BIG_RUNS (kpsewhich on the big tree, default 2), BIG_KPSEWHICH (0: leave
# kpsewhich out on the big tree, where one run takes many minutes; the index's
# answers are then checked against the text path's, one process per name),
# ROUNDS (default 15), REAL (1: TeX Live's trees alone, step 6).
# Trees, databases and ls-R files are made once in WORK and reused.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-build-bench}
scale=${SCALE:-1}
big=${BIG:-0}
big_scale=${BIG_SCALE:-11}
work=${WORK:-$build/bench-compare}
runs=${RUNS:-20}
big_runs=${BIG_RUNS:-2}
big_kpsewhich=${BIG_KPSEWHICH:-1}
rounds=${ROUNDS:-15}
real=${REAL:-0}

for tool in hyperfine kpsewhich mktexlsr find python3 /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "compare.sh: $tool is needed" >&2; exit 1; }
done

if [ ! -x "$build/orlith/bin/orlith-bench-tree" ]; then
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLITH_BUILD_BENCH=ON \
          -DORLITH_BUILD_TESTS=OFF > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target orlith-find orlith-mkfndb orlith-bench-tree find_names > /dev/null
bin=$(cd "$build/orlith/bin" && pwd)

mkdir -p "$work"
work=$(cd "$work" && pwd)
results=$work/results
mkdir -p "$results"

# make_tree DIR SCALE: DIR/root/texmf with its database and index, its ls-R,
# a texmf.cnf for kpsewhich, a second root DIR/text whose database has no
# index (its texmf is the same tree), and the names to look up.
make_tree() {
    local dir=$1 scale=$2
    local root=$dir/root tree=$dir/root/texmf
    if [ ! -f "$dir/.complete" ]; then
        rm -rf "$dir"
        mkdir -p "$root"
        "$bin/orlith-bench-tree" --scale "$scale" --hits "$dir/hits.txt" --misses "$dir/misses.txt" "$tree"
        printf '[Orlith]\nRoot Directory=%s\n' "$root" > "$dir/store.ini"
        printf '[Orlith]\nRoot Directory=%s\n' "$dir/text" > "$dir/text-store.ini"
        printf '[TeX]\n' > "$dir/no-root.ini"
        # Time and peak memory of making the database and the ls-R.
        ORLITH_CONFIG=$dir/store.ini /usr/bin/time -f '%e %M' -o "$dir/mkfndb.time" \
            "$bin/orlith-mkfndb" > /dev/null
        /usr/bin/time -f '%e %M' -o "$dir/mktexlsr.time" mktexlsr "$tree" > /dev/null 2>&1
        mkdir -p "$dir/text/orlith/config"
        ln -s "$tree" "$dir/text/texmf"
        cp "$root/orlith/config/texmf.fndb" "$dir/text/orlith/config/"
        # kpsewhich reads this file alone: the tree's ls-R and one "//" path.
        mkdir -p "$dir/cnf"
        printf 'TEXMFDBS = %s\nTFMFONTS = %s//\n' "$tree" "$tree" > "$dir/cnf/texmf.cnf"
        # Font metric names, so that kpsewhich searches them as TFM files
        # along TFMFONTS (one name, no suffix added, no generation).
        awk '/\.tfm$/ && n < 100 { print; n++ }' "$dir/hits.txt" > "$dir/hits-100.txt"
        touch "$dir/.complete"
    fi
}

kpse=(kpsewhich --format=tfm -no-mktex=tfm)
# find_in DIR: find_names along the one search path DIR//.
find_in() { echo "$bin/find_names $1//"; }

# check_answers DIR: find_names through the index, through the text and
# kpsewhich give the same answers before anything is timed.
check_answers() {
    local dir=$1 tree=$1/root/texmf
    local -a hundred
    mapfile -t hundred < "$dir/hits-100.txt"
    local indexed text kp
    indexed=$(ORLITH_CONFIG=$dir/store.ini "$bin/find_names" "$tree//" "${hundred[@]}")
    text=$(ORLITH_CONFIG=$dir/text-store.ini "$bin/find_names" "$dir/text/texmf//" \
        "${hundred[@]}" | sed "s|^$dir/text/texmf|$tree|")
    kp=$(TEXMFCNF=$dir/cnf "${kpse[@]}" "${hundred[@]}")
    [ "$indexed" = "$kp" ] || { echo "compare.sh: index and kpsewhich differ ($dir)" >&2; exit 1; }
    [ "$text" = "$kp" ] || { echo "compare.sh: text and kpsewhich differ ($dir)" >&2; exit 1; }
    [ "$(echo "$indexed" | wc -l)" = 100 ] || { echo "compare.sh: not 100 answers" >&2; exit 1; }
}

# check_against_text DIR: the index's answers are the text path's (one
# process per name, so that each is its first search: the scan of the text,
# which the unit tests and the fuzz target fndb_reader hold to the walk's).
check_against_text() {
    local dir=$1 tree=$1/root/texmf
    local -a hundred
    mapfile -t hundred < "$dir/hits-100.txt"
    local indexed walked="" name
    indexed=$(ORLITH_CONFIG=$dir/store.ini "$bin/find_names" "$tree//" "${hundred[@]}")
    for name in "${hundred[@]}"; do
        walked+=$(ORLITH_CONFIG=$dir/text-store.ini "$bin/find_names" "$dir/text/texmf//" "$name" |
            sed "s|^$dir/text/texmf|$tree|")$'\n'
    done
    [ "$indexed"$'\n' = "$walked" ] || { echo "compare.sh: index and text path differ ($dir)" >&2; exit 1; }
}

# hyper NAME RUNS COMMAND... : one hyperfine run of the commands, each named
# by the text before its first ':'; prints mean and deviation per command.
hyper() {
    local name=$1 count=$2
    shift 2
    local -a args=()
    for c in "$@"; do args+=(--command-name "${c%%:*}" "${c#*:}"); done
    hyperfine -N --warmup "${WARMUP:-3}" --runs "$count" --ignore-failure --export-json "$results/$name.json" \
        "${args[@]}" > "$results/$name.txt" 2>&1 || { cat "$results/$name.txt" >&2; exit 1; }
}

# ratios NAME A/B... : the ratios of the medians of the named commands (on a
# shared machine a few slow runs move the mean; the median holds), with the
# ratio of the means beside them.
ratios() {
    python3 - "$@" << 'EOF'
import json, sys
name, pairs = sys.argv[1], sys.argv[2:]
runs = {r["command"]: r for r in json.load(open(f"{name}"))["results"]}
for r in runs.values():
    print(f"  {r['command']:<30} median {r['median']*1000:8.2f} ms, mean {r['mean']*1000:8.2f} ms ± {r['stddev']*1000:7.2f}")
for p in pairs:
    a, b = p.split("/")
    print(f"  ratio {a} / {b}: {runs[a]['median'] / runs[b]['median']:.4f}"
          f" (means: {runs[a]['mean'] / runs[b]['mean']:.4f})")
EOF
}

# paired NAME A_COMMAND B_COMMAND : ROUNDS hyperfine runs of the two commands
# (10 runs each, A first in odd rounds and B first in even ones), the ratio of
# A's median to B's in each; prints the median ratio and the range.
paired() {
    local name=$1 a=$2 b=$3 round
    local -a order
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) = 1 ]; then
            order=(--command-name a "$a" --command-name b "$b")
        else
            order=(--command-name b "$b" --command-name a "$a")
        fi
        hyperfine -N --warmup 2 --runs 10 --ignore-failure \
            --export-json "$results/$name-$round.json" "${order[@]}" > /dev/null 2>&1 ||
            { echo "compare.sh: hyperfine failed ($name)" >&2; exit 1; }
    done
    python3 - "$results/$name" "$rounds" << 'EOF'
import json, statistics, sys
base, rounds = sys.argv[1], int(sys.argv[2])
ratios = []
for r in range(1, rounds + 1):
    runs = {x["command"]: x for x in json.load(open(f"{base}-{r}.json"))["results"]}
    ratios.append(runs["a"]["median"] / runs["b"]["median"])
print(f"  median of {rounds} rounds {statistics.median(ratios):.4f}"
      f" (from {min(ratios):.4f} to {max(ratios):.4f})")
EOF
}

# peak_kb CONFIG COMMAND...: the command's peak resident memory in kB.
peak_kb() {
    local config=$1
    shift
    ORLITH_CONFIG=$config /usr/bin/time -f '%M' -o "$results/peak.tmp" "$@" > /dev/null 2>&1 || true
    cat "$results/peak.tmp"
}

# texlive_trees: "VARIABLE PATH" for each of TeX Live's trees that the real
# mode lists (those with an ls-R), in TeX Live's order, each PATH as TeX
# Live's own texmf.cnf writes it (and so as kpsewhich's answers begin).
texlive_trees() {
    local variable tree
    for variable in TEXMFDEBIAN TEXMFDIST; do
        tree=$(kpsewhich -var-value "$variable" 2> /dev/null || true)
        [ -n "$tree" ] && [ -f "$tree/ls-R" ] || continue
        echo "$variable $tree"
    done
}

# pick_real_names LS-R... : 100 TFM names for the real mode, one a line.
# kpsewhich looks for them along TFMFONTS (the fonts/tfm// of each tree) and
# the database along ROOT/texlive//, so only a name that TeX Live's trees
# hold once (case folded, anywhere) and below fonts/tfm qualifies: both
# searches then have one answer to give.  The names are taken at even steps
# through the ls-R files' order, so they come from directories all over the
# fonts, not from one.  What they are (how many directories, how many names
# too long for the database's text) goes to stderr.
pick_real_names() {
    python3 - "$@" << 'PICK'
import collections, re, sys
plain = re.compile(r"[A-Za-z0-9][A-Za-z0-9._+-]*\.tfm")
count = collections.Counter()
candidates = []
for ls_r in sys.argv[1:]:
    directory = None
    with open(ls_r, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line or line.startswith("%"):
                continue
            if line.endswith(":"):
                directory = line[:-1]
                continue
            if not line.lower().endswith(".tfm"):
                continue
            count[line.lower()] += 1
            if directory and directory.startswith("./fonts/tfm/") and plain.fullmatch(line):
                candidates.append((ls_r, directory, line))
eligible = [c for c in candidates if count[c[2].lower()] == 1]
if len(eligible) < 100:
    sys.exit(f"compare.sh: only {len(eligible)} TFM names that TeX Live's trees hold once")
chosen = [eligible[i * len(eligible) // 100] for i in range(100)]
for _, _, name in chosen:
    print(name)
long = sum(len(name) > 48 for _, _, name in chosen)
print(f"{len({(t, d) for t, d, _ in chosen})} directories, from {len(eligible)} TFM names"
      f" held once of {sum(count.values())}; {long} longer than 48 characters (listed in"
      f" the index file alone: without it, found by the disk search)", file=sys.stderr)
PICK
}

# make_real_tree DIR: DIR/root with TeX Live's trees linked below
# DIR/root/texlive as orlith-setup links them, its database and index file;
# DIR/text, the same links with the database alone; the names to look up.
# Made again when an ls-R has changed (TeX Live's packages did).
make_real_tree() {
    local dir=$1 root=$1/root variable tree stamp
    local -a ls_r=()
    while read -r variable tree; do ls_r+=("$tree/ls-R"); done < <(texlive_trees)
    [ ${#ls_r[@]} -gt 0 ] || { echo "compare.sh: no TeX Live tree with an ls-R" >&2; exit 1; }
    stamp=$(stat -c '%n %Y %s' "${ls_r[@]}")
    if [ ! -f "$dir/.complete" ] || [ "$(cat "$dir/.complete")" != "$stamp" ]; then
        rm -rf "$dir"
        mkdir -p "$root/texlive" "$dir/text/texlive" "$dir/text/orlith/config"
        while read -r variable tree; do
            variable=$(printf '%s' "$variable" | tr 'A-Z' 'a-z')
            ln -s "$tree" "$root/texlive/$variable"
            ln -s "$tree" "$dir/text/texlive/$variable"
        done < <(texlive_trees)
        printf '[Orlith]\nRoot Directory=%s\n' "$root" > "$dir/store.ini"
        printf '[Orlith]\nRoot Directory=%s\n' "$dir/text" > "$dir/text-store.ini"
        ORLITH_CONFIG=$dir/store.ini /usr/bin/time -f '%e %M' -o "$dir/mkfndb.time" \
            "$bin/orlith-mkfndb" > /dev/null
        cp "$root/orlith/config/texmf.fndb" "$dir/text/orlith/config/"
        pick_real_names "${ls_r[@]}" > "$dir/hits-100.txt" 2> "$dir/hits-100.about"
        echo "$stamp" > "$dir/.complete"
    fi
}

# to_links DIR: kpsewhich's answers (TeX Live's own paths) as the database
# gives them, through the links below DIR/root/texlive.
to_links() {
    local dir=$1 variable tree
    local -a edits=()
    while read -r variable tree; do
        variable=$(printf '%s' "$variable" | tr 'A-Z' 'a-z')
        edits+=(-e "s|^$tree/|$dir/root/texlive/$variable/|")
    done < <(texlive_trees)
    sed "${edits[@]}"
}

# check_real_answers DIR: the index, the text and kpsewhich on TeX Live
# alone give the same 100 answers before anything is timed.
check_real_answers() {
    local dir=$1 indexed text kp
    local -a hundred
    mapfile -t hundred < "$dir/hits-100.txt"
    indexed=$(ORLITH_CONFIG=$dir/store.ini "$bin/find_names" "$dir/root/texlive//" "${hundred[@]}")
    text=$(ORLITH_CONFIG=$dir/text-store.ini "$bin/find_names" "$dir/text/texlive//" \
        "${hundred[@]}" | sed "s|^$dir/text/|$dir/root/|")
    kp=$("${kpse[@]}" "${hundred[@]}" | to_links "$dir")
    [ "$indexed" = "$kp" ] || { echo "compare.sh: index and kpsewhich differ ($dir)" >&2; exit 1; }
    [ "$text" = "$kp" ] || { echo "compare.sh: text and kpsewhich differ ($dir)" >&2; exit 1; }
    [ "$(echo "$indexed" | wc -l)" = 100 ] || { echo "compare.sh: not 100 answers" >&2; exit 1; }
}

# bounds NAME: the two bounds on 100 look-ups through the index file, from
# the medians of one run: the whole against the library's floor, and what
# the index adds beyond the 100 existence tests, in units of the floor.  The
# tests alone are timed twice: exist-100 is find_names given the 100 answers
# themselves (each tested by its whole path, through the links), and
# exist-100-root the same answers relative to the root, run from the root,
# which walks the components that the library's own test (from the root held
# open) walks.
bounds() {
    python3 - "$@" << 'BOUNDS'
import json, sys
m = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
met = lambda ok: "met" if ok else "NOT met"
whole = m["index-100"] / m["floor"]
print(f"  100 look-ups / the library's floor: {whole:.4f} (bound 1.8: {met(whole <= 1.8)})")
for tests in ("exist-100", "exist-100-root"):
    share = (m["index-100"] - m[tests]) / m["floor"]
    print(f"  the index's own share, (index-100 - {tests}) / floor: {share:.4f}"
          f" (bound 0.5: {met(share <= 0.5)})")
BOUNDS
}

# share_rounds NAME FLOOR EXIST INDEX: the two bounds of `bounds` in
# ROUNDS short hyperfine runs of the three commands (10 runs each, the order
# turning from round to round), each round's ratios from its own medians, so
# that the machine's drift falls on all three alike; prints the median of
# the rounds and their range for each.
share_rounds() {
    local name=$1 round i at
    local -a commands=(floor "$2" exist-100 "$3" index-100 "$4") order
    for round in $(seq "$rounds"); do
        order=()
        for i in 0 1 2; do
            at=$(( (i + round) % 3 * 2 ))
            order+=(--command-name "${commands[at]}" "${commands[at + 1]}")
        done
        hyperfine -N --warmup 2 --runs 10 --ignore-failure \
            --export-json "$results/$name-$round.json" "${order[@]}" > /dev/null 2>&1 ||
            { echo "compare.sh: hyperfine failed ($name)" >&2; exit 1; }
    done
    python3 - "$results/$name" "$rounds" << 'SHARES'
import json, statistics, sys
base, rounds = sys.argv[1], int(sys.argv[2])
whole, tests, share = [], [], []
for r in range(1, rounds + 1):
    m = {x["command"]: x["median"] for x in json.load(open(f"{base}-{r}.json"))["results"]}
    whole.append(m["index-100"] / m["floor"])
    tests.append(m["exist-100"] / m["floor"])
    share.append((m["index-100"] - m["exist-100"]) / m["floor"])
for label, values, bound in (("100 look-ups / floor", whole, 1.8),
                             ("exist-100 / floor", tests, None),
                             ("(index-100 - exist-100) / floor", share, 0.5)):
    verdict = "" if bound is None else (
        f" (bound {bound}: {'met' if statistics.median(values) <= bound else 'NOT met'})")
    print(f"  {label}: median of {rounds} rounds {statistics.median(values):.4f}"
          f" (from {min(values):.4f} to {max(values):.4f}){verdict}")
SHARES
}

# real_lookups: step 6, the look-ups on TeX Live's trees.
real_lookups() {
    local dir=$work/real root=$work/real/root
    # kpsewhich on TeX Live alone: its own texmf.cnf, wherever it finds it.
    unset TEXMFCNF
    make_real_tree "$dir"
    check_real_answers "$dir"
    local -a hundred answers
    mapfile -t hundred < "$dir/hits-100.txt"
    mapfile -t answers < <(ORLITH_CONFIG=$dir/store.ini "$bin/find_names" "$root/texlive//" "${hundred[@]}")
    local one=${hundred[36]} one_path=${answers[36]}
    echo "TeX Live's trees: $(texlive_trees | awk '{ print $2 }' | paste -sd ' ')," \
         "their ls-R files $(texlive_trees | while read -r _ tree; do cat "$tree/ls-R"; done | wc -l) lines"
    echo "texmf.fndb $(stat -c %s "$root/orlith/config/texmf.fndb") bytes," \
         "texmf.fndb.idx $(stat -c %s "$root/orlith/config/texmf.fndb.idx") bytes;" \
         "orlith-mkfndb $(cat "$dir/mkfndb.time") (seconds, peak kB)"
    echo "the 100 names: $(cat "$dir/hits-100.about")"
    # One run for everything: the index's commands start find_names
    # directly, as in step 1; the text's need a store of their own, so they
    # start it through env, and so does their floor (text-floor).  The run
    # is made from the root, for exist-100-root (kpsewhich looks in "."
    # first wherever it runs, and finds nothing there either).
    local text_in="env ORLITH_CONFIG=$dir/text-store.ini $bin/find_names $dir/text/texlive//"
    echo "== look-ups on TeX Live's trees: the index file, the text, kpsewhich ($runs runs each)"
    (cd "$root" && ORLITH_CONFIG=$dir/store.ini hyper real "$runs" \
        "true:true" \
        "floor:$(find_in "$root/texlive") $one_path" \
        "exist-100:$(find_in "$root/texlive") ${answers[*]}" \
        "exist-100-root:$(find_in "$root/texlive") ${answers[*]#"$root/"}" \
        "index-1:$(find_in "$root/texlive") $one" \
        "index-100:$(find_in "$root/texlive") ${hundred[*]}" \
        "text-floor:$text_in $one_path" \
        "text-1:$text_in $one" \
        "text-100:$text_in ${hundred[*]}" \
        "kpsewhich-1:${kpse[*]} $one" \
        "kpsewhich-100:${kpse[*]} ${hundred[*]}")
    ratios "$results/real.json" floor/true exist-100/floor exist-100-root/floor index-100/floor \
        index-1/kpsewhich-1 index-100/kpsewhich-100 text-1/kpsewhich-1 text-100/kpsewhich-100 \
        text-1/text-floor
    bounds "$results/real.json"
    echo "== 100 look-ups, the 100 existence tests alone and the floor, in $rounds rounds"
    ORLITH_CONFIG=$dir/store.ini share_rounds real-rounds "$(find_in "$root/texlive") $one_path" \
        "$(find_in "$root/texlive") ${answers[*]}" "$(find_in "$root/texlive") ${hundred[*]}"
    echo "hyperfine's reports: $results"
}

if [ "$real" = 1 ]; then
    real_lookups
    exit 0
fi

small=$work/small
make_tree "$small" "$scale"
check_answers "$small"
tree=$small/root/texmf
mapfile -t hundred < "$small/hits-100.txt"
one=${hundred[36]}
one_path=$(ORLITH_CONFIG=$small/store.ini "$bin/find_names" "$tree//" "$one")
miss=$(awk '/\.tfm$/ { print; exit }' "$small/misses.txt")
echo "tree: $(find "$tree" -type d | wc -l) directories, $(find "$tree" -type f | wc -l) files ($tree)"
echo "texmf.fndb $(stat -c %s "$small/root/orlith/config/texmf.fndb") bytes," \
     "texmf.fndb.idx $(stat -c %s "$small/root/orlith/config/texmf.fndb.idx") bytes"

# Every command of one run sees the same environment (hyperfine -N starts
# each directly); the store names the root, so the index and the text are
# two runs, each beside kpsewhich.
export TEXMFCNF=$small/cnf
echo "== look-ups through the index file ($runs runs each)"
ORLITH_CONFIG=$small/store.ini hyper lookups "$runs" \
    "true:true" \
    "floor:$(find_in "$tree") $one_path" \
    "index-1:$(find_in "$tree") $one" \
    "index-100:$(find_in "$tree") ${hundred[*]}" \
    "kpsewhich-1:${kpse[*]} $one" \
    "kpsewhich-100:${kpse[*]} ${hundred[*]}"
ratios "$results/lookups.json" floor/true index-1/kpsewhich-1 index-100/kpsewhich-100 \
    index-100/floor
echo "== 100 look-ups through the index file / the library's floor, in $rounds rounds"
ORLITH_CONFIG=$small/store.ini paired floor-rounds "$(find_in "$tree") ${hundred[*]}" \
    "$(find_in "$tree") $one_path"
echo "== look-ups through the text, no index file ($runs runs each)"
ORLITH_CONFIG=$small/text-store.ini hyper text "$runs" \
    "floor:$(find_in "$tree") $one_path" \
    "text-1:$(find_in "$small/text/texmf") $one" \
    "text-100:$(find_in "$small/text/texmf") ${hundred[*]}" \
    "kpsewhich-1:${kpse[*]} $one" \
    "kpsewhich-100:${kpse[*]} ${hundred[*]}"
ratios "$results/text.json" text-1/kpsewhich-1 text-100/kpsewhich-100 text-1/floor

echo "== resident memory the database adds (peak, kB)"
floor_kb=$(peak_kb "$small/store.ini" "$bin/find_names" "$tree//" "$one_path")
index_kb=$(peak_kb "$small/store.ini" "$bin/find_names" "$tree//" "${hundred[@]}")
text_kb=$(peak_kb "$small/text-store.ini" "$bin/find_names" "$small/text/texmf//" "${hundred[@]}")
files_kb=$(( ($(stat -c %s "$small/root/orlith/config/texmf.fndb") +
              $(stat -c %s "$small/root/orlith/config/texmf.fndb.idx")) / 1024 ))
echo "  floor $floor_kb, 100 look-ups by the index $index_kb (+$((index_kb - floor_kb))), by the text $text_kb (+$((text_kb - floor_kb)))"
echo "  texmf.fndb with its index: $files_kb kB; added by the index / that: $(python3 -c "print(f'{($index_kb - $floor_kb) / $files_kb:.3f}')")"

echo "== making the database (seconds, peak kB)"
echo "  orlith-mkfndb $(cat "$small/mkfndb.time"), mktexlsr $(cat "$small/mktexlsr.time")"

echo "== the disk alone ($runs runs each)"
ORLITH_CONFIG=$small/no-root.ini hyper disk "$runs" \
    "orlith-miss:$(find_in "$tree") $miss" \
    "find-miss:find $tree -name $miss -print -quit" \
    "orlith-hit:$(find_in "$tree") $one" \
    "find-hit:find $tree -name $one -print -quit"
ratios "$results/disk.json" orlith-miss/find-miss orlith-hit/find-hit

if [ "$big" = 1 ]; then
    large=$work/big
    echo "== the big tree (scale $big_scale; made once, which takes a while)"
    make_tree "$large" "$big_scale"
    if [ "$big_kpsewhich" = 1 ]; then
        check_answers "$large"
    else
        check_against_text "$large"
    fi
    big_tree=$large/root/texmf
    mapfile -t big_hundred < "$large/hits-100.txt"
    echo "tree: $(find "$big_tree" -type f | wc -l) files;" \
         "texmf.fndb $(stat -c %s "$large/root/orlith/config/texmf.fndb") bytes," \
         "texmf.fndb.idx $(stat -c %s "$large/root/orlith/config/texmf.fndb.idx") bytes"
    # Two roots in one run: each command goes through env (so does the
    # floor), which costs every one the same.
    with() { echo "env ORLITH_CONFIG=$1 $bin/find_names $2//"; }
    hyper big "$runs" \
        "floor:$(with "$small/store.ini" "$tree") $one_path" \
        "small-100:$(with "$small/store.ini" "$tree") ${hundred[*]}" \
        "big-100:$(with "$large/store.ini" "$big_tree") ${big_hundred[*]}" \
        "big-text-1:$(with "$large/text-store.ini" "$large/text/texmf") ${big_hundred[36]}"
    ratios "$results/big.json" big-100/small-100 big-100/floor
    echo "== 100 look-ups, the big tree / the small tree, in $rounds rounds"
    paired big-rounds "$(with "$large/store.ini" "$big_tree") ${big_hundred[*]}" \
        "$(with "$small/store.ini" "$tree") ${hundred[*]}"
    if [ "$big_kpsewhich" = 1 ]; then
        # kpsewhich takes minutes per run here: no warm-up runs.
        WARMUP=0 TEXMFCNF=$large/cnf ORLITH_CONFIG=$large/store.ini hyper big-kpsewhich "$big_runs" \
            "big-100:$(find_in "$big_tree") ${big_hundred[*]}" \
            "kpsewhich-big-100:${kpse[*]} ${big_hundred[*]}"
        ratios "$results/big-kpsewhich.json" big-100/kpsewhich-big-100
    fi
    echo "  orlith-mkfndb $(cat "$large/mkfndb.time"), mktexlsr $(cat "$large/mktexlsr.time") (seconds, peak kB)"
fi
echo "hyperfine's reports: $results"
