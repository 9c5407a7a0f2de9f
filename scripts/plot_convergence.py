#!/usr/bin/python3
"""Convergence of tarnwick runs: the running estimate with its 95 % band against the samples taken.

    scripts/plot_convergence.py TRACE... -o convergence.png [--exact-value V] [--labels L...] [--title T]

Each TRACE is a file that `tarnwick --trace FILE` wrote (columns replication, samples, estimate,
relative_error_percent, ci_low, ci_high). One line per file, and per replication when a file holds
several; the band is the normal 95 % interval of the running estimate. The x axis is logarithmic, so
that the early, wide part of a run and its settled end are both readable; the exact value, when given,
is a horizontal line, which the bands should cover about 95 % of the time at any one sample count.

Needs matplotlib (Debian: python3-matplotlib, which `scripts/setup.sh --plot` installs); the drawing
uses the Agg backend and so needs no display.
"""

import argparse
import csv
import sys


def read_trace(path):
    """{replication: [(samples, estimate, ci_low, ci_high), ...]} in file order."""
    runs = {}
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        expected = {"replication", "samples", "estimate", "ci_low", "ci_high"}
        if reader.fieldnames is None or not expected <= set(reader.fieldnames):
            raise ValueError(f"{path}: not a tarnwick trace (expected the columns {', '.join(sorted(expected))})")
        for row in reader:
            def value(name):
                # An empty field is a value that does not exist (the interval of an estimate of 0 samples).
                return float(row[name]) if row[name] != "" else float("nan")
            runs.setdefault(int(row["replication"]), []).append(
                (int(row["samples"]), value("estimate"), value("ci_low"), value("ci_high")))
    return runs


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("traces", nargs="+", metavar="TRACE", help="CSV files written by tarnwick --trace")
    parser.add_argument("-o", "--output", required=True, help="picture to write (PNG, SVG or PDF by its extension)")
    parser.add_argument("--exact-value", type=float, help="the exact unreliability, drawn as a horizontal line")
    parser.add_argument("--labels", nargs="+", help="one legend label per trace file (default: the file names)")
    parser.add_argument("--title", default="Convergence of the estimate", help="title of the picture")
    args = parser.parse_args(argv)
    if args.labels is not None and len(args.labels) != len(args.traces):
        parser.error(f"--labels gives {len(args.labels)} labels for {len(args.traces)} trace files")

    try:
        import matplotlib
    except ImportError:
        sys.exit("plot_convergence.py needs matplotlib: run scripts/setup.sh --plot "
                 "(Debian's python3-matplotlib, for /usr/bin/python3)")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(8, 5), dpi=120)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    line = 0
    for index, path in enumerate(args.traces):
        label = args.labels[index] if args.labels else path
        try:
            runs = read_trace(path)
        except (OSError, ValueError) as error:
            sys.exit(str(error))
        for replication, points in sorted(runs.items()):
            samples = [p[0] for p in points]
            colour = colours[line % len(colours)]
            line += 1
            name = label if len(runs) == 1 else f"{label}, replication {replication}"
            axes.fill_between(samples, [p[2] for p in points], [p[3] for p in points], color=colour, alpha=0.2,
                              linewidth=0)
            axes.plot(samples, [p[1] for p in points], color=colour, linewidth=1.5, label=f"{name} (95 % band)")
    if args.exact_value is not None:
        axes.axhline(args.exact_value, color="black", linestyle="--", linewidth=1,
                     label=f"exact value {args.exact_value:.6g}")
    axes.set_xscale("log")
    axes.set_xlabel("samples (Turnip) or estimates (Split-Turnip) taken")
    axes.set_ylabel("estimated unreliability")
    axes.set_title(args.title)
    axes.grid(True, which="both", alpha=0.3)
    # Below the axes: inside, any corner may hide the early, wide part of a band.
    axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.12), ncol=2, frameon=False)
    figure.savefig(args.output, bbox_inches="tight")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
