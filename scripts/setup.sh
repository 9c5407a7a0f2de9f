#!/usr/bin/env bash
# Installs, with apt-get, whatever tarnwick needs to build and test that is missing on a Debian 12 machine.
# Idempotent: when everything is present it installs nothing and touches no package list.
#   scripts/setup.sh            compiler, CMake, Boost, Eigen, igraph and libxml2 (with pkg-config), nlohmann-json, GMP,
#                               GoogleTest, python3 (the output tests read JSON and CSV back with it), and
#                               for the Python package pybind11, Python's headers, networkx, numpy,
#                               pytest and setuptools (all for Debian's own python3)
#   scripts/setup.sh --bench    also Google Benchmark
#   scripts/setup.sh --fuzz     also clang and its libFuzzer/sanitizer runtimes
#   scripts/setup.sh --mpi      also Open MPI (headers and mpirun), for the build with -DTARNWICK_MPI=ON
#   scripts/setup.sh --plot     also matplotlib, for scripts/plot_convergence.py and examples/reliability_curve.py
#   scripts/setup.sh --slurm    also Slurm (slurmctld, slurmd, srun, sbatch) and munge, for scripts/test-slurm.sh
#   scripts/setup.sh --pip      also pip and venv, to install the Python package with pip
set -euo pipefail

packages=(g++ cmake make pkg-config libboost-program-options-dev libboost-dev libeigen3-dev libigraph-dev libxml2-dev libgmp-dev
          libgtest-dev nlohmann-json3-dev python3 python3-dev pybind11-dev python3-pybind11 python3-networkx
          python3-numpy python3-pytest python3-setuptools)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(libbenchmark-dev) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --mpi) packages+=(libopenmpi-dev openmpi-bin) ;;
    --plot) packages+=(python3-matplotlib) ;;
    --slurm) packages+=(slurm-wlm munge) ;;
    --pip) packages+=(python3-pip python3-venv) ;;
    *) echo "usage: scripts/setup.sh [--bench] [--fuzz] [--mpi] [--plot] [--slurm] [--pip]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${#missing[@]} Debian packages with apt-get (a few minutes on a fresh machine): ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo_cmd=(sudo); else
    echo "Missing packages (${missing[*]}) and not root: run as root or install them." >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
echo "apt-get update: reading the package lists"
"${sudo_cmd[@]}" apt-get update -qq
# -q, not -qq: a line per package as it is unpacked and set up shows the progress.
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "Installed: ${missing[*]}"
