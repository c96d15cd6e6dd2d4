#!/usr/bin/env bash
# One 1 KiB loopback GET on a fresh connection: request execution against
# libcurl with a fresh easy handle, and prints both per-request times, the
# ratio and the load average. The target: at least 0.95x libcurl's speed.
#
# Usage: bench/http-vs-curl.sh [path/to/HTTPExecutionBench] [requests] [rounds]
#
# Both sides run in the benchmark program, one process per side and round,
# against the same loopback server, which answers with "Connection: close":
# every request of either side opens a new TCP connection. Ours goes through
# request execution (the composition, the transfer, the response snapshot),
# libcurl's is a bare curl_easy_perform on a fresh handle that keeps the body
# in memory. What differs:
#   - handles: ours makes a new easy handle and a new share (the transfer's
#     connection and DNS caches) per request and drives it with the multi
#     handle its thread keeps; curl_easy_perform makes a new easy handle and,
#     inside it, a new multi handle (with its wake-up socket pair) per request.
#   - the request: ours sends User-Agent, Accept-Encoding (and would decode
#     the body) and the composed "Accept: application/json"; libcurl's sends
#     only Host and "Accept: */*".
#   - the work around it: ours runs the cookie engine, a progress callback
#     (the idle time-out), its own header parsing, the phase timings, the
#     sorted headers, the UTF-8 check of the body and the snapshot; libcurl's
#     appends the body to a string.
# The rounds take turns, ours then libcurl's, each sending `requests` GETs one
# after another after one unmeasured; the ratio is the median of the rounds'
# ratios (libcurl's time / ours, above 1 = we are faster).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/HTTPExecutionBench}
count=${2:-300}
rounds=${3:-11}
require_bench "$bench" HTTPExecutionBench

coproc SERVER { "${run[@]}" "$bench" --serve; }
server_pid=$SERVER_PID
server_in=${SERVER[1]}
trap 'exec {server_in}>&-; wait "$server_pid" 2>/dev/null || true' EXIT
read -r base <&"${SERVER[0]}"
url="$base/1k"

echo "1 KiB loopback GET, a fresh connection each, $count requests per side and round"
print_load before
printf "%5s %12s %12s %8s\n" round "ours us" "libcurl us" ratio
ours=() theirs=() ratios=()
for ((i = 1; i <= rounds; i++)); do
    our_us=$("${run[@]}" "$bench" --execute-loop="$url" --count="$count")
    curl_us=$("${run[@]}" "$bench" --curl-loop="$url" --count="$count")
    ratio=$(awk -v o="$our_us" -v c="$curl_us" 'BEGIN { printf "%.3f", c / o }')
    printf "%5d %12s %12s %8s\n" "$i" "$our_us" "$curl_us" "$ratio"
    ours+=("$our_us") theirs+=("$curl_us") ratios+=("$ratio")
done

awk -v ours="$(median "${ours[@]}")" -v theirs="$(median "${theirs[@]}")" \
    -v ratio="$(median "${ratios[@]}")" 'BEGIN {
    printf "  execute, median                       %9.1f us per request\n", ours
    printf "  libcurl, fresh handle, median         %9.1f us per request\n", theirs
    printf "  median of the round ratios libcurl / ours %6.3fx (target: at least 0.950)\n", ratio
}'
print_load after
