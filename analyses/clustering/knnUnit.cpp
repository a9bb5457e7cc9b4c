#include "analyses/clustering/knnUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/distanceindex.h"
#include "platform/dialogs.h"

namespace stelk {

TarrayD knnweights(const TarrayD& d, KnnWeighting w) {
    const int k = static_cast<int>(d.count());
    TarrayD wt(k + 1, 0.0);
    for (int l = 1; l <= k; ++l) {
        switch (w) {
            case KnnWeighting::None: wt[l] = 1; break;
            case KnnWeighting::Inverse: wt[l] = 1 / (d[l] + 0.000001); break;
            case KnnWeighting::Linear: wt[l] = d[k] == d[1] ? 1 : (d[k] - d[l]) / (d[k] - d[1]); break;
            case KnnWeighting::Dual:
                wt[l] = d[k] == d[1] ? 1 : (d[k] - d[l]) / (d[k] - d[1]) * (d[k] + d[1]) / (d[k] + d[l]);
                break;
        }
    }
    return wt;
}

int knnclassify(const TarrayDD& dist, const TarrayI& groups, int m, int numgroups, int r, int k, KnnWeighting w) {
    std::vector<char> used(m + 1, 0);
    std::vector<int> who;
    std::vector<double> dd;
    for (int t = 1; t <= k; ++t) {
        double best = MISSING;
        int at = 0;
        for (int j = 1; j <= m; ++j) {
            if (j == r || used[j] || groups[j] == MISSING_INT) continue;
            if (dist[r][j] <= best) {
                best = dist[r][j];
                at = j;
            }
        }
        if (at == 0) break;
        used[at] = 1;
        who.push_back(at);
        dd.push_back(best);
    }
    if (who.empty()) return 0;
    const TarrayD wt = knnweights(TarrayD::fromRange(dd.begin(), dd.end()), w);
    std::vector<double> votes(numgroups + 1, 0.0);
    for (std::size_t l = 0; l < who.size(); ++l) votes[groups[who[l]]] += wt[l + 1];
    double best = -1e50;
    int decided = 0;
    for (int g = 1; g <= numgroups; ++g)
        if (votes[g] > best) {
            best = votes[g];
            decided = g;
        }
    return decided;
}

KnnResult knn(const TarrayDD& dist, const TarrayI& groups, int m, int numgroups, int k, KnnWeighting w) {
    KnnResult res;
    int training = 0, correct = 0;
    for (int r = 1; r <= m; ++r) {
        const int g = knnclassify(dist, groups, m, numgroups, r, k, w);
        if (groups[r] == MISSING_INT) {
            res.unknowns.push_back(r);
            res.decided.push_back(g);
        } else {
            ++training;
            if (g == groups[r]) ++correct;
        }
    }
    res.correct = training > 0 ? correct * 100.0 / training : 0;
    return res;
}

// ---- window -----------------------------------------------------------------

TknnForm::TknnForm(QWidget* owner)
    : TanalysisForm(owner, "K-nearest neigbors classification", "knn.html", QSize(480, 380)) {
    auto* row = new QHBoxLayout;
    knnGrid = makeResultGrid("knnGrid");
    row->addWidget(knnGrid, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Neighbors K:"));
    kSpin = new QSpinBox;
    kSpin->setObjectName("kSpin");
    kSpin->setRange(1, 2);
    kSpin->setValue(2);
    panel->addWidget(kSpin);
    panel->addWidget(new QLabel("Distance index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel->addWidget(corrCombo);
    auto* box = new QGroupBox("Weighting");
    auto* bl = new QVBoxLayout(box);
    auto radio = [&](QRadioButton*& b, const char* caption, const char* name) {
        b = new QRadioButton(caption);
        b->setObjectName(name);
        bl->addWidget(b);
    };
    radio(noneRadio, "None", "noneRadio");
    radio(inverseRadio, "Inverse", "inverseRadio");
    radio(linearRadio, "Linear (dk-d)/(dk-d1)", "linearRadio");
    radio(dualRadio, "Dual (linear x (dk+d1)/(dk+d))", "dualRadio");
    linearRadio->setChecked(true);
    panel->addWidget(box);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(computeButton);
    auto* jl = new QHBoxLayout;
    jl->addWidget(new QLabel("% correct:"));
    jackLabel = new QLabel("-");
    jackLabel->setObjectName("jackLabel");
    jl->addWidget(jackLabel);
    panel->addLayout(jl);
    panel->addStretch();
    row->addLayout(panel);
    contentLayout()->addLayout(row);
    connect(computeButton, &QPushButton::clicked, this, [this] { compute(); });
}

TknnForm::~TknnForm() = default;

QWidget* TknnForm::currentOutput() const { return knnGrid; }

void TknnForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    const int rows = fresh->numrows;
    if (rows <= 3) return refuse("Must have at least 4 rows");
    if (fresh->numgroups1 <= 1) return refuse("Must have at least two groups, and unknowns");
    int missing = 0;
    for (int i = 1; i <= rows; ++i)
        if (fresh->group1nums[i] == MISSING_INT) ++missing;
    if (missing == 0) return refuse("No rows with missing group (\"?\") to classify");
    if (rows - missing <= 2) return refuse("Too few rows in training set");
    arr = std::move(fresh);
    m = rows;
    n = arr->numcolumns;
    misscnt = missing;
    kSpin->setMaximum(m - misscnt - 1);
    compute();
    show();
}

void TknnForm::compute() {
    if (!arr) return;
    TarrayDD dist;
    if (ordinationdistance(*arr, corrCombo->currentIndex(), dist, this) != 0) {
        showError("Error in distance computation");
        return;
    }
    const int k = kSpin->value();
    KnnWeighting w = KnnWeighting::Linear;
    if (noneRadio->isChecked()) w = KnnWeighting::None;
    if (inverseRadio->isChecked()) w = KnnWeighting::Inverse;
    if (dualRadio->isChecked()) w = KnnWeighting::Dual;
    const KnnResult r = knn(dist, arr->group1nums, m, arr->numgroups1, k, w);
    knnGrid->clearContents();
    setgridsize(knnGrid, 2, misscnt + 1);
    setgridcell(knnGrid, 0, 0, "Row");
    setgridcell(knnGrid, 1, 0, "Group");
    for (std::size_t j = 0; j < r.unknowns.size(); ++j) {
        setgridcell(knnGrid, 0, static_cast<int>(j) + 1, QString::fromStdString(arr->rownames[r.unknowns[j] - 1]));
        const int g = r.decided[j];
        setgridcell(knnGrid, 1, static_cast<int>(j) + 1,
                    g > 0 ? QString::fromStdString(arr->group1names[g - 1]) : QString());
    }
    jackLabel->setText(resultformat()(r.correct, 4));
}

}  // namespace stelk
