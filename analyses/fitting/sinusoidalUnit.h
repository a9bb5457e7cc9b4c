// The sum-of-sinusoids window: y(x) = offset + up to eight sinusoids of
// given periods, fitted by linear least squares through a singular value
// decomposition, each period optionally found by a two-stage grid search
// (coarse grid even in frequency, then a fine grid between the neighbours of
// the best coarse point) that minimises the residual sum of squares. Shows
// offset, amplitudes and phases, chi-square, the corrected Akaike criterion,
// R^2 and the F test, a graph (data and curve, or the amplitude spectrum)
// and a table of fitted values and residuals.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "forms/curvefitForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace stelk {

class TvirtualGrid;

// ---- Compute half ----

// Phase modes: 0 free phase (cosine and sine per partial), 1 cosines only,
// 2 sines only.
enum SinPhase { sinFree = 0, sinCosines = 1, sinSines = 2 };

// The periods P_1..P_8 (slot 0 unused).
using SinPeriods = std::array<double, 9>;

// The number of coefficients: 2K + 1 with free phase, K + 1 otherwise.
int sincoefcount(int mode, int K);

struct SinFit {
    TarrayE a;       // a[1] the offset, then the partials' coefficients
    double chisq = 0;  // residual sum of squares
    double r2 = 0;     // 1 - RSS/TSS, TSS about the fitted offset; MISSING when TSS = 0 (all y equal)
    double F = 0;      // MISSING for an exact fit with spare points; 0 when n <= m
    bool flat = false; // y all one value: the offset alone fits it, no F test
};

// Fits the offset and K partials of the given periods to x[1..n], y[1..n];
// the phase origin is minx. Answers 0, or 1 when the decomposition failed
// ("SVD did not converge" unless quiet).
std::int32_t sinfit(const TarrayD& x, const TarrayD& y, int n, double minx, double maxx, int mode, int K,
                    const SinPeriods& pers, bool quiet, SinFit& fit);

// The fitted model's value at x.
double sinvalue(const SinFit& fit, int mode, int K, const SinPeriods& pers, double minx, double x);

// The amplitude of partial k: sqrt(a_c^2 + a_s^2) with free phase, the
// signed coefficient otherwise (spectrum callers take its absolute value).
double sinamplitude(const SinFit& fit, int mode, int k);
// The phase of partial k in radians, atan2(a_s, a_c) (free phase only).
double sinphase(const SinFit& fit, int k);

// The F test's upper tail with m - 1 and n - m degrees of freedom; MISSING
// when n - m <= 0; 0 for an exact fit with spare points.
double sinpvalue(const SinFit& fit, int n, int m);

// Searches the period of partial h with partials 1..h in the model (the
// others keep pers): a coarse grid of 1000 periods even in frequency from
// one cycle over the x range to about n/2 cycles, then 1000 periods between
// the neighbours of the best coarse one. Writes the best period into
// pers[h]. tick() is called every 200 grid points and, on large data,
// every tenth of a second. Answers 0, or 1 when a
// decomposition failed.
std::int32_t sinsearch(const TarrayD& x, const TarrayD& y, int n, double minx, double maxx, int mode, int h,
                       SinPeriods& pers, const std::function<void()>& tick);

// ---- The window ----

class TsinusoidalForm : public TxyfitForm {
    Q_OBJECT
public:
    explicit TsinusoidalForm(QWidget* owner);
    ~TsinusoidalForm() override;

    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QProgressBar* AniIndicator1 = nullptr;
    QComboBox* nCombo = nullptr;
    QComboBox* phaseCombo = nullptr;
    QCheckBox* periodCheck = nullptr;
    QLineEdit* Edit[9] = {};  // Edit1..Edit8 at 1..8
    QPushButton* Button1 = nullptr;
    QComboBox* plotCombo = nullptr;
    QLabel* constLabel = nullptr;
    QLabel* rowLabel[9] = {};
    QLabel* aLabel[9] = {};  // a1Label..a8Label
    QLabel* pLabelk[9] = {};  // p1Label..p8Label
    QLabel* chi2Label = nullptr;
    QLabel* akaikeLabel = nullptr;
    QLabel* r2Label = nullptr;
    QLabel* pLabel = nullptr;

    void execute();
    // Fits the partials, searching their periods first when Fit periods is
    // checked; a stopped search leaves the periods and the fit on show.
    void compute();
    void enablepartials();
    void columnsplot() override;
    void fillgrid();
    // The samples of the fitted curve over an x range of n points.
    int curvesamples(int n, double range) const;

    int numharms = 1;
    SinPeriods pers{};
    SinFit fit;
    int mode = sinFree;
    std::int32_t err = 0;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
