#!/usr/bin/env bash
# Builds Oculent in release mode and runs every benchmark; each prints its figure beside the
# figure of the program a user would compare it with, measured in the same run.
# Without a display the benchmarks run under Xvfb (the window benchmarks need one).
set -euo pipefail
cd "$(dirname "$0")"

# plastimatch is the peer of the RT mask and registration benchmarks, teem-apps (tend, unu) of
# the diffusion import's; the tests need only teem-apps.
if ! command -v plastimatch >/dev/null || ! command -v teem-tend >/dev/null; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y plastimatch teem-apps
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-bench -j4

run() {
    if [ -n "${DISPLAY:-}" ]; then
        OCULENT_HEADLESS=1 "$@"
    else
        OCULENT_HEADLESS=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

for bench in build-bench/bench/*_bench; do
    printf '\n=== %s\n' "$(basename "$bench")"
    run "$bench"
done
