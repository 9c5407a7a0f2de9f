#!/usr/bin/python3
"""Efficiency of generalized splitting beside the other estimators, side by side in one run.

    bench/splitting_wnrv.py [--tarnwick build/tarnwick] [--rounds 3] [--timelim 3] [--B 100] [--rho 0.1]
                            [--st-B B] [--variate-N N] [--networks KEY,KEY,...] [--list]

For every network of the table below and every estimator (generalized splitting, the Turnip with the
small-cut variate, the plain Turnip, Split-Turnip) the built command line runs time-limited, with seeds
1..rounds; the rounds take the estimators in turn, so that all see the same machine load. Printed per
network and estimator: the median WNRV = (relative error in %)^2 x CPU seconds, its ratio to generalized
splitting's (above 1: generalized splitting needs that many times less CPU for the same relative error),
the rounds' estimates pooled, the median relative error and the median count of samples or estimates. The
pilot of generalized splitting and the variate's set-up are part of their CPU seconds.

Each pooled estimate (the mean of the rounds' estimates, its standard error sqrt(sum se_i^2) / rounds) is
then checked against the exact value (`--exact`, on the networks narrow enough for it) and against every
other estimator's: a z beyond 4 in absolute value is flagged with the command line of one of its runs.
A summary table of the WNRV ratios ends the output (U there: the exact value, else the pooled estimate with
the smallest standard error, marked "est.").

Split-Turnip's budget B: 100 on the small networks, 10 on the grids, where one estimate of 100
trajectories costs 0.25 s (30 x 30) to 5 s (100 x 100), so a run of a few seconds would hold too few
estimates to give a relative error (its WNRV hardly depends on B where it has enough: on the dodecahedron
at q = 1e-3 B = 10, 100, 1000 measured 1.0e-4, 1.2e-4, 1.5e-4). `--st-B` sets one B for all.

`--variate-N N` adds a fifth estimator, the variate run with `--N N` beside the time limit: a time-limited
run sizes the variate's set-up to the smaller of its N (1000 unless given) and the samples the limit
holds, so without --N the set-up is planned for 1000 samples (on the dodecahedron all-terminal at q = 1e-3
it then finds no family at all: WNRV 3e-6, against 1e-15 with --N 100000000).

Run time: about rounds x 4 x timelim seconds per network, three times that on the 100 x 100 grids (their
runs take 3 x timelim), plus the exact values (under a second each; the grids have none: the 30 x 30 grid's
took more than a minute and 1.3 GB without an answer): with the defaults 16 minutes of wall time (12 CPU
minutes) for all 14 networks. Run it alone (nice), not beside a build.

Left out: the 100 x 100 grid all-terminal at q = 0.2, where U = 1 - 2e-9 (some node is isolated almost
surely): every estimator's relative error of U is below 1e-7 % and generalized splitting's population is
entirely above 1 (relative error 0), so the WNRV compares nothing; the rare event there is the
reliability, which generalized splitting (the score above 1) does not target.
"""

import argparse
import collections
import csv
import io
import json
import math
import os
import shlex
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
EXAMPLES = os.path.join(ROOT, "examples")
ZOO = os.path.join(ROOT, "tests", "data", "topology-zoo")
sys.path.insert(0, HERE)
from splitting_coverage import grid_file  # noqa: E402

# key, description, problem ("dodecahedron", "grid30", "grid100" or a Topology Zoo file), q, all-terminal,
# exact feasible, Split-Turnip's B, time-limit factor. The Topology Zoo networks take their two most
# distant nodes (hop count) as terminals, q chosen so that U is 1e-3 to 1e-2.
Network = collections.namedtuple("Network", "key name problem q all_terminal exact st_B time_factor")
NETWORKS = [
    Network("dodeca-0.1", "dodecahedron q=0.1", "dodecahedron", 0.1, False, True, 100, 1),
    Network("dodeca-1e-3", "dodecahedron q=1e-3", "dodecahedron", 1e-3, False, True, 100, 1),
    Network("dodeca-all-0.1", "dodecahedron all-terminal q=0.1", "dodecahedron", 0.1, True, True, 100, 1),
    Network("dodeca-all-1e-3", "dodecahedron all-terminal q=1e-3", "dodecahedron", 1e-3, True, True, 100, 1),
    Network("grid30-0.1", "30x30 grid corners q=0.1", "grid30", 0.1, False, False, 10, 1),
    Network("grid30-1e-3", "30x30 grid corners q=1e-3", "grid30", 1e-3, False, False, 10, 1),
    Network("grid30-all-0.1", "30x30 grid all-terminal q=0.1", "grid30", 0.1, True, False, 10, 1),
    Network("grid30-all-1e-3", "30x30 grid all-terminal q=1e-3", "grid30", 1e-3, True, False, 10, 1),
    Network("grid100-0.1", "100x100 grid corners q=0.1", "grid100", 0.1, False, False, 10, 3),
    Network("grid100-0.2", "100x100 grid corners q=0.2", "grid100", 0.2, False, False, 10, 3),
    Network("grid100-all-0.1", "100x100 grid all-terminal q=0.1", "grid100", 0.1, True, False, 10, 3),
    Network("geant", "GEANT 2011 q=3e-3", "Geant2011.graphml", 3e-3, False, True, 100, 1),
    Network("surfnet", "Surfnet q=0.01", "Surfnet.graphml", 0.01, False, True, 100, 1),
    Network("cogentco", "Cogentco q=1e-3", "Cogentco.graphml", 1e-3, False, True, 100, 1),
]
SPLITTING = "generalized splitting"


def run(tarnwick, arguments):
    """The first JSON record of a run (warnings on standard error are left out)."""
    out = subprocess.run([tarnwick] + arguments + ["--output", "json", "--no-progress"], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return json.loads(out.splitlines()[0])


def most_distant(tarnwick, path):
    """The names of the two nodes farthest apart in hops (the first such pair in node order), from the
    network as the command line reads it (own format written by --convert-to)."""
    out = subprocess.run([tarnwick, "--problem", path, "--all-terminal", "--q", "0.5", "--convert-to",
                          "tarnwick"], check=True, stdout=subprocess.PIPE, text=True).stdout
    names, neighbours = {}, collections.defaultdict(set)
    for line in out.splitlines():
        fields = line.split()
        if line.startswith("c node "):
            names[int(fields[2])] = json.loads(line.split(" ", 3)[3])
        elif fields and fields[0] == "e" and fields[1] != fields[2]:
            neighbours[int(fields[1])].add(int(fields[2]))
            neighbours[int(fields[2])].add(int(fields[1]))
    best = (-1, None, None)
    for source in sorted(neighbours):
        distance, queue = {source: 0}, collections.deque([source])
        while queue:
            u = queue.popleft()
            for v in neighbours[u]:
                if v not in distance:
                    distance[v] = distance[u] + 1
                    queue.append(v)
        for target in sorted(distance):
            if distance[target] > best[0]:
                best = (distance[target], source, target)
    return names[best[1]], names[best[2]], best[0]


def terminal_list(names):
    """--terminals takes a CSV row: a name holding a comma or a quote goes in double quotes."""
    text = io.StringIO()
    csv.writer(text, lineterminator="").writerow(names)
    return text.getvalue()


def problem_arguments(tarnwick, network, directory):
    if network.problem == "dodecahedron":
        arguments, name = ["--problem", os.path.join(EXAMPLES, "dodecahedron.txt")], network.name
    elif network.problem.startswith("grid"):
        side = int(network.problem[4:])
        path = os.path.join(directory, "grid%d.txt" % side)
        if not os.path.exists(path):
            grid_file(side, 0.5, directory)
        arguments, name = ["--problem", path], network.name
    else:
        path = os.path.join(ZOO, network.problem)
        first, second, hops = most_distant(tarnwick, path)
        arguments = ["--problem", path, "--terminals", terminal_list([first, second])]
        name = "%s %s-%s (%d hops)" % (network.name, first, second, hops)
    arguments += ["--q", repr(network.q)]
    if network.all_terminal:
        arguments.append("--all-terminal")
    return arguments, name


def pooled(records):
    """Rounds that took no estimate at all (a time limit shorter than one) are left out."""
    records = [r for r in records if r["estimate"] is not None]
    if not records:
        return None, None
    estimates = [r["estimate"] for r in records]
    errors = [r["standard_error"] for r in records]
    if any(e is None for e in errors):
        return statistics.mean(estimates), None
    return statistics.mean(estimates), math.sqrt(sum(e * e for e in errors)) / len(records)


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def text(value, form="%.3g"):
    return "-" if value is None else form % value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarnwick", default=os.path.join(ROOT, "build", "tarnwick"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--timelim", type=float, default=3.0)
    parser.add_argument("--B", type=int, default=100, help="generalized splitting's population")
    parser.add_argument("--rho", type=float, default=0.1)
    parser.add_argument("--st-B", type=int, help="Split-Turnip's budget on every network (default: per network)")
    parser.add_argument("--variate-N", type=int,
                        help="also run the variate with --N this (its set-up is sized to the smaller of N, "
                             "1000 unless given, and the samples the time limit holds)")
    parser.add_argument("--networks", help="comma-separated keys of the networks to run (default: all)")
    parser.add_argument("--list", action="store_true", help="list the networks' keys and stop")
    options = parser.parse_args()
    if options.list:
        for network in NETWORKS:
            print("%s | %s" % (network.key, network.name))
        return
    selected = NETWORKS
    if options.networks:
        keys = options.networks.split(",")
        unknown = [k for k in keys if k not in {n.key for n in NETWORKS}]
        if unknown:
            parser.error("unknown network(s) %s; --list lists them" % ",".join(unknown))
        selected = [n for n in NETWORKS if n.key in keys]

    print("timelim %g s (x3 on the 100 x 100 grids), %d rounds; medians over the rounds"
          % (options.timelim, options.rounds))
    print("network | estimator | WNRV | WNRV / generalized splitting's | pooled estimate | z to exact | RE % | samples")
    summary, flags = [], []
    with tempfile.TemporaryDirectory() as directory:
        for network in selected:
            problem, name = problem_arguments(options.tarnwick, network, directory)
            st_B = options.st_B or network.st_B
            estimators = [
                (SPLITTING, ["--algorithm", "3", "--B", str(options.B), "--rho", repr(options.rho)]),
                ("Turnip + cut variate", ["--algorithm", "1", "--cut-variate"]),
                ("Turnip", ["--algorithm", "1", "--no-cut-variate"]),
                ("Split-Turnip B=%d" % st_B, ["--algorithm", "2", "--B", str(st_B)]),
            ]
            if options.variate_N:
                estimators.append(("Turnip + cut variate N=%d" % options.variate_N,
                                   ["--algorithm", "1", "--cut-variate", "--N", str(options.variate_N)]))
            exact = run(options.tarnwick, problem + ["--exact"])["estimate"] if network.exact else None
            timelim = options.timelim * network.time_factor
            runs = {label: [] for label, _ in estimators}
            lines = {}
            for seed in range(1, options.rounds + 1):
                for label, arguments in estimators:
                    line = problem + arguments + ["--timelim", repr(timelim), "--seed", str(seed)]
                    lines[label] = line
                    runs[label].append(run(options.tarnwick, line))
            wnrv = {label: median_or_none(r["work_normalised_relative_variance"] for r in rs)
                    for label, rs in runs.items()}
            pools = {label: pooled(rs) for label, rs in runs.items()}
            ratios = {}
            for label, rs in runs.items():
                ratio = None
                if wnrv[label] is not None and wnrv[SPLITTING]:
                    ratio = wnrv[label] / wnrv[SPLITTING]
                ratios[label] = ratio
                mean, se = pools[label]
                z = None
                if exact is not None and se:
                    z = (mean - exact) / se
                    if abs(z) > 4:
                        flags.append("%s: %s %.6g, exact %.6g, z %+.1f: %s" % (
                            name, label, mean, exact, z, shlex.join([options.tarnwick] + lines[label])))
                print("%s | %s | %s | %s | %s +- %s | %s | %s | %d" % (
                    name, label, text(wnrv[label]), text(ratio), text(mean, "%.6g"), text(se), text(z, "%+.2f"),
                    text(median_or_none(r["relative_error_percent"] for r in rs)),
                    statistics.median(r["samples"] for r in rs)))
            labels = list(runs)
            for i, first in enumerate(labels):
                for second in labels[i + 1:]:
                    (a, sa), (b, sb) = pools[first], pools[second]
                    spread = math.hypot(sa or 0.0, sb or 0.0)
                    if a is not None and b is not None and spread > 0 and abs(a - b) / spread > 4:
                        flags.append("%s: %s %.6g +- %.2g against %s %.6g +- %.2g (z %+.1f): %s" % (
                            name, first, a, sa or 0.0, second, b, sb or 0.0, (a - b) / spread,
                            shlex.join([options.tarnwick] + lines[second])))
            # Without an exact value, U is shown as the pooled estimate with the smallest standard error.
            best = min((p for p in pools.values() if p[0] is not None),
                       key=lambda p: math.inf if p[1] is None else p[1])
            summary.append((name, exact if exact is not None else best[0], exact is not None,
                            wnrv[SPLITTING], [ratios[label] for label in labels[1:]]))
            sys.stdout.flush()

    print("\nWNRV of generalized splitting B=%d rho=%g, and each other estimator's WNRV divided by it" % (
        options.B, options.rho))
    columns = ["Turnip + variate", "Turnip", "Split-Turnip"] + (["variate N=%d" % options.variate_N]
                                                                 if options.variate_N else [])
    print("| network | U | GS | %s |" % " | ".join(columns))
    print("|---|---|---|%s" % ("---|" * len(columns)))
    for name, u, is_exact, gs, ratios in summary:
        print("| %s | %s%s | %s | %s |" % (name, text(u), "" if is_exact else " (est.)", text(gs),
                                           " | ".join(text(r) for r in ratios)))
    print("\nDisagreements beyond 4 standard errors: %s" % ("none" if not flags else len(flags)))
    for flag in flags:
        print("  " + flag)


if __name__ == "__main__":
    main()
