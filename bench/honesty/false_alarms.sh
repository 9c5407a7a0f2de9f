#!/bin/sh
# How often the tally's warning fires on benign networks (false alarms) and on the heavy-tailed network
# sampled as read (detections), for fixed sample sizes, with coverage.py's fixed study.
#
#   bench/honesty/false_alarms.sh BINARY ALGORITHM [SEEDS] [JOBS]
#
# ALGORITHM 1 (Turnip): N = 200, 1000, 10000 samples; ALGORITHM 2 (Split-Turnip, B = 100): N = 200 and
# 1000 estimates (200 is the count from which its checks judge; an estimate costs about a hundred
# samples). The heavy network's Split-Turnip estimates take about 50 ms each, so it runs N = 200 on a
# tenth of the seeds. Algorithm 1 also runs the Topology Zoo's networks between their two most distant
# nodes at q = 1e-3, 1e-2 and 0.1 (the cells where the small-cut variate's few windows make the variance of
# the variance largest). Run from the project root with Debian's /usr/bin/python3, under nice.
set -eu
binary=$1
algorithm=$2
seeds=${3:-200}
jobs=${4:-1}
here=$(dirname "$0")
benign=bridge,dodecahedron,dodecahedron-q0.1,grid4x4,grid8-q0.1,grid12-q1e-3,grid12-q1e-2,geant,geant-q1e-2,abilene
zoo=cogentco-q1e-3,cogentco-q1e-2,cogentco-q0.1,geant-far-q1e-3,geant-far-q1e-2,geant-far-q0.1,kdl-q1e-3,kdl-q1e-2
zoo=$zoo,surfnet-q1e-3,surfnet-q1e-2,surfnet-q0.1,uscarrier-q1e-3,uscarrier-q1e-2,uscarrier-q0.1
if [ "$algorithm" = 1 ]; then
    /usr/bin/python3 "$here/coverage.py" "$binary" fixed --algorithm 1 --N 200,1000,10000 --seeds "$seeds" \
        --jobs "$jobs" --networks "$benign,heavy,$zoo,heavy-nr"
else
    /usr/bin/python3 "$here/coverage.py" "$binary" fixed --algorithm 2 --N 200,1000 --seeds "$seeds" \
        --jobs "$jobs" --networks "$benign"
    /usr/bin/python3 "$here/coverage.py" "$binary" fixed --algorithm 2 --N 200 --seeds $((seeds / 10)) \
        --jobs "$jobs" --networks heavy-nr
fi
