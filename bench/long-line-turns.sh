#!/usr/bin/env bash
# Long lines as a user meets them: the release workbench shown on the xcb
# platform under a private Xvfb (quiller_long_line_probe), each long-line case
# beside the same size on lines of 100 characters, in one run:
#
# - a response of 1, 4 and 16 MiB arriving on the Pretty tab: text/plain on
#   one line, JSON that is one string (printed as one line), and text/plain
#   on many lines; the first screen (target 300 ms) and the longest
#   event-loop turn until the whole text is laid out (target 30 ms);
# - the cURL import sheet importing "-d @file" of 16 MiB (one line, as curl
#   strips the newlines) beside "--data-binary @file" (many lines): the time
#   to the request open and the longest turn from the click until a second
#   after (target 30 ms: the sheet answers throughout);
# - the history inspector showing an entry whose request body is 1, 4 or
#   16 MiB on one line beside the same on lines of 100 characters: first
#   screen (target 300 ms) and longest turn (target 30 ms);
# - 1 MiB of JSON pasted into the MCP screen's arguments, one line beside
#   many, and the return to the MCP tab; an OpenAPI document of 13 and
#   73 MB pasted into the collection import sheet and the sheet reopened
#   with it: the paste's turn, the longest turn after it, a key typed after
#   it and Cancel soon after (the sheet) and the return or reopening
#   (targets 100 ms). The text is on another program's clipboard (xclip),
#   as a user's is, and beside the window's longest turn stands the X
#   transfer that the paste's turn holds. Last, what xclip itself takes to
#   read 1 and 73 MB from another xclip: the transfer with no window.
#
# Usage: bench/long-line-turns.sh [path/to/quiller_long_line_probe]
# FILTER narrows the cases (a --benchmark_filter regular expression).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

probe=${1:-build/release/bench/quiller_long_line_probe}
require_bench "$probe" quiller_long_line_probe
filter=${FILTER:-.}

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_private_display "$work"
export QT_QPA_PLATFORM=xcb
command -v xclip >/dev/null || {
    echo "xclip is needed: the paste cases paste from its clipboard (scripts/setup installs it)" >&2
    exit 1
}

print_load "at the start"
"${run[@]}" "$probe" --benchmark_filter="$filter" --benchmark_format=json \
    >"$work/out.json" 2>"$work/err.log" || { cat "$work/err.log" >&2; exit 1; }
if jq -e '[.benchmarks[] | select(.error_occurred)] | length > 0' "$work/out.json" >/dev/null; then
    jq -r '.benchmarks[] | select(.error_occurred) | "\(.name): \(.error_message)"' "$work/out.json" >&2
    exit 1
fi

verdict='def verdict(v; t): if v <= t then "met" else "missed" end;'
jq -r "$verdict"'
  def shape: {"0": "text/plain, one line", "1": "JSON, one string  ", "2": "text/plain, many lines"}[.];
  [.benchmarks[] | select(.name | startswith("response/"))] | group_by(.name | split("/")[1] | tonumber)[] |
  "response of \(.[0].name | split("/")[1]) MiB (first screen / longest turn, targets 300 / 30 ms):",
  (.[] | "  \(.name | split("/")[2] | shape)   first screen \(.real_time * 10 | round / 10) ms (\(verdict(.real_time; 300)))   longest turn \(.longest_turn_ms * 10 | round / 10) ms (\(verdict(.longest_turn_ms; 30)))   all laid out \(.complete_ms | round) ms   load \(.load_1min)")
' "$work/out.json"
jq -r "$verdict"'
  [.benchmarks[] | select(.name | startswith("curlImport/"))] |
  if length > 0 then "cURL import of a 16 MiB file (target: longest turn 30 ms, the request opens):" else empty end,
  (.[] | "  \(if (.name | split("/")[2]) == "0" then "-d @file (one line)         " else "--data-binary @file (lines)" end)   opened after \(.opened_ms | round) ms   longest turn \(.longest_turn_ms * 10 | round / 10) ms (\(verdict(.longest_turn_ms; 30)))   load \(.load_1min)")
' "$work/out.json"
jq -r "$verdict"'
  [.benchmarks[] | select(.name | startswith("historyEntry/"))] | group_by(.name | split("/")[1] | tonumber)[] |
  "history entry with a request body of \(.[0].name | split("/")[1]) MiB (first screen / longest turn, targets 300 / 30 ms):",
  (.[] | "  \(if (.name | split("/")[2]) == "0" then "one line        " else "lines of 100    " end)   first screen \(.real_time * 10 | round / 10) ms (\(verdict(.real_time; 300)))   longest turn \(.longest_turn_ms * 10 | round / 10) ms (\(verdict(.longest_turn_ms; 30)))   all laid out \(.complete_ms | round) ms   load \(.load_1min)")
' "$work/out.json"
jq -r "$verdict"'
  [.benchmarks[] | select(.name | startswith("mcpArguments/"))] |
  if length > 0 then "1 MiB of JSON pasted into the MCP arguments (targets 100 ms):" else empty end,
  (.[] | "  \(if (.name | split("/")[1]) == "0" then "one line   " else "many lines " end)   paste turn \(.paste_turn_ms | round) ms (\(verdict(.paste_turn_ms; 100)), X transfer \(.x_transfer_ms | round) ms of it)   longest turn after \(.longest_turn_ms * 10 | round / 10) ms (\(verdict(.longest_turn_ms; 100)))   return to the tab \(.return_ms | round) ms (\(verdict(.return_ms; 100)))   load \(.load_1min)")
' "$work/out.json"
jq -r "$verdict"'
  [.benchmarks[] | select(.name | startswith("importSheet/"))] |
  if length > 0 then "OpenAPI document pasted into the import sheet (targets 100 ms):" else empty end,
  (.[] | "  \(.name | split("/")[1]) MB \(if (.name | split("/")[2]) == "0" then "one line  " else "many lines" end)   paste turn \(.paste_turn_ms | round) ms (\(verdict(.paste_turn_ms; 100)), X transfer \(.x_transfer_ms | round) ms of it)   longest turn after \(.longest_turn_ms * 10 | round / 10) ms (\(verdict(.longest_turn_ms; 100)))   key typed after \(.key_turn_ms | round) ms (\(verdict(.key_turn_ms; 100)))   closed \(.close_ms | round) ms (\(verdict(.close_ms; 100)))   reopened \(.reopen_ms | round) ms (\(verdict(.reopen_ms; 100)))   load \(.load_1min)")
' "$work/out.json"
if [[ $filter == . || mcpArguments =~ $filter || importSheet =~ $filter ]]; then
    # What another program's clipboard takes to hand that much over, with no
    # window in the way. The owner runs in the foreground (-quiet), so that
    # ending it ends the one that serves, and the read waits until it owns
    # the clipboard, its file read whole.
    for megabytes in 1 73; do
        bytes=$((megabytes * 1000 * 1000))
        head -c "$bytes" /dev/zero | tr '\0' 'a' >"$work/clip"
        xclip -quiet -selection clipboard -i "$work/clip" >/dev/null 2>&1 &
        clip_pid=$!
        for _ in $(seq 600); do
            xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1 && break
            sleep 0.05
        done
        start=$(date +%s%N)
        read_bytes=$(xclip -selection clipboard -o | wc -c)
        elapsed=$((($(date +%s%N) - start) / 1000000))
        kill "$clip_pid" 2>/dev/null || true
        wait "$clip_pid" 2>/dev/null || true
        if [[ $read_bytes -ne $bytes ]]; then
            echo "xclip read $read_bytes bytes of the $bytes on the clipboard" >&2
            exit 1
        fi
        printf 'reading %d MB from another program'"'"'s clipboard (xclip -o, %d bytes read): %d ms\n' \
            "$megabytes" "$read_bytes" "$elapsed"
    done
fi
print_load "at the end"
