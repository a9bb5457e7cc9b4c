// The autocorrelation window: the autocorrelation function of each selected
// column at lags 0 up to half its length, with an approximate 95 % band;
// one curve per column and a table. Computed on the pool, with Stop.
#pragma once

#include <vector>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;

namespace stelk {

class TvirtualGrid;

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

// r[k + 1] := the correlation of y[l] and y[l + k] over l = 1..n - k, for the
// lags k = 0..rn - 1: each member's mean and sum of squares over its own
// present values, the cross sum over the positions where both are present.
// A lag at which either sum of squares is 0 has no correlation: MISSING.
// r is resized to rn + 1.
void autocorr(const TarrayD& y, int n, TarrayD& r, int rn);
// The same through sums of all lags at once (what autocorr does on long
// series): equal to the pair loops up to rounding, and MISSING exactly
// where they give it.
void autocorrbyfft(const TarrayD& y, int n, TarrayD& r, int rn);

struct AutocorrResult {
    TarrayI clengths;   // [column]: the number of lags m_c = nall div 2
    int cmax = 0;       // the largest m_c
    TarrayDD cvec2;     // [lag row 1..cmax][column]: correlation at lag row - 1 (MISSING: undefined)
    TarrayDD confvec2;  // [lag row][column]: half-width of the band
};

// Every column of the selection, each with its own length (nall, missing
// cells counted). StelkError "Zero variance in column" when a column's
// sample variance is 0 (or it has fewer than two values).
AutocorrResult autocorrelations(const Tcolumns& columns);

// ---- Window half -------------------------------------------------------------------

class TautocorrForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TautocorrForm(QWidget* owner);
    void execute();
    // The correlations, bands, plot and table; false after the message.
    bool compute();
    void columnsplot();
    void filltable();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* plotCombo = nullptr;
    QCheckBox* confCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    const AutocorrResult& result() const { return res_; }
    // 1 after "Zero variance in column", else 0.
    int err = 0;

private:
    // The correlations of data, made on the pool: false when stopped; a
    // refusal's message in refusal.
    bool correlate(const Tcolumns& data, AutocorrResult& res, QString& refusal);
    void showresults(AutocorrResult res);
    AutocorrResult res_;
    std::vector<QString> names_;  // the columns of the shown results
};

}  // namespace stelk
