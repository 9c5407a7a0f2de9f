#!/bin/sh
# Coverage of runs stopped by a relative-error target: --target-relerr 5 and 2, algorithms 1 and 2, on
# six networks with exact values (bridge, dodecahedron, 4 x 4 grid, GEANT, and the heavy-tailed network
# prepared and as read), one table per (algorithm, target) from coverage.py.
#
#   bench/honesty/stopping_coverage.sh BINARY [SEEDS] [JOBS]
#
# SEEDS (default 500) runs per cell, except the heavy-tailed network sampled as read: its runs would not
# stop (the checks keep them going, rightly, for millions of samples), so they are capped (--N 20000
# samples, 200 estimates) and take fewer seeds (SEEDS / 2.5 and SEEDS / 10), which keeps the whole
# study near 40 CPU minutes. A capped run that misses is expected to carry the warning (miss_warned).
# Run from the project root with Debian's /usr/bin/python3, under nice; slow, kept out of the suite.
set -eu
binary=$1
seeds=${2:-500}
jobs=${3:-1}
here=$(dirname "$0")
study() {
    /usr/bin/python3 "$here/coverage.py" "$binary" "$@" --jobs "$jobs"
}
for target in 5 2; do
    for algorithm in 1 2; do
        echo "== algorithm $algorithm, target $target %"
        study "target$target" --algorithm "$algorithm" --seeds "$seeds" \
            --networks bridge,dodecahedron,grid4x4,geant,heavy
        if [ "$algorithm" = 1 ]; then
            study "target$target" --algorithm 1 --seeds $((seeds * 2 / 5)) --cap 20000 --networks heavy-nr
        else
            study "target$target" --algorithm 2 --seeds $((seeds / 10)) --cap 200 --networks heavy-nr
        fi
    done
done
