#include "analyses/clustering/knnUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/matrixroom.h"
#include "numlib/nlmessage.h"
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

KnnResult knn(const TarrayDD& dist, const TarrayI& groups, int m, int numgroups, int k, KnnWeighting w,
              const std::function<void(int)>& progress) {
    // A training row's own group is no vote: its classification leaves it out.
    const auto classify = [&](int r) {
        if (progress && r % 256 == 0) progress(-1);
        return knnclassify(dist, groups, m, numgroups, r, k, w);
    };
    return classifyrows(groups, m, classify, classify);
}

// ---- window -----------------------------------------------------------------

TknnForm::TknnForm(QWidget* owner)
    : TclassifierForm(owner, "K-nearest neigbors classification", "knn.html", QSize(480, 380)) {
    QVBoxLayout* panel = this->panel();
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
    noneRadio = addradio(bl, "None", "noneRadio");
    inverseRadio = addradio(bl, "Inverse", "inverseRadio");
    linearRadio = addradio(bl, "Linear (dk-d)/(dk-d1)", "linearRadio");
    dualRadio = addradio(bl, "Dual (linear x (dk+d1)/(dk+d))", "dualRadio");
    linearRadio->setChecked(true);
    panel->addWidget(box);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(computeButton);
    addcorrect();
    panel->addStretch();
    connect(computeButton, &QPushButton::clicked, this, [this] { compute(); });
}

TknnForm::~TknnForm() = default;

void TknnForm::execute() {
    if (processing) return;
    int missing = 0;
    TmyarrayP fresh = classifyselection(false, missing);
    if (!fresh) return;
    if (const QString room = pairmatrixrefusal(fresh->numrows, "distance matrix",
                                               distancematrices(corrCombo->currentIndex(), fresh->datatypes));
        !room.isEmpty()) {
        showError(room);
        return mainForm->freearray(fresh);
    }
    takeselection(std::move(fresh), missing);
    kSpin->setMaximum(m - misscnt - 1);
    // Shown first: the distances of a long selection take a while.
    show();
    compute();
}

void TknnForm::compute() {
    if (!arr || processing) return;
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(*arr, corrCombo->currentIndex(), this, *job)) return;
    const int k = kSpin->value();
    KnnWeighting w = KnnWeighting::Linear;
    if (noneRadio->isChecked()) w = KnnWeighting::None;
    if (inverseRadio->isChecked()) w = KnnWeighting::Inverse;
    if (dualRadio->isChecked()) w = KnnWeighting::Dual;
    struct Outcome {
        KnnResult r;
        QString refusal;
        bool made = false;
    };
    auto out = std::make_shared<Outcome>();
    startbackground(
        [job, out, groups = arr->group1nums, rows = m, ng = arr->numgroups1, k, w](const BusyProgress& progress) {
            TarrayDD dist;
            try {
                out->made = ordinationdistances(*job, dist, [&progress] { progress(-1); });
            } catch (const StelkError& e) {
                out->refusal = QString::fromStdString(e.what());
            }
            if (out->made) out->r = knn(dist, groups, rows, ng, k, w, progress);
        },
        [this, out] {
            if (!out->made) {
                if (!out->refusal.isEmpty()) showError(out->refusal);
                showError("Error in distance computation");
                return;
            }
            showclassification(out->r);
        },
        {computeButton, kSpin, corrCombo});
}

}  // namespace stelk
