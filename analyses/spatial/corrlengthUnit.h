// Correlation length: the distances between all pairs of points counted in
// equal bins up to half the diagonal of the points' bounding box, with the
// envelope and mean of 999 random patterns and the p value of the mean pair
// distance.
#pragma once

#include "analyses/spatial/pointpatternFrame.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

// The N(N - 1)/2 pair distances of x[1..N], y[1..N] counted in `bins` bins
// over 0..D/2 (a distance s falls in bin Trunc(bins s / (D/2)) + 1; those
// at D/2 or beyond in none) into counts[1..bins]; bin centres (j - 0.5)
// (D/2) / bins into centres when given. Returns the mean pair distance.
// Memory: the counts only (no pair list).
double computecorr(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts,
                   TarrayD* centres);

// ---- Window half -------------------------------------------------------------------

class TcorrlengthForm : public TdistributionForm {
    Q_OBJECT
public:
    explicit TcorrlengthForm(QWidget* owner);
};

}  // namespace stelk
