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
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double twopi = 2.0 * std::numbers::pi;

// The points that make up one batch of the sweep's outer loop. The batches
// are the same on any number of threads, and their sums are added in batch
// order, so K does not depend on the thread count.
constexpr int kRowsPerBlock = 32;

// Two doubles computed together: the loops over a point's partners work on
// two partners at a time (one SSE2 register on x86-64; the compiler splits
// the pair on processors without such registers). Comparisons give a mask
// of all ones or all zeros per half, which ?: uses to choose half by half.
using Pair = double __attribute__((vector_size(16)));

inline Pair load2(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store2(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

inline double root(double v) { return std::sqrt(v); }
inline Pair root(Pair v) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

template <class T>
T broadcast(double v) {
    return T{} + v;
}

// asin(t) = t + t z P(z), z = t^2 <= 1/4: P is the degree-12 polynomial
// through the Chebyshev nodes of (asin(sqrt z) / sqrt z - 1) / z on
// [0, 1/4], its coefficients solved in 50-digit arithmetic (mpmath) and
// rounded to double; it differs from P by at most 2.2e-17 there. Estrin's
// scheme keeps the chain of dependent operations short.
template <class T>
[[gnu::always_inline]] inline T asinpoly(T z) {
    constexpr double c[13] = {0.16666666666666669,  0.07499999999998433,  0.04464285714635543,  0.030381944138531247,
                              0.02237217294214989,  0.017352392720869973, 0.013971212973552933, 0.011479177415184906,
                              0.01032281435018578,  0.005457506718640358, 0.01740087944269402,  -0.014851887071247204,
                              0.028757851367421566};
    const T z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const T q0 = (c[0] + c[1] * z) + (c[2] + c[3] * z) * z2;
    const T q1 = (c[4] + c[5] * z) + (c[6] + c[7] * z) * z2;
    const T q2 = (c[8] + c[9] * z) + (c[10] + c[11] * z) * z2;
    return (q0 + q1 * z4) + (q2 + c[12] * z4) * z8;
}

// acos(u) = pi/2 - asin(u) for |u| <= 1/2, 2 asin(sqrt((1 - u) / 2))
// above, and acos(-u) = pi - acos(u); every branch is computed and the
// right one chosen, so that a loop of them has no jump to mispredict.
template <class T>
[[gnu::always_inline]] inline T arccos(T u) {
    const T zero{}, one = broadcast<T>(1.0), half = broadcast<T>(0.5);
    const T a = u < zero ? -u : u;
    const auto small = a <= half;
    const T z = small ? a * a : (one - a) * half;
    const T t = small ? a : root(z);
    const T s = t + t * z * asinpoly(z);
    const T c = small ? broadcast<T>(std::numbers::pi / 2) - s : s + s;
    return u < zero ? broadcast<T>(std::numbers::pi) - c : c;
}

}  // namespace

double ripleyarccos(double u) { return arccos(u); }

namespace {

// A point with the eight corner angles of its circles' weights.
struct RipleyPoint {
    double x, y;
    double a1, a2, a3, a4, a5, a6, a7, a8;
};

// Scratch space of one batch of rows: the distances of a point's
// neighbours in x (then of its partners within the largest distance), the
// angles their circles lose beyond the sides, and the partners whose circle
// crosses one side with their distances and arcs. One more entry than
// points, so that the pairwise loops may read and write one entry past an
// odd count; left unset, as every loop writes before it reads.
struct RipleyScratch {
    explicit RipleyScratch(std::size_t n)
        : strip_(new double[n + 1]), e_(new double[n + 1]), f_(new double[n + 1]), radius_(new double[n + 1]),
          arc_(new double[n + 1]), crossing_(new int[n + 1]) {}
    std::unique_ptr<double[]> strip_, e_, f_, radius_, arc_;
    std::unique_ptr<int[]> crossing_;
    double* strip() { return strip_.get(); }
    double* e() { return e_.get(); }
    double* f() { return f_.get(); }
    double* radius() { return radius_.get(); }
    double* arc() { return arc_.get(); }
    int* crossing() { return crossing_.get(); }
};

// Adds to f[k] the angle of the circle of radius e[k] about p that lies
// beyond one side of the rectangle, for every k whose circle crosses it
// (crosses(e)). The side is at distance `across` from p; the arc on each
// side of the perpendicular is acos(across / e), except that a half whose
// end passes the side's corner stops at the corner's direction (lo, hi: the
// angles of the corners at the low and high end of the side; along: p's
// coordinate along the side, running from low to high). sin(acos(u)) is
// taken as sqrt((1 - u)(1 + u)). The crossing circles are gathered first,
// so that their arcs are computed two at a time without a branch.
template <class Crosses>
void addarcs(int m, RipleyScratch& w, Crosses crosses, double across, double along, double low, double high, double lo,
             double hi) {
    const double* e = w.e();
    double *f = w.f(), *radius = w.radius(), *arc = w.arc();
    int* crossing = w.crossing();
    int c = 0;
    for (int k = 0; k < m; ++k) {
        crossing[c] = k;
        radius[c] = e[k];
        c += crosses(e[k]) ? 1 : 0;
    }
    if (c == 0) return;
    radius[c] = radius[c - 1];
    const Pair one = broadcast<Pair>(1.0), vacross = broadcast<Pair>(across), valong = broadcast<Pair>(along);
    const Pair vlow = broadcast<Pair>(low), vhigh = broadcast<Pair>(high), vlo = broadcast<Pair>(lo),
               vhi = broadcast<Pair>(hi);
    for (int t = 0; t < c; t += 2) {
        const Pair r = load2(radius + t), q = vacross / r;
        const Pair u = one < q ? one : q;
        const Pair s = r * root((one - u) * (one + u));
        const Pair g = arccos(u);
        store2(arc + t, (valong + s > vhigh ? vhi : g) + (valong - s < vlow ? vlo : g));
    }
    for (int t = 0; t < c; ++t) f[crossing[t]] += arc[t];
}

// The weights 2 pi / (2 pi - f) of the circles about p of radii e[0..m),
// into f: each side the circles can cross (the largest distance h reaches
// beyond it) is handled for the circles that do, left, right, bottom, top.
void ripleyweights(const RipleyPoint& p, const PatternRect& r, double h, int m, RipleyScratch& w) {
    double* f = w.f();
    std::fill(f, f + m, 0.0);
    if (r.minx > p.x - h)
        addarcs(m, w, [&](double d) { return r.minx > p.x - d; }, p.x - r.minx, p.y, r.miny, r.maxy, p.a2, p.a1);
    if (r.maxx < p.x + h)
        addarcs(m, w, [&](double d) { return r.maxx < p.x + d; }, r.maxx - p.x, p.y, r.miny, r.maxy, p.a4, p.a3);
    if (r.miny > p.y - h)
        addarcs(m, w, [&](double d) { return r.miny > p.y - d; }, p.y - r.miny, p.x, r.minx, r.maxx, p.a5, p.a6);
    if (r.maxy < p.y + h)
        addarcs(m, w, [&](double d) { return r.maxy < p.y + d; }, r.maxy - p.y, p.x, r.minx, r.maxx, p.a7, p.a8);
    for (int k = 0; k < m; ++k) f[k] = twopi / (twopi - f[k]);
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
    // No pair is closer than a largest distance that is not positive.
    if (!(h > 0)) return;
    const double* d = dist.data();
    // The points in increasing x: the partners of a point that can lie
    // within the largest distance h are its neighbours in this order whose
    // x differs from its own by less than h, so no pair farther apart in x
    // is visited.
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
    const int n = N;
    // x and y apart, with one more entry, for the pairwise distance loop.
    std::vector<double> xs(static_cast<std::size_t>(n) + 1, 0.0), ys(xs);
    for (int i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].x;
        ys[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)].y;
    }
    // Each point's own weights for its partners (the weight of a pair
    // depends on the point whose circle it is), so every point is a row of
    // its own and the rows can be shared out among threads. acc of a batch
    // of rows: at j, the weights of the pairs whose distance first falls
    // below d_j.
    const int blocks = (n + kRowsPerBlock - 1) / kRowsPerBlock;
    const std::size_t stride = static_cast<std::size_t>(bins) + 1;
    std::vector<double> acc(static_cast<std::size_t>(blocks) * stride, 0.0);
    const double perbin = bins / h;
    parallelfor(blocks, [&](int block) {
        RipleyScratch scratch(static_cast<std::size_t>(n));
        double *strip = scratch.strip(), *e = scratch.e();
        double* blockacc = acc.data() + static_cast<std::size_t>(block) * stride;
        const int first = block * kRowsPerBlock, last = std::min(n, first + kRowsPerBlock);
        // The neighbours in x of the block's first point; those of later
        // points follow in order. The difference in x is taken the later
        // point's minus the earlier's, as in either point's row.
        const double x0 = xs[static_cast<std::size_t>(first)];
        auto begin = xs.begin();
        int lo = static_cast<int>(std::partition_point(begin, begin + first, [&](double v) { return x0 - v >= h; }) - begin);
        int hi = first + 1;
        for (int p = first; p < last; ++p) {
            const double ax = xs[static_cast<std::size_t>(p)], ay = ys[static_cast<std::size_t>(p)];
            while (ax - xs[static_cast<std::size_t>(lo)] >= h) ++lo;
            hi = std::max(hi, p + 1);
            while (hi < n && xs[static_cast<std::size_t>(hi)] - ax < h) ++hi;
            const Pair vx = broadcast<Pair>(ax), vy = broadcast<Pair>(ay);
            for (int q = lo; q < hi; q += 2) {
                const Pair dx = load2(&xs[static_cast<std::size_t>(q)]) - vx, dy = load2(&ys[static_cast<std::size_t>(q)]) - vy;
                store2(strip + (q - lo), root(dx * dx + dy * dy));
            }
            // The partners closer than h, the point itself left out.
            int m = 0;
            for (int q = lo; q < hi; ++q) {
                const double r = strip[q - lo];
                e[m] = r;
                m += r < h && q != p ? 1 : 0;
            }
            ripleyweights(pts[static_cast<std::size_t>(p)], rect, h, m, scratch);
            const double* w = scratch.f();
            for (int k = 0; k < m; ++k) {
                // The first distance strictly beyond e (e < h = d_bins, so
                // one exists). The estimate from evenly spaced distances is
                // taken only when it is a number in range (bins / h may
                // overflow for a tiny h).
                const double r = e[k], at = r * perbin;
                int j = at < bins ? static_cast<int>(at) + 1 : bins;
                if (d[j - 1] > r || !(d[j] > r)) {
                    while (j > 1 && d[j - 1] > r) --j;
                    while (!(d[j] > r)) ++j;
                }
                blockacc[j] += w[k];
            }
        }
    });
    double running = 0.0;
    const double scale = (N / A) * N;
    for (int j = 1; j <= bins; ++j) {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b) sum += acc[static_cast<std::size_t>(b) * stride + static_cast<std::size_t>(j)];
        running += sum;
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
    if (!takepoints(true, mostpairpoints)) return;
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
