#!/usr/bin/env bash
# Installs what Oculent needs on Debian 12, builds it in release mode and starts it.
# Without a display it runs under a virtual X server (Xvfb) with OCULENT_HEADLESS=1.
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the program needs to build and run (one per line, sorted).
PACKAGES=(
    build-essential
    ccache
    cmake
    fonts-liberation
    libbenchmark-dev
    libboost-dev
    libdcmtk-dev
    libfontconfig-dev
    libfreetype-dev
    libgdcm-tools
    libgl-dev
    libgl1-mesa-dri
    libglew-dev
    libgmock-dev
    libgtest-dev
    libinsighttoolkit5-dev
    libjpeg-dev
    libpoco-dev
    libsdl2-dev
    libsoil-dev
    libssl-dev
    libtinyxml-dev
    libx11-dev
    ninja-build
    pkg-config
    python3
    xauth
    xvfb
    zlib1g-dev
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "=== installing packages"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${PACKAGES[@]}"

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
