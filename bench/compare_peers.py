#!/usr/bin/env python3
"""Times Stelk's benchmarks against their peers in R and Python on the same
generated inputs, in the same run, and prints each ratio (our time / the
peer's; below 1 means faster) with the target the row has to meet.

    bench/compare_peers.py [path/to/build/bench/bench] [--rounds K] [--repetitions N]

Each round runs our benchmarks (N repetitions each), then the Python peers,
then the R peers; a time is the median within a round and then the median
over the K rounds (3 and 3 unless given), so that the peers and we take
turns on a shared machine. The machine's load is printed before and after.
A peer that is not installed is reported as missing and its rows are left
out. Run it with the Python that has SciPy (here /usr/bin/python3).

Peers:
- the native file: R data.table::fread on the same file (TAB-separated below
  two attribute lines), the faster of its default threads and one thread;
  where data.table is missing, pandas read_csv with the C engine;
- sorting: R ordering a data frame of the same 100,000 x 20 cells by one
  column (order, then the rows reordered), as the sheet reorders its rows;
- eigen and SVD: NumPy (eigh, and svd without full matrices) on OpenBLAS
  with one thread where Debian's libopenblas0-pthread is installed (loaded
  for the peer alone), else on the BLAS NumPy has; the output names it;
- Fisher and Shapiro-Wilk: R fisher.test and shapiro.test;
- PERMANOVA: scikit-bio's permanova on a DistanceMatrix made from the same
  Euclidean distances (pdist), and vegan::adonis2 in R; adonis2 is slow at
  1600 rows, so it is timed once a round;
- NMDS of 600 rows: vegan::metaMDS with the same Bray-Curtis distances
  (autotransform off, its default single core), timed once a round; this
  row's target is a time of its own (a few seconds), the ratio is shown.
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
DEFAULT_DIR = os.path.join(HERE, "..", "build", "bench", "bench")
OPENBLAS = "/usr/lib/x86_64-linux-gnu/openblas-pthread"

# (label, our program, our benchmark, peer, the peer's key below, target: a ratio, or a time such as "3 s")
ROWS = [
    ("open a 100,000 x 20 native file", "bench_files", "BM_OpenNative/iterations:5", "fread", "fread", 2.0),
    ("sort 100,000 rows by a column", "bench_grid", "BM_Sort100000ByOneColumn/iterations:5",
     "R order, rows reordered", "order", 1.0),
    ("symmetric eigen 500", "bench_numlib_linalg", "BM_eigensym/500", "NumPy eigh", "eigh", 2.0),
    ("SVD 2000 x 200", "bench_numlib_linalg", "BM_svd/2000/200", "NumPy svd", "svd", 2.0),
    ("Fisher exact 5 x 5, n = 60, even margins", "bench_numlib_fisher", "BM_Fisher5x5", "R fisher.test",
     "fisher", 1.0),
    ("Fisher exact 5 x 5, n = 60, uneven margins", "bench_numlib_fisher", "BM_Fisher5x5Uneven",
     "R fisher.test", "fisherUneven", 1.0),
    ("Shapiro-Wilk, n = 5000", "bench_univariate", "BM_ShapiroWilk5000", "R shapiro.test", "shapiro", 1.0),
    ("PERMANOVA, 1600 rows, 999 permutations", "bench_multivariate", "BM_Permanova1600/threads:0",
     "scikit-bio permanova", "skbio", 1 / 3),
    ("PERMANOVA, 1600 rows, 999 permutations", "bench_multivariate", "BM_Permanova1600/threads:0",
     "vegan::adonis2", "adonis2", 1.0),
    ("average linkage, 2000 points", "bench_multivariate", "BM_AverageLinkage/2000", "scipy linkage",
     "average2000", 1.0),
    ("average linkage, 4000 points", "bench_multivariate", "BM_AverageLinkage/4000", "scipy linkage",
     "average4000", 1.0),
    ("Ward's method, 2000 points", "bench_multivariate", "BM_Ward/2000", "scipy linkage", "ward2000", 1.0),
    ("Bray-Curtis, 4000 x 100", "bench_multivariate", "BM_BrayCurtis4000", "scipy pdist", "bray", 0.5),
    ("NMDS dune, k = 2", "bench_multivariate", "BM_NmdsDune", "vegan::metaMDS", "metamds", 1.0),
    ("NMDS 600 x 40, Bray-Curtis, k = 2", "bench_multivariate", "BM_Nmds600/iterations:3", "vegan::metaMDS",
     "metamds600", "3 s"),
]

# The timing both Python peers use: the median of reps runs after one warm-up.
PYTHON_TIMED = r"""
import json, statistics, sys, time
def timed(f):
    f()
    ts = []
    for _ in range(reps):
        t = time.perf_counter(); f(); ts.append(time.perf_counter() - t)
    return statistics.median(ts)
"""

PYTHON_PEERS = PYTHON_TIMED + r"""
import numpy as np
from scipy.cluster.hierarchy import linkage
from scipy.spatial.distance import pdist
d, reps, pandas = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
x2 = np.loadtxt(d + "/linkage2000.csv", delimiter=",")
x4 = np.loadtxt(d + "/linkage4000.csv", delimiter=",")
b = np.loadtxt(d + "/bray.csv", delimiter=",")
out = {
    "average2000": timed(lambda: linkage(x2, "average")),
    "average4000": timed(lambda: linkage(x4, "average")),
    "ward2000": timed(lambda: linkage(x2, "ward")),
    "bray": timed(lambda: pdist(b, "braycurtis")),
}
if pandas:
    import pandas as pd
    out["fread"] = timed(lambda: pd.read_csv(d + "/big.dat", sep="\t", skiprows=2, header=None, engine="c"))
try:
    from scipy.spatial.distance import squareform
    from skbio import DistanceMatrix
    from skbio.stats.distance import permanova
except ImportError:
    pass
else:
    px = np.loadtxt(d + "/permanova.csv", delimiter=",")
    pg = np.loadtxt(d + "/permanova_groups.csv").astype(int)
    out["skbio"] = timed(lambda: permanova(DistanceMatrix(squareform(pdist(px))), pg, permutations=999))
print(json.dumps(out))
"""

# Run in a process of its own, with OpenBLAS on the library path when present.
LINALG_PEER = PYTHON_TIMED + r"""
import numpy as np
d, reps = sys.argv[1], int(sys.argv[2])
e = np.loadtxt(d + "/eigen500.csv", delimiter=",")
s = np.loadtxt(d + "/svd2000x200.csv", delimiter=",")
out = {"eigh": timed(lambda: np.linalg.eigh(e)), "svd": timed(lambda: np.linalg.svd(s, full_matrices=False))}
blas = sorted({l.split()[-1] for l in open("/proc/self/maps") if "blas" in l and ".so" in l})
out["blas"] = ", ".join(blas) or "unknown"
print(json.dumps(out))
"""

R_PEERS = r"""
suppressMessages(library(vegan))
args <- commandArgs(TRUE); d <- args[1]; reps <- as.integer(args[2])
# Median of reps timings, each of inner calls (the clock counts milliseconds).
timed <- function(f, n = reps, inner = 1) {
  f()
  median(sapply(seq_len(n), function(i) system.time(for (k in seq_len(inner)) f())[["elapsed"]] / inner))
}
out <- list()
dune <- as.matrix(read.csv(file.path(d, "dune.csv"), header = FALSE))
x <- as.matrix(read.csv(file.path(d, "permanova.csv"), header = FALSE))
g <- factor(scan(file.path(d, "permanova_groups.csv"), quiet = TRUE))
out$metamds <- timed(function() metaMDS(dune, k = 2, trace = 0))
out$adonis2 <- system.time(adonis2(x ~ g, method = "euclidean", permutations = 999))[["elapsed"]]
x600 <- as.matrix(read.csv(file.path(d, "nmds600.csv"), header = FALSE))
out$metamds600 <- system.time(metaMDS(x600, distance = "bray", k = 2, trace = 0,
                                      autotransform = FALSE))[["elapsed"]]
dt <- suppressWarnings(suppressMessages(requireNamespace("data.table", quietly = TRUE)))
big <- file.path(d, "big.dat")
if (dt) {
  threads <- data.table::getDTthreads()
  many <- timed(function() data.table::fread(big, sep = "\t", skip = 2, header = FALSE))
  data.table::setDTthreads(1)
  one <- timed(function() data.table::fread(big, sep = "\t", skip = 2, header = FALSE))
  data.table::setDTthreads(threads)
  out$fread <- min(many, one)
  cells <- as.data.frame(data.table::fread(file.path(d, "sort.tsv"), sep = "\t", header = FALSE))
} else {
  cells <- read.delim(file.path(d, "sort.tsv"), header = FALSE)
}
key <- suppressWarnings(as.numeric(cells[[2]]))
out$order <- timed(function() cells[order(key), ])
t1 <- as.matrix(read.csv(file.path(d, "fisher5x5.csv"), header = FALSE))
t2 <- as.matrix(read.csv(file.path(d, "fisher5x5uneven.csv"), header = FALSE))
out$fisher <- timed(function() fisher.test(t1, workspace = 2e7), inner = 10)
out$fisherUneven <- timed(function() fisher.test(t2, workspace = 2e7))
y <- scan(file.path(d, "shapiro5000.csv"), quiet = TRUE)
out$shapiro <- timed(function() shapiro.test(y), inner = 200)
cat(sprintf('{%s}\n', paste(sprintf('"%s": %.9f', names(out), unlist(out)), collapse = ", ")))
"""


def ours(bench_dir, repetitions):
    """Median times of our rows, one program after the other."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for program in dict.fromkeys(r[1] for r in ROWS):
        names = [r[2] for r in ROWS if r[1] == program]
        out = subprocess.run(
            [os.path.join(bench_dir, program), "--benchmark_format=json",
             f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
             "--benchmark_filter=" + "|".join("^" + n + "$" for n in names)],
            check=True, capture_output=True, text=True,
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
        for b in json.loads(out)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                times[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
    return times


def has_data_table():
    if not shutil.which("Rscript"):
        return False
    return subprocess.run(["Rscript", "-e", "quit(status = !requireNamespace('data.table', quietly = TRUE))"],
                          capture_output=True).returncode == 0


def peers(inputs, repetitions, fread_in_r):
    found, missing, notes = {}, [], {}
    try:
        out = subprocess.run([sys.executable, "-c", PYTHON_PEERS, inputs, str(repetitions),
                              "0" if fread_in_r else "1"],
                             check=True, capture_output=True, text=True).stdout
        found.update(json.loads(out))
    except (subprocess.CalledProcessError, json.JSONDecodeError) as e:
        missing.append("Python with NumPy and SciPy (%s)" % getattr(e, "stderr", e))
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    if os.path.isdir(OPENBLAS):
        env["LD_LIBRARY_PATH"] = OPENBLAS + os.pathsep + env.get("LD_LIBRARY_PATH", "")
    try:
        out = subprocess.run([sys.executable, "-c", LINALG_PEER, inputs, str(repetitions)],
                             check=True, capture_output=True, text=True, env=env).stdout
        result = json.loads(out)
        notes["blas"] = result.pop("blas")
        found.update(result)
    except (subprocess.CalledProcessError, json.JSONDecodeError) as e:
        missing.append("Python with NumPy (%s)" % getattr(e, "stderr", e))
    if shutil.which("Rscript"):
        try:
            out = subprocess.run(["Rscript", "-e", R_PEERS, inputs, str(repetitions)],
                                 check=True, capture_output=True, text=True).stdout
            found.update(json.loads(out.strip().splitlines()[-1]))
        except (subprocess.CalledProcessError, json.JSONDecodeError, IndexError) as e:
            missing.append("R with vegan (%s)" % getattr(e, "stderr", e))
    else:
        missing.append("R (Rscript not found)")
    return found, missing, notes


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def main():
    args = sys.argv[1:]
    options = {"--rounds": 3, "--repetitions": 3}
    for flag in options:
        if flag in args:
            i = args.index(flag)
            options[flag] = int(args[i + 1])
            del args[i:i + 2]
    bench_dir = args[0] if args else DEFAULT_DIR
    for program in dict.fromkeys(r[1] for r in ROWS):
        if not os.path.exists(os.path.join(bench_dir, program)):
            sys.exit("%s not found in %s; build with -DSTELK_BUILD_BENCH=ON" % (program, bench_dir))
    fread_in_r = has_data_table()
    rounds_ours, rounds_peers, missing, notes = [], [], [], {}
    started, load_before = time.strftime("%Y-%m-%d %H:%M"), load()
    with tempfile.TemporaryDirectory() as inputs:
        for program in dict.fromkeys(r[1] for r in ROWS):
            subprocess.run([os.path.join(bench_dir, program), "--write-inputs", inputs], check=True,
                           capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        for _ in range(options["--rounds"]):
            rounds_ours.append(ours(bench_dir, options["--repetitions"]))
            found, missing, notes = peers(inputs, options["--repetitions"], fread_in_r)
            rounds_peers.append(found)

    def median(rounds, key):
        values = [r[key] for r in rounds if key in r]
        return statistics.median(values) if values else None

    print("Medians of %d rounds of %d repetitions, %s, %d processors" %
          (options["--rounds"], options["--repetitions"], started, os.cpu_count() or 0))
    print("Machine load before: %s; after: %s" % (load_before, load()))
    print("The native file's peer: " + ("R data.table::fread, the faster of its default threads and one thread"
                                        if fread_in_r else
                                        "pandas read_csv with the C engine (R's data.table is not installed)"))
    print("NumPy's BLAS: %s, OPENBLAS_NUM_THREADS=1" % notes.get("blas", "not measured"))
    if not any("skbio" in r for r in rounds_peers):
        print("scikit-bio is not installed here: PERMANOVA is compared with vegan::adonis2 alone.")
    for m in missing:
        print("missing peer: " + m)
    print()
    print("| computation | Stelk | peer | peer time | ratio | target |")
    print("|---|---|---|---|---|---|")
    for label, _, bench, peer, key, target in ROWS:
        mine, theirs = median(rounds_ours, bench), median(rounds_peers, key)
        # A row with a time of its own is shown without its peer too.
        if mine is None or (theirs is None and not isinstance(target, str)):
            continue
        if key == "fread" and not fread_in_r:
            peer = "pandas read_csv"
        ratio = "%.2f" % (mine / theirs) if theirs else "-"
        if isinstance(target, str):  # a time of its own
            met = mine <= float(target.split()[0])
            goal = "within " + target
        else:
            met = mine / theirs <= target
            goal = "ratio at most %.3g" % target
        peertime = "%.3g ms" % (theirs * 1e3) if theirs else "-"
        print("| %s | %.3g ms | %s | %s | %s | %s%s |" %
              (label, mine * 1e3, peer if theirs else "- (missing)", peertime, ratio, goal, "" if met else ", not met"))


if __name__ == "__main__":
    main()
