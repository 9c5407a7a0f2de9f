#!/usr/bin/env python3
"""A curve of 20 q values from Python: one tarnwick.curve call against 20 separate exact() and 20
separate estimate() calls, CPU seconds of this process side by side in one run (medians of --repeat
runs), and the curve's numbers against the command line's --q-range for the same seed.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_curve.py [--network Geant2011.graphml]
        [--terminals PT,FI] [--samples 2000] [--repeat 5] [--binary build/tarnwick]
"""

import argparse
import json
import math
import pathlib
import statistics
import subprocess
import time

import tarnwick

ROOT = pathlib.Path(__file__).resolve().parents[1]


def q_range(low, high, count):
    """The values of --q-range LOW:HIGH:COUNT, as the command line spaces them (log-even, ends exact)."""
    a, b = math.log(low), math.log(high)
    return [low] + [math.exp(a + (b - a) * t / (count - 1)) for t in range(1, count - 1)] + [high]


def cpu(call):
    start = time.process_time()
    value = call()
    return time.process_time() - start, value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--network", default=str(ROOT / "tests" / "data" / "topology-zoo" / "Geant2011.graphml"))
    parser.add_argument("--terminals", default="PT,FI")
    parser.add_argument("--edge-q", type=float, default=1e-3)
    parser.add_argument("--samples", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--binary", default=str(ROOT / "build" / "tarnwick"))
    args = parser.parse_args()

    qs = q_range(1e-5, 0.3, 20)
    net, terms, n, seed = args.network, args.terminals, args.samples, args.seed
    runs = {
        "exact: one curve call": lambda: tarnwick.curve(net, terms, q=qs, exact=True),
        "exact: 20 exact() calls": lambda: [tarnwick.exact(net, terms, q=q) for q in qs],
        "estimated: one curve call": lambda: tarnwick.curve(net, terms, q=qs, samples=n, seed=seed,
                                                             edge_q=args.edge_q),
        "estimated: 20 estimate() calls": lambda: [tarnwick.estimate(net, terms, q=q, samples=n, seed=seed)
                                                   for q in qs],
        "estimated: 20 estimate(reduce=False) calls": lambda: [
            tarnwick.estimate(net, terms, q=q, samples=n, seed=seed, reduce=False) for q in qs],
    }
    times = {name: [] for name in runs}
    values = {}
    # Interleaved, so that the machine's load falls on every kind alike.
    for _ in range(args.repeat):
        for name, call in runs.items():
            seconds, values[name] = cpu(call)
            times[name].append(seconds)
    median = {name: statistics.median(t) for name, t in times.items()}
    print("%s, terminals %s, 20 values of q from 1e-5 to 0.3, %d samples; median CPU seconds of %d runs"
          % (pathlib.Path(net).name, terms, n, args.repeat))
    for kind in ("exact", "estimated"):
        one = median["%s: one curve call" % kind]
        for name in runs:
            if name.startswith(kind):
                print("  %-44s %9.4f s   ratio to the curve %6.2f" % (name, median[name], median[name] / one))

    # Relative errors of the estimated curve's points and of the separate estimates (%), and how far each
    # is from the exact value in standard errors.
    exact = values["exact: one curve call"].estimate
    curve = values["estimated: one curve call"]
    separate = values["estimated: 20 estimate() calls"]
    unreduced = values["estimated: 20 estimate(reduce=False) calls"]
    # Efficiency of the whole curve: (median relative error in %)^2 x CPU seconds of all 20 points.
    for name, errors in [("estimated: one curve call", curve.relative_error_percent),
                         ("estimated: 20 estimate() calls", [r.relative_error_percent for r in separate]),
                         ("estimated: 20 estimate(reduce=False) calls", [r.relative_error_percent for r in unreduced])]:
        error = statistics.median(errors)
        print("  %-44s median relative error %6.2f %%, WNRV of the curve %8.3f" % (name, error,
                                                                                  error ** 2 * median[name]))
    z_curve = [(e - x) / s for e, x, s in zip(curve.estimate, exact, curve.standard_error)]
    z_separate = [(r.estimate - x) / r.standard_error for r, x in zip(separate, exact)]
    print("  largest |z| against the exact curve: curve %.2f, separate estimates %.2f" % (
        max(map(abs, z_curve)), max(map(abs, z_separate))))

    # The command line's --q-range with the same seed: the same numbers.
    done = subprocess.run([args.binary, "--problem", net, "--q", repr(args.edge_q), "--terminals", terms,
                           "--algorithm", "1", "--N", str(n), "--seed", str(seed), "--q-range", "1e-5:0.3:20",
                           "--output", "json"], capture_output=True, text=True, check=True)
    records = [json.loads(line) for line in done.stdout.splitlines()]
    same = all(row[k] == rec[k] for row, rec in zip(curve.rows(), records)
               for k in ("q", "estimate", "standard_error", "ci95_low", "ci95_high", "samples"))
    print("  --q-range with seed %d: %d rows, estimates and errors %s" % (
        seed, len(records), "identical" if same and len(records) == 20 else "DIFFERENT"))


if __name__ == "__main__":
    main()
