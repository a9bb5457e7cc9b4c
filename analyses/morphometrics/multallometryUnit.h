// The multivariate allometry window ("Multivariate allometry"): positive
// measurements, one specimen per row, taken to natural logarithms; the
// allometric coefficient of each variable is its loading on the first
// principal component of the log data divided by the mean loading
// (Jolicoeur 1963, Biometrics 19:497), so that isometry gives every
// variable 1. Each coefficient gets a bootstrap interval of 1999 replicates
// of the rows, drawn with the run-time library's generator: the percentile
// interval (sorted positions 50 and 1950) reflected about the estimate,
// (2c - c_1950, 2c - c_50).
#pragma once

#include <functional>
#include <vector>

#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QLabel;

namespace stelk {

struct MultallometryResult {
    int M = 0, N = 0;
    TarrayD coeffs;         // 1..N: the allometric coefficients
    double pc1percent = 0;  // the percentage of variance on PC1
    // The bootstrap: false when a replicate's decomposition failed (the
    // message has been shown); no variable has an interval then.
    bool bootstrapped = false;
    TarrayD perc5, perc95;  // 1..N: replicate coefficients at sorted positions 50 and 1950
    TarrayD lo, hi;         // 1..N: the reflected interval
    // 1..N: whether variable j has an interval; a replicate whose mean
    // loading is 0 gives its variables no finite coefficient, and a variable
    // with such a replicate shows none.
    std::vector<bool> interval;
};

inline constexpr int allometryreplicates = 1999;

// logs: M x N natural logarithms. Throws StelkError "SVD did not converge"
// when the data's own decomposition fails. tick(percent), when set, is
// called on the calling thread between batches of replicates (the window
// runs the whole computation on the pool).
MultallometryResult computeMultallometry(const TarrayDD& logs, int M, int N,
                                         const std::function<void(int)>& tick = {});

class TmultallometryForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TmultallometryForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QLabel* varLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    int M = 0, N = 0;
    MultallometryResult res;
    bool computed = false;

    void execute();
    void columnsplot();
    void filltable();
};

}  // namespace stelk
