#!/usr/bin/python3
"""Coverage of generalized splitting's 95 % interval: the command line run with seeds 1..S on three
networks, each interval [ci95_low, ci95_high] compared with the exact unreliability (from --exact), and
the z-value of the pooled mean of all seeds.

    bench/splitting_coverage.py [--tarnwick build/tarnwick] [--seeds 200] [--N 100] [--B 100] [--rho 0.1]

The three networks: the bridge example, the dodecahedron example with q = 1e-3, and a 10 x 10 grid with
q = 0.1 and terminals at opposite corners (written to a temporary file). A coverage between 0.93 and
0.97 over 200 seeds is what a correct 95 % interval gives (the binomial standard error is 0.015).
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def grid_file(side, q, directory):
    path = os.path.join(directory, "grid%d.txt" % side)
    with open(path, "w") as f:
        f.write("T 1 %d\n" % (side * side))
        for r in range(side):
            for c in range(side):
                v = r * side + c + 1
                if c + 1 < side:
                    f.write("e %d %d %r\n" % (v, v + 1, 1.0 - q))
                if r + 1 < side:
                    f.write("e %d %d %r\n" % (v, v + side, 1.0 - q))
    return path


def run(tarnwick, arguments):
    out = subprocess.run([tarnwick] + arguments, check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarnwick", default=os.path.join(HERE, "..", "build", "tarnwick"))
    parser.add_argument("--seeds", type=int, default=200)
    parser.add_argument("--N", type=int, default=100)
    parser.add_argument("--B", type=int, default=100)
    parser.add_argument("--rho", type=float, default=0.1)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as directory:
        networks = [
            ("bridge", [os.path.join(EXAMPLES, "bridge.txt")]),
            ("dodecahedron q=1e-3", [os.path.join(EXAMPLES, "dodecahedron.txt"), "--q", "0.001"]),
            ("10x10 grid q=0.1", [grid_file(10, 0.1, directory)]),
        ]
        print("network | exact | seeds | coverage | mean relative error % | pooled z")
        for name, problem in networks:
            exact = run(options.tarnwick, ["--problem"] + problem + ["--exact", "--output", "json"])[0]["estimate"]
            covered = 0
            estimates, errors = [], []
            for seed in range(1, options.seeds + 1):
                record = run(options.tarnwick, ["--problem"] + problem + [
                    "--algorithm", "3", "--N", str(options.N), "--B", str(options.B), "--rho", str(options.rho),
                    "--seed", str(seed), "--output", "json"])[0]
                covered += record["ci95_low"] <= exact <= record["ci95_high"]
                estimates.append(record["estimate"])
                errors.append(record["relative_error_percent"])
            n = len(estimates)
            mean = sum(estimates) / n
            spread = math.sqrt(sum((x - mean) ** 2 for x in estimates) / (n - 1))
            z = (mean - exact) / (spread / math.sqrt(n))
            print("%s | %.6g | %d | %.3f | %.2f | %+.2f" % (name, exact, n, covered / n, sum(errors) / n, z))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
