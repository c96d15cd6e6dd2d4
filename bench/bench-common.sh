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
