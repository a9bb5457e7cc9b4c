#include "analyses/spatial/pointalignUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analyses/spatial/pointsForm.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grhandover.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// Critical values of R for 2 to 7 neighbours: below t1 the Rayleigh p
// stands, from t1 p = 0.07, from t2 0.03, from t3 0.
constexpr double smalln[6][3] = {{0.988, 0.997, 0.9992}, {0.885, 0.941, 0.97}, {0.768, 0.847, 0.905},
                                 {0.677, 0.754, 0.816},  {0.618, 0.69, 0.753},  {0.572, 0.642, 0.702}};

}  // namespace

bool insideboundary(const AlignPoints& pts, int k, double R) {
    const double x = pts.x[k], y = pts.y[k];
    return x >= pts.xmin + R && x <= pts.xmax - R && y >= pts.ymin + R && y <= pts.ymax - R;
}

namespace {

// The test around point k over the candidate neighbours (point numbers in
// increasing order; k itself and points at R or beyond are passed over).
template <class Candidates>
AlignTest aligntest(const AlignPoints& pts, int k, double R, const Candidates& candidates) {
    AlignTest t;
    const double xk = pts.x[k], yk = pts.y[k];
    const double* x = pts.x.data();
    const double* y = pts.y.data();
    double sum = 0, C = 0, S = 0;
    for (const int j : candidates) {
        if (j == k) continue;
        // Outside the square about the circle without the distance: most of
        // the candidates of the cells around a point are.
        if (!(std::fabs(x[j] - xk) < R && std::fabs(y[j] - yk) < R)) continue;
        const double d = std::hypot(x[j] - xk, y[j] - yk);
        if (!(d < R)) continue;
        sum += d;
        // The doubled direction 2a of the step without its angle: with
        // c = cos a, s = sin a, cos 2a = c^2 - s^2 and sin 2a = 2cs. Three
        // trigonometric calls per neighbour made a pattern of 200,000
        // points take minutes.
        // A neighbour in the same place has direction 0 (cos 1, sin 0).
        const double c = d > 0 ? (x[j] - xk) / d : 1, s = d > 0 ? (y[j] - yk) / d : 0;
        C += c * c - s * s;
        S += 2 * c * s;
        ++t.n;
    }
    if (t.n < 2) return t;
    const double n = t.n;
    t.relmean = sum / (n * R);
    t.Rbar = std::sqrt(C * C + S * S) / n;
    t.orientation = std::atan2(S, C) / 2;
    const double Sstar = (2 * n - 1) * t.Rbar * t.Rbar + n * std::pow(t.Rbar, 4) / 2;
    t.p = gammq(1, Sstar / 2);
    if (t.n <= 7) {
        const double* c = smalln[t.n - 2];
        if (t.Rbar >= c[2])
            t.p = 0;
        else if (t.Rbar >= c[1])
            t.p = 0.03;
        else if (t.Rbar >= c[0])
            t.p = 0.07;
    }
    return t;
}

// The numbers 1..n in order, without storing them.
struct AllPoints {
    int n;
    struct iterator {
        int j;
        int operator*() const { return j; }
        iterator& operator++() {
            ++j;
            return *this;
        }
        bool operator!=(const iterator& o) const { return j != o.j; }
    };
    iterator begin() const { return {1}; }
    iterator end() const { return {n + 1}; }
};

}  // namespace

AlignTest insidecircle(const AlignPoints& pts, int k, double R) { return aligntest(pts, k, R, AllPoints{pts.NP}); }

AlignResult pointalignments(const AlignPoints& pts, double R, double alpha, bool dispersion,
                            const std::function<void(int percent)>& progress) {
    std::vector<AlignTest> tests(static_cast<std::size_t>(pts.NP) + 1);
    std::vector<char> tested(static_cast<std::size_t>(pts.NP) + 1, 0);
    // The points in square cells of side R, so that each test looks at the
    // nine cells around its point only.
    const bool cells = R > 0 && std::isfinite(R);
    const double side = cells ? R : 1;
    // Cell numbers are clamped while still doubles: a span or a distance
    // too large for an int (or not a number) would turn into INT_MIN.
    auto cellcount = [&](double span) {
        const double c = std::floor(span / side) + 1;
        return cells && c >= 1 ? static_cast<int>(std::min(4096.0, c)) : 1;
    };
    const int nx = cellcount(pts.xmax - pts.xmin), ny = cellcount(pts.ymax - pts.ymin);
    auto cellof = [&](double v, double lo, int count) {
        const double c = std::floor((v - lo) / side);
        return c >= 0 ? static_cast<int>(std::min(c, count - 1.0)) : 0;
    };
    std::vector<std::vector<int>> grid(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    for (int j = 1; j <= pts.NP; ++j)
        grid[static_cast<std::size_t>(cellof(pts.y[j], pts.ymin, ny)) * static_cast<std::size_t>(nx) +
             static_cast<std::size_t>(cellof(pts.x[j], pts.xmin, nx))]
            .push_back(j);
    // The points of one cell share their candidates, the points of the
    // nine cells around it, gathered and put in point order once per cell
    // (the sums run in point order, as over all points). The cells go in
    // batches of about a thousandth of the work (points times candidates),
    // with a report after each.
    std::vector<int> occupied;
    std::vector<double> work;
    double total = 0;
    auto around = [&](int cell, auto&& each) {
        const int cx = cell % nx, cy = cell / nx;
        for (int gy = std::max(0, cy - 1); gy <= std::min(ny - 1, cy + 1); ++gy)
            for (int gx = std::max(0, cx - 1); gx <= std::min(nx - 1, cx + 1); ++gx)
                each(grid[static_cast<std::size_t>(gy) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(gx)]);
    };
    for (int cell = 0; cell < nx * ny; ++cell) {
        const std::size_t own = grid[static_cast<std::size_t>(cell)].size();
        if (own == 0) continue;
        std::size_t candidates = 0;
        around(cell, [&](const std::vector<int>& c) { candidates += c.size(); });
        occupied.push_back(cell);
        work.push_back(static_cast<double>(own) * static_cast<double>(candidates));
        total += work.back();
    }
    const AllPoints all{pts.NP};
    for (std::size_t from = 0; from < occupied.size();) {
        std::size_t to = from;
        for (double batch = 0; to < occupied.size() && (to == from || batch + work[to] <= total / 1000); ++to) batch += work[to];
        std::vector<std::vector<int>> near(to - from);
        if (cells)
            parallelfor(static_cast<int>(to - from), [&](int b) {
                std::vector<int>& n = near[static_cast<std::size_t>(b)];
                around(occupied[from + static_cast<std::size_t>(b)], [&](const std::vector<int>& c) { n.insert(n.end(), c.begin(), c.end()); });
                std::sort(n.begin(), n.end());
            });
        // The points of the batch, each with its cell's place in it.
        std::vector<std::pair<std::size_t, int>> points;
        for (std::size_t b = 0; b < to - from; ++b)
            for (const int k : grid[static_cast<std::size_t>(occupied[from + b])])
                if (insideboundary(pts, k, R)) points.emplace_back(b, k);
        parallelfor(static_cast<int>(points.size()), [&](int i) {
            const auto [b, k] = points[static_cast<std::size_t>(i)];
            tests[static_cast<std::size_t>(k)] = cells ? aligntest(pts, k, R, near[b]) : aligntest(pts, k, R, all);
            tested[static_cast<std::size_t>(k)] = 1;
        });
        from = to;
        if (progress) progress(static_cast<int>(100.0 * static_cast<double>(from) / static_cast<double>(occupied.size())));
    }
    AlignResult r;
    for (int k = 1; k <= pts.NP; ++k) {
        if (!tested[static_cast<std::size_t>(k)]) continue;
        const AlignTest& t = tests[static_cast<std::size_t>(k)];
        if (t.n < 2) continue;
        const double rel = dispersion ? t.relmean : 0.666;
        if (alpha > t.p && rel > 0.6 && rel < 0.74) {
            r.alignindex.push_back(k);
            r.thetavec.push_back(t.orientation);
        }
    }
    return r;
}

// ---- Window half -------------------------------------------------------------------

namespace {

QLineEdit* edit(QVBoxLayout* panel, const QString& caption, const char* name) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    auto* e = new QLineEdit("0");
    e->setObjectName(name);
    row->addWidget(e, 1);
    panel->addLayout(row);
    return e;
}

// A number as the edits show it: 15 significant digits and the locale's
// decimal mark.
QString localenumber(double v) {
    QString s = QString::number(v, 'g', 15);
    s.replace('.', QChar(localeDecimalSeparator()));
    return s;
}

}  // namespace

TpointalignForm::TpointalignForm(QWidget* owner)
    : TtimeseriesForm(owner, "Point alignments", "pointalign.html", QSize(640, 480)) {
    setObjectName("pointalignForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(459, 414), "PaintBox1", &panel);
    radiusEdit = edit(panel, "Radius:", "radiusEdit");
    alphaEdit = edit(panel, "Alpha:", "alphaEdit");
    dispersionCheck = new QCheckBox("Dispersion filter");
    dispersionCheck->setObjectName("dispersionCheck");
    panel->addWidget(dispersionCheck);
    computeButton = new QPushButton("Compute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(computeButton);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(120);
    connect(computeButton, &QPushButton::clicked, this, [this] {
        // A stopped search leaves the graph of the alignments shown before.
        if (pts.NP > 0 && compute()) columnsplot();
    });
}

void TpointalignForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    TarrayD px, py;
    TarrayI rows;
    const QString message = pairedcolumns(*fresh, px, py, rows);
    if (!message.isEmpty()) return refuse(fresh, message);
    const std::vector<double> x(px.storage().begin() + 1, px.storage().end());
    const std::vector<double> y(py.storage().begin() + 1, py.storage().end());
    // The search radius and the cell grid are fractions of the extent: an
    // extent past the largest double leaves neither finite.
    const auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
    const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
    if (!std::isfinite(*xhi - *xlo) || !std::isfinite(*yhi - *ylo)) return refuse(fresh, toolargemessage);
    adoptcolumns(std::move(fresh));
    // The new points count once their alignments are found: a stopped
    // first search leaves the window as it was (a new window goes).
    AlignPoints previous = std::move(pts);
    const double previousR = R, previousalpha = alpha;
    const QString radiustext = radiusEdit->text(), alphatext = alphaEdit->text();
    pts = AlignPoints();
    pts.NP = static_cast<int>(x.size());
    pts.x = TarrayD::fromRange(x.begin(), x.end());
    pts.y = TarrayD::fromRange(y.begin(), y.end());
    pts.xmin = *std::min_element(x.begin(), x.end());
    pts.xmax = *std::max_element(x.begin(), x.end());
    pts.ymin = *std::min_element(y.begin(), y.end());
    pts.ymax = *std::max_element(y.begin(), y.end());
    autoradius = true;
    alpha = 0.1;
    alphaEdit->setText(localenumber(alpha));
    // Shown first: a long search shows its bar and offers Stop.
    show();
    const bool done = compute();
    autoradius = false;
    if (!done) {
        pts = std::move(previous);
        R = previousR;
        alpha = previousalpha;
        radiusEdit->setText(radiustext);
        alphaEdit->setText(alphatext);
        // The graph still shows those alignments; a new window goes.
        if (pts.NP == 0) close();
        return;
    }
    columnsplot();
}

bool TpointalignForm::compute() {
    double radius = 0;
    if (autoradius) {
        radius = (pts.xmax - pts.xmin) / 10;
        radiusEdit->setText(localenumber(radius));
    } else if (!parseNumber(radiusEdit->text().trimmed().toStdString(), radius)) {
        showError("Invalid value for radius");
        return false;
    }
    double a = 0;
    if (!parseNumber(alphaEdit->text().trimmed().toStdString(), a)) {
        showError("Invalid value for alpha");
        return false;
    }
    // Hundreds of thousands of points take a while: the bar moves and Stop
    // keeps the alignments shown before, with the radius and level they
    // were found with.
    // The search and the dots of the plot run on the pool: hundreds of
    // thousands of dots take as long to make as to draw.
    AlignResult fresh;
    auto dots = std::make_shared<grobjectlist>();
    const bool dispersion = dispersionCheck->isChecked();
    if (!runbusy(
            [&](const BusyProgress& progress) {
                runpooled(
                    [&](const std::function<void(int)>& report) {
                        fresh = pointalignments(pts, radius, a, dispersion, report);
                        grcontext scratch;
                        plotxy(scratch, pts.x, pts.y, 0xFF000000u, false);
                        *dots = std::move(scratch.grobjects);
                    },
                    progress);
            },
            {computeButton, radiusEdit, alphaEdit, dispersionCheck}))
        return false;
    R = radius;
    alpha = a;
    res = std::move(fresh);
    dots_ = std::move(dots);
    filltable();
    return true;
}

void TpointalignForm::filltable() {
    // Hundreds of thousands of points may align by the thousand: the table
    // holds no item per cell.
    struct Rows {
        std::vector<double> x, y, angle;
    };
    auto rows = std::make_shared<Rows>();
    const int n = res.numlines();
    for (int i = 0; i < n; ++i) {
        const int k = res.alignindex[static_cast<std::size_t>(i)];
        double angle = res.thetavec[static_cast<std::size_t>(i)] * 180 / 3.14159265358979323846;
        if (angle < 0) angle += 180;
        rows->x.push_back(pts.x[k]);
        rows->y.push_back(pts.y[k]);
        rows->angle.push_back(angle);
    }
    const NumFormat fmt = resultformat();
    TMSFNCGrid1->setcells(3, n + 1, [rows, fmt](int col, int row) -> QString {
        static const char* const headers[] = {"x", "y", "Angle"};
        if (row == 0) return headers[col];
        const std::vector<double>& v = col == 0 ? rows->x : col == 1 ? rows->y : rows->angle;
        return fmt(v[static_cast<std::size_t>(row - 1)], 5);
    });
}

void TpointalignForm::columnsplot() {
    bool fresh = false;
    // The lines and dots have colours of their own, which neither the
    // palette nor filled regions change: the graph settings that ask the
    // window to plot again only draw again what it holds (hundreds of
    // thousands of dots are not made again on the interface thread).
    grcontext& g = PaintBox1->beginplot([this] { PaintBox1->redraw(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
    }
    setscale(g);
    reserveobjects(g, static_cast<std::size_t>(res.numlines()) + (dots_ ? 0 : static_cast<std::size_t>(pts.NP)));
    for (int i = 0; i < res.numlines(); ++i) {
        const int k = res.alignindex[static_cast<std::size_t>(i)];
        const double t = res.thetavec[static_cast<std::size_t>(i)];
        const double dx = R * std::cos(t), dy = R * std::sin(t);
        addline(g, pts.x[k] - dx, pts.y[k] - dy, pts.x[k] + dx, pts.y[k] + dy, 0, 0xFF0000FFu, dashstyle::Solid, -1);
    }
    if (dots_) {
        takeobjects(g, *dots_);
        dots_.reset();
    } else {
        plotxy(g, pts.x, pts.y, 0xFF000000u, false);
    }
    autoscale(g, false, false);
    PaintBox1->endplot();
}

}  // namespace stelk
