#!/usr/bin/env bash
# The MPI build (in build-mpi/, -DTARNWICK_MPI=ON) and its tests, which start tarnwick under mpirun with
# two ranks: the ranks print the numbers of one process, refusals end every rank, interrupts report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --mpi
cmake -S . -B build-mpi -DCMAKE_BUILD_TYPE=Release -DTARNWICK_MPI=ON -DTARNWICK_SANITIZE=OFF >/dev/null
# The MPI tests only: the rest of the suite is the plain build's, run by scripts/test.sh.
cmake --build build-mpi -j "$(nproc)" --target tarnwick mpi_cluster_tests mpi_run_tests
# Every rank runs on this machine: shared memory between ranks (vader) and the process itself, no
# network transports to probe (UCX, openib and OFI spend seconds looking for hardware that is not there);
# no cross-memory attach, which containers often forbid (ptrace rules); a singleton run (tarnwick without
# mpirun) does not start a runtime daemon. mpirun as root needs its consent.
export OMPI_MCA_pml=ob1
export OMPI_MCA_btl=self,vader
export OMPI_MCA_btl_vader_single_copy_mechanism=none
export OMPI_MCA_ess_singleton_isolated=1
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
ctest --test-dir build-mpi --output-on-failure -R '^Mpi'
