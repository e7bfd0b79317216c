#!/usr/bin/env bash
# Builds the benchmark programs (and what they need) in release mode with every core and runs
# them; each prints its figures beside the figures of the program a user would compare it with,
# measured in the same run, and states its goals as "summary" rows. The end is one table of
# those rows, also written to build-bench/bench-results.json.
#   ./bench.sh                 every benchmark
#   ./bench.sh NAME...         only these (remote_transfer_bench, or remote_transfer)
# BENCH_JOBS sets the build's parallel jobs (default: every core).
# Without a display the benchmarks run under Xvfb (the window benchmarks need one).
set -euo pipefail
cd "$(dirname "$0")"

# The build's own packages, as ./test.sh installs them.
source ./test.sh
install_packages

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

names=()
for name in "$@"; do
    name="${name%_bench}_bench"
    names+=("$name")
done

jobs="${BENCH_JOBS:-$(nproc)}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOCULENT_TEST_FOLDERS=all
if [ ${#names[@]} -eq 0 ]; then
    cmake --build build-bench -j"$jobs" --target benchmarks
    for bench in build-bench/bench/*_bench; do
        names+=("$(basename "$bench")")
    done
else
    cmake --build build-bench -j"$jobs" --target "${names[@]}"
fi

run() {
    if [ -n "${DISPLAY:-}" ]; then
        OCULENT_HEADLESS=1 "$@"
    else
        OCULENT_HEADLESS=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

# Each benchmark's output is kept; its "summary" rows make the table.
outputs=build-bench/bench-output
rm -rf "$outputs"
mkdir -p "$outputs"
status=0
for name in "${names[@]}"; do
    printf '\n=== %s\n' "$name"
    if ! run "build-bench/bench/$name" 2>&1 | tee "$outputs/$name.txt"; then
        echo "($name failed)"
        status=1
    fi
done

rows="$outputs/rows.tsv"
: >"$rows"
for name in "${names[@]}"; do
    if grep -q $'^summary\t' "$outputs/$name.txt"; then
        grep $'^summary\t' "$outputs/$name.txt" | cut -f2- | sed "s/^/$name\t/" >>"$rows"
    else
        printf '%s\t-\t-\t-\t-\tno goal stated\t-\n' "$name" >>"$rows"
    fi
done

printf '\n=== summary (load average %s)\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
{
    printf 'benchmark\tfigure\tOculent\tpeer\tratio\tgoal\tverdict\n'
    cat "$rows"
} | awk -F'\t' '
    { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } fields[NR] = NF }
    END {
        for (r = 1; r <= NR; ++r) {
            line = ""
            for (i = 1; i <= fields[r]; ++i)
                line = line sprintf(i < fields[r] ? "%-" width[i] "s  " : "%s", cell[r, i])
            print line
        }
    }'

awk -F'\t' -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    function quote(text) {
        gsub(/\\/, "\\\\", text)
        gsub(/"/, "\\\"", text)
        return "\"" text "\""
    }
    BEGIN { printf "{\n  \"load_average\": %s,\n  \"rows\": [", quote(load) }
    {
        printf "%s\n    {\"benchmark\": %s, \"figure\": %s, \"oculent\": %s, \"peer\": %s, \"ratio\": %s, \"goal\": %s, \"verdict\": %s}",
            (NR > 1 ? "," : ""), quote($1), quote($2), quote($3), quote($4), quote($5), quote($6), quote($7)
    }
    END { printf "\n  ]\n}\n" }
' "$rows" >build-bench/bench-results.json
echo "rows written to build-bench/bench-results.json"
exit $status
