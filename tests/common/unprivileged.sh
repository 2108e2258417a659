#!/bin/sh
# Runs the given test program as an unprivileged user. Root writes anything, so the cases
# of refused writes skip under root: this gives them a run in which they can fail.
# Exit 77 (skipped) when no such run can be made here.
if [ "$(id -u)" != 0 ]; then
    echo "not root: the ordinary run already covers these cases"
    exit 77
fi
as_nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR=/tmp "$@"
}
if ! as_nobody test -x "$1"; then
    echo "the test program cannot be reached by an unprivileged user here"
    exit 77
fi
output=$(as_nobody "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if printf '%s\n' "$output" | grep -q '^\[  SKIPPED \]'; then
    echo "a case skipped although permissions are enforced"
    exit 1
fi
exit $status
