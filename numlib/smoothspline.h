// The cubic smoothing spline: among all functions whose weighted residual sum
// S(f) = sum ((y_i - f(x_i)) / dy_i)^2 stays within a bound S, the cubic
// spline with knots at the x_i with the least integral of f''^2. The
// smoothing parameter p (0 = weighted least-squares line, 1 = interpolating
// natural spline) is found by a secant search on 1/sqrt of the residual sum.
// Evaluation works on the piecewise-polynomial form (breaks and Taylor
// coefficients per piece). Every array is 1-based.
#pragma once

#include "numlib/arrays.h"

namespace stelk {

struct Tdeboor {
    // Where the last interval search ended; set it to 1 before a batch of
    // increasing evaluation points.
    int ilo = 1;
    // 0 after a normal smooth, 1 when the secant search stagnated (or ran
    // past its iteration bound).
    int err = 0;

    // Q^T D (columns 1-3), the interval lengths (column 4) and Q^T D^2 Q
    // (columns 5-7) into v; Q^T y into column qtycol of qty.
    void setupq(const TarrayD& x, const TarrayD& dx, const TarrayD& y, int npoint, TarrayDD& v, TarrayDD& qty,
                int qtycol);
    // Solves (6(1-p) Q^T D^2 Q + p R) u = Q^T y and forms Q u.
    void chol1d(double p, TarrayDD& v, const TarrayDD& qty, int qtycol, int npoint, int ncol, TarrayDD& u, int ucol,
                TarrayDD& qu, int qucol);
    // The spline for the bound s into a ((npoint+1) x 5): a[i][1] = f(x_i),
    // a[i][2..4] the derivatives at the left end of interval i. Answers the
    // weighted residual sum reached.
    double smooth(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int npoint, double s, TarrayDD& a);
    // The jderiv-th derivative at x of the piecewise polynomial of order k
    // with l pieces; coef[j][i] is the j-th Taylor coefficient of piece i.
    double ppvalu(const TarrayD& brk, const TarrayDD& coef, int l, int k, double x, int jderiv);
    // left with xt[left] <= x < xt[left+1]; mflag -1 left of xt[1], 1 at or
    // beyond xt[lxt] (0 when equal), else 0.
    void interv(const TarrayD& xt, int lxt, double x, int& left, int& mflag);
};

// True when the piecewise cubic with l pieces is monotone.
bool monotone(const TarrayD& brk, const TarrayDD& coef, int l);
// coef (5 x (n)) = the transpose of the first n-1 rows of a.
TarrayDD splinecoefs(const TarrayDD& a, int n);

}  // namespace stelk
