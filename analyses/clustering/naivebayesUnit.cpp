#include "analyses/clustering/naivebayesUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "app/mainUnit.h"
#include "platform/dialogs.h"

namespace stelk {

TarrayD overallvariances(const BayesInput& in) {
    const TarrayDD& x = *in.x;
    TarrayD v(in.n + 1, 0.0);
    for (int j = 1; j <= in.n; ++j) {
        double s = 0;
        for (int i = 1; i <= in.m; ++i) s += x[i][j];
        const double mean = s / in.m;
        double ss = 0;
        for (int i = 1; i <= in.m; ++i) ss += (x[i][j] - mean) * (x[i][j] - mean);
        v[j] = ss / (in.m - 1);
    }
    return v;
}

BayesModelFit bayestrain(const BayesInput& in, const TarrayD& overall, int leftout) {
    const TarrayDD& x = *in.x;
    const TarrayI& g = *in.groups;
    const int G = in.G, n = in.n;
    BayesModelFit f;
    TarrayD Ng(G + 1, 0.0);
    auto training = [&](int i) { return i != leftout && g[i] != MISSING_INT; };
    for (int i = 1; i <= in.m; ++i)
        if (training(i)) Ng[g[i]] += 1;
    f.logprior.setlength(G + 1, 0.0);
    const double total = leftout > 0 ? in.m - 1 : in.m;
    for (int c = 1; c <= G; ++c)
        // A group without training rows cannot be scored: it never wins.
        f.logprior[c] = Ng[c] == 0 ? -std::numeric_limits<double>::infinity()
                        : in.flatprior ? 0.0
                                       : std::log(Ng[c] / total);
    f.mu = TarrayDD(G + 1, n + 1, 0.0);
    f.s2 = TarrayDD(G + 1, n + 1, 0.0);
    f.theta = TarrayDD(G + 1, n + 1, 0.0);
    switch (in.model) {
        case BayesModel::Gaussian:
            for (int i = 1; i <= in.m; ++i)
                if (training(i))
                    for (int j = 1; j <= n; ++j) f.mu[g[i]][j] += x[i][j];
            for (int c = 1; c <= G; ++c)
                for (int j = 1; j <= n; ++j) f.mu[c][j] = Ng[c] > 0 ? f.mu[c][j] / Ng[c] : 0;
            for (int i = 1; i <= in.m; ++i)
                if (training(i))
                    for (int j = 1; j <= n; ++j) {
                        const double d = x[i][j] - f.mu[g[i]][j];
                        f.s2[g[i]][j] += d * d;
                    }
            for (int c = 1; c <= G; ++c)
                for (int j = 1; j <= n; ++j) {
                    // One training row has no spread of its own, like a
                    // group whose values are all equal.
                    f.s2[c][j] = Ng[c] > 1 ? f.s2[c][j] / (Ng[c] - 1) : 0;
                    if (f.s2[c][j] == 0) f.s2[c][j] = 0.1 * overall[j];
                }
            break;
        case BayesModel::Multinomial: {
            TarrayD C(G + 1, 0.0);
            for (int i = 1; i <= in.m; ++i)
                if (training(i))
                    for (int j = 1; j <= n; ++j) f.theta[g[i]][j] += x[i][j];
            for (int c = 1; c <= G; ++c)
                for (int j = 1; j <= n; ++j) C[c] += f.theta[c][j];
            for (int c = 1; c <= G; ++c)
                for (int j = 1; j <= n; ++j) f.theta[c][j] = (f.theta[c][j] + 1) / (C[c] + n);
            break;
        }
        case BayesModel::Bernoulli:
            for (int i = 1; i <= in.m; ++i)
                if (training(i))
                    for (int j = 1; j <= n; ++j)
                        if (x[i][j] > 0) f.theta[g[i]][j] += 1;
            for (int c = 1; c <= G; ++c)
                for (int j = 1; j <= n; ++j) f.theta[c][j] = (f.theta[c][j] + 1) / (Ng[c] + 2);
            break;
    }
    return f;
}

int bayesclassify(const BayesInput& in, const BayesModelFit& f, int r) {
    const TarrayDD& x = *in.x;
    double best = -1e100;
    int decided = 0;
    for (int c = 1; c <= in.G; ++c) {
        double s = f.logprior[c];
        for (int j = 1; j <= in.n; ++j) {
            const double v = x[r][j];
            switch (in.model) {
                case BayesModel::Gaussian:
                    s += -0.5 * std::log(6.283185307179586 * f.s2[c][j]) -
                         (v - f.mu[c][j]) * (v - f.mu[c][j]) / (2 * f.s2[c][j]);
                    break;
                case BayesModel::Multinomial: s += v * std::log(f.theta[c][j]); break;
                case BayesModel::Bernoulli: s += v > 0 ? std::log(f.theta[c][j]) : std::log(1 - f.theta[c][j]); break;
            }
        }
        if (s > best) {
            best = s;
            decided = c;
        }
    }
    return decided;
}

BayesResult naivebayes(const BayesInput& in, const std::function<void(int)>& progress) {
    const TarrayD overall = overallvariances(in);
    const BayesModelFit fit = bayestrain(in, overall, 0);
    return classifyrows(
        *in.groups, in.m, [&](int r) { return bayesclassify(in, fit, r); },
        [&](int r) { return bayesclassify(in, bayestrain(in, overall, r), r); }, progress);
}

// ---- window -----------------------------------------------------------------

TnaivebayesForm::TnaivebayesForm(QWidget* owner)
    : TclassifierForm(owner, "Naive Bayes classification", "naivebayes.html", QSize(480, 360)) {
    knnGrid->horizontalHeader()->setDefaultSectionSize(150);
    QVBoxLayout* panel = this->panel();
    panel->addWidget(new QLabel("Jackknifing:"));
    addcorrect();
    auto* box = new QGroupBox("Model");
    auto* bl = new QVBoxLayout(box);
    gaussRadio = addradio(bl, "Gaussian", "gaussRadio");
    multinomRadio = addradio(bl, "Multinomial", "multinomRadio");
    bernoulliRadio = addradio(bl, "Bernoulli", "bernoulliRadio");
    gaussRadio->setChecked(true);
    panel->addWidget(box);
    flatCheck = new QCheckBox("Flat prior");
    flatCheck->setObjectName("flatCheck");
    panel->addWidget(flatCheck);
    panel->addStretch();
    for (QRadioButton* b : {gaussRadio, multinomRadio, bernoulliRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) compute();
        });
    connect(flatCheck, &QCheckBox::toggled, this, [this] { compute(); });
}

TnaivebayesForm::~TnaivebayesForm() = default;

void TnaivebayesForm::execute() {
    if (processing) return;
    int missing = 0;
    TmyarrayP fresh = classifyselection(true, missing);
    if (!fresh) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    const int rows = fresh->numrows, cols = fresh->numcolumns;
    // A missing cell would enter every sum as the number 2147483647; looked
    // for first, as a column of missing cells alone would otherwise be
    // called one without variance.
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            if (ismissing(fresh->arr[i][j])) return refuse("Missing values not supported");
    for (int j = 1; j <= cols; ++j) {
        bool constant = true;
        for (int i = 2; i <= rows && constant; ++i) constant = fresh->arr[i][j] == fresh->arr[1][j];
        if (constant) return refuse("One or more variables has zero variance");
    }
    takeselection(std::move(fresh), missing);
    show();
    compute();
}

void TnaivebayesForm::compute() {
    if (!arr || processing) return;
    BayesInput in;
    in.x = &arr->arr;
    in.groups = &arr->group1nums;
    in.m = m;
    in.n = n;
    in.G = arr->numgroups1;
    in.model = multinomRadio->isChecked()    ? BayesModel::Multinomial
               : bernoulliRadio->isChecked() ? BayesModel::Bernoulli
                                             : BayesModel::Gaussian;
    in.flatprior = flatCheck->isChecked();
    // Leaving out each row of thousands retrains on all the others: with the
    // bar and Stop, and a stopped run leaves the grid shown before.
    BayesResult r;
    if (!runbusy([&](const BusyProgress& progress) { r = naivebayes(in, progress); },
                 {gaussRadio, multinomRadio, bernoulliRadio, flatCheck}))
        return;
    showclassification(r);
}

}  // namespace stelk
