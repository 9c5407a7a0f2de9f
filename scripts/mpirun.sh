#!/usr/bin/env bash
# mpirun with every argument passed on, for root as for any user: Open MPI's mpirun refuses to start as
# root unless told that this is meant (a container or a fresh cloud machine is often entered as root), and
# the two variables below are that consent. For any other user they change nothing.
#   scripts/mpirun.sh -n 8 --hostfile hosts build-mpi/tarnwick --problem net.txt --algorithm 1 --N 100000000
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
exec mpirun "$@"
