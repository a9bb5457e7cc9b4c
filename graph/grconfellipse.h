// Size of a confidence ellipse: one rule shared by every code that needs the
// ellipse's extent (drawing, range fitting, the ellipse export).
#pragma once

namespace stelk {

struct grobject;

// k such that the semi-axes of the confidence ellipse of n bivariate points
// at `ellipselevel` percent are sqrt(k * variance) along each principal axis:
// k = 2 (n - 1) / (n - 2) * F, F being the upper (1 - level/100) point of the
// F distribution with 2 and trunc(n - 2) degrees of freedom (numlib finv).
// Fewer than one degree of freedom (n < 3) leaves no usable size: 0.
double confidenceellipsefactor(double n, double ellipselevel);

// Semi-axes of an Ellipse object: the confidence size from its variances
// (x1r, y1r) when its sample size a1 is above 0, else its own x2, y2.
// Answers false, with a = b = 0, for a confidence ellipse that has no usable
// size (fewer than three points, or a level without a quantile): drawing,
// range fitting and the ellipse export all skip such an ellipse.
bool ellipsesemiaxes(const grobject& o, double ellipselevel, double& a, double& b);

}  // namespace stelk
