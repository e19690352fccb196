#!/usr/bin/env bash
# shared_install.sh BUILD_DIR - one installation shared by several real
# accounts, made for the test with useradd and removed again: its cache of
# generated files is writable by all and sticky (as the Debian package makes
# /var/cache/orlith), its format directory is root's.  The outside programs
# are small stand-ins that record each run, so the cases are about the
# generators, the launcher and the store's defaults, not about METAFONT.
#
# One row per case; each runs as the accounts it names:
#   planted-format   a format put into a world-writable directory of the
#                    format path is never found; a user's missing format is
#                    made in that user's own cache directory, root's in the
#                    machine-wide one
#   planted-font     a file planted in the cache does not hide the
#                    installation's own font of that name
#   dangling-link    a dangling link at a result's name: reported with its
#                    path, nothing made where it leads
#   link-to-file     a link to another user's private file is not taken for
#                    the result
#   linked-directory a directory of the destination linked into a user's
#                    home: not followed, nothing made in the home
#   umask-077        a maker under umask 077: every other user reads the
#                    result and makes the next one in the same directories
#   umask-022        the same under umask 022
#   unwritable       a destination directory owned by another user: the run
#                    fails before METAFONT starts and leaves no workspace
#   race             16 generators for one font from two users at once: one
#                    METAFONT run, all succeed
#
# Exit 77 (skipped) with a reason when accounts cannot be made (not root, no
# useradd) or the build tree cannot be read by other users.
set -euo pipefail
build=$(cd "$1" && pwd)

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "accounts can only be made by root"
for p in useradd userdel setpriv; do
    command -v "$p" >/dev/null || skip "$p is not installed"
done

users="orlith-t-alice orlith-t-bob orlith-t-mallory"
base=$(mktemp -d /tmp/orlith-shared-XXXXXX)
chmod 0755 "$base"
cleanup() {
    for u in $users; do userdel "$u" >/dev/null 2>&1 || true; done
    rm -rf "$base"
}
trap cleanup EXIT
for u in $users; do
    userdel "$u" >/dev/null 2>&1 || true
    useradd --no-create-home --home-dir "$base/home/$u" --shell /bin/sh --user-group "$u" ||
        skip "useradd cannot make the account $u"
    mkdir -p "$base/home/$u" "$base/tmp/$u"
    chown "$u:$u" "$base/home/$u" "$base/tmp/$u"
    chmod 0700 "$base/home/$u" "$base/tmp/$u"
done

failures=0
fail() { echo "FAILED [$case_name]: $*" >&2; failures=$((failures + 1)); }

root=$base/root
bin=$root/orlith/bin
cmake --install "$build" --prefix "$root" >/dev/null
setpriv --reuid=orlith-t-alice --regid=orlith-t-alice --clear-groups -- test -x "$bin/Kilnmetric" ||
    skip "other users cannot reach $bin (the tree must be readable by all)"
export ORLITH_CONFIG=$base/orlith.ini
"$bin/orlith-setup" "$root" >"$base/setup.out" 2>&1 || {
    echo "FAILED: orlith-setup: $(cat "$base/setup.out")" >&2
    exit 1
}
chmod 0644 "$ORLITH_CONFIG"

# The shared cache, as the Debian package makes it.
for d in tfm pk; do chmod 1777 "$root/var/$d"; done
chmod 0755 "$root/var/fmt"
# A world-writable directory that an older store still names first in its
# format path.
mkdir -p "$root/var/oldfmt"
chmod 1777 "$root/var/oldfmt"
"$bin/orlith-config" set TeX "Format Dirs" "$root/var/oldfmt;$(
    "$bin/orlith-config" get TeX "Format Dirs")"

# Stand-ins: every run recorded; METAFONT writes NAME.tfm and NAME.600gf.
runs=$base/runs
: >"$runs"
chmod 0666 "$runs"
standin() { # standin NAME BODY
    printf '#!/bin/sh\necho "%s $*" >>%s\n%s\n' "$1" "$runs" "$2" >"$bin/$1"
    chmod 0755 "$bin/$1"
}
standin virmf 'for last; do :; done; sleep 0.2; echo tfm >"$last.tfm"; echo gf >"$last.600gf"'
standin gftopk 'cp "$1" "$2"'
standin initex 'echo "format $1" >"$1.fmt"'

# as USER [UMASK] COMMAND...: COMMAND as USER, with a home, a temporary
# directory and the store.
as() {
    local user=$1 mask=022
    shift
    case $1 in 0*) mask=$1; shift ;; esac
    setpriv --reuid="$user" --regid="$user" --clear-groups -- env -i \
        PATH="$bin:/usr/bin:/bin" HOME="$base/home/$user" TMPDIR="$base/tmp/$user" \
        ORLITH_CONFIG="$ORLITH_CONFIG" sh -c 'umask "$1"; shift; exec "$@"' sh "$mask" "$@"
}
runs_of() { grep -c "^$1 " "$runs" || true; }
no_workspace() { # no_workspace USER
    [ -z "$(ls -A "$base/tmp/$1")" ] || fail "workspaces left for $1: $(ls "$base/tmp/$1")"
}

case_planted-format() {
    echo planted >"$root/var/oldfmt/latex.fmt"
    chown orlith-t-mallory "$root/var/oldfmt/latex.fmt"
    local found
    found=$(as orlith-t-alice orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ "$found" != "$root/var/oldfmt/latex.fmt" ] || fail "the planted format is found: $found"
    found=$(as orlith-t-alice mktexfmt latex.fmt 2>"$base/mktexfmt.err") || fail "mktexfmt: $(cat "$base/mktexfmt.err")"
    local own=$base/home/orlith-t-alice/.cache/orlith/fmt/latex.fmt
    [ "$found" = "$own" ] || fail "alice's format went to '$found', not $own"
    [ "$(stat -c %U "$own" 2>/dev/null)" = orlith-t-alice ] || fail "$own is not alice's"
    found=$(as orlith-t-alice orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ "$found" = "$own" ] || fail "alice's own format is not found first: '$found'"
    found=$(as orlith-t-bob orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ -z "$found" ] || fail "bob finds a format he did not make: $found"
    # Root makes the machine-wide formats.
    found=$(HOME=$base/home/root XDG_CACHE_HOME= PATH="$bin:$PATH" "$bin/mktexfmt" latex.fmt 2>/dev/null) ||
        fail "root's mktexfmt: $found"
    [ "$found" = "$root/var/fmt/latex.fmt" ] || fail "root's format went to '$found'"
    found=$(as orlith-t-bob orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ "$found" = "$root/var/fmt/latex.fmt" ] || fail "bob does not find the machine-wide format: '$found'"
}

case_planted-font() {
    mkdir -p "$root/fonts/tfm/public"
    echo installation >"$root/fonts/tfm/public/cmr9.tfm"
    as orlith-t-mallory sh -c "echo planted >'$root/var/tfm/cmr9.tfm'"
    "$bin/orlith-mkfndb" --root "$root" >/dev/null 2>&1 || true
    local found
    found=$(as orlith-t-alice orlith-texlive kpsewhich cmr9.tfm || true)
    [ "$found" = "$root/fonts/tfm/public/cmr9.tfm" ] || fail "alice's TeX finds '$found'"
}

case_dangling-link() {
    as orlith-t-mallory ln -s "$base/home/orlith-t-alice/made-for-mallory" "$root/var/tfm/cmr8.tfm"
    local out
    out=$(as orlith-t-alice Kilnmetric --quiet -D "$root/var/tfm" cmr8 2>&1) && fail "Kilnmetric succeeded: $out"
    [[ $out == *"$root/var/tfm/cmr8.tfm is a symbolic link"* ]] || fail "message: $out"
    [ ! -e "$base/home/orlith-t-alice/made-for-mallory" ] || fail "a file was made where the link leads"
    no_workspace orlith-t-alice
}

case_link-to-file() {
    as orlith-t-alice sh -c "echo secret >'$base/home/orlith-t-alice/secret'; chmod 600 '$base/home/orlith-t-alice/secret'"
    as orlith-t-mallory ln -s "$base/home/orlith-t-alice/secret" "$root/var/tfm/cmr7.tfm"
    local out
    out=$(as orlith-t-alice Kilnmetric -D "$root/var/tfm" cmr7 2>&1) && fail "taken for the result: $out"
    [[ $out == *"$root/var/tfm/cmr7.tfm is a symbolic link"* ]] || fail "message: $out"
    [[ $out != *"already exists"* ]] || fail "the link counted as the result: $out"
}

case_linked-directory() {
    as orlith-t-mallory ln -s "$base/home/orlith-t-alice" "$root/var/pk/ljfour"
    local before out
    before=$(runs_of virmf)
    out=$(as orlith-t-alice Kilnglyph --quiet cmr10 600 600 1 ljfour 2>&1) && fail "Kilnglyph succeeded: $out"
    [[ $out == *"$root/var/pk/ljfour is a symbolic link that another user could have made"* ]] ||
        fail "message: $out"
    [ ! -e "$base/home/orlith-t-alice/dpi600" ] || fail "a directory was made in alice's home"
    [ "$(runs_of virmf)" = "$before" ] || fail "METAFONT ran"
    no_workspace orlith-t-alice
}

# umask_case MASK FONT: alice makes FONT's metric and PK under MASK, bob
# reads them and makes the next font in the same directories.
umask_case() {
    local mask=$1 font=$2 out
    out=$(as orlith-t-alice "$mask" Kilnmetric --quiet -D "$root/var/tfm" "$font" 2>&1) || fail "alice: $out"
    out=$(as orlith-t-alice "$mask" Kilnglyph --quiet "$font" 600 600 1 imagen 2>&1) || fail "alice: $out"
    local pk=$root/var/pk/imagen/dpi600
    for f in "$root/var/tfm/$font.tfm" "$pk/$font.pk"; do
        [ "$(stat -c %a "$f")" = 644 ] || fail "$f has mode $(stat -c %a "$f")"
        as orlith-t-bob cat "$f" >/dev/null || fail "bob cannot read $f"
    done
    for d in "$root/var/pk/imagen" "$pk"; do
        [ "$(stat -c %a "$d")" = 1777 ] || fail "$d has mode $(stat -c %a "$d")"
    done
    out=$(as orlith-t-bob Kilnglyph --quiet "${font}x" 600 600 1 imagen 2>&1) || fail "bob: $out"
    [ -f "$pk/${font}x.pk" ] || fail "bob's font is not there"
    rm -rf "$root/var/pk/imagen"
}
case_umask-077() { umask_case 077 cmr17; }
case_umask-022() { umask_case 022 cmr12; }

case_unwritable() {
    mkdir -p "$root/var/pk/taken"
    chown orlith-t-mallory "$root/var/pk/taken"
    chmod 0755 "$root/var/pk/taken"
    local before out
    before=$(runs_of virmf)
    out=$(as orlith-t-alice Kilnglyph --quiet -D "$root/var/pk/taken/dpi600" cmr10 600 600 1 ljfour 2>&1) &&
        fail "Kilnglyph succeeded: $out"
    [[ $out == *"$root/var/pk/taken/dpi600: Permission denied"* ]] || fail "message: $out"
    [ "$(runs_of virmf)" = "$before" ] || fail "METAFONT ran before the destination was known"
    no_workspace orlith-t-alice
}

case_race() {
    local before i
    before=$(runs_of virmf)
    mkdir -p "$base/race"
    chmod 0777 "$base/race"
    for i in $(seq 1 16); do
        local user=orlith-t-alice
        [ $((i % 2)) = 0 ] && user=orlith-t-bob
        (as "$user" Kilnmetric --quiet -D "$root/var/tfm" cmr5 >"$base/race/$i" 2>&1 && echo ok >>"$base/race/$i") &
    done
    wait
    for i in $(seq 1 16); do
        grep -q '^ok$' "$base/race/$i" || fail "run $i failed: $(cat "$base/race/$i")"
    done
    [ $(($(runs_of virmf) - before)) = 1 ] || fail "$(($(runs_of virmf) - before)) METAFONT runs for one font"
    [ -z "$(ls -A "$root/var/tfm" | grep -v -x -e cmr5.tfm -e cmr9.tfm -e cmr8.tfm -e cmr7.tfm -e cmr17.tfm -e cmr12.tfm || true)" ] ||
        fail "left in the cache: $(ls -A "$root/var/tfm")"
}

for case_name in planted-format planted-font dangling-link link-to-file linked-directory \
    umask-077 umask-022 unwritable race; do
    before=$failures
    "case_$case_name"
    [ "$failures" = "$before" ] && echo "ok: $case_name"
done
[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
