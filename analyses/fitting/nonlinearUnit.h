// The nonlinear fit window: one of ten model curves fitted by least squares
// to two columns (x, y), with the parameters, the corrected Akaike criterion,
// R^2 and a graph of the data and the curve. The linear model is a straight
// line fit, the quadratic one a fit by singular value decomposition and the
// other eight go through the Levenberg-Marquardt minimiser, started from
// values found by linearising each model. Optional bootstrap intervals of
// the parameters and a bootstrap band around the curve (1999 replicates on
// the interface thread, which Stop ends).
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "forms/curvefitForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace stelk {

// ---- Compute half ----

struct NlParams {
    double a = 0, b = 0, c = 0, d = 0;
    // The minimiser's outcome (numlib/levmar.h) for models 2 to 9, -1 for
    // the linear and quadratic fits, which need none.
    std::int32_t outcome = -1;
    // The window's words for a fit that did not converge; nullptr otherwise.
    const char* failure() const;
};

// The data's extremes, which the starting values and the curve use.
struct NlRange {
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
};

// The value of model eq (0..9) at x; zero selects the "Zero constant"
// variant of models 0, 1, 2, 3 and 9. Michaelis-Menten gives MISSING where
// b + x = 0; an unknown model gives 0.
double nlfuncs(int eq, bool zero, const NlParams& p, double x);

// The number of fitted parameters of model eq (for the Akaike criterion).
int nlparamcount(int eq, bool zero);

// Fits model eq to the pairs x[1..N], y[1..N]. Answers 0 on success; 1 when
// the fit failed silently (a line fit without spread, a failed
// decomposition, an undefined starting value); 2 when the data do not suit
// the model, with the user's message in message (nothing is shown here).
// replicate selects the rules of a bootstrap replicate: no data checks, and
// the Gaussian start uses the fitted centre fittedb of the full data.
int nlfit(int eq, bool zero, const TarrayD& x, const TarrayD& y, int N, const NlRange& range, bool replicate,
          double fittedb, NlParams& p, QString& message);

// The equation as the graph's title, numbers through fmt(value, precision).
QString nlequation(int eq, bool zero, const NlParams& p, const std::function<QString(double, int)>& fmt);

// The bootstrap: 1999 samples of the N pairs drawn with replacement (the
// run-time library's generator), each refitted by nlfit; a failed fit, and
// a minimisation that did not converge (its parameters are no estimate), is
// drawn again, up to 9999 attempts in all. lo/hi are the parameter values
// at sorted positions 50 and 1950, conflo/confhi[1..200] the percentile band
// at the curve's 200 abscissae. progress(percent) every 200 replicates and,
// on large data or many failed samples, every tenth of a second.
// False when the attempts ran out.
struct NlBoot {
    NlParams lo, hi;
    TarrayD conflo, confhi;
};
bool nlbootstrap(int eq, bool zero, const TarrayD& x, const TarrayD& y, int N, const NlRange& range,
                 const NlParams& fitted, const std::function<void(int percent)>& progress, NlBoot& boot);

// ---- The window ----

class TnonlinearForm : public TxyfitForm {
    Q_OBJECT
public:
    explicit TnonlinearForm(QWidget* owner);
    ~TnonlinearForm() override;

    QGroupBox* modelGroup = nullptr;
    QRadioButton* RadioButton[11] = {};  // 1..10
    QCheckBox* zeroCheck = nullptr;
    QCheckBox* confCheck = nullptr;
    QLabel *aCaption = nullptr, *bCaption = nullptr, *cCaption = nullptr, *dCaption = nullptr;
    QLabel *aLabel = nullptr, *bLabel = nullptr, *cLabel = nullptr, *dLabel = nullptr;
    QLabel *aconfLabel = nullptr, *bconfLabel = nullptr, *cconfLabel = nullptr, *dconfLabel = nullptr;
    QLabel* aicLabel = nullptr;
    QLabel* R2Label = nullptr;
    // Beside the parameters: "Fit did not converge" or "Fit failed" when the
    // minimiser stopped without converging; hidden otherwise.
    QLabel* statusLabel = nullptr;
    QCheckBox* labelsCheck = nullptr;

    void execute();
    // Fits the checked model, with the bootstrap when 95 % confidence is
    // checked. A stopped bootstrap leaves the fit on show and puts the
    // options back to it.
    void compute();
    // The bootstrap of the fit p of model eq; booted when it gave limits.
    // False when it was stopped.
    bool bootstrap(int eq, bool zero, const NlParams& fitted, NlBoot& boot, bool& booted);
    void columnsplot() override;
    // The index of the checked model button (0..9).
    int modelindex() const;

    std::int32_t err = 0;
    double a = 0, b = 0, c = 0, d = 0;
    // The model and Zero constant of the fit on show; -1 before the first
    // fit of the data.
    int shownmodel = -1;
    bool shownzero = false;
    TarrayD conflo, confhi;
    double alo = 0, ahi = 0, blo = 0, bhi = 0, clo = 0, chi = 0, dlo = 0, dhi = 0;
    // True once a bootstrap of the current fit has completed: the band is
    // drawn only then.
    bool hasboot = false;
    QString equation;

protected:
    QWidget* currentOutput() const override;

private:
    void restoreoptions();
    void showlimits(int eq, const NlBoot& boot);
};

}  // namespace stelk
