#!/usr/bin/env bash
# From a fresh Debian 12 machine to an estimate: installs what is missing, builds tarnwick and runs
# Lomonosov's Turnip on a shipped example network (default: the dodecahedron with 100000 samples).
#   scripts/run-example.sh [problem file] [further tarnwick options]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "Configuring the build in build/ (cmake)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "Building build/tarnwick with $(nproc) jobs (the first build takes a few minutes, later ones seconds)"
scripts/build-progress.sh cmake --build build -j "$(nproc)" --target tarnwick >&2
echo "Running build/tarnwick"
problem="${1:-examples/dodecahedron.txt}"
shift || true
if [ $# -eq 0 ]; then set -- --algorithm 1 --N 100000; fi
exec build/tarnwick --problem "$problem" "$@"
