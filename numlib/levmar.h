// Levenberg-Marquardt least-squares fit of one of the built-in model curves
// y = f(x) to data pairs, after the MINPACK routine lmdif (More, Garbow &
// Hillstrom 1980; More, "The Levenberg-Marquardt algorithm: implementation
// and theory", 1978): forward-difference Jacobian, QR factorisation with
// column pivoting, trust region with adaptive scaling.
//
// Built-in models (par[0..3] = a, b, c, d; "nc" = with noconst):
//   2  a x^b + c                     nc: a x^b
//   3  a e^(b x) + c                 nc: a e^(b x)
//   4  a (1 - b e^(-c x))
//   5  a x / (b + x)
//   6  a / (b e^(-c x) + 1)
//   7  a e^h, h = min(b e^(min(c x, 70)), 70)
//   8  a e^(-(x - b)^2 / (2 c^2))
//   9  d + (a - d) / ((b/x)^c + 1)   nc: a / ((b/x)^c + 1)
//   99 1 / (a x^(2b) + 1)
#pragma once

#include <cstdint>
#include <vector>

#include "arrays.h"

namespace stelk {

struct lmcontrol {
    double ftol = 1e-14;          // stop (1) when actual and predicted relative reductions of the sum of squares are at most this
    double xtol = 1e-14;          // stop (2) when the trust region is at most this times the scaled parameter norm
    double gtol = 1e-14;          // stop (4) when the residuals are this close to orthogonal to every Jacobian column
    double epsilon = 1e-14;       // relative accuracy of the residuals; sets the finite-difference step
    double stepbound = 100;       // initial trust region as a multiple of the scaled parameter norm
    std::int32_t patience = 100;  // at most (npar + 1) * patience evaluations
    std::int32_t scaling = 1;     // 1: scale factors from the Jacobian's column norms, adapted; 0: all 1, fixed
    std::int32_t printflags = 0;  // progress messages: bits 1, 2, 4, 8 (see lmprintout)
};

inline constexpr lmcontrol lmdefaultcontrol{};

struct lmstatus {
    double fnorm = 0;              // Euclidean norm of the final residuals
    std::int32_t nfev = 0;         // number of residual evaluations
    std::int32_t outcome = 0;      // see below
};

// Outcomes: 0 exact fit (residual norm <= 1e-323); 1 relative reduction of
// the sum of squares <= ftol; 2 trust region <= xtol * parameter norm; 3 both;
// 4 gradient test; 5 evaluation limit; 6, 7, 8 the tests of 1, 2, 4 at
// machine precision (no further progress possible); 10 improper input,
// including an unknown model number (nothing evaluated, par unchanged); 11
// stopped: the residuals at the start or during a Jacobian evaluation were
// not finite (par holds the starting parameters, or the last accepted ones
// when a Jacobian evaluation failed). Non-finite residuals at a trial step
// only make that step fail, like any step that increases the sum of squares.

// What a window shows beside parameters whose fit did not end in a
// converged outcome: "Fit did not converge" for 5 (the evaluation limit
// stopped it), "Fit failed" for 10 and 11 (nothing or only the start was
// evaluated); nullptr for 0 to 4 and for 6 to 8, whose tests were met (6 to
// 8 at machine precision, which tolerances of 1e-14 reach as a rule).
const char* lmfailure(std::int32_t outcome);

// Fits par[0..npar-1] (in/out, the best parameters found) to the pairs
// x[1..ndat], y[1..ndat] with the given model. print != 0 enables the
// progress messages the control's printflags select.
void lmminimize(std::int32_t npar, std::vector<double>& par, const TarrayD& x, const TarrayD& y, std::int32_t ndat,
                std::int32_t model, bool noconst, const lmcontrol& control, lmstatus& status, std::int32_t print);

// True for the model numbers lmresiduals knows.
bool lmmodelknown(std::int32_t model);

// residuals[i - 1] = y[i] - f(x[i]), i = 1..ndat (residuals resized to at
// least ndat). The built-in models never set the stop flag. An unknown model
// leaves the residuals untouched.
void lmresiduals(const std::vector<double>& par, std::int32_t ndat, std::vector<double>& residuals, const TarrayD& x,
                 const TarrayD& y, std::int32_t& stop, std::int32_t model, bool noconst);

// Progress messages through nlmessage, selected by printflags:
//   bit 1: stage 0 "starting minimization", 1 "determining gradient
//          (iteration i)", 2 "trying step in gradient direction", -1
//          "terminated after n evaluations";
//   bit 2: "par:", one message per parameter, "=> " + residual norm;
//   bit 8, or bit 4 at stage -1: "residuals:" and "fvec[i]=value" for each.
void lmprintout(std::int32_t npar, const std::vector<double>& par, std::int32_t ndat,
                const std::vector<double>& residuals, std::int32_t printflags, std::int32_t stage,
                std::int32_t iteration, std::int32_t nfev);

// Euclidean norm of values[offset .. offset+n-1], kept in three sums so that
// neither very large (> 1e150/n) nor very small (<= 1e-160) values overflow
// or underflow destructively.
double euclidnorm(std::int32_t n, const double* values, std::int32_t offset = 0);

}  // namespace stelk
