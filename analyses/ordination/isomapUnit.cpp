#include "analyses/ordination/isomapUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/eigen.h"
#include "numlib/linkernels.h"
#include "numlib/ordination.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {
constexpr double NOPATH = 2147483647.0;
}

int isomapneighbours(int n) {
    if (n <= 100) return n / 2 + 1;
    if (n <= 200) return 50;
    return n / 10 + 1;
}

TarrayDD isomapgeodesic(const TarrayDD& dist, int n, int k) {
    const auto n1 = static_cast<std::size_t>(n) + 1;
    // Flat row-major copy: the shortest-path loop is n^3 and must not pay
    // for bounds checks.
    std::vector<double> G(n1 * n1, NOPATH);
    auto at = [&](int i, int j) -> double& { return G[static_cast<std::size_t>(i) * n1 + static_cast<std::size_t>(j)]; };
    for (int i = 1; i <= n; ++i) at(i, i) = 0;
    // The k nearest rows of i, in the order that k scans for the nearest
    // unused row would take them: by distance, ties to the lower row
    // number; a distance that is not below the marker (the marker itself,
    // NaN) is never taken.
    std::vector<int> near;
    near.reserve(n1);
    for (int i = 1; i <= n; ++i) {
        const double* di = dist[i].data();
        near.clear();
        for (int j = 1; j <= n; ++j)
            if (j != i && di[j] < NOPATH) near.push_back(j);
        const auto take = static_cast<std::size_t>(std::clamp(k, 0, static_cast<int>(near.size())));
        const auto closer = [di](int a, int b) { return di[a] < di[b] || (di[a] == di[b] && a < b); };
        std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(take), near.end(), closer);
        for (std::size_t t = 0; t < take; ++t) {
            const int j = near[t];
            at(i, j) = at(j, i) = di[j];
        }
    }
    // Floyd-Warshall, the intermediate row outermost.
    for (int m = 1; m <= n; ++m)
        for (int i = 1; i <= n; ++i) {
            const double im = at(i, m);
            if (im == NOPATH) continue;
            double* row = &G[static_cast<std::size_t>(i) * n1];
            const double* mrow = &G[static_cast<std::size_t>(m) * n1];
            if (i == m) {
                for (int j = 1; j <= n; ++j)
                    if (mrow[j] != NOPATH && row[j] > im + mrow[j]) row[j] = im + mrow[j];
                continue;
            }
            linkernels::relaxpaths(row + 1, mrow + 1, im, NOPATH, static_cast<std::size_t>(n));
        }
    TarrayDD out(n1, n1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) out[i][j] = at(i, j);
    return out;
}

IsomapResult computeIsomap(const TarrayDD& dist, int n, int k, const NlProgress& progress) {
    TarrayDD G = isomapgeodesic(dist, n, k);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) G[i][j] = G[i][j] * -0.5 * G[i][j];
    transform(G);
    // Distances so large that their squares overflow leave nothing to
    // decompose: refused before the eigen step would meet them.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (!std::isfinite(G[i][j])) throw StelkError("The values are too large to compute with.");
    // The Householder and QL decomposition at every size: it gives the
    // eigenvectors the Jacobi rotations would (up to their signs) more
    // accurately and many times faster; the rotations remain the fallback
    // when it does not converge.
    const auto n1 = static_cast<std::size_t>(n) + 1;
    TarrayD d(n1, 0.0);
    TarrayDD v(n1, n1, 0.0);
    {
        TarrayDD copy = G;
        std::int32_t iter = 0;
        eigensym(copy, n, d, v, iter, true);
        if (iter == 100000) {
            std::int32_t nrot = 0;
            jacobieigen(G, n, d, v, nrot, progress);
        }
    }
    eigsort(d, v, n);
    IsomapResult r;
    r.d = std::move(d);
    r.ordvecs = TarrayDD(n1, 3, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c <= 2 && c <= n; ++c) r.ordvecs[i][c] = v[i][c];
    return r;
}

TisomapForm::TisomapForm(QWidget* owner) : TordinationForm(owner, "ISOMAP", "isomap.html", QSize(640, 495)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(461, 429), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel->addWidget(corrCombo);
    panel->addWidget(new QLabel("Embed neighbors:"));
    embednNumber = new QSpinBox;
    embednNumber->setObjectName("embednNumber");
    embednNumber->setRange(1, 2000);
    panel->addWidget(embednNumber);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel->addWidget(recomputeButton);
    addscatterlayers(panel, [this] { columnsplot(); });
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addgridtab("Scores", "TMSFNCGrid1");

    connect(recomputeButton, &QPushButton::clicked, this, &TisomapForm::recompute);
}

TisomapForm::~TisomapForm() = default;

void TisomapForm::execute() {
    // While the eigen routine lets the event loop run, the data copy is in use.
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) return refuse(fresh, "At least 2 rows and 2 columns required");
    if (fresh->numrows > 10000) return refuse(fresh, "ISOMAP handles maximum 10000 rows");
    adoptarray(std::move(fresh));
    n = arr->numrows;
    dims = arr->numcolumns;
    embednNumber->setValue(isomapneighbours(n));
    // Results of an earlier selection do not belong to the new rows.
    computed = false;
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 0, 0);
    columnsplot();
    show();
}

void TisomapForm::recompute() {
    if (!arr || processing) return;
    // The window shows no busy sign, but Close and Compute must wait while
    // the eigen routine lets the event loop run.
    BusyState busy(*this, recomputeButton);
    TMSFNCProgressBar1->setVisible(false);

    TarrayDD fresh;
    if (ordinationdistance(*arr, corrCombo->currentIndex(), fresh, this) != 0) return;
    dist = std::move(fresh);
    const int k = embednNumber->value();
    const NlProgress pump = [](double) {
        letEventLoopRun();
        return true;
    };
    try {
        res = computeIsomap(dist, n, k, pump);
    } catch (const StelkError& error) {
        showError(error.what());
        return;
    }
    computed = true;
    fillscores();
    columnsplot();
}

void TisomapForm::fillscores() {
    QTableWidget* grid = TMSFNCGrid1;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    setgridsize(grid, 3, n + 1);
    for (int c = 1; c <= N_LOW_DIMS; ++c) setgridcell(grid, c, 0, QString("Coord %1").arg(c));
    for (int i = 1; i <= n; ++i) {
        setgridcell(grid, 0, i, rowname(i));
        for (int c = 1; c <= N_LOW_DIMS; ++c) setgridcell(grid, c, i, mainForm->myfloat(res.ordvecs[i][c], 5, 2));
    }
    grid->setUpdatesEnabled(true);
}

void TisomapForm::columnsplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    g.xlabeltext = "Coordinate 1";
    g.ylabeltext = "Coordinate 2";
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    if (!computed) return;
    // A negative eigenvalue has no real root: its axis collapses to 0
    // rather than losing every point to an undefined value.
    const double s1 = res.d[1] > 0 ? std::sqrt(res.d[1]) : 0;
    const double s2 = n >= 2 && res.d[2] > 0 ? std::sqrt(res.d[2]) : 0;
    TarrayD x(static_cast<std::size_t>(n) + 1), y(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        x[i] = res.ordvecs[i][1] * s1;
        y[i] = res.ordvecs[i][2] * s2;
    }
    plotscorelayers(g, x, y, &dist);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
