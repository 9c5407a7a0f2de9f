#!/usr/bin/python3
"""Reliability curve U(q) on log-log axes: exact rows as a line, estimated rows as points with intervals.

    scripts/plot_curve.py CURVE.csv... -o curve.png [--labels L...] [--title T]

Each CURVE.csv is what `tarnwick --q-range FROM:TO:COUNT --output csv` wrote, with --exact (columns q,
estimate, exact = true: drawn as a line) or with --algorithm 1 (estimate, ci95_low, ci95_high: drawn as
points with their 95 % intervals as error bars). Exact and estimated curves of the same network drawn
together show at a glance whether the intervals cover the truth at every q. Rows with U = 0 cannot be
drawn on a log axis and are left out.

Needs matplotlib (Debian: python3-matplotlib, which `scripts/setup.sh --plot` installs); the drawing uses
the Agg backend and so needs no display.
"""

import argparse
import csv
import sys


def read_curve(path):
    """(exact, [(q, estimate, low, high), ...]) from a tarnwick curve CSV."""
    rows = []
    exact = True
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        expected = {"q", "estimate", "ci95_low", "ci95_high", "exact"}
        if reader.fieldnames is None or not expected <= set(reader.fieldnames):
            raise ValueError(f"{path}: not a tarnwick curve (expected the columns {', '.join(sorted(expected))})")
        for row in reader:
            def value(name):
                return float(row[name]) if row[name] != "" else float("nan")
            exact = exact and row["exact"] == "true"
            rows.append((value("q"), value("estimate"), value("ci95_low"), value("ci95_high")))
    return exact, rows


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("curves", nargs="+", metavar="CURVE", help="CSV files written by tarnwick --q-range")
    parser.add_argument("-o", "--output", required=True, help="picture to write (PNG, SVG or PDF by its extension)")
    parser.add_argument("--labels", nargs="+", help="one legend label per file (default: the file names)")
    parser.add_argument("--title", default="Unreliability against the failure probability q", help="title")
    args = parser.parse_args(argv)
    if args.labels is not None and len(args.labels) != len(args.curves):
        parser.error(f"--labels gives {len(args.labels)} labels for {len(args.curves)} curve files")

    try:
        import matplotlib
    except ImportError:
        sys.exit("plot_curve.py needs matplotlib: run scripts/setup.sh --plot "
                 "(Debian's python3-matplotlib, for /usr/bin/python3)")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(7, 5), dpi=100)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for index, path in enumerate(args.curves):
        label = args.labels[index] if args.labels else path
        try:
            exact, rows = read_curve(path)
        except (OSError, ValueError) as error:
            sys.exit(str(error))
        rows = [r for r in rows if r[1] > 0]
        q = [r[0] for r in rows]
        u = [r[1] for r in rows]
        colour = colours[index % len(colours)]
        if exact:
            axes.plot(q, u, color=colour, linewidth=1.5, label=f"{label} (exact)")
        else:
            # Error bars of the interval; a lower end of 0 is drawn down to the axis.
            below = [max(r[1] - r[2], 0.0) if r[2] > 0 else r[1] * 0.999 for r in rows]
            above = [r[3] - r[1] for r in rows]
            axes.errorbar(q, u, yerr=[below, above], fmt="o", markersize=3, capsize=2, color=colour,
                          label=f"{label} (estimate, 95 % interval)")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("failure probability q")
    axes.set_ylabel("unreliability U(q)")
    axes.set_title(args.title)
    axes.grid(True, which="both", alpha=0.3)
    axes.legend(loc="upper left", frameon=False)
    figure.savefig(args.output, bbox_inches="tight")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
