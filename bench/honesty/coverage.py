#!/usr/bin/env python3
"""Coverage of the 95 % interval and the rate of the "interval may be too narrow" warning, over seeds.

    coverage.py BINARY STUDY [--seeds N] [--jobs J] [--networks a,b]

STUDY is "fixed" (N = 2000 samples per run: how often the checks fail, and the coverage) or
"target5"/"target2" (runs stopped by --target-relerr 5 or 2: the coverage of the stopped runs'
intervals). Exact values come from the binary's own exact evaluator. Run from the project root, with
Debian's /usr/bin/python3. Slow (minutes): kept out of the test suite.
"""
import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# name -> (problem file, extra options)
NETWORKS = {
    "bridge": ("examples/bridge.txt", []),
    "dodecahedron": ("bench/networks/dodecahedron-q1e-3.txt", []),
    "grid4x4": ("tests/data/golden/grid4x4.txt", []),
    "heavy": (os.path.join(HERE, "heavy.txt"), ["--no-reduce"]),
    "heavy-small": (os.path.join(HERE, "heavy-small.txt"), ["--no-reduce"]),
}


def exact_value(binary, problem):
    out = subprocess.run([binary, "--problem", problem, "--exact", "--output", "json"], capture_output=True,
                         text=True, check=True).stdout
    return json.loads(out.splitlines()[-1])["estimate"]


def one_run(args):
    binary, problem, extra, study, seed = args
    cmd = [binary, "--problem", problem, "--algorithm", "1", "--seed", str(seed), "--output", "json",
           "--no-progress"] + extra
    if study == "fixed":
        cmd += ["--N", "2000"]
    else:
        cmd += ["--target-relerr", study[len("target"):]]
    done = subprocess.run(cmd, capture_output=True, text=True, check=True)
    record = json.loads(done.stdout.splitlines()[-1])
    record["warned"] = "may be too narrow" in done.stderr
    return record


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("study", choices=["fixed", "target5", "target2"])
    parser.add_argument("--seeds", type=int, default=500)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--networks", default=",".join(NETWORKS))
    options = parser.parse_args()
    print("network  exact  runs  coverage  warned  median_samples  median_relerr%")
    for name in options.networks.split(","):
        problem, extra = NETWORKS[name]
        exact = exact_value(options.binary, problem)
        work = [(options.binary, problem, extra, options.study, seed) for seed in range(1, options.seeds + 1)]
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            records = list(pool.map(one_run, work))
        covered = sum(1 for r in records
                      if r["ci95_low"] is not None and r["ci95_low"] <= exact <= r["ci95_high"])
        warned = sum(1 for r in records if r["warned"])
        samples = statistics.median(r["samples"] for r in records)
        relerr = statistics.median(r["relative_error_percent"] or 0.0 for r in records)
        print(f"{name}  {exact:.6g}  {len(records)}  {covered / len(records):.3f}  {warned / len(records):.3f}  "
              f"{samples:.0f}  {relerr:.3g}", flush=True)


if __name__ == "__main__":
    main()
