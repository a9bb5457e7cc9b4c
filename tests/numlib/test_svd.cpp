#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "messagerecorder.h"
#include "numlib/eigen.h"
#include "numlib/svd.h"

using namespace stelk;
using stelk::testing::matrixOf;
using stelk::testing::MessageRecorder;

namespace {

struct SvdCase {
    const char* name;
    TarrayDD a;
    std::vector<double> values;  // descending
};

// numpy.linalg.svd(A, compute_uv=False)
std::vector<SvdCase> svdCases() {
    return {
        {"4x3", matrixOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}, {1, 0, 1}}),
         {17.45089558463664, 0.9869391657365876, 0.7015656613921292}},
        {"3x5 (m < n)", matrixOf({{1, 2, 0, -1, 3}, {0, 1, 4, 2, 1}, {2, -1, 1, 0, 0}}),
         {4.854215886686333, 3.7432864345280046, 2.3290330170524958, 0, 0}},
        {"4x3 rank 2", matrixOf({{1, 2, 3}, {2, 4, 6}, {1, 1, 1}, {0, 1, 2}}),
         {8.783192030550243, 0.9249528390565099, 0}},
    };
}

}  // namespace

TEST(Svd, MatchesReferenceAndReconstructs) {
    for (const auto& c : svdCases()) {
        SCOPED_TRACE(c.name);
        const int m = static_cast<int>(c.a.rows()), n = static_cast<int>(c.a.cols());
        TarrayDD u = c.a, v(n + 1, n + 1);
        TarrayD w(n + 1);
        std::int32_t err = 0;
        svd(u, m, n, w, v, err, {}, false);
        EXPECT_EQ(err, 0);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) {
                double s = 0;
                for (int k = 1; k <= n; ++k) s += u[i][k] * w[k] * v[j][k];
                EXPECT_NEAR(s, c.a[i][j], 1e-13) << "U W V^T at " << i << "," << j;
            }
        for (int k = 1; k <= n; ++k)
            for (int l = 1; l <= n; ++l) {
                double vv = 0, uu = 0;
                for (int j = 1; j <= n; ++j) vv += v[j][k] * v[j][l];
                for (int i = 1; i <= m; ++i) uu += u[i][k] * u[i][l];
                EXPECT_NEAR(vv, k == l ? 1.0 : 0.0, 1e-13);
                if (w[k] > 1e-12 && w[l] > 1e-12) {
                    EXPECT_NEAR(uu, k == l ? 1.0 : 0.0, 1e-13);
                }
            }
        eigsortshell(u, v, w, m, n);
        for (int k = 1; k <= n; ++k) {
            EXPECT_GE(w[k], 0);
            EXPECT_NEAR(w[k], c.values[k - 1], 1e-13);
        }
    }
}

TEST(Svd, OneByOneAndDiagonal) {
    struct {
        double a, w, u, v;
    } cases[] = {{2, 2, -1, -1}, {-3, 3, -1, 1}, {0, 0, 1, 1}};
    for (auto c : cases) {
        TarrayDD a = matrixOf({{c.a}}), v(2, 2);
        TarrayD w(2);
        std::int32_t err = 0;
        svd(a, 1, 1, w, v, err, {}, false);
        EXPECT_EQ(w[1], c.w);
        EXPECT_EQ(a[1][1], c.u);
        EXPECT_EQ(v[1][1], c.v);
    }
    TarrayDD a = matrixOf({{3, 0}, {0, -5}}), v(3, 3);
    TarrayD w(3);
    std::int32_t err = 0;
    svd(a, 2, 2, w, v, err, {}, false);
    EXPECT_EQ(w, TarrayD::fromValues({3, 5}));
    EXPECT_EQ(a, matrixOf({{-1, 0}, {0, -1}}));
    EXPECT_EQ(v, matrixOf({{-1, 0}, {0, 1}}));
    eigsortshell(a, v, w, 2, 2);
    EXPECT_EQ(w, TarrayD::fromValues({5, 3}));
}

TEST(Svd, ExtendedTwinIsIdenticalAndErrKeepsCallerValue) {
    const TarrayDD a0 = svdCases()[0].a;
    TarrayDD a = a0, v(4, 4);
    TarrayEE ae = a0, ve(4, 4);
    TarrayD w(4);
    TarrayE we(4);
    std::int32_t err = 7, erre = 7;
    svd(a, 4, 3, w, v, err, {}, false);
    svde(ae, 4, 3, we, ve, erre, false);
    EXPECT_EQ(err, 7);
    EXPECT_EQ(erre, 7);
    EXPECT_EQ(a, ae);
    EXPECT_EQ(v, ve);
    EXPECT_EQ(w, we);
}

TEST(Svd, NotANumberFailsAndCancelStopsQuietly) {
    for (bool quiet : {false, true}) {
        MessageRecorder rec;
        TarrayDD a = matrixOf({{1, 2}, {3, std::nan("")}}), v(3, 3);
        TarrayD w(3);
        std::int32_t err = 0;
        svd(a, 2, 2, w, v, err, {}, quiet);
        EXPECT_EQ(err, 1);
        EXPECT_EQ(rec.messages.size(), quiet ? 0u : 1u);
        if (!quiet) {
            EXPECT_EQ(rec.messages[0], "SVD did not converge");
        }
    }
    MessageRecorder rec;
    TarrayDD a = svdCases()[0].a, v(4, 4);
    TarrayD w(4);
    std::int32_t err = 0;
    std::vector<double> fractions;
    svd(a, 4, 3, w, v, err, [&](double f) {
        fractions.push_back(f);
        return fractions.size() < 5;
    }, false);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(fractions.size(), 5u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_TRUE(rec.messages.empty());
}

TEST(Svdsolve, LeastSquaresAndZeroSingularValues) {
    TarrayDD u = svdCases()[0].a, v(4, 4);
    TarrayD w(4);
    std::int32_t err = 0;
    svd(u, 4, 3, w, v, err, {}, false);
    const TarrayD b = TarrayD::fromValues({1, 2, 3, 4});
    TarrayD x(4);
    svdsolve(u, w, v, 4, 3, 4, 3, b, x);
    // numpy.linalg.lstsq(A, [1, 2, 3, 4])
    const double expected[] = {1.3287671232876679, -3.7260273972602747, 2.404109589041099};
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(x[j], expected[j - 1], 1e-12);

    TarrayE xe(4);
    svdsolvee(u, w, v, 4, 3, 4, 3, b, xe);
    EXPECT_EQ(xe, x);

    TarrayD zero(4, 0.0);
    svdsolve(u, zero, v, 4, 3, 4, 3, b, x);
    EXPECT_EQ(x, TarrayD(4, 0.0));
}

TEST(Svd, ColumnsOfVeryDifferentSizesStayFinite) {
    // Columns near 1, 1e80 and 1e250: their products overflow where two of
    // them are multiplied unscaled; the decomposition stays finite, gives A
    // back and keeps V orthogonal.
    const TarrayDD a = matrixOf({{1, 2e80, 0},
                                 {0.5, -1e80, 3e249},
                                 {2, 3e80, -2e250},
                                 {-1, 1e80, 5e249},
                                 {0.25, -2e80, 1e250},
                                 {1.5, 4e80, 2e249}});
    const int m = 6, n = 3;
    TarrayDD u = a, v(n + 1, n + 1);
    TarrayD w(n + 1);
    std::int32_t err = 0;
    svd(u, m, n, w, v, err, {}, true);
    ASSERT_EQ(err, 0);
    for (int k = 1; k <= n; ++k) EXPECT_TRUE(std::isfinite(w[k])) << k;
    // U W V^T gives back every entry to rounding of the largest value.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) {
            double s = 0;
            for (int k = 1; k <= n; ++k) s += u[i][k] * w[k] * v[j][k];
            EXPECT_NEAR(s / 2e250, a[i][j] / 2e250, 1e-13) << i << "," << j;
        }
    for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) {
            double vv = 0;
            for (int j = 1; j <= n; ++j) vv += v[j][k] * v[j][l];
            EXPECT_NEAR(vv, k == l ? 1.0 : 0.0, 1e-12);
        }
}
