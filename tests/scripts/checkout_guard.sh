#!/usr/bin/env bash
# The clean-checkout guard of ./test.sh: tests and the program write only below their own
# folders, so a test run must leave the checkout as it found it.
#
#   checkout_guard.sh snapshot <checkout> <file>   records the checkout's state into <file>
#   checkout_guard.sh check <checkout> <file>      prints every path whose state is new since the
#                                                  snapshot; exit 1 when there is one
#
# The state is `git status --porcelain` with every untracked file listed; build folders
# (build/, build-*/) are left out whatever .gitignore says. Outside a git checkout there is no
# state to compare: both commands say so and succeed.
set -euo pipefail

usage() {
    echo "usage: $0 snapshot|check <checkout> <file>" >&2
    exit 2
}

[ $# -eq 3 ] || usage
command=$1 checkout=$2 file=$3

state() {
    git -C "$checkout" status --porcelain=v1 --untracked-files=all --ignore-submodules=none |
        grep -vE '^.. "?build(-[^/]*)?/' || true
}

if ! git -C "$checkout" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "checkout guard: $checkout is not a git checkout; nothing to compare"
    exit 0
fi

case $command in
snapshot)
    state >"$file"
    ;;
check)
    [ -f "$file" ] || {
        echo "checkout guard: no snapshot at $file" >&2
        exit 2
    }
    # Lines of the state now that the snapshot does not hold, in git's order.
    stray=$(state | grep -vxF -f "$file" || true)
    if [ -n "$stray" ]; then
        echo "checkout guard: the test run left these paths in the checkout:"
        sed 's/^/    /' <<<"$stray"
        exit 1
    fi
    echo "checkout guard: the checkout is as the test run found it"
    ;;
*)
    usage
    ;;
esac
