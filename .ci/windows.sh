#!/usr/bin/env bash
# The Windows job: cross-compiles orlith for 32-bit Windows with MinGW-w64
# and runs the test suite under Wine.  Run as root on Debian 12 from any
# directory; exits non-zero when the build or a test fails.
#
#   bash .ci/windows.sh            # install, build into build-win32, test
#   ORLITH_WIN_BUILD=dir bash .ci/windows.sh
set -euo pipefail

cd "$(dirname "$0")/.."
build=${ORLITH_WIN_BUILD:-build-win32}
jobs=$(nproc)

# --- what the job needs ------------------------------------------------------
packages=(g++-mingw-w64-i686 wine wine32 googletest cmake make)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "windows.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- build ----------------------------------------------------------------------
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

# --- a private Wine prefix and its server -----------------------------------
# Wine's helper processes would inherit the test runner's output pipe and
# keep it open: the prefix is made and the server started first, with every
# standard stream redirected, and the server is stopped at the end.
WINEPREFIX=$(mktemp -d /tmp/orlith-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

# --- tests ----------------------------------------------------------------------
ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure
