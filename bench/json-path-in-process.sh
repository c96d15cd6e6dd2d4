#!/usr/bin/env bash
# The JSON path on a 50 MB body in process, as the application runs it, with
# the process seeing 2 processors (taskset -c 0,1) and then all of them:
# the median time of a call, its page faults and the memory the first call
# leaves behind, with the load average before and after each. The targets,
# on 2 processors at a load of at most 4: at most 40 ms, at most 10 MiB kept.
#
# Usage: bench/json-path-in-process.sh [path/to/JSONInspectorBench]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/JSONInspectorBench}
require_bench "$bench" JSONInspectorBench

for cpus in 0,1 "0-$(($(nproc) - 1))"; do
    print_load before
    "${run[@]}" taskset -c "$cpus" "$bench" --path-in-process
done
print_load after
