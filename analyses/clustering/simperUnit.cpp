#include "analyses/clustering/simperUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/negativecounts.h"
#include "forms/optioncolumn.h"
#include "forms/valuerange.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"

namespace stelk {

const std::array<const char*, 4> simperMeasureCaptions = {"Bray-Curtis", "Euclidean", "Cosine", "Chord"};

double simpdissim(const SimperData& d, const std::vector<double>& S, const std::vector<double>& Q,
                  SimperMeasure measure, int j, int k, int i) {
    const double a = d.x[j][i], b = d.x[k][i];
    switch (measure) {
        case SimperMeasure::BrayCurtis: return S[j] + S[k] == 0 ? 0 : 100 * std::fabs(a - b) / (S[j] + S[k]);
        case SimperMeasure::Euclidean: return (a - b) * (a - b);
        case SimperMeasure::Cosine: return Q[j] * Q[k] == 0 ? 0 : a * b / std::sqrt(Q[j] * Q[k]);
        case SimperMeasure::Chord: {
            if (!(Q[j] * Q[k] > 0)) return 0;
            const double t = a / std::sqrt(Q[j]) - b / std::sqrt(Q[k]);
            return t * t;
        }
    }
    return 0;
}

double meanabund(const SimperData& d, int i, int group) {
    double s = 0;
    int n = 0;
    for (int j = 1; j <= d.m; ++j)
        if (d.groups[j] == group) {
            s += d.x[j][i];
            ++n;
        }
    return s / n;
}

namespace {

// One pair of rows with what its terms need beyond the two rows' values.
struct SimperPair {
    const double* a;  // row j, from taxon 1
    const double* b;  // row k
    double c1 = 0, c2 = 0;
    bool zero = false;  // every term is 0
};

// Adds the terms of taxa from..to-1 (0-based) of every pair to contrib,
// pair after pair: each taxon's sum is taken in the pairs' order, as the
// term-by-term loop takes it, so the results agree to the last bit.
void addterms(const std::vector<SimperPair>& pairs, SimperMeasure measure, int from, int to, double* contrib) {
    for (const SimperPair& p : pairs) {
        if (p.zero) {
            for (int i = from; i < to; ++i) contrib[i] += 0.0;
            continue;
        }
        switch (measure) {
            case SimperMeasure::BrayCurtis:
                for (int i = from; i < to; ++i) contrib[i] += 100 * std::fabs(p.a[i] - p.b[i]) / p.c1;
                break;
            case SimperMeasure::Euclidean:
                for (int i = from; i < to; ++i) contrib[i] += (p.a[i] - p.b[i]) * (p.a[i] - p.b[i]);
                break;
            case SimperMeasure::Cosine:
                for (int i = from; i < to; ++i) contrib[i] += p.a[i] * p.b[i] / p.c1;
                break;
            case SimperMeasure::Chord:
                for (int i = from; i < to; ++i) {
                    const double t = p.a[i] / p.c1 - p.b[i] / p.c2;
                    contrib[i] += t * t;
                }
                break;
        }
    }
}

}  // namespace

SimperResult simper(const SimperData& d, SimperMeasure measure, int k, int l, const std::function<void(int)>& progress) {
    std::vector<double> S(d.m + 1, 0.0), Q(d.m + 1, 0.0);
    for (int j = 1; j <= d.m; ++j)
        for (int i = 1; i <= d.n; ++i) {
            S[j] += d.x[j][i];
            Q[j] += d.x[j][i] * d.x[j][i];
        }
    SimperResult r;
    r.contrib.assign(d.n + 1, 0.0);
    // The pairs in the order of the term-by-term definition (simpdissim),
    // with each pair's constants as it forms them. A million pairs of rows
    // of a large table: they are added in stretches, with progress between
    // them, and the taxa of a stretch are shared among the cores in blocks
    // (each taxon's sum stays on one core, in the pairs' order).
    constexpr int taxablock = 16;
    const int blocks = (d.n + taxablock - 1) / taxablock;
    const std::size_t stretch = std::clamp<std::size_t>(static_cast<std::size_t>(2e7 / std::max(d.n, 1)), 1, 1 << 16);
    std::vector<SimperPair> pairs;
    pairs.reserve(stretch);
    long long P = 0, total = 0;
    auto countpairs = [&](int gk, int gl) {
        long long a = 0, b = 0;
        for (int j = 1; j <= d.m; ++j) {
            a += d.groups[j] == gk;
            b += d.groups[j] == gl;
        }
        total += a * b;
    };
    auto flush = [&] {
        if (progress) progress(static_cast<int>(100.0 * static_cast<double>(P) / static_cast<double>(total)));
        parallelfor(blocks, [&](int b) {
            addterms(pairs, measure, b * taxablock, std::min(d.n, (b + 1) * taxablock), r.contrib.data() + 1);
        });
        P += static_cast<long long>(pairs.size());
        pairs.clear();
    };
    auto addpairs = [&](int gk, int gl) {
        for (int j = 1; j <= d.m; ++j) {
            if (d.groups[j] != gk) continue;
            for (int jj = 1; jj <= d.m; ++jj) {
                if (d.groups[jj] != gl) continue;
                SimperPair p{d.x[j].data() + 1, d.x[jj].data() + 1};
                switch (measure) {
                    case SimperMeasure::BrayCurtis:
                        p.c1 = S[j] + S[jj];
                        p.zero = p.c1 == 0;
                        break;
                    case SimperMeasure::Euclidean: break;
                    case SimperMeasure::Cosine:
                        p.zero = Q[j] * Q[jj] == 0;
                        p.c1 = std::sqrt(Q[j] * Q[jj]);
                        break;
                    case SimperMeasure::Chord:
                        p.zero = !(Q[j] * Q[jj] > 0);
                        p.c1 = std::sqrt(Q[j]);
                        p.c2 = std::sqrt(Q[jj]);
                        break;
                }
                pairs.push_back(p);
                if (pairs.size() == stretch) flush();
            }
        }
    };
    if (k == 0) {
        for (int gk = 1; gk <= d.ngroup; ++gk)
            for (int gl = 1; gl < gk; ++gl) countpairs(gk, gl);
        for (int gk = 1; gk <= d.ngroup; ++gk)
            for (int gl = 1; gl < gk; ++gl) addpairs(gk, gl);
    } else {
        countpairs(k, l);
        addpairs(k, l);
    }
    if (!pairs.empty()) flush();
    for (int i = 1; i <= d.n; ++i) {
        r.contrib[i] /= static_cast<double>(P);
        r.delta += r.contrib[i];
    }
    r.order.resize(d.n);
    for (int i = 0; i < d.n; ++i) r.order[i] = i + 1;
    std::stable_sort(r.order.begin(), r.order.end(), [&](int a, int b) { return r.contrib[a] > r.contrib[b]; });
    return r;
}

TsimperForm::TsimperForm(QWidget* owner) : TanalysisForm(owner, "SIMPER", "simper.html", QSize(720, 420)) {
    auto* row = new QHBoxLayout;
    simperGrid = makeResultGrid("simperGrid");
    simperGrid->horizontalHeader()->setDefaultSectionSize(90);
    row->addWidget(simperGrid, 1);
    auto* panel = new Toptioncolumn(190);
    auto* v = panel->column();
    v->addWidget(new QLabel("Group 1"));
    groupCombo1 = new QComboBox;
    groupCombo1->setObjectName("groupCombo1");
    v->addWidget(groupCombo1);
    v->addWidget(new QLabel("Group 2"));
    groupCombo2 = new QComboBox;
    groupCombo2->setObjectName("groupCombo2");
    v->addWidget(groupCombo2);
    poolCheck = new QCheckBox("Or pool all groups");
    poolCheck->setObjectName("poolCheck");
    v->addWidget(poolCheck);
    v->addWidget(new QLabel("Distance/similarity measure"));
    distCombo = new QComboBox;
    distCombo->setObjectName("distCombo");
    for (const char* c : simperMeasureCaptions) distCombo->addItem(c);
    v->addWidget(distCombo);
    recomputeButton = new QPushButton("Recompute");
    recomputeButton->setObjectName("recomputeButton");
    v->addWidget(recomputeButton);
    deltaCaption = new QLabel("Overall average dissimilarity:");
    deltaCaption->setObjectName("deltaCaption");
    v->addWidget(deltaCaption);
    deltaLabel = new QLabel;
    deltaLabel->setObjectName("deltaLabel");
    v->addWidget(deltaLabel);
    v->addStretch();
    row->addWidget(panel);
    contentLayout()->addLayout(row);
    connect(recomputeButton, &QPushButton::clicked, this, &TsimperForm::compute);
}

TsimperForm::~TsimperForm() = default;

void TsimperForm::execute() {
    if (processing) return;
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr)) return;
    QString refusal;
    if (arr->numrows < 4 || arr->numcolumns < 2)
        refusal = "Must have at least 4 rows and 2 columns";
    else if (arr->numgroups1 <= 1)
        refusal = "Must have at least two groups";
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    data_ = SimperData{};
    data_.m = arr->numrows;
    data_.n = arr->numcolumns;
    data_.x = arr->arr;
    // An unknown cell is taken as an absence.
    for (int j = 1; j <= data_.m; ++j)
        for (int i = 1; i <= data_.n; ++i)
            if (ismissing(data_.x[j][i])) data_.x[j][i] = 0;
    data_.groups = arr->group1nums;
    data_.ngroup = arr->numgroups1;
    taxa_.clear();
    for (const std::string& s : arr->colnames) taxa_ << QString::fromStdString(s);
    groupnames_.clear();
    for (const std::string& s : arr->group1names) groupnames_ << QString::fromStdString(s);
    mainForm->freearray(arr);
    groupCombo1->clear();
    groupCombo2->clear();
    groupCombo1->addItems(groupnames_);
    groupCombo2->addItems(groupnames_);
    groupCombo1->setCurrentIndex(0);
    groupCombo2->setCurrentIndex(1);
    show();
    compute();
}

void TsimperForm::compute() {
    if (data_.m == 0 || processing) return;
    const bool pooled = poolCheck->isChecked();
    const int k = groupCombo1->currentIndex() + 1, l = groupCombo2->currentIndex() + 1;
    const SimperMeasure measure = static_cast<SimperMeasure>(distCombo->currentIndex());
    const bool similarity = simpersimilarity(measure);
    simperGrid->setUpdatesEnabled(false);
    const char* headers[] = {"Taxon", similarity ? "Av. simil" : "Av. dissim", "Contrib. %", "Cumulative %"};
    auto writeheaders = [&] {
        for (int c = 0; c < 4; ++c) setgridcell(simperGrid, c, 0, headers[c]);
    };
    if (!pooled && k == l) {
        writeheaders();
        simperGrid->setUpdatesEnabled(true);
        showError("Please select two different groups");
        return;
    }
    if (measure == SimperMeasure::BrayCurtis) warnnegativecounts(data_.x, data_.m, data_.n, "Bray-Curtis");
    // The pairs of rows of a large table take long: they run with the bar
    // and Stop, and a stopped run leaves the table shown before.
    SimperResult r;
    simperGrid->setUpdatesEnabled(true);
    if (!runbusy([&](const BusyProgress& progress) { r = simper(data_, measure, pooled ? 0 : k, pooled ? 0 : l, progress); },
                 {groupCombo1, groupCombo2, poolCheck, distCombo, recomputeButton}))
        return;
    simperGrid->setUpdatesEnabled(false);
    const NumFormat fmt = resultformat();
    std::vector<int> groups;
    if (pooled)
        for (int g = 1; g <= data_.ngroup; ++g) groups.push_back(g);
    else
        groups = {k, l};
    simperGrid->clearContents();
    setgridsize(simperGrid, 4 + static_cast<int>(groups.size()), data_.n + 1);
    writeheaders();
    for (std::size_t g = 0; g < groups.size(); ++g)
        setgridcell(simperGrid, 4 + static_cast<int>(g), 0, "Mean " + groupnames_[groups[g] - 1]);
    double cumulative = 0;
    for (int place = 1; place <= data_.n; ++place) {
        const int t = r.order[place - 1];
        cumulative += r.contrib[t];
        setgridcell(simperGrid, 0, place, taxa_[t - 1]);
        setgridcell(simperGrid, 1, place, fmt(r.contrib[t], 4));
        setgridcell(simperGrid, 2, place, fmt(100 * r.contrib[t] / r.delta, 4));
        setgridcell(simperGrid, 3, place, fmt(100 * cumulative / r.delta, 4));
        for (std::size_t g = 0; g < groups.size(); ++g)
            setgridcell(simperGrid, 4 + static_cast<int>(g), place, fmt(meanabund(data_, t, groups[g]), 3));
    }
    simperGrid->setUpdatesEnabled(true);
    deltaCaption->setText(similarity ? "Overall average similarity:" : "Overall average dissimilarity:");
    deltaLabel->setText(fmt(r.delta, 4));
}

}  // namespace stelk
