#!/usr/bin/env bash
# Reads one 5 MB introspection answer into a schema, ours against graphql-js,
# and prints both times, the ratio and the load average: first the first
# introspection of a fresh process (what a user meets on the session's first
# fetch), then warm calls in one process for reference. The target: the first
# at most 25 ms and at least 2x graphql-js's speed in a fresh process too.
#
# Usage: bench/graphql-introspection-vs-graphql-js.sh [path/to/GraphQLIntrospectionBench] [rounds]
# (FIRST_ROUNDS=n sets the rounds of the first-use part, 15 by default.)
#
# Ours is parseIntrospection over the answer's bytes; graphql-js's is
# JSON.parse of the same text followed by buildClientSchema, the same road
# from text to schema (buildClientSchema alone is printed beside it). Both
# sides read the file before their clock starts, as an answer is in memory
# before it is parsed. The rounds take turns, ours then graphql-js.
#
# First use: every run is a new process (ours, and node) that parses the
# answer once; ours parses on a thread of its own, as the application runs an
# introspection, with the allocation threshold the application sets at start.
# Warm: each run parses the file WARMUP times unmeasured, then ITERATIONS
# times, and reports its median. Each part's ratio is the median of its
# rounds' ratios (graphql-js / ours, above 1 = we are faster), which holds up
# better than a ratio of medians on a busy machine. graphql-js is installed
# into build/bench-node on first use (npm registry).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench-common.sh
source bench/bench-common.sh

bench=${1:-build/release/bench/GraphQLIntrospectionBench}
rounds=${2:-9}
first_rounds=${FIRST_ROUNDS:-15}
warmup=${WARMUP:-5}
iterations=${ITERATIONS:-15}
node_dir=build/bench-node

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "This comparison needs Node.js and npm; on Debian: sudo apt-get install nodejs npm" >&2
    exit 1
fi
require_bench "$bench" GraphQLIntrospectionBench
if [[ ! -d $node_dir/node_modules/graphql ]]; then
    echo "Installing graphql-js into $node_dir ..."
    npm install --silent --no-audit --no-fund --prefix "$node_dir" graphql >/dev/null
fi
graphql_version=$(node -p "require('./$node_dir/node_modules/graphql/package.json').version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
answer=$work/introspection.json
"$bench" --write-fixture="$answer"

echo "Introspection answer of $(stat -c %s "$answer") bytes; graphql-js $graphql_version, node $(node --version)"
print_load before

# "<ms> <build-only ms> <types> <operations>" of graphql-js over the answer:
# $1 unmeasured parses, then the median of $2 measured ones.
graphql_js() {
    NODE_PATH="$node_dir/node_modules" "${run[@]}" node bench/graphql-js-build-client-schema.cjs \
        "$answer" "$1" "$2"
}

# Rounds in turns, ours then graphql-js, and the medians: $1 the rounds, $2
# the label of the part, $3 the target line of ours, $4 that of the ratio,
# $5 and $6 graphql-js's unmeasured and measured parses per run, and the rest
# the command of our side.
compare() {
    local rounds=$1 label=$2 our_target=$3 ratio_target=$4 peer_warmup=$5 peer_iterations=$6
    shift 6
    printf "%5s %12s %14s %16s %8s\n" round "ours ms" "graphql-js ms" "(build only ms)" ratio
    local ours=() theirs=() builds=() ratios=()
    for ((i = 1; i <= rounds; i++)); do
        read -r our_ms our_types our_operations < <("$@")
        read -r peer_ms build_ms peer_types peer_operations < <(graphql_js "$peer_warmup" "$peer_iterations")
        if [[ $our_types != "$peer_types" || $our_operations != "$peer_operations" ]]; then
            echo "The two sides read different schemas: ours $our_types types and" \
                "$our_operations operations, graphql-js $peer_types and $peer_operations" >&2
            exit 1
        fi
        ratio=$(awk -v o="$our_ms" -v p="$peer_ms" 'BEGIN { printf "%.3f", p / o }')
        printf "%5d %12s %14s %16s %8s\n" "$i" "$our_ms" "$peer_ms" "$build_ms" "$ratio"
        ours+=("$our_ms") theirs+=("$peer_ms") builds+=("$build_ms") ratios+=("$ratio")
    done
    echo "Both read $our_types types and $our_operations root operations."
    awk -v ours="$(median "${ours[@]}")" -v theirs="$(median "${theirs[@]}")" \
        -v build="$(median "${builds[@]}")" -v ratio="$(median "${ratios[@]}")" \
        -v label="$label" -v our_target="$our_target" -v ratio_target="$ratio_target" 'BEGIN {
        printf "  %s: ours (parseIntrospection)                   median %8.2f ms%s\n", label, ours, our_target
        printf "  %s: graphql-js (JSON.parse + buildClientSchema) median %8.2f ms\n", label, theirs
        printf "  %s: graphql-js buildClientSchema alone          median %8.2f ms\n", label, build
        printf "  %s: median of the round ratios graphql-js / ours       %6.2fx%s\n", label, ratio, ratio_target
    }'
}

echo "First introspection of a fresh process, $first_rounds rounds:"
compare "$first_rounds" "first use" " (target: at most 25 ms)" " (target: at least 2x)" 0 1 \
    "${run[@]}" "$bench" --first="$answer"
print_load "after the first-use part"

echo "Warm, in process (reference), $rounds rounds:"
compare "$rounds" warm "" "" "$warmup" "$iterations" \
    "${run[@]}" "$bench" --time="$answer" --warmup="$warmup" --iterations="$iterations"
print_load after
