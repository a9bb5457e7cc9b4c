#include "analyses/spatial/neighbourUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

}  // namespace

// ---- Compute half ---------------------------------------------------------------

double convexarea(const TarrayD& x, const TarrayD& y) {
    const int N = static_cast<int>(x.count());
    if (N < 3) return 0.0;
    // Positions 0..N-1 hold the points, position N the closing mark.
    std::vector<double> px(static_cast<std::size_t>(N) + 2), py(px.size());
    int start = 0;
    for (int k = 0; k < N; ++k) {
        px[static_cast<std::size_t>(k)] = x[k + 1];
        py[static_cast<std::size_t>(k)] = y[k + 1];
        if (py[static_cast<std::size_t>(k)] < py[static_cast<std::size_t>(start)]) start = k;
    }
    px[static_cast<std::size_t>(N)] = px[static_cast<std::size_t>(start)];
    py[static_cast<std::size_t>(N)] = py[static_cast<std::size_t>(start)];
    int i = 0, chosen = start;
    double H = -1.0;
    for (int steps = 0; steps < N; ++steps) {
        std::swap(px[static_cast<std::size_t>(i)], px[static_cast<std::size_t>(chosen)]);
        std::swap(py[static_cast<std::size_t>(i)], py[static_cast<std::size_t>(chosen)]);
        int best = -1;
        double bestangle = 0.0;
        const int last = i == 0 ? N - 1 : N;
        for (int c = i + 1; c <= last; ++c) {
            double a = std::atan2(py[static_cast<std::size_t>(c)] - py[static_cast<std::size_t>(i)],
                                  px[static_cast<std::size_t>(c)] - px[static_cast<std::size_t>(i)]);
            if (a < 0.0) a += 2.0 * pi;
            if (a > H && (best < 0 || a < bestangle)) {
                best = c;
                bestangle = a;
            }
        }
        if (best < 0 || best == N) break;
        chosen = best;
        H = bestangle;
        ++i;
    }
    // Vertices 0..i, closed by the start point.
    px[static_cast<std::size_t>(i) + 1] = px[0];
    py[static_cast<std::size_t>(i) + 1] = py[0];
    double twice = 0.0;
    for (int k = 0; k <= i; ++k)
        twice += px[static_cast<std::size_t>(k)] * py[static_cast<std::size_t>(k) + 1] -
                 px[static_cast<std::size_t>(k) + 1] * py[static_cast<std::size_t>(k)];
    return twice / 2.0;
}

bool computeneighbour(const TarrayD& x, const TarrayD& y, NnArea area, NnEdge edge, NeighbourResult& r) {
    cleanvectorstate();
    const int N = static_cast<int>(x.count());
    NeighbourResult out;
    out.N = N;
    const auto [x0, x1] = std::minmax_element(x.storage().begin() + 1, x.storage().end());
    const auto [y0, y1] = std::minmax_element(y.storage().begin() + 1, y.storage().end());
    out.W = std::fabs(*x1 - *x0);
    out.H = std::fabs(*y1 - *y0);
    out.A = area == NnArea::ConvexHull ? convexarea(x, y) : out.W * out.H;
    if (!(out.A > 0)) return false;
    const double A = out.A, n = N;
    out.delta = std::sqrt(A / n) / 2.0;
    out.SE = std::sqrt(A * 0.8584073464102068 / (12.566370614359172 * n * n));
    if (edge == NnEdge::Donnelly) {
        const double P = 2.0 * (out.W + out.H);
        out.delta += (0.0412 / std::sqrt(n) + 0.0514) * P / n;
        out.SE = std::sqrt(0.07 * A / (n * n) + 0.037 * P * std::sqrt(A / std::pow(n, 5)));
    }

    // Every pair once; both of its points see the other as a candidate, and
    // each point meets its candidates in row order.
    const bool wrap = edge == NnEdge::WrapAround;
    const double W = out.W, Hh = out.H;
    std::vector<double> best(static_cast<std::size_t>(N) + 1, std::numeric_limits<double>::infinity());
    std::vector<double> best2(best);
    std::vector<int> nearest(best.size(), 0);
    const double* px = x.data();
    const double* py = y.data();
    auto offer = [&](int i, int l, double d2) {
        if (!(d2 < best2[static_cast<std::size_t>(i)])) return;
        const double d = std::sqrt(d2);
        // Strictly nearer as the distances themselves compare.
        if (d < best[static_cast<std::size_t>(i)]) {
            best[static_cast<std::size_t>(i)] = d;
            best2[static_cast<std::size_t>(i)] = d2;
            nearest[static_cast<std::size_t>(i)] = l;
        }
    };
    for (int i = 1; i <= N; ++i)
        for (int l = i + 1; l <= N; ++l) {
            double dx = std::fabs(px[i] - px[l]), dy = std::fabs(py[i] - py[l]);
            if (wrap) {
                if (dx > W - dx) dx = W - dx;
                if (dy > Hh - dy) dy = Hh - dy;
            }
            const double d2 = dx * dx + dy * dy;
            offer(i, l, d2);
            offer(l, i, d2);
        }
    out.nndists = TarrayD(static_cast<std::size_t>(N) + 1);
    out.directions = TarrayD(static_cast<std::size_t>(N) + 1);
    double sum = 0.0;
    for (int i = 1; i <= N; ++i) {
        const int l = nearest[static_cast<std::size_t>(i)];
        out.nndists[i] = best[static_cast<std::size_t>(i)];
        sum += out.nndists[i];
        double a = std::atan2(py[i] - py[l], px[i] - px[l]) * 180.0 / pi;
        while (a < 0.0) a += 180.0;
        while (a > 180.0) a -= 180.0;
        out.directions[i] = a;
    }
    out.dmean = sum / n;
    out.R = out.dmean / out.delta;
    out.Z = (out.dmean - out.delta) / out.SE;
    out.p = erfcomp(std::fabs(out.Z) / std::sqrt(2.0));
    r = std::move(out);
    return true;
}

QString neighbourreport(const NeighbourResult& r, NnEdge edge, const NumFormat& fmt) {
    QString s;
    s += "<b>Number of points:</b>" + reporttab(130) + QString::number(r.N) + "<br>";
    s += "<b>Area:</b>" + reporttab(130) + fmt(r.A, 5) + "<br>";
    s += "<b>Mean density:</b>" + reporttab(130) + fmt(r.N / r.A, 5) + "<br><br>";
    s += "<b>Nearest neighbours analysis with " +
         QString::fromUtf8(edge == NnEdge::None ? "no" : edge == NnEdge::WrapAround ? "wrap-around" : "Donnelly\u00b4s") +
         " edge correction</b><br>";
    s += "<b>Mean distance:</b>" + reporttab(130) + fmt(r.dmean, 5) + "<br>";
    s += "<b>Expected distance:</b>" + reporttab(130) + fmt(r.delta, 5) + "<br>";
    s += "<b><i>R</i> :</b>" + reporttab(130) + fmt(r.R, 5) + "<br>";
    s += "<b><i>Z</i> :</b>" + reporttab(130) + fmt(r.Z, 5) + reporttab(260) + "<b><i>p</i> (random):</b>" + reporttab(390) +
         fmt(r.p, 5) + "<br><br>";
    if (r.p < 0.05)
        s += r.R < 1 ? "There is statistically significant clustering<br>"
                     : "There is statistically significant overdispersion<br>";
    else
        s += "The null hypothesis of a random pattern (Poisson process)<br>can not be rejected at <i>p</i>&lt;0.05<br>";
    return s;
}

// ---- Window half -------------------------------------------------------------------

TneighbourForm::TneighbourForm(QWidget* owner)
    : TpairsForm(owner, "Nearest neighbours analysis", "neighbour.html", QSize(640, 480)) {
    setObjectName("neighbourForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(459, 414), "PaintBox1", &panel);
    areaCombo = addpanelcombo(panel, "Area estimation", "areaCombo", {"Convex hull", "Smallest rectangle"}, 0);
    edgeCombo = addpanelcombo(panel, "Edge correction", "edgeCombo", {"None", "Wrap-around", "Donnelly"}, 1);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel("Bins:"));
    binsSpin = new QSpinBox;
    binsSpin->setObjectName("binsSpin");
    binsSpin->setRange(1, 1000);
    line->addWidget(binsSpin, 1);
    panel->addLayout(line);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCHTMLText1 = addreporttab("Statistics", "TMSFNCHTMLText1");
    TMSFNCHTMLText1->setLineWrapMode(QTextEdit::WidgetWidth);
    TMSFNCHTMLText1->setReport("Computing ...");
    TMSFNCGrid1 = addgridtab("Distances/directions", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(150);
    for (QComboBox* c : {areaCombo, edgeCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { compute(); });
    connect(binsSpin, &QSpinBox::valueChanged, this, [this] { columnsplot(); });
}

void TneighbourForm::execute() {
    TarrayI rows;
    if (!takepairs(vec1_, vec2_, rows)) return;
    compute();
    show();
}

void TneighbourForm::compute() {
    if (vec1_.count() < 2) return;
    NeighbourResult r;
    const auto edge = static_cast<NnEdge>(edgeCombo->currentIndex());
    if (!computeneighbour(vec1_, vec2_, static_cast<NnArea>(areaCombo->currentIndex()), edge, r)) {
        showError("Zero area");
        return;
    }
    res_ = std::move(r);
    {
        const QSignalBlocker quiet(binsSpin);
        binsSpin->setValue(histbins(res_.nndists));
    }
    const NumFormat fmt = resultformat();
    TMSFNCHTMLText1->setReport(neighbourreport(res_, edge, fmt));
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 2, res_.N + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Direction");
    setgridcell(TMSFNCGrid1, 1, 0, "Distance");
    for (int i = 1; i <= res_.N; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, mainForm->myfloat(res_.directions[i], 6, 2));
        setgridcell(TMSFNCGrid1, 1, i, mainForm->myfloat(res_.nndists[i], 6, 2));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
    columnsplot();
}

void TneighbourForm::columnsplot() {
    if (res_.N < 2) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.grid = false;
        g.axes = true;
        g.xlabeltext = "Distance";
        g.ylabeltext = "Frequency";
        g.title = "Observed and expected nearest neighbour distances";
    }
    setscale(g);
    double startbin = 0, endbin = MISSING;
    const int k = binsSpin->value();
    plothistogram(g, res_.nndists, 0, 1, 0, k, startbin, endbin, false, false, false, false, false);
    const double lambda = 1.0 / (4.0 * res_.delta * res_.delta);
    TarrayD cx(101), cy(101);
    for (int i = 1; i <= 100; ++i) {
        cx[i] = (i - 1) * endbin * 1.1 / 100.0;
        cy[i] = res_.N * ((endbin - startbin) / k) * 2.0 * lambda * pi * cx[i] * std::exp(-lambda * pi * cx[i] * cx[i]);
    }
    addpolyline(g, cx, cy, 2, colBlack, dashstyle::Solid, false, -1);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
