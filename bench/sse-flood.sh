#!/usr/bin/env bash
# The streaming tab against a loopback server that sends Server-Sent Events as
# fast as the connection takes them for 10 s (SSEFloodBench, the real HTTP
# client, view model and console, offscreen), and what the process kept: its
# peak resident memory and the longest event-loop turn, as a 5 ms probe timer
# on the GUI thread sees it. No peer tool shows a stream in our window; the
# figures stand beside their targets and the load average.
#
# Usage: bench/sse-flood.sh [path/to/SSEFloodBench]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
source bench/bench-common.sh

bench=${1:-build/release/bench/SSEFloodBench}
require_bench "$bench" SSEFloodBench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

print_load "at the start"
"${run[@]}" "$bench" --benchmark_format=json >"$work/out.json" 2>"$work/err.log" ||
    { cat "$work/err.log" >&2; exit 1; }
print_load "at the end"
jq -r '.benchmarks[] | select(.name | startswith("consoleUnderFlood")) |
    if .error_occurred then "run failed: \(.error_message)" else
    "SSE flood for \(.real_time | round) s: \(.events_sent) events sent, \(.events_kept) kept",
    "  resident memory  \(.rss_start_MB | round) MB at the start, \(.rss_peak_MB | round) MB at the peak, \(.rss_end_MB | round) MB at the end   target: under 300 MB   (\(if .rss_peak_MB < 300 then "met" else "missed" end))",
    "  longest turn     \(.longest_turn_ms * 10 | round / 10) ms   target: at most 50 ms   (\(if .longest_turn_ms <= 50 then "met" else "missed" end))",
    "  turns            p99 \(.turn_p99_ms * 10 | round / 10) ms, \(.turns_over_50ms) above 50 ms"
    end' "$work/out.json"
