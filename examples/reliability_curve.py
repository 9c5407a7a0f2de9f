#!/usr/bin/env python3
"""Unreliability of a real network against the failure probability of its links.

Takes GEANT 2011 from the Internet Topology Zoo, with two distant cities (Portugal and Finland) as
terminals, and computes its unreliability at every failure probability q of the links from 1e-6 to 1e-1
twice, each in one call: exactly (one pass of the frontier program for every q) and estimated (one set
of Lomonosov's Turnip birth orders for every q). Saves a log-log plot of both, the estimates with their
95 % intervals, to the file given.

    /usr/bin/python3 examples/reliability_curve.py geant-curve.png [--samples 20000] [--seed 1]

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
    parser.add_argument("output", help="the picture to write (PNG, PDF or SVG, by its extension)")
    parser.add_argument("--samples", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    # The Topology Zoo gives no failure probabilities: every link follows the curve's q.
    qs = np.logspace(-1, -6, 11)
    exact = tarnwick.curve(NETWORK, TERMINALS, q=qs, exact=True)
    estimated = tarnwick.curve(NETWORK, TERMINALS, q=qs, samples=args.samples, seed=args.seed)
    print("%s, terminals %s: exact in %.2f s, %d samples in %.2f s (CPU)" % (
        NETWORK.name, " and ".join(TERMINALS), exact.cpu_seconds, estimated.samples, estimated.cpu_seconds))
    print("%10s %24s %24s %10s" % ("q", "exact U", "estimated U", "rel. err."))
    for q, u, r, e in zip(qs, exact.estimate, estimated.estimate, estimated.relative_error_percent):
        print("%10.1e %24.17g %24.17g %9.3f%%" % (q, u, r, e))

    fig, ax = plt.subplots(figsize=(6.4, 4.4), dpi=80)
    ax.plot(qs, exact.estimate, "k--", linewidth=1, label="exact")
    ax.errorbar(qs, estimated.estimate,
                yerr=[estimated.estimate - estimated.ci95_low, estimated.ci95_high - estimated.estimate],
                fmt="o", markersize=4, capsize=3, color="tab:blue",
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
