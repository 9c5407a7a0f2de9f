#!/usr/bin/env python3
"""The Python package's cost beside the command line's, measured side by side.

1. The same run through both, alternating so that both see the same machine load: the command line as
   a process (`tarnwick --problem FILE ... --output json`) and `tarnwick.estimate(FILE, ...)` in this
   interpreter. Prints the median elapsed seconds of each (for the command line the whole process, start
   to exit; for Python the call), the median CPU seconds the runs report, and the ratios.
2. Converting a networkx graph of 100,000 edges (random, 50,000 nodes, a q per edge) into the library's
   network: the median seconds of the conversion alone, and of a whole call (exact on two neighbours'
   terminals would be trivial, so a 10-sample estimate).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py [--binary build/tarnwick] [--rounds 7]
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import time

import networkx as nx
import numpy as np

import tarnwick
from tarnwick._input import network_of

ROOT = pathlib.Path(__file__).resolve().parents[1]


def cli_run(binary, problem, samples, seed):
    start = time.perf_counter()
    out = subprocess.run([binary, "--problem", problem, "--algorithm", "1", "--N", str(samples), "--seed", str(seed),
                          "--output", "json"], check=True, capture_output=True, text=True).stdout
    return time.perf_counter() - start, json.loads(out)


def python_run(problem, samples, seed):
    start = time.perf_counter()
    r = tarnwick.estimate(problem, samples=samples, seed=seed)
    return time.perf_counter() - start, r.to_dict()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=str(ROOT / "build" / "tarnwick"))
    parser.add_argument("--problem", default=str(ROOT / "bench" / "networks" / "grid30x30-q1e-3.txt"))
    parser.add_argument("--samples", type=int, default=3000)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    cli_wall, cli_cpu, py_wall, py_cpu = [], [], [], []
    for seed in range(args.rounds):
        w, record = cli_run(args.binary, args.problem, args.samples, seed)
        cli_wall.append(w)
        cli_cpu.append(record["cpu_seconds"])
        w, record_py = python_run(args.problem, args.samples, seed)
        py_wall.append(w)
        py_cpu.append(record_py["cpu_seconds"])
        assert record_py["estimate"] == record["estimate"], "the same seed must give the same numbers"
    med = statistics.median
    print("%s, Turnip, N %d, %d rounds alternating (medians)" % (pathlib.Path(args.problem).name, args.samples,
                                                                  args.rounds))
    print("  %-34s %10s %10s" % ("", "elapsed s", "CPU s"))
    print("  %-34s %10.4f %10.4f" % ("command line (whole process)", med(cli_wall), med(cli_cpu)))
    print("  %-34s %10.4f %10.4f" % ("tarnwick.estimate (the call)", med(py_wall), med(py_cpu)))
    print("  %-34s %10.4f %10.4f" % ("ratio Python / command line", med(py_wall) / med(cli_wall),
                                      med(py_cpu) / med(cli_cpu)))

    g = nx.gnm_random_graph(50_000, 100_000, seed=1)
    rng = np.random.default_rng(1)
    for (_, _, data), q in zip(g.edges(data=True), rng.uniform(1e-4, 1e-2, g.number_of_edges())):
        data["q"] = float(q)
    convert, convert_cpu, whole = [], [], []
    for _ in range(args.rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        network_of(g, [0, 1])
        convert.append(time.perf_counter() - start)
        convert_cpu.append(time.process_time() - start_cpu)
        start = time.perf_counter()
        tarnwick.estimate(g, [0, 1], samples=10, seed=1)
        whole.append(time.perf_counter() - start)
    print("networkx graph of %d nodes and %d edges (medians of %d)" % (g.number_of_nodes(), g.number_of_edges(),
                                                                     args.rounds))
    print("  conversion to the library's network %8.3f s elapsed, %.3f s CPU" % (med(convert), med(convert_cpu)))
    print("  tarnwick.estimate(samples=10), all  %8.3f s elapsed" % med(whole))


if __name__ == "__main__":
    main()
