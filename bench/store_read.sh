#!/usr/bin/env bash
# store_read.sh - the cost of reading the configuration store, by its size:
# the launcher's start (orlith-texlive, which reads the whole store once and
# looks a dozen values up in it) and the library's reader (orlith-config get,
# one get_cfg_value) on the store orlith-setup writes (about 4 KB) and on
# the same store padded with distinct values to just under the bound on a
# store file's size (1 MiB), all in one hyperfine run, warm.
#
# What it shows: both readers take time linear in the store's size, so the
# launcher at the bound stays within a small factor of the library's reader
# at the bound (the ratios printed at the end), and a start at the bound
# costs some milliseconds, not seconds.
#
# Usage: bench/store_read.sh [BUILD_DIR]   (default: build)
# Environment: WORK (default BUILD_DIR/bench-store), RUNS (default 30).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
work=${WORK:-$build/bench-store}
runs=${RUNS:-30}
for tool in hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "store_read.sh: $tool is needed" >&2; exit 1; }
done

. "$(dirname "$0")/fresh_install.sh"
fresh_install "$work" "$build"
small=$work/small.ini
large=$work/large.ini
cp "$ORLITH_CONFIG" "$small"
# The padding: distinct names, one short value each, the case that made the
# listing compare every value with all those before it.
python3 - "$small" "$large" <<'PY'
import sys
small, large = sys.argv[1], sys.argv[2]
bound = 1 << 20
text = open(small).read() + "[Padding]\n"
lines = [text]
size = len(text)
i = 0
while True:
    line = "Padding Value %07d=some text\n" % i
    if size + len(line) > bound:
        break
    lines.append(line)
    size += len(line)
    i += 1
open(large, "w").write("".join(lines))
PY
echo "stores: $(wc -c <"$small") bytes and $(wc -c <"$large") bytes (bound 1048576)"

# Each launcher run starts /bin/true in TeX Live's place: the launcher's own
# work (the store, the environment, the program along PATH) and an exec.
launcher() { echo "env ORLITH_CONFIG=$1 $bin/orlith-texlive true"; }
reader() { echo "env ORLITH_CONFIG=$1 $bin/orlith-config get Orlith 'Root Directory'"; }
for store in "$small" "$large"; do
    eval "$(launcher "$store")" || { echo "store_read.sh: the launcher failed on $store" >&2; exit 1; }
    eval "$(reader "$store")" >/dev/null
done

hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/store.json" \
    --command-name "orlith-texlive, 4 KB store" "$(launcher "$small")" \
    --command-name "orlith-texlive, store at the bound" "$(launcher "$large")" \
    --command-name "orlith-config get, 4 KB store" "$(reader "$small")" \
    --command-name "orlith-config get, store at the bound" "$(reader "$large")"

python3 - "$work/store.json" <<'PY'
import json, statistics, sys
results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
names = list(results)
def ratio(a, b):
    return results[names[a]] / results[names[b]]
print("medians: " + ", ".join("%s %.2f ms" % (n, results[n] * 1000) for n in names))
print("launcher at the bound / launcher at 4 KB:            %.2f" % ratio(1, 0))
print("orlith-config get at the bound / at 4 KB:             %.2f" % ratio(3, 2))
print("launcher at the bound / orlith-config get at the bound: %.2f" % ratio(1, 3))
PY
