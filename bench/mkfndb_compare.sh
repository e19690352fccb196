#!/bin/sh
# mkfndb_compare.sh - orlith-mkfndb beside TeX Live's mktexlsr on one tree,
# in the same run: peak memory (/usr/bin/time -v), wall time, and the sizes
# of what each writes.
#
#   bench/mkfndb_compare.sh BUILD [SCALE [ROUNDS]]
#
# BUILD is a build tree configured with -DORLITH_BUILD_BENCH=ON (for
# orlith-bench-tree).  The synthetic tree of SCALE (default 1) is made in a
# temporary directory and removed at the end; ROUNDS (default 3) runs of each
# program alternate, one after the other, so that both meet the same machine.
# Medians are printed, and the ratios orlith-mkfndb / mktexlsr.  TREE, when
# set, names a tree made before (orlith-bench-tree) to use instead of a new
# one; SCALE is then not used and the tree is left in place.
set -eu

build=${1:?usage: bench/mkfndb_compare.sh BUILD [SCALE [ROUNDS]]}
scale=${2:-1}
rounds=${3:-3}
mkfndb=$build/orlith/bin/orlith-mkfndb
tree_maker=$build/orlith/bin/orlith-bench-tree
for program in "$mkfndb" "$tree_maker" /usr/bin/mktexlsr /usr/bin/time; do
    [ -x "$program" ] || { echo "mkfndb_compare.sh: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mkfndb-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
if [ -n "${TREE:-}" ]; then
    root=$TREE
else
    root=$work/tree
    "$tree_maker" --scale "$scale" "$root" >&2
fi
files=$(find "$root" -type f | wc -l)
echo "tree: $files files below $root" >&2

# One run of "$@" under /usr/bin/time -v: "SECONDS KILOBYTES".
measure() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || {
        cat "$work/time.txt" >&2
        exit 1
    }
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                                            for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
                /Maximum resident set size/ { k = $2 }
                END { printf "%.3f %d\n", s, k }' "$work/time.txt"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/ours"
: >"$work/theirs"
round=1
while [ "$round" -le "$rounds" ]; do
    measure "$mkfndb" --root "$root" >>"$work/ours"
    measure /usr/bin/mktexlsr "$root" >>"$work/theirs"
    round=$((round + 1))
done

our_time=$(cut -d' ' -f1 "$work/ours" | median)
our_rss=$(cut -d' ' -f2 "$work/ours" | median)
their_time=$(cut -d' ' -f1 "$work/theirs" | median)
their_rss=$(cut -d' ' -f2 "$work/theirs" | median)
text=$(stat -c %s "$root/orlith/config/texmf.fndb")
index=$(stat -c %s "$root/orlith/config/texmf.fndb.idx")
ls_r=$(stat -c %s "$root/ls-R")

printf '%-22s %10s %12s\n' "" "seconds" "peak KB"
printf '%-22s %10s %12s\n' "orlith-mkfndb" "$our_time" "$our_rss"
printf '%-22s %10s %12s\n' "mktexlsr" "$their_time" "$their_rss"
awk -v a="$our_time" -v b="$their_time" -v c="$our_rss" -v d="$their_rss" \
    'BEGIN { printf "ratios: time %.2f, peak memory %.2f\n", a / b, c / d }'
printf 'sizes: texmf.fndb %d, texmf.fndb.idx %d, ls-R %d bytes; index / text %s\n' \
    "$text" "$index" "$ls_r" "$(awk -v i="$index" -v t="$text" 'BEGIN { printf "%.2f", i / t }')"
