#!/usr/bin/env bash
# The Windows job: cross-compiles orlith for 32-bit Windows with MinGW-w64
# and runs the test suite under Wine.  Run as root on Debian 12 from any
# directory; exits non-zero when the build or a test fails.
#
#   bash .ci/windows.sh            # install, build into build-win32, test
#   ORLITH_WIN_BUILD=dir bash .ci/windows.sh
#   ORLITH_JOBS=6 bash .ci/windows.sh   # fewer build and test jobs
set -euo pipefail

cd "$(dirname "$0")/.."
build=${ORLITH_WIN_BUILD:-build-win32}
jobs=${ORLITH_JOBS:-$(nproc)}

# --- what the job needs ------------------------------------------------------
# Other jobs on the machine may be running apt or dpkg at the same time: a
# command refused because another process holds one of their locks is
# retried until the lock is free (at most ORLITH_APT_WAIT seconds, default
# 30 minutes); any other failure ends the job at once.
apt_wait=${ORLITH_APT_WAIT:-1800}
with_apt_lock() {
  local deadline=$((SECONDS + apt_wait)) err rc said=
  err=$(mktemp)
  while :; do
    rc=0
    "$@" 2>"$err" || rc=$?
    if ((rc != 0)) && ((SECONDS < deadline)) &&
       grep -qiE 'could not get lock|unable to (acquire|lock)|lock was locked|is another process using it' "$err"; then
      [ -n "$said" ] || echo "windows.sh: another process holds the apt lock; waiting ($*)" >&2
      said=1
      sleep 5
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$rc"
  done
}

packages=(g++-mingw-w64-i686 wine wine32 googletest cmake make)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "windows.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_options=(-o "DPkg::Lock::Timeout=$apt_wait")
  dpkg --print-foreign-architectures | grep -qx i386 || with_apt_lock dpkg --add-architecture i386
  with_apt_lock apt-get "${apt_options[@]}" update -qq
  with_apt_lock apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
# The suite must leave the machine's configuration as it found it.  The
# prefix gets a configuration of its own first (in the 32-bit view, where a
# 32-bit program's HKLM\Software lives on 64-bit Windows too), and the key
# is compared before and after the suite.
store='HKLM\Software\Zor'
machine_root='C:\texmf-machine'
wine reg add "$store\Orlith\CurrentVersion\Orlith" /v "Root Directory" /d "$machine_root" /f /reg:32 \
  </dev/null >/dev/null 2>&1
wine reg add "$store\Orlith\CurrentVersion\TeX" /v "Font Metric Dirs" /d ".;$machine_root\fonts//" \
  /f /reg:32 </dev/null >/dev/null 2>&1
store_before=$(wine reg query "$store" /s /reg:32 </dev/null 2>&1)
status=0
ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure || status=$?
store_after=$(wine reg query "$store" /s /reg:32 </dev/null 2>&1)
if [ "$store_before" != "$store_after" ]; then
  echo "windows.sh: the test suite changed the machine's configuration ($store):" >&2
  diff <(echo "$store_before") <(echo "$store_after") >&2 || true
  status=1
else
  echo "windows.sh: the machine's configuration ($store) is as it was before the suite"
fi
exit "$status"
