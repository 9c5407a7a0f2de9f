#!/usr/bin/python3
"""Efficiency of generalized splitting beside the Turnip with and without the small-cut variate, side by
side in one run: WNRV = (relative error in %)^2 x CPU seconds, the median over a few rounds of
time-limited runs of the built command line, and each estimator's median divided by generalized
splitting's (above 1: generalized splitting needs that many times less CPU for the same relative error).

    bench/splitting_wnrv.py [--tarnwick build/tarnwick] [--rounds 3] [--timelim 5] [--B 100] [--rho 0.1]

The networks: the 100 x 100 grid with terminals at opposite corners at q = 0.1 and 0.2 (written to a
temporary file), and GEANT 2011 (Topology Zoo) between PT and FI at q = 0.05, where the unreliability is
about 1e-2. The rounds take the estimators in turn, so that all see the same machine load; the pilot of
generalized splitting and the variate's set-up are part of their CPU seconds. Run it alone (nice), not
beside a build: about rounds x 9 x timelim seconds.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, HERE)
from splitting_coverage import grid_file  # noqa: E402


def record(tarnwick, arguments):
    out = subprocess.run([tarnwick] + arguments + ["--output", "json", "--no-progress"], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out.splitlines()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarnwick", default=os.path.join(ROOT, "build", "tarnwick"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--timelim", type=float, default=5.0)
    parser.add_argument("--B", type=int, default=100)
    parser.add_argument("--rho", type=float, default=0.1)
    options = parser.parse_args()
    splitting = "generalized splitting B=%d rho=%g" % (options.B, options.rho)
    estimators = [
        (splitting, ["--algorithm", "3", "--B", str(options.B), "--rho", str(options.rho)]),
        ("Turnip with the cut variate", ["--algorithm", "1", "--cut-variate"]),
        ("Turnip", ["--algorithm", "1", "--no-cut-variate"]),
    ]
    with tempfile.TemporaryDirectory() as directory:
        networks = []
        for q in (0.1, 0.2):
            path = grid_file(100, q, directory)
            os.rename(path, path + ".%g" % q)
            networks.append(("100x100 grid corners q=%g" % q, ["--problem", path + ".%g" % q]))
        networks.append(("GEANT 2011 PT-FI q=0.05",
                         ["--problem", os.path.join(ROOT, "tests", "data", "topology-zoo", "Geant2011.graphml"),
                          "--terminals", "PT,FI", "--q", "0.05"]))
        print("timelim %g s, %d rounds; median WNRV (RE%%^2 x CPU s), median estimate, median estimates or samples"
              % (options.timelim, options.rounds))
        print("network | estimator | WNRV | WNRV / generalized splitting's | estimate | RE % | samples")
        for name, problem in networks:
            runs = {label: [] for label, _ in estimators}
            for seed in range(1, options.rounds + 1):
                for label, arguments in estimators:
                    runs[label].append(record(options.tarnwick, problem + arguments + [
                        "--timelim", str(options.timelim), "--seed", str(seed)]))
            medians = {label: statistics.median(r["work_normalised_relative_variance"] for r in rs)
                       for label, rs in runs.items()}
            for label, rs in runs.items():
                print("%s | %s | %.3g | %.3g | %.6g | %.3g | %d" % (
                    name, label, medians[label], medians[label] / medians[splitting],
                    statistics.median(r["estimate"] for r in rs),
                    statistics.median(r["relative_error_percent"] for r in rs),
                    statistics.median(r["samples"] for r in rs)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
