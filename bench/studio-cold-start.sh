#!/usr/bin/env bash
# Start-up of the release build, each run a fresh process on a real X server
# (a private Xvfb), median of the runs.
#
#     bench/studio-cold-start.sh [runs]         the sample workspace: 1,000
#         requests and a 200-entry history. Time to the first painted frame
#         of the studio window (target 300 ms) and the resident memory of the
#         idle application one second after it (target 60 MB).
#     bench/studio-cold-start.sh large [runs]   20,000 requests (about 210 MB
#         of workspace file) and a 100,000-entry history file: time to the
#         first painted window (target 1 s), time until the workspace and
#         history have landed behind it, peak and idle resident memory; then
#         the tab switch back to the workbench over that workspace
#         (StudioTabSwitchBench, target 30 ms).
#
# No peer exists for these figures: each is printed beside its target with
# the ratio ours / target, and the load average before and after.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/bench-common.sh

size=sample
if [[ ${1:-} == large ]]; then
    size=large
    shift
fi
runs=${1:-$([[ $size == large ]] && echo 5 || echo 10)}

cmake --preset release >/dev/null
targets=(quiller_start_probe)
[[ $size == large ]] && targets+=(StudioTabSwitchBench)
cmake --build --preset release -j4 --target "${targets[@]}" >/dev/null
probe="$root/build/release/bench/quiller_start_probe"
require_bench "$probe" quiller_start_probe

scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ "$(wc -l <"$scratch/display")" -ge 1 ] && break
    sleep 0.1
done
export DISPLAY=":$(tr -dc '0-9' <"$scratch/display")"

if [[ $size == large ]]; then
    "$probe" --write-fixture=large
else
    "$probe" --write-fixture
fi
workspace_bytes=$(stat -c %s "$XDG_DATA_HOME/Quiller/workspace.json")
history_bytes=$(stat -c %s "$XDG_DATA_HOME/Corvane/Quiller/history.json")
echo "workspace file $((workspace_bytes / 1000000)) MB, history file $((history_bytes / 1000000)) MB"

print_load before
starts=()
loads=()
residents=()
peaks=()
# One run first, not counted: the system's file cache is warm for every
# counted run alike.
"$probe" >/dev/null
for _ in $(seq "$runs"); do
    launched=$(date +%s%N)
    output=$("${run[@]}" "$probe")
    painted=$(awk '/^first-paint-ns/ {print $2}' <<<"$output")
    loaded=$(awk '/^loaded-ns/ {print $2}' <<<"$output")
    starts+=($(((painted - launched) / 1000000)))
    loads+=($(((loaded - launched) / 1000000)))
    residents+=("$(awk '/^rss-kb/ {print $2}' <<<"$output")")
    peaks+=("$(awk '/^peak-kb/ {print $2}' <<<"$output")")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
start_ms=$(median "${starts[@]}")
load_ms=$(median "${loads[@]}")
resident_mb=$(awk -v kb="$(median "${residents[@]}")" 'BEGIN { printf "%.1f", kb / 1024 }')
peak_mb=$(awk -v kb="$(median "${peaks[@]}")" 'BEGIN { printf "%.1f", kb / 1024 }')

if [[ $size == large ]]; then
    echo "first painted window: ${start_ms} ms median of ${runs} (runs: ${starts[*]}); target 1000 ms, ratio $(ratio "$start_ms" 1000)"
    echo "workspace and history landed: ${load_ms} ms median (runs: ${loads[*]}); the window shows meanwhile"
    echo "resident memory: peak ${peak_mb} MB, idle ${resident_mb} MB (medians)"
    print_load "after the starts"
    switch=$("${run[@]}" "$root/build/release/bench/StudioTabSwitchBench" \
        --benchmark_filter='BM_StudioTabSwitchLarge' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '/_median/ {print $3}')
    echo "tab switch to the workbench, 20,000 requests: ${switch} ms median of 5; target 30 ms, ratio $(ratio "$switch" 30)"
else
    echo "cold start to first frame: ${start_ms} ms median of ${runs} (runs: ${starts[*]}); target 300 ms, ratio $(ratio "$start_ms" 300)"
    echo "resident memory, idle: ${resident_mb} MB median; target 60 MB, ratio $(ratio "$resident_mb" 60)"
fi
print_load after
