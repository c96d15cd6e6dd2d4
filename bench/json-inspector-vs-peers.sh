#!/usr/bin/env bash
# Runs the response inspector's work through our programs and through peer
# tools on the same files, whole process against whole process (start-up,
# reading the files and writing the output on both sides), and prints the
# times and their ratios (peer time / ours, above 1 = we are faster):
#   pretty printing 1, 10, 50 and 200 MB bodies  vs  jq -S . (with a copy
#       floor, and the extra peak memory of both, in body sizes)
#   the JSON path $.data[1000].name on 50 MB     vs  jq -r .data[1000].name
# (The line diffs have their own comparison, bench/line-diff-vs-gnu-diff.sh.)
# It then shows the in-process figures of the same work from Google Benchmark
# (warm calls in a running process, and the extra peak memory of a first call
# as the benchmark reads it from /proc/self/status).
#
# Usage: bench/json-inspector-vs-peers.sh [build/release/bench]
# The folder holds JSONInspectorBench, quiller_json_pretty and
# quiller_run_timer, which times each run. Ours and the
# peer run in turns, RUNS times each (default 5; the 200 MB row takes
# RUNS_LARGE, default 3); each time is the median of its runs and each ratio
# the median of the pairs' ratios. SIZES picks the rows of the pretty print
# (default "1 10 50 200", in MB). Every program of ours allocates by the rule
# the application sets at start; whatever GLIBC_TUNABLES the environment sets
# applies to both sides.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

folder=${1:-build/release/bench}
bench=$folder/JSONInspectorBench
printer=$folder/quiller_json_pretty
timer=$folder/quiller_run_timer
runs=${RUNS:-5}
runs_large=${RUNS_LARGE:-3}
sizes=${SIZES:-1 10 50 200}
missing=()
command -v jq >/dev/null 2>&1 || missing+=(jq)
[[ -x /usr/bin/time ]] || missing+=(time)
if ((${#missing[@]})); then
    echo "This comparison needs ${missing[*]}; on Debian: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
require_bench "$bench" JSONInspectorBench
require_bench "$printer" quiller_json_pretty
require_bench "$timer" quiller_run_timer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Generating the inputs in $work ..."
"$bench" --write-fixtures="$work"
for mb in $sizes; do
    if [[ $mb == 50 ]]; then
        ln -s body.json "$work/body-50MB.json"
    else
        "$bench" --write-body="$work/body-${mb}MB.json" --megabytes="$mb"
    fi
done

# Our shell takes the higher priority once, and the runs inherit it: a
# "nice" in front of every run would start a program of its own inside each
# time.
if ((${#run[@]})); then
    renice -n -5 -p $$ >/dev/null
fi

# Wall time of one run in milliseconds, from just before the program starts
# to just after it ends, its output going to a new file as a pipe's reader
# would take it (quiller_run_timer, bench/RunTimer.cpp: neither the shell's
# own fork nor the removal of the last run's output is timed).
run_ms() {
    local us
    us=$("$timer" "$work/out" "$@")
    awk -v us="$us" 'BEGIN { printf "%.3f", us / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }'; }

load() { cut -d' ' -f1 /proc/loadavg; }

# Peak resident memory of one run in kilobytes and its processor time (user
# and system) in milliseconds, from GNU time.
peak_and_cpu() {
    /usr/bin/time -f '%M %U %S' -o "$work/peak" "$@" >"$work/out" 2>/dev/null || true
    tail -n 1 "$work/peak" | awk '{ printf "%d %d\n", $1, ($2 + $3) * 1000 }'
}

# What each process holds for a body of two bytes, taken off its peaks.
printf '[]' >"$work/empty.json"
read -r ours_base _ < <(peak_and_cpu "$printer" "$work/empty.json")
read -r jq_base _ < <(peak_and_cpu jq -S . "$work/empty.json")

print_load "at the start"
echo
echo "Pretty print, whole process, ours (quiller_json_pretty) and jq -S . in turns:"
printf '  %-7s %9s %9s %8s %8s %12s %12s %9s  %s\n' body ours jq 'jq/ours' floor \
    'ours extra' 'jq extra' 'ours cpu' load
met=1
for mb in $sizes; do
    file=$work/body-${mb}MB.json
    body_bytes=$(stat -L -c %s "$file")
    # The outputs must agree before their times mean anything.
    "$printer" "$file" >"$work/ours-pretty.json"
    if ((mb <= 50)); then
        jq -S . "$file" >"$work/jq-pretty.json"
        if ! jq -e --slurpfile a "$work/ours-pretty.json" --slurpfile b "$work/jq-pretty.json" \
            -n '$a == $b' >/dev/null; then
            echo "warning: the pretty prints of the $mb MB body hold different documents" >&2
        fi
        rm -f "$work/jq-pretty.json"
    fi
    pretty_bytes=$(stat -c %s "$work/ours-pretty.json")
    rm -f "$work/ours-pretty.json"
    n=$runs
    ((mb >= 200)) && n=$runs_large
    ours_ms=() jq_ms=() floor_ms=() jq_ratios=() floor_ratios=()
    for ((i = 0; i < n; i++)); do
        o=$(run_ms "$printer" "$file")
        j=$(run_ms jq -S . "$file")
        f=$(run_ms "$printer" --copy-floor="$pretty_bytes" "$file")
        ours_ms+=("$o") jq_ms+=("$j") floor_ms+=("$f")
        jq_ratios+=("$(ratio "$j" "$o")")
        floor_ratios+=("$(ratio "$o" "$f")")
    done
    read -r ours_peak ours_cpu < <(peak_and_cpu "$printer" "$file")
    read -r jq_peak _ < <(peak_and_cpu jq -S . "$file")
    jq_ratio=$(median "${jq_ratios[@]}")
    awk -v mb="$mb" -v o="$(median "${ours_ms[@]}")" -v j="$(median "${jq_ms[@]}")" \
        -v r="$jq_ratio" -v f="$(median "${floor_ratios[@]}")" -v body="$body_bytes" \
        -v op="$ours_peak" -v ob="$ours_base" -v jp="$jq_peak" -v jb="$jq_base" \
        -v oc="$ours_cpu" -v load="$(load)" 'BEGIN {
        printf "  %4d MB %6.1f ms %6.1f ms %7.2fx %7.2fx %7.2fx body %7.2fx body %6d ms  %s\n",
            mb, o, j, r, f, (op - ob) * 1024 / body, (jp - jb) * 1024 / body, oc, load
    }'
    echo "          runs (ms), ours / jq / floor: $(for ((i = 0; i < n; i++)); do
        printf '%.1f/%.1f/%.1f ' "${ours_ms[i]}" "${jq_ms[i]}" "${floor_ms[i]}"
    done)"
    awk -v r="$jq_ratio" -v op="$ours_peak" -v ob="$ours_base" -v body="$body_bytes" \
        'BEGIN { exit !(r >= 10 && (op - ob) * 1024 <= 2 * body) }' || met=0
done
echo "  (floor: ours over a program that only reads the body and writes as many bytes;"
echo "   extra: peak resident memory beyond a two-byte body's, in body sizes)"
echo "  targets: at least 10x jq at every size, extra peak memory at most 2x the body:" \
    "$( ((met)) && echo met || echo missed)"

echo
echo "JSON path \$.data[1000].name on the 50 MB body, whole process, $runs runs in turns:"
ours_ms=() jq_ms=() ratios=()
for ((i = 0; i < runs; i++)); do
    o=$(run_ms "$bench" --path='$.data[1000].name' --body="$work/body.json")
    j=$(run_ms jq -r '.data[1000].name' "$work/body.json")
    ours_ms+=("$o") jq_ms+=("$j")
    ratios+=("$(ratio "$j" "$o")")
done
printf '  ours %.1f ms, jq -r %.1f ms: %.2fx (median of the pairs), load %s\n' \
    "$(median "${ours_ms[@]}")" "$(median "${jq_ms[@]}")" "$(median "${ratios[@]}")" "$(load)"

echo
echo "In process (Google Benchmark, warm calls; extra peak of a first call):"
"$bench" --fixtures="$work" --benchmark_out="$work/ours.json" --benchmark_out_format=json \
    >"$work/bench.log" 2>&1 || { cat "$work/bench.log" >&2; exit 1; }
jq -r '.benchmarks[] |
    "  \(.name | . + " " * (34 - length)) \(.real_time * 100 | round / 100) ms   extra peak \(.peak_extra_MB | round) MB (\(.peak_extra_per_input * 100 | round / 100)x the input)"' \
    "$work/ours.json"
jq -r '.benchmarks[] | select(.name | startswith("ExtractJSONPath")) |
    "  JSON path target: at most 40 ms in process (\(if .real_time <= 40 then "met" else "missed" end))"' \
    "$work/ours.json"
echo
print_load "at the end"
