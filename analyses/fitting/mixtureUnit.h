// The mixture analysis window: a mixture of 1 to 8 groups of one
// distribution family (normal, exponential, Poisson, log-normal) fitted to
// the values of one column by maximum likelihood, with the EM iteration on
// the frequencies of the distinct values (Dempster, Laird & Rubin, J. Roy.
// Statist. Soc. B 39 (1977) 1; Agha & Ibrahim, Appl. Statist. 33 (1984) 327,
// algorithm AS 203) started ten times from random group means (a group at
// fault starts again, a run that still faults is replaced by another). Shows the log-likelihood and
// AICc, the group parameters, every value's weighted density under each
// group, and a histogram with one curve per group; a fit that cannot be
// made says why under the tabs.
#pragma once

#include <QStringList>
#include <functional>
#include <string>

#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace stelk {

class TvirtualGrid;

class grpaintbox;

// The model box's order: a = item index + 1.
enum class MixtureModel { Normal = 1, Exponential = 2, Poisson = 3, Lognormal = 4 };

// The distinct values x[1..m] of sorted values (their logarithms for the
// log-normal) with their frequencies n[1..m].
struct MixtureData {
    int m = 0;
    TarrayD x, n;
};
MixtureData mixturedata(const TarrayD& sorted, int N, MixtureModel model);

// Fault codes of an EM run (0 none); likelihoodFault is a log-likelihood
// that is not a finite number.
enum MixtureFault {
    proportionFault = 2,
    meanFault = 3,
    sdFault = 4,
    equalmeansFault = 8,
    equalgroupsFault = 9,
    likelihoodFault = 10
};

// One EM run from alpha, mu, sigma (1..g) until the log-likelihood changes
// by at most tol, a fault code is met before an E-step, or 10 000 E-steps
// have run (counter). logl is the log-likelihood of the parameters left in
// alpha, mu, sigma. The E-step works in logarithms, so that values far from
// every group keep their shares. The kernels leave out the factors common to
// all groups: 1/sqrt(2 pi) of the normal, 1/x! of the Poisson (whose kernel
// is mu^x e^-mu at every value). A normal group narrower than a millionth of
// the smallest gap between two values (or an exponential one whose mean
// comes that close to a value 0) has shrunk onto one value and ends the
// run with sdFault; a group left without any share ends it with
// proportionFault. tick (may be empty) is called after about every million
// kernel evaluations. faultgroup (may be null) receives the group at fault,
// 0 when none or when the fault is the whole likelihood's.
void mixture(const MixtureData& d, MixtureModel model, int g, int sample_size, double tol, TarrayD& alpha,
             TarrayD& mu, TarrayD& sigma, double& logl, int& counter, int& ifault,
             const std::function<void()>& tick = {}, int* faultgroup = nullptr);
inline constexpr int mixturecap = 10000;
// Runs that fitmixture keeps, and starts it may draw for them.
inline constexpr int mixtureruns = 10, mixturestarts = 100;

struct MixtureFit {
    bool failed = true;  // no run accepted
    std::string failure;  // why, in the user's words, when failed
    MixtureModel model = MixtureModel::Normal;
    int g = 0, N = 0;
    TarrayD pk, mk, sk;  // 1..g
    double logl = 0;
    // AICc, or MISSING when N - k - 1 <= 0.
    double aicc() const;
};
// Ten runs from the run-time generator's random means (uniform over the
// values' range, equal proportions, deviations of the distinct values'
// standard deviation over g); the one with the highest log-likelihood. A
// group at fault in a run (shrunk onto one value, left without values,
// coinciding with another) starts again from a fresh draw while the others
// keep their place, up to g times; a run that still ends with a fault does
// not count and is replaced by a fresh start, up to a hundred starts, so
// that the outcome hardly depends on what drew from the stream before. When no run counts, or when the values
// cannot make g groups (fewer different values than groups, all values
// equal for a normal group), failed is set and failure says why.
// progress(percent) (may be empty) as the runs go on.
MixtureFit fitmixture(const TarrayD& values, int N, MixtureModel model, int g,
                      const std::function<void(int percent)>& progress = {});

// The weighted density p f(v) of a group at a value (the log-normal as the
// density of ln v), as the assignments table shows it.
double mixturedensity(MixtureModel model, double p, double mu, double sd, double v);

class TmixtureForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TmixtureForm(QWidget* owner);
    ~TmixtureForm() override;
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* modelCombo = nullptr;
    QSpinBox* groupSpin = nullptr;
    QSpinBox* binsSpin = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QCheckBox* kdeCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QLabel* lhoodLabel = nullptr;
    QLabel* akaLabel = nullptr;
    // Why the fit failed, under the tabs; hidden after a fit.
    QLabel* statusLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    // One row per value: virtual, so that thousands of rows open at once.
    TvirtualGrid* TMSFNCGrid2 = nullptr;

    // Refits with the current model and number of groups; false after a
    // refusal's message (the shown fit then stays).
    bool compute();
    void columnsplot();
    void fillgrid();

    const MixtureFit& fit() const { return fit_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The reason's label as tall as its lines at its width.
    void fitstatus();
    TcolumnsP columns;
    TarrayD vecorg;           // the values in sheet order
    QStringList valuenames;   // the row name of each value
    int limit = 0;
    int numbins = 2;
    double startbin = MISSING, endbin = MISSING;
    MixtureFit fit_;
    bool shown = false;
};

}  // namespace stelk
