#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Oculent and runs every test:
# a normal build, then AddressSanitizer/UndefinedBehaviorSanitizer and ThreadSanitizer builds
# of the folders listed in SANITIZED_FOLDERS. Tests labelled "gl" run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need (one per line, sorted).
PACKAGES=(
    build-essential
    ccache
    cmake
    dcmtk
    espeak-ng-data
    fonts-liberation
    libbenchmark-dev
    libboost-dev
    libdcmtk-dev
    libespeak-ng-dev
    libfontconfig-dev
    libfreetype-dev
    libgdcm-tools
    libgl-dev
    libgl1-mesa-dri
    libglew-dev
    libglm-dev
    libglu1-mesa-dev
    libgmock-dev
    libgtest-dev
    libinsighttoolkit5-dev
    libjpeg-dev
    libopenigtlink-dev
    libpoco-dev
    libsdl2-dev
    libsoil-dev
    libssl-dev
    libtinyxml-dev
    libv4l-dev
    libvtk9-dev
    libx11-dev
    lld
    locales
    ninja-build
    nlohmann-json3-dev
    openigtlink-examples
    pkg-config
    python3
    teem-apps
    xauth
    xclip
    xdotool
    xvfb
    zenity
    zlib1g-dev
)

# Test folders that also run under the sanitizers.
SANITIZED_FOLDERS=(
    app
    atlas
    atlas_ui
    foundation
    gui
    navigation
    platform
    remote
    render
    scan_views
    scans
    volume_tools
)

log() { printf '\n=== %s (%d s into the run)\n' "$*" "$SECONDS"; }

install_packages() {
    local missing=() package
    for package in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    log "installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    # Waits for another package run (an unattended upgrade, a second checkout) instead of failing.
    local lock=(-o DPkg::Lock::Timeout=900)
    "${sudo[@]}" apt-get "${lock[@]}" update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y "${missing[@]}"
}

# ./run.sh sources this file for PACKAGES and install_packages only.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
    return 0
fi

TOTAL_PASSED=0
TOTAL_FAILED=0
# What failed, repeated at the end: CI keeps only the tail of a long run.
FAILED_NAMES=()

# run_ctest <build dir> <description> [prefix command...] -- <ctest label arguments...>
run_ctest() {
    local dir=$1 what=$2
    shift 2
    local prefix=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        prefix+=("$1")
        shift
    done
    shift
    local output
    output=$(mktemp)
    log "$what"
    local rc=0
    (cd "$dir" && "${prefix[@]}" ctest --output-on-failure -j"$(nproc)" "$@") 2>&1 | tee "$output" || rc=$?
    local summary passed=0 failed=0 total
    summary=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$output" | tail -n 1 || true)
    if [ -n "$summary" ]; then
        failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
        total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
        passed=$((total - failed))
    elif [ "$rc" -ne 0 ]; then
        failed=1
    fi
    local name
    while IFS= read -r name; do
        FAILED_NAMES+=("$what: $name")
    done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/{/^[[:space:]]/p}' "$output" | sed -E 's/^[[:space:]]+//')
    if [ "$failed" -ne 0 ] && [ -z "$summary" ]; then
        FAILED_NAMES+=("$what: ctest ended with status $rc")
    fi
    TOTAL_PASSED=$((TOTAL_PASSED + passed))
    TOTAL_FAILED=$((TOTAL_FAILED + failed))
    rm -f "$output"
}

has_gl_tests() {
    # Listed first and searched after: grep -q leaving early would make ctest die of SIGPIPE,
    # and pipefail would then skip the gl tests at random.
    local listing
    listing=$(cd "$1" && ctest -N -L gl)
    grep -qE '^ *Test +#' <<<"$listing"
}

# configure <build dir> [cmake arguments...]
configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCULENT_WERROR=ON "$@"
}

# test_build <build dir> <description> [prefix command...]: its tests, then its gl tests under Xvfb.
test_build() {
    local dir=$1 what=$2
    shift 2
    run_ctest "$dir" "tests: $what" "$@" -- -LE gl
    if has_gl_tests "$dir"; then
        # -noreset: an X server resets when its last client leaves and turns clients away meanwhile;
        # the gl tests come and go in parallel and must not meet that (the platform layer's retry
        # is tested against a server of its own).
        run_ctest "$dir" "gl tests: $what" "$@" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" -- -L gl
    fi
}

# The sanitizer builds compile in the background while the release tests run: those leave most
# cores idle for long stretches (the end-to-end runs go one at a time), and the tests keep the
# processor whenever they want it. Both builds start at once, the address-sanitizer one (whose
# tests come first) at a higher background priority than the thread-sanitizer one, which takes
# what the other leaves. Each build writes its log and then its exit status into
# BACKGROUND_DIR/<build dir>.{log,status}.
BACKGROUND_DIR=$(mktemp -d)
# Compile jobs per background build: a job per core, as far as the memory left for both builds
# allows (a sanitized compile takes up to BACKGROUND_JOB_MB).
BACKGROUND_JOB_MB=1024
background_jobs() {
    local available cores jobs
    available=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || echo 0)
    cores=$(nproc)
    jobs=$((available / (2 * BACKGROUND_JOB_MB)))
    if [ "$jobs" -gt "$cores" ]; then
        jobs=$cores
    fi
    if [ "$jobs" -lt 1 ]; then
        jobs=1
    fi
    echo "$jobs"
}
# background_build <build dir> <niceness> [cmake arguments...]
background_build() {
    local dir=$1 niceness=$2
    shift 2
    local rc=0
    # Called as a background job: this subshell and all it starts run at the lower priority.
    renice -n "$niceness" -p "$BASHPID" >/dev/null
    {
        configure "$dir" "$@" && cmake --build "$dir" -j "$(background_jobs)"
    } >"$BACKGROUND_DIR/$dir.log" 2>&1 || rc=$?
    echo "$rc" >"$BACKGROUND_DIR/$dir.status"
    return "$rc"
}

# wait_for_build <build dir> <description>: its log once it has ended; fails with the build.
wait_for_build() {
    local dir=$1 what=$2
    log "build $what ($dir, in the background)"
    while [ ! -f "$BACKGROUND_DIR/$dir.status" ]; do
        sleep 5
    done
    local rc
    rc=$(cat "$BACKGROUND_DIR/$dir.status")
    if [ "$rc" -ne 0 ]; then
        cat "$BACKGROUND_DIR/$dir.log"
        echo "build $what failed with status $rc"
        exit 1
    fi
    # The compiler's lines of a good build say nothing; the last ones show it ended.
    tail -n 3 "$BACKGROUND_DIR/$dir.log"
}

install_packages

sanitized=$(IFS=';'; echo "${SANITIZED_FOLDERS[*]}")
# intercept_tls_get_addr=0: the runtime's own bookkeeping of dynamic TLS blocks records a bogus
# block for the GL driver's modules, and LeakSanitizer's exit-time scan then dies reading it
# ("Tracer caught signal 11"). The blocks are ordinary heap memory reachable from each
# thread's DTV, so the scan still sees what they point to.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
if [ -f "$PWD/tests/lsan.supp" ]; then
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
fi

# The checkout's state before anything is built: the guard at the end names what the run added.
checkout_state=$(mktemp)
tests/scripts/checkout_guard.sh snapshot "$PWD" "$checkout_state"

log "configure release build (build)"
configure build -DOCULENT_TEST_FOLDERS=all
log "build release build"
cmake --build build
# The address-sanitizer pass runs each test executable as a few processes of a share of its tests
# each: an instrumented start and the per-process fixtures would otherwise cost as much as the
# tests. The thread-sanitizer pass keeps a process per test: toolkit worker threads (TBB under
# VTK) that outlive one test are reported against the next in a shared process.
shards=4
# Each pass builds only what it runs: the thread-sanitizer pass skips the gl, vtk and itk tests,
# so their executables are not built there.
tsan_skipped='gl;vtk;itk'
# Job control for these jobs only: each build gets a process group of its own to end with it.
set -m
background_build build-asan 15 -DOCULENT_SANITIZE=address,undefined "-DOCULENT_TEST_FOLDERS=$sanitized" \
    -DOCULENT_TEST_SHARDS=$shards &
asan_pid=$!
background_build build-tsan 19 -DOCULENT_SANITIZE=thread "-DOCULENT_TEST_FOLDERS=$sanitized" \
    -DOCULENT_TEST_SHARDS=0 "-DOCULENT_TEST_SKIP_LABELS=$tsan_skipped" &
tsan_pid=$!
set +m
# A run that ends early (a failed build, Ctrl+C) takes the background builds with it.
trap 'kill -- -$asan_pid -$tsan_pid 2>/dev/null || true; rm -rf "$BACKGROUND_DIR"' EXIT

test_build build "release build"
wait_for_build build-asan "address and undefined-behaviour sanitizers"
test_build build-asan "address and undefined-behaviour sanitizers"
# ThreadSanitizer needs the address layout it expects; without randomisation it always gets it.
# GL tests stay out: Mesa's threads are not instrumented.
tsan_prefix=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    tsan_prefix=(setarch "$(uname -m)" -R)
fi
wait_for_build build-tsan "thread sanitizer"
wait "$asan_pid" "$tsan_pid" || true
run_ctest build-tsan "tests: thread sanitizer" "${tsan_prefix[@]}" -- -LE "${tsan_skipped//;/|}"

# Tests write below their temporary folders and the program below its program folder: a path
# the run left in the checkout (build folders aside) is a fault of some test and counts as one.
log "clean checkout"
if ! tests/scripts/checkout_guard.sh check "$PWD" "$checkout_state"; then
    TOTAL_FAILED=$((TOTAL_FAILED + 1))
fi
rm -f "$checkout_state"

echo
for name in "${FAILED_NAMES[@]}"; do
    echo "failed: $name"
done
echo "total: $TOTAL_PASSED passed, $TOTAL_FAILED failed"
if [ "$TOTAL_FAILED" -ne 0 ]; then
    exit 1
fi
