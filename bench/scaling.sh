#!/usr/bin/env bash
# How the sampling scales on this machine: samples per elapsed second with --threads 2 against
# --threads 1 (build-scale/), and with mpirun -n 2 against mpirun -n 1 (one thread per rank) when the
# MPI build build-mpi/tarnwick exists; and the peak resident size with 2 threads against 1.
#
# A rate is N over the elapsed seconds of the sampling alone: the wall time of a run of N samples less
# that of the same command line with N = 1, which costs the start (MPI, reading, preparing) and nothing
# else. The two settings of a case run one after the other in every round, so that both see the same
# load, and the ratio of each round is taken; the script prints the median of the rounds' rates and
# ratios. On 2 cores the ideal ratio is 2; other work on the machine lowers it.
#   bench/scaling.sh [ROUNDS]      (default 3; SCALE=x multiplies every N, e.g. SCALE=0.2 for a quick look)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
scale="${SCALE:-1}"

cmake -S . -B build-scale -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-scale -j "$(nproc)" --target tarnwick >/dev/null
plain=build-scale/tarnwick
mpi=build-mpi/tarnwick
have_mpi=false
if [ -x "$mpi" ] && command -v mpirun >/dev/null 2>&1; then have_mpi=true; fi
# As in scripts/test-mpi.sh: ranks on this machine only, no probing for network hardware.
export OMPI_MCA_pml=ob1 OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# name | arguments | N (about 3 s of one core each)
cases=(
  "Turnip, dodecahedron q=1e-3|--problem bench/networks/dodecahedron-q1e-3.txt --algorithm 1|1000000"
  "Turnip, 30x30 grid q=1e-3|--problem bench/networks/grid30x30-q1e-3.txt --algorithm 1|5000"
  "Split-Turnip B=100, dodecahedron q=1e-3|--problem bench/networks/dodecahedron-q1e-3.txt --algorithm 2 --B 100|3000"
)

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command line; prints its wall seconds and peak resident kilobytes (of the process started,
# which for mpirun is mpirun itself).
timed() {
  if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
    echo "failed: $*" >&2; cat "$work/out" "$work/err" >&2; exit 1
  fi
  cat "$work/time"
}

# Samples per elapsed second of sampling, and the peak resident kilobytes of the run of N.
# Arguments: N, then the command line without --N.
rate() {
  local n="$1"; shift
  local start full
  start=$(timed "$@" --N 1 --seed 1)
  full=$(timed "$@" --N "$n" --seed 1)
  awk -v n="$n" -v s="${start% *}" -v f="${full% *}" -v kb="${full#* }" \
    'BEGIN { d = f - s; if (d <= 0) d = 0.01; printf "%.6g %d\n", (n - 1) / d, kb }'
}

# Arguments: title, label of setting A, label of setting B, then per case the commands are built by
# the functions command_a and command_b (set by the caller).
compare() {
  local title="$1" labelA="$2" labelB="$3" showMemory="$4"
  echo
  echo "$title"
  if [ "$showMemory" = yes ]; then
    printf '%-42s %14s %14s %7s %11s %11s %7s\n' "case" "$labelA" "$labelB" "ratio" "RSS A (KB)" "RSS B (KB)" "ratio"
  else
    printf '%-42s %14s %14s %7s\n' "case" "$labelA" "$labelB" "ratio"
  fi
  for c in "${cases[@]}"; do
    IFS='|' read -r name args n <<<"$c"
    n=$(awk -v n="$n" -v s="$scale" 'BEGIN { m = int(n * s); print (m < 2 ? 2 : m) }')
    : >"$work/a"; : >"$work/b"; : >"$work/r"; : >"$work/ma"; : >"$work/mb"
    for ((r = 0; r < rounds; r++)); do
      # shellcheck disable=SC2086
      read -r ra ma <<<"$(rate "$n" $(command_a "$args"))"
      # shellcheck disable=SC2086
      read -r rb mb <<<"$(rate "$n" $(command_b "$args"))"
      if [ -z "${ra:-}" ] || [ -z "${rb:-}" ]; then exit 1; fi
      echo "$ra" >>"$work/a"; echo "$rb" >>"$work/b"; echo "$ma" >>"$work/ma"; echo "$mb" >>"$work/mb"
      awk -v a="$ra" -v b="$rb" 'BEGIN { printf "%.4f\n", b / a }' >>"$work/r"
    done
    local a b ratio flag=""
    a=$(median <"$work/a"); b=$(median <"$work/b"); ratio=$(median <"$work/r")
    if awk -v x="$ratio" 'BEGIN { exit !(x < 1.8) }'; then flag="  (below 1.8)"; fi
    if [ "$showMemory" = yes ]; then
      local kA kB
      kA=$(median <"$work/ma"); kB=$(median <"$work/mb")
      printf '%-42s %14.6g %14.6g %6.2fx %11d %11d %6.2fx%s\n' "$name" "$a" "$b" "$ratio" "$kA" "$kB" \
        "$(awk -v a="$kA" -v b="$kB" 'BEGIN { print b / a }')" "$flag"
    else
      printf '%-42s %14.6g %14.6g %6.2fx%s\n' "$name" "$a" "$b" "$ratio" "$flag"
    fi
  done
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, median shown"

command_a() { echo "$plain $1 --threads 1"; }
command_b() { echo "$plain $1 --threads 2"; }
compare "Threads: samples per elapsed second (1/s)" "1 thread" "2 threads" yes

if $have_mpi; then
  command_a() { echo "mpirun -n 1 $mpi $1 --threads 1"; }
  command_b() { echo "mpirun --oversubscribe -n 2 $mpi $1 --threads 1"; }
  compare "MPI (build-mpi): samples per elapsed second (1/s)" "1 process" "mpirun -n 2" no
else
  echo
  echo "MPI: no build-mpi/tarnwick (scripts/test-mpi.sh makes it); skipped"
fi
