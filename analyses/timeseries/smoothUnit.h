// The simple smoothers window: one evenly spaced series smoothed by a moving
// average, a Gaussian kernel, a moving median, exponential (AR1) smoothing,
// Savitzky-Golay polynomials of degree 2 or 4, or non-local means; a curve
// and a list of numbers, recomputed on every change.
#pragma once

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace stelk {

class TvirtualGrid;

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

enum class Smoother { MovingAverage = 0, Gaussian, MovingMedian, AR1, SavitzkyGolay2, SavitzkyGolay4, NonLocalMeans };

struct SmoothOptions {
    Smoother smoother = Smoother::MovingAverage;  // the method
    int points = 3;        // window length m (an even m acts as m + 1)
    int search = 7;        // non-local means: search half-width S
    double alpha = 0.5;    // AR1: weight of the previous smoothed value
    double lambda = 1;     // non-local means: patch distance scale
};

// The least-squares polynomial smoother's coefficients (degree m,
// derivative ld) over np points, nl to the left and nr to the right of the
// centre, in the wrap-around order c[1] = c_0, c[1 + u] = c_-u, c[np + 1 -
// u] = c_u (u > 0); c is resized to np + 1.
void savgol(TarrayD& c, int np, int nl, int nr, int ld, int m);

// x[1..n] smoothed (MISSING stays MISSING and is left out of every window;
// kernels are renormalised over the positions used).
TarrayD smoothseries(const TarrayD& x, int n, const SmoothOptions& o);

// ---- Window half -------------------------------------------------------------------

class TsmoothForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TsmoothForm(QWidget* owner);
    void execute();
    void compute();
    void columnsplot();
    void fillgrid();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* filtertypeCombo = nullptr;
    QSpinBox* avnSpin = nullptr;
    QSpinBox* searchSpin = nullptr;
    QDoubleSpinBox* alphaSpin = nullptr;
    QLineEdit* lambdaEdit = nullptr;
    QCheckBox* origCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // The smoothed values, formatted as shown: a series of hundreds of
    // thousands of values fills it at once.
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    const TarrayD& smoothed() const { return vecout; }

private:
    void lambdaEditChange();
    int ndata = 0;
    TarrayD vec, vecout;
    double lambda_ = 1;  // the last valid Lambda
};

}  // namespace stelk
