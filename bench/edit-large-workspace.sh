#!/usr/bin/env bash
# One edit to a large workspace just loaded from disk, as a person meets it:
# the release application (quiller_large_save_probe, ui/LargeSaveProbe.cpp,
# the application as `quiller` starts it) on a private Xvfb with openbox,
# each round a fresh process loading a workspace of REQUESTS requests with
# JSON bodies of about 8 KB (5,140: about 55 MB of file). Once the window
# shows the opened request, a click into its URL field, End, and one letter
# typed through the X server (xdotool). Then:
#
# - the time from the letter until a file holding the edited URL has
#   replaced the workspace file (target 2 s), and the longest the window
#   took to answer meanwhile (a 5 ms timer's worst lateness; target 100 ms);
# - quit after save: Ctrl+Q pressed once the edit is on disk, until the
#   process has ended (target 1 s);
# - quit right after the edit: in other rounds, Ctrl+Q pressed right after
#   the letter, before its save is done, until the process has ended with
#   the edit in the file (target 1 s).
#
# After every round the stored URL must be the edited one, or the script
# fails. Prints each round, the medians of ROUNDS rounds (default 3) of each
# kind beside the targets, and the load average before and after (the
# targets hold at a load of at most 4).
#
#     bench/edit-large-workspace.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/bench-common.sh
rounds=${ROUNDS:-3}
requests=${REQUESTS:-5140}

cmake --preset release >/dev/null
cmake --build --preset release -j4 --target quiller_large_save_probe >/dev/null
probe="$root/build/release/bench/quiller_large_save_probe"
require_bench "$probe" quiller_large_save_probe
command -v xdotool >/dev/null || {
    echo "xdotool is needed (scripts/setup installs it)" >&2
    exit 1
}

start_scratch

start_private_session openbox

# Starts the application on a freshly written workspace and sets app_pid, the
# URL field's centre (x, y) and the URL it shows.
start_app() {
    fixture=$("$probe" --write-fixture "$requests" | awk '/^fixture-bytes / { print $2 }')
    sync
    "${run[@]}" "$probe" >"$scratch/probe.out" 2>"$scratch/probe.err" &
    app_pid=$!
    for _ in $(seq 1200); do
        grep -q '^url ' "$scratch/probe.out" && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    local left top width height
    read -r _ left top width height < <(grep '^url-field ' "$scratch/probe.out") || {
        echo "the application showed no URL field:" >&2
        cat "$scratch/probe.err" >&2
        exit 1
    }
    url=$(sed -n 's/^url //p' "$scratch/probe.out")
    x=$((left + width / 2))
    y=$((top + height / 2))
}

# Clicks into the URL field, once the window manager has given the window the
# focus, and goes to the end of the URL.
into_url_field() {
    xdotool search --onlyvisible --pid "$app_pid" windowactivate --sync >/dev/null 2>&1 || true
    xdotool mousemove --sync "$x" "$y" click 1
    sleep 0.5
    xdotool key End
    sleep 0.5
}

# Ctrl+Q, and the milliseconds until the application has ended in quit_ms.
quit_app() {
    quit_by_ctrl_q "$app_pid"
    app_pid=""
    if [[ $quit_status -ne 0 ]]; then
        echo "the application ended with status $quit_status after Ctrl+Q" >&2
        exit 1
    fi
}

check_stored() { # check_stored <round description>
    if ! "$probe" --check-url "${url}q"; then
        echo "$1: the edit is not in the stored workspace" >&2
        exit 1
    fi
}

saved=() longest=() quit_saved=() quit_edit=()
print_load before
for round in $(seq "$rounds"); do
    # Quit once the edit is on disk.
    start_app
    into_url_field
    xdotool key q
    for _ in $(seq 1200); do
        grep -q '^longest-turn ' "$scratch/probe.out" && break
        grep -q '^never-saved' "$scratch/probe.out" && break
        sleep 0.05
    done
    s=$(awk '/^saved / { print $2 }' "$scratch/probe.out")
    l=$(awk '/^longest-turn / { print $2 }' "$scratch/probe.out")
    [[ -n $s && -n $l ]] || {
        echo "round $round: the edit never reached the file" >&2
        exit 1
    }
    quit_app
    q=$quit_ms
    check_stored "round $round"
    saved+=("$s") longest+=("$l") quit_saved+=("$q")
    echo "--- round $round, $fixture bytes: edit on disk after $s ms, longest turn meanwhile $l ms, Ctrl+Q once saved $q ms"

    # Quit right after the edit, its save under way.
    start_app
    into_url_field
    xdotool key q
    quit_app
    q=$quit_ms
    check_stored "round $round, quit right after the edit"
    quit_edit+=("$q")
    echo "--- round $round: Ctrl+Q right after the edit $q ms"
done
echo "--- medians of $rounds rounds (workspace of $requests requests, $fixture bytes)"
echo "edit to file: $(median "${saved[@]}") ms (target 2000 ms)"
echo "longest turn meanwhile: $(median "${longest[@]}") ms (target 100 ms)"
echo "Ctrl+Q once the edit is on disk: $(median "${quit_saved[@]}") ms (target 1000 ms)"
echo "Ctrl+Q right after the edit: $(median "${quit_edit[@]}") ms (target 1000 ms)"
print_load after
