#!/usr/bin/env bash
# Fuzzes the problem-file reader, the network preparation and both estimators with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh [SECONDS]      (default 60; e.g. scripts/fuzz.sh 3600 for an hour)
# The growing corpus is kept in fuzz-out/corpus (seeded from fuzz/corpus); a crashing input is written to
# fuzz-out/ and the script fails. Copy every finding into tests/data/fuzz-regressions/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/setup.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON \
  -DTARNWICK_BUILD_FUZZER=ON -DTARNWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_problem
mkdir -p fuzz-out/corpus
build-fuzz/fuzz/fuzz_problem -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
  -dict=fuzz/problem.dict -artifact_prefix=fuzz-out/ -print_final_stats=1 fuzz-out/corpus fuzz/corpus
