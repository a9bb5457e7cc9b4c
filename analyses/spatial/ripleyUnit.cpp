#include "analyses/spatial/ripleyUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double twopi = 2.0 * std::numbers::pi;

// A point with the eight corner angles its pairs' weights need.
struct RipleyPoint {
    double x, y;
    double a1, a2, a3, a4, a5, a6, a7, a8;
};

// The part of a circle of radius e that lies beyond one side of the
// rectangle, the side at distance `across` from the centre: the arc on each
// side of the perpendicular, 2 acos(across / e) in all, except that a half
// whose end passes the side's corner stops at the corner's direction (lo,
// hi: the angles of the corners at the low and high end of the side; along:
// the centre's coordinate along the side, running from low to high).
// sin(acos(u)) is taken as sqrt((1 - u)(1 + u)), and the arc cosine only
// where a half does not stop at its corner.
inline double arcbeyond(double across, double e, double along, double low, double high, double lo, double hi) {
    const double u = std::min(across / e, 1.0);
    const double s = e * std::sqrt((1.0 - u) * (1.0 + u));
    const bool pastlow = along - s < low, pasthigh = along + s > high;
    if (pastlow && pasthigh) return lo + hi;
    const double g = std::acos(u);
    return (pasthigh ? hi : g) + (pastlow ? lo : g);
}

// Ripley's weight 2 pi / (2 pi - f) of the circle of radius e about p.
inline double ripleyweight(const RipleyPoint& p, double e, const PatternRect& r) {
    double f = 0.0;
    if (r.minx > p.x - e) f += arcbeyond(p.x - r.minx, e, p.y, r.miny, r.maxy, p.a2, p.a1);
    if (r.maxx < p.x + e) f += arcbeyond(r.maxx - p.x, e, p.y, r.miny, r.maxy, p.a4, p.a3);
    if (r.miny > p.y - e) f += arcbeyond(p.y - r.miny, e, p.x, r.minx, r.maxx, p.a5, p.a6);
    if (r.maxy < p.y + e) f += arcbeyond(r.maxy - p.y, e, p.x, r.minx, r.maxx, p.a7, p.a8);
    return f == 0.0 ? 1.0 : twopi / (twopi - f);
}

}  // namespace

// ---- Compute half ---------------------------------------------------------------

void computeripley(const TarrayD& x, const TarrayD& y, TarrayD& K, const TarrayD& dist, int N, double A,
                   const PatternRect& rect) {
    cleanvectorstate();
    const int bins = static_cast<int>(dist.length()) - 1;
    K.setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    if (bins < 1 || N < 1) return;
    // Checked once here, so that the loops below read plain memory.
    if (x.length() < static_cast<std::size_t>(N) + 1) throw TarrayBoundsError(static_cast<std::size_t>(N), x.length());
    if (y.length() < static_cast<std::size_t>(N) + 1) throw TarrayBoundsError(static_cast<std::size_t>(N), y.length());
    // Points that are not finite have no distances (and no order by x):
    // every K is undefined.
    for (int i = 1; i <= N; ++i)
        if (!std::isfinite(x.data()[i]) || !std::isfinite(y.data()[i])) {
            for (int j = 1; j <= bins; ++j) K[j] = std::numeric_limits<double>::quiet_NaN();
            return;
        }
    const double minx = rect.minx, maxx = rect.maxx, miny = rect.miny, maxy = rect.maxy;
    const double h = dist[bins];
    const double* d = dist.data();
    // The points in increasing x: the partners of a point that can lie
    // within the largest distance h follow it in this order until the
    // difference in x reaches h, so no pair farther apart in x is visited.
    std::vector<RipleyPoint> pts(static_cast<std::size_t>(N));
    for (int i = 1; i <= N; ++i) {
        const double px = x.data()[i], py = y.data()[i];
        pts[static_cast<std::size_t>(i - 1)] = {px,
                                                py,
                                                std::atan((maxy - py) / (px - minx)),
                                                std::atan((py - miny) / (px - minx)),
                                                std::atan((maxy - py) / (maxx - px)),
                                                std::atan((py - miny) / (maxx - px)),
                                                std::atan((px - minx) / (py - miny)),
                                                std::atan((maxx - px) / (py - miny)),
                                                std::atan((px - minx) / (maxy - py)),
                                                std::atan((maxx - px) / (maxy - py))};
    }
    std::sort(pts.begin(), pts.end(), [](const RipleyPoint& a, const RipleyPoint& b) { return a.x < b.x; });
    // acc[j]: the weights of the pairs whose distance first falls below d_j.
    // Both points of a pair share its distance and so its bin; each has a
    // weight of its own.
    std::vector<double> acc(static_cast<std::size_t>(bins) + 2, 0.0);
    const std::size_t n = pts.size();
    for (std::size_t p = 0; p < n; ++p) {
        const RipleyPoint& a = pts[p];
        for (std::size_t q = p + 1; q < n && pts[q].x - a.x < h; ++q) {
            const RipleyPoint& b = pts[q];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double e = std::sqrt(dx * dx + dy * dy);
            if (!(e < h)) continue;
            const double w = ripleyweight(a, e, rect) + ripleyweight(b, e, rect);
            // The first distance strictly beyond e (e < h = d_bins, so one
            // exists and the estimate is a whole number in range).
            int j = static_cast<int>(e / h * bins) + 1;
            if (j > bins) j = bins;
            while (j > 1 && d[j - 1] > e) --j;
            while (!(d[j] > e)) ++j;
            acc[static_cast<std::size_t>(j)] += w;
        }
    }
    double running = 0.0;
    const double scale = (N / A) * N;
    for (int j = 1; j <= bins; ++j) {
        running += acc[static_cast<std::size_t>(j)];
        K[j] = running / scale;
    }
}

// ---- Window half -------------------------------------------------------------------

TripleyForm::TripleyForm(QWidget* owner)
    : TpointpatternForm(owner, "Ripley's K", "ripley.html", QSize(459, 402), 90) {
    setObjectName("ripleyForm");
    plotCombo = addpanelcombo(panel, "Plot style", "plotCombo", {"Graph", "Points"}, 0);
    curveCombo = addpanelcombo(panel, "Plot function", "curveCombo", {"K(d)", "L(d)", "L(d) - d"}, 2);
    confCheck = addpanelcheck(panel, "95% confidence", "confCheck", true);
    areaEdit = addpaneledit(panel, "Area:", "areaEdit", QString());
    addcomputebutton([this] { compute(); });
    endpanel();
    TMSFNCGrid1->setColumnCount(8);
    for (QComboBox* c : {plotCombo, curveCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(confCheck, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

namespace {

const char* const kTooLarge = "The values are too large to compute with.";
const char* const kAreaTooLarge = "The area is too large to compute with.";

bool allfinite(const TarrayD& v) {
    for (std::size_t j = 1; j < v.length(); ++j)
        if (!std::isfinite(v[j])) return false;
    return true;
}

}  // namespace

void TripleyForm::execute() {
    if (processing) return;
    // Points whose rectangle or distances overflow cannot be computed with;
    // the window then keeps the points it had.
    auto before = std::make_tuple(N, vec1, vec2, rows, rangex, rangey, rect, A);
    if (!takepoints(true)) return;
    // Up to half the shorter side of the rectangle.
    const double h = std::min(rect.maxx - rect.minx, rect.maxy - rect.miny) / 2;
    if (!std::isfinite(A) || !std::isfinite(BINS * h) || !allfinite(vec1) || !allfinite(vec2)) {
        std::tie(N, vec1, vec2, rows, rangex, rangey, rect, A) = std::move(before);
        showError(kTooLarge);
        return;
    }
    areaEdit->setText(mainForm->myfloat(A, 6, 2));
    for (TarrayD* a : {&kd, &dist, &kdlo, &kdhi}) a->setlength(BINS + 1, 0.0);
    for (int j = 1; j <= BINS; ++j) dist[j] = j * h / BINS;
    show();
    compute();
}

void TripleyForm::compute() {
    if (processing || N < 2) return;
    double typed = 0, area = A;
    // An area that is no finite number, or not positive, leaves the
    // previous one; so does an area too large to compute with.
    if (parseNumber(areaEdit->text().trimmed().toStdString(), typed) && typed > 0 && std::isfinite(typed)) area = typed;
    TarrayD observed;
    computeripley(vec1, vec2, observed, dist, N, area, rect);
    if (!allfinite(observed)) {
        showError(kAreaTooLarge);
        return;
    }
    A = area;
    kd = std::move(observed);

    auto sim = std::make_shared<PatternSimulation>();
    const int S = 400, n = N;
    const PatternRect rc = rect;
    const TarrayD d = dist;
    startwork(
        [sim, S, n, area, rc, d](const Progress& progress) {
            *sim = simulatepatterns(
                S, n, BINS, rc,
                [&](const TarrayD& x, const TarrayD& y, TarrayD& row) {
                    computeripley(x, y, row, d, n, area, rc);
                    return 0.0;
                },
                progress, true);
        },
        [this, sim, S] {
            TarrayD lo, hi;
            patternenvelopes(sim->all, S, BINS, 10, 390, lo, hi);
            if (!allfinite(lo) || !allfinite(hi)) {
                showError(kAreaTooLarge);
                return;
            }
            kdlo = std::move(lo);
            kdhi = std::move(hi);
            columnsplot();
            filltable();
        });
}

void TripleyForm::columnsplot() {
    if (kd.length() < BINS + 1) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.filledpoly = true;
        g.xlabels = false;
        g.xlabeltext = "Distance";
    }
    const int curve = curveCombo->currentIndex();
    g.ylabeltext = curve == 0 ? "K(d)" : curve == 1 ? "L(d)" : "L(d)-d";
    setscale(g);
    auto transform = [&](const TarrayD& v) {
        TarrayD c(BINS + 1);
        for (int j = 1; j <= BINS; ++j) {
            c[j] = v[j];
            if (curve >= 1) c[j] = std::sqrt(c[j] / std::numbers::pi);
            if (curve == 2) c[j] -= dist[j];
        }
        return c;
    };
    const TarrayD c = transform(kd);
    if (plotCombo->currentIndex() == 0)
        addpolyline(g, dist, c, 2, colBlack, dashstyle::Solid, false, -1);
    else
        plotxy(g, dist, c, colBlack, false);
    if (confCheck->isChecked()) {
        const TarrayD lo = transform(kdlo), hi = transform(kdhi);
        if (g.filledpoly) {
            std::vector<double> px, py;
            for (int j = 1; j <= BINS; ++j) {
                px.push_back(dist[j]);
                py.push_back(lo[j]);
            }
            for (int j = BINS; j >= 1; --j) {
                px.push_back(dist[j]);
                py.push_back(hi[j]);
            }
            addshade(g, std::move(px), std::move(py), 1, 0xFFFF0000u);
        } else {
            addpolyline(g, dist, lo, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
            addpolyline(g, dist, hi, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
        }
    }
    autoscale(g, false, true);
    PaintBox1->endplot();
}

void TripleyForm::filltable() {
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 8, BINS + 1);
    const char* headers[8] = {"d", "K(d)", "L(d)", "L(d)-d", "K(d) 2.5%", "K(d) 97.5%", "L(d) 2.5%", "L(d) 97.5%"};
    for (int c = 0; c < 8; ++c) setgridcell(TMSFNCGrid1, c, 0, headers[c]);
    const double pi = std::numbers::pi;
    for (int j = 1; j <= BINS; ++j) {
        const double L = std::sqrt(kd[j] / pi);
        const double values[8] = {dist[j], kd[j], L, L - dist[j], kdlo[j], kdhi[j], std::sqrt(kdlo[j] / pi),
                                  std::sqrt(kdhi[j] / pi)};
        for (int c = 0; c < 8; ++c) setgridcell(TMSFNCGrid1, c, j, mainForm->myfloat(values[c], 5, 2));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
