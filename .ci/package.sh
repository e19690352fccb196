#!/usr/bin/env bash
# The Debian package's round trip (as root, on a machine with ./run deps
# done): build it, check it with lintian, install it with apt-get, typeset a
# document through the installed tree (latex, then dvips), purge it, and
# check that nothing of it is left.  Each step is bounded in time.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { printf 'package: %s\n' "$*"; }
fail() { printf 'package: FAILED: %s\n' "$*" >&2; exit 1; }
bounded() { timeout --kill-after=10 "$@"; } # bounded SECONDS COMMAND...

[ "$(id -u)" -eq 0 ] || fail "the round trip installs a package: run it as root"
if dpkg-query -W -f='${Status}' orlith 2>/dev/null | grep -q 'install ok'; then
    fail "orlith is installed already; purge it first (apt-get purge orlith)"
fi
traces() { # whatever of the package is on the machine
    ls -d /usr/lib/orlith /etc/orlith /var/cache/orlith /usr/share/doc/orlith \
        /usr/share/lintian/overrides/orlith /var/lib/dpkg/info/orlith.* 2>/dev/null || true
}
[ -z "$(traces)" ] || fail "traces of an earlier installation: $(traces | tr '\n' ' ')"

bounded 900 ./run package
deb=$(ls build-package/orlith_*.deb)
say "built $deb"

# lintian: no errors (warnings are shown; overrides carry their reasons).
lint=$(bounded 300 lintian --allow-root --fail-on error "$deb") ||
    { printf '%s\n' "$lint"; fail "lintian reports errors"; }
[ -z "$lint" ] || printf '%s\n' "$lint"
say "lintian: no errors"

export DEBIAN_FRONTEND=noninteractive
bounded 600 apt-get install -y -q --no-install-recommends "./$deb" >/dev/null
purge() { bounded 300 apt-get purge -y -q orlith >/dev/null; }
trap 'purge || true' EXIT
say "installed"
[ -n "$(traces)" ] || fail "the installation left no trace where the purge check looks"

bin=/usr/lib/orlith/orlith/bin
work=$(mktemp -d)
trap 'purge || true; rm -rf "$work"' EXIT
[ "$("$bin/orlith-config" where)" = /etc/orlith/orlith.ini ] ||
    fail "the tools do not read /etc/orlith/orlith.ini"
"$bin/orlith-config" get Orlith "Root Directory" | grep -qx /usr/lib/orlith ||
    fail "the machine-wide store does not name /usr/lib/orlith"
cat >"$work/doc.tex" <<'TEX'
\documentclass{article}
\begin{document}
Typeset through the installed package: $e^{i\pi}+1=0$.
\end{document}
TEX
# The machine-wide caches are root's alone: no user decides what another
# reads.
for d in /var/cache/orlith/tfm /var/cache/orlith/pk /var/cache/orlith/fmt; do
    [ "$(stat -c %U:%a "$d")" = root:755 ] || fail "$d is $(stat -c %U:%a "$d"), not root:755"
done
# As a user without privileges: a fresh HOME, the installed tree; a font
# this user asks for is made into that user's own cache.
chmod 777 "$work"
as_user() { (cd "$work" && bounded 300 runuser -u nobody -- env HOME="$work" "$@"); }
as_user "$bin/latex" -interaction=nonstopmode doc.tex >"$work/latex.log" 2>&1 ||
    { tail -n 20 "$work/latex.log"; fail "latex failed"; }
[ -s "$work/doc.dvi" ] || fail "latex wrote no DVI file"
as_user dvips -q -o doc.ps doc.dvi >"$work/dvips.log" 2>&1 ||
    { tail -n 20 "$work/dvips.log"; fail "dvips failed"; }
head -c 2 "$work/doc.ps" | grep -q '%!' || fail "dvips wrote no PostScript"
# TeX Live's own metrics are found in its trees, which the database lists.
found=$(as_user "$bin/orlith-find" cmti10.tfm 2>"$work/find.log") ||
    { tail -n 20 "$work/find.log"; fail "orlith-find cmti10.tfm failed"; }
[ "$found" = /usr/lib/orlith/texlive/texmfdist/fonts/tfm/public/cm/cmti10.tfm ] ||
    fail "orlith-find printed '$found', not TeX Live's cmti10.tfm"
# A font with a METAFONT source in the installation's own tree and no
# metric anywhere is made on demand, into the user's own cache.
source=/usr/lib/orlith/fonts/source/orlithsample.mf
printf 'input cmti10\n' >"$source"
found=$(as_user "$bin/orlith-find" orlithsample.tfm 2>"$work/find.log") ||
    { tail -n 20 "$work/find.log"; rm -f "$source"; fail "orlith-find orlithsample.tfm failed"; }
rm -f "$source"
[ "$found" = "$work/.cache/orlith/tfm/orlithsample.tfm" ] && [ -s "$found" ] ||
    fail "orlith-find printed '$found', not the TFM file made on demand"
say "typeset doc.tex into doc.dvi and doc.ps; TeX Live's cmti10.tfm found; orlithsample.tfm made on demand: $found"

trap 'rm -rf "$work"' EXIT
purge
status=$(dpkg-query -W -f='${db:Status-Status}' orlith 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still has orlith ($status)"
[ -z "$(traces)" ] || fail "left after the purge: $(traces | tr '\n' ' ')"
say "purged; nothing of it is left"
