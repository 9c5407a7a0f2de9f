#!/usr/bin/env bash
# Turnip and Split-Turnip throughput, side by side, in alternating runs so that both see the same machine
# load; prints the median samples per CPU second of each and their ratio.
#   bench/throughput.sh OLD_BINARY NEW_BINARY [ROUNDS]
#       the same sample-size command lines on two builds (e.g. a build of an earlier commit and this one)
#   bench/throughput.sh --timelim BINARY [ROUNDS]
#       time-limited against sample-size runs of one binary: samples per CPU second of each mode
set -euo pipefail
cd "$(dirname "$0")/.."

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Samples per CPU second of a sample-size run: N over the last field of the result line.
size_rate() { "$@" | awk -v n="$N" '/Estimated unreliability \|/ { t = $NF } END { print (t > 0 ? n / t : "inf") }'; }
# Samples per second of a time-limited run: the count in parentheses over the limit.
limit_rate() { "$@" | awk -v l="$LIMIT" '/\([0-9]+\)$/ { gsub(/[()]/, "", $NF); c = $NF } END { print c / l }'; }

cases=(
  "Turnip, bridge|--problem examples/bridge.txt --algorithm 1|2000000"
  "Turnip, dodecahedron q=1e-3|--problem bench/networks/dodecahedron-q1e-3.txt --algorithm 1|400000"
  "Turnip, 30x30 grid q=1e-3|--problem bench/networks/grid30x30-q1e-3.txt --algorithm 1|3000"
  "Turnip, 100x100 grid q=1e-3|--problem bench/networks/grid100x100-q1e-3.txt --algorithm 1|60"
  "Split-Turnip B=100, dodecahedron q=1e-3|--problem bench/networks/dodecahedron-q1e-3.txt --algorithm 2 --B 100|600"
  "Split-Turnip B=10, 30x30 grid q=1e-3|--problem bench/networks/grid30x30-q1e-3.txt --algorithm 2 --B 10|30"
)
if [ -n "${ONLY:-}" ]; then
  selected=()
  for c in "${cases[@]}"; do [[ "$c" == *"$ONLY"* ]] && selected+=("$c"); done
  cases=("${selected[@]}")
fi

if [ "$1" = "--timelim" ]; then
  bin="$2"; rounds="${3:-3}"
  printf '%-42s %16s %16s %8s\n' "command line" "sample size (1/s)" "time limit (1/s)" "ratio"
  for c in "${cases[@]}"; do
    IFS='|' read -r name args n <<<"$c"
    sizes=(); limits=()
    for ((i = 0; i < rounds; i++)); do
      # shellcheck disable=SC2086
      N="$n" sizes+=("$(N="$n" size_rate "$bin" $args --N "$n" --seed "$i")")
      t=$(printf '%s\n' "${sizes[-1]}" | awk -v n="$n" '{ print n / $1 }')
      # shellcheck disable=SC2086
      limits+=("$(LIMIT="$t" limit_rate "$bin" $args --timelim "$t" --seed "$i")")
    done
    s=$(printf '%s\n' "${sizes[@]}" | median); l=$(printf '%s\n' "${limits[@]}" | median)
    printf '%-42s %16.6g %16.6g %7.2fx\n' "$name" "$s" "$l" "$(awk -v a="$l" -v b="$s" 'BEGIN { print a / b }')"
  done
  exit 0
fi

old="$1"; new="$2"; rounds="${3:-3}"
printf '%-42s %16s %16s %8s\n' "command line" "old (1/s)" "new (1/s)" "ratio"
for c in "${cases[@]}"; do
  IFS='|' read -r name args n <<<"$c"
  olds=(); news=()
  for ((i = 0; i < rounds; i++)); do
    # shellcheck disable=SC2086
    olds+=("$(N="$n" size_rate "$old" $args --N "$n" --seed "$i")")
    # shellcheck disable=SC2086
    news+=("$(N="$n" size_rate "$new" $args --N "$n" --seed "$i")")
  done
  o=$(printf '%s\n' "${olds[@]}" | median); w=$(printf '%s\n' "${news[@]}" | median)
  printf '%-42s %16.6g %16.6g %7.2fx\n' "$name" "$o" "$w" "$(awk -v a="$w" -v b="$o" 'BEGIN { print a / b }')"
done
