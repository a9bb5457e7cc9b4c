// The normalised elliptic Fourier coefficients of outline rows, which the
// EFA coefficients, EFA PCA and EFA common allometric component windows
// share: one closed outline per row as the columns x1, y1, x2, y2, ...
// (the last point joins the first), its coefficients by chord length
// (numlib/efa.h), normalised for size always and for rotation and starting
// point when asked.
//
// A coefficient vector holds 4H values, harmonic by harmonic: position
// 4k - 3 is a_k (cos kt in x), 4k - 2 b_k (sin kt in x), 4k - 1 c_k (cos kt
// in y), 4k d_k (sin kt in y); the tables name them "cosx k", "sinx k",
// "cosy k" and "siny k".
#pragma once

#include <functional>
#include <string>

#include "app/selection.h"

namespace stelk {

// The checks of an outline selection, in this order: at least 20 columns
// (10 points), an even number of them, with tworows at least two rows, with
// pcalimit at most 10,000 columns, and no missing cell (an empty or "?"
// cell would enter the outline as a number; it is named by row and
// column). Returns the message that refuses the selection, or an empty text.
std::string outlinerefusal(const Tmyarray& data, bool tworows, bool pcalimit);

// The name of position p (1..4H) of a coefficient vector.
std::string efacoeffname(int p);

// The coefficients of one outline after normalisation.
struct EfaOutline {
    TarrayD a, b, c, d;  // harmonics 1..H
    double size = 1;     // E: the semi-major axis of the first harmonic's ellipse
    double A0 = 0, C0 = 0;  // the constant terms, rotated and scaled as the harmonics
};

// Working arrays that one pass over the rows reuses.
struct EfaWork {
    TarrayD x, y, dx, dy, dxdt, dydt, dt;
};

// The coefficients of harmonics 1..nharm of row `specimen` of arr, whose
// columns 1..2 npic hold the outline's npic points. Size is normalised
// always; rotation and starting point both when rotinv. False after two
// equal consecutive points ("Consecutive points identical - can not
// compute", shown through nlmessage) and after coordinates too large for a
// finite perimeter or coefficients (toolargemessage, likewise); out is then
// unchanged.
bool computefourier(int specimen, int npic, const TarrayDD& arr, int nharm, bool rotinv, EfaOutline& out,
                    EfaWork& work);

// The coefficient vectors of rows 1..M as the rows of an M x 4H matrix and
// their sizes E; A0 and C0 of the last outline computed (what the windows
// draw their outlines around). err is 1, and failedrow the row, after a
// row that failed (its message has been shown); the rows before it are
// filled. tick(row) is called after each row.
struct EfaMatrix {
    int err = 0;
    int failedrow = 0;
    TarrayDD coeffs;  // [1..M][1..4H]
    TarrayD sizes;    // [1..M]
    double ea0 = 0, ec0 = 0;
};
EfaMatrix efacoefficientmatrix(const TarrayDD& arr, int M, int npic, int nharm, bool rotinv,
                               const std::function<void(int row)>& tick = {});

// The same over the outline rows of a selection (numcolumns / 2 points a
// row), with tick() after every `every`th row only (each row when every is
// below 1): the outline windows turn their busy indicator with it, and each
// turn lets the event loop run.
EfaMatrix efacoefficientmatrix(const Tmyarray& data, int nharm, bool rotinv, int every,
                               const std::function<void()>& tick);

// The outline of coefficient vector v (4H values from position 1) split
// into its four arrays, around (A0, C0).
EfaOutline efaoutlineof(const TarrayD& v, int H, double A0, double C0);

}  // namespace stelk
