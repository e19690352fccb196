#!/usr/bin/env bash
# demo.sh BUILD_DIR - the main job: installs the build into a fresh demo root
# with a private store, sets it up with Debian's TeX Live programs, and walks
# one road: latex typesets a document whose format and fonts are all
# missing, dvips and dvipng draw it with PK fonts, and every one of those
# files is made on demand by the installation's generators; then, on a
# second root set up with TeX Live's own fonts, the road most users take:
# pdflatex, and a fontspec document with xelatex and lualatex.  The demo shows
# which files the programs opened, so that the road is proved, not claimed.
set -euo pipefail

build=$(cd "${1:-build}" && pwd -P)
demo=$build/demo
root=$demo/root
bin=$root/orlith/bin
work=$demo/work

# Every run starts from a fresh root, so that every file is missing.
rm -rf "$root" "$work" "$demo/home" "$demo/tmp" "$demo/orlith.ini" "$demo/orlith.ini.lock"
export ORLITH_CONFIG=$demo/orlith.ini
export HOME=$demo/home
export TMPDIR=$demo/tmp
unset HOMEDRIVE HOMEPATH TEXMFVAR TEXMFCACHE || true
mkdir -p "$root" "$HOME" "$TMPDIR" "$work"

steps=0
failures=0
expected=0 # the status the next step is to end with
shown=8 # lines shown from the head and from the tail of a step's output
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f s", b - a }'; }
# quoted WORD...: the words as a shell reads them back (single quotes
# where a word holds anything but plain characters).
quoted() {
    local word line=
    for word in "$@"; do
        case $word in
        '' | *[!A-Za-z0-9_./=:,+@%-]*) word="'${word//\'/\'\\\'\'}'" ;;
        esac
        line="${line:+$line }$word"
    done
    printf '%s' "$line"
}

# show FILE: the lines of FILE, or its head and tail and how many were left
# out between them.
show() {
    local lines
    lines=$(wc -l <"$1")
    if [ "$lines" -le $((2 * shown + 1)) ]; then
        sed 's/^/   | /' "$1"
    else
        head -n "$shown" "$1" | sed 's/^/   | /'
        printf '   | ... (%d more lines, all in %s)\n' $((lines - 2 * shown)) "$1"
        tail -n "$shown" "$1" | sed 's/^/   | /'
    fi
    # Some programs end their last message without a line feed.
    [ -s "$1" ] && [ -n "$(tail -c 1 "$1")" ] && echo
    return 0
}

# step TITLE DIRECTORY COMMAND...: runs COMMAND in DIRECTORY, showing a
# command line that can be pasted into a shell with the environment above,
# the output, the status and the time.  The output stays in
# $demo/step-N.out.
step() {
    local title=$1 directory=$2
    shift 2
    steps=$((steps + 1))
    out=$demo/step-$steps.out
    printf '\n== %d. %s\n' "$steps" "$title"
    if [ "$directory" = . ]; then
        printf '   ran: %s\n' "$(quoted "$@")"
    else
        printf '   ran: cd %s && %s\n' "$(quoted "$directory")" "$(quoted "$@")"
    fi
    started=$(now)
    set +e
    (cd "$directory" && "$@") >"$out" 2>&1
    status=$?
    set -e
    show "$out"
    printf '   status %d, %s\n' "$status" "$(elapsed "$started")"
    [ "$status" -eq "$expected" ] || failures=$((failures + 1))
    expected=0
    return 0
}

result() { printf '   result: %s\n' "$*"; }
check() { # check CONDITION-STATUS TEXT: a result that must hold
    if [ "$1" -eq 0 ]; then result "$2"; else result "NOT SO: $2"; failures=$((failures + 1)); fi
}

# opened LIST PREFIX WHAT: reports each file of LIST and whether it lies
# below PREFIX.
opened() {
    local count=0 outside=0 file
    while IFS= read -r file; do
        count=$((count + 1))
        case $file in
        "$2"*) printf '   %s %s\n' "$3" "${file#"$root"/}" ;;
        *) printf '   %s %s   <- NOT below %s\n' "$3" "$file" "$2"; outside=$((outside + 1)) ;;
        esac
    done <"$1"
    [ "$count" -gt 0 ] || outside=1
    check "$outside" "$count files, every one below ${2#"$root"/} of the root"
}

printf 'orlith demo: root %s, store %s\n' "$root" "$ORLITH_CONFIG"
printf 'The commands below run with this environment:\n'
printf '   export ORLITH_CONFIG=%s HOME=%s TMPDIR=%s\n' \
    "$(quoted "$ORLITH_CONFIG")" "$(quoted "$HOME")" "$(quoted "$TMPDIR")"

step "install the build into the demo root" . \
    cmake --install "$build" --prefix "$root"
step "set the installation up with Debian's TeX Live programs" . \
    "$bin/orlith-setup" --own-fonts "$root"
export PATH="$bin:$PATH"
printf '   and from here on:\n   export PATH=%s:"$PATH"\n' "$(quoted "$bin")"

expected=1 # kpsewhich's status when it finds nothing
step "the fresh root has no fonts: TeX Live's search, through the store, finds no cmr10.tfm" . \
    orlith-texlive kpsewhich -no-mktex=tfm cmr10.tfm
[ ! -s "$out" ]
check $? "nothing found: every font of the document is missing"

cat >"$work/story.tex" <<'EOF'
\documentclass{article}
\pagestyle{empty}
\begin{document}
\section*{One road}
The font metrics of this text were made on demand by METAFONT, through
Kilnmetric; the format that typeset it was dumped by INITEX, through
Kilndump; and the bitmaps you see were drawn by METAFONT at the printer's
resolution, through Kilnglyph.  $e^{i\pi} + 1 = 0$.
\end{document}
EOF
step "latex typesets the document: the format and every font metric are made on demand" "$work" \
    latex -recorder -interaction=nonstopmode story.tex
made_tfm=$(grep -c 'orlith-kpathsea: making .*\.tfm with Kilnmetric' "$out" || true)
made_fmt=$(grep -c 'orlith-kpathsea: making .*\.fmt with Kilndump' "$out" || true)
result "made on demand: $made_fmt format, $made_tfm font metrics"
printf '   what the engine opened (its recorder list, story.fls):\n'
grep -E '^INPUT .*\.(tfm|fmt)$' "$work/story.fls" | sed 's/^INPUT //' | sort -u >"$demo/engine.list"
opened "$demo/engine.list" "$root/var/" "  read"
printf '   (the metrics that INITEX loaded while it dumped the format are inside latex.fmt)\n'

step "dvips draws the page with PK fonts (Type 1 fonts off), made on demand by Kilnglyph" "$work" \
    dvips -u /dev/null story.dvi -o story.ps
result "made on demand: $(grep -c 'orlith-kpathsea: making .* with Kilnglyph' "$out" || true) PK fonts"
printf "   what the driver opened (dvips's own font report):\n"
grep -o '<[^<>]*\.pk>' "$out" | tr -d '<>' >"$demo/dvips.list" || true
opened "$demo/dvips.list" "$root/var/pk/" "  drew with"

step "dvipng renders the page to a PNG from PK fonts (FreeType off), made for its resolution" "$work" \
    dvipng -d 4 --freetype0 -D 110 -T tight -o story.png story.dvi
result "made on demand: $(grep -c 'orlith-kpathsea: making .* with Kilnglyph' "$out" || true) PK fonts"
printf "   what the driver opened (dvipng's font report):\n"
sed -n "s/^ *OPEN FONT:[[:space:]]*'\(.*\)'$/\1/p" "$out" >"$demo/dvipng.list"
opened "$demo/dvipng.list" "$root/var/pk/" "  drew with"
[ -s "$work/story.png" ]
check $? "$work/story.png"

snapshot() { (cd "$root/var" && find . -type f -printf '%p %s %T@\n' | sort) | md5sum; }
before=$(snapshot)
step "the same three programs again: everything is found, nothing is made" "$work" \
    sh -c 'latex -interaction=nonstopmode story.tex && dvips -u /dev/null story.dvi -o story.ps && dvipng --freetype0 -D 110 -T tight -o story.png story.dvi'
unchanged=1
if ! grep -q 'kpathsea: Running\|orlith-kpathsea: making' "$out" && [ "$(snapshot)" = "$before" ]; then
    unchanged=0
fi
check "$unchanged" "no generator ran, no generated file changed"

cat >"$work/figure.mp" <<'EOF'
beginfig(1);
  draw (0,0)--(100,0)--(100,60)--cycle;
  label.bot(btex $a$ etex, (50,0));
  label.rt(btex $b$ etex, (100,30));
endfig;
end
EOF
step "kilnlabel makes the MPX file of a small MetaPost figure" "$work" \
    kilnlabel figure.mp figure.mpx
[ -s "$work/figure.mpx" ]
check $? "$work/figure.mpx, $(wc -l <"$work/figure.mpx" 2>/dev/null || echo 0) lines"

step "the METAFONT modes of the installation" . \
    orlith-modes
result "$(($(wc -l <"$out") - 1)) modes listed"

# The road most users take: an installation that uses TeX Live's own fonts
# (the default setup), PDF from pdflatex, and a fontspec document from
# xelatex and from lualatex.
users_root=$demo/users-root
users_bin=$users_root/orlith/bin
users_work=$demo/users-work
rm -rf "$users_root" "$users_work" "$demo/users.ini" "$demo/users.ini.lock"
mkdir -p "$users_work"
step "install the build into a second root, for the everyday road" . \
    cmake --install "$build" --prefix "$users_root"
step "set it up to use TeX Live's own fonts (the default), with a store of its own" . \
    env ORLITH_CONFIG="$demo/users.ini" "$users_bin/orlith-setup" "$users_root"
cp "$work/story.tex" "$users_work/story.tex"
cat >"$users_work/fontspec.tex" <<'EOF'
\documentclass{article}
\usepackage{fontspec}
\pagestyle{empty}
\begin{document}
\section*{Any OpenType font}
``Quotes'' and dashes -- set by the TeX mapping -- in Latin Modern,
{\fontspec{TeX Gyre Termes}and in TeX Gyre Termes, found by its name.}
\end{document}
EOF
cp "$users_work/fontspec.tex" "$users_work/fontspec-lua.tex"
# road TITLE PROGRAM DOCUMENT: a step on the everyday root, which must write
# DOCUMENT.pdf.
road() {
    step "$1" "$users_work" env ORLITH_CONFIG="$demo/users.ini" PATH="$users_bin:$PATH" \
        "$2" -interaction=nonstopmode "$3.tex"
    grep -q "Output written on $3.pdf" "$out" && [ -s "$users_work/$3.pdf" ]
    check $? "$users_work/$3.pdf"
}
road "pdflatex typesets the first document to PDF, with TeX Live's Type 1 fonts" pdflatex story
road "xelatex typesets a fontspec document; XeTeX's driver xdvipdfmx writes the PDF" xelatex fontspec
road "lualatex typesets the same fontspec document" lualatex fontspec-lua

[ -z "$(ls -A "$TMPDIR")" ]
check $? "no workspace left in $TMPDIR"

printf '\n%d steps, %d failed.  Files made:\n' "$steps" "$failures"
(cd "$root/var" && find . -type f ! -path './texlive/*' | sort) | sed "s|^\./|   $root/var/|"
for f in story.dvi story.ps story.png figure.mpx; do
    [ -e "$work/$f" ] && printf '   %s\n' "$work/$f"
done
for f in story.pdf fontspec.pdf fontspec-lua.pdf; do
    [ -e "$users_work/$f" ] && printf '   %s\n' "$users_work/$f"
done
printf 'Each run of the demo starts from a fresh root.  To use the installation yourself:\n'
printf '   export PATH=%s:"$PATH"\n' "$(quoted "$bin")"
printf '   export ORLITH_CONFIG=%s\n' "$(quoted "$ORLITH_CONFIG")"
[ "$failures" -eq 0 ]
