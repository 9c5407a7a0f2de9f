#!/usr/bin/env python3
"""Unreliability of a real network against the failure probability of its links.

Reads GEANT 2011 from the Internet Topology Zoo, takes two distant cities (Portugal and Finland) as
terminals and, for a failure probability q of every link from 1e-1 down to 1e-6, computes the
unreliability exactly and estimates it with Lomonosov's Turnip; saves a log-log plot of both, the
estimates with their 95 % intervals.

    /usr/bin/python3 examples/reliability_curve.py [-o docs/reliability-curve-geant.png]

Needs the tarnwick package (a build's python/ folder on PYTHONPATH, or installed with pip) and
matplotlib (scripts/setup.sh --plot).
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tarnwick  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
NETWORK = ROOT / "tests" / "data" / "topology-zoo" / "Geant2011.graphml"
TERMINALS = ["PT", "FI"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default=str(ROOT / "docs" / "reliability-curve-geant.png"))
    parser.add_argument("--samples", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    # The Topology Zoo gives no failure probabilities: read with a placeholder, since every call below
    # gives its own q for all links anyway.
    graph = tarnwick.read(NETWORK, TERMINALS, q=0.5)
    print("%s: %d nodes, %d links; terminals %s" % (NETWORK.name, graph.number_of_nodes(),
                                                    graph.number_of_edges(), " and ".join(TERMINALS)))
    qs = np.logspace(-1, -6, 11)
    exact, estimates = [], []
    print("%10s %24s %24s %10s" % ("q", "exact U", "estimated U", "rel. err."))
    for q in qs:
        e = tarnwick.exact(graph, TERMINALS, q=q)
        r = tarnwick.estimate(graph, TERMINALS, q=q, samples=args.samples, seed=args.seed)
        exact.append(e.estimate)
        estimates.append(r)
        print("%10.1e %24.17g %24.17g %9.3f%%" % (q, e.estimate, r.estimate, r.relative_error_percent))

    fig, ax = plt.subplots(figsize=(6.4, 4.4), dpi=80)
    ax.plot(qs, exact, "k--", linewidth=1, label="exact")
    values = np.array([r.estimate for r in estimates])
    low = values - np.array([r.ci95_low for r in estimates])
    high = np.array([r.ci95_high for r in estimates]) - values
    ax.errorbar(qs, values, yerr=[low, high], fmt="o", markersize=4, capsize=3, color="tab:blue",
                label="Lomonosov's Turnip, %d samples, 95 %% interval" % args.samples)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("failure probability q of every link")
    ax.set_ylabel("unreliability U (PT and FI disconnected)")
    ax.set_title("GEANT 2011 (Topology Zoo): U against q")
    ax.grid(True, which="major", linewidth=0.3)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    fig.savefig(args.output)
    print("saved", args.output)


if __name__ == "__main__":
    main()
