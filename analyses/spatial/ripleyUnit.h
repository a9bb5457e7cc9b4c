// Ripley's K function of a point pattern in a rectangle, with Ripley's
// isotropic edge correction, its transforms L(d) and L(d) - d, and the 95 %
// envelope of 400 random patterns.
#pragma once

#include "analyses/spatial/pointpatternFrame.h"

class QComboBox;

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

// K(d_j) = A / N^2 sum_i sum_(j != i) w_ij [d_ij < d_j] for the distances
// dist[1..bins] (ascending), into K[1..bins]. w_ij = 2 pi / (2 pi - f), f
// the angle of the circle of radius d_ij about point i that falls outside
// the rectangle (the corner angles limit each side's part where the circle
// reaches beyond a corner). The points are sorted by x, and each point's
// partners closer than the largest distance h are found among its
// neighbours in that order whose x differs by less than h; the arcs are
// computed only for the sides a circle crosses. Each weight goes straight
// to the first distance that exceeds its pair's distance, and the counts
// are summed up the distances afterwards. The points are taken in batches
// of rows, on all the loops' threads (numlib/parallel.h), and the batches'
// counts are added in batch order, so K is the same on any number of
// threads; it differs from adding the weights pair by pair in row order by
// a few units of rounding (relative 1e-13 and less). Points that are not
// finite make every K undefined (NaN). Safe to run on several threads at
// once.
// Reference: Ripley, J. Roy. Stat. Soc. B 39 (1977) 172; Ripley, Spatial
// Statistics (1981), 8.3.
void computeripley(const TarrayD& x, const TarrayD& y, TarrayD& K, const TarrayD& dist, int N, double A,
                   const PatternRect& rect);

// The arc cosine of the edge weights, for |u| <= 1: pi/2 - asin(u) for
// |u| <= 1/2, 2 asin(sqrt((1 - u) / 2)) above, asin(t) from one polynomial
// in t^2 on [0, 1/4] (Chebyshev interpolation, 2.2e-17 from the series);
// within one unit in the last place of std::acos. Inline in the sweep, so
// that its loops make no call.
double ripleyarccos(double u);

// ---- Window half -------------------------------------------------------------------

class TripleyForm : public TpointpatternForm {
    Q_OBJECT
public:
    explicit TripleyForm(QWidget* owner);
    void execute();
    void compute();
    void columnsplot();
    void filltable();

    QComboBox* plotCombo = nullptr;
    QComboBox* curveCombo = nullptr;
    QCheckBox* confCheck = nullptr;
    QLineEdit* areaEdit = nullptr;

    static constexpr int BINS = 100;
    TarrayD dist, kd, kdlo, kdhi;
};

}  // namespace stelk
