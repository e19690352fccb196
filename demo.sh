#!/usr/bin/env bash
# demo.sh BUILD_DIR - the main job: installs the build into a demo root with a
# private store, sets it up with Debian's TeX Live programs, and walks the
# road of a typical request and the rest of the system, reporting each step.
# A second run finds the results in place and is fast.
set -euo pipefail

build=$(cd "${1:-build}" && pwd -P)
demo=$build/demo
root=$demo/root
bin=$root/orlith/bin
work=$demo/work

export ORLITH_CONFIG=$demo/orlith.ini
export HOME=$demo/home
export TMPDIR=$demo/tmp
unset HOMEDRIVE HOMEPATH || true
mkdir -p "$root" "$HOME" "$TMPDIR" "$work"

steps=0
failures=0
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f s", b - a }'; }

# step TITLE -- COMMAND...: runs COMMAND, showing what was asked and what ran.
step() {
    local title=$1; shift
    steps=$((steps + 1))
    printf '\n== %d. %s\n' "$steps" "$title"
    printf '   ran: %s\n' "$*"
    started=$(now)
    set +e
    "$@" >"$demo/step.out" 2>&1
    status=$?
    set -e
    sed 's/^/   | /' "$demo/step.out" | tail -n 12
    # Some programs end their last message without a line feed.
    [ -s "$demo/step.out" ] && [ -n "$(tail -c 1 "$demo/step.out")" ] && echo
    printf '   status %d, %s\n' "$status" "$(elapsed "$started")"
    if [ "$status" -ne 0 ]; then
        failures=$((failures + 1))
    fi
    return 0
}

result() { printf '   result: %s\n' "$*"; }
have() { [ -e "$1" ] && echo "already there" || echo "missing, to be made"; }

printf 'orlith demo: root %s, store %s\n' "$root" "$ORLITH_CONFIG"

step "install the build into the demo root" \
    cmake --install "$build" --prefix "$root"
step "set the installation up with Debian's TeX Live programs" \
    "$bin/orlith-setup" "$root"

tfm=$root/var/tfm/cmr10.tfm
printf '\n   cmr10.tfm before: %s\n' "$(have "$tfm")"
step "a TeX-family client asks the library for cmr10.tfm (olopentfmfil; Kilnmetric makes it when missing)" \
    "$bin/orlith-find" --tfm cmr10.tfm
[ -s "$tfm" ] && result "$tfm, $(stat -c %s "$tfm") bytes" || { result "no TFM file"; failures=$((failures + 1)); }

pk=$root/var/pk/imagen/600dpi/cmr10.pk
printf '\n   cmr10.pk at 600 dpi before: %s\n' "$(have "$pk")"
step "Kilnglyph makes the PK font of cmr10 at 600 dpi" \
    "$bin/Kilnglyph" --verbose cmr10 600 600 1
step "find_pk_file finds it through the PK template" \
    "$bin/orlith-find" --pk cmr10 --dpi 600 --mode imagen
result "$(head -n 1 "$demo/step.out")"

fmt=$root/var/fmt/latex.fmt
printf '\n   latex.fmt before: %s\n' "$(have "$fmt")"
step "Kilndump makes the LaTeX format" \
    "$bin/Kilndump" latex
[ -s "$fmt" ] && result "$fmt, $(stat -c %s "$fmt") bytes"

cat >"$work/story.tex" <<'EOF'
\documentclass{article}
\begin{document}
\section*{A typical request}
The font metrics of this text were made on demand by METAFONT; the format
that typeset it was dumped by INITEX.  $e^{i\pi} + 1 = 0$.
\end{document}
EOF
step "latex typesets a small document into a DVI file" \
    bash -c "cd '$work' && '$bin/latex' -interaction=nonstopmode story.tex"
[ -s "$work/story.dvi" ] && result "$work/story.dvi, $(stat -c %s "$work/story.dvi") bytes"
if command -v dvipng >/dev/null 2>&1 && [ -s "$work/story.dvi" ]; then
    step "dvipng renders the first page to a PNG" \
        bash -c "cd '$work' && dvipng -q -D 110 -T tight -p 1 -l 1 -o story.png story.dvi"
    [ -s "$work/story.png" ] && result "$work/story.png"
fi

cat >"$work/figure.mp" <<'EOF'
beginfig(1);
  draw (0,0)--(100,0)--(100,60)--cycle;
  label.bot(btex $a$ etex, (50,0));
  label.rt(btex $b$ etex, (100,30));
endfig;
end
EOF
step "kilnlabel makes the MPX file of a small MetaPost figure" \
    bash -c "cd '$work' && '$bin/kilnlabel' figure.mp figure.mpx"
[ -s "$work/figure.mpx" ] && result "$work/figure.mpx, $(wc -l <"$work/figure.mpx") lines"

step "the METAFONT modes of the installation" \
    "$bin/orlith-modes"
result "$(($(wc -l <"$demo/step.out") - 1)) modes listed"

printf '\n%d steps, %d failed.  Results: %s, %s, %s, %s/story.dvi, %s/figure.mpx\n' \
    "$steps" "$failures" "$tfm" "$pk" "$fmt" "$work" "$work"
printf 'Run it again: every result is found in place and nothing is remade.\n'
[ "$failures" -eq 0 ]
