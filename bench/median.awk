# The median of values[1..n] (the middle one, the lower of the two middle
# ones for an even n); sorts the array in place. Shared by the comparison
# scripts: awk -f bench/median.awk -f <(their program).
function median(values, n,    i, j, t) {
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
            t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
        }
    return values[int((n + 1) / 2)]
}
