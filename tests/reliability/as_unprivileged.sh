#!/bin/sh
# as_unprivileged.sh PROGRAM [ARGUMENT]... - runs a test program as an
# ordinary user, so that file permissions bind it.  A user other than root
# runs it as itself.  Root runs it as the unprivileged user 65534 (nobody)
# through setpriv, with a temporary directory and home of that user's own;
# the program and the trees it reads must be readable by every user.
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then
    echo "as_unprivileged: setpriv (util-linux) is needed to run as an ordinary user" >&2
    exit 1
fi
user=65534
# Below /tmp, which every user may reach, whatever TMPDIR says (it may lie in
# root's own home); ORLITH_UNPRIVILEGED_TMP chooses another place.
base=$(mktemp -d "${ORLITH_UNPRIVILEGED_TMP:-/tmp}/orlith-unprivileged-XXXXXX") || exit 1
chmod 0755 "$base"
mkdir "$base/tmp" "$base/home"
chown "$user:$user" "$base/tmp" "$base/home"
chmod 0700 "$base/tmp" "$base/home"
if ! setpriv --reuid=$user --regid=$user --clear-groups -- test -x "$1"; then
    # A build tree below a directory only root may enter (root's home, say)
    # cannot be run as another user: the test is skipped, and says so.
    echo "unprivileged run skipped: user $user cannot reach $1 (the build tree must be readable by all)" >&2
    rm -rf "$base"
    exit 77
fi
TMPDIR=$base/tmp HOME=$base/home setpriv --reuid=$user --regid=$user --clear-groups -- "$@"
status=$?
rm -rf "$base"
exit $status
