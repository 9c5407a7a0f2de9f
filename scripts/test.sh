#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a tested build: installs what is missing, builds
# tarnwick and its tests in build/, and runs every test. Exits non-zero when any step or test fails.
# TARNWICK_WERROR=ON (as CI sets it) makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARNWICK_WERROR="${TARNWICK_WERROR:-OFF}"
echo "Building tarnwick, its tests and the Python package in build/ with $(nproc) jobs (several minutes the first time)"
scripts/build-progress.sh cmake --build build -j "$(nproc)"
echo "Running the tests (ctest)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
