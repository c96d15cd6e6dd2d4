#!/usr/bin/env bash
# Runs the response inspector's work through JSONInspectorBench and through
# peer tools on the same files, whole process against whole process (start-up,
# reading the files and writing the output on both sides), and prints the
# times and their ratios (peer time / ours, above 1 = we are faster):
#   pretty printing a 50 MB body      vs  jq -S . (and a copy floor, with
#                                         the peak memory of both)
#   the JSON path $.data[1000].name   vs  jq -r .data[1000].name
# (The line diffs have their own comparison, bench/line-diff-vs-gnu-diff.sh.)
# It then shows the in-process figures of the same work from Google Benchmark
# (warm calls in a running process, and the extra peak memory of a first call
# as the benchmark reads it from /proc/self/status).
#
# Usage: bench/json-inspector-vs-peers.sh [path/to/JSONInspectorBench]
# Ours and the peer run in turns, RUNS times each (default 5); each time is the
# median of its runs and each ratio the median of the pairs' ratios. Whatever
# GLIBC_TUNABLES the environment sets applies to both sides.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/JSONInspectorBench}
runs=${RUNS:-5}
missing=()
command -v jq >/dev/null 2>&1 || missing+=(jq)
if ((${#missing[@]})); then
    echo "This comparison needs ${missing[*]}; on Debian: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
require_bench "$bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Generating the inputs in $work ..."
"$bench" --write-fixtures="$work"

# Wall time of one run in milliseconds; the exit status is ignored (diff
# reports differences with 1), the output goes to a file as a pipe's reader
# would take it.
run_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

load() { cut -d' ' -f1 /proc/loadavg; }

# Runs ours (the word list in $ours) and the peer in turns, $runs times each,
# so that both see the same load; prints the median times and the median of
# the pairs' ratios (peer / ours).
row() { # name, peer label, peer command...
    local name=$1 label=$2
    shift 2
    local ours_ms=() peer_ms=() ratios=() o p
    for ((i = 0; i < runs; i++)); do
        o=$(run_ms "${ours[@]}")
        p=$(run_ms "$@")
        ours_ms+=("$o")
        peer_ms+=("$p")
        ratios+=("$(awk -v o="$o" -v p="$p" 'BEGIN { printf "%.4f", (o > 0 ? p / o : 0) }')")
    done
    awk -v name="$name" -v label="$label" -v ours="$(printf '%s\n' "${ours_ms[@]}" | median)" \
        -v peer="$(printf '%s\n' "${peer_ms[@]}" | median)" \
        -v ratio="$(printf '%s\n' "${ratios[@]}" | median)" -v load="$(load)" 'BEGIN {
        printf "%-36s %8d ms   %-26s %8d ms   %6.2fx   load %s\n", name, ours, label, peer, ratio, load
    }'
}

# Peak resident memory of one run in kilobytes and its processor time (user
# and system) in milliseconds, from GNU time.
peak_and_cpu() {
    /usr/bin/time -f '%M %U %S' -o "$work/peak" "$@" >"$work/out" 2>/dev/null || true
    tail -n 1 "$work/peak" | awk '{ printf "%d %d\n", $1, ($2 + $3) * 1000 }'
}

# The outputs must agree before their times mean anything.
"$bench" --pretty="$work/body.json" >"$work/ours-pretty.json"
jq -S . "$work/body.json" >"$work/jq-pretty.json"
if ! jq -e --slurpfile a "$work/ours-pretty.json" --slurpfile b "$work/jq-pretty.json" -n \
    '$a == $b' >/dev/null; then
    echo "warning: the pretty prints hold different documents" >&2
fi

# Pretty printing beside jq and beside the copy floor: a process that reads
# the file as ours does, then fills and writes as many bytes as the pretty
# text has, all at once, with no JSON work. In turns, like the rows below.
pretty_bytes=$(stat -c %s "$work/ours-pretty.json")
body_bytes=$(stat -c %s "$work/body.json")
ours=("$bench" --pretty="$work/body.json")
floor=("$bench" --copy-floor="$work/body.json" --bytes="$pretty_bytes")
echo
echo "Pretty print of the 50 MB body, whole process, $runs runs in turns (load $(load) at the start):"
ours_ms=() jq_ms=() floor_ms=() jq_ratios=() floor_ratios=()
for ((i = 0; i < runs; i++)); do
    o=$(run_ms "${ours[@]}")
    j=$(run_ms jq -S . "$work/body.json")
    f=$(run_ms "${floor[@]}")
    ours_ms+=("$o") jq_ms+=("$j") floor_ms+=("$f")
    jq_ratios+=("$(awk -v o="$o" -v p="$j" 'BEGIN { printf "%.4f", p / o }')")
    floor_ratios+=("$(awk -v o="$o" -v f="$f" 'BEGIN { printf "%.4f", o / f }')")
done
echo "  runs (ms), ours / jq / floor: $(for ((i = 0; i < runs; i++)); do
    printf '%s/%s/%s ' "${ours_ms[i]}" "${jq_ms[i]}" "${floor_ms[i]}"
done)"
printf '  ours %d ms, jq -S . %d ms: %.2fx faster than jq (median of the pairs)\n' \
    "$(printf '%s\n' "${ours_ms[@]}" | median)" "$(printf '%s\n' "${jq_ms[@]}" | median)" \
    "$(printf '%s\n' "${jq_ratios[@]}" | median)"
printf '  copy floor %d ms: ours takes %.2fx the floor (median of the pairs)\n' \
    "$(printf '%s\n' "${floor_ms[@]}" | median)" "$(printf '%s\n' "${floor_ratios[@]}" | median)"
if [[ -x /usr/bin/time ]]; then
    # Beyond what each process holds for a body of two bytes.
    printf '[]' >"$work/empty.json"
    read -r ours_base _ < <(peak_and_cpu "$bench" --pretty="$work/empty.json")
    read -r ours_peak ours_cpu < <(peak_and_cpu "${ours[@]}")
    read -r jq_base _ < <(peak_and_cpu jq -S . "$work/empty.json")
    read -r jq_peak jq_cpu < <(peak_and_cpu jq -S . "$work/body.json")
    awk -v ob="$ours_base" -v op="$ours_peak" -v jb="$jq_base" -v jp="$jq_peak" \
        -v body="$body_bytes" -v oc="$ours_cpu" -v jc="$jq_cpu" 'BEGIN {
        printf "  extra peak memory: ours %.0f MB (%.2fx the body), jq %.0f MB (%.2fx the body)\n",
            (op - ob) / 1024, (op - ob) * 1024 / body, (jp - jb) / 1024, (jp - jb) * 1024 / body
        printf "  processor time of one run (user + system, less sensitive to load): ours %d ms, jq %d ms (%.1fx)\n",
            oc, jc, (oc > 0 ? jc / oc : 0)
    }'
else
    echo "  (peak memory needs GNU time: sudo apt-get install time)"
fi
echo "  load at the end $(load); targets: >= 12x jq, <= 1.5x the floor, extra peak <= 2x the body"

printf "\n%-36s %11s   %-26s %11s   %7s\n" "work (whole process)" "ours" "peer" "peer" "peer/ours"
ours=("$bench" --path='$.data[1000].name' --body="$work/body.json")
row "JSON path, 50 MB body" "jq -r .data[1000].name" jq -r '.data[1000].name' "$work/body.json"

echo
echo "In process (Google Benchmark, warm calls; extra peak of a first call):"
"$bench" --fixtures="$work" --benchmark_out="$work/ours.json" --benchmark_out_format=json \
    >"$work/bench.log" 2>&1 || { cat "$work/bench.log" >&2; exit 1; }
body_mb=$(stat -c %s "$work/body.json" | awk '{ printf "%.1f", $1 / 1048576 }')
jq -r --arg body "$body_mb" '.benchmarks[] |
    "  \(.name | . + " " * (34 - length)) \(.real_time * 100 | round / 100) ms   extra peak \(.peak_extra_MB | round) MB (\(.peak_extra_per_input * 100 | round / 100)x the input)"' \
    "$work/ours.json"
echo
echo "Targets: pretty print >= 12x jq, <= 1.5x the copy floor, extra peak <= 2x the body;"
echo "JSON path <= 40 ms in process."
