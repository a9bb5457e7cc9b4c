# The reference value of NmdsEngine.LargeTableSettlesBelowMetaMDS
# (tests/analyses/test_ordination_nmds.cpp): the rank stress, by the
# program's formula, of the two-dimensional configuration that vegan's
# metaMDS finds for a table of 600 rows and 100 columns of random counts.
#
# Run:  Rscript tests/data/nmds_reference.R     (vegan 2.6-4)
#
# The table is the test's own: counts 0..4 drawn row by row from the linear
# congruential generator s <- (1664525 s + 1013904223) mod 2^32 started at
# s = 52, each count being floor(s / 2^24) mod 5 (every product stays below
# 2^53, so the doubles here are exact).
#
# Rank stress (the program's): the pairs ranked by their distance in the
# configuration, each pair's target rank the first rank of its block of
# equal Bray-Curtis dissimilarities, sqrt(sum (lo - l)^2 / sum l^2).
library(vegan)

s <- 52
counts <- numeric(600 * 100)
for (k in seq_along(counts)) {
  s <- (1664525 * s + 1013904223) %% 2^32
  counts[k] <- floor(s / 2^24) %% 5
}
X <- matrix(counts, 600, 100, byrow = TRUE)
d <- vegdist(X, "bray")

rankstress <- function(d, conf) {
  lo <- rank(as.vector(d), ties.method = "min")
  o <- order(as.vector(dist(conf)))
  l <- seq_along(o)
  sqrt(sum((lo[o] - l)^2) / sum(l^2))
}

set.seed(1)
m <- metaMDS(X, distance = "bray", k = 2, trace = 0, autotransform = FALSE)
cat("first row:", X[1, 1:10], "\n")
cat("metaMDS stress", sprintf("%.10g", m$stress), "\n")
cat("rank stress of its configuration", sprintf("%.10g", rankstress(d, m$points)), "\n")
