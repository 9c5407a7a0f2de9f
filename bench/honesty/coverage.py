#!/usr/bin/env python3
"""Coverage of the 95 % interval and the rate of the "interval may be too narrow" warning, over seeds.

    coverage.py BINARY STUDY [--seeds N] [--jobs J] [--networks a,b] [--algorithm 1|2] [--N n,n] [--cap n]

STUDY is
  "fixed"    runs of --N samples (default 2000; several sizes with --N 200,1000,10000): per network and
             size, how often the checks warn and how often the interval covers. On the benign networks
             the warning is a false alarm; on heavy-nr (the heavy-tailed network sampled as read) it is a
             detection.
  "target5", "target2"
             runs stopped by --target-relerr 5 or 2 (or by the cap, --N, given with --cap): the coverage
             of the stopped runs' intervals, and how often a run that does not cover carries the warning
             (miss_warned).
"warned_any_count" is the verdict of the same figures judged at any sample count, as the checks did
before they needed 1000 samples (200 estimates): the false-alarm rate before and after, side by side.
Exact values come from the binary's own exact evaluator. Run from the project root, with Debian's
/usr/bin/python3. Slow (minutes): kept out of the test suite.
"""
import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ZOO = "tests/data/topology-zoo"

# name -> (problem file, extra options); the benign networks first, then the heavy one as prepared and
# as read.
NETWORKS = {
    "bridge": ("examples/bridge.txt", []),
    "dodecahedron": ("bench/networks/dodecahedron-q1e-3.txt", []),
    "grid4x4": ("tests/data/golden/grid4x4.txt", []),
    "geant": (f"{ZOO}/Geant2011.graphml", ["--q", "1e-3", "--terminals", "PT,FI"]),
    "abilene": (f"{ZOO}/Abilene.graphml", ["--q", "0.01", "--terminals", "New York,Sunnyvale"]),
    "heavy": (os.path.join(HERE, "heavy.txt"), []),
    "heavy-nr": (os.path.join(HERE, "heavy.txt"), ["--no-reduce"]),
    "heavy-small-nr": (os.path.join(HERE, "heavy-small.txt"), ["--no-reduce"]),
    # The cells where the small-cut variate's samples are most skewed: corner terminals on grids, GEANT
    # at two q, the dodecahedron at q = 0.1.
    "grid12-q1e-3": ("grid:12", ["--q", "1e-3"]),
    "grid12-q1e-2": ("grid:12", ["--q", "1e-2"]),
    "grid8-q0.1": ("grid:8", ["--q", "0.1"]),
    "dodecahedron-q0.1": ("examples/dodecahedron.txt", ["--q", "0.1"]),
    "geant-q1e-2": (f"{ZOO}/Geant2011.graphml", ["--q", "1e-2", "--terminals", "PT,FI"]),
}
# The Topology Zoo networks with terminals at two most distant nodes, at three q each ("kdl-q1e-3").
ZOO_FAR = {
    "cogentco": ("Cogentco", "Mexico City,Tallinn"),
    "geant-far": ("Geant2011", "MD,IE"),
    "kdl": ("Kdl", "Ironwood,Flatonia"),
    "surfnet": ("Surfnet", "Vlissingen,Emmen"),
    "uscarrier": ("UsCarrier", "Fort Myers,Carlisle"),
}
for _short, (_name, _terminals) in ZOO_FAR.items():
    for _q in ("1e-3", "1e-2", "0.1"):
        NETWORKS[f"{_short}-q{_q}"] = (f"{ZOO}/{_name}.graphml", ["--q", _q] + (["--terminals", _terminals] if _terminals else []))
GRID_FOLDER = tempfile.mkdtemp(prefix="tarnwick-coverage-")


def problem_file(problem):
    """A "grid:SIDE" problem is written once: the SIDE x SIDE grid with terminals at opposite corners
    (every edge's p is replaced by --q)."""
    if not problem.startswith("grid:"):
        return problem
    side = int(problem[len("grid:"):])
    path = os.path.join(GRID_FOLDER, f"grid{side}.txt")
    if not os.path.exists(path):
        node = lambda r, c: r * side + c + 1
        with open(path, "w") as out:
            out.write(f"T 1 {side * side}\n")
            for r in range(side):
                for c in range(side):
                    if c + 1 < side:
                        out.write(f"e {node(r, c)} {node(r, c + 1)} 0.5\n")
                    if r + 1 < side:
                        out.write(f"e {node(r, c)} {node(r + 1, c)} 0.5\n")
    return path
DEFAULT = "bridge,dodecahedron,grid4x4,geant,abilene,heavy-nr"


def exact_value(binary, problem, extra):
    options = [o for o in extra if o != "--no-reduce"]
    out = subprocess.run([binary, "--problem", problem, "--exact", "--output", "json"] + options,
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out.splitlines()[-1])["estimate"]


def one_run(args):
    binary, problem, extra, algorithm, size, target, cap, seed = args
    cmd = [binary, "--problem", problem, "--algorithm", algorithm, "--seed", str(seed), "--output", "json",
           "--no-progress"] + extra
    if algorithm == "2":
        cmd += ["--B", "100"]
    # A target run stops at the target or at the cap (--N), whichever comes first.
    cmd += ["--N", str(size)] if size else ["--target-relerr", target] + (["--N", str(cap)] if cap else [])
    done = subprocess.run(cmd, capture_output=True, text=True, check=True)
    record = json.loads(done.stdout.splitlines()[-1])
    record["warned"] = "may be too narrow" in done.stderr
    record["too_few"] = "too few samples to judge" in done.stderr
    # The verdict the checks gave before they knew the count they need: the same figures, judged at
    # any count.
    vov, decay, unsampled = (record.get(k) for k in
                             ("variance_of_variance", "relative_error_decay_slope", "unsampled_ratio"))
    record["warned_any_count"] = ((vov is not None and vov >= 0.1) or (decay is not None and decay > -0.2)
                                  or (unsampled is not None and unsampled > 0.1))
    return record


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("study", choices=["fixed", "target5", "target2"])
    parser.add_argument("--seeds", type=int, default=500)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--networks", default=DEFAULT)
    parser.add_argument("--algorithm", default="1", choices=["1", "2"])
    parser.add_argument("--N", default="2000", help="sample sizes of the fixed study, comma-separated")
    parser.add_argument("--cap", type=int, default=0, help="the cap (--N) of a target run; 0: none")
    options = parser.parse_args()
    sizes = [int(n) for n in options.N.split(",")] if options.study == "fixed" else [0]
    target = options.study[len("target"):] if options.study != "fixed" else ""
    print("network  N  exact  runs  coverage  warned  too_few  warned_any_count  miss_warned  median_samples  "
          "median_relerr%")
    for name in options.networks.split(","):
        problem, extra = NETWORKS[name]
        problem = problem_file(problem)
        exact = exact_value(options.binary, problem, extra)
        for size in sizes:
            seeds = range(options.first_seed, options.first_seed + options.seeds)
            work = [(options.binary, problem, extra, options.algorithm, size, target, options.cap, s) for s in seeds]
            with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
                records = list(pool.map(one_run, work))
            covers = [r["ci95_low"] is not None and r["ci95_low"] <= exact <= r["ci95_high"] for r in records]
            runs = len(records)
            warned = sum(1 for r in records if r["warned"])
            too_few = sum(1 for r in records if r["too_few"])
            any_count = sum(1 for r in records if r["warned_any_count"])
            misses = [r for r, c in zip(records, covers) if not c]
            miss_warned = sum(1 for r in misses if r["warned"])
            samples = statistics.median(r["samples"] for r in records)
            relerr = statistics.median(r["relative_error_percent"] or 0.0 for r in records)
            print(f"{name}  {size or '-'}  {exact:.6g}  {runs}  {sum(covers) / runs:.3f}  {warned / runs:.3f}  "
                  f"{too_few / runs:.3f}  {any_count / runs:.3f}  {miss_warned}/{len(misses)}  {samples:.0f}  {relerr:.3g}", flush=True)


if __name__ == "__main__":
    main()
