#!/usr/bin/env bash
# Side-by-side speed of the two builds of tarnwick: the default (fast tail, incidence-list merge process)
# and -DTARNWICK_REFERENCE_KERNELS=ON (dense matrix-exponential tail, full-scan merge process).
# Each command line is run on both builds in alternation, ROUNDS times, so that both see the same machine
# load; a run's rate is its sample count divided by the CPU seconds it reports. The script prints the
# median rate of each build and the ratio of the medians.
#   bench/compare_builds.sh [ROUNDS]          (ONLY=text restricts it to the command lines named so)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"

cmake -S . -B build-bench-fast -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench-fast -j "$(nproc)" --target tarnwick >/dev/null
cmake -S . -B build-bench-ref -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_REFERENCE_KERNELS=ON >/dev/null
cmake --build build-bench-ref -j "$(nproc)" --target tarnwick >/dev/null

# CPU seconds of the last result line of a sample-size run.
cpu_seconds() { awk '/Estimated unreliability/ { t = $NF } END { print t }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# name | arguments | samples for the fast build | samples for the reference build | rounds
# (one reference Split-Turnip estimate on the 30 x 30 grid takes minutes: it is timed once, on one
# estimate, unless ROUNDS is smaller).
cases=(
  "Turnip, dodecahedron q=1e-3|--problem bench/networks/dodecahedron-q1e-3.txt --algorithm 1|200000|20000|$rounds"
  "Turnip, 30x30 grid q=1e-3|--problem bench/networks/grid30x30-q1e-3.txt --algorithm 1|2000|4|$rounds"
  "Split-Turnip B=100, dodecahedron q=1e-3|--problem bench/networks/dodecahedron-q1e-3.txt --algorithm 2 --B 100|400|40|$rounds"
  "Split-Turnip B=10, 30x30 grid q=1e-3|--problem bench/networks/grid30x30-q1e-3.txt --algorithm 2 --B 10|20|1|1"
)
if [ -n "${ONLY:-}" ]; then
  selected=()
  for c in "${cases[@]}"; do [[ "$c" == *"$ONLY"* ]] && selected+=("$c"); done
  cases=("${selected[@]}")
fi

printf '%-42s %16s %16s %10s\n' "command line" "fast (1/s)" "reference (1/s)" "ratio"
for c in "${cases[@]}"; do
  IFS='|' read -r name args nfast nref caseRounds <<<"$c"
  fast_rates=(); ref_rates=()
  for ((i = 0; i < caseRounds; i++)); do
    # shellcheck disable=SC2086
    t=$(build-bench-fast/tarnwick $args --N "$nfast" --seed "$i" | cpu_seconds)
    fast_rates+=("$(awk -v n="$nfast" -v t="$t" 'BEGIN { print (t > 0 ? n / t : "inf") }')")
    # shellcheck disable=SC2086
    t=$(build-bench-ref/tarnwick $args --N "$nref" --seed "$i" | cpu_seconds)
    ref_rates+=("$(awk -v n="$nref" -v t="$t" 'BEGIN { print (t > 0 ? n / t : "inf") }')")
  done
  f=$(printf '%s\n' "${fast_rates[@]}" | median)
  r=$(printf '%s\n' "${ref_rates[@]}" | median)
  printf '%-42s %16.6g %16.6g %9.1fx\n' "$name" "$f" "$r" "$(awk -v f="$f" -v r="$r" 'BEGIN { print f / r }')"
done

# The 100 x 100 grid: the reference build cannot finish a sample in minutes, so only the fast build runs.
[ -n "${ONLY:-}" ] && exit 0
for ((i = 0; i < rounds; i++)); do
  build-bench-fast/tarnwick --problem bench/networks/grid100x100-q1e-3.txt --algorithm 1 --N 20 --seed "$i" | cpu_seconds
done | median | awk '{ printf "Turnip, 100x100 grid q=1e-3: median %.4g s per sample (fast build only)\n", $1 / 20 }'
