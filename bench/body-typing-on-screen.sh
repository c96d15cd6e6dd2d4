#!/usr/bin/env bash
# Typing into and pasting into a large request body, as a person meets it:
# real key and button events (XTest) to the release application's window on a
# private Xvfb with openbox managing the windows, the caret blinking as
# shipped. The request the studio opens, in a 1,000-request workspace with a
# full history, holds a JSON body of each
# size in SIZES (MiB, default "0.4 4 16"), minified on one line and, beside
# it in the same run, pretty-printed on many short lines. For each size and
# shape, in turns, ROUNDS times (default 3), a freshly started application:
#
# - KEYSTROKES keystrokes (default 200) at the start of the body, each timed
#   to its glyph on the screen, and the main thread's processor time per
#   keystroke (targets: 16 ms and 4 ms at p95);
# - the time from the last key to the edit in the stored file (target: within
#   the declared pause, at most 5 s);
# - for the size IDLE_SIZE (default 4), the share of a processor the idle
#   application uses with the caret blinking in the body, over IDLE_SECONDS
#   (default 10; target: at most 1% of a core).
#
# Then a paste of 6 MB (PASTE_MB, in MiB) on one line and on many lines into
# a small body: the slowest click during and after it (target: 100 ms) and
# when the body holds the pasted text (target: 1 s).
#
# Prints each round, the medians of the rounds with the targets, and the load
# average before and after. After each typing round the application quits and
# the stored body must begin with every letter typed, or the script fails.
#
#     bench/body-typing-on-screen.sh
#
# GAP_MS=n sets the pause after each glyph (80).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/bench-common.sh
rounds=${ROUNDS:-3}
keystrokes=${KEYSTROKES:-200}
sizes=${SIZES:-0.4 4 16}
idle_size=${IDLE_SIZE:-4}
idle_seconds=${IDLE_SECONDS:-10}
paste_mb=${PASTE_MB:-5.722}
gap=${GAP_MS:-80}
shapes="one-line many-lines"

cmake --preset release >/dev/null
cmake --build --preset release -j2 --target quiller_body_typing_probe quiller_keystroke_driver >/dev/null
probe="$root/build/release/bench/quiller_body_typing_probe"
driver="$root/build/release/bench/quiller_keystroke_driver"
require_bench "$probe" quiller_body_typing_probe
require_bench "$driver" quiller_keystroke_driver

start_scratch

start_private_session openbox

# Starts the application (extra arguments go to the probe) and sets app_pid
# and the body editor's rectangle in x y width height blocks.
start_app() {
    "${run[@]}" "$probe" "$@" >"$scratch/probe.out" 2>"$scratch/probe.err" &
    app_pid=$!
    for _ in $(seq 1200); do
        grep -q '^body-editor ' "$scratch/probe.out" && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    read -r _ x y width height lines < <(grep '^body-editor ' "$scratch/probe.out") || {
        echo "the application showed no body editor:" >&2
        cat "$scratch/probe.err" >&2
        exit 1
    }
}

stop_app() {
    kill -TERM "$app_pid"
    wait "$app_pid" || true
    app_pid=""
}

field() { # field <name> <text>: the value of name=value in text
    tr ' ' '\n' <<<"$2" | awk -F= -v n="$1" '$1 == n { print $2 }'
}

declare -A glyph95 main95 disk idle
append() { # append <array> <key> <value>
    local -n array=$1
    array[$2]="${array[$2]:-} $3"
}

print_load before
for round in $(seq "$rounds"); do
    for size in $sizes; do
        for shape in $shapes; do
            "$probe" --write-fixture "$size" "$shape"
            start_app
            output=$("$driver" "$app_pid" "$x" "$y" "$width" "$height" "$keystrokes" "$gap") || true
            summary=$(grep '^summary ' <<<"$output") || {
                echo "the driver measured nothing: $output" >&2
                exit 1
            }
            # A keystroke whose glyph never came is not left out of the figures quietly.
            if ! grep -q ' timeouts=0$' <<<"$summary"; then
                echo "round $round, $size MiB $shape: some keystrokes showed no glyph within 5 s" >&2
                exit 1
            fi
            typed=$(awk '/^typed / { print $2 }' <<<"$output")
            last_key=$(awk '/^last-key / { print $2 }' <<<"$output")
            saved_by=$("$probe" --wait-typed "$typed" 60 | awk '/^saved-by / { print $2 }') || {
                echo "round $round, $size MiB $shape: the edit did not reach the file within 60 s" >&2
                exit 1
            }
            to_disk=$(awk -v a="$saved_by" -v b="$last_key" 'BEGIN { printf "%.2f", (a - b) / 1000 }')
            idle_text=""
            if [[ $size == "$idle_size" ]]; then
                idle_line=$("$driver" --idle "$app_pid" "$x" "$y" "$width" "$height" "$idle_seconds")
                append idle "$shape" "$(field process_percent "$idle_line")"
                idle_text=", idle with the caret blinking: $(field main_percent "$idle_line")% main thread, $(field process_percent "$idle_line")% process"
            fi
            stop_app
            if ! "$probe" --check-typed "$typed"; then
                echo "round $round, $size MiB $shape lost keystrokes on the way to the file" >&2
                exit 1
            fi
            g=$(field glyph_p95_ms "$summary")
            m=$(field main_p95_ms "$summary")
            append glyph95 "$size $shape" "$g"
            append main95 "$size $shape" "$m"
            append disk "$size $shape" "$to_disk"
            echo "--- round $round, $size MiB $shape ($lines blocks): glyph p95 $g ms, main thread p95 $m ms, last key to file $to_disk s$idle_text"
        done
    done
done

declare -A pasted first slowest
for round in $(seq "$rounds"); do
    for shape in $shapes; do
        "$probe" --write-fixture 0.001 many-lines
        start_app --paste "$paste_mb" "$shape"
        "$driver" --paste "$app_pid" "$x" "$y" "$width" "$height"
        for _ in $(seq 300); do
            grep -q '^pasted ' "$scratch/probe.out" && break
            sleep 0.1
        done
        sleep 0.5
        stop_app
        p=$(awk '/^pasted / { print $2 }' "$scratch/probe.out")
        f=$(awk '/^first-pasted / { print $2 }' "$scratch/probe.out")
        c=$(awk '/^click / { if ($2 > m) m = $2 } END { print m + 0 }' "$scratch/probe.out")
        clicks=$(grep -c '^click ' "$scratch/probe.out" || true)
        [[ -n $p ]] || {
            echo "round $round, paste on $shape: the body never held the pasted text" >&2
            exit 1
        }
        append pasted "$shape" "$p"
        append first "$shape" "$f"
        append slowest "$shape" "$c"
        echo "--- round $round, paste of $paste_mb MiB on $shape: its first part in the body after $f ms, all of it after $p ms, slowest of $clicks clicks $c ms"
    done
done

both() { # both <array> <key without shape> <unit>: "one line X, many lines Y"
    local -n array=$1
    local prefix=${2:+$2 }
    # shellcheck disable=SC2086
    echo "one line $(median ${array[${prefix}one-line]}) $3, many lines $(median ${array[${prefix}many-lines]}) $3"
}

echo "--- medians of $rounds rounds (targets beside)"
for size in $sizes; do
    echo "typing into $size MiB, key to glyph p95: $(both glyph95 "$size" ms) (target 16 ms)"
    echo "typing into $size MiB, main thread p95:  $(both main95 "$size" ms) (target 4 ms)"
    echo "typing into $size MiB, last key to file: $(both disk "$size" s) (target 5 s)"
done
if [[ " $sizes " == *" $idle_size "* ]]; then
    echo "idle, $idle_size MiB body, caret blinking: $(both idle "" "% of a core") (target 1%)"
fi
echo "paste of $paste_mb MiB, first part in:       $(both first "" ms)"
echo "paste of $paste_mb MiB, body holds it after: $(both pasted "" ms) (target 1000 ms)"
echo "paste of $paste_mb MiB, slowest click:       $(both slowest "" ms) (target 100 ms)"
print_load after
