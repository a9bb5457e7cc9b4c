#include "analyses/spatial/neighbourUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "app/mainUnit.h"
#include "forms/virtualGrid.h"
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

// Points 1..N filed in a tree of boxes: each box holds its points' bounding
// rectangle and their first row, and halves them at the median of its
// longer side down to a few points a box. Built in N log N whatever the
// layout (clusters, duplicates, lines).
class NeighbourTree {
public:
    NeighbourTree(const double* px, const double* py, int N) : px_(px), py_(py), rows_(static_cast<std::size_t>(N)) {
        for (int i = 0; i < N; ++i) rows_[static_cast<std::size_t>(i)] = i + 1;
        nodes_.reserve(static_cast<std::size_t>(2 * (N / kLeaf + 1)) + 1);
        if (N > 0) build(0, N);
    }

    // Improves (b, near) for the point i at (qx, qy): a point l != i at
    // distance(l) below b, or at b and earlier in row order, replaces it.
    // Boxes farther than b + slack from (qx, qy) are passed by.
    template <class D>
    void nearest(int i, double qx, double qy, double slack, const D& distance, double& b, int& near) const {
        if (!nodes_.empty()) visit(0, i, qx, qy, slack, distance, b, near);
    }

private:
    static constexpr int kLeaf = 8;
    struct Node {
        double x0, y0, x1, y1;
        int from, to;         // rows_[from..to)
        int first;            // the least row within
        int low = -1, high = -1;  // the halves, -1 in a leaf
    };

    int build(int from, int to) {
        const int k = static_cast<int>(nodes_.size());
        nodes_.push_back(Node{INFINITY, INFINITY, -INFINITY, -INFINITY, from, to, std::numeric_limits<int>::max()});
        Node n = nodes_.back();
        for (int j = from; j < to; ++j) {
            const int l = rows_[static_cast<std::size_t>(j)];
            n.x0 = std::min(n.x0, px_[l]);
            n.x1 = std::max(n.x1, px_[l]);
            n.y0 = std::min(n.y0, py_[l]);
            n.y1 = std::max(n.y1, py_[l]);
            n.first = std::min(n.first, l);
        }
        if (to - from > kLeaf) {
            const int mid = from + (to - from) / 2;
            const double* key = n.x1 - n.x0 >= n.y1 - n.y0 ? px_ : py_;
            std::nth_element(rows_.begin() + from, rows_.begin() + mid, rows_.begin() + to,
                             [key](int a, int c) { return key[a] < key[c]; });
            n.low = build(from, mid);
            n.high = build(mid, to);
        }
        nodes_[static_cast<std::size_t>(k)] = n;
        return k;
    }

    // The least distance from (qx, qy) to a box: no more than the distance
    // to any point in it, as rounding keeps the order of differences.
    static double reach(const Node& n, double qx, double qy) {
        const double dx = qx < n.x0 ? n.x0 - qx : qx > n.x1 ? qx - n.x1 : 0.0;
        const double dy = qy < n.y0 ? n.y0 - qy : qy > n.y1 ? qy - n.y1 : 0.0;
        return std::sqrt(dx * dx + dy * dy);
    }

    // Whether a box at reach r may still hold a better neighbour: a nearer
    // point, or one as near and earlier in row order.
    static bool worth(const Node& n, double r, double slack, double b, int near) {
        return r - slack < b || (r - slack <= b && n.first < near);
    }

    template <class D>
    void visit(int k, int i, double qx, double qy, double slack, const D& distance, double& b, int& near) const {
        const Node& n = nodes_[static_cast<std::size_t>(k)];
        if (n.low < 0) {
            for (int j = n.from; j < n.to; ++j) {
                const int l = rows_[static_cast<std::size_t>(j)];
                if (l == i) continue;
                const double d = distance(l);
                if (d < b || (d == b && l < near)) {
                    b = d;
                    near = l;
                }
            }
            return;
        }
        // The nearer half first (of two as near, the one with the earlier
        // row), so that the other is often passed by.
        int a = n.low, c = n.high;
        double ra = reach(nodes_[static_cast<std::size_t>(a)], qx, qy), rc = reach(nodes_[static_cast<std::size_t>(c)], qx, qy);
        if (rc < ra || (rc == ra && nodes_[static_cast<std::size_t>(c)].first < nodes_[static_cast<std::size_t>(a)].first)) {
            std::swap(a, c);
            std::swap(ra, rc);
        }
        if (worth(nodes_[static_cast<std::size_t>(a)], ra, slack, b, near)) visit(a, i, qx, qy, slack, distance, b, near);
        if (worth(nodes_[static_cast<std::size_t>(c)], rc, slack, b, near)) visit(c, i, qx, qy, slack, distance, b, near);
    }

    const double* px_;
    const double* py_;
    std::vector<int> rows_;
    std::vector<Node> nodes_;
};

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

bool computeneighbour(const TarrayD& x, const TarrayD& y, NnArea area, NnEdge edge, NeighbourResult& r,
                      const std::function<void(int percent)>& progress) {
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
    // first in row order where several are as near, found in a tree of
    // boxes (points halved at the median of the box's longer side), so that
    // hundreds of thousands of points take a moment however tightly they
    // cluster or however many share a place.
    const bool wrap = edge == NnEdge::WrapAround;
    const double W = out.W, Hh = out.H;
    const double* px = x.data();
    const double* py = y.data();
    const NeighbourTree tree(px, py, N);
    std::vector<double> best(static_cast<std::size_t>(N) + 1, std::numeric_limits<double>::infinity());
    std::vector<int> nearest(best.size(), 0);
    // With wrap-around the plane repeats W across and H up: the images of
    // a point one period away in each direction are searched as points of
    // their own, each pair's distance always taken as the wrapped
    // differences. Forming an image rounds, by a few units in the last place
    // of the largest coordinate, so boxes are kept that much longer.
    const double largest = std::max({std::fabs(*x0), std::fabs(*x1), std::fabs(*y0), std::fabs(*y1)});
    const double slack = wrap ? 8 * std::numeric_limits<double>::epsilon() * (largest + W + Hh) : 0.0;
    constexpr int kTell = 4096;
    for (int i = 1; i <= N; ++i) {
        if (progress && i % kTell == 0) progress(static_cast<int>(100.0 * i / N));
        auto distance = [&](int l) {
            double dx = std::fabs(px[i] - px[l]), dy = std::fabs(py[i] - py[l]);
            if (wrap) {
                if (dx > W - dx) dx = W - dx;
                if (dy > Hh - dy) dy = Hh - dy;
            }
            return std::sqrt(dx * dx + dy * dy);
        };
        double& b = best[static_cast<std::size_t>(i)];
        int& near = nearest[static_cast<std::size_t>(i)];
        tree.nearest(i, px[i], py[i], slack, distance, b, near);
        if (wrap)
            for (const double sx : {0.0, -W, W})
                for (const double sy : {0.0, -Hh, Hh})
                    if (sx != 0 || sy != 0) tree.nearest(i, px[i] + sx, py[i] + sy, slack, distance, b, near);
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
    TMSFNCGrid1 = addvirtualgridtab("Distances/directions", "TMSFNCGrid1");
    // The directions in column 0 are values under the caption row.
    TMSFNCGrid1->setcaptions(true, false);
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(150);
    for (QComboBox* c : {areaCombo, edgeCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { compute(); });
    connect(binsSpin, &QSpinBox::valueChanged, this, [this] { columnsplot(); });
}

void TneighbourForm::execute() {
    TarrayD x, y;
    TarrayI rows;
    if (processing || !takepairs(x, y, rows, measurablepoints)) return;
    // Shown first: the search of a large pattern can be watched and stopped.
    show();
    // The new points count once their search has run: a stopped search
    // leaves the window with the points of what it shows (a new window
    // goes).
    if (compute(x, y)) {
        vec1_ = std::move(x);
        vec2_ = std::move(y);
    } else if (vec1_.count() < 2) {
        close();
    }
}

void TneighbourForm::compute() { compute(vec1_, vec2_); }

bool TneighbourForm::compute(const TarrayD& x, const TarrayD& y) {
    if (processing || x.count() < 2) return false;
    NeighbourResult r;
    const auto edge = static_cast<NnEdge>(edgeCombo->currentIndex());
    const auto area = static_cast<NnArea>(areaCombo->currentIndex());
    // A stopped search leaves the previous result on view.
    bool measured = false;
    if (!runbusy([&](const BusyProgress& progress) { measured = computeneighbour(x, y, area, edge, r, progress); },
                 {areaCombo, edgeCombo, binsSpin}))
        return false;
    if (!measured) {
        // The points are taken all the same: another area may measure them.
        showError("Zero area");
        return true;
    }
    res_ = std::move(r);
    {
        const QSignalBlocker quiet(binsSpin);
        binsSpin->setValue(histbins(res_.nndists));
    }
    const NumFormat fmt = resultformat();
    TMSFNCHTMLText1->setReport(neighbourreport(res_, edge, fmt));
    // The table keeps its own copy of the columns: the next search replaces
    // res_ while the grid may still be painting the rows of this one.
    auto shown = std::make_shared<const std::pair<TarrayD, TarrayD>>(res_.directions, res_.nndists);
    TMSFNCGrid1->setcells(2, res_.N + 1, [shown](int col, int row) -> QString {
        if (row == 0) return col == 0 ? QStringLiteral("Direction") : QStringLiteral("Distance");
        const TarrayD& v = col == 0 ? shown->first : shown->second;
        return mainForm->myfloat(v[static_cast<std::size_t>(row)], 6, 2);
    });
    columnsplot();
    return true;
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
    // The expected curve is drawn in counts too: whole steps suit both.
    numbercounts(g, true);
    autoscalehistogram(g, false);
    PaintBox1->endplot();
}

}  // namespace stelk
