#!/usr/bin/env bash
# Typing into a large request body, as a person meets it: real key events
# (XTest) to the release application's window on a private Xvfb, each timed
# to its glyph on the screen, and the main thread's processor time per
# keystroke. The request the studio opens holds a pretty-printed JSON body of
# MB megabytes (default 5) in a 1,000-request workspace with a full history.
# Runs ROUNDS rounds (default 3) of KEYSTROKES keystrokes (default 200), each
# in a freshly started application, and prints each round, the medians of
# the rounds' figures, their ratios to the targets and the load average.
# Targets: keystroke to glyph 16 ms or less at p95, the main thread's share
# 4 ms or less at p95. After each round the application quits and the stored
# body must begin with every letter typed, or the script fails.
#
#     bench/body-typing-on-screen.sh
#
# MB=n sets the body's size (a fraction such as 0.001 for a small body);
# GAP_MS=n the pause after each glyph (80).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/bench-common.sh
rounds=${ROUNDS:-3}
keystrokes=${KEYSTROKES:-200}
megabytes=${MB:-5}
gap=${GAP_MS:-80}

cmake --preset release >/dev/null
cmake --build --preset release -j4 --target quiller_body_typing_probe quiller_keystroke_driver >/dev/null
probe="$root/build/release/bench/quiller_body_typing_probe"
driver="$root/build/release/bench/quiller_keystroke_driver"
require_bench "$probe" quiller_body_typing_probe
require_bench "$driver" quiller_keystroke_driver

scratch=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ $(wc -l <"$scratch/display") -ge 1 ]] && break
    sleep 0.1
done
export DISPLAY=":$(tr -dc '0-9' <"$scratch/display")"

"$probe" --write-fixture "$megabytes"

print_load before
glyph50=() glyph95=() main50=() main95=()
for round in $(seq "$rounds"); do
    "${run[@]}" "$probe" >"$scratch/probe.out" 2>"$scratch/probe.err" &
    app_pid=$!
    for _ in $(seq 600); do
        grep -q '^body-editor ' "$scratch/probe.out" && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    read -r _ x y width height lines < <(grep '^body-editor ' "$scratch/probe.out") || {
        echo "the application showed no body editor:" >&2
        cat "$scratch/probe.err" >&2
        exit 1
    }
    output=$("$driver" "$app_pid" "$x" "$y" "$width" "$height" "$keystrokes" "$gap") || true
    kill -TERM "$app_pid"
    wait "$app_pid" || true
    app_pid=""
    echo "--- round $round ($lines lines, $keystrokes keystrokes)"
    grep '^summary ' <<<"$output" || {
        echo "the driver measured nothing: $output" >&2
        exit 1
    }
    # A keystroke whose glyph never came is not left out of the figures quietly.
    if ! grep -q ' timeouts=0$' <<<"$output"; then
        echo "round $round: some keystrokes showed no glyph within 5 s" >&2
        exit 1
    fi
    typed=$(awk '/^typed / { print $2 }' <<<"$output")
    if ! "$probe" --check-typed "$typed"; then
        echo "round $round lost keystrokes on the way to the file" >&2
        exit 1
    fi
    "$probe" --write-fixture "$megabytes"
    for field in $(grep '^summary ' <<<"$output"); do
        case $field in
        glyph_p50_ms=*) glyph50+=("${field#*=}") ;;
        glyph_p95_ms=*) glyph95+=("${field#*=}") ;;
        main_p50_ms=*) main50+=("${field#*=}") ;;
        main_p95_ms=*) main95+=("${field#*=}") ;;
        esac
    done
done
glyph=$(median "${glyph95[@]}")
main=$(median "${main95[@]}")
echo "--- median of $rounds rounds, ${megabytes} MB body"
echo "keystroke_to_glyph p50 $(median "${glyph50[@]}") ms, p95 $glyph ms (target 16 ms, ratio $(awk -v v="$glyph" 'BEGIN { printf "%.2f", v / 16 }'))"
echo "main_thread p50 $(median "${main50[@]}") ms, p95 $main ms (target 4 ms, ratio $(awk -v v="$main" 'BEGIN { printf "%.2f", v / 4 }'))"
print_load after
