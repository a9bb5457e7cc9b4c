#!/usr/bin/env python3
"""Times the multivariate computations of bench_multivariate against their
peers in R and SciPy on the same generated inputs, in the same run, and
prints each ratio (our time / the peer's; below 1 means faster).

    bench/compare_peers.py [path/to/bench_multivariate] [--repetitions N]

Every time is the median of N repetitions (5 unless given). A peer that is
not installed (R with vegan, Python with NumPy and SciPy) is reported as
missing and its rows are left out. Run it with the Python that has SciPy
(here /usr/bin/python3).

PERMANOVA is compared with vegan::adonis2 in R (scikit-bio, the usual
Python peer, is not installed here); adonis2 is slow at 1600 rows, so it is
timed once.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "build", "bench", "bench", "bench_multivariate")

# (label, our benchmark, peer, the peer's key below)
ROWS = [
    ("PERMANOVA, 1600 rows, 999 permutations", "BM_Permanova1600/threads:0", "vegan::adonis2", "adonis2"),
    ("average linkage, 2000 points", "BM_AverageLinkage/2000", "scipy linkage", "average2000"),
    ("average linkage, 4000 points", "BM_AverageLinkage/4000", "scipy linkage", "average4000"),
    ("Ward's method, 2000 points", "BM_Ward/2000", "scipy linkage", "ward2000"),
    ("Bray-Curtis, 4000 x 100", "BM_BrayCurtis4000", "scipy pdist", "bray"),
    ("NMDS dune, k = 2", "BM_NmdsDune", "vegan::metaMDS", "metamds"),
]

PYTHON_PEERS = r"""
import json, statistics, sys, time
import numpy as np
from scipy.cluster.hierarchy import linkage
from scipy.spatial.distance import pdist
d, reps = sys.argv[1], int(sys.argv[2])
def timed(f):
    f()
    ts = []
    for _ in range(reps):
        t = time.perf_counter(); f(); ts.append(time.perf_counter() - t)
    return statistics.median(ts)
x2 = np.loadtxt(d + "/linkage2000.csv", delimiter=",")
x4 = np.loadtxt(d + "/linkage4000.csv", delimiter=",")
b = np.loadtxt(d + "/bray.csv", delimiter=",")
print(json.dumps({
    "average2000": timed(lambda: linkage(x2, "average")),
    "average4000": timed(lambda: linkage(x4, "average")),
    "ward2000": timed(lambda: linkage(x2, "ward")),
    "bray": timed(lambda: pdist(b, "braycurtis")),
}))
"""

R_PEERS = r"""
suppressMessages(library(vegan))
args <- commandArgs(TRUE); d <- args[1]; reps <- as.integer(args[2])
timed <- function(f, n) { f(); median(sapply(seq_len(n), function(i) system.time(f())[["elapsed"]])) }
dune <- as.matrix(read.csv(file.path(d, "dune.csv"), header = FALSE))
x <- as.matrix(read.csv(file.path(d, "permanova.csv"), header = FALSE))
g <- factor(scan(file.path(d, "permanova_groups.csv"), quiet = TRUE))
mm <- timed(function() metaMDS(dune, k = 2, trace = 0), reps)
ad <- system.time(adonis2(x ~ g, method = "euclidean", permutations = 999))[["elapsed"]]
cat(sprintf('{"metamds": %.6f, "adonis2": %.6f}\n', mm, ad))
"""


def ours(binary, repetitions):
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_report_aggregates_only=true",
         "--benchmark_filter=" + "|".join("^" + r[1] + "$" for r in ROWS)],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            times[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
    return times


def peers(inputs, repetitions):
    found, missing = {}, []
    try:
        out = subprocess.run([sys.executable, "-c", PYTHON_PEERS, inputs, str(repetitions)],
                             check=True, capture_output=True, text=True).stdout
        found.update(json.loads(out))
    except (subprocess.CalledProcessError, json.JSONDecodeError) as e:
        missing.append("Python with NumPy and SciPy (%s)" % getattr(e, "stderr", e))
    if shutil.which("Rscript"):
        try:
            out = subprocess.run(["Rscript", "-e", R_PEERS, inputs, str(repetitions)],
                                 check=True, capture_output=True, text=True).stdout
            found.update(json.loads(out.strip().splitlines()[-1]))
        except (subprocess.CalledProcessError, json.JSONDecodeError, IndexError) as e:
            missing.append("R with vegan (%s)" % getattr(e, "stderr", e))
    else:
        missing.append("R (Rscript not found)")
    return found, missing


def main():
    args = sys.argv[1:]
    repetitions = 5
    if "--repetitions" in args:
        i = args.index("--repetitions")
        repetitions = int(args[i + 1])
        del args[i:i + 2]
    binary = args[0] if args else DEFAULT_BINARY
    if not os.path.exists(binary):
        sys.exit("bench_multivariate not found at %s; build with -DSTELK_BUILD_BENCH=ON" % binary)
    with tempfile.TemporaryDirectory() as inputs:
        subprocess.run([binary, "--write-inputs", inputs], check=True)
        started = time.strftime("%Y-%m-%d %H:%M")
        mine = ours(binary, repetitions)
        theirs, missing = peers(inputs, repetitions)
    print("Median of %d repetitions, %s, %d processors" % (repetitions, started, os.cpu_count() or 0))
    print("PERMANOVA's peer is vegan::adonis2 in R (timed once): scikit-bio is not installed here.")
    for m in missing:
        print("missing peer: " + m)
    print()
    print("| computation | Stelk | peer | peer time | ratio |")
    print("|---|---|---|---|---|")
    for label, bench, peer, key in ROWS:
        if bench not in mine or key not in theirs:
            continue
        print("| %s | %.1f ms | %s | %.1f ms | %.2f |" %
              (label, mine[bench] * 1e3, peer, theirs[key] * 1e3, mine[bench] / theirs[key]))


if __name__ == "__main__":
    main()
