// The "Percentile plot" window: for each selected column (or each group of
// one column) the values at the percentiles 1 to 100 as a curve, and the
// same numbers on a second tab.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QRadioButton;

namespace stelk {

// The values at the percentiles 1..100 of a sample (present values in any
// order), indexed 1..100. Percentile p stands at rank v = p (n + 1) / 100 of
// the sorted values: with interpolate, x[k] + (x[k+1] - x[k])(v - k) for k
// the integer part of v (x[1] below rank 1, x[n] from rank n on); else the
// value at v rounded to the nearest rank, halves to the even one, held to
// 1..n. A sample without values gives 0 throughout (the window refuses
// such a sample).
TarrayD percentilecurve(const TarrayD& values, bool interpolate);

class TpercentilesForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TpercentilesForm(QWidget* owner);

    QRadioButton* roundingRadio = nullptr;
    QRadioButton* interpolRadio = nullptr;
    QCheckBox* flipCheck = nullptr;

    void execute();
    void columnsplot() override;
};

}  // namespace stelk
