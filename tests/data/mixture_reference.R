# Reference fits for the mixture analysis tests (tests/analyses/test_fitting_mixture.cpp),
# R 4.2 with mixtools 2.0: Rscript tests/data/mixture_reference.R
# A short EM in logarithms (so that a value far from every group keeps its
# share) is started 200 times from means uniform over the range, equal
# proportions and deviations sd(unique(x)) / g; runs in which a deviation
# falls below 1e-8 are dropped and the best log-likelihood is kept. The normal
# fits are then polished by mixtools::normalmixEM from that best start.
suppressMessages(library(mixtools))
lse <- function(ld) { m <- apply(ld, 1, max); list(ll = m + log(rowSums(exp(ld - m))), m = m) }
em <- function(x, g, poisson = FALSE, tol = 1e-12, maxit = 100000) {
  lambda <- rep(1 / g, g); mu <- runif(g, min(x), max(x)); sigma <- rep(sd(unique(x)) / g, g)
  ll0 <- -Inf
  for (it in 1:maxit) {
    ld <- sapply(1:g, function(i) log(lambda[i]) +
      if (poisson) dpois(x, mu[i], log = TRUE) else dnorm(x, mu[i], sigma[i], log = TRUE))
    s <- lse(ld); ll <- sum(s$ll); r <- exp(ld - s$ll)
    W <- colSums(r)
    if (any(W <= 0)) return(NULL)
    lambda <- W / length(x); mu <- colSums(r * x) / W
    sigma <- sqrt(colSums(r * outer(x, mu, "-")^2) / W)
    if (!poisson && (any(!is.finite(sigma)) || any(sigma < 1e-8))) return(NULL)
    if (abs(ll - ll0) < tol) break
    ll0 <- ll
  }
  list(loglik = ll, lambda = lambda, mu = mu, sigma = sigma)
}
best <- function(x, g, poisson = FALSE) {
  set.seed(1); b <- NULL
  for (k in 1:200) { f <- em(x, g, poisson); if (!is.null(f) && (is.null(b) || f$loglik > b$loglik)) b <- f }
  if (!poisson) {
    p <- normalmixEM(x, lambda = b$lambda, mu = b$mu, sigma = b$sigma, epsilon = 1e-12, maxit = 100000)
    b <- list(loglik = p$loglik, lambda = p$lambda, mu = p$mu, sigma = p$sigma)
  }
  o <- order(b$mu)
  cat(sprintf("loglik %.10f\nlambda %s\nmu %s\nsigma %s\n", b$loglik,
              paste(sprintf("%.8f", b$lambda[o]), collapse = " "), paste(sprintf("%.8f", b$mu[o]), collapse = " "),
              paste(sprintf("%.8f", b$sigma[o]), collapse = " ")))
}
series <- scan("tests/data/mixture_series.csv", quiet = TRUE)
iris <- read.csv("tests/data/iris.csv")
ribs <- c(9.46,13.12,9.06,14.39,10.96,15.19,9.84,13.99,11.35,10.59,11.3,10.31,14.76,10.49,10.99,14.2,11.01,13.05,
          14.04,8.53,20.51,15.42,15.31,18.48,17.84,19.79,17.9,16.35,21.46,13.54,21.03,16.95,21.34,21.6,15.15,14.45,
          22.15,17.68,18.61,20.12,23.5,22.12,24.75,23.82,23.39,24.65,23.6,27.85,25.16,24.1,24.93,22.9,24.07,22.02,
          24.25,22.65,21.7,23.86,23.62,23.83)
counts <- c(22,29,30,65,16,47,10,9,17,152,39,71,53,15,0,4,0,23,40,86,25,531,519,0,341,103,44,5,3,0,356,179,55,253,
            2,3,75,281,3,0,5,2,4,0,0,28,39,10,0,13,0,3,14,15,13,4,13,37,6,10)
cat("# series, log-normal, 2 groups (normal on log x)\n"); best(log(series), 2)
cat("# iris petal length, normal, 2 groups\n"); best(iris$Petal.Length, 2)
cat("# rib density, normal, 2 groups\n"); best(ribs, 2)
cat("# counts, Poisson, 2 groups\n"); best(counts, 2, TRUE)
cat("# counts, Poisson, 3 groups\n"); best(counts, 3, TRUE)
cat(sprintf("# sum(lfactorial(counts)) %.10f\n", sum(lfactorial(counts))))
cat("# series, normal, 2 groups: runs kept of 200\n")
set.seed(1); cat(sum(sapply(1:200, function(k) !is.null(em(series, 2)))), "\n")
