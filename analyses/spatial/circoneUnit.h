// One sample of directions or orientations in degrees: mean direction with
// its analytic and bootstrapped 95 % intervals, the von Mises concentration,
// Watson's U^2 test of fit, and the Rayleigh, Rao and chi-square tests of
// uniformity; a rose diagram or an arrow plot.
#pragma once

#include <QString>
#include <functional>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QProgressBar;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;
class TreportView;

// ---- Compute half ---------------------------------------------------------------

struct CirconeOptions {
    bool axial = false;  // "Axial (orientations)": angles doubled for the sums
    bool geo = false;    // "Geogr. convention": bearings clockwise from north
};

struct CirconeResult {
    CirconeOptions options;  // those the result was computed with
    int n = 0;
    TarrayD vec;     // the values as tested and plotted (turned and wrapped), 1..n
    TarrayD vecd;    // axial data: each value at both ends of its axis, 1..2n
    TarrayI origrow; // each value's position in the column, 1..n
    bool meandefined = false;  // a resultant of length 0 has no direction
    double theta = 0;          // mean direction in the convention of the input
    double delta = 0;          // half-width of the analytic 95 % interval
    double bconflow = 0, bconfhigh = 0;  // bootstrapped 95 % interval
    double kappa = 0;
    double U2 = 0;
    int watsonlevel = 0;  // 0 (p > 0.5) .. 8 (p < 0.005)
    double rbar = 0, rayleighp = 1;
    double U = 0, raop = 1, montecarlop = 1;
    double df = 0, chisq = 0, chip = 1;
};

// The whole computation on the column's values vec[1..nall] (missing
// entries skipped), in the order: mean and analytic interval on the values
// as entered, bootstrap (shared stream), convention and range, chi-square,
// Rao's test with table and Monte Carlo (run-time generator) p, kappa,
// Watson's U^2, Rayleigh. pump() runs every 1000 bootstrap replicates and
// before the chi-square, Rao and concentration steps (the caller lets the
// event loop run once before it starts). An angle that is not a finite
// number is refused (StelkError).
CirconeResult computecircone(const TarrayD& vec, int nall, const CirconeOptions& options,
                             const std::function<void()>& pump = {});

// The report and the advice text.
QString circonereport(const CirconeResult& r, const NumFormat& fmt);
QString circoneadvice(const CirconeResult& r, const NumFormat& fmt);
// The p text of Watson's U^2 for a level of watsonlevel ("&lt;0.005" ...).
QString watsonptext(int level);

// ---- Window half -------------------------------------------------------------------

class TcirconeForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TcirconeForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QRadioButton* roseRadio = nullptr;
    QRadioButton* arrowRadio = nullptr;
    QRadioButton* noneRadio = nullptr;
    QRadioButton* coarseRadio = nullptr;
    QRadioButton* fineRadio = nullptr;
    QCheckBox* orientCheck = nullptr;
    QCheckBox* geoCheck = nullptr;
    QCheckBox* equalareaCheck = nullptr;
    QCheckBox* meanCheck = nullptr;
    QCheckBox* countsCheck = nullptr;
    QCheckBox* kdeCheck = nullptr;
    QSpinBox* plotbinsNumber = nullptr;
    QPushButton* graphsetButton = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;
    QProgressBar* AniIndicator1 = nullptr;

    // 1 while a computation runs or after one was stopped, 0 when its
    // report is complete.
    int error = 0;
    const CirconeResult& result() const { return res_; }

    void recompute();
    void columnsplot();

private:
    CirconeResult res_;
};

}  // namespace stelk
