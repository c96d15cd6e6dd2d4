#!/usr/bin/env bash
# Runs the response inspector's line diff through quiller_line_diff and GNU
# diff on the same text pairs, whole process against whole process (start-up,
# reading the files and writing the listing on both sides), and prints the
# times, their ratio (diff's time / ours, above 1 = we are faster), the lines
# each keeps in common and the load average:
#   20k lines with 1% changed
#   50k unrelated lines
#   two stretches of one pretty-printed JSON file, 12.5k, 50k and 200k lines
#
# Usage: bench/line-diff-vs-gnu-diff.sh [path/to/JSONInspectorBench]
# (the fixtures come from JSONInspectorBench; quiller_line_diff and
# quiller_run_timer lie beside it)
# Ours and diff run in turns, RUNS pairs per row (default 7; five times as many
# for the 20k-line diff, a few milliseconds a run), which one first
# alternating; each time is the median of its runs and the ratio the median
# of the pairs' ratios, so that a change of load during the run hits both
# sides alike.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

bench=${1:-build/release/bench/JSONInspectorBench}
line_diff=$(dirname "$bench")/quiller_line_diff
timer=$(dirname "$bench")/quiller_run_timer
runs=${RUNS:-7}
missing=()
command -v diff >/dev/null 2>&1 || missing+=(diffutils)
if ((${#missing[@]})); then
    echo "This comparison needs ${missing[*]}; on Debian: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
if [[ ! -x $bench || ! -x $line_diff || ! -x $timer ]]; then
    echo "No benchmark binary at $bench, $line_diff or $timer; build them with:" >&2
    echo "    cmake --preset release && cmake --build --preset release" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Generating the inputs in $work ..."
"$bench" --write-fixtures="$work"

# Wall time of one run in microseconds, from just before the program starts
# to just after it ends; the exit status is ignored (diff reports differences
# with 1), the output goes to a new file as a pipe's reader would take it
# (quiller_run_timer, bench/RunTimer.cpp).
run_us() {
    "$timer" "$work/out" "$@"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

row() { # name, peer label, our command (one word list in $ours), peer command...
    local name=$1 label=$2
    shift 2
    local our_times=() peer_times=() ratios=() o p
    for ((i = 0; i < ${row_runs:-$runs}; i++)); do
        if ((i % 2 == 0)); then
            o=$(run_us "${ours[@]}")
            p=$(run_us "$@")
        else
            p=$(run_us "$@")
            o=$(run_us "${ours[@]}")
        fi
        our_times+=("$o")
        peer_times+=("$p")
        ratios+=("$(awk -v o="$o" -v p="$p" 'BEGIN { print (o > 0 ? p / o : 0) }')")
    done
    awk -v name="$name" -v label="$label" \
        -v ours="$(printf '%s\n' "${our_times[@]}" | median)" \
        -v peer="$(printf '%s\n' "${peer_times[@]}" | median)" \
        -v ratio="$(printf '%s\n' "${ratios[@]}" | median)" 'BEGIN {
        printf "%-36s %9.1f ms   %-26s %9.1f ms   %6.2fx\n", name, ours / 1000, label, peer / 1000, ratio
    }'
}

lines_of() { awk 'END { print NR }' "$1"; }

# Lines both tools keep in common: ours marks them with a leading blank, GNU
# diff's normal output lists every removed line with "< ".
common_lines() { # previous, current
    local ours_common removed
    ours_common=$("$line_diff" "$1" "$2" | grep -c '^ ' || true)
    removed=$(diff "$1" "$2" | grep -c '^<' || true)
    echo "$ours_common $(($(lines_of "$1") - removed))"
}

echo "load average: $(cat /proc/loadavg)"

printf "\n%-36s %12s   %-26s %12s   %7s\n" "work (whole process)" "ours" "peer" "peer" "peer/ours"
diff_row() { # name, fixture stem
    ours=("$line_diff" "$work/$2-previous.txt" "$work/$2-current.txt")
    row "$1" "diff" diff "$work/$2-previous.txt" "$work/$2-current.txt"
}
# Runs of a few milliseconds: more pairs, so that the load's noise averages out.
row_runs=$((runs * 5)) diff_row "line diff, 20k lines, 1% changed" diff-20k
diff_row "line diff, 50k unrelated lines" diff-50k
for size in 12k5 50k 200k; do
    diff_row "line diff, two stretches, $size lines" "diff-stretch-$size"
done

echo
echo "Lines kept in common (ours / GNU diff):"
for stem in diff-50k diff-stretch-12k5 diff-stretch-50k diff-stretch-200k; do
    read -r ours_common peer_common < <(common_lines "$work/$stem-previous.txt" "$work/$stem-current.txt")
    awk -v name="$stem" -v o="$ours_common" -v p="$peer_common" 'BEGIN {
        printf "  %-22s %8d / %8d   %6.3f\n", name, o, p, (p > 0 ? o / p : 0)
    }'
done
echo "load average: $(cat /proc/loadavg)"
echo
echo "Targets: 20k lines 1% changed >= 0.9x GNU diff; two stretches of 12.5k lines >= 0.5x;"
echo "of 50k and 200k lines at most 2x its time with at least 0.95x its common lines."
