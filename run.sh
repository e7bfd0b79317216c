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
cmake --build build-release --target oculent atlasgen make_dicom_fixtures make_navigation_session -j"$(nproc)"

# Writes the generated sample data into the program folder. atlasgen exits 0 when the sample is
# written or already current and 3 when it keeps installed atlas data; anything else stops here
# (atlasgen has said why on stderr).
prepare_sample_data() {
    local program_folder=${OCULENT_HOME:-build-release/bin}
    echo "=== preparing the sample data in $program_folder"
    local status=0
    build-release/bin/atlasgen "$program_folder" || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
        echo "=== atlasgen failed (exit $status)" >&2
        exit "$status"
    fi
    # The sample navigation session, made once (a session saved over it is kept).
    if [ ! -d "$program_folder/Images/Sample" ]; then
        build-release/bin/make_navigation_session "$program_folder" --name Sample
    fi
    # The sample patients a user loads with "Disc", made once; written aside and moved into place,
    # so an interrupted run leaves no half set that later runs would skip.
    if [ ! -d "$program_folder/SampleScans" ]; then
        rm -rf "$program_folder/SampleScans.partial"
        build-release/bin/make_dicom_fixtures sample-scans "$program_folder/SampleScans.partial"
        mv "$program_folder/SampleScans.partial" "$program_folder/SampleScans"
    fi
}
prepare_sample_data

program=build-release/bin/oculent
if [ -n "${DISPLAY:-}" ]; then
    echo "=== starting $program"
    exec "$program"
fi
echo "=== no DISPLAY: starting $program under xvfb-run with OCULENT_HEADLESS=1 (end it with Ctrl+C)"
export OCULENT_HEADLESS=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
