#!/usr/bin/env bash
# Fuzzes each input format's reader, the network preparation and both estimators with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, one target after the other:
#   problem   the own problem format (seeds: fuzz/corpus)
#   graphml   GraphML through igraph (seeds: the Topology Zoo's and the test suite's GraphML files)
#   gml       GML through igraph (seeds: the Topology Zoo's and the test suite's GML files)
#   edgelist  edge lists (seeds: the test suite's edge lists)
#   scripts/fuzz.sh [SECONDS] [TARGET...]   (default 60 seconds each, every target; e.g.
#                                           scripts/fuzz.sh 3600 gml for an hour of GML)
# Each target's growing corpus is kept in fuzz-out/corpus (problem) or fuzz-out/corpus-TARGET; a crashing
# input is written to fuzz-out/ and the script fails. Copy every finding into tests/data/fuzz-regressions/
# once it is fixed, with the target's extension (.txt, .graphml, .gml, .edges), where the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(problem graphml gml edgelist)
scripts/setup.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON \
  -DTARNWICK_BUILD_FUZZER=ON -DTARNWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")
mkdir -p fuzz-out
for target in "${targets[@]}"; do
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix=fuzz-out/ -print_final_stats=1)
  case "$target" in
    problem)
      mkdir -p fuzz-out/corpus
      corpora=(fuzz-out/corpus fuzz/corpus)
      options+=(-max_len=4096 -dict=fuzz/problem.dict) ;;
    graphml|gml)
      corpus="fuzz-out/corpus-$target" seeds="fuzz-out/seeds-$target"
      rm -rf "$seeds" && mkdir -p "$corpus" "$seeds"
      cp tests/data/topology-zoo/*."$target" tests/data/formats/*."$target" "$seeds"/
      corpora=("$corpus" "$seeds")
      # The largest seed (the Kentucky Datalink, 320 kB) sets the longest input.
      options+=(-dict=fuzz/"$target".dict) ;;
    edgelist)
      corpus=fuzz-out/corpus-edgelist seeds=fuzz-out/seeds-edgelist
      rm -rf "$seeds" && mkdir -p "$corpus" "$seeds"
      cp tests/data/formats/*.edges "$seeds"/
      corpora=("$corpus" "$seeds")
      options+=(-max_len=4096 -dict=fuzz/edgelist.dict) ;;
    *) echo "unknown fuzz target $target; expected problem, graphml, gml or edgelist" >&2; exit 2 ;;
  esac
  echo "== fuzz_$target for $seconds s"
  build-fuzz/fuzz/fuzz_"$target" "${options[@]}" "${corpora[@]}"
done
