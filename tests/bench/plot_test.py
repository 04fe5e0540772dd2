# SPDX-License-Identifier: Apache-2.0
"""bench/plot.py draws the results of a quick benchmark run.

    plot_test.py BENCH PLOT WORK_DIR

Runs BENCH (orvexer_bench) briefly with --json on a few rows, runs PLOT
(bench/plot.py) on its JSON, and checks the SVG: well-formed, the processor
in its title, and a legend entry for every backend and peer that the run
measured. Exit status 77 (skipped), with the reason, without matplotlib.
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

SKIP = 77


def main():
    bench, plot, work = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("SKIPPED: %s has no matplotlib (Debian: apt-get install python3-matplotlib)" % sys.executable)
        return SKIP
    work.mkdir(parents=True, exist_ok=True)
    results, svg = work / "bench.json", work / "plot.svg"
    results.unlink(missing_ok=True)
    svg.unlink(missing_ok=True)
    # Two message sizes of every backend and peer, at one of the two sizes
    # drawn: what the plot needs, in a second or two.
    subprocess.run([bench, "--quick", "--rounds=1", "--json=%s" % results,
                    "--benchmark_filter=^(Orvexer-256/[a-z0-9_]+|OpenSSL-[^/]+)/(64|1024)$"],
                   check=True, stdout=subprocess.DEVNULL)
    data = json.loads(results.read_text(encoding="utf-8"))
    subprocess.run([sys.executable, plot, str(results), "-o", str(svg), "--digest-bits", "256"], check=True)

    texts = [t.text or "" for t in ET.parse(svg).iter() if t.tag.endswith("}text")]
    text = "\n".join(texts)
    wanted = [data["processor"]]
    wanted += sorted({"Orvexer-256 " + r["implementation"] for r in data["rows"] if r["kind"] == "backend"})
    wanted += sorted({"OpenSSL " + r["hash"] for r in data["rows"] if r["kind"] == "peer"})
    missing = [w for w in wanted if w not in text]
    if missing:
        print("the plot lacks %s; its texts are:\n%s" % (missing, text))
        return 1
    print("plot.svg has the processor and %d lines: %s" % (len(wanted) - 1, ", ".join(wanted[1:])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
