// The ARMA window: a zero-mean ARMA(p, q) model fitted by exact maximum
// likelihood to one column or a stretch of it, its log likelihood, Akaike's
// criterion, coefficients and the residuals of the whole series, and an
// intervention analysis (a step or pulse through a first-order decay
// starting just after or at the start of the stretch). Recomputed in the
// background whenever p, q, the stretch or the intervention model changes;
// the previous results stay until the new ones are complete.
#pragma once

#include <QString>

#include "analyses/timeseries/armaCompute.h"
#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

struct ArmaAnalysis {
    QString error;          // the message of a failed step ("" on success)
    bool fitted = false;    // likelihood, AIC and tables are valid
    double L2 = 0;          // -2 log L of the stretch
    TarrayD alpha, beta;    // coefficients (display signs)
    TarrayD e;              // residuals of the whole series, 1..n
    TarrayD indicator;      // the fitted intervention effect, 1..n
    TarrayD deltavec, sevec;  // 1..1001: trial decay and its residual standard error (MISSING: none)
    // Magnitude, its standard error and the decay of the intervention
    // (MISSING: none).
    double magnitude = MISSING, se = MISSING, delta = MISSING;
};

// The analysis of x[1..n] with the stretch s0..s1 (centred on its own mean
// for the fit, by armafit); pulse chooses a pulse instead of a step. A
// stretch without variation, or with values whose squares overflow, is
// refused in error. progress: see ArmaTick (may be empty).
ArmaAnalysis armaanalysis(const TarrayD& x, int n, int p, int q, int s0, int s1, bool pulse,
                          const ArmaTick& progress = {});

// ---- Window half -------------------------------------------------------------------

class TarmaForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TarmaForm(QWidget* owner);
    void execute();
    // Starts the fit in the background unless one runs; its finishing step
    // fills the labels and tables and plots.
    void compute();
    // The result tables of the last fit; after a failed one their headings
    // only.
    void filltables(bool fitted = true);
    void columnsplot();

    grpaintbox* PaintBox1 = nullptr;
    QSpinBox* pSpin = nullptr;
    QSpinBox* qSpin = nullptr;
    QLineEdit* firstnNumber = nullptr;
    QLineEdit* lastnNumber = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QCheckBox* dataCheck = nullptr;
    QCheckBox* residualCheck = nullptr;
    QCheckBox* interventCheck = nullptr;
    QLabel* lhoodLabel = nullptr;
    QLabel* akaLabel = nullptr;
    QLabel* magLabel = nullptr;
    QLabel* errLabel = nullptr;
    QLabel* deltaLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;
    TvirtualGrid* TMSFNCGrid3 = nullptr;

    const ArmaAnalysis& analysis() const { return res_; }

private:
    void showanalysis(ArmaAnalysis a, int pq);
    void firstnNumberChange();
    void lastnNumberChange();
    int n = 0;
    TarrayD dat;
    int firstsamp = 1, lastsamp = 1;
    ArmaAnalysis res_;
};

}  // namespace stelk
