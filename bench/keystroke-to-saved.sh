#!/usr/bin/env bash
# A keystroke in a 2,000-request workspace to the saved file (fsync included),
# through the view model and its saver over the real workspace store: builds
# KeystrokeSaveBench in the release build and runs it ROUNDS times (default
# 3), printing each round, the medians of the rounds' figures and the load
# average. Targets: keystroke to saved 10 ms or less at p95, the main
# thread's share 2 ms or less at p95.
#
#     bench/keystroke-to-saved.sh [--requests=N] [--keystrokes=N]
#
# BUSY=n adds n processes that spin for the length of the run (to see the
# figures under a known extra load); FOLDER=dir writes there instead of the
# temporary folder (it should be on a disk, for fsync to cost what it does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/bench-common.sh
rounds=${ROUNDS:-3}
busy=${BUSY:-0}
folder=${FOLDER:-${TMPDIR:-/tmp}}

cmake --preset release >/dev/null
cmake --build --preset release --target KeystrokeSaveBench >/dev/null
bench="$root/build/release/bench/KeystrokeSaveBench"

spinners=()
cleanup() {
    for pid in "${spinners[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    spinners+=($!)
done

print_load before
saved50=() saved95=() main95=()
for round in $(seq "$rounds"); do
    output=$("${run[@]}" "$bench" --folder="$folder" "$@")
    echo "--- round $round"
    grep -v '^summary ' <<<"$output"
    summary=$(grep '^summary ' <<<"$output")
    for field in $summary; do
        case $field in
        saved_p50_ms=*) saved50+=("${field#*=}") ;;
        saved_p95_ms=*) saved95+=("${field#*=}") ;;
        main_p95_ms=*) main95+=("${field#*=}") ;;
        esac
    done
done
echo "--- median of $rounds rounds (extra spinning processes: $busy)"
echo "keystroke_to_saved p50 $(median "${saved50[@]}") ms, p95 $(median "${saved95[@]}") ms (target p95 <= 10 ms)"
echo "main_thread p95 $(median "${main95[@]}") ms (target <= 2 ms)"
print_load after
