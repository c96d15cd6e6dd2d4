#!/usr/bin/env bash
# Shows a 5 MB JSON response in the request workbench (WorkbenchBench's
# prettyBody/5, offscreen) and prints how long the window was held: the first
# screenful after the response arrives, then the longest event-loop turn while
# the rest of the body is laid out, as a 5 ms probe timer on the same thread
# sees it. No peer tool lays out a text in our window; the figure stands beside
# its target and the load average.
#
# Usage: bench/body-layout-turns.sh [path/to/WorkbenchBench]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/WorkbenchBench}
require_bench "$bench" WorkbenchBench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
"$bench" --benchmark_filter='prettyBody/5$|prettyBody/5/' --benchmark_format=json \
    >"$work/out.json" 2>"$work/err.log" || { cat "$work/err.log" >&2; exit 1; }
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
jq -r '.benchmarks[] | select(.name | startswith("prettyBody/5")) |
    "5 MB body shown (\(.pretty_MB * 10 | round / 10) MB of pretty text), \(.iterations) runs:",
    "  first screen          \(.real_time * 10 | round / 10) ms (mean)",
    "  whole body laid out   \(.complete_ms | round) ms (slowest run)",
    "  longest turn          \(.longest_turn_ms * 10 | round / 10) ms   target: at most 30 ms   (\(if .longest_turn_ms <= 30 then "met" else "missed" end))"' \
    "$work/out.json"
echo "  load average (1, 5, 15 min): $load_start at the start, $load_end at the end"
