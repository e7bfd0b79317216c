#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS]: builds the libFuzzer targets with clang outside the checkout and runs
# each for SECONDS (default 60) on the tests' seed inputs: scans_file_fuzz (the DICOM file
# reader) on the fixture sets, navigation_record_fuzzer (the navigation record readers) on one
# valid input per record kind. Exits non-zero when a target reports a finding (crash, sanitizer
# report, leak, failed check, hang) and names the log and the input that caused it.
#
# Works in $OCULENT_FUZZ_DIR, else in one folder per checkout below $TMPDIR (or /tmp), kept so
# that the next run builds only what changed; remove it to free the space.
# Not part of CI. Installs what ./test.sh installs, plus clang and its libFuzzer runtime.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || [ $# -gt 1 ]; then
    echo "usage: tools/fuzz.sh [SECONDS]" >&2
    exit 2
fi

# PACKAGES and install_packages; sourcing changes the working directory.
# shellcheck source=../test.sh
source "$root/test.sh"
cd "$root"
# clang with libFuzzer: Debian's clang only recommends the runtime package that holds it.
PACKAGES+=(clang libclang-rt-dev)
install_packages

probe=$(mktemp -d "${TMPDIR:-/tmp}/oculent-fuzz-probe.XXXXXX")
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/error"; then
    cat "$probe/error" >&2
    echo "tools/fuzz.sh: clang++ cannot link a libFuzzer target; libFuzzer comes with Debian's" \
        "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev" >&2
    rm -rf "$probe"
    exit 1
fi
rm -rf "$probe"

if [ -n "${OCULENT_FUZZ_DIR:-}" ]; then
    work=$OCULENT_FUZZ_DIR
else
    work=${TMPDIR:-/tmp}/oculent-fuzz-$(id -u)-$(printf '%s' "$root" | sha1sum | cut -c1-8)
fi
work=$(realpath -m "$work")
case "$work/" in
"$root/"*)
    echo "tools/fuzz.sh: the work folder must be outside the checkout: $work" >&2
    exit 2
    ;;
esac
mkdir -p "$work"
build=$work/build

log "configure the fuzz build ($build)"
# Coverage for the libraries too (fuzzer-no-link); the targets add libFuzzer's main.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DOCULENT_SANITIZE=address,undefined -DOCULENT_FUZZ=ON "-DOCULENT_TEST_FOLDERS=scans;navigation"
log "build the fuzz targets"
cmake --build "$build" -j"$(($(nproc) < 4 ? $(nproc) : 4))" \
    --target scans_file_fuzz navigation_record_fuzzer make_dicom_fixtures navigation_fuzz_seeds

# Everything the runs write (the scans target's input file, libFuzzer's files) stays in the work folder.
export TMPDIR=$work/tmp
rm -rf "$TMPDIR" "$work/seeds" "$work/corpus" "$work/findings"
mkdir -p "$TMPDIR" "$work/seeds/scans" "$work/seeds/navigation" "$work/findings"
cd "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0

log "seed inputs"
# The fixture sets the file fuzz test starts from (the benchmark sets are left out there too).
while IFS= read -r set; do
    case "$set" in
    bench-*) continue ;;
    esac
    "$build/bin/make_dicom_fixtures" "$set" "$work/seeds/scans/$set"
done < <("$build/bin/make_dicom_fixtures" --list)
"$build/tests/navigation/navigation_fuzz_seeds" "$work/seeds/navigation"
echo "scans: $(find "$work/seeds/scans" -type f | wc -l) files, navigation: $(find "$work/seeds/navigation" -type f | wc -l) files"

found=()
# run_target <name> <binary> <seed folder> [ASAN_OPTIONS additions]
run_target() {
    local name=$1 binary=$2 seeds=$3 asan=${4:-}
    log "fuzz $name for $seconds s (log $work/$name.log)"
    # New inputs go into the first corpus folder; the seeds stay as they were written.
    mkdir -p "$work/corpus/$name"
    local rc
    if ASAN_OPTIONS=$ASAN_OPTIONS$asan "$binary" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$work/findings/$name-" "$work/corpus/$name" "$seeds" >"$work/$name.log" 2>&1; then
        grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::new_units_added)' "$work/$name.log" || true
    else
        rc=$?
        tail -n 60 "$work/$name.log"
        found+=("$name: status $rc, log $work/$name.log")
    fi
}

# The reader must refuse what a file cannot hold before allocating it, as in the hostile-file tests.
run_target scans_file_fuzz "$build/tests/scans/scans_file_fuzz" "$work/seeds/scans" \
    :max_allocation_size_mb=64:allocator_may_return_null=1
run_target navigation_record_fuzzer "$build/tests/navigation/navigation_record_fuzzer" "$work/seeds/navigation"

echo
if [ ${#found[@]} -ne 0 ]; then
    for finding in "${found[@]}"; do
        echo "finding: $finding"
    done
    find "$work/findings" -type f -printf 'input: %p\n'
    echo "tools/fuzz.sh: ${#found[@]} of 2 targets found something"
    exit 1
fi
echo "tools/fuzz.sh: 2 targets ran $seconds s each, nothing found (build kept in $build)"
