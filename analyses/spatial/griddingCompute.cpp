#include "analyses/spatial/griddingCompute.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "numlib/linefit.h"
#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/vecstat.h"

namespace stelk {

const std::array<const char*, GRID_METHOD_COUNT> gridMethodCaptions = {"Inverse distance weighting",
                                                                        "Thin-plate spline", "Multiquadric",
                                                                        "Kriging"};

namespace {

std::size_t slots(int n) { return static_cast<std::size_t>(n) + 1; }

// The progress function for steps that are short (a pivot of a system, a
// piece of the grid, a left-out point): it is passed on at most every 20 ms,
// the event loop it may run being far dearer than one step.
GridProgress paced(const GridProgress& progress) {
    if (!progress) return {};
    using clock = std::chrono::steady_clock;
    auto last = std::make_shared<clock::time_point>();
    return [progress, last](int percent) {
        const clock::time_point now = clock::now();
        if (now - *last < std::chrono::milliseconds(20)) return;
        *last = now;
        progress(percent);
    };
}

// The per-pivot step of a system's solution: progress that leaves the bar.
std::function<void()> pivotstep(const GridProgress& progress) {
    if (!progress) return {};
    return [progress] { progress(-1); };
}

// The radial basis of the spline (thin plate r^2 ln r, 0 at r = 0) or of
// the multiquadric (r), from the squared distance.
double radialbasis(double d2, bool thinplate) {
    if (thinplate) return d2 > 0 ? 0.5 * d2 * std::log(d2) : 0.0;
    return std::sqrt(d2);
}

// Coordinates and residuals of the points, optionally without point
// `without` (0: all), as plain vectors for the solvers' hot loops.
struct Subset {
    std::vector<double> x, y, r;
    int n() const { return static_cast<int>(x.size()); }
};

Subset subset(const GridPoints& p, int without, double scale) {
    Subset s;
    s.x.reserve(static_cast<std::size_t>(p.n));
    s.y.reserve(static_cast<std::size_t>(p.n));
    s.r.reserve(static_cast<std::size_t>(p.n));
    for (int k = 1; k <= p.n; ++k) {
        if (k == without) continue;
        s.x.push_back(p.x[k] / scale);
        s.y.push_back(p.y[k] / scale);
        s.r.push_back(p.z[k]);
    }
    return s;
}

// The spline or multiquadric: weights w (one per point) and the plane a0,
// a1, a2, all in coordinates divided by 1000. False when the system is
// singular.
struct SplineFit {
    std::vector<double> w;
    double a0 = 0, a1 = 0, a2 = 0;
};

bool fitspline(const Subset& s, bool thinplate, SplineFit& fit, const GridProgress& progress = {}) {
    const int n = s.n();
    TarrayDD a(slots(n + 3), slots(n + 3), 0.0), b(slots(n + 3), 2, 0.0);
    for (int i = 1; i <= n; ++i) {
        const double xi = s.x[static_cast<std::size_t>(i - 1)], yi = s.y[static_cast<std::size_t>(i - 1)];
        for (int k = 1; k <= n; ++k) {
            const double dx = xi - s.x[static_cast<std::size_t>(k - 1)];
            const double dy = yi - s.y[static_cast<std::size_t>(k - 1)];
            a[i][k] = radialbasis(dx * dx + dy * dy, thinplate);
        }
        a[i][n + 1] = a[n + 1][i] = 1;
        a[i][n + 2] = a[n + 2][i] = xi;
        a[i][n + 3] = a[n + 3][i] = yi;
        b[i][1] = s.r[static_cast<std::size_t>(i - 1)];
    }
    std::int32_t err = 0;
    gaussjordan(a, n + 3, b, 1, err, true, pivotstep(progress));
    if (err != 0) return false;
    fit.w.resize(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) fit.w[static_cast<std::size_t>(k - 1)] = b[k][1];
    fit.a0 = b[n + 1][1];
    fit.a1 = b[n + 2][1];
    fit.a2 = b[n + 3][1];
    return true;
}

double splinevalue(const Subset& s, const SplineFit& f, bool thinplate, double X, double Y) {
    double v = f.a0 + f.a1 * X + f.a2 * Y;
    const std::size_t n = s.x.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = X - s.x[k], dy = Y - s.y[k];
        v += f.w[k] * radialbasis(dx * dx + dy * dy, thinplate);
    }
    return v;
}

// The inverse of the kriging system of the points: gamma between distinct
// points, 0 on the diagonal, a border of ones and 0 in the corner; order
// n + 1, inverted in place (the system of many points is the largest thing
// the window holds). False when singular.
bool krigingsystem(const Subset& s, int model, const SemiParams& semi, TarrayDD& inverse,
                   const GridProgress& progress = {}) {
    const int n = s.n();
    TarrayDD a(slots(n + 1), slots(n + 1), 0.0), b(slots(n + 1), 2, 1.0);
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= n; ++k) {
            if (k == i) continue;
            const double dx = s.x[static_cast<std::size_t>(i - 1)] - s.x[static_cast<std::size_t>(k - 1)];
            const double dy = s.y[static_cast<std::size_t>(i - 1)] - s.y[static_cast<std::size_t>(k - 1)];
            a[i][k] = semimodel(std::sqrt(dx * dx + dy * dy), model, semi);
        }
        a[i][n + 1] = a[n + 1][i] = 1;
    }
    std::int32_t err = 0;
    gaussjordan(a, n + 1, b, 1, err, true, pivotstep(progress));
    if (err != 0) return false;
    inverse = std::move(a);
    return true;
}

// The kriging weights at (x, y): t = inverse * g with g_k = gamma(distance
// to point k) and g_(n+1) = 1; returns the estimate sum t_k r_k and, when
// asked, the variance sum t_k g_k + t_(n+1).
double krigingestimate(const Subset& s, int model, const SemiParams& semi, const TarrayDD& inverse,
                       double x, double y, double* variance) {
    const std::size_t n = s.x.size(), order = n + 1;
    std::vector<double> g(order);
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = x - s.x[k], dy = y - s.y[k];
        g[k] = semimodel(std::sqrt(dx * dx + dy * dy), model, semi);
    }
    g[n] = 1;
    double estimate = 0, var = 0;
    for (std::size_t k = 0; k < order; ++k) {
        const double* row = inverse[k + 1].data() + 1;
        double t = 0;
        for (std::size_t l = 0; l < order; ++l) t += row[l] * g[l];
        if (k < n) {
            estimate += t * s.r[k];
            var += t * g[k];
        } else {
            var += t;
        }
    }
    if (variance) *variance = var;
    return estimate;
}

// Inverse distance weighting at (x, y) from the points of s: the nn nearest
// (all of them when there are fewer), or the residual of a point at the
// same place.
double idwestimate(const Subset& s, int nn, double x, double y) {
    const int n = s.n();
    TarrayD d(slots(n)), r(slots(n));
    for (int k = 1; k <= n; ++k) {
        const double dx = x - s.x[static_cast<std::size_t>(k - 1)], dy = y - s.y[static_cast<std::size_t>(k - 1)];
        d[k] = std::sqrt(dx * dx + dy * dy);
        r[k] = s.r[static_cast<std::size_t>(k - 1)];
    }
    sortvec2(n, d, r);
    double num = 0, den = 0;
    const int walk = std::min(nn, n);
    for (int k = 1; k <= walk; ++k) {
        if (d[k] == 0) return r[k];
        num += r[k] / d[k];
        den += 1 / d[k];
    }
    return num / den;
}

// Runs body(i, j) for every node, row by row and left to right, in pieces
// of about equal work spread over the worker pool, with progress before
// each piece: however large the grid and the point set, the window hears
// of the work (and a Stop is heard) every few milliseconds. cost is the
// work of one node in inner-loop steps.
void eachnode(int M, int N, double cost, const GridProgress& progress, const std::function<void(int i, int j)>& body) {
    const long long total = static_cast<long long>(M) * N;
    const long long threads = std::max(1, parallelthreads());
    // Some ten million steps per thread and piece, and a node per thread at
    // least.
    const double perpiece = 1e7 * static_cast<double>(threads) / std::max(cost, 1.0);
    const long long piece = std::clamp(static_cast<long long>(std::min(perpiece, 1e15)), threads, std::max(total, threads));
    for (long long start = 0; start < total; start += piece) {
        if (progress) progress(static_cast<int>(start * 100 / total));
        const int count = static_cast<int>(std::min(piece, total - start));
        parallelfor(count, [&](int k) {
            const long long node = start + k;
            body(static_cast<int>(node / N) + 1, static_cast<int>(node % N) + 1);
        });
    }
}

}  // namespace

GridPoints gridpoints(const TarrayDD& arr, int numrows, const std::vector<std::string>& rownames) {
    GridPoints p;
    int n = 0;
    for (int i = 1; i <= numrows; ++i)
        if (arr[i][1] != MISSING && arr[i][2] != MISSING && arr[i][3] != MISSING) ++n;
    p.n = n;
    p.x = TarrayD(slots(n));
    p.y = TarrayD(slots(n));
    p.z = TarrayD(slots(n));
    p.zorg = TarrayD(slots(n));
    int k = 0;
    for (int i = 1; i <= numrows; ++i) {
        if (arr[i][1] == MISSING || arr[i][2] == MISSING || arr[i][3] == MISSING) continue;
        ++k;
        p.x[k] = arr[i][1];
        p.y[k] = arr[i][2];
        p.z[k] = p.zorg[k] = arr[i][3];
        p.names.push_back(static_cast<std::size_t>(i - 1) < rownames.size() ? rownames[static_cast<std::size_t>(i - 1)]
                                                                             : std::string());
    }
    return p;
}

bool gridcomputable(const GridPoints& p) {
    if (p.n < 1) return true;
    double x0 = p.x[1], x1 = x0, y0 = p.y[1], y1 = y0, z0 = p.zorg[1], z1 = z0;
    for (int k = 1; k <= p.n; ++k) {
        if (!std::isfinite(p.x[k]) || !std::isfinite(p.y[k]) || !std::isfinite(p.zorg[k])) return false;
        x0 = std::min(x0, p.x[k]);
        x1 = std::max(x1, p.x[k]);
        y0 = std::min(y0, p.y[k]);
        y1 = std::max(y1, p.y[k]);
        z0 = std::min(z0, p.zorg[k]);
        z1 = std::max(z1, p.zorg[k]);
    }
    const double w = 1.05 * std::max(x1 - x0, y1 - y0), zr = z1 - z0, zmax = std::max(std::fabs(z0), std::fabs(z1));
    // Each of these is a bound on a sum or a square the computation forms.
    return std::isfinite(p.n * w * w) && std::isfinite(p.n * zr * zr) && std::isfinite(p.n * w * zmax);
}

bool gridtrend(GridPoints& p) {
    const int n = p.n;
    double mx = 0, my = 0, mz = 0;
    for (int k = 1; k <= n; ++k) {
        mx += p.x[k];
        my += p.y[k];
        mz += p.zorg[k];
    }
    mx /= n;
    my /= n;
    mz /= n;
    double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
    for (int k = 1; k <= n; ++k) {
        const double dx = p.x[k] - mx, dy = p.y[k] - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
        sxz += dx * p.zorg[k];
        syz += dy * p.zorg[k];
    }
    // The normal equations of z = c0 + b1 (x - mx) + b2 (y - my): the
    // border of the uncentred system vanishes.
    TarrayDD a(4, 4, 0.0), b(4, 2, 0.0);
    a[1][1] = n;
    a[2][2] = sxx;
    a[2][3] = a[3][2] = sxy;
    a[3][3] = syy;
    b[1][1] = n * mz;
    b[2][1] = sxz;
    b[3][1] = syz;
    std::int32_t err = 0;
    gaussjordan(a, 3, b, 1, err, true);
    if (err != 0) return false;
    p.b1 = b[2][1];
    p.b2 = b[3][1];
    p.b0 = b[1][1] - p.b1 * mx - p.b2 * my;
    for (int k = 1; k <= n; ++k) p.z[k] = p.zorg[k] - (p.b0 + p.b1 * p.x[k] + p.b2 * p.y[k]);
    return true;
}

SemiPairs gridpairs(const GridPoints& p) {
    struct Points {
        std::vector<double> x, y, r;
    };
    auto pts = std::make_shared<Points>();
    pts->x.assign(p.x.data() + 1, p.x.data() + 1 + p.n);
    pts->y.assign(p.y.data() + 1, p.y.data() + 1 + p.n);
    pts->r.assign(p.z.data() + 1, p.z.data() + 1 + p.n);
    SemiPairs pairs;
    pairs.n = p.n;
    // The farthest two points are corners of the hull: the distance is
    // taken between them as between any pair, so it is the largest of the
    // pairs' own, to the last bit.
    TarrayD hx, hy;
    convexhull(p.x, p.y, hx, hy);
    const std::size_t h = hx.count();
    for (std::size_t a = 1; a <= h; ++a)
        for (std::size_t b = 1; b < a; ++b) {
            const double dx = hx[a] - hx[b], dy = hy[a] - hy[b];
            pairs.maxx = std::max(pairs.maxx, std::sqrt(dx * dx + dy * dy));
        }
    pairs.row = [pts](int i, SemiBinner& into) {
        const double xi = pts->x[static_cast<std::size_t>(i - 1)], yi = pts->y[static_cast<std::size_t>(i - 1)];
        const double ri = pts->r[static_cast<std::size_t>(i - 1)];
        for (std::size_t k = 0; k + 1 < static_cast<std::size_t>(i); ++k) {
            const double dx = xi - pts->x[k], dy = yi - pts->y[k], dr = ri - pts->r[k];
            into.add(std::sqrt(dx * dx + dy * dy), 0.5 * dr * dr);
        }
    };
    return pairs;
}

int gridsystemorder(GridMethod method, int n) {
    switch (method) {
        case GridMethod::Spline:
        case GridMethod::Multiquadric: return n + 3;
        case GridMethod::Kriging: return n + 1;
        case GridMethod::InverseDistance: break;
    }
    return 0;
}

GridExtent boundgridding(const GridPoints& p) {
    double x0 = p.x[1], x1 = p.x[1], y0 = p.y[1], y1 = p.y[1];
    for (int k = 2; k <= p.n; ++k) {
        x0 = std::min(x0, p.x[k]);
        x1 = std::max(x1, p.x[k]);
        y0 = std::min(y0, p.y[k]);
        y1 = std::max(y1, p.y[k]);
    }
    const double w = std::max(1.05 * (x1 - x0), 1.05 * (y1 - y0));
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    return {cx - w / 2, cx + w / 2, cy - w / 2, cy + w / 2};
}

double gridnodex(const GridExtent& e, int j, int N) { return e.minx + (j - 1) * (e.maxx - e.minx) / (N - 1); }
double gridnodey(const GridExtent& e, int i, int M) { return e.miny + (M - i) * (e.maxy - e.miny) / (M - 1); }

void movingaverage(const GridPoints& p, int nn, const GridExtent& e, TarrayDD& grd, int M, int N,
                   const GridProgress& progress) {
    // No neighbour at all would make every node 0/0.
    if (nn < 1 || nn > p.n) throw StelkError("Invalid neighbourhood value");
    const Subset s = subset(p, 0, 1);
    // A node sorts the distances to every point.
    const double cost = p.n * (std::log2(p.n + 1.0) + 4);
    eachnode(M, N, cost, paced(progress),
             [&](int i, int j) { grd[i][j] = idwestimate(s, nn, gridnodex(e, j, N), gridnodey(e, i, M)); });
}

void gridspline(const GridPoints& p, bool thinplate, const GridExtent& e, TarrayDD& grd, int M, int N,
                const GridProgress& progress) {
    const Subset s = subset(p, 0, 1000);
    SplineFit fit;
    const GridProgress step = paced(progress);
    if (!fitspline(s, thinplate, fit, step)) throw StelkError(gridsplinefailedmessage);
    eachnode(M, N, 4.0 * p.n, step, [&](int i, int j) {
        grd[i][j] = splinevalue(s, fit, thinplate, gridnodex(e, j, N) / 1000, gridnodey(e, i, M) / 1000);
    });
}

void kriging(const GridPoints& p, int model, const SemiParams& semi, const GridExtent& e, TarrayDD& grd,
             TarrayDD& varians, int M, int N, const GridProgress& progress) {
    const Subset s = subset(p, 0, 1);
    TarrayDD inverse;
    const GridProgress step = paced(progress);
    if (!krigingsystem(s, model, semi, inverse, step)) throw StelkError(gridkrigingfailedmessage);
    // A node multiplies the inverse of order n + 1 by its vector.
    eachnode(M, N, (p.n + 1.0) * (p.n + 1.0), step, [&](int i, int j) {
        double var = 0;
        grd[i][j] = krigingestimate(s, model, semi, inverse, gridnodex(e, j, N), gridnodey(e, i, M), &var);
        varians[i][j] = var >= 0 ? std::sqrt(var) : 0.0;
    });
}

double movingaverage_jack(const GridPoints& p, int nn, int l) {
    return idwestimate(subset(p, l, 1), nn, p.x[l], p.y[l]);
}

double gridspline_jack(const GridPoints& p, bool thinplate, int l, const GridProgress& progress) {
    const Subset s = subset(p, l, 1000);
    SplineFit fit;
    if (!fitspline(s, thinplate, fit, progress)) return MISSING;
    return splinevalue(s, fit, thinplate, p.x[l] / 1000, p.y[l] / 1000);
}

double kriging_jack(const GridPoints& p, int model, const SemiParams& semi, int l, const GridProgress& progress) {
    const Subset s = subset(p, l, 1);
    TarrayDD inverse;
    if (!krigingsystem(s, model, semi, inverse, progress)) return MISSING;
    return krigingestimate(s, model, semi, inverse, p.x[l], p.y[l], nullptr);
}

GriddingResult computegridding(const GridPoints& p, const GriddingOptions& o, const GridProgress& progress) {
    const int M = o.rows, N = o.cols;
    GriddingResult r;
    r.ext = boundgridding(p);
    r.grd = TarrayDD(slots(M), slots(N), 0.0);
    switch (o.method) {
        case GridMethod::InverseDistance: movingaverage(p, o.nn, r.ext, r.grd, M, N, progress); break;
        case GridMethod::Spline:
        case GridMethod::Multiquadric:
            gridspline(p, o.method == GridMethod::Spline, r.ext, r.grd, M, N, progress);
            break;
        case GridMethod::Kriging:
            r.varians = TarrayDD(slots(M), slots(N), 0.0);
            kriging(p, o.model, o.semi, r.ext, r.grd, r.varians, M, N, progress);
            r.kriged = true;
            break;
    }
    for (int i = 1; i <= M; ++i) {
        const double y = gridnodey(r.ext, i, M);
        for (int j = 1; j <= N; ++j) {
            r.grd[i][j] += p.b0 + p.b1 * gridnodex(r.ext, j, N) + p.b2 * y;
            if (!std::isfinite(r.grd[i][j]) || (r.kriged && !std::isfinite(r.varians[i][j])))
                throw StelkError(gridtoolarge);
        }
    }
    if (!o.crossval) return r;

    r.crossvalidated = true;
    r.jack = TarrayD(slots(p.n), MISSING);
    double sse = 0;
    int made = 0;
    const GridProgress step = paced(progress);
    for (int l = 1; l <= p.n; ++l) {
        if (step) step(static_cast<int>(static_cast<long long>(l) * 100 / p.n));
        double v = MISSING;
        switch (o.method) {
            case GridMethod::InverseDistance: v = movingaverage_jack(p, o.nn, l); break;
            case GridMethod::Spline:
            case GridMethod::Multiquadric:
                v = gridspline_jack(p, o.method == GridMethod::Spline, l, step);
                break;
            case GridMethod::Kriging: v = kriging_jack(p, o.model, o.semi, l, step); break;
        }
        if (v == MISSING) {
            ++r.unpredicted;
            continue;
        }
        r.jack[l] = v + p.b0 + p.b1 * p.x[l] + p.b2 * p.y[l];
        if (!std::isfinite(r.jack[l])) throw StelkError(gridtoolarge);
        const double e = p.zorg[l] - r.jack[l];
        sse += e * e;
        ++made;
    }
    r.mse = made > 0 ? sse / made : MISSING;
    return r;
}

}  // namespace stelk
