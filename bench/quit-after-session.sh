#!/usr/bin/env bash
# Quitting after a session that used every screen, and a second launch that
# hands over to the running instance, on the release build under a private
# Xvfb with openbox, as a person meets them.
#
# Each round starts the application fresh (quiller_session_probe, which is
# `quiller` with a scripted session, ui/SessionQuitProbe.cpp): the mock
# server, sends to it, the collection run, a load benchmark, an event stream,
# a WebSocket left open to a local echo server, an MCP server inspected, every
# tab. Then:
#
# - second launch: `quiller` started again in the same session and data
#   folder, from its start until it has handed over and ended (exit 0; the
#   target is 0.5 s);
# - quit: from Ctrl+Q, pressed in the application's window once the window
#   manager has given it the focus, until the process has ended, its saves
#   written (target 0.5 s). The key goes through the Quit command, as a
#   person's does; SIGTERM would skip the command's own checks.
#
# The same two figures for an idle application (started, nothing done)
# stand beside them. Prints each round, the medians of ROUNDS rounds (default
# 5) with the targets, and the load average before and after (the targets
# hold at a load of at most 4).
#
#     bench/quit-after-session.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source bench/bench-common.sh
rounds=${ROUNDS:-5}

cmake --preset release >/dev/null
cmake --build --preset release -j2 --target quiller quiller_session_probe >/dev/null
probe="$root/build/release/bench/quiller_session_probe"
app="$root/build/release/stage/bin/quiller"
require_bench "$probe" quiller_session_probe
require_bench "$app" quiller

scratch=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
echo_pid=""
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $echo_pid ]] && kill "$echo_pid" 2>/dev/null || true
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

start_private_session openbox

# A WebSocket server that accepts every upgrade and echoes text frames.
cat >"$scratch/echo.py" <<'EOF'
import base64, hashlib, socket, sys, threading
GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
def serve(conn):
    try:
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        key = [l.split(":", 1)[1].strip() for l in request.decode().split("\r\n")
               if l.lower().startswith("sec-websocket-key:")][0]
        accept = base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()
        conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n").encode())
        while True:
            head = conn.recv(2)
            if len(head) < 2:
                return
            length = head[1] & 0x7F
            if length == 126:
                length = int.from_bytes(conn.recv(2), "big")
            elif length == 127:
                length = int.from_bytes(conn.recv(8), "big")
            mask = conn.recv(4)
            data = b""
            while len(data) < length:
                data += conn.recv(length - len(data))
            data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = head[0] & 0x0F
            if opcode == 8:
                conn.sendall(bytes([0x88, len(data)]) + data)
                return
            if opcode == 1 and len(data) < 126:
                conn.sendall(bytes([0x81, len(data)]) + data)
    finally:
        conn.close()
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen()
print(server.getsockname()[1], flush=True)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
EOF
python3 "$scratch/echo.py" >"$scratch/echo.port" &
echo_pid=$!
for _ in $(seq 100); do
    [[ -s $scratch/echo.port ]] && break
    sleep 0.1
done
websocket="ws://127.0.0.1:$(cat "$scratch/echo.port")/echo"

# An MCP server on standard input and output with two tools.
cat >"$scratch/mcp.sh" <<'EOF'
read -r _
echo '{"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":{},"serverInfo":{"name":"bench","version":"1"}}}'
read -r _
read -r _
echo '{"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"echo","description":"Echoes","inputSchema":{"type":"object"}},{"name":"add"}]}}'
while read -r _; do :; done
EOF
mcp="sh $scratch/mcp.sh"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

now_ns() { date +%s%N; }

# Starts the application: after the scripted session with "session", else
# idle. Sets app_pid once its window is up and, for a session, it is done.
start_app() {
    if [[ $1 == session ]]; then
        # There before the probe writes to it: the first look finds it.
        : >"$scratch/probe.out"
        "${run[@]}" "$probe" "$(free_port)" "$websocket" "$mcp" >"$scratch/probe.out" 2>"$scratch/probe.err" &
        app_pid=$!
        for _ in $(seq 1200); do
            grep -q '^session-done' "$scratch/probe.out" && break
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.1
        done
        grep -q '^session-done' "$scratch/probe.out" || {
            echo "the session never finished:" >&2
            cat "$scratch/probe.out" "$scratch/probe.err" >&2
            exit 1
        }
        if grep '^step-timeout' "$scratch/probe.out" >&2; then
            echo "a step of the session did not finish" >&2
            exit 1
        fi
    else
        "${run[@]}" "$app" >/dev/null 2>"$scratch/probe.err" &
        app_pid=$!
        for _ in $(seq 300); do
            xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 1
    fi
}

# Milliseconds a second launch takes to hand over and end.
second_launch() {
    local start end status=0
    start=$(now_ns)
    "${run[@]}" "$app" >/dev/null 2>&1 || status=$?
    end=$(now_ns)
    if [[ $status -ne 0 ]] || ! kill -0 "$app_pid" 2>/dev/null; then
        echo "the second launch did not hand over (exit $status)" >&2
        exit 1
    fi
    echo $(((end - start) / 1000000))
}

# Ctrl+Q, and the milliseconds until the application's process has ended in
# quit_ms. Called in this shell, never in a $( ) subshell: only the shell that
# started the application can wait for it. An application that ends in a
# fault, or is still there after a minute, ends the script.
quit_app() {
    quit_by_ctrl_q "$app_pid"
    app_pid=""
    if [[ $quit_status -ne 0 ]]; then
        echo "the application ended with status $quit_status after Ctrl+Q" >&2
        cat "$scratch/probe.err" >&2
        exit 1
    fi
}

declare -A launch quit
print_load before
for round in $(seq "$rounds"); do
    for kind in idle session; do
        start_app "$kind"
        l=$(second_launch)
        sleep 0.5
        quit_app
        q=$quit_ms
        launch[$kind]="${launch[$kind]:-} $l"
        quit[$kind]="${quit[$kind]:-} $q"
        echo "--- round $round, $kind: second launch $l ms, quit $q ms"
    done
done
echo "--- medians of $rounds rounds (target 500 ms each)"
for kind in idle session; do
    # shellcheck disable=SC2086
    echo "$kind: second launch $(median ${launch[$kind]}) ms, quit $(median ${quit[$kind]}) ms"
done
print_load after
