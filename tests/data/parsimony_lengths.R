# The parsimony lengths of the eight trees that the parsimony window's Nexus
# export writes for the m8 matrix of tests/analyses/test_phylogenetics_
# windows.cpp, and the sums of their branch lengths as the file gives them.
# Run: Rscript parsimony_lengths.R pars.nex  (R 4.2, ape 5.7, phangorn 2.11),
# on the exported file with "utree" replaced by "tree".
library(ape)
library(phangorn)
args <- commandArgs(trailingOnly = TRUE)
trees <- read.nexus(args[1])
m8 <- rbind(
  c(0, 2, 0, 0, 20, 0, 0, 1, 0, 1, NA, 2), c(0, NA, 0, 1, 20, 0, 0, 2, 0, 0, 1, 0),
  c(1, 0, 0, 0, 21, 1, 0, 0, 0, 3, 1, 0), c(0, 1, 0, 0, 21, 1, 0, 1, 3, 1, 0, 2),
  c(0, 3, 0, 0, 20, 0, 0, 0, 0, NA, 2, 0), c(3, 2, 0, 0, 21, 2, 0, 2, 0, 0, 1, 1),
  c(0, 2, 1, 1, 20, 1, 0, 0, 0, 0, 0, 2), c(0, 1, 0, 0, 20, 0, 0, 1, 0, 0, 1, 0))
symbols <- c(0:9, LETTERS[1:22])
chars <- matrix(ifelse(is.na(m8), "?", symbols[m8 + 1]), nrow = 8, dimnames = list(paste0("r", 1:8), NULL))
data <- phyDat(chars, type = "USER", levels = symbols, ambiguity = "?")
for (k in seq_along(trees)) {
  cat(k, parsimony(trees[[k]], data, method = "fitch"), sum(trees[[k]]$edge.length), "\n")
}
