# fresh_install.sh - sourced by the benchmarks that time TeX Live's programs
# on an installation: fresh_install WORK BUILD empties WORK, installs BUILD
# into WORK/root, sets it up with its store WORK/orlith.ini, and leaves
# work, root and bin set and ORLITH_CONFIG, HOME and TMPDIR exported (a
# private home and temporary directory, so that nothing of the user's counts).
# one_page FILE writes the one-page LaTeX document the benchmarks time.
fresh_install() { # fresh_install WORK BUILD
    rm -rf "$1"
    mkdir -p "$1/home" "$1/tmp" "$1/doc" "$1/texmf-var"
    work=$(cd "$1" && pwd)
    root=$work/root
    bin=$root/orlith/bin
    export ORLITH_CONFIG=$work/orlith.ini HOME=$work/home TMPDIR=$work/tmp
    cmake --install "$2" --prefix "$root" >/dev/null
    "$bin/orlith-setup" "$root" >/dev/null
}

one_page() { # one_page FILE
    cat >"$1" <<'TEX'
\documentclass{article}
\begin{document}
\section*{One page}
A one-page document: some text, \textbf{bold}, \textit{italic} and
$e^{i\pi} + 1 = 0$.
\end{document}
TEX
}
