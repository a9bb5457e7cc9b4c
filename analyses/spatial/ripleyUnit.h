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
// reaches beyond a corner). The points are swept in increasing x, so that
// only pairs closer than the largest distance in x are visited; each pair's
// two weights go straight to the first distance that exceeds its distance
// and the counts are summed up the distances afterwards. The weights are
// added in another order than pair by pair in row order, which changes K
// by a few units of rounding (relative 1e-13 and less). Points that are not
// finite make every K undefined (NaN). Safe to run on several threads at
// once.
// Reference: Ripley, J. Roy. Stat. Soc. B 39 (1977) 172; Ripley, Spatial
// Statistics (1981), 8.3.
void computeripley(const TarrayD& x, const TarrayD& y, TarrayD& K, const TarrayD& dist, int N, double A,
                   const PatternRect& rect);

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
