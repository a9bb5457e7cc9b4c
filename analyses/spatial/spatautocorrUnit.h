// Spatial autocorrelation: Moran's I of z in successive distance classes (a
// correlogram) with binary weights within each class, the number of pairs
// and a one-sided critical value of I at p < 0.05 from the moments of I
// under randomisation (Cliff & Ord 1981, Spatial Processes, eqs. 1.35-1.39).
// Computed when the window opens and again when the number of classes
// changes.
#pragma once

#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

struct MoranPoints {
    int n = 0;
    TarrayD x, y;   // 1..n in sheet order
    TarrayD z;      // centred on the mean
    double denom = 0;  // sum z^2 / n
    double b2 = 0;     // n sum z^4 / (sum z^2)^2
    double maxx = 0;   // the largest distance between two points
};

// The rows of arr with x, y and z (columns 1 to 3) known. Fewer than 4
// points: StelkError("At least 4 rows must be selected"); all z equal:
// StelkError("All z values are equal"); a largest distance beyond the
// range of doubles: StelkError(toolargemessage). z is kept centred and
// divided by its largest magnitude (I and b2 do not change).
// More points than mostmoranpoints are refused (StelkError), as are
// fewer than 4.
inline constexpr int mostmoranpoints = 5000;
MoranPoints moranpoints(const TarrayDD& arr, int numrows);

// The standard normal quantile of 0.95.
inline constexpr double moranz95 = 1.6448536269514722;

// The one-sided 5 % critical value of I for a class of m pairs among n
// points with kurtosis b2: E[I] + moranz95 sd(I), E[I] = -1/(n - 1) and
// Var(I) under randomisation, for binary symmetric weights (S0 = 2m, S1 =
// 4m) with S2 the class's sum over the points of (2 x their partners in the
// class)^2; lowered to 1 above 1; MISSING when the variance comes out
// negative.
double morancritical(int n, double b2, double m, double S2);

struct MoranClasses {
    int numbins = 0;
    TarrayD bindvec;  // mean pair distance; MISSING for an empty class
    TarrayD binsvec;  // Moran's I; MISSING for an empty class
    TarrayD bincrit;  // critical value (at most 1); MISSING for an empty class or a negative variance
    TarrayD binNvec;  // number of pairs
};

// Class j = 1..numbins (numbins below 1 counts as 1) holds the pairs with
// (j - 1.5) w <= d < (j - 0.5) w, w = maxx / numbins.
MoranClasses morancalcbins(const MoranPoints& p, int numbins);

// ---- Window half -------------------------------------------------------------------

class TspatautocorrForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TspatautocorrForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* critCheck = nullptr;
    QSpinBox* binsNumber = nullptr;
    QRadioButton* moranRadio = nullptr;
    QRadioButton* countsRadio = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void execute();
    void calcbins();
    void columnsplot();
    void fillgrid();

    const MoranPoints& points() const { return pts; }
    const MoranClasses& classes() const { return cls; }

private:
    MoranPoints pts;
    MoranClasses cls;
};

}  // namespace stelk
