/*
 * Splits the selected rows into clusters by k-means and shows the partition with its statistics
 * and silhouette. The compute half draws starting centres from the rows, then alternates
 * assignment and mean steps, on arrays counted from 1. In the window a new selection, another
 * count or seed and the Recompute button lead to recompute, which builds the result in local
 * variables and installs it only when the run completes. The selection, its dimensions and the
 * cluster count must be set before that call, which reads them from the members; the random
 * generator keeps its state from one run to the next.
 */
#include "analyses/clustering/kmeansUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include "forms/virtualGrid.h"
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half -----------------------------------------------------------

int nearest(const TarrayD& point, const TarrayDD& centres, int d, int nc, double& distance) {
    distance = 0;
    if (nc == 1) return 1;
    int best = 1;
    double bestsq = 0;
    for (int k = 1; k <= nc; ++k) {
        double sq = 0;
        for (int v = 1; v <= d; ++v) {
            const double diff = point[v] - centres[v][k];
            sq += diff * diff;
        }
        if (k == 1 || sq < bestsq) {
            best = k;
            bestsq = sq;
        }
    }
    distance = std::sqrt(bestsq);
    return best;
}

// Writes row k of dist only, so the distances kept for other centres survive. Squares are enough
// here, because taking roots would not change which centre is nearest.
void sqrDist(const TarrayDD& X, int d, int n, const TarrayDD& centres, int k, TarrayDD& dist) {
    for (int i = 1; i <= n; ++i) {
        double sq = 0;
        for (int v = 1; v <= d; ++v) {
            const double diff = X[v][i] - centres[v][k];
            sq += diff * diff;
        }
        dist[k][i] = sq;
    }
}

double normdiff(const TarrayD& a, const TarrayD& b, int count) {
    double sq = 0;
    for (int i = 1; i <= count; ++i) sq += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sq);
}

// Every c[i] must lie in 1..nc, since it indexes the counts and sums. Values 2, 4 and 9 assigned
// to clusters 1, 1 and 2 give the centres 3 and 9.
void clusterstats(const TarrayDD& X, int d, int n, int nc, const TarrayI& c, TarrayDD& centres, TarrayI& counts) {
    counts = TarrayI(static_cast<std::size_t>(nc) + 1, 0);
    TarrayDD sums(static_cast<std::size_t>(d) + 1, static_cast<std::size_t>(nc) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const int k = c[i];
        ++counts[k];
        for (int v = 1; v <= d; ++v) sums[v][k] += X[v][i];
    }
    for (int k = 1; k <= nc; ++k)
        if (counts[k] > 0)
            for (int v = 1; v <= d; ++v) centres[v][k] = sums[v][k] / counts[k];
}

namespace {

// Ends the drawing when no row can qualify: if all rows are alike, slot 2 finds every row at
// distance 0 from slot 1.
constexpr int maxdraws = 1000000;
constexpr int maxpasses = 1000000;

// The data as variables by rows.
TarrayDD transposed(const TarrayDD& data, int n, int d) {
    TarrayDD X(static_cast<std::size_t>(d) + 1, static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= d; ++v) X[v][i] = data[i][v];
    return X;
}

}  // namespace

TarrayDD kmeansinitialcentres(const TarrayDD& data, int n, int d, int nc, const std::function<int(int)>& draw) {
    TarrayDD centres(static_cast<std::size_t>(d) + 1, static_cast<std::size_t>(nc) + 1, 0.0);
    TarrayD point(static_cast<std::size_t>(d) + 1, 0.0);
    for (int j = 1; j <= nc; ++j) {
        int r = 1;
        for (int draws = 1;; ++draws) {
            // draw must return 0..n-1, which the added 1 turns into a row number 1..n.
            r = draw(n) + 1;
            for (int v = 1; v <= d; ++v) point[v] = data[r][v];
            double distance = 0;
            nearest(point, centres, d, nc, distance);
            // With one cluster nearest reports distance 0 whatever the row, so without the test on
            // nc the loop would run to its cap.
            if (distance != 0 || nc == 1 || draws > maxdraws) break;
        }
        for (int v = 1; v <= d; ++v) centres[v][j] = data[r][v];
    }
    return centres;
}

KmeansResult kmeansiterate(const TarrayDD& data, int n, int d, int nc, TarrayDD centres, const std::function<void()>& look) {
    const TarrayDD X = transposed(data, n, d);
    KmeansResult res;
    // Cluster 0 does not exist, so the first pass counts every row as changed, and with two or
    // more clusters a second pass follows.
    res.c = TarrayI(static_cast<std::size_t>(n) + 1, 0);
    TarrayDD previous(static_cast<std::size_t>(d) + 1, static_cast<std::size_t>(nc) + 1, 0.0);
    TarrayDD dist(static_cast<std::size_t>(nc) + 1, static_cast<std::size_t>(n) + 1, 0.0);
    int changed = 0;
    do {
        if (look) look();
        for (int k = 1; k <= nc; ++k) {
            // Distances to a centre that did not move are kept from the last
            // pass; in the first pass there are none to keep, even for a
            // centre that happens to be all zeros.
            bool moved = res.passes == 0;
            // The comparison is exact on purpose: only a centre with identical coordinates has
            // identical distances. A cluster that lost its members keeps its centre and so skips
            // the work too.
            for (int v = 1; v <= d && !moved; ++v) moved = centres[v][k] != previous[v][k];
            if (moved) sqrDist(X, d, n, centres, k, dist);
        }
        // Must stay between the distances and clusterstats: taken later, the copy would equal the
        // new centres and no centre would ever seem to have moved.
        previous = centres;
        changed = 0;
        for (int i = 1; i <= n; ++i) {
            int best = 1;
            double bestsq = 1e40;
            // The strict comparison gives ties to the lower cluster number: squares 4, 1, 1 choose
            // cluster 2. This keeps the assignment from flipping between equal centres.
            for (int k = 1; k <= nc; ++k)
                if (dist[k][i] < bestsq) {
                    bestsq = dist[k][i];
                    best = k;
                }
            if (best != res.c[i]) ++changed;
            res.c[i] = best;
        }
        // Runs after the last assignment too, so the centres and counts returned belong to the
        // final c, and the sums below are taken about the means of those very clusters.
        clusterstats(X, d, n, nc, res.c, centres, res.counts);
        ++res.passes;
    } while (changed > 0 && nc != 1 && res.passes <= maxpasses);

    // Values 1, 3, 9, 11 in clusters {1, 3} and {9, 11} have centres 2 and 10, so wgss is 4; about
    // the overall mean 6, totss is 25 + 9 + 9 + 25 = 68.
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= d; ++v) {
            const double diff = data[i][v] - centres[v][res.c[i]];
            res.wgss += diff * diff;
        }
    for (int v = 1; v <= d; ++v) {
        double sum = 0;
        for (int i = 1; i <= n; ++i) sum += data[i][v];
        const double mean = sum / n;
        for (int i = 1; i <= n; ++i) res.totss += (data[i][v] - mean) * (data[i][v] - mean);
    }
    res.centres = std::move(centres);
    return res;
}

KmeansResult computekmeans(const TarrayDD& data, int n, int d, int nc, const std::function<void()>& look) {
    // Each draw advances the shared generator, so a second call on the same data can start from
    // other rows and end in another partition.
    const auto draw = [](int bound) { return rtlRandom(bound); };
    return kmeansiterate(data, n, d, nc, kmeansinitialcentres(data, n, d, nc, draw), look);
}

// ---- The window -------------------------------------------------------------

TkmeansForm::TkmeansForm(QWidget* owner)
    : TpartitionForm(owner, "k-means clustering", "kmeans.html", "k-means", "kmeansGrid") {
    kmeansGrid = partitionGrid;
    panelLayout()->addWidget(new QLabel("Random seed:"));
    seedCombo = new QComboBox;
    seedCombo->setObjectName("seedCombo");
    seedCombo->addItem("None");
    for (int s = 1; s <= 20; ++s) seedCombo->addItem(QString::number(s));
    panelLayout()->addWidget(seedCombo);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    panelLayout()->addWidget(computeButton);
    wgssLabel = addresult("WGSS:", "wgssLabel");
    fLabel = addresult("F:", "fLabel");
    varLabel = addresult("Var %:", "varLabel");
    silLabel = addresult("Av. silh.:", "silLabel");

    connect(groupSpin, &QSpinBox::valueChanged, this, [this](int value) {
        const int previous = nc;
        nc = value;
        if (recompute()) return;
        // Stopped: the partition shown is still that of the previous count.
        nc = previous;
        // Without the blocker, setting the value back would call this handler again and start
        // another computation.
        const QSignalBlocker quiet(groupSpin);
        groupSpin->setValue(previous);
    });
    // Connected only after the list is filled, because adding the first entry already changes the
    // current index.
    connect(seedCombo, &QComboBox::currentIndexChanged, this, &TkmeansForm::seedComboChange);
    connect(computeButton, &QPushButton::clicked, this, &TkmeansForm::recompute);
}

TkmeansForm::~TkmeansForm() = default;

const TarrayI* TkmeansForm::itemclusters() const { return havepartition ? &res.c : nullptr; }

double TkmeansForm::itemdistance(int i, int j) const {
    // The silhouette asks for n^2 distances: the rows are read directly,
    // their bounds checked once.
    const double* a = arr->arr[i].data();
    const double* b = arr->arr[j].data();
    (void)arr->arr(static_cast<std::size_t>(i), static_cast<std::size_t>(d));
    (void)arr->arr(static_cast<std::size_t>(j), static_cast<std::size_t>(d));
    double sq = 0;
    for (int v = 1; v <= d; ++v) {
        const double diff = a[v] - b[v];
        sq += diff * diff;
    }
    return std::sqrt(sq);
}

void TkmeansForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (const QString r = emptycolumnrefusal(fresh->arr, fresh->numrows, fresh->numcolumns, fresh->colnames); !r.isEmpty())
        return showError(r);
    // Comes after the column check, since a column without values has no mean to fill in.
    fillmissingmean(fresh->arr);
    // The new selection replaces the shown one only when its partition is
    // made: a stopped one leaves the window as it was.
    TmyarrayP previous = std::move(arr);
    // These values describe the old selection and go back together if the run is stopped. res
    // needs no copy, because recompute replaces it only on success.
    const int n0 = n, d0 = d, nc0 = nc;
    const bool had = havepartition;
    arr = std::move(fresh);
    // The old res.c numbers the rows of the old selection; clearing the flag keeps itemclusters
    // and fillgrid from applying it to the new rows.
    havepartition = false;
    computeButton->setEnabled(seedCombo->currentIndex() == 0);
    n = arr->numrows;
    d = arr->numcolumns;
    nc = setclustermaximum(n);
    show();
    // A first selection has nothing to return to, so it stays in the window even when its run is
    // stopped, with havepartition still false.
    if (recompute() || !previous) {
        if (previous) mainForm->freearray(previous);
        return;
    }
    mainForm->freearray(arr);
    arr = std::move(previous);
    n = n0;
    d = d0;
    havepartition = had;
    const QSignalBlocker quiet(groupSpin);
    nc = setclustermaximum(n);
    // The maximum is restored before the value, because a spin box clamps to its range: 8 set
    // under a maximum of 5 would become 5.
    groupSpin->setValue(nc0);
    nc = nc0;
}

void TkmeansForm::seedComboChange() {
    const int entry = seedCombo->currentIndex();
    if (entry > 0) {
        // Entry 0 is "None", so the index of each other entry equals its seed, 1 to 20.
        rtlRandSeed(static_cast<std::uint32_t>(entry));
        // The discarded draw moves the sequence on one step; removing it would change the starting
        // centres that each seed gives.
        rtlRandom(1000);
    }
    // Set before recompute, which looks at the button's state to choose the controls it hands to
    // runbusy.
    computeButton->setEnabled(entry == 0);
    recompute();
}

bool TkmeansForm::recompute() {
    if (!arr || processing) return false;
    // The silhouette of thousands of rows takes n^2 distances: with the bar
    // and Stop, and a stopped run leaves the partition shown before.
    KmeansResult fresh;
    TarrayD values;
    if (!runbusy(
            [&](const BusyProgress& progress) {
                fresh = computekmeans(arr->arr, n, d, nc, [&progress] { progress(-1); });
                // Takes fresh.c explicitly, because itemclusters still gives the earlier
                // partition, or none, until the run has succeeded.
                values = partitionsilhouette(fresh.c, progress);
                // The bars of 200,000 rows are made here too, with Stop:
                // the plot then only takes them in.
                makesilhouettebars(fresh.c, values, progress);
            },
            // Recompute keeps its state: it is offered with the random seed only.
            computeButton->isEnabled() ? std::vector<QWidget*>{computeButton, seedCombo, groupSpin}
                                       : std::vector<QWidget*>{seedCombo, groupSpin}))
        return false;
    // The result and its flag are set before the display calls: fillgrid does nothing without the
    // flag and reads its figures from res.
    res = std::move(fresh);
    havepartition = true;
    showsilhouette(std::move(values));
    fillgrid();
    plotsilhouette();
    return true;
}

// Makes the partition without a progress callback, so it cannot be stopped, and leaves the grid,
// labels and silhouette as they are.
void TkmeansForm::compute() {
    if (!arr) return;
    res = computekmeans(arr->arr, n, d, nc);
    havepartition = true;
}

void TkmeansForm::fillgrid() {
    if (!havepartition) return;
    fillpartitiongrid(res.c);
    wgssLabel->setText(mainForm->myfloat(res.wgss, 5, 2));
    // With one cluster wgss and totss differ at most by rounding, so zeros are written instead of
    // a tiny remainder.
    if (nc == 1) {
        fLabel->setText("0");
        varLabel->setText("0");
    } else if (!(res.totss > 0)) {
        // Rows that are all alike leave no spread for the clusters to take
        // up: the ratio and the share are 0/0.
        fLabel->setText("NA");
        varLabel->setText("NA");
    } else if (res.wgss != 0) {
        // F is the explained sum over the within-group sum, with no degrees of freedom applied.
        // With totss 68 and wgss 4 it is 64 / 4 = 16, and the share is 6400 / 68, about 94.12
        // percent.
        fLabel->setText(mainForm->myfloat((res.totss - res.wgss) / res.wgss, 5, 2));
        varLabel->setText(mainForm->myfloat((res.totss - res.wgss) * 100 / res.totss, 5, 2));
    } else {
        // Every row coincides with its centre, as when each distinct row has its own cluster; the
        // ratio would divide by zero.
        fLabel->setText("inf");
        varLabel->setText("100");
    }
}

}  // namespace stelk
