#!/usr/bin/env bash
# The README's Slurm batch job, run for real: starts a one-node Slurm on this machine (munged, slurmctld and
# slurmd on 127.0.0.1, with their key, configuration, state and logs in a temporary folder), submits the job
# script taken from README.md with two tasks, and checks that it prints the numbers that one process of the
# same build prints for the same seed. Needs root (the daemons run as root, as the job does). Whatever it
# starts it ends, and its temporary folder it removes, on success, failure or interrupt.
#
# Tasks are bound to their CPUs (task/affinity), as on a cluster. The machine may have two cores only, so
# the job runs three times:
#   1. --nodes=1 --ntasks-per-node=2 --cpus-per-task=1: two ranks, one CPU each, must print the numbers of
#      one process, and,
#      bound to its CPU, each must sample with 1 thread (--threads 0 on a machine of two cores): the binding
#      is real;
#   2. --nodes=1 --ntasks-per-node=1 --cpus-per-task=2: the README's shape (one rank per node, every core
#      as threads); the rank must sample with 2 threads;
#   3. --nodes=1 --ntasks-per-node=2 --cpus-per-task=2: two ranks of 2 CPUs each, the README's srun passing
#      --cpus-per-task on; each must sample with 2 threads and the two the numbers of one process. For it
#      the node is declared again with 4 CPUs (slurmd restarted), so that Slurm allocates 2 x 2; but a
#      machine of 2 cores cannot bind two tasks to 2 cores of their own (task/affinity then gives each
#      one CPU, or, told of more CPUs than exist, binds none), so this run binds each task to the mask of
#      CPUs 0 and 1 explicitly (SLURM_CPU_BIND=mask_cpu:0x3,0x3): the ranks share the two cores, each
#      bound to two. Runs 1 and 2 see the node as its 2 CPUs, where Slurm's own binding is exact.
# The sbatch options override the #SBATCH lines (the README asks for 4 nodes of 32 cores). The job script
# is the README's text, with only what a comparison needs changed:
#   --timelim T  becomes  --N 200000   in the srun line: how many samples a time limit lets through depends on
#       the machine's speed, so two time-limited runs never print the same numbers; a sample size does;
#   net.txt  is examples/dodecahedron.txt, copied into the job's working folder under that name.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/test-slurm.sh runs slurmd, which starts jobs as any user, and so needs root." >&2
  exit 1
fi
scripts/setup.sh --mpi --slurm
cmake -S . -B build-mpi -DCMAKE_BUILD_TYPE=Release -DTARNWICK_MPI=ON -DTARNWICK_SANITIZE=OFF >/dev/null
cmake --build build-mpi -j "$(nproc)" --target tarnwick

work=$(mktemp -d /tmp/tarnwick-slurm.XXXXXX)
daemons=()  # pids of munged, slurmctld and slurmd, each started in the foreground as a child of this shell

show_logs() {
  local f
  for f in "$work"/log/*; do
    [ -s "$f" ] || continue
    echo "--- ${f#"$work"/} (last lines)" >&2
    tail -n 25 "$f" >&2
  done
}

# Jobs first, while slurmctld can still end them; then the daemons, newest first; then any process that
# still names this run's folder in its environment or command line (a slurmstepd or a rank whose daemon went
# first: slurmd's children are not in its process group, and everything this run starts inherits
# SLURM_CONF=$work/slurm.conf).
cleanup() {
  local status=$? pid i signal
  trap - EXIT INT TERM
  set +e
  if [ "$status" -ne 0 ]; then show_logs; fi
  if [ ${#daemons[@]} -ge 2 ] && kill -0 "${daemons[1]}" 2>/dev/null; then
    squeue -h -o %i 2>/dev/null | xargs -r scancel 2>/dev/null
    for i in $(seq 50); do [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break; sleep 0.2; done
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do kill "${daemons[i]}" 2>/dev/null; done
  for pid in "${daemons[@]}"; do
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for signal in TERM KILL; do
    for pid in $(grep -lsF "$work" /proc/[0-9]*/environ /proc/[0-9]*/cmdline | cut -d/ -f3 | sort -u); do
      [ "$pid" != $$ ] && kill "-$signal" "$pid" 2>/dev/null
    done
    sleep 0.5
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
  local seconds=$1 what=$2 i
  shift 2
  for ((i = 0; i < seconds * 5; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "test-slurm: $what did not come up within $seconds s" >&2
  return 1
}

mkdir -p "$work"/{munge,log,state,spool,job}
chmod 755 "$work"
# munged wants the folder of its socket open to every user (they all authenticate through it) and its key
# readable by itself alone.
chmod 711 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
# --force: munged refuses to run as root without it. In the foreground it logs to standard error.
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" >"$work/log/munged.out" 2>&1 &
daemons+=($!)
wait_for 20 munged munge --socket="$socket" --no-input

# Two free ports on the loopback (another Slurm, or a second run of this script, may hold the default ones).
read -r ctld_port slurmd_port < <(/usr/bin/python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in held])')

# slurmctld serves only when SlurmctldHost names this host, and slurmd finds its NodeName the same way; every
# address is 127.0.0.1. CPUs=2 with config_overrides: two CPUs whatever the machine reports (binding needs
# them to exist; run 3 declares 4). Tasks are bound to their CPUs by task/affinity, which needs no cgroups; process tracking by
# process group, no accounting or cgroups: containers and CI machines rarely let a daemon manage cgroups.
# MailProg: nothing to mail, and Debian has no default one.
host=$(uname -n)
host=${host%%.*}
export SLURM_CONF="$work/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=tarnwick-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
MailProg=/bin/true
ProctrackType=proctrack/pgid
TaskPlugin=task/affinity
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
daemons+=($!)
wait_for 30 slurmctld scontrol ping
slurmd -D -f "$SLURM_CONF" >"$work/log/slurmd.out" 2>&1 &
daemons+=($!)
wait_for 30 "the node $host" bash -c '[ "$(sinfo -h -n "$1" -o %t)" = idle ]' _ "$host"

# The job script: the indented block after "A Slurm batch job" in README.md.
readme_job=$(awk '/^A Slurm batch job/ { found = 1; next }
                  found && /^    / { sub(/^    /, ""); print; started = 1; next }
                  found && started { exit }' README.md)
timelims=$(grep -cE -- '--timelim [0-9.]+' <<<"$readme_job" || true)
if [ -z "$readme_job" ] || [ "$timelims" -ne 1 ] || ! grep -q '^srun ' <<<"$readme_job"; then
  echo "test-slurm: README.md's Slurm job is not the expected one srun line with one --timelim:" >&2
  echo "$readme_job" >&2
  exit 1
fi
sed -E 's/--timelim [0-9.]+/--N 200000/' <<<"$readme_job" >"$work/job/job.sh"
cp examples/dodecahedron.txt "$work/job/net.txt"
ln -s "$repo/build-mpi" "$work/job/build-mpi"
echo "Job script (README.md's, with --N 200000 for --timelim):"
sed 's/^/    /' "$work/job/job.sh"

# Runs a job script of $work/job with the given sbatch options and prints its output; the job's status
# decides. sbatch --wait returns the job's exit status; the time-out bounds a job that hangs (cleanup cancels
# it). In the background, so that a signal to this script runs its trap at once rather than after sbatch
# returns.
run_job() {
  local name=$1 start job_status=0
  shift
  start=$(date +%s)
  (cd "$work/job" && exec timeout 150 sbatch --parsable --wait "$@" --output="$work/job/$name.out" \
    --error="$work/job/$name.err" "$name.sh" >"$work/job/$name.id") &
  wait $! || job_status=$?
  job=$(cut -d';' -f1 "$work/job/$name.id")
  echo "Job $job ($name.sh, sbatch $*) ended with status $job_status after $(($(date +%s) - start)) s; its output:"
  cat "$work/job/$name.out"
  if [ -s "$work/job/$name.err" ]; then
    echo "Its standard error:"
    cat "$work/job/$name.err"
  fi
  [ "$job_status" -eq 0 ] || { echo "test-slurm: the job $name failed" >&2; exit 1; }
}

# The ranks' threads as rank 0 reports them.
threads_of() { grep -E '^Threads: ' "$work/job/$1.err" || true; }

run_job job --nodes=1 --ntasks-per-node=2 --cpus-per-task=1
cp "$work/job/job.out" "$work/job/out.txt"
tasks=$(scontrol show job "$job" | grep -oE 'NumTasks=[0-9]+' || true)
# Bound to one CPU each, the ranks see one core with --threads 0 on a machine of two: the binding is real.
if [ "$(threads_of job)" != "Threads: 1 per process (--threads 0: the cores each process may use), 2 processes" ]; then
  echo "test-slurm: expected 2 ranks bound to 1 CPU each to sample with 1 thread, got '$(threads_of job)'" >&2
  exit 1
fi

run_job job --nodes=1 --ntasks-per-node=1 --cpus-per-task=2
expected_threads="Threads: 2 per process (--threads 0: the cores each process may use), 1 process"
if [ "$(threads_of job)" != "$expected_threads" ]; then
  echo "test-slurm: expected the rank of a task with 2 CPUs to sample with 2 threads, got '$(threads_of job)'" >&2
  exit 1
fi
echo "Under task binding the rank of a task with 2 CPUs sampled with 2 threads: $expected_threads"

# The node declared with 4 CPUs, which both daemons read only when they start: slurmd first, so that
# slurmctld finds the node with its new count when it comes back (its state folder keeps the rest).
sed -i -E "s/^(NodeName=.* )CPUs=2 /\1CPUs=4 /" "$SLURM_CONF"
for i in 2 1; do
  kill "${daemons[i]}"
  wait "${daemons[i]}" 2>/dev/null || true
done
slurmctld -D -f "$SLURM_CONF" >>"$work/log/slurmctld.out" 2>&1 &
daemons[1]=$!
wait_for 30 slurmctld scontrol ping
slurmd -D -f "$SLURM_CONF" >>"$work/log/slurmd.out" 2>&1 &
daemons[2]=$!
wait_for 30 "the node $host with 4 CPUs" bash -c '[ "$(sinfo -h -n "$1" -o %t/%c)" = idle/4 ]' _ "$host"

SLURM_CPU_BIND=verbose,mask_cpu:0x3,0x3 run_job job --nodes=1 --ntasks-per-node=2 --cpus-per-task=2
cp "$work/job/job.out" "$work/job/out-2x2.txt"
expected_threads="Threads: 2 per process (--threads 0: the cores each process may use), 2 processes"
if [ "$(threads_of job)" != "$expected_threads" ] || [ "$(grep -c 'mask 0x3 set' "$work/job/job.err")" -ne 2 ]; then
  echo "test-slurm: expected 2 ranks, each bound to 2 CPUs (mask 0x3), to sample with 2 threads, got '$(threads_of job)'" >&2
  exit 1
fi
echo "Two ranks, each bound to 2 CPUs, sampled with 2 threads each: $expected_threads"

# One process of the same build, the same command line, in the same folder.
command=$(grep '^srun ' "$work/job/job.sh" | sed -E 's/^srun( +-[^ ]+)* +//')
echo "One process: $command"
one=$(cd "$work/job" && eval "timeout 120 $command")
echo "$one"

numbers() {
  sed -nE 's/^Estimated unreliability \| Relative Error \|  CPU time \(sec\) \| (\S+) (\S+) \S+$/\1 \2/p'
}
banners=$(grep -c '^Starting' "$work/job/out.txt" || true)
expected=$(numbers <<<"$one")
got=$(numbers <"$work/job/out.txt")
# Two tasks that did not join one MPI world (a build without MPI, say) would each run alone and each print
# a banner and a result; with a launch Open MPI cannot join (--mpi=none or pmi2) the job fails instead.
if [ "$tasks" != NumTasks=2 ] || [ "$banners" -ne 1 ]; then
  echo "test-slurm: expected one banner from rank 0 of 2 tasks, got $banners banner(s) and $tasks" >&2
  exit 1
fi
if [ -z "$expected" ] || [ "$got" != "$expected" ]; then
  echo "test-slurm: the job printed '$got', one process '$expected'" >&2
  exit 1
fi
echo "Slurm job with 2 tasks and one process print the same estimate and relative error: $got"
got=$(numbers <"$work/job/out-2x2.txt")
if [ "$got" != "$expected" ]; then
  echo "test-slurm: the job of 2 ranks with 2 threads each printed '$got', one process '$expected'" >&2
  exit 1
fi
echo "Slurm job with 2 tasks of 2 threads and one process print the same estimate and relative error: $got"
echo "test-slurm: passed"
