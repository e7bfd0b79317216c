#!/usr/bin/env bash
# Runs checkout_guard.sh against throw-away git checkouts: each case takes a snapshot, changes
# the checkout as a test run might, and checks the guard's verdict and the paths it names.
set -uo pipefail

guard="$(cd "$(dirname "$0")" && pwd)/checkout_guard.sh"
if ! command -v git >/dev/null; then
    echo "git is not installed: skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# make_checkout <folder>: a committed file kept.txt and an untracked file before.txt.
make_checkout() {
    mkdir -p "$1"
    git -C "$1" init -q
    echo kept >"$1/kept.txt"
    git -C "$1" add kept.txt
    git -C "$1" -c user.name=guard -c user.email=guard@localhost commit -q -m kept
    echo before >"$1/before.txt"
}

# run_case <name> <expected exit> <change (shell code run in the checkout)> [paths the guard must name...]
run_case() {
    local name=$1 expected=$2 change=$3
    shift 3
    local checkout="$work/$name" output status=0
    make_checkout "$checkout"
    "$guard" snapshot "$checkout" "$work/$name.state" || {
        echo "FAIL $name: the snapshot failed"
        failures=$((failures + 1))
        return
    }
    (cd "$checkout" && eval "$change")
    output=$("$guard" check "$checkout" "$work/$name.state") || status=$?
    local ok=1 path
    [ "$status" -eq "$expected" ] || ok=0
    for path in "$@"; do
        grep -qF -- "$path" <<<"$output" || ok=0
    done
    # Nothing the run found already may be named.
    ! grep -q 'before.txt' <<<"$output" || ok=0
    if [ "$ok" -eq 1 ]; then
        echo "ok   $name"
    else
        echo "FAIL $name: exit $status (expected $expected); the guard said:"
        sed 's/^/    /' <<<"$output"
        failures=$((failures + 1))
    fi
}

run_case nothing-written 0 ':'
run_case stray-file-at-the-root 1 'echo x > stray.txt' 'stray.txt'
run_case stray-file-in-a-new-folder 1 'mkdir -p deep/er && echo x > deep/er/IGTLConnect.xml' 'deep/er/IGTLConnect.xml'
run_case name-with-a-space 1 'echo x > "a b.txt"' 'a b.txt'
run_case tracked-file-changed 1 'echo changed > kept.txt' 'kept.txt'
run_case tracked-file-removed 1 'rm kept.txt' 'kept.txt'
run_case build-folders-ignored 0 'mkdir -p build/t build-asan build-tsan/x && touch build/t/a build-asan/b build-tsan/x/c'
run_case untracked-file-kept-as-it-was 0 'touch before.txt'
run_case build-like-name-outside-build 1 'mkdir -p builder && touch builder/a' 'builder/a'

# Outside a git checkout there is nothing to compare: the guard says so and passes.
mkdir -p "$work/plain"
if "$guard" snapshot "$work/plain" "$work/plain.state" >/dev/null &&
    output=$("$guard" check "$work/plain" "$work/plain.state") && grep -q 'not a git checkout' <<<"$output"; then
    echo "ok   not-a-checkout"
else
    echo "FAIL not-a-checkout"
    failures=$((failures + 1))
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
