#!/usr/bin/env python3
"""Times Stelk's benchmarks against the peers a user would pick instead (R
and Python), on the same generated inputs, like with like, and prints for
each row the ratio (our time / the peer's; below 1 means faster), the target
the row has to meet, and the check that both sides computed the same result.

    bench/compare_peers.py [path/to/build/bench] [--rounds K] [--repetitions N]
                           [--only WORD] [--modes one,all] [--pin CORE|none]
                           [--openblas-autodetect]

Two tables: every side on ONE thread (our loops set to one thread, OpenBLAS
and OpenMP to one thread, data.table to one thread, and both sides pinned
to the same core, 0 unless --pin names another or none), then every side on ALL
cores (our loops on every core, OpenBLAS and OpenMP on every core,
data.table on all its threads, scikit-learn with n_jobs=-1). Each round runs
our benchmarks (N repetitions each), then the Python peers, then the R
peers, so that the sides take turns on a shared machine; a time is the
median within a round and then the median over the K rounds (3 and 3 unless
given). The load average is printed before and after each table, with the
minutes each side took, and at the start and end of the whole run with its
length. In the one-thread
table a second ratio compares processor time (user + system), which a busy
machine disturbs less than the clock; in the all-cores table only the clock
counts.

Inputs: each benchmark program writes the inputs the peers read
(`--write-inputs DIR`) and its own results (`--write-results DIR`); the
peers compute theirs on the same inputs and the row's check compares them.
The peer's reading of its input is inside its timing only where ours is
(opening the native file; nowhere else).

BLAS: the Python and R peers use the BLAS their Debian installation selects
(OpenBLAS from libopenblas0-pthread when installed); the output names the
library each loaded and the OpenBLAS kernel it runs. This machine's
environment may force an older OpenBLAS kernel (OPENBLAS_CORETYPE);
--openblas-autodetect lets OpenBLAS pick its own, as a normal installation
does (the checks then show whether its results are sound).

Peers come from Debian packages: r-base-core, r-cran-vegan,
r-cran-data.table, r-cran-spatstat (spatstat.explore), python3-numpy,
python3-scipy, python3-pandas, python3-sklearn, libopenblas0-pthread. A peer
that is not installed is reported as missing and its rows say so; nothing
stands in for it. Run this with the Python that has them (/usr/bin/python3).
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
DEFAULT_DIR = os.path.join(HERE, "..", "build", "bench")

# (label, our program, our benchmark ({t}: 1 on one thread, 0 on all cores),
#  peer, the peer's key, target: a ratio, or None for a time of its own)
ROWS = [
    ("open a 100,000 x 20 native file", "bench_files", "BM_OpenNative/iterations:5", "data.table fread", "fread",
     2.0),
    ("save a 100,000 x 20 native file", "bench_files", "BM_SaveNative/iterations:5", "data.table fwrite", "fwrite",
     1.0),
    ("sort 100,000 rows by a column", "bench_grid", "BM_Sort100000ByOneColumn/iterations:5",
     "R order, rows reordered", "order", 1.0),
    ("open a 1,048,576 x 20 native file", "bench_millionrows", "BM_OpenNative/iterations:3", "data.table fread",
     "fread1m", 2.0),
    ("sort 1,048,576 rows by a column", "bench_millionrows", "BM_Sort/iterations:5", "R order, rows reordered",
     "order1m", 1.0),
    ("average linkage, 2000 points", "bench_multivariate", "BM_AverageLinkage/2000", "SciPy linkage",
     "average2000", 1.0),
    ("average linkage, 4000 points", "bench_multivariate", "BM_AverageLinkage/4000", "SciPy linkage",
     "average4000", 1.0),
    ("symmetric eigen 500", "bench_numlib_linalg", "BM_eigensym/500", "NumPy eigh", "eigh", 1.5),
    ("symmetric eigen 500", "bench_numlib_linalg", "BM_eigensym/500", "R eigen", "reigen", 1.5),
    ("SVD 2000 x 200", "bench_numlib_linalg", "BM_svd/2000/200", "NumPy svd", "svd", 1.5),
    ("SVD 2000 x 200", "bench_numlib_linalg", "BM_svd/2000/200", "R svd", "rsvd", 1.5),
    ("Ripley's K, 2000 points", "bench_ripley", "BM_RipleyK2000", "spatstat Kest", "kest", 1.0),
    ("Ripley's K envelope, 400 patterns", "bench_ripley", "BM_RipleyEnvelope2000/iterations:1",
     "spatstat envelope", "envelope", 1.0),
    ("multitaper spectrum, 10,000 values", "bench_timeseries_peers", "BM_Multitaper10000",
     "SciPy dpss + rfft, adaptive", "multitaper", 1.0),
    ("ARMA(2,2) window, 1000 values", "bench_timeseries_peers", "BM_Arma22On1000", "R arima (ML)", "arima", 1.0),
    ("simple periodogram, 12,000 values", "bench_timeseries_peers", "BM_SimplePeriodogram12000/iterations:1",
     "SciPy lombscargle", "lomb", 1.0),
    ("point events spectrum, 3000 events", "bench_timeseries_peers", "BM_PointEventsSpectrum3000/iterations:1",
     None, None, None),
    ("ISOMAP, 500 rows", "bench_isomap", "BM_Isomap/500", "scikit-learn Isomap", "isomap500", 1.0),
    ("ISOMAP, 1000 rows", "bench_isomap", "BM_Isomap/1000", "scikit-learn Isomap", "isomap1000", 1.0),
    ("Ward's method, 2000 points", "bench_multivariate", "BM_Ward/2000", "SciPy linkage", "ward2000", 1.0),
    ("Bray-Curtis, 4000 x 100", "bench_multivariate", "BM_BrayCurtis4000", "SciPy pdist", "bray", 1.0),
    ("Fisher exact 5 x 5, n = 60, even margins", "bench_numlib_fisher", "BM_Fisher5x5", "R fisher.test", "fisher",
     1.0),
    ("Fisher exact 5 x 5, n = 60, uneven margins", "bench_numlib_fisher", "BM_Fisher5x5Uneven", "R fisher.test",
     "fisherUneven", 1.0),
    ("Shapiro-Wilk, n = 5000", "bench_univariate", "BM_ShapiroWilk5000", "R shapiro.test", "shapiro", 1.0),
    ("PERMANOVA, 1600 rows, 999 permutations", "bench_multivariate", "BM_Permanova1600/threads:{t}",
     "scikit-bio permanova", "skbio", 1.0),
    ("PERMANOVA, 1600 rows, 999 permutations", "bench_multivariate", "BM_Permanova1600/threads:{t}",
     "vegan::adonis2", "adonis2", 1.0),
    ("NMDS dune, k = 2", "bench_multivariate", "BM_NmdsDune", "vegan::metaMDS", "metamds", 1.0),
    ("NMDS 600 x 40, Bray-Curtis, k = 2", "bench_multivariate", "BM_Nmds600/iterations:3", "vegan::metaMDS",
     "metamds600", 1.0),
]

# Both Python peers' timing: the median of reps runs after one warm-up, by
# the clock and by the process's processor time.
PYTHON_TIMED = r"""
import json, os, statistics, sys, time
def timed(f, reps=None):
    reps = reps or REPS
    f()
    wall, cpu = [], []
    for _ in range(reps):
        c, t = time.process_time(), time.perf_counter()
        f()
        wall.append(time.perf_counter() - t)
        cpu.append(time.process_time() - c)
    return {"wall": statistics.median(wall), "cpu": statistics.median(cpu)}
def ours(name):
    path = os.path.join(RESULTS, name)
    return np.loadtxt(path) if os.path.exists(path) else None
def reldiff(a, b):
    a, b = np.asarray(a, float), np.asarray(b, float)
    if a.shape != b.shape:
        return "shapes differ (%s and %s)" % (a.shape, b.shape)
    return "max difference %.1e of the largest" % (np.max(np.abs(a - b)) / max(np.max(np.abs(b)), 1e-300))
"""

PYTHON_PEERS = PYTHON_TIMED + r"""
import numpy as np
d, REPS, RESULTS, mode, wanted = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], set(sys.argv[5].split(","))
jobs = 1 if mode == "one" else -1
out, checks = {}, {}
def want(key): return key in wanted
def loaded():
    libs = sorted({l.split()[-1] for l in open("/proc/self/maps") if ("blas" in l or "lapack" in l) and ".so" in l})
    core = ""
    try:
        import ctypes
        for lib in libs:
            if "openblas" in lib:
                h = ctypes.CDLL(lib)
                h.openblas_get_corename.restype = ctypes.c_char_p
                core = ", kernel %s, %d threads" % (h.openblas_get_corename().decode(), h.openblas_get_num_threads())
                break
    except Exception:
        pass
    return ", ".join(libs) + core
if want("eigh") or want("svd"):
    e = np.loadtxt(d + "/eigen500.csv", delimiter=",")
    s = np.loadtxt(d + "/svd2000x200.csv", delimiter=",")
    if want("eigh"):
        out["eigh"] = timed(lambda: np.linalg.eigh(e))
        w = ours("eigen500.txt")
        if w is not None: checks["eigh"] = "eigenvalues: " + reldiff(w, np.linalg.eigvalsh(e)[::-1])
    if want("svd"):
        out["svd"] = timed(lambda: np.linalg.svd(s, full_matrices=False))
        w = ours("svd2000x200.txt")
        if w is not None: checks["svd"] = "singular values: " + reldiff(w, np.linalg.svd(s, compute_uv=False))
    out["_blas"] = loaded()
from scipy.cluster.hierarchy import linkage
from scipy.spatial.distance import pdist
for n in (2000, 4000):
    key = "average%d" % n
    if want(key):
        x = np.loadtxt(d + "/linkage%d.csv" % n, delimiter=",")
        out[key] = timed(lambda: linkage(x, "average"))
        w = ours(key + ".txt")
        if w is not None: checks[key] = "merge levels: " + reldiff(w, np.sort(linkage(x, "average")[:, 2]))
if want("ward2000"):
    x = np.loadtxt(d + "/linkage2000.csv", delimiter=",")
    out["ward2000"] = timed(lambda: linkage(x, "ward"))
if want("bray"):
    b = np.loadtxt(d + "/bray.csv", delimiter=",")
    out["bray"] = timed(lambda: pdist(b, "braycurtis"))
for n in (500, 1000):
    key = "isomap%d" % n
    if want(key):
        try:
            from sklearn.manifold import Isomap
        except ImportError:
            continue
        x = np.loadtxt(d + "/isomap%d.csv" % n, delimiter=",")
        k = n // 2 + 1 if n <= 100 else 50 if n <= 200 else n // 10 + 1
        make = lambda: Isomap(n_neighbors=k, n_components=2, n_jobs=jobs)
        out[key] = timed(lambda: make().fit_transform(x))
        w = ours(key + ".txt")
        if w is not None:
            y = make().fit_transform(x)
            w = w.reshape(-1, 2)
            for c in range(2):
                if np.dot(w[:, c], y[:, c]) < 0: y[:, c] = -y[:, c]
            checks[key] = "coordinates (up to sign): " + reldiff(w, y)
if want("lomb"):
    from scipy.signal import lombscargle
    y = np.loadtxt(d + "/lomb12000.csv")
    t = np.arange(1, len(y) + 1, dtype=float)
    w = ours("lomb12000.txt")
    if w is not None:
        w = w.reshape(-1, 2)
        f = 2 * np.pi * w[:, 0]
    else:
        f = 2 * np.pi * np.arange(1, 4 * len(y) + 1) / (4 * (t[-1] - t[0]))
    yc = y - y.mean()
    # The normalised periodogram: scipy's sums, halved, over the variance.
    power = lambda: lombscargle(t, yc, f) / yc.var(ddof=1)
    out["lomb"] = timed(power, 1)
    if w is not None: checks["lomb"] = "powers: " + reldiff(w[:, 1], power())
if want("multitaper"):
    from scipy.signal.windows import dpss
    from scipy.fft import rfft, next_fast_len
    x = np.loadtxt(d + "/multitaper10000.csv")
    w = ours("multitaper10000.txt")
    def spectrum():
        n = len(x)
        tapers, ratios = dpss(n, 3, 5, return_ratios=True)
        # Our frequencies when known (a transform of twice their count),
        # else a fast length of at least twice the series.
        nfft = 2 * len(w) if w is not None else next_fast_len(2 * n)
        eig = np.abs(rfft(tapers * (x - x.mean()), nfft)) ** 2
        # Thomson's adaptive weights, iterated from the first two spectra.
        var = x.var()
        s = (eig[0] + eig[1]) / 2
        for _ in range(20):
            b = s / (ratios[:, None] * s + (1 - ratios[:, None]) * var)
            wts = b ** 2 * ratios[:, None]
            s = np.sum(wts * eig, axis=0) / np.sum(wts, axis=0)
        return s
    out["multitaper"] = timed(spectrum)
    if w is not None:
        s = spectrum()
        m = min(len(w), len(s))
        r = np.corrcoef(np.log(w[1:m]), np.log(s[1:m]))[0, 1] if m > 2 else float("nan")
        checks["multitaper"] = "log spectra correlate %.4f (%d and %d frequencies)" % (r, len(w), len(s))
for key, name in (("fread", "big.dat"), ("fread1m", "big1m.dat")):
    if want(key):
        import pandas as pd
        out[key] = timed(lambda: pd.read_csv(d + "/" + name, sep="\t", skiprows=2, header=None, engine="c"))
        out["_fread"] = "pandas read_csv"
if want("skbio"):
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
out["_checks"] = checks
print(json.dumps(out))
"""

R_PEERS = r"""
args <- commandArgs(TRUE); d <- args[1]; reps <- as.integer(args[2]); results <- args[3]; mode <- args[4]
wanted <- strsplit(args[5], ",")[[1]]
want <- function(key) key %in% wanted
have <- function(pkg) suppressWarnings(suppressMessages(requireNamespace(pkg, quietly = TRUE)))
# Median of reps timings, each of inner calls: the clock, and user + system.
timed <- function(f, n = reps, inner = 1) {
  f()
  t <- sapply(seq_len(n), function(i) {
    s <- system.time(for (k in seq_len(inner)) f())
    c(s[["elapsed"]], s[["user.self"]] + s[["sys.self"]]) / inner
  })
  list(wall = median(t[1, ]), cpu = median(t[2, ]))
}
once <- function(f) {
  s <- system.time(f())
  list(wall = s[["elapsed"]], cpu = s[["user.self"]] + s[["sys.self"]])
}
ours <- function(name) {
  p <- file.path(results, name)
  if (file.exists(p)) scan(p, quiet = TRUE) else NULL
}
reldiff <- function(a, b) {
  if (length(a) != length(b)) return(sprintf("lengths differ (%d and %d)", length(a), length(b)))
  sprintf("max difference %.1e of the largest", max(abs(a - b)) / max(abs(b)))
}
out <- list(); checks <- list(); notes <- list()
if (want("reigen") || want("rsvd")) {
  e <- as.matrix(read.csv(file.path(d, "eigen500.csv"), header = FALSE))
  s <- as.matrix(read.csv(file.path(d, "svd2000x200.csv"), header = FALSE))
  if (want("reigen")) {
    out$reigen <- timed(function() eigen(e, symmetric = TRUE))
    w <- ours("eigen500.txt")
    if (!is.null(w)) checks$reigen <- paste("eigenvalues:", reldiff(w, eigen(e, symmetric = TRUE, only.values = TRUE)$values))
  }
  if (want("rsvd")) {
    out$rsvd <- timed(function() svd(s))
    w <- ours("svd2000x200.txt")
    if (!is.null(w)) checks$rsvd <- paste("singular values:", reldiff(w, svd(s, 0, 0)$d))
  }
  notes$rblas <- paste(La_library(), extSoftVersion()[["BLAS"]])
}
if (have("data.table")) {
  data.table::setDTthreads(if (mode == "one") 1 else 0)
  big <- file.path(d, "big.dat")
  numbers <- function(t) as.matrix(t[, sapply(t, is.numeric), with = FALSE])
  # The native file at 100,000 and at 1,048,576 rows, checked against the
  # sums of the sheet each opened into.
  for (key in c("fread", "fread1m")) if (want(key)) local({
    file <- file.path(d, if (key == "fread") "big.dat" else "big1m.dat")
    out[[key]] <<- timed(function() data.table::fread(file, sep = "\t", skip = 2, header = FALSE))
    w <- ours(if (key == "fread") "open_colsums.txt" else "open1m_colsums.txt")
    if (!is.null(w)) {
      m <- numbers(data.table::fread(file, sep = "\t", skip = 2, header = FALSE))
      checks[[key]] <<- paste("column sums, plain and weighted by row:",
                              reldiff(w, c(colSums(m), colSums(m * seq_len(nrow(m))))))
    }
  })
  if (want("fwrite")) {
    table <- data.table::fread(big, sep = "\t", skip = 2, header = FALSE)
    target <- tempfile(fileext = ".dat")
    out$fwrite <- timed(function() data.table::fwrite(table, target, sep = "\t"))
    saved <- file.path(results, "saved.dat")
    if (file.exists(saved)) {
      # Both saved files read back as the table that was read.
      again <- data.table::fread(target, sep = "\t", header = TRUE)
      ours_again <- data.table::fread(saved, sep = "\t", skip = 2, header = FALSE)
      checks$fwrite <- sprintf("read back: ours %s, the peer's %s",
        reldiff(numbers(ours_again), numbers(table)), reldiff(numbers(again), numbers(table)))
    }
    unlink(target)
  }
  notes$fread <- sprintf("data.table on %d threads", data.table::getDTthreads())
}
# The sort at 100,000 and at 1,048,576 rows.
for (okey in c("order", "order1m")) if (want(okey)) local({
  file <- file.path(d, if (okey == "order") "sort.tsv" else "sort1m.tsv")
  cells <- if (have("data.table")) as.data.frame(data.table::fread(file, sep = "\t", header = FALSE)) else
    read.delim(file, header = FALSE)
  key <- suppressWarnings(as.numeric(cells[[2]]))
  out[[okey]] <<- timed(function() cells[order(key), ])
  w <- ours(if (okey == "order") "sort_order.txt" else "sort1m_order.txt")
  if (!is.null(w)) {
    # Ours places keys that are not numbers by their text, R leaves them
    # last as NA: the rows with a number as key must agree one by one.
    o <- order(key); n <- sum(!is.na(key))
    checks[[okey]] <<- sprintf("%d of %d rows with a number as key in the same place; the other %d rows the same set: %s",
      sum(w[seq_len(n)] == o[seq_len(n)]), n, length(key) - n, setequal(w[-seq_len(n)], o[-seq_len(n)]))
  }
})
if (want("kest") || want("envelope")) try({
  if (have("spatstat.explore") && have("spatstat.geom")) {
    suppressMessages({library(spatstat.geom); library(spatstat.explore)})
    p <- as.matrix(read.csv(file.path(d, "ripley_points.csv"), header = FALSE))
    win <- scan(file.path(d, "ripley_window.csv"), quiet = TRUE)
    r <- c(0, scan(file.path(d, "ripley_r.csv"), quiet = TRUE))
    X <- ppp(p[, 1], p[, 2], window = owin(win[1:2], win[3:4]))
    N <- npoints(X)
    if (want("kest")) {
      out$kest <- timed(function() Kest(X, r = r, correction = "isotropic"))
      w <- ours("ripley_K.txt")
      # spatstat divides by N (N - 1) where the window divides by N^2.
      if (!is.null(w)) checks$kest <- paste("K:", reldiff(w, Kest(X, r = r, correction = "isotropic")$iso[-1] * (N - 1) / N))
    }
    if (want("envelope")) {
      env <- function() envelope(X, Kest, nsim = 400, nrank = 10, fix.n = TRUE, r = r, correction = "isotropic",
                                 verbose = FALSE, savefuns = FALSE)
      out$envelope <- once(env)
      lo <- ours("ripley_lo.txt"); hi <- ours("ripley_hi.txt")
      if (!is.null(lo)) {
        e <- env(); k <- 51:101
        checks$envelope <- sprintf("random patterns: the bands' ends differ by %.1f%% and %.1f%% at the larger distances (median)",
          100 * median(abs(lo[k - 1] - e$lo[k] * (N - 1) / N) / e$lo[k]), 100 * median(abs(hi[k - 1] - e$hi[k] * (N - 1) / N) / e$hi[k]))
      }
    }
  }
}, silent = TRUE)
if (want("arima")) try({
  x <- scan(file.path(d, "arma1000.csv"), quiet = TRUE)
  fit <- function() arima(x, order = c(2, 0, 2), method = "ML")
  out$arima <- timed(fit)
  w <- ours("arma1000.txt")
  if (!is.null(w)) {
    f <- fit(); a <- coef(f)[c("ar1", "ar2")]; b <- coef(f)[c("ma1", "ma2")]
    # Either sign convention of each part.
    checks$arima <- sprintf("AR differ by %.1e, MA by %.1e; -2 log L %.6g here, %.6g in R",
      min(max(abs(w[1:2] - a)), max(abs(w[1:2] + a))), min(max(abs(w[3:4] - b)), max(abs(w[3:4] + b))),
      w[5], -2 * f$loglik)
  }
}, silent = TRUE)
if (want("metamds") || want("adonis2") || want("metamds600")) {
  if (have("vegan")) {
    suppressMessages(library(vegan))
    if (want("metamds")) {
      dune <- as.matrix(read.csv(file.path(d, "dune.csv"), header = FALSE))
      out$metamds <- timed(function() metaMDS(dune, k = 2, trace = 0))
    }
    if (want("adonis2")) {
      x <- as.matrix(read.csv(file.path(d, "permanova.csv"), header = FALSE))
      g <- factor(scan(file.path(d, "permanova_groups.csv"), quiet = TRUE))
      out$adonis2 <- once(function() adonis2(x ~ g, method = "euclidean", permutations = 999,
                                             parallel = if (mode == "one") 1 else parallel::detectCores()))
    }
    if (want("metamds600")) {
      x600 <- as.matrix(read.csv(file.path(d, "nmds600.csv"), header = FALSE))
      out$metamds600 <- once(function() metaMDS(x600, distance = "bray", k = 2, trace = 0, autotransform = FALSE,
                                                parallel = if (mode == "one") 1 else parallel::detectCores()))
    }
  }
}
if (want("fisher")) {
  t1 <- as.matrix(read.csv(file.path(d, "fisher5x5.csv"), header = FALSE))
  out$fisher <- timed(function() fisher.test(t1, workspace = 2e7), inner = 10)
}
if (want("fisherUneven")) {
  t2 <- as.matrix(read.csv(file.path(d, "fisher5x5uneven.csv"), header = FALSE))
  out$fisherUneven <- timed(function() fisher.test(t2, workspace = 2e7))
}
if (want("shapiro")) {
  y <- scan(file.path(d, "shapiro5000.csv"), quiet = TRUE)
  out$shapiro <- timed(function() shapiro.test(y), inner = 200)
}
out$`_checks` <- checks
out$`_notes` <- notes
json <- function(v) {
  if (is.list(v)) {
    if (length(v) == 0) return("{}")
    return(paste0("{", paste(sprintf('"%s": %s', names(v), sapply(v, json)), collapse = ", "), "}"))
  }
  if (is.character(v)) return(sprintf('"%s"', gsub('"', "'", v)))
  sprintf("%.9g", v)
}
cat(json(out), "\n")
"""

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


# The core every one-thread run is pinned to, ours and the peers' alike: the
# cores of a machine need not run at one speed (on some, two of eight are
# half as fast again), and a one-thread process stays on the core it starts
# on, so unpinned runs compare whichever cores each side happened to get.
PIN = {"core": None}


def pinned(command, mode):
    if mode == "one" and PIN["core"] is not None:
        return ["taskset", "-c", str(PIN["core"])] + command
    return command


def benchname(bench, mode):
    return bench.replace("{t}", "1" if mode == "one" else "0")


def ours(bench_dir, rows, mode, repetitions):
    """Median times (wall, processor) of our rows, one program after the other."""
    times = {}
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for program in dict.fromkeys(r[1] for r in rows):
        names = sorted({benchname(r[2], mode) for r in rows if r[1] == program})
        try:
            out = subprocess.run(pinned(
                [os.path.join(bench_dir, program), "--threads", "1" if mode == "one" else "0",
                 "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                 "--benchmark_report_aggregates_only=true",
                 "--benchmark_filter=" + "|".join("^" + n + "$" for n in names)], mode),
                check=True, capture_output=True, text=True, env=env).stdout
        except subprocess.CalledProcessError as e:
            print("%s failed: %s" % (program, e.stderr[-500:]), file=sys.stderr)
            continue
        # The median of the repetitions; with one repetition there is no
        # aggregate, and the run itself counts.
        for b in json.loads(out)["benchmarks"]:
            if b.get("aggregate_name") == "median" or (repetitions == 1 and b.get("run_type") == "iteration"):
                s = SCALE[b["time_unit"]]
                times[b["run_name"]] = {"wall": b["real_time"] * s, "cpu": b["cpu_time"] * s}
    return times


def peerenv(mode, autodetect):
    env = dict(os.environ)
    threads = "1" if mode == "one" else str(os.cpu_count() or 1)
    for v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
        env[v] = threads
    if autodetect:
        env.pop("OPENBLAS_CORETYPE", None)
        env.pop("OPENBLAS_L2_SIZE", None)
    return env


def peers(inputs, results, keys, mode, repetitions, autodetect):
    found, missing, checks, notes = {}, [], {}, {}
    env = peerenv(mode, autodetect)
    python_keys = {"eigh", "svd", "average2000", "average4000", "ward2000", "bray", "isomap500", "isomap1000",
                   "lomb", "multitaper", "skbio"}
    r_keys = set(keys) - python_keys
    for key in ("fread", "fread1m"):
        if not has_data_table() and key in keys:
            python_keys.add(key)
            r_keys.discard(key)
    want = [k for k in keys if k in python_keys]
    if want:
        try:
            out = subprocess.run(pinned([sys.executable, "-c", PYTHON_PEERS, inputs, str(repetitions), results,
                                         mode, ",".join(want)], mode), check=True, capture_output=True, text=True, env=env).stdout
            result = json.loads(out)
            checks.update(result.pop("_checks", {}))
            for k in [k for k in result if k.startswith("_")]:
                notes[k[1:]] = result.pop(k)
            found.update(result)
        except (subprocess.CalledProcessError, json.JSONDecodeError) as e:
            missing.append("Python peers (%s)" % str(getattr(e, "stderr", None) or e)[-300:])
    want = [k for k in keys if k in r_keys]
    if want and shutil.which("Rscript"):
        # From a file: Rscript refuses an -e expression this long.
        script = os.path.join(inputs, "peers.R")
        with open(script, "w") as f:
            f.write(R_PEERS)
        try:
            out = subprocess.run(pinned(["Rscript", script, inputs, str(repetitions), results, mode,
                                         ",".join(want)], mode), check=True, capture_output=True, text=True, env=env).stdout
            result = json.loads(out.strip().splitlines()[-1])
            checks.update(result.pop("_checks", {}))
            notes.update(result.pop("_notes", {}))
            found.update(result)
        except (subprocess.CalledProcessError, json.JSONDecodeError, IndexError) as e:
            missing.append("R peers (%s)" % str(getattr(e, "stderr", None) or e)[-300:])
    elif want:
        missing.append("R (Rscript not found)")
    return found, missing, checks, notes


def has_data_table():
    if not shutil.which("Rscript"):
        return False
    return subprocess.run(["Rscript", "-e", "quit(status = !requireNamespace('data.table', quietly = TRUE))"],
                          capture_output=True).returncode == 0


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def table(rows, mode, rounds_ours, rounds_peers, checks, fread_peer):
    def median(rounds, key, kind):
        values = [r[key][kind] for r in rounds if key in r]
        return statistics.median(values) if values else None

    one = mode == "one"
    print("| computation | Stelk | peer | peer time | ratio%s | target | check |" % (" (clock / processor)" if one else ""))
    print("|---|---|---|---|---|---|---|")
    for label, _, bench, peer, key, target in rows:
        name = benchname(bench, mode)
        mine = median(rounds_ours, name, "wall")
        if mine is None:
            print("| %s | - (benchmark %s did not run) | %s | | | | |" % (label, name, peer or "none"))
            continue
        if key is None:
            print("| %s | %.3g ms | none | | | a time of its own | |" % (label, mine * 1e3))
            continue
        theirs = median(rounds_peers, key, "wall")
        if key in ("fread", "fread1m") and fread_peer:
            peer = fread_peer
        if theirs is None:
            print("| %s | %.3g ms | %s (missing) | | | ratio at most %.3g | |" % (label, mine * 1e3, peer, target))
            continue
        ratio = mine / theirs
        text = "%.2f" % ratio
        if one:
            mycpu, theircpu = median(rounds_ours, name, "cpu"), median(rounds_peers, key, "cpu")
            text += " / %.2f" % (mycpu / theircpu) if mycpu and theircpu else " / -"
        met = ratio <= target
        print("| %s | %.3g ms | %s | %.3g ms | %s | at most %.3g%s | %s |" %
              (label, mine * 1e3, peer, theirs * 1e3, text, target, "" if met else ", not met",
               checks.get(key, "-")))


def main():
    args = sys.argv[1:]
    options = {"--rounds": "3", "--repetitions": "3", "--only": "", "--modes": "one,all", "--pin": "0"}
    for flag in options:
        if flag in args:
            i = args.index(flag)
            options[flag] = args[i + 1]
            del args[i:i + 2]
    autodetect = "--openblas-autodetect" in args
    if autodetect:
        args.remove("--openblas-autodetect")
    bench_dir = args[0] if args else DEFAULT_DIR
    # --pin none leaves one-thread runs wherever the system puts them.
    if options["--pin"] != "none" and shutil.which("taskset"):
        PIN["core"] = int(options["--pin"])
    rounds, repetitions = int(options["--rounds"]), int(options["--repetitions"])
    rows = [r for r in ROWS if options["--only"].lower() in r[0].lower()]
    absent = sorted({r[1] for r in rows if not os.path.exists(os.path.join(bench_dir, r[1]))})
    for program in absent:
        print("%s not found in %s (build with -DSTELK_BUILD_BENCH=ON); its rows are left out" % (program, bench_dir))
    rows = [r for r in rows if r[1] not in absent]
    keys = list(dict.fromkeys(r[4] for r in rows if r[4]))
    fread_peer = None if has_data_table() else "pandas read_csv (data.table is not installed)"
    started = time.strftime("%Y-%m-%d %H:%M")
    began = time.monotonic()
    print("Started %s UTC, machine %s (%d cores)" % (time.strftime("%Y-%m-%d %H:%M", time.gmtime()), load(),
                                                     os.cpu_count() or 0))
    with tempfile.TemporaryDirectory() as inputs, tempfile.TemporaryDirectory() as results:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for program in dict.fromkeys(r[1] for r in rows):
            for what, where in (("--write-inputs", inputs), ("--write-results", results)):
                subprocess.run([os.path.join(bench_dir, program), what, where], check=True, capture_output=True,
                               env=env)
        for mode in options["--modes"].split(","):
            load_before = load()
            rounds_ours, rounds_peers, missing, checks, notes = [], [], [], {}, {}
            # How long each side took, so that --rounds and --repetitions
            # can be chosen to fit the time a run may have.
            spent = {"Stelk": 0.0, "peers": 0.0}
            for _ in range(rounds):
                mark = time.monotonic()
                rounds_ours.append(ours(bench_dir, rows, mode, repetitions))
                spent["Stelk"] += time.monotonic() - mark
                mark = time.monotonic()
                found, missing, checks, notes = peers(inputs, results, keys, mode, repetitions, autodetect)
                spent["peers"] += time.monotonic() - mark
                rounds_peers.append(found)
            print()
            print("## %s" % ("Every side on one thread" if mode == "one" else
                             "Every side on all %d cores" % (os.cpu_count() or 0)))
            print("Medians of %d rounds of %d repetitions, %s; machine %s before, %s after" %
                  (rounds, repetitions, started, load_before, load()))
            print("Time spent: Stelk %.1f min, peers %.1f min" % (spent["Stelk"] / 60, spent["peers"] / 60))
            if mode == "one":
                print("Both sides pinned to core %s" % PIN["core"] if PIN["core"] is not None else
                      "Not pinned to a core")
            print("Python peers' BLAS: %s" % notes.get("blas", "not loaded"))
            print("R's LAPACK and BLAS: %s" % notes.get("rblas", "not loaded"))
            if "fread" in notes:
                print("The native file's peer: R %s" % notes["fread"])
            for m in missing:
                print("missing peer: " + m)
            print()
            table(rows, mode, rounds_ours, rounds_peers, checks, fread_peer)
    print()
    print("Finished %s UTC after %.1f minutes, machine %s" % (time.strftime("%Y-%m-%d %H:%M", time.gmtime()),
                                                              (time.monotonic() - began) / 60, load()))


if __name__ == "__main__":
    main()
