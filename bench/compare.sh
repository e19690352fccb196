#!/usr/bin/env bash
# compare.sh - whole-process timings side by side, with hyperfine:
#
#   1. one "//" look-up with the database: orlith-find vs kpsewhich (ls-R)
#   2. 100 names in one process, the same two
#   3. the disk alone: orlith-find without a database vs GNU find
#   4. for the record: a name the database does not hold (orlith-find then
#      searches the disk, as find_file must; kpsewhich trusts its ls-R)
#
# Usage: bench/compare.sh [BUILD_DIR]   (default: build-bench)
# Environment: SCALE (tree size, default 1: about 280,000 files in 40,000
# directories), WORK (default BUILD_DIR/bench-compare), RUNS (default 20).
# The tree, its database and its ls-R are made once in WORK and reused.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-build-bench}
scale=${SCALE:-1}
work=${WORK:-$build/bench-compare}
runs=${RUNS:-20}

for tool in hyperfine kpsewhich mktexlsr find python3; do
    command -v "$tool" > /dev/null || { echo "compare.sh: $tool is needed" >&2; exit 1; }
done

if [ ! -x "$build/orlith/bin/orlith-bench-tree" ]; then
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLITH_BUILD_BENCH=ON \
          -DORLITH_BUILD_TESTS=OFF > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target orlith-find orlith-mkfndb orlith-bench-tree > /dev/null
bin=$(cd "$build/orlith/bin" && pwd)

mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
tree=$root/texmf
if [ ! -f "$work/.complete" ]; then
    rm -rf "$root"
    mkdir -p "$root"
    "$bin/orlith-bench-tree" --scale "$scale" --hits "$work/hits.txt" --misses "$work/misses.txt" "$tree"
    printf '[Orlith]\nRoot Directory=%s\n' "$root" > "$work/store.ini"
    printf '[TeX]\n' > "$work/no-root.ini"
    ORLITH_CONFIG=$work/store.ini "$bin/orlith-mkfndb"
    mktexlsr "$tree" > /dev/null 2>&1
    # kpsewhich reads this file alone: the tree's ls-R and one "//" path.
    mkdir -p "$work/cnf"
    printf 'TEXMFDBS = %s\nTFMFONTS = %s//\n' "$tree" "$tree" > "$work/cnf/texmf.cnf"
    touch "$work/.complete"
fi

# Font metric names, so that kpsewhich searches them as TFM files along
# TFMFONTS (one name, no suffix added, no generation).
awk '/\.tfm$/ && n < 100 { print; n++ }' "$work/hits.txt" > "$work/hits-100.txt"
one=$(sed -n 37p "$work/hits-100.txt")
miss=$(awk '/\.tfm$/ { print; exit }' "$work/misses.txt")
mapfile -t hundred < "$work/hits-100.txt"
export TEXMFCNF=$work/cnf
kpse=(kpsewhich --format=tfm -no-mktex=tfm)

# The two must agree before they are timed.
with_db=$(ORLITH_CONFIG=$work/store.ini "$bin/orlith-find" --path "$tree//" "$one")
[ "$with_db" = "$("${kpse[@]}" "$one")" ] || { echo "compare.sh: answers differ for $one" >&2; exit 1; }
[ "$(ORLITH_CONFIG=$work/store.ini "$bin/orlith-find" --path "$tree//" "${hundred[@]}")" = \
  "$("${kpse[@]}" "${hundred[@]}")" ] || { echo "compare.sh: answers differ for the 100 names" >&2; exit 1; }

results=$work/results
mkdir -p "$results"
measure() { # NAME COMMAND-A COMMAND-B
    local name=$1
    hyperfine -N --warmup 3 --runs "$runs" --ignore-failure --export-json "$results/$name.json" \
        "$2" "$3" > "$results/$name.txt" 2>&1 || { cat "$results/$name.txt" >&2; exit 1; }
    python3 - "$results/$name.json" "$name" << 'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
a, b = runs
print(f"{sys.argv[2]:<22} {a['mean']*1000:9.1f} ms ± {a['stddev']*1000:5.1f}   "
      f"{b['mean']*1000:9.1f} ms ± {b['stddev']*1000:5.1f}   ratio {a['mean']/b['mean']:.3f}")
EOF
}

echo "tree: $(find "$tree" -type d | wc -l) directories, $(find "$tree" -type f | wc -l) files ($tree)"
printf '%-22s %-22s %-22s %s\n' case orlith other "orlith/other"
export ORLITH_CONFIG=$work/store.ini
measure one-lookup "$bin/orlith-find --path $tree// $one" "${kpse[*]} $one"
measure hundred-names "$bin/orlith-find --path $tree// ${hundred[*]}" "${kpse[*]} ${hundred[*]}"
measure miss-with-db "$bin/orlith-find --path $tree// $miss" "${kpse[*]} $miss"
export ORLITH_CONFIG=$work/no-root.ini
measure disk-miss "$bin/orlith-find --path $tree// $miss" "find $tree -name $miss -print -quit"
measure disk-hit "$bin/orlith-find --path $tree// $one" "find $tree -name $one -print -quit"
echo "hyperfine's reports: $results"
