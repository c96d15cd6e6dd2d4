# Sourced by the comparison scripts in this folder.

# A little more priority than the builds around us, where that is allowed:
# prefix a command with "${run[@]}".
run=()
if nice -n -5 true 2>/dev/null; then
    run=(nice -n -5)
fi

# The median of the numbers given as arguments.
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "load average <when>: " and the kernel's figures.
print_load() {
    echo "load average $1: $(cat /proc/loadavg)"
}

# Ends the script, saying how to build it, when the benchmark program $1 is
# missing; $2 is its build target (the whole release build when not given).
require_bench() {
    [[ -x $1 ]] && return 0
    local build="cmake --build --preset release"
    [[ -n ${2:-} ]] && build="cmake --build build/release --target $2"
    echo "No benchmark binary at $1; build it with:" >&2
    echo "    cmake --preset release && $build" >&2
    exit 1
}

# Presses Ctrl+Q in the window of the application $1, a child of this shell
# (its window activated first, so the key reaches it), and sets quit_ms to the
# milliseconds until the process has ended. The key goes through the Quit
# command, as a person's does. Not in a command substitution: a subshell
# cannot wait for the application, and would time only the key.
quit_by_ctrl_q() {
    local start end watchdog
    quit_status=0
    xdotool search --onlyvisible --pid "$1" windowactivate --sync >/dev/null 2>&1 || true
    # An application still there after a minute is ended, and its status says so.
    (sleep 60 && kill -KILL "$1" 2>/dev/null) &
    watchdog=$!
    start=$(date +%s%N)
    xdotool key ctrl+q
    wait "$1" || quit_status=$?
    end=$(date +%s%N)
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    quit_ms=$(((end - start) / 1000000))
}

# A scratch folder in $scratch, and on exit the end of what the script
# started there: the application (app_pid), the window manager (wm_pid) and
# the X server (xvfb_pid), then the folder itself.
start_scratch() {
    scratch=$(mktemp -d)
    xvfb_pid=""
    wm_pid=""
    app_pid=""
    trap end_scratch EXIT
}

end_scratch() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}

# A private Xvfb of 1600x1000 as DISPLAY, its number noted in $1/display; with
# "openbox" as $2, that window manager on it, as users have (it gives a window
# the focus a moment after the click that asks for it). Sets xvfb_pid and
# wm_pid for the caller to end.
start_private_display() {
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ $(wc -l <"$1/display") -ge 1 ]] && break
        sleep 0.1
    done
    export DISPLAY=":$(tr -dc '0-9' <"$1/display")"
    unset WAYLAND_DISPLAY
    [[ ${2:-} == openbox ]] || return 0

    command -v openbox >/dev/null && command -v xprop >/dev/null || {
        echo "openbox and xprop are needed (scripts/setup installs them)" >&2
        exit 1
    }
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "openbox did not take charge of $DISPLAY" >&2
    exit 1
}

# A session of its own for an application on screen: HOME and the XDG
# folders under $scratch (which the caller made), no session bus, and a
# private display as start_private_display makes it ($1: "openbox" or none).
start_private_session() {
    export HOME="$scratch/home"
    export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
    export XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
    start_private_display "$scratch" "${1:-}"
}
