#!/usr/bin/env bash
# Runs Quiller's load benchmark (200 GETs, 24 workers) and
# `hey -disable-keepalive -n 200 -c 24` against the same loopback URL, several
# rounds, taking turns, and prints both rates, the ratio and the load average,
# once with both clients seeing 2 processors (taskset -c 0,1, as on a machine
# of two) and once seeing all of them: first a user's first press of Run in a
# session, then later presses. The targets: Quiller reaches at least twice
# hey's rate on the first press and six times on later presses, on both. A
# run lasts only tens of milliseconds, so in each round each side runs RUNS
# times (default 5) and counts with its median; the ratio is the median of
# the rounds' ratios (Quiller / hey), which holds up better than a ratio of
# medians on a busy machine.
#
# Usage: bench/load-benchmark-vs-hey.sh [path/to/LoadBenchmarkBench] [rounds]
# (RUNS=n in the environment sets the runs per side and round; CPU_SETS="0,1
# 0-7" the taskset lists to run on, by default 0,1 and every processor.)
#
# Both clients open a new connection for every request. The server is nginx
# with several workers and no access log answering a fixed 11-byte JSON body,
# on every processor, so that it keeps up with both clients and the clients
# are what is measured; one unmeasured hey run warms it first. Each side
# times itself in-process (neither pays for starting its program). Every hey
# run is a new process that starts its goroutines and its transport inside
# its measured time.
#
# First press: every Quiller run is a new process whose first benchmark is
# the measured one, as on a session's first press. It sends on one thread per
# processor it may use, its own among them, each driving its share of the 24
# sends on its own curl multi handle. The process is in the state a user
# meets: the allocation threshold the application sets at start, and its
# start-up warm-up done (the trust store and the TLS library, and the pooled
# threads the benchmark sends on beside its own, started and kept for the
# session; each makes its multi handle on its first send, inside the measured
# run); the benchmark runs on a new thread, as each of the application's
# jobs does.
# Later presses: one unmeasured benchmark in the process, then RUNS measured
# ones; the benchmark keeps its worker threads from one run to the next, as it
# does in the application, so these start none.
# hey hands each of its 24 workers 200 / 24 = 8 requests, so it sends 192;
# rates are rates all the same.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/LoadBenchmarkBench}
rounds=${2:-15}
runs=${RUNS:-5}

declare -A package_of=([hey]=hey [nginx]=nginx-light)
for tool in hey nginx; do
    if ! command -v "$tool" >/dev/null 2>&1 && [[ ! -x /usr/sbin/$tool ]]; then
        echo "This comparison needs $tool, which is not installed. Get it with" >&2
        echo "    scripts/setup" >&2
        echo "(it installs every peer of these benchmarks), or on its own with" >&2
        echo "    sudo apt-get install -y ${package_of[$tool]}" >&2
        exit 1
    fi
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
require_bench "$bench"

work=$(mktemp -d)
nginx_pid=""
stop_server() {
    if [[ -n $nginx_pid ]]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

# A port nobody listens on right now, below the usual ephemeral range so that
# the clients' own connections (in TIME_WAIT) cannot hold it.
port=""
for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 10000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port=$candidate
        break
    fi
done
[[ -n $port ]] || { echo "no free port found" >&2; exit 1; }

mkdir -p "$work/logs" "$work/temp"
cat >"$work/nginx.conf" <<EOF
daemon off;
master_process on;
worker_processes 4;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/temp;
    proxy_temp_path $work/temp;
    fastcgi_temp_path $work/temp;
    uwsgi_temp_path $work/temp;
    scgi_temp_path $work/temp;
    server {
        listen 127.0.0.1:$port backlog=4096;
        location / {
            default_type application/json;
            return 200 '{"ok":true}';
        }
    }
}
EOF
"${run[@]}" "$nginx_bin" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
url="http://127.0.0.1:$port/bench"
for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done

# The processor list both clients are pinned to in the current part.
pin=()

hey_rate() {
    "${run[@]}" "${pin[@]}" hey -disable-keepalive -n 200 -c 24 "$url" |
        awk '/Requests\/sec:/ { print $2 }'
}

hey_rate >/dev/null # the server's warm-up
echo "Loopback GET $url, 200 requests on 24 workers, a connection per request,"
echo "$rounds rounds of $runs runs per side"
print_load before

# Rounds in turns, Quiller then hey; "$@" is the Quiller side, which prints
# one rate per line.
compare() {
    printf "%5s %14s %14s %8s\n" round "Quiller req/s" "hey req/s" ratio
    ours=() theirs=() ratios=()
    for ((i = 1; i <= rounds; i++)); do
        # shellcheck disable=SC2046 # one rate per line
        our_rate=$(median $("$@"))
        their_rates=()
        for ((j = 0; j < runs; j++)); do
            their_rates+=("$(hey_rate)")
        done
        their_rate=$(median "${their_rates[@]}")
        ratio=$(awk -v o="$our_rate" -v t="$their_rate" 'BEGIN { printf "%.3f", o / t }')
        printf "%5d %14s %14s %8s\n" "$i" "$our_rate" "$their_rate" "$ratio"
        ours+=("$our_rate") theirs+=("$their_rate") ratios+=("$ratio")
    done
}

# The first benchmark of each of `runs` fresh processes.
first_presses() {
    for ((j = 0; j < runs; j++)); do
        "${run[@]}" "${pin[@]}" "$bench" --first-load="$url"
    done
}

# Prints the medians of the last compare(): $1 names the part, $2 its target.
summary() {
    awk -v ours="$(median "${ours[@]}")" -v theirs="$(median "${theirs[@]}")" \
        -v ratio="$(median "${ratios[@]}")" -v part="$1" -v target="$2" 'BEGIN {
        printf "  %s: Quiller median  %9.1f req/s\n", part, ours
        printf "  %s: hey median      %9.1f req/s\n", part, theirs
        printf "  %s: median of the round ratios Quiller / hey %5.3fx (target: at least %s)\n",
            part, ratio, target
    }'
}

read -r -a cpu_sets <<<"${CPU_SETS:-0,1 0-$(($(nproc) - 1))}"
results=()
for cpus in "${cpu_sets[@]}"; do
    pin=(taskset -c "$cpus")
    processors=$(taskset -c "$cpus" nproc)
    echo
    echo "== Both clients on $processors processors (taskset -c $cpus) =="
    echo "First press, a fresh process per run:"
    compare first_presses
    summary "first press, $processors processors" 2.000
    results+=("first press, $processors processors: $(median "${ratios[@]}")x hey (Quiller $(median "${ours[@]}"), hey $(median "${theirs[@]}") req/s), $(cut -d' ' -f1-3 /proc/loadavg)")
    print_load "after the first presses on $processors processors"

    echo "Later presses, the worker threads kept from an unmeasured run:"
    compare "${run[@]}" "${pin[@]}" "$bench" --load="$url" --rounds="$runs"
    summary "later presses, $processors processors" 6.000
    results+=("later presses, $processors processors: $(median "${ratios[@]}")x hey (Quiller $(median "${ours[@]}"), hey $(median "${theirs[@]}") req/s), $(cut -d' ' -f1-3 /proc/loadavg)")
    print_load "after the later presses on $processors processors"
done
echo
echo "Summary (ratio, medians, load average at the end of the part):"
printf '  %s\n' "${results[@]}"
