// The two-dimensional thin-plate spline that carries k source landmarks P_t
// exactly onto k targets (Bookstein 1989, IEEE Trans. PAMI 11:567-585):
//   f(x, y) = c + A (x, y)' + sum_t W_t U(|(x, y) - P_t|),  U(r) = r^2 ln r,
// with the weights and the affine part from the (k + 3)-square system
//   L = [K 1 P; 1' 0 0; P' 0 0],  K_ab = U(|P_a - P_b|),
// solved by Gauss-Jordan elimination with full pivoting; the inverse of L
// is kept, as its leading k x k block is the bending-energy matrix of the
// source configuration. The system is singular for fewer than three
// landmarks, two coinciding ones or all on one line.
#pragma once

#include "arrays.h"

namespace stelk {

// r^2 ln r, 0 at r = 0.
double tpskernel(double r);

struct TpsSpline {
    int k = 0;
    TarrayD px, py;  // the source landmarks, 1..k
    TarrayD wx, wy;  // the weights of the x and y images, 1..k
    double c1 = 0, c2 = 0;                      // affine translation
    double a11 = 1, a12 = 0, a21 = 0, a22 = 1;  // affine matrix: x -> c1 + a11 x + a12 y
    TarrayDD Linv;                              // L^-1, 1..k + 3 square

    // The image of (x, y).
    void map(double x, double y, double& u, double& v) const;
    // The Jacobian at (x, y); a landmark at distance 0 adds nothing.
    void jacobian(double x, double y, double& j11, double& j12, double& j21, double& j22) const;
    // |det J|: the factor by which the spline expands area at (x, y).
    double expansion(double x, double y) const;
    // The bending-energy matrix: the leading k x k block of L^-1.
    TarrayDD bendingenergy() const;
};

// The message of a spline that cannot be fitted.
inline constexpr const char* tpsunsolvablemessage =
    "The thin-plate spline cannot be fitted to these landmarks: there are fewer than three, two of them are at the "
    "same place, or all lie on one line";

// Fits the spline from (sx, sy) to (tx, ty), landmarks 1..k. False when the
// system cannot be solved or its solution is not finite; tpsunsolvablemessage
// is shown unless quiet.
bool tpsfit(const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int k, TpsSpline& s,
            bool quiet);

}  // namespace stelk
