// The autoassociation window: serial association in a series of nominal
// states. For each lag the share of pairs that lie that lag apart and are
// equal, with a p value for no association, from a chi-square test or, for
// series without repeated neighbours, from all arrangements of the states
// without equal neighbours. The p values are computed in the background;
// Cancel stops the exact enumeration and keeps the chi-square values.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

namespace stelk {

class TvirtualGrid;

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

// The association of vec[1..n] at lags 0..cn - 1 (entry k + 1): g / P over
// the P pairs lying k apart with both values present, g of them equal; and
// its chi-square p with one degree of freedom, both cells corrected by 0.5.
// expected receives the expected association (sum n_i^2 - N) / (N^2 - N)
// over the state counts n_i of the N present values. Undefined values are
// MISSING: the association of a lag without pairs, and its p, and every
// chi-square p when the expected association is 0 or 1.
void autoassoc(const TarrayD& vec, TarrayD& cvec, TarrayD& pvec, int n, int cn, double& expected);
// For the lags k = 0..cn - 1 of vec[1..n]: pairs[k] pairs lying k apart
// with both values present, equal[k] of them with equal values. Long
// series count the pairs of each state apart, so that the work grows
// with n times the count of the most frequent states, not n times cn.
void lagcounts(const TarrayD& vec, int n, int cn, std::vector<long long>& pairs, std::vector<long long>& equal);

// The exact p values for series without repetitions: over every distinct
// arrangement of the n values (a missing value being a state of its own)
// without equal neighbours, the share whose association at each lag is at
// least cvec's. totperm receives the number of arrangements; when there is
// none, every p is MISSING. stop() is asked every few thousand
// arrangements; when it answers true the enumeration ends and the result
// is false (pvec and totperm then mean nothing).
bool norep_perm(const TarrayD& vec, int n, int cn, const TarrayD& cvec, TarrayD& pvec, double& totperm,
                const std::function<bool()>& stop);

// ---- Window half -------------------------------------------------------------------

class TautoassocForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TautoassocForm(QWidget* owner);
    void execute();
    // Starts the computation of the p values in the background.
    void compute();
    void columnsplot();
    void filltable();

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* norepCheck = nullptr;
    QComboBox* plotCombo = nullptr;
    QCheckBox* confCheck = nullptr;
    QLabel* expLabel = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QProgressBar* AniIndicator1 = nullptr;

    int lags() const { return cn; }
    const TarrayD& associations() const { return cvec; }
    const TarrayD& pvalues() const { return pvec; }
    double arrangements() const { return totperm; }

private:
    TarrayD vec;
    int n = 0, cn = 0;
    TarrayD cvec, pvec;
    double totperm = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace stelk
