#!/usr/bin/env bash
# end_to_end.sh BUILD_DIR WORK_DIR - installs the build into a fresh root,
# sets it up with orlith-setup and walks the road of the main job with the
# real TeX-family programs, checking every result file.  Exit 77 (skipped)
# when Debian's TeX Live programs are not installed.
set -euo pipefail
build=$1
work=$2
for p in mf-nowin gftopk pdftex tex mpost kpsewhich; do
    command -v "$p" >/dev/null || { echo "skipped: $p is not installed"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work/home" "$work/tmp" "$work/docs"
root=$work/root
bin=$root/orlith/bin
export ORLITH_CONFIG=$work/orlith.ini HOME=$work/home TMPDIR=$work/tmp
unset HOMEDRIVE HOMEPATH || true

fail() { echo "FAILED: $*" >&2; exit 1; }
u8() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
u16() { od -An -tu1 -j "$2" -N 2 "$1" | awk '{ print $1 * 256 + $2 }'; }

cmake --install "$build" --prefix "$root" >/dev/null

# Setup, twice: the second run changes neither the store nor the tree.
"$bin/orlith-setup" --own-fonts "$root" >/dev/null
snapshot() { (cd "$root" && find . -path ./orlith/config/texmf.fndb -prune -o -print | sort; cat "$ORLITH_CONFIG"; cat orlith/config/texmf.fndb) | md5sum; }
first=$(snapshot)
"$bin/orlith-setup" --own-fonts "$root" >/dev/null
[ "$(snapshot)" = "$first" ] || fail "a second orlith-setup changed the store or the tree"

# A TeX-family client asks for cmr10.tfm, which is missing: Kilnmetric makes it.
tfm=$root/var/tfm/cmr10.tfm
[ ! -e "$tfm" ] || fail "cmr10.tfm exists before it was asked for"
# Kilnmetric, started with -v, writes its progress to standard error: the
# answer alone is on standard output.
found=$("$bin/orlith-find" --tfm cmr10.tfm 2>"$work/find.err") || fail "olopentfmfil did not open cmr10.tfm"
[ "$found" = "$tfm" ] || fail "orlith-find printed '$found' on standard output, expected $tfm alone"
grep -q cmr10 "$work/find.err" || fail "Kilnmetric's progress is not on standard error"
lf=$(u16 "$tfm" 0)
[ $((lf * 4)) -eq "$(stat -c %s "$tfm")" ] || fail "cmr10.tfm is not a valid TFM file (lf=$lf)"

# Kilnglyph makes the PK font; find_pk_file finds it through the template.
"$bin/Kilnglyph" cmr10 600 600 1 >/dev/null || fail "Kilnglyph failed"
pk=$root/var/pk/imagen/dpi600/cmr10.pk
[ "$(u8 "$pk" 0) $(u8 "$pk" 1)" = "247 89" ] || fail "$pk is not a PK file"
found=$("$bin/orlith-find" --pk cmr10 --dpi 600 --mode imagen) || fail "find_pk_file found nothing"
[ "$found" = "$pk" ] || fail "find_pk_file gave '$found', expected $pk"

# Kilndump makes the LaTeX format, and latex typesets with it.
"$bin/Kilndump" latex >/dev/null || fail "Kilndump latex failed"
[ -s "$root/var/fmt/latex.fmt" ] || fail "no latex.fmt"
cat >"$work/docs/story.tex" <<'TEX'
\documentclass{article}
\begin{document}
Hello from the end-to-end test: $a^2+b^2=c^2$.
\end{document}
TEX
(cd "$work/docs" && "$bin/latex" -interaction=nonstopmode story.tex >/dev/null) || fail "latex failed"
dvi=$work/docs/story.dvi
[ "$(u8 "$dvi" 0) $(u8 "$dvi" 1)" = "247 2" ] || fail "story.dvi is not a DVI file"

# kilnlabel makes the MPX file of a figure, and MetaPost accepts it.
cat >"$work/docs/fig.mp" <<'MP'
prologues:=3;
beginfig(1); draw (0,0)--(50,0); label.top(btex $x_1$ etex, (25,0)); endfig;
end
MP
(cd "$work/docs" && "$bin/kilnlabel" fig.mp fig.mpx >/dev/null) || fail "kilnlabel failed"
[ -s "$work/docs/fig.mpx" ] || fail "no fig.mpx"
(cd "$work/docs" && mpost -interaction=batchmode -tex=/bin/false fig.mp >/dev/null) ||
    fail "MetaPost does not accept fig.mpx"
[ -s "$work/docs/fig.1" ] || fail "MetaPost wrote no figure"

# The modes of the installation are listed.
modes=$("$bin/orlith-modes") || fail "orlith-modes failed"
grep -qw ljfour <<<"$modes" || fail "orlith-modes does not list ljfour"

[ -z "$(ls -A "$TMPDIR")" ] || fail "workspaces left in $TMPDIR: $(ls "$TMPDIR")"
echo "end to end: all results made and checked"
