#!/usr/bin/env bash
# Starts `oculent --windowed` again and again, each time on a fresh X server of its own, and
# counts the starts that reach the main loop (the control map's "first-frame" line). Meant to be
# run by hand while the machine is busy (a full ./test.sh, other builds); it times nothing.
#
#   tools/start_under_load.sh [--starts N] [--program PATH] [--keep DIR] [--headless] [--fresh]
#
# Each start gets its own program folder (OCULENT_HOME, with config.cfg 1024 x 768 and the
# storage service on a free port; --fresh leaves it empty, as a new user's is), instance lock
# and control map, and its own `Xvfb -displayfd -noreset`. A start that ends before its first frame, or shows none within
# the bound, is a failure: its exit status and the log lines of the window's video steps are
# printed, and with --keep its whole program folder is copied into DIR. The last line reads
# "starts: N, reached the main loop: N, failed: N, load average: ...".
set -uo pipefail
cd "$(dirname "$0")/.."

starts=50
program=build/bin/oculent
keep=""
headless=0
fresh=0
while [ $# -gt 0 ]; do
    case $1 in
    --starts) starts=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --headless) headless=1; shift ;;
    --fresh) fresh=1; shift ;;
    *) echo "usage: $0 [--starts N] [--program PATH] [--keep DIR] [--headless] [--fresh]" >&2; exit 2 ;;
    esac
done
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }
program=$(realpath "$program")
[ -z "$keep" ] || mkdir -p "$keep"

# Only a hang reaches these bounds.
readonly ServerBound=120 FirstFrameBound=300 ExitBound=120

work=$(mktemp -d)
xvfb_pid="" oculent_pid=""
cleanup() {
    # Only the processes this script started.
    [ -z "$oculent_pid" ] || kill "$oculent_pid" 2>/dev/null
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts Xvfb on a display it chooses; sets display and xvfb_pid, false when it did not come up.
start_server() {
    local numbers=$1/display
    rm -f "$numbers"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$numbers" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    local waited=0
    # The number is written once the server accepts connections.
    while ! grep -qE '^[0-9]+$' "$numbers" 2>/dev/null; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$waited" -ge $((ServerBound * 10)) ]; then
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    display=:$(head -n 1 "$numbers")
}

stop_server() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

successes=0 failures=0
loads=()
for ((run = 1; run <= starts; run++)); do
    home=$work/run$run
    mkdir -p "$home"
    if [ "$fresh" -eq 0 ]; then
        printf '1024\n768\n100\n' >"$home/config.cfg"
        printf '<Port Value="%s" />\n' "$(free_port)" >"$home/StoreSCP.cfg"
    fi
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
    if ! start_server "$home"; then
        echo "start $run: the X server did not come up"
        failures=$((failures + 1))
        stop_server
        continue
    fi
    (
        export DISPLAY=$display OCULENT_HOME=$home OCULENT_INSTANCE_LOCK=$home/instance.lock \
            OCULENT_CONTROL_MAP=$home/controls.map OCULENT_REMOTE_SESSION=0
        if [ "$headless" -eq 1 ]; then export OCULENT_HEADLESS=1; else unset OCULENT_HEADLESS; fi
        exec "$program" --windowed >"$home/stdout.txt" 2>&1
    ) &
    oculent_pid=$!
    waited=0 result=""
    while [ -z "$result" ]; do
        if grep -q '^first-frame ' "$home/controls.map" 2>/dev/null; then
            result=reached
        elif ! kill -0 "$oculent_pid" 2>/dev/null; then
            result=ended
        elif [ "$waited" -ge $((FirstFrameBound * 10)) ]; then
            result=no-frame
        else
            sleep 0.1
            waited=$((waited + 1))
        fi
    done
    status=""
    if [ "$result" != ended ]; then
        kill -TERM "$oculent_pid" 2>/dev/null
        for ((i = 0; i < ExitBound * 10 && $(kill -0 "$oculent_pid" 2>/dev/null && echo 1 || echo 0) == 1; i++)); do
            sleep 0.1
        done
        kill -0 "$oculent_pid" 2>/dev/null && kill -KILL "$oculent_pid" 2>/dev/null
    fi
    wait "$oculent_pid"
    status=$?
    oculent_pid=""
    stop_server
    if [ "$result" = reached ] && [ "$status" -eq 0 ]; then
        successes=$((successes + 1))
        echo "start $run on $display: main loop reached, exit 0 (load ${loads[-1]})"
    else
        failures=$((failures + 1))
        echo "start $run on $display: FAILED ($result, exit $status, load ${loads[-1]}); the video steps logged:"
        cat "$home"/Oculent/Logs/* 2>/dev/null |
            grep -E 'SDL_|Video|video|X error|CreateGLWindow|InitGL|MakeGLContext|GLX|Window' | sed 's/^/    /'
        [ -z "$keep" ] || cp -r "$home" "$keep/run$run"
    fi
    rm -rf "$home"
done

average=$(printf '%s\n' "${loads[@]}" | awk '{ sum += $1; if (NR == 1 || $1 < low) low = $1; if ($1 > high) high = $1 }
    END { if (NR) printf "%.1f (%.1f to %.1f, 1-minute, %d cores)", sum / NR, low, high, '"$(nproc)"' }')
echo "starts: $starts, reached the main loop: $successes, failed: $failures, load average: $average"
[ "$failures" -eq 0 ]
