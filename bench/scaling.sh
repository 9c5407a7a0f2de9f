#!/usr/bin/env bash
# How the sampling scales on this machine: samples per elapsed second with --threads 2 against
# --threads 1 (build-scale/), and with mpirun -n 2 against mpirun -n 1 (one thread per rank) when the
# MPI build build-mpi/tarnwick exists; and the peak resident size with 2 threads against 1.
#
# A rate is N over the elapsed seconds of the sampling alone: the wall time of a run of N samples less
# that of the same command line with N = 1, which costs the start (MPI, reading, preparing) and nothing
# else. The two settings of a case run one after the other in every round, so that both see the same
# load, and the ratio of each round is taken; the script prints the median of the rounds' rates and
# ratios. On 2 idle cores the ideal ratio is 2.
#
# Two more numbers tell the code's share of a shortfall from the machine's:
# - the ceiling: how much faster two independent one-thread runs together go than one alone. No way of
#   sharing out the work can beat it; other work on the machine (or a CPU quota) lowers it below 2.
# - the CPU ratio: samples per CPU second (the CPU time printed, summed over threads and ranks) of the
#   parallel setting over the serial one. Near 1 means a second thread or rank costs no extra work
#   (no lock, false sharing or per-block overhead worth the name), so a low elapsed ratio is the cores'.
#   bench/scaling.sh [ROUNDS]      (default 3; SCALE=x multiplies every N, e.g. SCALE=0.2 for a quick look)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
scale="${SCALE:-1}"

cmake -S . -B build-scale -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_MPI=OFF -DTARNWICK_SANITIZE=OFF \
  -DTARNWICK_REFERENCE_KERNELS=OFF >/dev/null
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
scaled() { awk -v n="$1" -v s="$scale" 'BEGIN { m = int(n * s); print (m < 2 ? 2 : m) }'; }

# Runs a command line; prints its wall seconds, its peak resident kilobytes (of the process started,
# which for mpirun is mpirun itself) and the CPU seconds of its last result line.
timed() {
  if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
    echo "failed: $*" >&2; cat "$work/out" "$work/err" >&2; exit 1
  fi
  echo "$(cat "$work/time") $(awk '/Estimated unreliability/ { t = $NF } END { print t + 0 }' "$work/out")"
}

# Samples per elapsed second of sampling, samples per CPU second and the peak resident kilobytes of the
# run of N. Arguments: N, then the command line without --N.
rate() {
  local n="$1"; shift
  local start full
  start=$(timed "$@" --N 1 --seed 1)
  full=$(timed "$@" --N "$n" --seed 1)
  echo "$start $full" | awk -v n="$n" '{ d = $4 - $1; if (d <= 0) d = 0.01; c = $6; if (c <= 0) c = 0.001;
    printf "%.6g %.6g %d\n", (n - 1) / d, n / c, $5 }'
}

# The ceiling: two copies of the first case's one-thread run at once against one alone.
ceiling() {
  IFS='|' read -r _ args n <<<"${cases[0]}"
  n=$(scaled "$n")
  # shellcheck disable=SC2086
  local alone pair
  alone=$( { /usr/bin/time -f "%e" $plain $args --N "$n" --seed 1 >/dev/null; } 2>&1 )
  # shellcheck disable=SC2086
  pair=$( { /usr/bin/time -f "%e" sh -c "$plain $args --N $n --seed 1 >/dev/null & $plain $args --N $n --seed 2 >/dev/null & wait"; } 2>&1 )
  awk -v a="$alone" -v p="$pair" 'BEGIN { printf "%.2f\n", 2 * a / p }'
}

# Prints the table of one comparison. Arguments: title, labels of settings A and B, whether to show
# memory; the commands come from the functions command_a and command_b (set by the caller).
compare() {
  local title="$1" labelA="$2" labelB="$3" showMemory="$4"
  echo
  echo "$title"
  printf '%-42s %13s %13s %7s %9s' "case" "$labelA" "$labelB" "ratio" "CPU ratio"
  if [ "$showMemory" = yes ]; then printf ' %11s %11s %7s' "RSS A (KB)" "RSS B (KB)" "ratio"; fi
  echo
  for c in "${cases[@]}"; do
    IFS='|' read -r name args n <<<"$c"
    n=$(scaled "$n")
    for f in a b r cr ma mb; do : >"$work/$f"; done
    for ((r = 0; r < rounds; r++)); do
      # shellcheck disable=SC2046
      read -r ra ca ma <<<"$(rate "$n" $(command_a "$args"))"
      # shellcheck disable=SC2046
      read -r rb cb mb <<<"$(rate "$n" $(command_b "$args"))"
      if [ -z "${ra:-}" ] || [ -z "${rb:-}" ]; then exit 1; fi
      echo "$ra" >>"$work/a"; echo "$rb" >>"$work/b"; echo "$ma" >>"$work/ma"; echo "$mb" >>"$work/mb"
      awk -v a="$ra" -v b="$rb" 'BEGIN { printf "%.4f\n", b / a }' >>"$work/r"
      awk -v a="$ca" -v b="$cb" 'BEGIN { printf "%.4f\n", b / a }' >>"$work/cr"
    done
    local ratio flag=""
    ratio=$(median <"$work/r")
    if awk -v x="$ratio" 'BEGIN { exit !(x < 1.8) }'; then flag="  (below 1.8)"; fi
    printf '%-42s %13.6g %13.6g %6.2fx %8.2fx' "$name" "$(median <"$work/a")" "$(median <"$work/b")" "$ratio" \
      "$(median <"$work/cr")"
    if [ "$showMemory" = yes ]; then
      local kA kB
      kA=$(median <"$work/ma"); kB=$(median <"$work/mb")
      printf ' %11d %11d %6.2fx' "$kA" "$kB" "$(awk -v a="$kA" -v b="$kB" 'BEGIN { print b / a }')"
    fi
    echo "$flag"
  done
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, medians shown"
echo "ceiling now: two independent one-thread runs go $(ceiling)x as fast as one (2 on idle cores)"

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
