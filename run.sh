#!/usr/bin/env bash
# Installs what Oculent needs on Debian 12, builds it in release mode and starts it.
# Without a display it runs under a virtual X server (Xvfb) with OCULENT_HEADLESS=1.
set -euo pipefail
cd "$(dirname "$0")"

# The packages are the ones ./test.sh installs: the build configures the whole tree, tests included.
source ./test.sh
install_packages

echo "=== building (release)"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-release --target oculent -j"$(nproc)"

program=build-release/bin/oculent
if [ -n "${DISPLAY:-}" ]; then
    echo "=== starting $program"
    exec "$program"
fi
echo "=== no DISPLAY: starting $program under xvfb-run with OCULENT_HEADLESS=1 (end it with Ctrl+C)"
export OCULENT_HEADLESS=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
