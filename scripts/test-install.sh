#!/usr/bin/env bash
# The library as another project sees it: installs the build into a temporary prefix, then configures
# and builds examples/embedding as a project of its own with find_package(tarnwick), and runs it on a
# Topology Zoo network (it stops itself after 0.5 s and prints the partial result).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tarnwick ] || { echo "build/ has no tarnwick: run scripts/test.sh first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build --prefix "$work/prefix" >/dev/null
cmake -S examples/embedding -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
"$work/build/stop_after" tests/data/topology-zoo/Abilene.graphml "New York" "Los Angeles" 1e-3
