#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "messagerecorder.h"
#include "numlib/linefit.h"

using namespace stelk;
using stelk::testing::matrixOf;

namespace {

const TarrayD lx = TarrayD::fromValues({1, 2, 3, 4, 5, 6, 7});
const TarrayD ly = TarrayD::fromValues({2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8});
const TarrayD lsig = TarrayD::fromValues({0.1, 0.2, 0.1, 0.3, 0.2, 0.1, 0.2});

struct LineResult {
    double a = -9, b = -9, siga = -9, sigb = -9, chi2 = -9, q = -9;
    bool err = false;
};

LineResult fit(const TarrayD& x, const TarrayD& y, bool usesig, bool origin, const TarrayD& sig = lsig) {
    LineResult r;
    fitline(x, y, static_cast<std::int32_t>(x.count()), sig, usesig, r.a, r.b, r.siga, r.sigb, r.chi2, r.q, origin,
            r.err);
    return r;
}

}  // namespace

TEST(Fitline, AgainstReferenceFits) {
    struct {
        const char* name;
        bool usesig, origin;
        LineResult expected;
    } cases[] = {
        // scipy.stats.linregress(x, y): intercept, slope, intercept_stderr, stderr; chi2 = RSS
        {"ordinary", false, false,
         {0.07142857142857117, 1.9857142857142858, 0.16162440712835602, 0.03614031611621056, 0.1828571428571424, 1}},
        // R: summary(lm(y ~ 0 + x)); the slope error used to come out smaller
        // by the uncentred correlation (0.01503... times 0.99992).
        {"through origin", false, true, {0, 1.9999999999999998, 0, 0.015039630187955896, 0.18999999999999845, 1}},
        // numpy: inv(X^T W X) with W = diag(1/sig^2); q = scipy.stats.chi2.sf(chi2, 5)
        {"weighted", true, false,
         {0.11267276206676247, 1.9994790559217526, 0.10148797284795666, 0.024312796139777562, 6.204576865830253,
          0.28681864957484793}},
        // sum(x y/sig^2)/sum(x^2/sig^2), error 1/sqrt(sum(x^2/sig^2)) (it used to be 0)
        {"weighted through origin", true, true,
         {0, 2.0228323699421966, 0, 0.012191697571624393, 7.437138728323701, 0.19010601353984014}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineResult r = fit(lx, ly, c.usesig, c.origin);
        EXPECT_FALSE(r.err);
        EXPECT_NEAR(r.a, c.expected.a, 1e-12);
        EXPECT_NEAR(r.b, c.expected.b, 1e-12);
        EXPECT_NEAR(r.siga, c.expected.siga, 1e-12);
        EXPECT_NEAR(r.sigb, c.expected.sigb, 1e-12);
        EXPECT_NEAR(r.chi2, c.expected.chi2, 1e-10);
        // The weighted through-origin q keeps k - 2 degrees of freedom.
        // (q inherits the accuracy of gammq, about 1e-7.)
        if (!(c.usesig && c.origin)) {
            EXPECT_NEAR(r.q, c.expected.q, 1e-7);
        }
    }
}

TEST(Fitline, ExactLineMissingPairsAndEqualX) {
    const LineResult exact = fit(TarrayD::fromValues({1, 2, 3}), TarrayD::fromValues({2, 4, 6}), false, false);
    EXPECT_EQ(exact.b, 2);
    EXPECT_EQ(exact.a, 0);
    EXPECT_EQ(exact.chi2, 0);
    EXPECT_EQ(exact.q, 1);
    EXPECT_EQ(exact.siga, 0);
    EXPECT_EQ(exact.sigb, 0);

    // A pair with a missing member is left out, also from k in the divisors.
    TarrayD x = lx, y = ly;
    x.setlength(9);
    y.setlength(9);
    x[8] = 100;
    y[8] = MISSING;
    const LineResult withMissing = fit(x, y, false, false);
    const LineResult plain = fit(lx, ly, false, false);
    EXPECT_EQ(withMissing.b, plain.b);
    EXPECT_EQ(withMissing.sigb, plain.sigb);
    EXPECT_EQ(withMissing.siga, plain.siga);

    // Equal x (0.1 does not round back to itself through the mean).
    for (bool usesig : {false, true}) {
        const LineResult r =
            fit(TarrayD::fromValues({0.1, 0.1, 0.1}), TarrayD::fromValues({1, 2, 3}), usesig, false,
                TarrayD::fromValues({1, 1, 1}));
        EXPECT_TRUE(r.err);
        EXPECT_EQ(r.b, 0);
    }
    const LineResult none = fit(TarrayD::fromValues({MISSING, 2}), TarrayD::fromValues({1, MISSING}), false, false);
    EXPECT_TRUE(none.err);

    // A constant y lies on a flat line exactly, weighted or not, however
    // its x round about their mean (the slope was 2e-16, drawn as a fall
    // on a graph scaled to the fitted values).
    const TarrayD xs = TarrayD::fromValues({3, 5, 4, 8, 6, 7, 2, 9, 1, 5, 6, 3});
    const TarrayD sigs = TarrayD::fromValues({0.1, 0.2, 0.1, 0.3, 0.2, 0.1, 0.2, 0.3, 0.1, 0.2, 0.3, 0.1});
    // 0.1 and 0.7 have means that do not come out exact.
    for (const double c : {4.0, 1e6, -2.5, 0.1, 0.7})
        for (bool usesig : {false, true}) {
            const std::vector<double> ys(12, c);
            const LineResult r = fit(xs, TarrayD::fromRange(ys.begin(), ys.end()), usesig, false, sigs);
            EXPECT_FALSE(r.err);
            EXPECT_EQ(r.b, 0) << c << " " << usesig;
            EXPECT_EQ(r.a, c) << c << " " << usesig;
            EXPECT_EQ(r.chi2, 0) << c << " " << usesig;
            // Given errors set the slope's error; without them the scatter.
            if (!usesig) {
                EXPECT_EQ(r.sigb, 0) << c;
            }
        }
}

TEST(Varimax, AgainstReferenceRotation) {
    // R: varimax(L, normalize = TRUE, eps = 1e-12)$loadings, columns up to sign.
    const TarrayDD l3 = matrixOf({{0.8, 0.3, 0.1},
                                  {0.7, 0.35, -0.2},
                                  {0.75, 0.2, 0.15},
                                  {0.3, 0.8, 0.05},
                                  {0.2, 0.75, 0.3},
                                  {0.25, 0.7, -0.1}});
    const TarrayDD r3 = matrixOf({{0.805666520291151, 0.295433239689492, -0.0601719117904721},
                                  {0.669794740840879, 0.285394744752664, -0.3498926189696795},
                                  {0.762310967053485, 0.208947464570455, 0.0149313950975428},
                                  {0.302373210501460, 0.786149632255706, -0.1517866834582589},
                                  {0.233645830819693, 0.790619302582246, 0.1132728746211474},
                                  {0.234668872351729, 0.658801607196225, -0.2709445749684590}});
    // Two factors turned by 30 degrees away from their varimax position:
    // R: L %*% matrix(c(cos(t), sin(t), -sin(t), cos(t)), 2), t = pi/6, and
    // varimax() of that. One pair rotation reaches the optimum.
    const TarrayDD l2 = matrixOf({{0.84282032302755105, -0.14019237886466834},
                                  {0.78121778264910702, -0.04689110867544638},
                                  {0.74951905283832898, -0.20179491924311219},
                                  {0.65980762113533165, 0.54282032302755101},
                                  {0.54820508075688767, 0.54951905283832903},
                                  {0.56650635094610957, 0.48121778264910708}});
    const TarrayDD r2 = matrixOf({{0.804096478282329, 0.288840533190818},
                                  {0.704801809225194, 0.340226997331037},
                                  {0.752710014142110, 0.189545864133683},
                                  {0.311101392219956, 0.795748656146402},
                                  {0.210415419473500, 0.747144799384825},
                                  {0.259714928079737, 0.696453987089267}});
    struct {
        TarrayDD loadings, expected;
        double tol;
    } cases[] = {{l3, r3, 0.01}, {l2, r2, 1e-6}};
    for (auto& c : cases) {
        const int nfac = static_cast<int>(c.loadings.cols()), nvar = 6;
        TarrayDD l = c.loadings, rot;
        TarrayD comm;
        varimax(nfac, nvar, 0, l, rot, comm);
        // The rotation stops once no pair would turn by more than about a
        // degree, so with three factors it agrees with a fully converged
        // rotation to about 1e-2.
        for (int j = 1; j <= nfac; ++j) {
            const double s = (l[1][j] < 0) == (c.expected[1][j] < 0) ? 1 : -1;
            for (int i = 1; i <= nvar; ++i) EXPECT_NEAR(s * l[i][j], c.expected[i][j], c.tol) << i << "," << j;
        }
        for (int i = 1; i <= nvar; ++i) {
            double h2 = 0, r = 0;
            for (int j = 1; j <= nfac; ++j) h2 += c.loadings[i][j] * c.loadings[i][j];
            EXPECT_NEAR(comm[i], h2, 1e-12);
            for (int j = 1; j <= nfac; ++j) r += l[i][j] * l[i][j];
            EXPECT_NEAR(r, h2, 1e-12);
            // loadings = original loadings times the rotation
            for (int j = 1; j <= nfac; ++j) {
                double lr = 0;
                for (int k = 1; k <= nfac; ++k) lr += c.loadings[i][k] * rot[k][j];
                EXPECT_NEAR(l[i][j], lr, 1e-12);
            }
        }
        for (int j = 1; j <= nfac; ++j)
            for (int k = 1; k <= nfac; ++k) {
                double p = 0;
                for (int i = 1; i <= nfac; ++i) p += rot[i][j] * rot[i][k];
                EXPECT_NEAR(p, j == k ? 1.0 : 0.0, 1e-12);
            }
    }
}

TEST(Varimax, OneFactorAndZeroRow) {
    TarrayDD l = matrixOf({{0.5}, {-0.7}, {0}}), rot;
    TarrayD comm;
    varimax(1, 3, 0, l, rot, comm);
    EXPECT_EQ(l, matrixOf({{0.5}, {-0.7}, {0}}));
    EXPECT_EQ(rot[1][1], 1);
    EXPECT_DOUBLE_EQ(comm[2], 0.49);
    // A variable without loadings stays zero instead of turning into 0/0.
    TarrayDD z = matrixOf({{0.8, 0.3}, {0, 0}, {0.3, 0.8}});
    varimax(2, 3, 0, z, rot, comm);
    EXPECT_EQ(z[2][1], 0);
    EXPECT_EQ(z[2][2], 0);
    EXPECT_EQ(comm[2], 0);
}

TEST(Convexhull, SquareCentreMissingAndDuplicates) {
    const TarrayD x = TarrayD::fromValues({0.5, 1, MISSING, 1, 0, 0, 1, 0.5});
    const TarrayD y = TarrayD::fromValues({0.5, 0, 3, 1, 1, 0, 0, MISSING});
    TarrayD hx, hy;
    convexhull(x, y, hx, hy);
    EXPECT_EQ(hx, TarrayD::fromValues({1, 1, 0, 0}));  // start: lowest y, first collected
    EXPECT_EQ(hy, TarrayD::fromValues({0, 1, 1, 0}));
}

TEST(Convexhull, CollinearPointsFollowInputOrder) {
    struct {
        TarrayD x, y, hx, hy;
    } cases[] = {
        {TarrayD::fromValues({0, 2, 1, 2, 0}), TarrayD::fromValues({0, 0, 0, 2, 2}), TarrayD::fromValues({0, 2, 2, 0}),
         TarrayD::fromValues({0, 0, 2, 2})},
        {TarrayD::fromValues({0, 1, 2, 2, 0}), TarrayD::fromValues({0, 0, 0, 2, 2}),
         TarrayD::fromValues({0, 1, 2, 2, 0}), TarrayD::fromValues({0, 0, 0, 2, 2})},
    };
    for (auto& c : cases) {
        TarrayD hx, hy;
        convexhull(c.x, c.y, hx, hy);
        EXPECT_EQ(hx, c.hx);
        EXPECT_EQ(hy, c.hy);
    }
    TarrayD hx, hy;
    convexhull(TarrayD::fromValues({MISSING}), TarrayD::fromValues({1}), hx, hy);
    EXPECT_EQ(hx.length(), 1u);
}

TEST(Convexhull, PointsOnOneLineKeepBothEnds) {
    // Regression: on a line every candidate is acceptable and the walk went
    // back to the start from the middle point, losing the far end. The hull
    // of collinear points is the segment between the extreme two.
    // shapely: MultiPoint(points).convex_hull (the non-finite point left out)
    // -> LINESTRING (0 0, 2 2), (0 5, 3 5), (2 -3, 0 1).
    struct {
        TarrayD x, y, hx, hy;
    } cases[] = {
        {TarrayD::fromValues({0, 1, 2}), TarrayD::fromValues({0, 1, 2}), TarrayD::fromValues({0, 2}),
         TarrayD::fromValues({0, 2})},
        {TarrayD::fromValues({2, 1, 3, INFINITY, 0}), TarrayD::fromValues({5, 5, 5, 5, 5}),
         TarrayD::fromValues({3, 0}), TarrayD::fromValues({5, 5})},  // lower end first, else first collected
        {TarrayD::fromValues({1, 0, 2}), TarrayD::fromValues({-1, 1, -3}), TarrayD::fromValues({2, 0}),
         TarrayD::fromValues({-3, 1})},
    };
    for (auto& c : cases) {
        TarrayD hx, hy;
        convexhull(c.x, c.y, hx, hy);
        EXPECT_EQ(hx, c.hx);
        EXPECT_EQ(hy, c.hy);
    }
}

TEST(Convexhull, RandomPointsAgainstReference) {
    const double pts[][2] = {{0.856, 2.368}, {8.013, 5.822}, {0.941, 4.331}, {4.791, 1.597}, {7.346, 1.137},
                             {3.912, 5.167}, {4.306, 5.868}, {7.378, 9.563}, {2.842, 6.485}, {6.962, 2.927},
                             {0.015, 9.735}, {2.984, 3.14},  {8.917, 5.852}, {4.713, 7.733}, {0.303, 7.07},
                             {3.742, 0.909}, {6.605, 9.315}, {2.072, 6.301}, {2.982, 7.418}, {7.222, 2.187},
                             {8.299, 6.577}, {6.828, 8.201}, {4.286, 7.587}, {8.785, 1.023}, {8.498, 3.939}};
    TarrayD x(26), y(26);
    for (int i = 0; i < 25; ++i) {
        x[i + 1] = pts[i][0];
        y[i + 1] = pts[i][1];
    }
    TarrayD hx, hy;
    convexhull(x, y, hx, hy);
    // scipy.spatial.ConvexHull(pts).vertices (counter-clockwise), rotated to start at the lowest point.
    EXPECT_EQ(hx, TarrayD::fromValues({3.742, 8.785, 8.917, 7.378, 0.015, 0.303, 0.856}));
    EXPECT_EQ(hy, TarrayD::fromValues({0.909, 1.023, 5.852, 9.563, 9.735, 7.07, 2.368}));
}

namespace {

// The hull as documented, by wrapping each point round every other: from
// the lowest point (the first collected of equal ones) the first collected
// point that leaves every other on its left or on the line, and so on
// round. Slow, but plainly what the contract says.
void wrappedhull(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& hx,
                 std::vector<double>& hy) {
    std::vector<double> px, py;
    for (std::size_t i = 0; i < x.size(); ++i) {
        bool seen = false;
        for (std::size_t k = 0; k < px.size() && !seen; ++k) seen = px[k] == x[i] && py[k] == y[i];
        if (!seen) {
            px.push_back(x[i]);
            py.push_back(y[i]);
        }
    }
    const std::size_t L = px.size();
    std::size_t start = 0;
    for (std::size_t i = 1; i < L; ++i)
        if (py[i] < py[start]) start = i;
    std::vector<std::size_t> hull{start};
    for (std::size_t p = start, step = 0; step < L; ++step) {
        std::size_t accepted = L;
        for (std::size_t q = 0; q < L && accepted == L; ++q) {
            if (q == p) continue;
            bool ok = true;
            for (std::size_t r = 0; r < L && ok; ++r)
                if (r != p && r != q) ok = (px[q] - px[p]) * (py[r] - py[p]) - (py[q] - py[p]) * (px[r] - px[p]) >= 0;
            if (ok) accepted = q;
        }
        if (accepted == L || accepted == start) break;
        hull.push_back(accepted);
        p = accepted;
    }
    hx.clear();
    hy.clear();
    for (const std::size_t k : hull) {
        hx.push_back(px[k]);
        hy.push_back(py[k]);
    }
}

}  // namespace

// Points of a small integer lattice lie many to an edge and many at one
// place: every pattern gives the hull that wrapping finds, vertex for
// vertex and in its order.
TEST(Convexhull, LatticePatternsAsWrappingFindsThem) {
    std::mt19937 gen(5);
    for (int pattern = 0; pattern < 300; ++pattern) {
        const int n = 3 + pattern % 40;
        const int side = 2 + pattern % 6;
        std::uniform_int_distribution<int> at(0, side);
        std::vector<double> x, y;
        TarrayD tx(static_cast<std::size_t>(n) + 1), ty(static_cast<std::size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) {
            x.push_back(at(gen));
            y.push_back(at(gen));
            tx[i] = x.back();
            ty[i] = y.back();
        }
        // Wrapping loses the far end of a line of points (their hull has its
        // own rule): such patterns are left out.
        bool line = true;
        for (int i = 1; i < n && line; ++i)
            for (int j = i + 1; j < n && line; ++j)
                line = (x[i] - x[0]) * (y[j] - y[0]) - (y[i] - y[0]) * (x[j] - x[0]) == 0;
        if (line) continue;
        std::vector<double> wx, wy;
        wrappedhull(x, y, wx, wy);
        TarrayD hx, hy;
        convexhull(tx, ty, hx, hy);
        SCOPED_TRACE("pattern " + std::to_string(pattern));
        ASSERT_EQ(hx.count(), wx.size());
        for (std::size_t k = 0; k < wx.size(); ++k) {
            EXPECT_EQ(hx[k + 1], wx[k]) << k;
            EXPECT_EQ(hy[k + 1], wy[k]) << k;
        }
    }
}
