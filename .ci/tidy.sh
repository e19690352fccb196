#!/usr/bin/env bash
# The clang-tidy pass over the library, the programs and our tools (lib/,
# etc/, tools/, texlive/), with the checks of .clang-tidy; any finding fails
# the run.  Uses build/ (made by
# ./run tests), configured to write its compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ]; then
    echo "tidy.sh: run-clang-tidy is missing (Debian package clang-tidy)" >&2
    exit 1
fi
cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
root=$(pwd)
mapfile -t sources < <(python3 - "$root" <<'PY'
import json, sys
root = sys.argv[1]
entries = json.load(open(root + "/build/compile_commands.json"))
for f in sorted({e["file"] for e in entries}):
    if any(f.startswith(root + d) for d in ("/lib/", "/etc/", "/tools/", "/texlive/")):
        print(f)
PY
)
echo "== clang-tidy over ${#sources[@]} sources"
"$tidy" -p build -j "$(nproc)" -quiet "${sources[@]}"
