#!/usr/bin/env bash
# Shows JSON responses of 5 MB, 30 MiB and 64 MiB (the largest the inspector
# shows) in the request workbench (WorkbenchBench's prettyBody, offscreen,
# through the view model and the real pane) and prints how long the window
# was held: the first screenful after the response arrives, then the longest
# event-loop turn from the arrival on while the rest of the body is laid out,
# as a 5 ms probe timer on the same thread sees it, and beside it the same
# probe's longest turn with nothing to do for as long again (the body still
# shown): what the machine itself holds the thread for, which on a virtual
# machine whose host takes the processor away can exceed the target by
# itself. No peer tool lays out a text in our window; the figures stand beside
# their targets and the load average.
#
# Usage: bench/body-layout-turns.sh [path/to/WorkbenchBench]
# SIZES picks the bodies (default "5 30 64", in MiB; 5 means 5 MB of records
# as before).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/WorkbenchBench}
require_bench "$bench" WorkbenchBench
sizes=${SIZES:-5 30 64}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

print_load "at the start"
for mb in $sizes; do
    "${run[@]}" "$bench" --benchmark_filter="^prettyBody/$mb/" --benchmark_format=json \
        >"$work/out.json" 2>"$work/err.log" || { cat "$work/err.log" >&2; exit 1; }
    jq -r '.benchmarks[] | select(.name | startswith("prettyBody/")) |
        "\(.body_MB * 10 | round / 10) MiB JSON body shown (\(.pretty_MB * 10 | round / 10) MiB of pretty text), \(.iterations) run(s), load \(.load_1min):",
        "  first screen          \(.real_time * 10 | round / 10) ms   target: at most 300 ms   (\(if .real_time <= 300 then "met" else "missed" end))",
        "  longest turn          \(.longest_turn_ms * 10 | round / 10) ms   target: at most 30 ms   (\(if .longest_turn_ms <= 30 then "met" else "missed" end))",
        "  whole body laid out   \(.complete_ms | round) ms (slowest run)",
        "  the same probe idle   \(.idle_longest_turn_ms * 10 | round / 10) ms longest over as long again, the body shown (the machine'"'"'s own stalls)"' \
        "$work/out.json"
done
print_load "at the end"
