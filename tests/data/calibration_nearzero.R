# Reference values for the calibration windows on a set with one count near
# zero: the modern analogue fixture of test_calibration_mat.cpp (12 modern,
# 4 downcore samples, 5 taxa) with a sixth taxon counted 3 in modern sample 4,
# 1e-70 in modern sample 9 and 2 in downcore sample 1. Hand transcriptions of
# weighted averaging with classical deshrinking (ter Braak & van Dam 1989),
# WA-PLS (ter Braak & Juggins 1993) and the modern analogue technique
# (Overpeck et al. 1985), each with leave-one-out. Run: Rscript calibration_nearzero.R
env <- c(12.5, 14.0, 15.5, 17.0, 18.2, 19.9, 21.0, 22.4, 23.8, 25.1, 26.5, 27.7)
Y <- rbind(c(10, 2, 0, 5, 1), c(12, 3, 1, 4, 0), c(9, 5, 2, 3, 1), c(7, 8, 2, 2, 2), c(5, 10, 4, 1, 2),
           c(3, 12, 5, 1, 3), c(2, 11, 8, 0, 4), c(1, 9, 10, 1, 6), c(0, 6, 12, 2, 8), c(1, 4, 11, 3, 10),
           c(0, 2, 9, 5, 12), c(2, 1, 7, 6, 13))
D <- rbind(c(6, 9, 3, 2, 1), c(1, 5, 11, 2, 9), c(4, 10, 6, 1, 2), c(12, 3, 1, 4, 0))
Y <- cbind(Y, c(0, 0, 0, 3, 0, 0, 0, 0, 1e-70, 0, 0, 0))
D <- cbind(D, c(2, 0, 0, 0))

wa <- function(Y, x, Ynew, tolweighted) {
  present <- colSums(Y != 0) > 0
  C <- colSums(Y)
  u <- ifelse(present, colSums(Y * x) / C, 0)
  t <- ifelse(present, sqrt(colSums(Y * outer(x, u, "-")^2) / C), 0)
  if (tolweighted) {
    zero <- present & t == 0
    t[zero] <- mean(t[present & !zero])
    w <- ifelse(present, 1 / t^2, 0)
  } else {
    w <- ifelse(present, 1, 0)
  }
  est <- function(M) as.vector(M %*% (w * u)) / as.vector(M %*% w)
  e <- est(Y)
  b <- sd(e) / sd(x); a <- mean(e) - b * mean(x)
  list(xhat = (e - a) / b, xpal = (est(Ynew) - a) / b)
}

wapls <- function(Y, x, ncomp, Ynew) {
  R <- rowSums(Y); C <- colSums(Y); Tot <- sum(R)
  bias <- sum(R * x) / Tot; xc <- x - bias
  r <- xc; allr <- list(); allw <- list()
  for (j in 1:ncomp) {
    w <- colSums(Y * r); w <- ifelse(C != 0, w / C, 0)
    r <- as.vector(Y %*% w) / R
    for (a in seq_len(j - 1)) {
      s <- sum(R * r * allr[[a]]) / Tot
      r <- r - s * allr[[a]]; w <- w - s * allw[[a]]
    }
    allr[[j]] <- r; allw[[j]] <- w
    Z <- cbind(1, do.call(cbind, allr))
    beta <- solve(t(Z) %*% (R / Tot * Z), t(Z) %*% (R / Tot * xc))
    f <- as.vector(Z %*% beta); r <- xc - f
  }
  uhat <- as.vector(beta[1] + do.call(cbind, allw) %*% beta[-1])
  keep <- C != 0
  pred <- function(M) as.vector(M[, keep, drop = FALSE] %*% uhat[keep]) / rowSums(M[, keep, drop = FALSE]) + bias
  list(xhat = f + bias, xpal = pred(Ynew))
}

loo <- function(fit) sapply(seq_along(env), function(h) fit(Y[-h, ], env[-h], Y[h, , drop = FALSE]))
rmse <- function(a) sqrt(mean((a - env)^2))
show <- function(name, v) cat(name, sprintf("%.17g", v), "\n")

for (tw in c(TRUE, FALSE)) {
  full <- wa(Y, env, D, tw)
  cv <- loo(function(Yt, xt, Yh) wa(Yt, xt, Yh, tw)$xpal)
  cat("WA tolweighted", tw, "\n"); show("xhat", full$xhat); show("xpal", full$xpal); show("loo", cv)
  show("rmse", rmse(full$xhat)); show("rmsep", rmse(cv))
}
full <- wapls(Y, env, 2, D)
cv <- loo(function(Yt, xt, Yh) wapls(Yt, xt, 2, Yh)$xpal)
cat("WA-PLS 2\n"); show("xhat", full$xhat); show("xpal", full$xpal); show("loo", cv)
show("rmse", rmse(full$xhat)); show("rmsep", rmse(cv))

# MAT: proportions, squared chord distance, the threshold the 10th percentile
# of the modern pairs (element floor(66 / 10) ascending), 5 analogues weighted
# by inverse dissimilarity; the nearest alone when it is exact or beyond the
# threshold.
P <- Y / rowSums(Y); Q <- D / rowSums(D)
chord <- function(a, b) sum((sqrt(a) - sqrt(b))^2)
dm <- outer(1:12, 1:12, Vectorize(function(i, j) chord(P[i, ], P[j, ])))
thr <- sort(dm[lower.tri(dm)])[floor(66 / 10)]
matrecon <- function(d) {
  o <- order(d); d <- d[o]; e <- env[o]
  if (d[1] == 0 || d[1] > thr) return(e[1])
  n <- min(5, length(d)); k <- d[1:n] <= thr
  w <- 1 / d[1:n][k]
  sum(w * e[1:n][k]) / sum(w)
}
matloo <- sapply(1:12, function(h) { d <- dm[h, ]; d[h] <- Inf; matrecon(d) })
matpal <- sapply(1:4, function(p) matrecon(sapply(1:12, function(i) chord(Q[p, ], P[i, ]))))
cat("MAT squared chord, 5 analogues, inverse dissimilarity\n")
show("threshold", thr); show("loo", matloo); show("pal", matpal); show("rmsep", rmse(matloo))
