// Point patterns: Ripley's K, correlation length, the spanning tree, the
// kernel density map and nearest neighbours against spatstat, SciPy and
// scikit-learn; the four background windows and the neighbour window
// headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "analyses/spatial/corrlengthUnit.h"
#include "analyses/spatial/kerneldens2dUnit.h"
#include "analyses/spatial/mstUnit.h"
#include "analyses/spatial/neighbourUnit.h"
#include "analyses/spatial/ripleyUnit.h"
#include "analyses/spatial/sphericalUnit.h"
#include "app/output.h"
#include "graph/grhistogram.h"
#include "graph/grpaintbox.h"
#include "forms/virtualGrid.h"
#include "numlib/circular.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"
#include "plotsfixture.h"
#include "refusal.h"
#include "support/waitidle.h"
#include "support/busystop.h"

using namespace stelk;
using namespace stelk::test;

namespace {

TarrayD arr(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

// 40 points: R, set.seed(7); round(runif(40, 0, 10), 2); round(runif(40, 0, 6), 2).
const std::vector<double> x40 = {9.89, 3.98, 1.16, 0.7,  2.44, 7.92, 3.4,  9.72, 1.66, 4.59, 1.72, 2.31, 7.73, 0.96,
                                 4.53, 0.85, 5.61, 0.09, 9.86, 3.17, 6.39, 2.95, 9.97, 9.06, 9.89, 0.66, 6.27, 4.9,
                                 9.71, 3.62, 6.8,  2.64, 1.86, 1.85, 3.79, 8.47, 4.98, 7.91, 8.38, 4.57};
const std::vector<double> y40 = {4.8,  2.29, 4.56, 2.62, 5.43, 1.92, 0.5,  4.9,  5.39, 5.8,  3.44, 4.32, 4.64, 3.77,
                                 4.34, 2.32, 0.98, 1.12, 2.35, 1.64, 1.15, 3.03, 4.58, 4.16, 3.26, 3.95, 2.81, 2.89,
                                 2.02, 2.55, 1.72, 3.61, 5.04, 3.73, 0.81, 3.41, 2.66, 2.63, 3.74, 5.6};
// 15 points for the nearest neighbours.
const std::vector<double> x15 = {1.2, 3.4, 2.2, 5.9, 7.1, 4.4, 8.8, 0.5, 6.3, 9.5, 2.9, 5.2, 7.7, 3.8, 1.9};
const std::vector<double> y15 = {2.1, 0.8, 5.5, 3.3, 7.9, 6.6, 1.4, 8.8, 5.0, 9.1, 3.9, 1.7, 4.4, 9.6, 7.2};

// The bounding box of the 40 points widened by 0.1 % (spatstat script).
const PatternRect rect40{0.085060000000000358, 9.974940000000000140, 0.497350000000000403, 5.802649999999999864};

std::vector<std::string> cells(const std::vector<double>& v) {
    std::vector<std::string> out;
    for (double x : v) out.push_back(std::isnan(x) ? "?" : QString::number(x, 'g', 17).toStdString());
    return out;
}

double num(QString text) { return text.replace(',', '.').toDouble(); }

// spatstat: nndist(X) of the 15 points x15, y15.
const double nndist15[15] = {2.4758836806279891, 2.0124611797498111, 1.7262676501632070, 1.7464249196572981,
                             2.6832815729997477, 2.4596747752497685, 3.1953090617340920, 2.1260291625469301,
                             1.5231546211727820, 2.6832815729997477, 1.7464249196572981, 1.7464249196572981,
                             1.5231546211727820, 3.0594117081556713, 1.7262676501632070};

}  // namespace

// ---- Compute halves ------------------------------------------------------------------

TEST(PointPatternCompute, RipleysKMatchesSpatstat) {
    // spatstat 3: X <- ppp(x, y, owin(widened x range, widened y range));
    // Kest(X, r = c(0, d), correction = "isotropic")$iso[2] * (N - 1)/N at
    // d = j h / 100, h half the shorter side.
    const double h = 2.6526499999999995;
    TarrayD dist(101);
    for (int j = 1; j <= 100; ++j) dist[j] = j * h / 100;
    TarrayD K;
    const double A = (rect40.maxx - rect40.minx) * (rect40.maxy - rect40.miny);
    computeripley(arr(x40), arr(y40), K, dist, 40, A, rect40);
    struct Case { int j; double K; };
    const Case cases[] = {{1, 0},
                          {7, 0},
                          {20, 1.0781475996626075},
                          {45, 4.0618088167628716},
                          {80, 13.964522297414172},
                          {100, 20.706548485193007}};
    for (const Case& c : cases) EXPECT_NEAR(K[c.j], c.K, 1e-12) << c.j;
    for (int j = 2; j <= 100; ++j) EXPECT_GE(K[j], K[j - 1]);
    // A typed area twice as large doubles K.
    TarrayD K2;
    computeripley(arr(x40), arr(y40), K2, dist, 40, 2 * A, rect40);
    EXPECT_NEAR(K2[100], 2 * K[100], 1e-12);
}

TEST(PointPatternCompute, RipleyWeightsAndStrictBins) {
    // Two points in the middle of a 10 x 10 square, 1 apart: weight 1, and a
    // pair at exactly d_j is not counted there: K(d) = A / N^2 * 2.
    const PatternRect r{0, 10, 0, 10};
    TarrayD dist = TarrayD::fromValues({0.5, 1.0, 1.5});
    TarrayD K;
    computeripley(arr({5, 6}), arr({5, 5}), K, dist, 2, 100, r);
    EXPECT_DOUBLE_EQ(K[1], 0);
    EXPECT_DOUBLE_EQ(K[2], 0);
    EXPECT_DOUBLE_EQ(K[3], 100.0 / 4 * 2);
    // Near the left edge the circle of radius 1 about (0.5, 5) loses the arc
    // beyond x = 0: 2 acos(0.5) = 2 pi / 3, weight 2 pi / (2 pi - 2 pi / 3) = 1.5.
    computeripley(arr({0.5, 1.5}), arr({5, 5}), K, dist, 2, 100, r);
    EXPECT_NEAR(K[3], 100.0 / 4 * (1.5 + 1.0), 1e-12);
}

namespace {

// Ripley's K pair by pair, as the estimator is written: for each point every
// other point with its weight (arc cosines and sines), the point's distances
// sorted with their weights and summed up the bins.
TarrayD ripleydirect(const std::vector<double>& x, const std::vector<double>& y, const TarrayD& dist, double A,
                     const PatternRect& r) {
    const int N = static_cast<int>(x.size()), bins = static_cast<int>(dist.length()) - 1;
    TarrayD K(static_cast<std::size_t>(bins) + 1, 0.0);
    const double twopi = 2 * std::numbers::pi;
    for (int i = 0; i < N; ++i) {
        const double px = x[i], py = y[i];
        const double a1 = std::atan((r.maxy - py) / (px - r.minx)), a2 = std::atan((py - r.miny) / (px - r.minx));
        const double a3 = std::atan((r.maxy - py) / (r.maxx - px)), a4 = std::atan((py - r.miny) / (r.maxx - px));
        const double a5 = std::atan((px - r.minx) / (py - r.miny)), a6 = std::atan((r.maxx - px) / (py - r.miny));
        const double a7 = std::atan((px - r.minx) / (r.maxy - py)), a8 = std::atan((r.maxx - px) / (r.maxy - py));
        std::vector<std::pair<double, double>> pairs;
        for (int j = 0; j < N; ++j) {
            if (j == i) continue;
            const double e = std::hypot(px - x[j], py - y[j]);
            double f = 0;
            if (r.minx > px - e) {
                const double g = std::acos((px - r.minx) / e), s = e * std::sin(g);
                f += (py + s > r.maxy ? a1 : g) + (py - s < r.miny ? a2 : g);
            }
            if (r.maxx < px + e) {
                const double g = std::acos((r.maxx - px) / e), s = e * std::sin(g);
                f += (py + s > r.maxy ? a3 : g) + (py - s < r.miny ? a4 : g);
            }
            if (r.miny > py - e) {
                const double g = std::acos((py - r.miny) / e), s = e * std::sin(g);
                f += (px - s < r.minx ? a5 : g) + (px + s > r.maxx ? a6 : g);
            }
            if (r.maxy < py + e) {
                const double g = std::acos((r.maxy - py) / e), s = e * std::sin(g);
                f += (px - s < r.minx ? a7 : g) + (px + s > r.maxx ? a8 : g);
            }
            pairs.emplace_back(e, twopi / (twopi - f));
        }
        std::sort(pairs.begin(), pairs.end());
        double running = 0;
        std::size_t at = 0;
        for (int j = 1; j <= bins; ++j) {
            while (at < pairs.size() && dist[j] > pairs[at].first) running += pairs[at++].second;
            K[j] += running;
        }
    }
    for (int j = 1; j <= bins; ++j) K[j] /= (N / A) * N;
    return K;
}

}  // namespace

TEST(PointPatternCompute, RipleySweepAgreesWithThePairByPairEstimator) {
    // The sweep over points sorted by x adds the weights in another order
    // and takes sin(acos(u)) as sqrt(1 - u^2): K agrees with the estimator
    // pair by pair to 1e-12 relative. Random patterns: a square, a long thin
    // strip (where the sweep skips most pairs), clusters in the corners,
    // repeated points and a grid whose distances fall on the bins.
    struct Case {
        const char* name;
        std::function<void(std::mt19937_64&, std::vector<double>&, std::vector<double>&)> make;
    };
    const Case cases[] = {
        {"square",
         [](std::mt19937_64& g, std::vector<double>& x, std::vector<double>& y) {
             std::uniform_real_distribution<double> u(0, 10);
             for (int i = 0; i < 300; ++i) x.push_back(u(g)), y.push_back(u(g));
         }},
        {"strip",
         [](std::mt19937_64& g, std::vector<double>& x, std::vector<double>& y) {
             std::uniform_real_distribution<double> u(0, 100), v(0, 2);
             for (int i = 0; i < 400; ++i) x.push_back(u(g)), y.push_back(v(g));
         }},
        {"corners",
         [](std::mt19937_64& g, std::vector<double>& x, std::vector<double>& y) {
             std::normal_distribution<double> z(0, 0.3);
             std::uniform_real_distribution<double> u(0, 6);
             const double cx[4] = {0, 6, 0, 6}, cy[4] = {0, 0, 4, 4};
             for (int i = 0; i < 240; ++i) {
                 x.push_back(i % 5 == 4 ? u(g) : std::clamp(cx[i % 4] + z(g), 0.0, 6.0));
                 y.push_back(i % 5 == 4 ? u(g) * 4 / 6 : std::clamp(cy[i % 4] + z(g), 0.0, 4.0));
             }
         }},
        {"repeated",
         [](std::mt19937_64& g, std::vector<double>& x, std::vector<double>& y) {
             std::uniform_int_distribution<int> k(0, 9);
             for (int i = 0; i < 150; ++i) x.push_back(k(g)), y.push_back(k(g) * 0.5);
         }},
        {"grid",
         [](std::mt19937_64&, std::vector<double>& x, std::vector<double>& y) {
             for (int i = 0; i < 144; ++i) x.push_back(i % 12), y.push_back(i / 12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 g(2024);
        std::vector<double> x, y;
        c.make(g, x, y);
        // The window's rectangle and distances.
        auto widen = [](const std::vector<double>& v, double& lo, double& hi) {
            const auto [a, b] = std::minmax_element(v.begin(), v.end());
            const double mid = (*a + *b) / 2, half = (*b - *a) / 2 * 1.001;
            lo = mid - half;
            hi = mid + half;
        };
        PatternRect r;
        widen(x, r.minx, r.maxx);
        widen(y, r.miny, r.maxy);
        const double A = (r.maxx - r.minx) * (r.maxy - r.miny), h = std::min(r.maxx - r.minx, r.maxy - r.miny) / 2;
        TarrayD dist(101);
        for (int j = 1; j <= 100; ++j) dist[j] = j * h / 100;
        TarrayD K;
        computeripley(arr(x), arr(y), K, dist, static_cast<int>(x.size()), A, r);
        const TarrayD expected = ripleydirect(x, y, dist, A, r);
        for (int j = 1; j <= 100; ++j) ASSERT_NEAR(K[j], expected[j], 1e-12 * expected[100]) << j;
        EXPECT_GT(K[100], K[1]);
    }
}

TEST(PointPatternCompute, CorrelationLengthAndSpanningTreeAgainstSciPy) {
    // scipy.spatial.distance.pdist on the 40 points; D = hypot(ptp(x),
    // ptp(y)); 20 bins over 0..D/2, bin floor(20 s / (D/2)) + 1.
    const double D = 11.21179735814022;
    TarrayD counts, centres;
    const double mean = computecorr(arr(x40), arr(y40), 40, 20, D, counts, &centres);
    EXPECT_NEAR(mean, 4.359261666913179, 1e-12);
    const int expected[20] = {4, 9, 14, 20, 25, 29, 30, 44, 28, 29, 35, 45, 42, 23, 29, 29, 27, 29, 22, 35};
    for (int j = 1; j <= 20; ++j) EXPECT_DOUBLE_EQ(counts[j], expected[j - 1]) << j;
    EXPECT_DOUBLE_EQ(centres[1], 0.5 * D / 2 / 20);
    // scipy.sparse.csgraph.minimum_spanning_tree(squareform(pdist)): 39
    // edges; 10 bins over 0..D/8.
    const double mmean = computemst(arr(x40), arr(y40), 40, 10, D, counts, &centres);
    EXPECT_NEAR(mmean, 0.7804016314759418, 1e-12);
    const int edges[10] = {0, 4, 6, 2, 2, 9, 3, 5, 5, 1};
    for (int j = 1; j <= 10; ++j) EXPECT_DOUBLE_EQ(counts[j], edges[j - 1]) << j;
    EXPECT_DOUBLE_EQ(centres[10], 9.5 * D / 8 / 10);
    // Two points: one pair or edge of length D, beyond both ranges.
    const double d2 = std::hypot(3.0, 4.0);
    EXPECT_DOUBLE_EQ(computecorr(arr({0, 3}), arr({0, 4}), 2, 5, d2, counts, nullptr), d2);
    for (int j = 1; j <= 5; ++j) EXPECT_DOUBLE_EQ(counts[j], 0);
    EXPECT_DOUBLE_EQ(computemst(arr({0, 3}), arr({0, 4}), 2, 5, d2, counts, nullptr), d2);
    // A 10 x 10 grid of spacing 1: 99 edges of length 1, all in bin 7 of 10.
    TarrayD gx(101), gy(101);
    for (int i = 0; i < 100; ++i) {
        gx[i + 1] = i % 10;
        gy[i + 1] = i / 10;
    }
    EXPECT_DOUBLE_EQ(computemst(gx, gy, 100, 10, std::sqrt(162.0), counts, nullptr), 1.0);
    EXPECT_DOUBLE_EQ(counts[7], 99);
}

namespace {

// Prim's method over every pair of points: the tree's lengths, sorted.
std::vector<double> primlengths(const TarrayD& x, const TarrayD& y, int n) {
    std::vector<double> near(static_cast<std::size_t>(n) + 1, INFINITY), out;
    std::vector<char> in(static_cast<std::size_t>(n) + 1, 0);
    int last = 1;
    in[1] = 1;
    for (int step = 1; step < n; ++step) {
        int best = 0;
        for (int k = 1; k <= n; ++k) {
            if (in[static_cast<std::size_t>(k)]) continue;
            const double dx = x[k] - x[last], dy = y[k] - y[last];
            near[static_cast<std::size_t>(k)] = std::min(near[static_cast<std::size_t>(k)], dx * dx + dy * dy);
            if (best == 0 || near[static_cast<std::size_t>(k)] < near[static_cast<std::size_t>(best)]) best = k;
        }
        in[static_cast<std::size_t>(best)] = 1;
        out.push_back(std::sqrt(near[static_cast<std::size_t>(best)]));
        last = best;
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PointPatternCompute, SpanningTreeLengthsMatchPrimsMethodOnEveryPair) {
    // Uniform points, tight clusters, a grid full of equal lengths, points
    // on a line, repeated points, one point repeated: the same multiset of
    // lengths as Prim's method over all pairs, exactly (each length is the
    // root of the same sum of squares).
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 100);
    std::normal_distribution<double> z(0, 0.5);
    auto make = [&](int n, int kind) {
        std::pair<TarrayD, TarrayD> p{TarrayD(static_cast<std::size_t>(n) + 1), TarrayD(static_cast<std::size_t>(n) + 1)};
        for (int i = 1; i <= n; ++i) {
            double a = u(gen), b = u(gen);
            if (kind == 1) a = 20 * (i % 5) + z(gen), b = 30 * (i % 3) + z(gen);
            if (kind == 2) a = i % 23, b = i / 23;
            if (kind == 3) b = 2 * a + 1;
            if (kind == 4) a = std::floor(a / 10), b = std::floor(b / 25);
            if (kind == 5) a = b = 3;
            p.first[i] = a;
            p.second[i] = b;
        }
        return p;
    };
    for (const int kind : {0, 1, 2, 3, 4, 5})
        // Up to 4,000 points Prim's method serves, beyond them the tree of
        // boxes.
        for (const int n : {2, 9, 600, 4001, 6000}) {
            const auto [x, y] = make(n, kind);
            std::vector<double> got = mstlengths(x, y, n);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, primlengths(x, y, n)) << "kind " << kind << ", " << n << " points";
        }
}

TEST(PointPatternCompute, KernelDensityAgainstScikitLearn) {
    // sklearn.neighbors.KernelDensity(bandwidth = 1.3, kernel).fit(points)
    // .score_samples(nodes); ours = c n exp(score), c = 2 gaussian, 1
    // tophat (Uniform), 0.75 epanechnikov (Paraboloid), 2/3 linear
    // (Triangular). Nodes of a 10 x 12 grid over the square of boundgridding.
    KernelInput in;
    in.x = arr(x40);
    in.y = arr(y40);
    in.n = 40;
    in.radius = 1.3;
    boundgridding(in.x, in.y, in.minx, in.maxx, in.miny, in.maxy);
    struct Node { int i, j; double v; };
    struct Case { DensityKernel k; std::vector<Node> nodes; };
    const std::vector<Case> cases = {
        {DensityKernel::Gaussian,
         {{1, 1, 0.012779755935648401}, {3, 4, 0.8297042095264691}, {5, 6, 1.1908281095801434},
          {6, 2, 1.1984835416888993}, {8, 11, 0.2516171591091656}, {10, 12, 0.0026999822335008004},
          {4, 9, 0.6953343416898762}}},
        {DensityKernel::Uniform,
         {{1, 1, 0.0}, {3, 4, 0.565047135237498}, {5, 6, 0.565047135237498}, {6, 2, 0.7533961803166643},
          {8, 11, 0.0}, {4, 9, 0.1883490450791661}}},
        {DensityKernel::Paraboloid,
         {{1, 1, 0.0}, {3, 4, 0.26320240867480443}, {5, 6, 0.4282538162378849}, {6, 2, 0.6014630818761054},
          {4, 9, 0.25338993461851195}}},
        {DensityKernel::Triangular,
         {{3, 4, 0.22447537261641567}, {5, 6, 0.3580528918718299}, {6, 2, 0.6832351487399617},
          {4, 9, 0.25573206787348773}}},
    };
    for (const Case& c : cases) {
        in.kernel = c.k;
        TarrayDD grid;
        std::vector<int> shown;
        kerneldens(in, grid, 10, 12, [&](int p) {
            if (p >= 0) shown.push_back(p);
        });
        EXPECT_EQ(grid.length(), 11u);
        EXPECT_EQ(grid.rowlength(), 13u);
        EXPECT_EQ(shown, std::vector<int>{});  // fewer than 20 rows
        for (const Node& n : c.nodes)
            EXPECT_NEAR(grid[n.i][n.j], n.v, 1e-12 * (1 + n.v)) << static_cast<int>(c.k) << " " << n.i << " " << n.j;
    }
    // Progress before rows 20, 40, ...: Trunc(row 100 / M).
    in.kernel = DensityKernel::Uniform;
    TarrayDD grid;
    std::vector<int> shown;
    kerneldens(in, grid, 50, 10, [&](int p) {
        if (p >= 0) shown.push_back(p);
    });
    EXPECT_EQ(shown, (std::vector<int>{40, 80}));
    // Two points farther apart than r, Uniform: 1/(pi r^2) near one of them.
    KernelInput two;
    two.x = arr({0, 10});
    two.y = arr({0, 10});
    two.n = 2;
    two.radius = 1;
    two.kernel = DensityKernel::Uniform;
    boundgridding(two.x, two.y, two.minx, two.maxx, two.miny, two.maxy);
    kerneldens(two, grid, 11, 11, {});
    double total = 0;
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 11; ++j) {
            EXPECT_TRUE(grid[i][j] == 0 || std::fabs(grid[i][j] - 1 / std::numbers::pi) < 1e-15);
            total += grid[i][j];
        }
    EXPECT_GT(total, 0);
}

TEST(PointPatternCompute, NearestNeighboursAgainstSpatstat) {
    // spatstat: nndist(X); clarkevans.test(X, correction = "none",
    // alternative = "two.sided") with X in owin(range(x), range(y)) or in
    // convexhull.xy(x, y) (area 67.035); clarkevans(X, correction =
    // "Donnelly") in the rectangle.
    NeighbourResult r;
    ASSERT_TRUE(computeneighbour(arr(x15), arr(y15), NnArea::Rectangle, NnEdge::None, r));
    for (int i = 1; i <= 15; ++i) EXPECT_NEAR(r.nndists[i], nndist15[i - 1], 1e-12) << i;
    EXPECT_NEAR(r.R, 1.8819797671486624, 1e-12);
    EXPECT_NEAR(r.p, 6.3693494922745231e-11, 1e-6 * 6.37e-11);
    ASSERT_TRUE(computeneighbour(arr(x15), arr(y15), NnArea::Rectangle, NnEdge::Donnelly, r));
    EXPECT_NEAR(r.R, 1.6681957943359365, 1e-12);
    ASSERT_TRUE(computeneighbour(arr(x15), arr(y15), NnArea::ConvexHull, NnEdge::None, r));
    EXPECT_NEAR(r.A, 67.035, 1e-12);
    EXPECT_NEAR(convexarea(arr(x15), arr(y15)), 67.035, 1e-12);
    EXPECT_NEAR(r.R, 2.0456283507313509, 1e-12);
    // So far out in the tail erfcomp's fitted exponential is within 1 %.
    EXPECT_NEAR(r.p, 9.3258734068513149e-15, 1e-2 * 9.33e-15);
    EXPECT_TRUE(neighbourreport(r, NnEdge::None, [](double v, int p) { return QString::number(v, 'g', p); })
                    .endsWith("There is statistically significant overdispersion<br>"));
}

TEST(PointPatternCompute, NearestNeighbourEdgeCases) {
    NeighbourResult r;
    // The unit square's corners: distance 1, or 0 with wrap-around (a
    // neighbour one full width away wraps onto the point).
    ASSERT_TRUE(computeneighbour(arr({0, 1, 0, 1}), arr({0, 0, 1, 1}), NnArea::ConvexHull, NnEdge::None, r));
    EXPECT_NEAR(r.A, 1.0, 1e-12);
    for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(r.nndists[i], 1.0);
    ASSERT_TRUE(computeneighbour(arr({0, 1, 0, 1}), arr({0, 0, 1, 1}), NnArea::ConvexHull, NnEdge::WrapAround, r));
    for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(r.nndists[i], 0.0);
    // Directions: the axis from the neighbour to the point, east 0, north 90.
    struct Dir { double x2, y2, direction; };
    const Dir dirs[] = {{-1, 0, 0}, {1, 0, 180}, {0, 1, 90}, {0, -1, 90}, {1, 1, 45}, {-1, -1, 45}};
    for (const Dir& d : dirs) {
        ASSERT_TRUE(computeneighbour(arr({0, d.x2, 50}), arr({0, d.y2, 40}), NnArea::Rectangle, NnEdge::None, r));
        EXPECT_NEAR(r.directions[1], d.direction, 1e-12) << d.x2 << " " << d.y2;
    }
    // Three points on a slanted line: no hull area, but a rectangle.
    EXPECT_FALSE(computeneighbour(arr({0, 1, 2}), arr({0, 1, 2}), NnArea::ConvexHull, NnEdge::None, r));
    EXPECT_TRUE(computeneighbour(arr({0, 1, 2}), arr({0, 1, 2}), NnArea::Rectangle, NnEdge::None, r));
    // Ties: the first of equally near points; duplicates at distance 0.
    ASSERT_TRUE(computeneighbour(arr({0, 1, -1, 0}), arr({0, 0, 0, 5}), NnArea::Rectangle, NnEdge::None, r));
    EXPECT_DOUBLE_EQ(r.directions[1], 180);  // the neighbour to the east (point 2) comes first
    ASSERT_TRUE(computeneighbour(arr({3, 3, 7}), arr({1, 1, 4}), NnArea::Rectangle, NnEdge::None, r));
    EXPECT_DOUBLE_EQ(r.nndists[1], 0.0);
    // Points farther apart than 1e10 still find their neighbours.
    ASSERT_TRUE(computeneighbour(arr({0, 3e10, 9e10}), arr({0, 4e10, 1e10}), NnArea::Rectangle, NnEdge::None, r));
    EXPECT_DOUBLE_EQ(r.nndists[1], 5e10);
}

TEST(PointPatternCompute, NearestNeighboursAsEveryPairFindsThem) {
    // The neighbours found in the tree are those of a look at every pair:
    // the least distance, the first in row order among equally near points;
    // on whole-number points (many ties and duplicates), on clustered and
    // on long thin patterns, with and without wrap-around.
    auto everypair = [](const TarrayD& x, const TarrayD& y, bool wrap, std::vector<double>& dist, std::vector<int>& near) {
        const int N = static_cast<int>(x.count());
        const double W = *std::max_element(x.storage().begin() + 1, x.storage().end()) -
                         *std::min_element(x.storage().begin() + 1, x.storage().end());
        const double H = *std::max_element(y.storage().begin() + 1, y.storage().end()) -
                         *std::min_element(y.storage().begin() + 1, y.storage().end());
        dist.assign(static_cast<std::size_t>(N) + 1, INFINITY);
        near.assign(static_cast<std::size_t>(N) + 1, 0);
        for (int i = 1; i <= N; ++i)
            for (int l = 1; l <= N; ++l) {
                if (l == i) continue;
                double dx = std::fabs(x[i] - x[l]), dy = std::fabs(y[i] - y[l]);
                if (wrap) {
                    dx = std::min(dx, W - dx);
                    dy = std::min(dy, H - dy);
                }
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < dist[static_cast<std::size_t>(i)]) {
                    dist[static_cast<std::size_t>(i)] = d;
                    near[static_cast<std::size_t>(i)] = l;
                }
            }
    };
    std::mt19937 gen(7);
    struct Pattern {
        const char* what;
        std::function<std::pair<double, double>(int)> point;
    };
    std::uniform_int_distribution<int> whole(0, 12);
    std::normal_distribution<double> spread(0, 1);
    std::uniform_real_distribution<double> along(0, 1000);
    const Pattern patterns[] = {
        {"whole numbers", [&](int) { return std::pair<double, double>(whole(gen), whole(gen)); }},
        {"clusters", [&](int i) { return std::pair(10.0 * (i % 3) + 0.1 * spread(gen), 0.1 * spread(gen) + (i % 2)); }},
        {"long and thin", [&](int) { return std::pair(along(gen), 0.01 * spread(gen)); }},
        // Nearly all points within a millionth of one place, a few far off
        // (once thousands of points to one cell of an even grid).
        {"one tight cluster",
         [&](int i) {
             return i % 50 == 0 ? std::pair(along(gen), along(gen)) : std::pair(500 + 1e-6 * spread(gen), 500 + 1e-6 * spread(gen));
         }},
        {"one place, a few elsewhere",
         [&](int i) {
             return i <= 2 ? std::pair(12.0 * (i - 1), 12.0 * (i - 1))
                           : i % 97 == 3 ? std::pair<double, double>(whole(gen), whole(gen)) : std::pair(4.0, 7.0);
         }},
    };
    for (const Pattern& p : patterns)
        for (const int n : {5, 60, 700})
            for (const NnEdge edge : {NnEdge::None, NnEdge::WrapAround}) {
                SCOPED_TRACE(std::string(p.what) + ", n = " + std::to_string(n) + (edge == NnEdge::WrapAround ? ", wrapped" : ""));
                TarrayD x(static_cast<std::size_t>(n) + 1), y(static_cast<std::size_t>(n) + 1);
                for (int i = 1; i <= n; ++i) std::tie(x[i], y[i]) = p.point(i);
                NeighbourResult r;
                ASSERT_TRUE(computeneighbour(x, y, NnArea::Rectangle, edge, r));
                std::vector<double> dist;
                std::vector<int> near;
                everypair(x, y, edge == NnEdge::WrapAround, dist, near);
                for (int i = 1; i <= n; ++i) {
                    ASSERT_EQ(r.nndists[i], dist[static_cast<std::size_t>(i)]) << i;
                    const int l = near[static_cast<std::size_t>(i)];
                    const double direction = wrapangle(std::atan2(y[i] - y[l], x[i] - x[l]) * 180.0 / std::numbers::pi, 0.0, 180.0);
                    ASSERT_EQ(r.directions[i], direction) << i;
                }
            }
}

TEST(PointPatternCompute, DistancesBeyondTheRangeOfDoublesCountInNoBin) {
    // 1e308 and -1e308 are an infinite distance apart; with an infinite
    // diagonal the bin position is not a number, which as an int is INT_MIN:
    // the count was once written far outside its array.
    TarrayD counts;
    computecorr(arr({1e308, -1e308, 0}), arr({0, 0, 1}), 3, 10, INFINITY, counts, nullptr);
    for (int j = 1; j <= 10; ++j) EXPECT_DOUBLE_EQ(counts[j], 0) << j;
    computemst(arr({1e308, -1e308, 0}), arr({0, 0, 1}), 3, 10, INFINITY, counts, nullptr);
    for (int j = 1; j <= 10; ++j) EXPECT_DOUBLE_EQ(counts[j], 0) << j;
    struct Case {
        double s, top;
        int bin;
    };
    const Case cases[] = {{0, 1, 1},         {0.05, 1, 1},      {0.1, 1, 2},     {0.95, 1, 10},
                          {1, 1, 11},        {3, 1, 11},        {-0.5, 1, 11},   {NAN, 1, 11},
                          {INFINITY, 1, 11}, {1, INFINITY, 1},  {INFINITY, INFINITY, 11},
                          {1, 0, 11},        {1e300, 1e-300, 11}};
    for (const Case& c : cases) EXPECT_EQ(distancebin(c.s, 10, c.top), c.bin) << c.s << " / " << c.top;
}

TEST(PointPatternCompute, NearestNeighboursOfThreeTightClustersAgainstSpatstat) {
    // Three clusters a hundredth of the pattern's width across, the last
    // two points at one place. spatstat.geom: nndist(x, y).
    const std::vector<double> x = {
        6.988896, 3.984424, 1.047277, 6.967535, 3.987921, 1.027139, 6.993333, 4.001752, 0.971758, 7.037296, 4.000115,
        0.960702, 7.031901, 3.997576, 1.002584, 6.977373, 4.011030, 1.032002, 6.951439, 4.016814, 1.013824, 6.994544,
        3.991711, 0.985879, 7.045426, 3.967466, 0.986991, 7.031338, 3.989363, 1.001011, 6.975772, 4.034860, 1.000341,
        6.959160, 4.035164, 0.996980, 6.998438, 3.982143, 1.009878, 7.031149, 3.950737, 1.017824, 7.016415, 3.989154,
        3.989154};
    const std::vector<double> y = {
        2.480417, 7.969376, 1.971084, 2.483286, 7.998432, 2.007547, 2.504825, 7.990603, 1.971207, 2.455734, 7.951429,
        1.959996, 2.476735, 7.992949, 2.000372, 2.495392, 7.980888, 1.964753, 2.455871, 7.959569, 1.974896, 2.495092,
        8.011023, 2.015820, 2.508368, 7.993854, 1.981104, 2.478064, 7.987727, 2.006587, 2.526409, 8.038410, 2.037716,
        2.525835, 8.009870, 1.998882, 2.499259, 8.011449, 2.029717, 2.545070, 8.049834, 2.041568, 2.524304, 8.006500,
        8.006500};
    const double nndist[45] = {
        0.015724361004505031, 0.019004023837071934, 0.016535029059545039, 0.015599406398962687,
        0.0081616734190979642, 0.025581803102987237, 0.0075525744617317885, 0.00478985302488486,
        0.015745528158813801, 0.02168289708503, 0.018577303383430041, 0.015745528158813801,
        0.0014433329484217364, 0.00478985302488486, 0.0057986995093727116, 0.015599406398962687,
        0.013433633499541388, 0.016535029059545039, 0.031790933314390153, 0.018577303383430041,
        0.020816342930495772, 0.0057032556491882058, 0.0051957461446831719, 0.017726412863295418,
        0.033099761585243775, 0.020961037879838117, 0.018165761696113905, 0.0014433329484217364,
        0.0097325563445586072, 0.0064109713772563717, 0.016621913848892673, 0.028541619015046722,
        0.01244742423154286, 0.016621913848892673, 0.028541619015046722, 0.0057986995093727116,
        0.0057032556491882058, 0.0085817668343993719, 0.01244742423154286, 0.025462079883622955,
        0.049595816970788922, 0.014268325655100214, 0.025462079883622955, 0, 0};
    NeighbourResult r;
    ASSERT_TRUE(computeneighbour(arr(x), arr(y), NnArea::Rectangle, NnEdge::None, r));
    for (int i = 1; i <= 45; ++i) EXPECT_NEAR(r.nndists[i], nndist[i - 1], 1e-15) << i;
}

TEST(PointPatternCompute, NearestNeighboursOfRedwoodWhoseHullHasCollinearEdges) {
    // spatstat.data::redwood (62 points): several hull edges hold three or
    // more points. scipy.spatial.ConvexHull(points).volume 0.62279;
    // cKDTree(points).query(points, k=2) distances' mean 0.039284324272338175;
    // delta = sqrt(A/n)/2 0.050112373721467235, R 0.7839246348753478,
    // Z -3.2548375957233002 (SE sqrt(A (4 - pi) / (4 pi n^2))), p =
    // 2 norm.sf(|Z|) 0.0011345722509271288.
    const std::vector<double> x = {
        0.36, 0.44, 0.48, 0.48, 0.5,  0.76, 0.78, 0.78, 0.84, 0.86, 0.9,  0.9,  0.9,  0.9,  0.18, 0.18,
        0.2,  0.6,  0.62, 0.64, 0.64, 0.68, 0.68, 0.7,  0.72, 0.1,  0.12, 0.12, 0.14, 0.18, 0.18, 0.2,
        0.2,  0.22, 0.24, 0.52, 0.5,  0.58, 0.94, 0.96, 0.22, 0.22, 0.26, 0.44, 0.48, 0.5,  0.9,  0.9,
        0.48, 0.52, 0.56, 0.999, 0.44, 0.48, 0.34, 0.38, 0.26, 0.4, 0.28, 0.74, 0.86, 0.96};
    const std::vector<double> y = {
        -0.08, -0.1,  -0.08, -0.14, -0.1,  -0.14, -0.12, -0.16, -0.08, -0.18, -0.08, -0.1,  -0.16,
        -0.2,  -0.4,  -0.38, -0.42, -0.34, -0.34, -0.36, -0.28, -0.32, -0.24, -0.28, -0.26, -0.58,
        -0.58, -0.62, -0.58, -0.56, -0.54, -0.52, -0.5,  -0.46, -0.48, -0.58, -0.6,  -0.58, -0.52,
        -0.54, -0.8,  -0.84, -0.7,  -0.76, -0.78, -0.76, -0.76, -0.78, -0.68, -0.66, -0.64, -0.84,
        -0.82, -0.82, -0.84, -0.84, -0.86, -0.86, -0.86, -0.9,  -0.9,  -0.96};
    ASSERT_EQ(x.size(), 62u);
    ASSERT_EQ(y.size(), 62u);
    EXPECT_NEAR(convexarea(arr(x), arr(y)), 0.62279, 1e-12);
    NeighbourResult r;
    ASSERT_TRUE(computeneighbour(arr(x), arr(y), NnArea::ConvexHull, NnEdge::None, r));
    EXPECT_NEAR(r.dmean, 0.039284324272338175, 1e-15);
    EXPECT_NEAR(r.delta, 0.050112373721467235, 1e-15);
    EXPECT_NEAR(r.R, 0.7839246348753478, 1e-12);
    EXPECT_NEAR(r.Z, -3.2548375957233002, 1e-11);
    // erfcomp's fitted exponential: relative error below 1.2e-7.
    EXPECT_NEAR(r.p, 0.0011345722509271288, 2e-7 * 0.0011345722509271288);
    // Points too far apart for their squared distances are refused.
    EXPECT_EQ(stelk::test::refusedwith([&] {
                  computeneighbour(arr({1e308, -1e308, 0}), arr({0, 1, 2}), NnArea::Rectangle, NnEdge::None, r);
              }),
              "The values are too large to compute with.");
}

// ---- Windows ------------------------------------------------------------------------

namespace {

class PointPatternWindow : public PlotFixture {
protected:
    void points(const std::vector<double>& x, const std::vector<double>& y) {
        column(4, "x", cells(x));
        column(5, "y", cells(y));
        select(4, 5, static_cast<int>(std::max(x.size(), y.size())));
    }
    void TearDown() override { waitcomputations(stelk::test::endwaitms); }
};

}  // namespace

TEST_F(PointPatternWindow, RipleyRunsInTheBackgroundWithEnvelopes) {
    points(x40, y40);
    auto* w = open<TripleyForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->computeButton->isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    w->execute();  // nothing while busy
    // The observed curve is there at once: spatstat's value at h, for the
    // area as the box shows it (six digits).
    const double exactA = (rect40.maxx - rect40.minx) * (rect40.maxy - rect40.miny);
    EXPECT_NEAR(num(w->areaEdit->text()), exactA, 1e-3);
    EXPECT_DOUBLE_EQ(w->A, num(w->areaEdit->text()));
    EXPECT_NEAR(w->kd[100] * exactA / w->A, 20.706548485193007, 1e-12);
    waitidle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_FALSE(w->TMSFNCProgressBar1->isVisibleTo(w));
    for (int j = 1; j <= 100; ++j) ASSERT_LE(w->kdlo[j], w->kdhi[j]);
    EXPECT_GT(w->kdhi[100], 0);
    // The table: 101 rows, 8 columns.
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 101);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 0), "d");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 7, 0), "L(d) 97.5%");
    EXPECT_NEAR(num(gridcell(w->TMSFNCGrid1, 1, 100)), 20.707, 1e-9);
    // The graph: L(d) - d, the envelope as one filled polygon of 200 points.
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ylabeltext, "L(d)-d");
    const auto band = objects(*g, otype::Polygon);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0]->pointcount(), 200u);
    EXPECT_EQ(band[0]->tag, 1);
    EXPECT_TRUE(band[0]->transparent && band[0]->nostroke);
    // Without filled regions: two red lines.
    w->PaintBox1->grc()->filledpoly = false;
    w->columnsplot();
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Polyline), 3);
    w->curveCombo->setCurrentIndex(0);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "K(d)");

    // A new computation re-plots at once with the previous envelope; the new
    // one arrives with the finishing step.
    w->curveCombo->setCurrentIndex(2);
    const TarrayD previouslo = w->kdlo;
    w->compute();
    ASSERT_TRUE(w->processing);
    w->confCheck->setChecked(false);
    w->confCheck->setChecked(true);
    EXPECT_EQ(w->kdlo, previouslo);
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Polyline), 3);
    waitidle(w);
    EXPECT_NE(w->kdlo, previouslo);

    // A typed area: doubled K; text that is no number or not positive keeps it.
    const double A = w->A;
    for (const QString& text : {QString("abc"), QString("-5"), QString("0")}) {
        w->areaEdit->setText(text);
        w->compute();
        waitidle(w);
        EXPECT_DOUBLE_EQ(w->A, A) << text.toStdString();
    }
    w->areaEdit->setText(QString::number(2 * A, 'g', 17));
    w->compute();
    EXPECT_NEAR(w->kd[100] * exactA / A, 2 * 20.706548485193007, 1e-9);
    waitidle(w);

    // Points on one horizontal line: "Zero area", and the window keeps its points.
    points({1, 2, 3}, {5, 5, 5});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Zero area"}));
    EXPECT_EQ(w->N, 40);
    EXPECT_TRUE(w->close());
}

TEST_F(PointPatternWindow, RipleyRefusesValuesTooLargeToComputeWith) {
    // Points at +-1e308 make a rectangle whose sides overflow; a typed area
    // near the largest double makes K overflow (38 points packed into one
    // corner, whose pairs weigh up to 4, against two in the other corner).
    // Either is refused in the user's words, and the window keeps its
    // points and results: no cell ever shows a value that is not finite.
    std::vector<double> cx, cy;
    for (int i = 0; i < 38; ++i) {
        cx.push_back(0.01 * (i % 7));
        cy.push_back(0.01 * (i / 7));
    }
    cx.insert(cx.end(), {10, 9.9});
    cy.insert(cy.end(), {6, 5.9});
    points(cx, cy);
    auto* w = open<TripleyForm>();
    w->execute();
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const TarrayD kd = w->kd, lo = w->kdlo;
    const double A = w->A;
    const QString table = gridtotext(w->TMSFNCGrid1->model());
    points({1e308, -1e308, 0, 5}, {1, 2, 3, 4});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"The values are too large to compute with."}));
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->N, 40);
    EXPECT_DOUBLE_EQ(w->vec1[2], cx[1]);
    dialogs().clear();
    w->areaEdit->setText("1.79e308");
    w->compute();
    EXPECT_EQ(dialogs().texts(), QStringList({"The area is too large to compute with."}));
    EXPECT_FALSE(w->processing);
    EXPECT_DOUBLE_EQ(w->A, A);
    EXPECT_EQ(w->kd, kd);
    EXPECT_EQ(w->kdlo, lo);
    EXPECT_EQ(gridtotext(w->TMSFNCGrid1->model()), table);
    EXPECT_FALSE(table.contains("nan", Qt::CaseInsensitive) || table.contains("inf", Qt::CaseInsensitive));
    // A typed area that is no finite number keeps the previous one.
    dialogs().clear();
    w->areaEdit->setText("inf");
    w->compute();
    waitidle(w);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(w->A, A);
    EXPECT_TRUE(w->close());
}

TEST_F(PointPatternWindow, CorrelationLengthAndSpanningTreeTwins) {
    points(x40, y40);
    auto* c = open<TcorrlengthForm>();
    c->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(c->binsEdit->text(), "100");
    // The observed statistic comes with the random patterns' results.
    EXPECT_EQ(c->distLabel->text(), "-");
    EXPECT_EQ(c->expLabel->text(), "-");
    waitidle(c);
    EXPECT_NEAR(num(c->distLabel->text()), 4.359, 1e-9);
    EXPECT_EQ(c->TMSFNCGrid1->rowCount(), 101);
    EXPECT_EQ(gridcell(c->TMSFNCGrid1, 4, 0), "f(d) mean");
    const double p = num(c->pLabel->text());
    EXPECT_GE(p, 0.001);
    EXPECT_LE(p, 1.0);
    EXPECT_NEAR(c->csr_sbar, num(c->expLabel->text()), 0.01 * c->csr_sbar);
    for (int j = 1; j <= 100; ++j) ASSERT_LE(c->fdlo[j], c->fdhi[j]);
    // Bins "20" gives 20 rows and centres (j - 0.5) D / 40; "0" and text keep 20.
    c->binsEdit->setText("20");
    c->compute();
    waitidle(c);
    EXPECT_EQ(c->TMSFNCGrid1->rowCount(), 21);
    const double D = 11.21179735814022;
    EXPECT_NEAR(c->dist[20], 19.5 * D / 40, 1e-12);
    EXPECT_DOUBLE_EQ(c->fd[1], 4);  // pdist's first bin
    for (const char* text : {"0", "-3", "x"}) {
        c->binsEdit->setText(text);
        c->compute();
        waitidle(c);
        EXPECT_EQ(c->bins, 20) << text;
    }
    // Residual and expected mean: the zero line from the first to the last centre.
    c->residCheck->setChecked(true);
    c->meanCheck->setChecked(true);
    const auto lines = objects(*c->PaintBox1->grc(), otype::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0]->y1, 0);
    EXPECT_DOUBLE_EQ(lines[0]->x2, c->dist[20]);
    EXPECT_DOUBLE_EQ(c->PaintBox1->grc()->xscalestart, 0);

    auto* m = open<TmstForm>();
    m->execute();
    EXPECT_EQ(m->binsEdit->text(), "10");
    waitidle(m);
    EXPECT_NEAR(num(m->distLabel->text()), 0.7804, 1e-9);
    EXPECT_EQ(m->TMSFNCGrid1->rowCount(), 11);
    EXPECT_EQ(gridcell(m->TMSFNCGrid1, 1, 0), "m(d)");
    EXPECT_EQ(gridcell(m->TMSFNCGrid1, 2, 0), "m(d) 2.5%");
    EXPECT_DOUBLE_EQ(m->fd[6], 9);  // SciPy's spanning tree, bin 6
    m->close();
    c->close();
}

TEST_F(PointPatternWindow, SpanningTreeOfManyPointsStopsAndKeepsTheResultsShown) {
    points(x40, y40);
    auto* m = open<TmstForm>();
    m->execute();
    waitidle(m);
    const QString shown = m->distLabel->text() + m->expLabel->text() + m->pLabel->text();
    const TarrayD fd = m->fd;
    // Thousands of points: the tree of the pattern itself is computed with
    // the random ones, in the background, and Stop leaves the tree of the
    // forty points shown.
    std::vector<double> bx, by;
    for (int i = 0; i < 5000; ++i) {
        bx.push_back(std::fmod(i * 0.618033988749895, 1.0) * 100);
        by.push_back(std::fmod(i * 0.754877666246693, 1.0) * 100);
    }
    points(bx, by);
    m->execute();
    ASSERT_TRUE(m->processing);
    m->stopButton->click();
    waitidle(m);
    EXPECT_FALSE(m->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(m->distLabel->text() + m->expLabel->text() + m->pLabel->text(), shown);
    ASSERT_EQ(m->fd.length(), fd.length());
    for (std::size_t j = 1; j < fd.length(); ++j) EXPECT_EQ(m->fd[j], fd[j]) << j;
    m->close();
}

TEST_F(PointPatternWindow, TwoSimulationsAtOnceAndAStopWhenTheProgramEnds) {
    points(x40, y40);
    auto* r = open<TripleyForm>();
    auto* m = open<TmstForm>();
    r->execute();
    m->execute();
    EXPECT_TRUE(r->processing);
    EXPECT_TRUE(m->processing);
    waitidle(r);
    waitidle(m);
    EXPECT_GT(r->kdhi[100], 0);
    EXPECT_GT(m->csr_sbar, 0);

    // A long simulation: the program ends, the work stops at its next
    // pattern and the window closes with the rest.
    std::vector<double> bx, by;
    for (int i = 0; i < 1500; ++i) {
        bx.push_back(std::fmod(i * 0.618033988749895, 1.0) * 100);
        by.push_back(std::fmod(i * 0.754877666246693, 1.0) * 100);
    }
    points(bx, by);
    QPointer<TripleyForm> big = open<TripleyForm>();
    big->execute();
    ASSERT_TRUE(big->processing);
    form->dirtyflag = false;
    form->show();
    EXPECT_TRUE(form->close());
    // The close asked the simulation to stop: it ends, and its window no
    // longer holds the program open.
    EXPECT_TRUE(stoprequested());
    EXPECT_TRUE(waitcomputations(stelk::test::endwaitms));
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->close());
    QCoreApplication::processEvents();
    // Closed while its finishing step was on its way: gone, or idle and going.
    EXPECT_TRUE(!big || !big->processing);
    withdrawstop();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
}

TEST_F(PointPatternWindow, KernelDensityComputesOnlyOnCompute) {
    // A row with a missing coordinate comes first: names stay with their rows.
    std::vector<double> x = x40, y = y40;
    x.insert(x.begin(), NAN);
    y.insert(y.begin(), 1.0);
    points(x, y);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < x.size(); ++i) names.push_back("p" + std::to_string(i));
    rownames(names);
    auto* w = open<Tkerneldens2dForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_FALSE(w->computed);
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);
    EXPECT_NEAR(num(w->radiusEdit->text()), (9.97 - 0.09) / 20, 1e-9);
    w->dataCheck->setChecked(true);  // nothing to plot yet
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);

    // A refused radius changes nothing.
    for (const char* text : {"abc", "-1", "0"}) {
        dialogs().clear();
        w->radiusEdit->setText(text);
        w->computeButtonClick();
        EXPECT_EQ(dialogs().texts(), QStringList({"Invalid value for radius"})) << text;
        EXPECT_FALSE(w->processing);
        EXPECT_EQ(w->grid.length(), 0u);
    }
    dialogs().clear();
    w->radiusEdit->setText("1.3");
    w->rowNumberBox->setValue(10);
    w->columnNumberBox->setValue(12);
    w->computeButtonClick();
    EXPECT_TRUE(w->processing);
    waitidle(w);
    ASSERT_TRUE(w->computed);
    EXPECT_NEAR(w->grid[5][6], 1.1908281095801434, 1e-12);  // scikit-learn, as above
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 10);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 12);
    EXPECT_NEAR(num(gridcell(w->TMSFNCGrid1, 5, 4)), 1.19083, 1e-9);
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(count(*g, otype::Matrix), 1);
    EXPECT_EQ(g->colorscaletitle, "Density");
    EXPECT_DOUBLE_EQ(g->xscalestart, w->minx);
    // Labels come from each point's own row: the first point is row 2.
    const QStringList labels = texts(*g, otype::Txt);
    ASSERT_EQ(labels.size(), 40);
    EXPECT_EQ(labels[0], "p1");
    // Cropping paints the cells outside the hull white (missing), the scale stays.
    const double top = g->colorscalemax;
    w->cropCheck->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_DOUBLE_EQ(g->colorscalemax, top);
    const auto matrix = objects(*g, otype::Matrix);
    ASSERT_EQ(matrix.size(), 1u);
    EXPECT_EQ((*matrix[0]->matrix)[1][1], MISSING);
    w->contourCheck->setChecked(true);
    EXPECT_GT(count(*w->PaintBox1->grc(), otype::Polyline), 0);
    // A new execute waits for Compute again.
    w->execute();
    EXPECT_FALSE(w->computed);
    w->close();
}

TEST_F(PointPatternWindow, NearestNeighbourWindow) {
    points(x15, y15);
    auto* w = open<TneighbourForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QString report = w->TMSFNCHTMLText1->report();
    EXPECT_TRUE(report.startsWith("<b>Number of points:</b><ind x=\"130\">15<br><b>Area:</b><ind x=\"130\">67.035<br>"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("<b>Nearest neighbours analysis with wrap-around edge correction</b><br>"));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 16);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 0), "Direction");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "Distance");
    EXPECT_EQ(w->binsSpin->value(), histbins(w->result().nndists));
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->title, "Observed and expected nearest neighbour distances");
    EXPECT_EQ(count(*g, otype::Polyline), 1);
    // No edge correction: spatstat's distances and R.
    w->edgeCombo->setCurrentIndex(0);
    EXPECT_NEAR(w->result().R, 2.0456283507313509, 1e-12);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("with no edge correction"));
    // The table's rows are formatted as they come into view: each shows its
    // own point's distance, that of the choice now made.
    for (int i = 1; i <= 15; ++i) EXPECT_NEAR(num(gridcell(w->TMSFNCGrid1, 1, i)), nndist15[i - 1], 1e-5) << i;
    // Bins redraw the histogram only.
    const QString before = w->TMSFNCHTMLText1->report();
    w->binsSpin->setValue(3);
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), before);
    // Points on a slanted line: "Zero area" for the hull, a result for the rectangle.
    points({1, 2, 3}, {1, 2, 3});
    auto* line = open<TneighbourForm>();
    line->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Zero area"}));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->TMSFNCHTMLText1->report(), "Computing ...");
    EXPECT_EQ(line->PaintBox1->grc(), nullptr);
    dialogs().clear();
    line->areaCombo->setCurrentIndex(1);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(line->TMSFNCHTMLText1->report().startsWith("<b>Number of points:</b><ind x=\"130\">3<br>"));
}

// The search for the nearest neighbours of a large pattern shows its
// progress and Stop ends it, leaving the previous result on view; the
// window then computes again as before.
TEST_F(PointPatternWindow, NearestNeighbourSearchStopsKeepingThePreviousResult) {
    constexpr int kPoints = 60000;
    std::mt19937 gen(11);
    std::normal_distribution<double> spread(0, 1);
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = 10.0 * (i % 4) + 0.01 * spread(gen);
        y[static_cast<std::size_t>(i)] = 10.0 * (i % 3) + 0.01 * spread(gen);
    }
    sheet().setRowCount(kPoints + 3);
    points(x, y);
    auto* w = open<TneighbourForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->result().N, kPoints);
    const double R = w->result().R;
    const QString report = w->TMSFNCHTMLText1->report();
    // Stop clicked once the bar shows a tenth of the search done.
    std::vector<int> stoppedat;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (w->processing && stoppedat.empty() && w->TMSFNCProgressBar1->value() >= 10) {
            stoppedat.push_back(w->TMSFNCProgressBar1->value());
            w->stopButton->click();
        }
    });
    watch.start(0);
    w->edgeCombo->setCurrentIndex(0);
    watch.stop();
    ASSERT_EQ(stoppedat.size(), 1u);
    EXPECT_LT(stoppedat.front(), 100);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->result().R, R);
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), report);
    EXPECT_TRUE(w->edgeCombo->isEnabled());
    // Not stopped, the next choice is computed.
    w->edgeCombo->setCurrentIndex(2);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("Donnelly"));
    EXPECT_NE(w->result().R, R);
    // A new selection whose search is stopped leaves the window with the
    // points of the results it shows: the next choice measures those.
    select(4, 5, kPoints - 1000);
    {
        stelk::test::StopWhenTheBarMoves stopper(w);
        w->execute();
        stopper.end();
        ASSERT_EQ(stopper.shown.size(), 1u);
    }
    EXPECT_EQ(w->result().N, kPoints);
    w->edgeCombo->setCurrentIndex(1);
    EXPECT_EQ(w->result().N, kPoints);
}

TEST_F(PointPatternWindow, RefusalsLeaveAnOpenWindowAsItWas) {
    // The 40 points in columns 4 and 5; beside them three selections that
    // every two-column window refuses.
    points(x40, y40);
    column(6, "one", cells({1, 2, 3}));
    column(7, "short", cells({1, 2, 3}));
    column(8, "long", cells({5, 6, 7, 8}));
    column(9, "a", cells({1, NAN, 3}));
    column(10, "b", cells({NAN, 6, NAN}));
    struct Refusal {
        int from, to, rows;
        QString message;
    };
    const Refusal refusals[] = {{6, 6, 3, "Two columns must be selected"},
                                {7, 8, 4, "Equal number of values in the two columns required"},
                                {9, 10, 3, "More than one value pair must be given"}};
    // What each window shows of its data: the points it holds and its results.
    auto table = [](QAbstractItemView* g) { return gridtotext(g->model()); };
    struct Window {
        const char* name;
        std::function<TanalysisForm*()> make;
        std::function<void(TanalysisForm*)> execute;
        std::function<QString(TanalysisForm*)> shown;
    };
    auto pattern = [&](auto* w) {
        return QString::number(w->N) + "|" + QString::number(w->vec1[w->N]) + "|" + table(w->TMSFNCGrid1);
    };
    const Window windows[] = {
        {"Ripley's K", [&] { return open<TripleyForm>(); }, [](TanalysisForm* w) { static_cast<TripleyForm*>(w)->execute(); },
         [&](TanalysisForm* w) { return pattern(static_cast<TripleyForm*>(w)); }},
        {"Correlation length", [&] { return open<TcorrlengthForm>(); },
         [](TanalysisForm* w) { static_cast<TcorrlengthForm*>(w)->execute(); },
         [&](TanalysisForm* w) {
             auto* c = static_cast<TcorrlengthForm*>(w);
             return pattern(c) + c->distLabel->text() + c->expLabel->text() + c->pLabel->text();
         }},
        {"Spanning tree", [&] { return open<TmstForm>(); }, [](TanalysisForm* w) { static_cast<TmstForm*>(w)->execute(); },
         [&](TanalysisForm* w) {
             auto* m = static_cast<TmstForm*>(w);
             return pattern(m) + m->distLabel->text() + m->expLabel->text() + m->pLabel->text();
         }},
        {"Kernel density", [&] { return open<Tkerneldens2dForm>(); },
         [](TanalysisForm* w) { static_cast<Tkerneldens2dForm*>(w)->execute(); },
         [&](TanalysisForm* w) {
             auto* k = static_cast<Tkerneldens2dForm*>(w);
             return pattern(k) + k->radiusEdit->text();
         }},
        {"Nearest neighbours", [&] { return open<TneighbourForm>(); },
         [](TanalysisForm* w) { static_cast<TneighbourForm*>(w)->execute(); },
         [&](TanalysisForm* w) {
             auto* n = static_cast<TneighbourForm*>(w);
             return n->TMSFNCHTMLText1->report() + table(n->TMSFNCGrid1);
         }},
        {"Spherical", [&] { return open<TsphericalForm>(); },
         [](TanalysisForm* w) { static_cast<TsphericalForm*>(w)->execute(); },
         [&](TanalysisForm* w) {
             auto* s = static_cast<TsphericalForm*>(w);
             return QString::number(s->nData) + "|" + s->meanLabel->text() + "|" + s->sLabel->text();
         }},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.name);
        select(4, 5, 40);
        TanalysisForm* w = win.make();
        win.execute(w);
        // The kernel density map has results only after Compute.
        if (auto* k = qobject_cast<Tkerneldens2dForm*>(w)) k->computeButtonClick();
        waitidle(w);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        const QString before = win.shown(w);
        for (const Refusal& r : refusals) {
            dialogs().clear();
            select(r.from, r.to, r.rows);
            win.execute(w);
            EXPECT_EQ(dialogs().texts(), QStringList({r.message}));
            EXPECT_FALSE(w->processing);
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(win.shown(w) == before) << r.message.toStdString();
        }
        dialogs().clear();
        w->close();
    }
}

// The windows whose statistic sums over every pair of points, again for
// hundreds of random patterns, refuse one point more than their limit at
// once, naming both, and keep what they showed: 200,000 points held the
// interface for minutes.
TEST_F(PointPatternWindow, PairStatisticsRefuseTooManyPointsAtOnce) {
    const int many = TpointpatternForm::mostpairpoints + 1;
    std::vector<double> mx, my;
    for (int i = 0; i < many; ++i) {
        mx.push_back(i % 97);
        my.push_back(i / 97);
    }
    sheet().setSize(std::max(sheet().colCount(), 10), many + 4);
    column(6, "mx", cells(mx));
    column(7, "my", cells(my));
    const QString refusal = QString("%1 points are too many to compute with: select at most %2 points")
                                .arg(many)
                                .arg(TpointpatternForm::mostpairpoints);
    EXPECT_EQ(refusal, "10001 points are too many to compute with: select at most 10000 points");
    auto check = [&](auto* w) {
        points(x40, y40);
        w->execute();
        waitidle(w);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        const QString table = gridtotext(w->TMSFNCGrid1->model());
        select(6, 7, many);
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({refusal}));
        EXPECT_FALSE(w->processing);
        EXPECT_EQ(w->N, 40);
        EXPECT_EQ(gridtotext(w->TMSFNCGrid1->model()), table);
        dialogs().clear();
        EXPECT_TRUE(w->close());
    };
    {
        SCOPED_TRACE("Ripley's K");
        check(open<TripleyForm>());
    }
    {
        SCOPED_TRACE("Correlation length");
        check(open<TcorrlengthForm>());
    }
    {
        SCOPED_TRACE("Spanning tree");
        check(open<TmstForm>());
    }
}

TEST_F(PointPatternWindow, PointsTooFarApartAreRefusedAndHugeAnglesAreNot) {
    // 1e308 and -1e308 lie 2e308 apart, beyond the range of doubles: the
    // distance windows refuse them; on a stereonet they are directions.
    const std::vector<double> x = {1e308, -1e308, 0, 5}, y = {0, 0, 1, 2};
    struct Window {
        const char* name;
        std::function<TanalysisForm*()> open;
    };
    auto run = [&](auto* w) {
        w->execute();
        return static_cast<TanalysisForm*>(w);
    };
    const Window windows[] = {
        {"Ripley's K", [&] { return run(open<TripleyForm>()); }},
        {"Correlation length", [&] { return run(open<TcorrlengthForm>()); }},
        {"Spanning tree", [&] { return run(open<TmstForm>()); }},
        {"Kernel density", [&] { return run(open<Tkerneldens2dForm>()); }},
        {"Nearest neighbours", [&] { return run(open<TneighbourForm>()); }},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.name);
        SetUp();
        points(x, y);
        TanalysisForm* w = win.open();
        EXPECT_EQ(dialogs().texts(), QStringList({"The values are too large to compute with."}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->processing);
        w->close();
    }
    SetUp();
    points({1e308, -1e308, 30, 200}, {30, 45, 60, 10});
    auto* s = open<TsphericalForm>();
    s->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(s->isVisible());
    for (const QString& text : {s->meanLabel->text(), s->sLabel->text(), s->ssLabel->text(), s->pLabel->text()}) {
        EXPECT_FALSE(text.contains("nan", Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains("inf", Qt::CaseInsensitive)) << text.toStdString();
    }
    s->close();
}
