#!/usr/bin/env bash
# shared_install.sh BUILD_DIR - one installation shared by several real
# accounts, made for the test with useradd and removed again: its cache of
# generated files is writable by all and sticky (as the Debian package makes
# /var/cache/orlith), its format directory is root's.  The outside programs
# are small stand-ins that record each run, so the cases are about the
# generators, the launcher and the store's defaults, not about METAFONT.
#
# One row per case; each runs as the accounts it names:
#   own-cache        what alice's runs miss is made in her own cache (hooks,
#                    generators, the library's TFM opener), private to her
#                    whatever her umask; bob never reads it; root's runs make
#                    the machine-wide files; nobody else can write there
#   first-format     a user without a cache yet: the launcher searches the
#                    format directory the first missing format will be made in
#   planted-format   a format put into a world-writable directory of the
#                    format path is never found; a user's missing format is
#                    made in that user's own cache directory, root's in the
#                    machine-wide one
#   planted-font     a file planted in the cache does not hide the
#                    installation's own font of that name
#   shared-dir       a world-writable directory an older store names in the
#                    font paths: what mallory puts or changes there (a copy,
#                    an empty file, a directory of her own) is passed over,
#                    said under the debug switch, and alice's own is used
#   foreign-lock     a lock file mallory holds in a directory both may write
#                    to keeps alice's generator waiting not at all
#   dangling-link    a dangling link at a result's name: reported with its
#                    path, nothing made where it leads
#   link-to-file     a link to another user's private file is not taken for
#                    the result
#   linked-directory a directory of the destination linked into a user's
#                    home: not followed, nothing made in the home
#   unwritable       a destination directory owned by another user: the run
#                    fails before METAFONT starts and leaves no workspace
#   race             16 generators of one user for one font at once: one
#                    METAFONT run, all succeed
#   killed           workspaces of killed generators are removed by the next
#                    generator of their user; another user's, and a running
#                    one's, are left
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

# Names of this run's own: test programs of several trees may run at once.
alice=orlith-a$$ bob=orlith-b$$ mallory=orlith-m$$
users="$alice $bob $mallory"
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
setpriv --reuid=$alice --regid=$alice --clear-groups -- test -x "$bin/Kilnmetric" ||
    skip "other users cannot reach $bin (the tree must be readable by all)"
export ORLITH_CONFIG=$base/orlith.ini
"$bin/orlith-setup" "$root" >"$base/setup.out" 2>&1 || {
    echo "FAILED: orlith-setup: $(cat "$base/setup.out")" >&2
    exit 1
}
chmod 0644 "$ORLITH_CONFIG"

# The machine-wide caches as setup makes them: root's, writable by root
# alone.  A world-writable directory that an older store still names in its
# format and font paths.
for d in tfm pk fmt; do
    [ "$(stat -c %U:%a "$root/var/$d")" = root:755 ] || {
        echo "FAILED: setup made $root/var/$d $(stat -c %U:%a "$root/var/$d")" >&2
        exit 1
    }
done
for d in oldfmt shared; do
    mkdir -p "$root/var/$d"
    chmod 1777 "$root/var/$d"
done
"$bin/orlith-config" set TeX "Format Dirs" "$root/var/oldfmt;$(
    "$bin/orlith-config" get TeX "Format Dirs")"
tfm_dirs=$("$bin/orlith-config" get TeX "Font Metric Dirs")
case $tfm_dirs in
*"{cache}/tfm;$root/var/tfm") ;;
*) echo "FAILED: setup's Font Metric Dirs does not end with the user's and the machine's caches: $tfm_dirs" >&2; exit 1 ;;
esac
"$bin/orlith-config" set TeX "Font Metric Dirs" "$root/var/shared;$tfm_dirs"

# Stand-ins: every run recorded; METAFONT writes NAME.tfm and NAME.600gf.
runs=$base/runs
: >"$runs"
chmod 0666 "$runs"
standin() { # standin NAME BODY
    printf '#!/bin/sh\necho "%s $*" >>%s\n%s\n' "$1" "$runs" "$2" >"$bin/$1"
    chmod 0755 "$bin/$1"
}
standin virmf 'for last; do :; done; case $last in slow*) echo "$PPID $$" >"$TMPDIR/$last.pid"; exec sleep 60 ;; esac
sleep 0.2; echo tfm >"$last.tfm"; echo gf >"$last.600gf"'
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
cache_of() { echo "$base/home/$1/.cache/orlith"; }
# private_tree USER DIRECTORY...: each directory from the user's cache down
# is the user's and writable by nobody else.
private_tree() {
    local user=$1 d
    shift
    for d in "$@"; do
        [ "$(stat -c %U "$d" 2>/dev/null)" = "$user" ] || fail "$d is not $user's"
        [ $((0$(stat -c %a "$d" 2>/dev/null) & 022)) = 0 ] || fail "$d has mode $(stat -c %a "$d")"
    done
}
no_workspace() { # no_workspace USER
    [ -z "$(ls -A "$base/tmp/$1")" ] || fail "workspaces left for $1: $(ls "$base/tmp/$1")"
}

case_own-cache() {
    local mask found cache
    cache=$(cache_of $alice)
    # Whatever her umask, what alice makes is hers and nobody else's to change.
    for mask in 002 077; do
        found=$(as $alice $mask mktextfm orla$mask 2>"$base/err") || fail "mktextfm: $(cat "$base/err")"
        [ "$found" = "$cache/tfm/orla$mask.tfm" ] || fail "alice's metric went to '$found'"
        found=$(as $alice $mask mktexpk --dpi 600 --bdpi 600 --mfmode ljfour orla$mask 2>"$base/err") ||
            fail "mktexpk: $(cat "$base/err")"
        [ "$found" = "$cache/pk/ljfour/dpi600/orla$mask.pk" ] || fail "alice's PK font went to '$found'"
        rm -rf "$base/home/$alice/.cache"
    done
    found=$(as $alice 002 orlith-find --tfm orlb.tfm 2>"$base/err") || fail "orlith-find: $(cat "$base/err")"
    [ "$found" = "$cache/tfm/orlb.tfm" ] || fail "the library made alice's metric at '$found'"
    found=$(as $alice Kilnglyph --quiet orlb 600 600 1 2>&1) || fail "Kilnglyph: $found"
    [ -f "$cache/pk/imagen/dpi600/orlb.pk" ] || fail "Kilnglyph made alice's font elsewhere: $(find "$base/home/$alice")"
    private_tree $alice "$base/home/$alice/.cache" "$cache" "$cache/tfm" \
        "$cache/tfm/orlb.tfm" "$cache/pk" "$cache/pk/imagen" "$cache/pk/imagen/dpi600"
    found=$(as $alice orlith-texlive kpsewhich orlb.tfm || true)
    [ "$found" = "$cache/tfm/orlb.tfm" ] || fail "alice's TeX does not find her own metric: '$found'"
    found=$(as $bob orlith-texlive kpsewhich orlb.tfm || true)
    [ "$found" != "$cache/tfm/orlb.tfm" ] || fail "bob's TeX finds alice's metric"
    # Nobody but root writes the machine-wide places; root's runs make there.
    as $mallory sh -c "echo planted >'$root/var/tfm/orlb.tfm'" 2>/dev/null &&
        fail "mallory can write to $root/var/tfm"
    found=$(HOME=$base/home/root PATH="$bin:$PATH" "$bin/mktextfm" orlroot 2>/dev/null) || fail "root's mktextfm"
    [ "$found" = "$root/var/tfm/orlroot.tfm" ] || fail "root's metric went to '$found'"
    found=$(as $bob orlith-texlive kpsewhich orlroot.tfm || true)
    [ "$found" = "$root/var/tfm/orlroot.tfm" ] || fail "bob does not find root's metric: '$found'"
}

case_first-format() {
    local formats own=$base/home/$bob/.cache/orlith/fmt
    rm -rf "$base/home/$bob/.cache"
    formats=$(as $bob orlith-texlive kpsewhich -var-value TEXFORMATS 2>&1 || true)
    case ":$formats:" in
    *":$own:"*) ;;
    *) fail "bob's first run does not search $own: $formats" ;;
    esac
    private_tree $bob "$base/home/$bob/.cache/orlith" "$own"
}

case_planted-format() {
    echo planted >"$root/var/oldfmt/latex.fmt"
    chown $mallory "$root/var/oldfmt/latex.fmt"
    local found
    found=$(as $alice orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ "$found" != "$root/var/oldfmt/latex.fmt" ] || fail "the planted format is found: $found"
    found=$(as $alice mktexfmt latex.fmt 2>"$base/mktexfmt.err") || fail "mktexfmt: $(cat "$base/mktexfmt.err")"
    local own=$base/home/$alice/.cache/orlith/fmt/latex.fmt
    [ "$found" = "$own" ] || fail "alice's format went to '$found', not $own"
    [ "$(stat -c %U "$own" 2>/dev/null)" = $alice ] || fail "$own is not alice's"
    found=$(as $alice orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ "$found" = "$own" ] || fail "alice's own format is not found first: '$found'"
    found=$(as $bob orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ -z "$found" ] || fail "bob finds a format he did not make: $found"
    # Root makes the machine-wide formats.
    found=$(HOME=$base/home/root XDG_CACHE_HOME= PATH="$bin:$PATH" "$bin/mktexfmt" latex.fmt 2>/dev/null) ||
        fail "root's mktexfmt: $found"
    [ "$found" = "$root/var/fmt/latex.fmt" ] || fail "root's format went to '$found'"
    found=$(as $bob orlith-texlive kpsewhich -engine=pdftex -format=fmt latex.fmt || true)
    [ "$found" = "$root/var/fmt/latex.fmt" ] || fail "bob does not find the machine-wide format: '$found'"
}

case_planted-font() {
    mkdir -p "$root/fonts/tfm/public"
    echo installation >"$root/fonts/tfm/public/cmr9.tfm"
    as $mallory sh -c "echo planted >'$root/var/shared/cmr9.tfm'"
    "$bin/orlith-mkfndb" --root "$root" >/dev/null 2>&1 || true
    local found
    found=$(as $alice orlith-texlive kpsewhich cmr9.tfm || true)
    [ "$found" = "$root/fonts/tfm/public/cmr9.tfm" ] || fail "alice's TeX finds '$found'"
}

case_shared-dir() {
    local found out cache=$(cache_of $alice)
    # A copy of another font and an empty metric where everyone may write ...
    as $mallory sh -c "echo copied >'$root/var/shared/orlcopy.tfm'; : >'$root/var/shared/orlempty.tfm'"
    for font in orlcopy orlempty; do
        found=$(as $alice orlith-texlive kpsewhich $font.tfm 2>"$base/err" || true)
        [ -z "$found" ] || fail "alice's TeX takes $found"
        found=$(as $alice orlith-find --tfm $font.tfm 2>"$base/err") || fail "orlith-find $font: $(cat "$base/err")"
        [ "$found" = "$cache/tfm/$font.tfm" ] && [ "$(cat "$found")" = tfm ] ||
            fail "alice's $font.tfm is '$found': $(cat "$found")"
        rm -f "$cache/tfm/$font.tfm"
    done
    # Said once under the debug switch.
    cp "$ORLITH_CONFIG" "$base/debug.ini"
    ORLITH_CONFIG=$base/debug.ini "$bin/orlith-config" set orlith debug true
    chmod 0644 "$base/debug.ini"
    out=$(as $alice env ORLITH_CONFIG="$base/debug.ini" orlith-find --tfm orlcopy.tfm 2>&1 >/dev/null)
    [ "$(grep -c "passing over $root/var/shared/orlcopy.tfm" <<<"$out")" = 1 ] || fail "debug output: $out"
    rm -f "$cache/tfm/orlcopy.tfm"
}

case_foreign-lock() {
    local out held
    as $mallory sh -c "umask 0; : >'$root/var/shared/.cmfib9.tfm.lock'"
    as $mallory flock "$root/var/shared/.cmfib9.tfm.lock" \
        sh -c "echo \$\$ >'$root/var/shared/holder'; exec sleep 120" &
    held=$!
    for _ in $(seq 1 100); do [ -s "$root/var/shared/holder" ] && break; sleep 0.1; done
    out=$(as $alice timeout 60 Kilnmetric -D "$root/var/shared" cmfib9 2>&1) || fail "Kilnmetric: $out"
    [[ $out != *"waiting for another job"* ]] || fail "alice waited for mallory's lock: $out"
    [ -f "$root/var/shared/cmfib9.tfm" ] || fail "no cmfib9.tfm"
    kill "$(cat "$root/var/shared/holder")" 2>/dev/null || true
    wait "$held" 2>/dev/null || true
}

case_dangling-link() {
    as $mallory ln -s "$base/home/$alice/made-for-mallory" "$root/var/shared/cmr8.tfm"
    local out
    out=$(as $alice Kilnmetric --quiet -D "$root/var/shared" cmr8 2>&1) && fail "Kilnmetric succeeded: $out"
    [[ $out == *"$root/var/shared/cmr8.tfm is a symbolic link"* ]] || fail "message: $out"
    [ ! -e "$base/home/$alice/made-for-mallory" ] || fail "a file was made where the link leads"
    no_workspace $alice
}

case_link-to-file() {
    as $alice sh -c "echo secret >'$base/home/$alice/secret'; chmod 600 '$base/home/$alice/secret'"
    as $mallory ln -s "$base/home/$alice/secret" "$root/var/shared/cmr7.tfm"
    local out
    out=$(as $alice Kilnmetric -D "$root/var/shared" cmr7 2>&1) && fail "taken for the result: $out"
    [[ $out == *"$root/var/shared/cmr7.tfm is a symbolic link"* ]] || fail "message: $out"
    [[ $out != *"already exists"* ]] || fail "the link counted as the result: $out"
}

case_linked-directory() {
    as $mallory ln -s "$base/home/$alice" "$root/var/shared/ljfour"
    local before out
    before=$(runs_of virmf)
    out=$(as $alice Kilnglyph --quiet -D "$root/var/shared/ljfour/dpi600" cmr10 600 600 1 ljfour 2>&1) &&
        fail "Kilnglyph succeeded: $out"
    [[ $out == *"$root/var/shared/ljfour is a symbolic link that another user could have made"* ]] ||
        fail "message: $out"
    [ ! -e "$base/home/$alice/dpi600" ] || fail "a directory was made in alice's home"
    [ "$(runs_of virmf)" = "$before" ] || fail "METAFONT ran"
    no_workspace $alice
}

case_unwritable() {
    mkdir -p "$root/var/pk/taken"
    chown $mallory "$root/var/pk/taken"
    chmod 0755 "$root/var/pk/taken"
    local before out
    before=$(runs_of virmf)
    out=$(as $alice Kilnglyph --quiet -D "$root/var/pk/taken/dpi600" cmr10 600 600 1 ljfour 2>&1) &&
        fail "Kilnglyph succeeded: $out"
    [[ $out == *"$root/var/pk/taken/dpi600: Permission denied"* ]] || fail "message: $out"
    [ "$(runs_of virmf)" = "$before" ] || fail "METAFONT ran before the destination was known"
    no_workspace $alice
}

case_race() {
    local before i
    before=$(runs_of virmf)
    mkdir -p "$base/race"
    chmod 0777 "$base/race"
    for i in $(seq 1 16); do
        (as $bob Kilnmetric --quiet cmr5 >"$base/race/$i" 2>&1 && echo ok >>"$base/race/$i") &
    done
    wait
    for i in $(seq 1 16); do
        grep -q '^ok$' "$base/race/$i" || fail "run $i failed: $(cat "$base/race/$i")"
    done
    [ $(($(runs_of virmf) - before)) = 1 ] || fail "$(($(runs_of virmf) - before)) METAFONT runs for one font"
    local tfm=$(cache_of $bob)/tfm
    [ "$(ls -A "$tfm")" = cmr5.tfm ] || fail "left in bob's cache: $(ls -A "$tfm")"
}

# killed USER FONT: a generator of USER, with TMPDIR shared, killed while
# METAFONT runs; its METAFONT is ended too.
killed() {
    local job ids
    as "$1" env TMPDIR="$base/shared-tmp" Kilnmetric --quiet -D "$base/made-$1" "$2" >/dev/null 2>&1 &
    job=$!
    for _ in $(seq 1 100); do [ -s "$base/shared-tmp/$2.pid" ] && break; sleep 0.1; done
    read -r -a ids <"$base/shared-tmp/$2.pid" || fail "METAFONT did not start for $2"
    kill -KILL "${ids[0]}" # the generator
    wait "$job" 2>/dev/null || true
    kill "${ids[1]}" 2>/dev/null || true # its METAFONT
}

case_killed() {
    local running out
    mkdir -p "$base/shared-tmp" "$base/made-$alice" "$base/made-$bob"
    chmod 1777 "$base/shared-tmp"
    chown $alice "$base/made-$alice"
    chown $bob "$base/made-$bob"
    killed $bob slowb
    killed $alice slowa
    local bobs alices
    bobs=$(find "$base/shared-tmp" -mindepth 1 -maxdepth 1 -type d -user $bob)
    alices=$(find "$base/shared-tmp" -mindepth 1 -maxdepth 1 -type d -user $alice)
    [ -n "$bobs" ] && [ -n "$alices" ] || fail "no workspaces were left: $(ls -A "$base/shared-tmp")"
    # One of alice's still running.
    as $alice env TMPDIR="$base/shared-tmp" Kilnmetric --quiet -D "$base/made-$alice" slowc >/dev/null 2>&1 &
    running=$!
    for _ in $(seq 1 100); do [ -s "$base/shared-tmp/slowc.pid" ] && break; sleep 0.1; done
    out=$(as $alice env TMPDIR="$base/shared-tmp" Kilnmetric --quiet -D "$base/made-$alice" cmr4 2>&1) ||
        fail "alice's next run: $out"
    [ ! -e "$alices" ] || fail "alice's killed workspace is left: $alices"
    [ -d "$bobs" ] || fail "bob's workspace was removed by alice's run"
    [ "$(find "$base/shared-tmp" -mindepth 1 -maxdepth 1 -type d -user $alice | wc -l)" = 1 ] ||
        fail "alice's running workspace is gone: $(ls -A "$base/shared-tmp")"
    kill $(cat "$base/shared-tmp/slowc.pid") 2>/dev/null || true
    wait "$running" 2>/dev/null || true
    out=$(as $bob env TMPDIR="$base/shared-tmp" Kilnmetric --quiet -D "$base/made-$bob" cmr4 2>&1) ||
        fail "bob's next run: $out"
    [ ! -e "$bobs" ] || fail "bob's killed workspace is left: $bobs"
}

for case_name in own-cache first-format planted-format planted-font shared-dir foreign-lock \
    dangling-link link-to-file linked-directory unwritable race killed; do
    before=$failures
    "case_$case_name"
    [ "$failures" = "$before" ] && echo "ok: $case_name"
done
[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
