// The cross correlation window: two evenly spaced series correlated at every
// lag from -L to +L, with the p value of each coefficient; a graph and a
// table. Computed once per execute on the interface thread.
#pragma once

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace stelk {

class TvirtualGrid;

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

// For each lag m = -rn..rn (entry rn + m + 1 of r and p, both resized to
// 2 rn + 2): the Pearson correlation of y1[k] and y2[k - m] over the
// positions k in 1..nv1 with k - m in 1..nv2 where neither value is
// missing, and its two-tailed p value from Student's t with pairs - 2
// degrees of freedom (1 when there are fewer than three pairs). A lag
// without pairs, or at which either member's values are all equal, has no
// correlation: r and p are MISSING there. So a peak at a positive lag means
// that the second series leads the first.
void crosscorr(const TarrayD& y1, const TarrayD& y2, int nv1, int nv2, TarrayD& r, int rn, TarrayD& p);
// The same through sums of all lags at once (what crosscorr does on long
// series): equal to the pair loops up to rounding, MISSING where they give
// it.
void crosscorrbyfft(const TarrayD& y1, const TarrayD& y2, int nv1, int nv2, TarrayD& r, int rn, TarrayD& p);

// ---- Window half -------------------------------------------------------------------

class TcrosscorrForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TcrosscorrForm(QWidget* owner);
    void execute();
    void columnsplot();
    void filltable();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* plotCombo = nullptr;
    QCheckBox* confCheck = nullptr;
    QLabel* lagLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    int lags() const { return cn; }
    const TarrayD& correlations() const { return cvec; }
    const TarrayD& pvalues() const { return p; }

private:
    int cn = 0;  // the largest lag L
    TarrayD cvec, p;
};

}  // namespace stelk
