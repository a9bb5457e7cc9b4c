# References of the landmark regression's test in the space in which
# Procrustes-fitted coordinates vary (tests of the 2D and 3D landmark
# regression windows).
#
# 2D: the skulls of 30 female and 29 male gorillas, 8 landmarks
# (shapes::gorf.dat, shapes::gorm.dat). 3D: 18 macaque skulls, 7 landmarks
# (shapes::macaques$x). Each set is fitted by shapes::procGPA (its defaults:
# scaled, tolerance 1e-5), each specimen with the centroid size of its raw
# landmarks. Writes gorilla_procrustes.csv and macaque_procrustes.csv
# (centroid size, then x1, y1, (z1,) x2, ... per specimen) and prints, for
# each, the eigenvalues of the coordinates' centred sums of squares and
# products relative to the largest, R's refusal of the test on all
# coordinates, and the Wilks test of the principal components whose
# eigenvalue exceeds 1e-7 of the largest on centroid size. 2D: 12 tangent
# dimensions, 2.4e-3 of the curved unit-size constraint, then 4.7e-9 of
# the fit's stopping tolerance and rounding: 13 components. 3D: 15.
#
# Run with: Rscript tests/data/landmarkregression_reference.R (from the
# checkout root; r-cran-shapes).
suppressMessages(library(shapes))
data(gorf.dat); data(gorm.dat); data(macaques)
reference <- function(A, file) {
  k <- dim(A)[2]
  cs <- apply(A, 3, function(X) sqrt(sum(sweep(X, 2, colMeans(X))^2)))
  Y <- t(apply(procGPA(A)$rotated, 3, function(X) as.vector(t(X))))
  write.table(matrix(sprintf("%.17g", cbind(cs, Y)), nrow = dim(A)[3]), file,
              sep = ",", quote = FALSE, row.names = FALSE, col.names = FALSE)
  Y <- as.matrix(read.csv(file, header = FALSE))
  cs <- Y[, 1]; Y <- Y[, -1]
  e <- eigen(crossprod(scale(Y, scale = FALSE)), symmetric = TRUE)
  print(signif(e$values / e$values[1], 3))
  print(try(summary(manova(Y ~ cs), test = "Wilks")))
  Z <- Y %*% e$vectors[, e$values > 1e-7 * e$values[1]]
  print(summary(manova(Z ~ cs), test = "Wilks")$stats, digits = 15)
}
reference(array(c(gorf.dat, gorm.dat), dim = c(8, 2, 59)), "tests/data/gorilla_procrustes.csv")
reference(macaques$x, "tests/data/macaque_procrustes.csv")
