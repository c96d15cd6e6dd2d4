#!/usr/bin/env bash
# The TLS phase of the first HTTPS request after start, against the later
# requests of the same process, and curl's on the same server for reference.
# Each round starts fresh processes of HTTPSBench --first-request (see the
# file's header): one as the application starts (the trust store loading on a
# background thread from the start), one without that (--no-prepare), which
# one first alternating. Prints the medians of each figure, the median of the
# rounds' first / later ratios and the load average. The later requests are
# sent after the same pause as the first (the ratio of the target), then back
# to back (for reference: the processor's caches are warm for those).
#
# Target: the first request's TLS phase like the later ones' (ratio about 1).
#
# Usage: bench/https-first-request.sh [path/to/HTTPSBench]
# Environment: ROUNDS (default 9), DELAY_MS (default 200: the first request
# goes out that long after start).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/HTTPSBench}
rounds=${ROUNDS:-9}
delay=${DELAY_MS:-200}
require_bench "$bench" HTTPSBench
command -v curl >/dev/null 2>&1 || echo "(no curl: its column stays -1)" >&2

echo "load average: $(cat /proc/loadavg)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
        prepared=$("$bench" --first-request --delay-ms="$delay")
        unprepared=$("$bench" --first-request --delay-ms="$delay" --no-prepare)
    else
        unprepared=$("$bench" --first-request --delay-ms="$delay" --no-prepare)
        prepared=$("$bench" --first-request --delay-ms="$delay")
    fi
    echo "$prepared $unprepared" >>"$results"
done

# Columns: first, later after a pause, later back to back, curl (prepared
# run), then the same of the run without the early load.
report='
    {
        first[NR] = $1; later[NR] = $2; packed[NR] = $3; curl[NR] = $4
        cold[NR] = $5; coldLater[NR] = $6
        ratio[NR] = $2 > 0 ? $1 / $2 : 0
        packedRatio[NR] = $3 > 0 ? $1 / $3 : 0
        coldRatio[NR] = $6 > 0 ? $5 / $6 : 0
    }
    END {
        n = NR
        printf "TLS phase in ms, medians of %d rounds, first request %d ms after start\n", n, delay
        printf "  first request, store loaded at start     %8.2f\n", median(first, n)
        printf "  later requests, each after the pause     %8.2f\n", median(later, n)
        printf "  ratio first / later (median of rounds)   %8.2f   (target: about 1)\n", median(ratio, n)
        printf "  later requests, back to back             %8.2f   (ratio %.2f, reference)\n", median(packed, n), median(packedRatio, n)
        printf "  first request, store loaded on demand    %8.2f   (ratio %.2f, reference)\n", median(cold, n), median(coldRatio, n)
        printf "  curl, fresh process, authority only      %8.2f   (reference)\n", median(curl, n)
    }'
awk -v rounds="$rounds" -v delay="$delay" -f bench/median.awk -f <(printf '%s\n' "$report") "$results"
echo "load average: $(cat /proc/loadavg)"
