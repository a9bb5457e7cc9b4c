/*
 * Clusters table rows by density on a matrix of pairwise distances and shows the labels in a grid
 * and the sorted k-distances as a curve. A new selection sets the row count and a MinPts
 * suggestion, then starts a background run that derives Epsilon; Compute starts another that runs
 * the clustering. Both runs go through one helper, which builds the matrix, hands it to the given
 * step and drops it afterwards. Results travel back in shared objects, and widgets change only in
 * the finishing step.
 */
#include "analyses/clustering/dbscanUnit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/matrixroom.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

// In a symmetric matrix column m repeats row m, so leaving it out skips only the last diagonal
// entry. An entry that is not a number fails the comparison and is passed over.
double largestdistance(const TarrayDD& dist, int m) {
    double best = -2147483647.0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m - 1; ++j)
            if (dist[i][j] > best) best = dist[i][j];
    return best;
}

// Labels double as the visiting state: 0 is not yet visited, -1 is noise so far, and a positive
// number is final. A row gets its label as soon as its neighbourhood is read, so no neighbourhood
// is read twice in the clustering pass.
DbscanResult dbscan(const TarrayDD& dist, int m, double eps, int minpts, const std::function<void(int)>& progress) {
    DbscanResult r;
    r.labels.setlength(m + 1, 0);
    TarrayI& label = r.labels;
    // Every region and k-distance reads a whole row of the matrix.
    int reads = 0;
    // Counts reads across both the clustering and the k-distance pass, so progress is heard at
    // reads 256, 512 and so on. An exception thrown there ends the whole call without a result.
    auto look = [&] {
        if (progress && ++reads % 256 == 0) progress(-1);
    };
    // Row p is its own neighbour when its diagonal distance is 0, so it counts towards minpts.
    auto region = [&](int p) {
        look();
        std::vector<int> nb;
        for (int q = 1; q <= m; ++q)
            if (dist[p][q] <= eps) nb.push_back(q);
        return nb;
    };
    for (int p = 1; p <= m; ++p) {
        if (label[p] != 0) continue;
        std::vector<int> N = region(p);
        // Noise is provisional here: a core row found later may still claim this row as a border
        // row.
        if (static_cast<int>(N.size()) < minpts) {
            label[p] = -1;
            continue;
        }
        const int cl = ++r.clusters;
        label[p] = cl;
        // N grows while it is walked; rows may enter it more than once.
        for (std::size_t pos = 0; pos < N.size(); ++pos) {
            // Copied by value, and the walk goes by index, because the insert below can move the
            // storage of N.
            const int q = N[pos];
            // A former noise row joins as a border row but is not expanded, since its
            // neighbourhood was already found smaller than minpts.
            if (label[q] == -1) {
                label[q] = cl;
            } else if (label[q] == 0) {
                // Labelling before the expansion makes later duplicates of q in N fall through
                // both branches. Rows that belong to an earlier cluster fall through too and keep
                // their label.
                label[q] = cl;
                const std::vector<int> N2 = region(q);
                if (static_cast<int>(N2.size()) >= minpts) N.insert(N.end(), N2.begin(), N2.end());
            }
        }
    }
    // Counted only now, because the loop above can still turn -1 into a cluster number.
    for (int p = 1; p <= m; ++p)
        if (label[p] == -1) ++r.noise;

    // The K-distance of a row is its (minpts - 1)-th smallest distance.
    // Taking the smallest remaining one minpts - 1 times costs m minpts
    // steps per row, billions on a large table; a selection finds the same
    // value. Only distances up to the missing value count (never one that
    // is not a number), and a row with too few of them gets the missing
    // value, as the repeated search gives it.
    r.kdist.setlength(m + 1, 0.0);
    // With minpts 4, t is 3; a row with distances 0, 0.9, 0.2 and 0.5 gets the third smallest,
    // 0.5, found at offset 2 of the candidates.
    const int t = minpts - 1;
    std::vector<double> candidates;
    candidates.reserve(static_cast<std::size_t>(std::max(m, 0)));
    for (int i = 1; i <= m; ++i) {
        if (t < 1) {
            r.kdist[i] = 0;
            continue;
        }
        look();
        candidates.clear();
        for (int j = 1; j <= m; ++j)
            if (dist[i][j] <= MISSING) candidates.push_back(dist[i][j]);
        if (static_cast<int>(candidates.size()) < t) {
            r.kdist[i] = MISSING;
            continue;
        }
        const auto at = candidates.begin() + (t - 1);
        std::nth_element(candidates.begin(), at, candidates.end());
        r.kdist[i] = *at;
    }
    // Sorting cuts the link to the rows: from here on position i is a rank, not row i.
    sortvec(m, r.kdist);
    return r;
}

// ---- window -----------------------------------------------------------------

TdbscanForm::TdbscanForm(QWidget* owner)
    : TanalysisForm(owner, "DBSCAN clustering", "dbscan.html", QSize(560, 430)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    dbscanGrid = makeResultGrid("dbscanGrid");
    row->addWidget(dbscanGrid, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("MinPts:"));
    minptsNumber = new QSpinBox;
    minptsNumber->setObjectName("minptsNumber");
    // A placeholder until a selection arrives; execute() widens it to the number of rows.
    minptsNumber->setRange(3, 3);
    panel->addWidget(minptsNumber);
    panel->addWidget(new QLabel("Epsilon:"));
    epsilonNumberBox = new QDoubleSpinBox;
    epsilonNumberBox->setObjectName("epsilonNumberBox");
    epsilonNumberBox->setDecimals(6);
    // The box clamps and rounds what it is given: a negative suggestion becomes 0, one above 1000
    // becomes 1000, and six decimals are kept.
    epsilonNumberBox->setRange(0, 1000);
    panel->addWidget(epsilonNumberBox);
    panel->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel->addWidget(corrCombo);
    computeButton = new QPushButton("Compute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(computeButton);
    auto* cl = new QHBoxLayout;
    cl->addWidget(new QLabel("Clusters:"));
    clustersLabel = new QLabel("-");
    clustersLabel->setObjectName("clustersLabel");
    cl->addWidget(clustersLabel);
    panel->addLayout(cl);
    auto* nl = new QHBoxLayout;
    nl->addWidget(new QLabel("Noise pts:"));
    noiseLabel = new QLabel("-");
    noiseLabel->setObjectName("noiseLabel");
    nl->addWidget(noiseLabel);
    panel->addLayout(nl);
    panel->addStretch();
    row->addLayout(panel);
    TabControl1->addTab(page, "Dbscan");

    auto* gpage = new QWidget;
    auto* grow = new QHBoxLayout(gpage);
    PaintBox1 = new grpaintbox(QSize(368, 334));
    PaintBox1->setObjectName("PaintBox1");
    grow->addWidget(PaintBox1, 1);
    auto* gpanel = new QVBoxLayout;
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    gpanel->addWidget(graphsetButton);
    gpanel->addStretch();
    grow->addLayout(gpanel);
    TabControl1->addTab(gpage, "Kdist graph");

    contentLayout()->addWidget(TabControl1);

    connect(computeButton, &QPushButton::clicked, this, [this] { compute(); });
    // Distances of another index have another scale, so the old Epsilon would no longer fit.
    // Without a selection there is nothing to measure.
    connect(corrCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (arr) suggestepsilon();
    });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TdbscanForm::~TdbscanForm() = default;

// Relies on the order in which the constructor adds the tabs: grid first, graph second.
QWidget* TdbscanForm::currentOutput() const {
    if (TabControl1->currentIndex() == 1) return PaintBox1;
    return dbscanGrid;
}

// The job, the error text and the caller's functions are held by the background closures, because
// this method returns before they run. The settings are gathered on the interface thread, and if
// that fails neither use nor done is called.
void TdbscanForm::withmatrix(const std::function<void(const TarrayDD&, const BusyProgress&)>& use,
                             std::function<void()> done) {
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(*arr, corrCombo->currentIndex(), this, *job)) return;
    auto failed = std::make_shared<QString>();
    startbackground(
        [job, use, failed](const BusyProgress& progress) {
            TarrayDD d;
            bool made = false;
            try {
                made = ordinationdistances(*job, d, [&progress] { progress(-1); });
            } catch (const StelkError& e) {
                *failed = QString::fromStdString(e.what());
            }
            if (!made) {
                // A single blank marks a failure that has no text of its own; the finishing step
                // then shows only the general message.
                if (failed->isEmpty()) *failed = " ";
                return;
            }
            // The matrix counts as the first half of the work.
            progress(50);
            use(d, progress);
        },
        [this, failed, done = std::move(done)] {
            if (!failed->isEmpty()) {
                if (!failed->trimmed().isEmpty()) showError(*failed);
                showError("Error in distance computation");
                return;
            }
            done();
        },
        {computeButton, corrCombo, minptsNumber, epsilonNumberBox});
}

// The row count is copied so that the background step does not read the form. A largest distance
// of 0.8 suggests 0.08.
void TdbscanForm::suggestepsilon() {
    auto largest = std::make_shared<double>(0);
    const int rows = m;
    withmatrix([largest, rows](const TarrayDD& d, const BusyProgress&) { *largest = largestdistance(d, rows); },
               [this, largest] { epsilonNumberBox->setValue(*largest * 0.1); });
}

void TdbscanForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // Checked before the old selection is released, so a refusal leaves the window with its
    // previous data.
    if (const QString room = pairmatrixrefusal(fresh->numrows, "distance matrix",
                                               distancematrices(corrCombo->currentIndex(), fresh->datatypes));
        !room.isEmpty()) {
        showError(room);
        return mainForm->freearray(fresh);
    }
    if (arr) mainForm->freearray(arr);
    arr = std::move(fresh);
    m = arr->numrows;
    n = arr->numcolumns;
    // The range has to come before the value, or the suggestion would be clamped to the old
    // limits.
    minptsNumber->setRange(3, m);
    // Twice the column count, capped at a quarter of the rows in whole numbers. With 5 columns,
    // 150 rows give 10 and 30 rows give 7; 10 rows give 2, which the box raises to 3.
    minPts = 2 * n;
    if (m / 4 < minPts) minPts = m / 4;
    minptsNumber->setValue(minPts);
    show();
    suggestepsilon();
}

// Epsilon and MinPts are read once at the start, so the run keeps the values it was started with.
void TdbscanForm::compute() {
    if (!arr || processing) return;
    const double eps = epsilonNumberBox->value();
    const int minpts = minptsNumber->value();
    const int rows = m;
    auto r = std::make_shared<DbscanResult>();
    withmatrix([r, rows, eps, minpts](const TarrayDD& d, const BusyProgress& progress) {
        *r = dbscan(d, rows, eps, minpts, progress);
    },
               [this, r] {
                   c = r->clusters;
                   clustersLabel->setText(QString::number(r->clusters));
                   noiseLabel->setText(QString::number(r->noise));
                   fillgrid(r->labels);
                   // Stored before the plot call, which draws from this member.
                   kdistvec = r->kdist;
                   columnsplot();
               });
}

void TdbscanForm::fillgrid(const TarrayI& labels) {
    dbscanGrid->clearContents();
    setgridsize(dbscanGrid, 2, m + 1);
    setgridcell(dbscanGrid, 0, 0, "Item");
    setgridcell(dbscanGrid, 1, 0, "Cluster");
    for (int i = 1; i <= m; ++i) {
        // Row names count from 0 and labels from 1; grid row 0 holds the headings.
        setgridcell(dbscanGrid, 0, i, QString::fromStdString(arr->rownames[i - 1]));
        setgridcell(dbscanGrid, 1, i, QString::number(labels[i]));
    }
}

void TdbscanForm::columnsplot() {
    if (kdistvec.empty()) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Captions are set only on a fresh plot, so a redraw does not overwrite them.
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "K-distance rank";
        g.ylabeltext = "K-distance";
    }
    setscale(g);
    plotlines(g, kdistvec, 1, 0xFF0000FF, dashstyle::Solid, false, -1);
    autoscale(g, false, false);
    PaintBox1->endplot();
}

}  // namespace stelk
