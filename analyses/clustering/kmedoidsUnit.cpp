#include "analyses/clustering/kmedoidsUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include "forms/virtualGrid.h"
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
#include "numlib/parallel.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half -----------------------------------------------------------

KmedoidsResult computekmedoids(const TarrayDD& d, int m, int nc, const std::function<void(int)>& progress) {
    // Every sum below runs over the rows p of the matrix. Reading d[p][x]
    // for one x at a time walks a column, one cache line per value, which
    // made a pass over 20,000 rows take minutes; so the loops run over p
    // outside and over the candidates inside, reading each row once and in
    // order, and keep one running sum per candidate. Each sum still adds its
    // terms in increasing p, so the medoids and the deviation are those of
    // the plain order to the last bit. The candidates are cut into blocks
    // that the processor's cores share; a block's sums are its own.
    const std::size_t stride = d.rowlength();
    const double* base = d.data();
    auto row = [base, stride](int p) { return base + static_cast<std::size_t>(p) * stride; };
    const auto um = static_cast<std::size_t>(m);
    constexpr int blockcolumns = 2048;
    const int blocks = (m + blockcolumns - 1) / blockcolumns;
    // Stop is heard between rows: a row of one block is a few microseconds.
    constexpr int rowsperlook = 64;
    auto look = [&progress](int p) {
        if (progress && p % rowsperlook == 0) progress(-1);
    };
    auto columnsof = [m](int b) { return std::pair{b * blockcolumns + 1, std::min(m, (b + 1) * blockcolumns)}; };

    KmedoidsResult res;
    res.mm = TarrayI(static_cast<std::size_t>(nc) + 1, 0);
    res.clustering = TarrayI(um + 1, 0);
    std::vector<char> selected(um + 1, 0);
    std::vector<double> D(um + 1, 0.0), E(D), sums(um + 1, 0.0);
    auto ismedoid = [&](int p) { return selected[static_cast<std::size_t>(p)] != 0; };

    // Build: the row with the smallest sum of distances from all others.
    parallelfor(blocks, [&](int b) {
        const auto [lo, hi] = columnsof(b);
        for (int j = 1; j <= m; ++j) {
            look(j);
            const double* dj = row(j);
            for (int i = lo; i <= hi; ++i)
                if (i != j) sums[static_cast<std::size_t>(i)] += dj[i];
        }
    });
    int first = 1;
    double best = 0;
    for (int i = 1; i <= m; ++i) {
        const double S = sums[static_cast<std::size_t>(i)];
        if (i == 1 || S < best) {
            best = S;
            first = i;
        }
    }
    res.mm[1] = first;
    selected[static_cast<std::size_t>(first)] = 1;
    res.totaldev = best;
    for (int p = 1; p <= m; ++p) D[static_cast<std::size_t>(p)] = row(first)[p];

    // Build: each further medoid lowers the total deviation most. A row o
    // counts in its own gain too: as a medoid it no longer adds its own
    // distance D(o), so leaving it out would overstate the total deviation
    // and could pick a worse row.
    for (int s = 2; s <= nc; ++s) {
        std::fill(sums.begin(), sums.end(), 0.0);
        parallelfor(blocks, [&](int b) {
            const auto [lo, hi] = columnsof(b);
            for (int p = 1; p <= m; ++p) {
                look(p);
                if (ismedoid(p)) continue;
                const double* dp = row(p);
                const double Dp = D[static_cast<std::size_t>(p)];
                for (int o = lo; o <= hi; ++o) {
                    const double diff = dp[o] - Dp;
                    if (diff < 0) sums[static_cast<std::size_t>(o)] += diff;
                }
            }
        });
        int chosen = 0;
        double gain = 0;
        for (int o = 1; o <= m; ++o) {
            if (ismedoid(o)) continue;
            const double G = sums[static_cast<std::size_t>(o)];
            if (chosen == 0 || G < gain) {
                gain = G;
                chosen = o;
            }
        }
        res.mm[s] = chosen;
        selected[static_cast<std::size_t>(chosen)] = 1;
        res.totaldev += gain;
        for (int p = 1; p <= m; ++p)
            if (!ismedoid(p) && row(p)[chosen] < D[static_cast<std::size_t>(p)])
                D[static_cast<std::size_t>(p)] = row(p)[chosen];
    }

    // Swap: the exchange of a medoid and a non-medoid that lowers the total
    // deviation most, until none lowers it. The change T(slot, h) of every
    // exchange is summed in a table of slots by candidates; with many
    // clusters the slots are taken a group at a time, so that the table
    // stays within a few tens of megabytes.
    constexpr int maxpasses = 99;
    constexpr double nosecond = std::numeric_limits<double>::infinity();
    const int slotsperround = std::max(1, std::min(nc, static_cast<int>((std::size_t{1} << 22) / (um + 1))));
    std::vector<double> T(static_cast<std::size_t>(slotsperround) * (um + 1));
    for (int pass = 1; pass <= maxpasses; ++pass) {
        for (int p = 1; p <= m; ++p) {
            double d1 = nosecond, d2 = nosecond;
            const double* dp = row(p);
            for (int s = 1; s <= nc; ++s) {
                const double dist = dp[res.mm[s]];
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
        for (int s0 = 1; s0 <= nc; s0 += slotsperround) {
            const int s1 = std::min(nc, s0 + slotsperround - 1);
            std::fill(T.begin(), T.end(), 0.0);
            parallelfor(blocks, [&](int b) {
                const auto [lo, hi] = columnsof(b);
                for (int p = 1; p <= m; ++p) {
                    look(p);
                    const double* dp = row(p);
                    const double Dp = D[static_cast<std::size_t>(p)], Ep = E[static_cast<std::size_t>(p)];
                    for (int s = s0; s <= s1; ++s) {
                        const int i = res.mm[s];
                        if (ismedoid(p) && p != i) continue;
                        double* Ts = T.data() + static_cast<std::size_t>(s - s0) * (um + 1);
                        const double dpi = dp[i];
                        if (dpi > Dp) {
                            // p stays with its own medoid unless h is nearer.
                            for (int h = lo; h <= hi; ++h) {
                                const double dph = dp[h];
                                if (dph <= Dp) Ts[h] += dph - Dp;
                            }
                        } else {
                            // p loses its medoid i: to h or to its second.
                            for (int h = lo; h <= hi; ++h) {
                                const double dph = dp[h];
                                Ts[h] += (dph < Ep ? dph : Ep) - Dp;
                            }
                        }
                    }
                }
            });
            for (int s = s0; s <= s1; ++s) {
                const double* Ts = T.data() + static_cast<std::size_t>(s - s0) * (um + 1);
                for (int h = 1; h <= m; ++h) {
                    if (ismedoid(h)) continue;
                    if (Ts[h] < bestT) {
                        bestT = Ts[h];
                        bestslot = s;
                        besth = h;
                    }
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
        const double* dp = row(p);
        int slot = 1;
        for (int s = 2; s <= nc; ++s)
            if (dp[res.mm[s]] < dp[res.mm[slot]]) slot = s;
        res.clustering[p] = slot;
    }
    // The running total gathers rounding errors from every gain and swap
    // (and would show -5.6E-16 for an all-medoid partition); the deviation
    // is the sum of each row's distance to its medoid, summed afresh.
    res.totaldev = 0;
    for (int p = 1; p <= m; ++p) res.totaldev += row(p)[res.mm[res.clustering[p]]];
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
    fillpartitiongrid(res.clustering);
}

}  // namespace stelk
