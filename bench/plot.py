#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws cycles per byte against message size from orvexer_bench --json.

One panel per Orvexer digest size (256 and 512 by default), one line in each
for every backend the run measured and for every peer, both axes on a log
scale, the processor in the title. The figure of a point is the row's
fastest trial (min_cycles_per_byte); only the rows of one message each are
drawn.

docs/performance.svg is regenerated from the source tree's top with this one
line (core 8 keeps clear of the cores that others time on; the build is
build/dev of `cmake --workflow --preset dev`):

    taskset -c 8 build/dev/bench/orvexer_bench --rounds=60 --cpu=8 --json=build/bench.json && python3 bench/plot.py build/bench.json

Usage: plot.py RESULTS.json [-o OUT.svg] [--digest-bits 256,512]
Needs matplotlib (Debian: python3-matplotlib). The SVG is reproducible:
the same results give the same file.
"""
import argparse
import json
import sys
from pathlib import Path

DEFAULT_OUT = Path(__file__).resolve().parent.parent / "docs" / "performance.svg"


def size_label(n):
    for unit, shift in (("MiB", 20), ("KiB", 10)):
        if n >= 1 << shift and n % (1 << shift) == 0:
            return "%d %s" % (n >> shift, unit)
    return "%d B" % n


def series(results, digest_bits):
    """{line label: [(message bytes, cycles per byte)]} for one panel."""
    lines = {}
    for row in results["rows"]:
        if row["messages"] != 1 or row["failed"] or row["min_cycles_per_byte"] is None:
            continue
        if row["kind"] == "backend" and row["digest_bits"] == digest_bits:
            label = "Orvexer-%d %s" % (digest_bits, row["implementation"])
        elif row["kind"] == "peer":
            label = "OpenSSL " + row["hash"]
        else:
            continue
        lines.setdefault(label, []).append((row["message_bytes"], row["min_cycles_per_byte"]))
    return {label: sorted(points) for label, points in lines.items()}


def plot(results, digest_sizes, out):
    import matplotlib

    matplotlib.use("agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    # Text stays text, and ids do not change between runs.
    plt.rcParams["svg.fonttype"] = "none"
    plt.rcParams["svg.hashsalt"] = "orvexer"
    fig, axes = plt.subplots(1, len(digest_sizes), figsize=(6.4 * len(digest_sizes), 5.2),
                             sharey=True, squeeze=False)
    drawn = {}  # every line's label once, in the order drawn
    for ax, bits in zip(axes[0], digest_sizes):
        lines = series(results, bits)
        if not lines:
            raise SystemExit("plot.py: no single-message rows with cycle figures for Orvexer-%d "
                             "or the peers in the results" % bits)
        for label, points in lines.items():
            xs = [x for x, _ in points]
            ys = [y for _, y in points]
            peer = label.startswith("OpenSSL")
            ax.plot(xs, ys, marker="o", markersize=4, linestyle="--" if peer else "-",
                    linewidth=1.2 if peer else 1.8, label=label)
            drawn[label] = None
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        sizes = sorted({x for points in lines.values() for x, _ in points})
        ax.set_xticks(sizes)
        ax.set_xticklabels([size_label(n) for n in sizes])
        ax.minorticks_off()
        # Cycles per byte as plain numbers at 1, 2, 5, 10, 20, ...
        ax.set_yticks([m * 10 ** e for e in range(-1, 4) for m in (1, 2, 5)])
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: "%g" % v))
        ax.set_xlabel("message size (one message)")
        ax.set_title("Orvexer-%d and peers" % bits)
        ax.grid(True, which="major", alpha=0.3)
        # Below the panel, where no line runs.
        ax.legend(fontsize="small", ncol=2, loc="upper center", bbox_to_anchor=(0.5, -0.14))
    lows = [y for bits in digest_sizes for points in series(results, bits).values() for _, y in points]
    axes[0][0].set_ylim(min(lows) / 1.3, max(lows) * 1.3)
    axes[0][0].set_ylabel("cycles per byte (fastest trial; lower is faster)")
    pinned = results.get("pinned_cpu")
    fig.suptitle("%s\norvexer_bench, %d interleaved rounds%s" % (
        results["processor"], results["method"]["rounds"],
        ", pinned to logical processor %d" % pinned if pinned is not None else ""))
    fig.tight_layout()
    out.parent.mkdir(parents=True, exist_ok=True)
    if out.suffix == ".png":  # a picture to look at; the documentation uses the SVG
        fig.savefig(out, format="png", dpi=100, bbox_inches="tight")
    else:
        fig.savefig(out, format="svg", metadata={"Date": None}, bbox_inches="tight")
    plt.close(fig)
    return list(drawn)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("results", type=Path, help="the file that orvexer_bench --json wrote")
    ap.add_argument("-o", "--output", type=Path, default=DEFAULT_OUT,
                    help="the SVG to write (default: docs/performance.svg)")
    ap.add_argument("--digest-bits", default="256,512",
                    help="Orvexer digest sizes, one panel each (default 256,512)")
    args = ap.parse_args()
    try:
        digest_sizes = [int(b) for b in args.digest_bits.split(",")]
    except ValueError:
        ap.error("--digest-bits takes sizes separated by commas, e.g. 256,512")
    try:
        results = json.loads(args.results.read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        raise SystemExit("plot.py: cannot read %s: %s" % (args.results, e))
    if results.get("format") != "orvexer_bench" or results.get("version") != 1:
        raise SystemExit("plot.py: %s is not the JSON of orvexer_bench --json (version 1)" % args.results)
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        raise SystemExit("plot.py: matplotlib is missing (Debian: apt-get install python3-matplotlib)")
    drawn = plot(results, digest_sizes, args.output)
    print("%s: %d lines: %s" % (args.output, len(drawn), ", ".join(drawn)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
