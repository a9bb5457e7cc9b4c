// The mixture analysis window: a mixture of 1 to 8 groups of one
// distribution family (normal, exponential, Poisson, log-normal) fitted to
// the values of one column by maximum likelihood, with the EM iteration on
// the frequencies of the distinct values (Dempster, Laird & Rubin, J. Roy.
// Statist. Soc. B 39 (1977) 1; Agha & Ibrahim, Appl. Statist. 33 (1984) 327,
// algorithm AS 203) started ten times from random group means. Shows the
// log-likelihood and AICc, the group parameters, every value's weighted
// density under each group, and a histogram with one curve per group.
#pragma once

#include <QStringList>
#include <functional>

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

// Fault codes of an EM run (0 none).
enum MixtureFault { proportionFault = 2, meanFault = 3, sdFault = 4, equalmeansFault = 8, equalgroupsFault = 9 };

// One EM run from alpha, mu, sigma (1..g) until the log-likelihood changes
// by at most tol, a fault code is met at the start of an iteration, or
// 10 000 iterations have run. The kernels leave out the factors common to
// all groups: 1/sqrt(2 pi) of the normal, 1/x! of the Poisson (whose kernel
// is mu^x e^-mu at every value). tick (may be empty) is called after about
// every million kernel evaluations.
void mixture(const MixtureData& d, MixtureModel model, int g, int sample_size, double tol, TarrayD& alpha,
             TarrayD& mu, TarrayD& sigma, double& logl, int& counter, int& ifault,
             const std::function<void()>& tick = {});
inline constexpr int mixturecap = 10000;

struct MixtureFit {
    bool failed = true;  // no run accepted
    MixtureModel model = MixtureModel::Normal;
    int g = 0, N = 0;
    TarrayD pk, mk, sk;  // 1..g
    double logl = 0;
    // AICc, or MISSING when N - k - 1 <= 0.
    double aicc() const;
};
// Ten runs from the run-time generator's random means; the one with the
// highest log-likelihood that did not end with a zero standard deviation.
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

private:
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
