#!/usr/bin/env bash
# check_options.sh BIN_DIR SOURCE_DIR - every tool's options told alike
# wherever they are written down.
#
# For each tool, the long options its --help prints are the truth:
# - its manual page (docs/man/TOOL.1.scd) names each of them, and names no
#   option the tool does not take;
# - a line of the user documents (README.md, docs/*.md) that names the tool
#   and then an option names one the tool takes.
# An option added to a tool with its code and its test but without its
# manual page fails here, as does a manual page or document that still
# names an option after it is gone.
set -euo pipefail

bin=$1
source=$2
status=0

fail() {
    echo "check_options.sh: $*" >&2
    status=1
}

# The long options of a text, one a line, sorted, without duplicates.
long_options() {
    grep -o -- '--[a-z][a-z0-9-]*' | sort -u
}

# The lines of a manual page about the tool itself, and those about the hooks.
own_part() {
    awk '/^# HOOKS/ { hooks = 1; next } /^# / { hooks = 0 } !hooks && !/^\*mktex/' "$1"
}
hook_part() {
    awk '/^# HOOKS/ { hooks = 1; next } /^# / { hooks = 0 } hooks || /^\*mktex/' "$1"
}

for tool in orlith-config orlith-find orlith-mkfndb orlith-modes orlith-setup orlith-texlive; do
    page=$source/docs/man/$tool.1.scd
    [ -f "$page" ] || { fail "$tool has no manual page $page"; continue; }
    help=$("$bin/$tool" --help) || { fail "$tool --help failed"; continue; }
    taken=$(printf '%s\n' "$help" | long_options)
    # The manual page writes an option in bold: *--name*.  The launcher's
    # page also tells the options TeX Live's programs give its hooks (the
    # lines that start with a hook's name, and its HOOKS section): those
    # are checked against the hooks' source instead.
    documented=$(own_part "$page" | grep -o -- '\*--[a-z][a-z0-9-]*' | tr -d '*' | sort -u || true)
    for option in $(hook_part "$page" | grep -o -- '\*--[a-z][a-z0-9-]*' | tr -d '*' | sort -u); do
        grep -q -- "\"$option\"" "$source/texlive/hooks.cpp" ||
            fail "$page names the hook option $option, which texlive/hooks.cpp does not take"
    done
    for option in $(comm -23 <(printf '%s\n' "$taken") <(printf '%s\n' "$documented")); do
        fail "$tool takes $option, which $page does not name"
    done
    for option in $(comm -13 <(printf '%s\n' "$taken") <(printf '%s\n' "$documented")); do
        fail "$page names $option, which $tool --help does not list"
    done
    # Options written after the tool's name in a document: "TOOL [...] --name".
    while IFS=: read -r file line text; do
        named=$(printf '%s\n' "$text" | grep -o -- "$tool[^|\`]*" | long_options || true)
        for option in $(comm -13 <(printf '%s\n' "$taken") <(printf '%s\n' "$named")); do
            fail "${file#"$source"/}:$line names '$tool $option', which $tool --help does not list"
        done
    done < <(grep -n -- "$tool [^|\`]*--[a-z]" "$source/README.md" "$source"/docs/*.md || true)
done
exit $status
