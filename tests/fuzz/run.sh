#!/usr/bin/env bash
# run.sh [SECONDS] - builds the fuzz targets with clang into build-fuzz and
# runs each for SECONDS (default 60), several at a time.  Fails when any
# target finds a crash, a hang (a single input running over 10 seconds), a
# leak or a broken guarantee.
#
# Each target starts from its seed corpus in tests/fuzz/corpus/TARGET; what it
# learns goes to build-fuzz/fuzz-corpus/TARGET (kept between runs, never into
# the repository), and a failing input to build-fuzz/fuzz-artifacts/TARGET/.
# Reproduce one with: build-fuzz/tests/fuzz/fuzz_TARGET FILE
#
# Environment:
#   FUZZ_BUILD_DIR  build directory (default: build-fuzz in the repository)
#   FUZZ_JOBS       targets run at the same time (default: the processors,
#                   at most the number of targets)
#   FUZZ_TARGETS    the targets to run (default: all), separated by blanks
#   FUZZ_FORK       run each target with libFuzzer's -fork: that many worker
#                   processes fuzz it at once (default: unset, one process
#                   and no fork).  A number gives every target that many
#                   workers; TARGET=N entries, separated by blanks, give one
#                   target its own number, e.g. FUZZ_FORK="1 fndb_search=3".
#                   A target without a number then runs without fork.  The
#                   summary then counts the executions over all workers, as
#                   the fork's parent reports them ("#N: cov: ..." after each
#                   worker's job; the jobs still running when the time is up
#                   are stopped and not counted), and gives their rate over
#                   the whole run ("INFO: fuzzed for N seconds").
#   CXX, CC         the compilers (default: clang++-14 and clang-14, else
#                   clang++ and clang)
set -euo pipefail

seconds=${1:-60}
case $seconds in
'' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

for entry in ${FUZZ_FORK:-}; do
    case ${entry#*=} in
    '' | *[!0-9]* | 0) echo "run.sh: FUZZ_FORK: not a number of workers: $entry" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
all_targets="fndb_reader fndb_index parse_web_filename modes_reader dvipsrc_rewrite pk_template glyph_template store_text search_path modes_memory dvipsrc_memory search_memory fndb_search"
targets=${FUZZ_TARGETS:-$all_targets}

pick() { for c in "$@"; do command -v "$c" >/dev/null 2>&1 && { echo "$c"; return; }; done; }
cxx=${CXX:-$(pick clang++-14 clang++)}
cc=${CC:-$(pick clang-14 clang)}
if [ -z "$cxx" ] || [ -z "$cc" ]; then
    echo "run.sh: clang is needed for libFuzzer" >&2
    exit 1
fi

echo "== building the fuzz targets in $build"
mkdir -p "$build"
CC=$cc CXX=$cxx cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORLITH_FUZZ=ON -DORLITH_BUILD_TESTS=OFF >"$build/fuzz-configure.log" 2>&1 ||
    { cat "$build/fuzz-configure.log" >&2; exit 1; }
cmake --build "$build" --target orlith_fuzzers -j"$(nproc)" >"$build/fuzz-build.log" 2>&1 ||
    { tail -50 "$build/fuzz-build.log" >&2; exit 1; }

logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"

# The longest input each target takes.  The search path walk is kept short:
# every element may walk the whole tree.
max_len() {
    case $1 in
    search_path | search_memory) echo 256 ;;
    dvipsrc_rewrite | modes_reader) echo 8192 ;;
    *) echo 4096 ;;
    esac
}

# The seed corpus: a target that drives another's code in memory takes the
# same inputs as that one.
seeds() {
    case $1 in
    modes_memory) echo modes_reader ;;
    dvipsrc_memory) echo dvipsrc_rewrite ;;
    search_memory) echo search_path ;;
    fndb_search) echo fndb_reader ;;
    *) echo "$1" ;;
    esac
}

# The number of fork workers FUZZ_FORK gives a target; empty for none.
fork_workers() {
    local entry workers=
    for entry in ${FUZZ_FORK:-}; do
        case $entry in
        "$1"=*) workers=${entry#*=}; break ;;
        *=*) ;;
        *) workers=$entry ;;
        esac
    done
    echo "$workers"
}

run_target() {
    local target=$1
    local workers fork=()
    workers=$(fork_workers "$target")
    [ -n "$workers" ] && fork=(-fork="$workers")
    local corpus=$build/fuzz-corpus/$target
    local artifacts=$build/fuzz-artifacts/$target/
    local tmp=$build/fuzz-tmp/$target
    mkdir -p "$corpus" "$artifacts" "$tmp"
    local status=0
    # ASAN finds leaks at the end; a leak fails the run as a crash does.
    TMPDIR=$tmp ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/fuzz_$target" \
        "${fork[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$here/corpus/$(seeds "$target")" \
        >"$logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$logs/$target.status"
    # The search tree holds a directory without permissions.
    chmod -R u+rwx "$tmp" 2>/dev/null || true
    rm -rf "$tmp"
}

jobs=${FUZZ_JOBS:-$(nproc)}
count=$(echo $targets | wc -w)
[ "$jobs" -gt "$count" ] && jobs=$count
[ "$jobs" -lt 1 ] && jobs=1
echo "== running $count targets for ${seconds}s each, $jobs at a time${FUZZ_FORK:+ (fork workers: $FUZZ_FORK)}"
running=0
for target in $targets; do
    if [ ! -x "$build/tests/fuzz/fuzz_$target" ]; then
        echo "run.sh: no fuzz target $target" >&2
        exit 2
    fi
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

# A forked run's executions and their rate.  The parent's count after each
# job is the sum over all jobs so far (the "exec/s" on that line is the one
# job's own); a worker's log shown after a crash carries the worker's stat::
# lines, which are left alone here.
fork_figures() {
    awk '
        /^#[0-9]+: cov:/ { n = substr($1, 2) + 0; if (n > runs) runs = n }
        /^INFO: fuzzed for [0-9]+ seconds/ { secs = $4 }
        /^INFO: exiting: .* time: [0-9]+s/ { if (!secs) { t = $NF; sub(/s$/, "", t); secs = t } }
        END {
            if (runs == "") { print "? ?"; exit }
            if (secs > 0) printf "%d %d\n", runs, runs / secs; else printf "%d ?\n", runs
        }' "$1"
}

failed=0
printf '%-20s %12s %10s %8s %s\n' target executions exec/s corpus result
for target in $targets; do
    log=$logs/$target.log
    status=$(cat "$logs/$target.status" 2>/dev/null || echo 1)
    if [ -n "$(fork_workers "$target")" ]; then
        read -r runs rate < <(fork_figures "$log")
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    fi
    units=$(find "$build/fuzz-corpus/$target" -type f | wc -l)
    if [ "$status" = 0 ]; then result=ok; else result="FAILED ($status)"; failed=1; fi
    printf '%-20s %12s %10s %8s %s\n' "$target" "${runs:-?}" "${rate:-?}" "$units" "$result"
done
if [ "$failed" != 0 ]; then
    for target in $targets; do
        [ "$(cat "$logs/$target.status" 2>/dev/null || echo 1)" = 0 ] && continue
        echo "== $target: end of $logs/$target.log" >&2
        tail -60 "$logs/$target.log" >&2
        ls "$build/fuzz-artifacts/$target" >&2 || true
    done
    exit 1
fi
