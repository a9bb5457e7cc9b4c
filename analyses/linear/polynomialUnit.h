// The polynomial regression window: y = a0 + a1 x + ... + an x^n of order 1
// to 5 fitted by least squares through the singular value decomposition,
// with x standardised and y centred for the fit (which keeps the design
// matrix well conditioned), chi-square, the Akaike criteria, R^2, the F test
// of the regression, the coefficients and the equation, a table of fitted
// values and residuals, and optional bootstrap intervals for the
// coefficients with a bootstrap band around the curve (1999 replicates on
// the interface thread, which Stop ends).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "forms/curvefitForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace stelk {

class TreportView;
class TvirtualGrid;

// ---- Compute half ----

// The result of one fit on the raw scale: a[k + 1] = a_k for k = 0..order.
struct PolyFit {
    int order = 0;
    TarrayE a;
    double chisq = 0, r2 = 0, F = 0;
};

// Fits the polynomial of the given order to the N pairs (x[1..N], y[1..N]).
// Answers 0, or 1 when the decomposition did not converge ("SVD did not
// converge" unless quiet) or x has no spread (silently; callers refuse such
// data first, the bootstrap redraws such samples).
std::int32_t polyfit(const TarrayD& x, const TarrayD& y, int N, int order, bool quiet, PolyFit& fit);
// The value of the polynomial a (a[k + 1] = a_k) at x.
double polyvalue(const TarrayE& a, int order, double x);
// The equation "a2x² + a1x + a0" with the coefficients formatted at
// precision 4; a following negative coefficient brings its own minus sign.
QString polyequation(const TarrayE& a, int order, const std::function<QString(double, int)>& fmt);

// The bootstrap of the fit: 1999 replicates of N pairs drawn with
// replacement (the run-time library's generator), refitted quietly; a
// failed replicate is drawn again, up to 9999 attempts in all. lo/hi[k] are
// the 2.5 % and 97.5 % quantiles (positions 50 and 1950) of a_k, conflo and
// confhi[1..200] the percentile band at the 200 abscissae from minx to maxx.
// progress(percent) is called every 200 replicates and, on large data,
// every tenth of a second. False when the attempts ran out.
struct PolyBoot {
    std::array<double, 6> lo{}, hi{};
    TarrayD conflo, confhi;
};
bool polybootstrap(const TarrayD& x, const TarrayD& y, int N, int order, double minx, double maxx,
                   const std::function<void(int percent)>& progress, PolyBoot& boot);

// ---- The window ----

class TpolynomialForm : public TxyfitForm {
    Q_OBJECT
public:
    explicit TpolynomialForm(QWidget* owner);
    ~TpolynomialForm() override;

    TreportView* stats_HTMLText = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QSpinBox* orderSpin = nullptr;
    QLabel* chi2Label = nullptr;
    QLabel* aiccLabel = nullptr;
    QLabel* r2Label = nullptr;
    QLabel* FLabel = nullptr;
    QLabel* pLabel = nullptr;
    QCheckBox* confCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* flipCheck = nullptr;

    void execute();
    // Fits the order of the spin box, with the bootstrap when 95 %
    // confidence is checked. A stopped bootstrap leaves the fit on show and
    // puts the options back to it.
    void compute();
    // The bootstrap of the fit of order trial; banded when it gave limits.
    // False when it was stopped.
    bool bootstrap(int trial, bool& banded);
    void columnsplot() override;
    void fillgrid();

    int order = 2;  // of the fit on show
    TarrayE a;  // a[k + 1] = a_k on the raw scale
    QString equation;
    std::int32_t err = 0;
    bool hasboot = false;
    // The bootstrap limits of a0..a5 and the band.
    PolyBoot boot;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
