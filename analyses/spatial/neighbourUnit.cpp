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
#include "numlib/circular.h"
#include "numlib/cpustate.h"
#include "numlib/linefit.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

}  // namespace

// ---- Compute half ---------------------------------------------------------------

double convexarea(const TarrayD& x, const TarrayD& y) {
    TarrayD hx, hy;
    convexhull(x, y, hx, hy);
    const int k = static_cast<int>(hx.count());
    if (k < 3) return 0.0;
    // The shoelace about the first vertex: products of differences stay
    // within the range of the box's sides wherever the points lie.
    double twice = 0.0;
    for (int j = 2; j < k; ++j)
        twice += (hx[j] - hx[1]) * (hy[j + 1] - hy[1]) - (hx[j + 1] - hx[1]) * (hy[j] - hy[1]);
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
    if (!std::isfinite(out.W * out.W + out.H * out.H)) throw StelkError(toolargemessage);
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

    // Each point's nearest other point: the one at the least distance, the
    // first in row order where several are as near. The points are filed
    // in cells of about one point each, and a point looks at the rings of
    // cells around its own until no point further out could be as near, so
    // that a pattern of hundreds of thousands of points takes a moment
    // instead of a look at every pair.
    const bool wrap = edge == NnEdge::WrapAround;
    const double W = out.W, Hh = out.H;
    const double* px = x.data();
    const double* py = y.data();
    const double left = *x0, bottom = *y0;
    const int GX = static_cast<int>(std::clamp(std::round(std::sqrt(n * W / Hh)), 1.0, n));
    const int GY = static_cast<int>(std::clamp(std::round(n / GX), 1.0, n));
    const double cw = W / GX, ch = Hh / GY;
    auto cellx = [&](double v) { return std::clamp(static_cast<int>((v - left) / cw), 0, GX - 1); };
    auto celly = [&](double v) { return std::clamp(static_cast<int>((v - bottom) / ch), 0, GY - 1); };
    // Points of each cell, in row order: start[c] .. start[c + 1] - 1 of filed.
    std::vector<int> start(static_cast<std::size_t>(GX) * GY + 1, 0), filed(static_cast<std::size_t>(N));
    auto cellof = [&](int i) { return static_cast<std::size_t>(celly(py[i])) * GX + static_cast<std::size_t>(cellx(px[i])); };
    for (int i = 1; i <= N; ++i) ++start[cellof(i) + 1];
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (int i = 1; i <= N; ++i) filed[static_cast<std::size_t>(next[cellof(i)]++)] = i;
    }
    std::vector<double> best(static_cast<std::size_t>(N) + 1, std::numeric_limits<double>::infinity());
    std::vector<int> nearest(best.size(), 0);
    // A point in a cell r rings away lies at least (r - 2) cells' widths
    // off (one cell for where each point stands in its own, one for the
    // period of the wrapped plane, which need not be whole cells).
    const double step = std::min(cw, ch);
    const int rings = std::max(GX, GY);
    for (int i = 1; i <= N; ++i) {
        const int ix = cellx(px[i]), iy = celly(py[i]);
        double& b = best[static_cast<std::size_t>(i)];
        int& near = nearest[static_cast<std::size_t>(i)];
        auto look = [&](int cx, int cy) {
            if (wrap) {
                cx = ((cx % GX) + GX) % GX;
                cy = ((cy % GY) + GY) % GY;
            } else if (cx < 0 || cx >= GX || cy < 0 || cy >= GY) {
                return;
            }
            const std::size_t c = static_cast<std::size_t>(cy) * GX + static_cast<std::size_t>(cx);
            for (int k = start[c]; k < start[c + 1]; ++k) {
                const int l = filed[static_cast<std::size_t>(k)];
                if (l == i) continue;
                double dx = std::fabs(px[i] - px[l]), dy = std::fabs(py[i] - py[l]);
                if (wrap) {
                    if (dx > W - dx) dx = W - dx;
                    if (dy > Hh - dy) dy = Hh - dy;
                }
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < b || (d == b && l < near)) {
                    b = d;
                    near = l;
                }
            }
        };
        for (int r = 0; r <= rings && !((r - 2) * step > b); ++r) {
            if (r == 0) {
                look(ix, iy);
                continue;
            }
            for (int d = -r; d <= r; ++d) {
                look(ix + d, iy - r);
                look(ix + d, iy + r);
            }
            for (int d = -r + 1; d <= r - 1; ++d) {
                look(ix - r, iy + d);
                look(ix + r, iy + d);
            }
        }
    }
    out.nndists = TarrayD(static_cast<std::size_t>(N) + 1);
    out.directions = TarrayD(static_cast<std::size_t>(N) + 1);
    double sum = 0.0;
    for (int i = 1; i <= N; ++i) {
        const int l = nearest[static_cast<std::size_t>(i)];
        out.nndists[i] = best[static_cast<std::size_t>(i)];
        sum += out.nndists[i];
        out.directions[i] = wrapangle(std::atan2(py[i] - py[l], px[i] - px[l]) * 180.0 / pi, 0.0, 180.0);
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
    if (!takepairs(vec1_, vec2_, rows, measurablepoints)) return;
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
