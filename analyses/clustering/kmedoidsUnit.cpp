#include "analyses/clustering/kmedoidsUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/matrixroom.h"
#include "forms/silhouette.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half -----------------------------------------------------------

KmedoidsResult computekmedoids(const TarrayDD& d, int m, int nc, const std::function<void(int)>& progress) {
    // Each candidate row reads a whole row of the matrix: a look at Stop
    // every so many of them.
    constexpr int rowsperlook = 256;
    auto look = [&progress](int row) {
        if (progress && row % rowsperlook == 0) progress(-1);
    };
    KmedoidsResult res;
    res.mm = TarrayI(static_cast<std::size_t>(nc) + 1, 0);
    res.clustering = TarrayI(static_cast<std::size_t>(m) + 1, 0);
    std::vector<char> selected(static_cast<std::size_t>(m) + 1, 0);
    std::vector<double> D(static_cast<std::size_t>(m) + 1, 0.0), E(D);
    auto ismedoid = [&](int p) { return selected[static_cast<std::size_t>(p)] != 0; };

    // Build: the row with the smallest sum of distances from all others.
    int first = 1;
    double best = 0;
    for (int i = 1; i <= m; ++i) {
        look(i);
        double S = 0;
        for (int j = 1; j <= m; ++j)
            if (j != i) S += d[j][i];
        if (i == 1 || S < best) {
            best = S;
            first = i;
        }
    }
    res.mm[1] = first;
    selected[static_cast<std::size_t>(first)] = 1;
    res.totaldev = best;
    for (int p = 1; p <= m; ++p) D[static_cast<std::size_t>(p)] = d[first][p];

    // Build: each further medoid lowers the total deviation most.
    for (int s = 2; s <= nc; ++s) {
        int chosen = 0;
        double gain = 0;
        for (int o = 1; o <= m; ++o) {
            look(o);
            if (ismedoid(o)) continue;
            // o itself counts too: as a medoid it no longer adds its own
            // distance D(o), so leaving it out would overstate the total
            // deviation and could pick a worse row.
            double G = 0;
            for (int p = 1; p <= m; ++p) {
                if (ismedoid(p)) continue;
                const double diff = d[p][o] - D[static_cast<std::size_t>(p)];
                if (diff < 0) G += diff;
            }
            if (chosen == 0 || G < gain) {
                gain = G;
                chosen = o;
            }
        }
        res.mm[s] = chosen;
        selected[static_cast<std::size_t>(chosen)] = 1;
        res.totaldev += gain;
        for (int p = 1; p <= m; ++p)
            if (!ismedoid(p) && d[p][chosen] < D[static_cast<std::size_t>(p)])
                D[static_cast<std::size_t>(p)] = d[p][chosen];
    }

    // Swap: the exchange of a medoid and a non-medoid that lowers the total
    // deviation most, until none lowers it.
    constexpr int maxpasses = 99;
    constexpr double nosecond = std::numeric_limits<double>::infinity();
    for (int pass = 1; pass <= maxpasses; ++pass) {
        for (int p = 1; p <= m; ++p) {
            double d1 = nosecond, d2 = nosecond;
            for (int s = 1; s <= nc; ++s) {
                const double dist = d[p][res.mm[s]];
                if (dist < d1) {
                    d2 = d1;
                    d1 = dist;
                } else if (dist < d2) {
                    d2 = dist;
                }
            }
            D[static_cast<std::size_t>(p)] = d1;
            E[static_cast<std::size_t>(p)] = d2;
        }
        double bestT = 0;
        int bestslot = 0, besth = 0;
        for (int s = 1; s <= nc; ++s) {
            const int i = res.mm[s];
            for (int h = 1; h <= m; ++h) {
                look(h);
                if (ismedoid(h)) continue;
                double T = 0;
                for (int p = 1; p <= m; ++p) {
                    if (ismedoid(p) && p != i) continue;
                    const double Dp = D[static_cast<std::size_t>(p)], Ep = E[static_cast<std::size_t>(p)];
                    const double dpi = d[p][i], dph = d[p][h];
                    if (dpi > Dp) {
                        if (dph <= Dp) T += dph - Dp;
                    } else if (dph < Ep) {
                        T += dph - Dp;
                    } else {
                        T += Ep - Dp;
                    }
                }
                if (T < bestT) {
                    bestT = T;
                    bestslot = s;
                    besth = h;
                }
            }
        }
        if (bestT >= 0) break;
        selected[static_cast<std::size_t>(res.mm[bestslot])] = 0;
        selected[static_cast<std::size_t>(besth)] = 1;
        res.mm[bestslot] = besth;
        res.totaldev += bestT;
        ++res.swaps;
    }

    for (int p = 1; p <= m; ++p) {
        int slot = 1;
        for (int s = 2; s <= nc; ++s)
            if (d[p][res.mm[s]] < d[p][res.mm[slot]]) slot = s;
        res.clustering[p] = slot;
    }
    // The running total gathers rounding errors from every gain and swap
    // (and would show -5.6E-16 for an all-medoid partition); the deviation
    // is the sum of each row's distance to its medoid, summed afresh.
    res.totaldev = 0;
    for (int p = 1; p <= m; ++p) res.totaldev += d[p][res.mm[res.clustering[p]]];
    return res;
}

// ---- The window -------------------------------------------------------------

TkmedoidsForm::TkmedoidsForm(QWidget* owner)
    : TpartitionForm(owner, "k-medoids clustering", "kmedoids.html", "k-medoids", "kmedoidsGrid") {
    kmedoidsGrid = partitionGrid;
    panelLayout()->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panelLayout()->addWidget(corrCombo);
    wgssLabel = addresult("Tot. dev:", "wgssLabel");
    silLabel = addresult("Av. silh.:", "silLabel");

    // The count and the index take effect with the partition they make.
    connect(groupSpin, &QSpinBox::valueChanged, this, &TkmedoidsForm::optionchanged);
    connect(corrCombo, &QComboBox::currentIndexChanged, this, &TkmedoidsForm::optionchanged);
}

TkmedoidsForm::~TkmedoidsForm() = default;

const TarrayI* TkmedoidsForm::itemclusters() const { return havepartition ? &res.clustering : nullptr; }

double TkmedoidsForm::itemdistance(int, int) const { return MISSING; }

void TkmedoidsForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // Distances between such values, and their sum, would be infinite.
    if (!magnitudesok(*fresh)) return mainForm->freearray(fresh);
    if (const QString room = pairmatrixrefusal(fresh->numrows, "distance matrix",
                                               distancematrices(corrCombo->currentIndex(), fresh->datatypes));
        !room.isEmpty()) {
        showError(room);
        return mainForm->freearray(fresh);
    }
    // Shown first: the partition of a long selection can be watched and
    // stopped.
    show();
    start(std::move(fresh));
}

void TkmedoidsForm::optionchanged() {
    if (arr && !processing) start(nullptr);
}

void TkmedoidsForm::compute() { optionchanged(); }

void TkmedoidsForm::start(TmyarrayP fresh) {
    const Tmyarray& data = fresh ? *fresh : *arr;
    const int rows = data.numrows;
    // The distances are made for the computation and dropped with it: the
    // results shown keep no matrix.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(data, corrCombo->currentIndex(), this, *job)) {
        if (fresh) mainForm->freearray(fresh);
        return;
    }
    const int clusters = std::clamp(groupSpin->value(), 1, rows);
    struct Outcome {
        KmedoidsResult res;
        TarrayD sil;
        QString refusal;
        bool failed = false;
    };
    auto out = std::make_shared<Outcome>();
    auto taken = std::make_shared<TmyarrayP>(std::move(fresh));
    startbackground(
        [job, out, rows, clusters](const BusyProgress& progress) {
            TarrayDD d;
            try {
                out->failed = !ordinationdistances(*job, d, [&progress] { progress(-1); });
            } catch (const StelkError& e) {
                out->refusal = QString::fromStdString(e.what());
                out->failed = true;
            }
            if (out->failed) return;
            progress(30);
            out->res = computekmedoids(d, rows, clusters, progress);
            progress(70);
            out->sil = silhouettevalues(rows, clusters, out->res.clustering, [&d](int i, int j) { return d[i][j]; },
                                        [&progress](int percent) { progress(70 + percent * 30 / 100); });
        },
        [this, out, taken, clusters] {
            if (out->failed) {
                if (!out->refusal.isEmpty()) showError(out->refusal);
                showError("Error in distance computation");
                return;
            }
            if (*taken) {
                if (arr) mainForm->freearray(arr);
                arr = std::move(*taken);
                m = arr->numrows;
                n = arr->numcolumns;
                setclustermaximum(m);
            }
            nc = clusters;
            res = std::move(out->res);
            havepartition = true;
            wgssLabel->setText(mainForm->myfloat(res.totaldev, 5, 2));
            showsilhouette(std::move(out->sil));
            fillgrid();
            plotsilhouette();
        },
        {corrCombo, groupSpin});
}

void TkmedoidsForm::fillgrid() {
    if (!havepartition) return;
    kmedoidsGrid->clearContents();
    setgridsize(kmedoidsGrid, 2, m + 1);
    setgridcell(kmedoidsGrid, 0, 0, "Item");
    setgridcell(kmedoidsGrid, 1, 0, "Cluster");
    for (int i = 1; i <= m; ++i) {
        setgridcell(kmedoidsGrid, 0, i, QString::fromStdString(arr->rownames.at(static_cast<std::size_t>(i - 1))));
        setgridcell(kmedoidsGrid, 1, i, QString::number(res.clustering[i]));
    }
}

}  // namespace stelk
