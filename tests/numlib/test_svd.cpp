/*
 * Tests the singular value decomposition A = U W V^T, its extended twin and the least-squares
 * solvers built on it. svd overwrites the matrix it is given with U and fills w and v, so each
 * test passes a copy or a matrix it can spare. The values come out in no promised order, and
 * eigsortshell puts them in descending order, moving the columns of U and V along, before they are
 * compared with sorted references. Other tests cover failure, cancelling, extreme scales and tall
 * matrices.
 */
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

// values holds one entry for each column of a, padded with zeros where the rank is smaller than
// the number of columns.
struct SvdCase {
    const char* name;
    TarrayDD a;
    std::vector<double> values;  // descending
};

// numpy.linalg.svd(A, compute_uv=False)
std::vector<SvdCase> svdCases() {
    // A 3x5 matrix has at most three nonzero values, so two zeros follow. In the last case row 2
    // is twice row 1 and row 4 is row 1 minus row 3, which leaves rank 2 and one zero.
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
        // The copy keeps c.a for the reconstruction below. Indices start at 1, so v and w need n +
        // 1 slots a side.
        TarrayDD u = c.a, v(n + 1, n + 1);
        TarrayD w(n + 1);
        std::int32_t err = 0;
        svd(u, m, n, w, v, err, {}, false);
        EXPECT_EQ(err, 0);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) {
                double s = 0;
                // v holds V itself, not its transpose, so the row index j of v runs along the
                // columns of A.
                for (int k = 1; k <= n; ++k) s += u[i][k] * w[k] * v[j][k];
                EXPECT_NEAR(s, c.a[i][j], 1e-13) << "U W V^T at " << i << "," << j;
            }
        for (int k = 1; k <= n; ++k)
            for (int l = 1; l <= n; ++l) {
                double vv = 0, uu = 0;
                for (int j = 1; j <= n; ++j) vv += v[j][k] * v[j][l];
                for (int i = 1; i <= m; ++i) uu += u[i][k] * u[i][l];
                EXPECT_NEAR(vv, k == l ? 1.0 : 0.0, 1e-13);
                // Columns of U are checked only where both values are nonzero. With m < n they
                // cannot all be orthonormal: five columns of length 3 have at most three
                // independent directions. V is square and is checked in full.
                if (w[k] > 1e-12 && w[l] > 1e-12) {
                    EXPECT_NEAR(uu, k == l ? 1.0 : 0.0, 1e-13);
                }
            }
        // This must come after the checks above only in the sense that it reorders u, v and w
        // together; the product U W V^T stays the same, while the reference values need descending
        // order.
        eigsortshell(u, v, w, m, n);
        for (int k = 1; k <= n; ++k) {
            EXPECT_GE(w[k], 0);
            EXPECT_NEAR(w[k], c.values[k - 1], 1e-13);
        }
    }
}

TEST(Svd, OneByOneAndDiagonal) {
    // Singular values are never negative, so the sign of the entry moves into the vectors: -3
    // comes back as u * w * v = -1 * 3 * 1. The exact comparisons also pin down which vector
    // carries the sign.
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
    // svd leaves the values unsorted here, 3 before 5. The entry -5 is recovered as -1 * 5 * 1
    // from the second columns; the sort below then gives 5, 3.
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
    // Starting from 7 shows that success does not write err. A caller must therefore set it to 0
    // before the call if it wants to read 0 as success.
    std::int32_t err = 7, erre = 7;
    svd(a, 4, 3, w, v, err, {}, false);
    svde(ae, 4, 3, we, ve, erre, false);
    EXPECT_EQ(err, 7);
    EXPECT_EQ(erre, 7);
    // No tolerance: both versions must take the same steps and end with equal elements.
    EXPECT_EQ(a, ae);
    EXPECT_EQ(v, ve);
    EXPECT_EQ(w, we);
}

TEST(Svd, NotANumberFailsAndCancelStopsQuietly) {
    // quiet suppresses only the message; err becomes 1 either way, so a quiet caller has to look
    // at err.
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
    // The callback returns true to go on. Its fifth call finds five fractions stored and returns
    // false, and the count of exactly 5 below shows that it is not called again after that.
    svd(a, 4, 3, w, v, err, [&](double f) {
        fractions.push_back(f);
        return fractions.size() < 5;
    }, false);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(fractions.size(), 5u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // quiet is false here, yet no message appears: cancelling sets err to 1 just as failure does,
    // but is not reported to the user as one.
    EXPECT_TRUE(rec.messages.empty());
}

TEST(Svdsolve, LeastSquaresAndZeroSingularValues) {
    // u starts as the 4x3 matrix and becomes U, which svdsolve needs together with w and v. Four
    // equations in three unknowns have in general no exact solution, so x is the least-squares
    // one.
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

    // A zero singular value contributes nothing instead of being divided by. With all of them zero
    // the solution is zero, and it replaces the one left in x from above.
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
            // Both sides are scaled to the largest entry before comparing, since an absolute
            // tolerance means nothing at 1e250: 3e249, for example, becomes 0.15.
            EXPECT_NEAR(s / 2e250, a[i][j] / 2e250, 1e-13) << i << "," << j;
        }
    for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) {
            double vv = 0;
            for (int j = 1; j <= n; ++j) vv += v[j][k] * v[j][l];
            EXPECT_NEAR(vv, k == l ? 1.0 : 0.0, 1e-12);
        }
}

// A matrix more than twice as tall as wide (reduced to a triangle first):
// values and both sets of vectors, each vector up to its sign.
TEST(Svd, TallMatrixMatchesReferenceVectors) {
    const TarrayDD a0 = matrixOf({{3, -1, 4, 1}, {5, 9, -2, 6}, {5, 3, 5, -8}, {9, 7, 9, 3}, {2, -3, 8, 4},
                                  {6, 2, 6, 4}, {-3, 3, 8, 3}, {2, 7, 9, 5}, {0, 2, 8, -8}});
    // numpy.linalg.svd(A, full_matrices=False): s, vt.T, u
    const double s[] = {24.974573037185788, 15.714898052872774, 11.888763981860892, 8.424367737800583};
    // Row j, column k is component j of the k-th vector, counted from 0 here but from 1 in v and
    // u.
    const double vref[4][4] = {{0.43202234378255266, -0.10940623753112572, 0.4879392349557118, -0.7505346578624786},
                               {0.44863916098355416, -0.25255913638336247, 0.5533342718792262, 0.6547961281384838},
                               {0.7495076612475136, 0.46591724801379575, -0.46639379979574597, 0.060300972186354995},
                               {0.22431643594682366, -0.8409311956526673, -0.4880710092464078, -0.06560145330313452}};
    const double uref[9][4] = {{0.16295673784858328, 0.060266265616617756, -0.12138879850280208, -0.3241546132928646},
                               {0.24203606812218026, -0.5598181455234607, 0.4562346577054041, 0.1930448967042635},
                               {0.2185837576641729, 0.4933106904290369, 0.4771141957282686, -0.11418879700890622},
                               {0.5784760948058996, -0.06885876342670222, 0.21894923608767042, -0.2166731903018379},
                               {0.25671927319179944, 0.0574281890058176, -0.5355946834164647, -0.38524620919616004},
                               {0.3557107495974973, -0.11007242851092883, -0.06025377266806986, -0.36729351890806017},
                               {0.26902806464076723, 0.04932171357318888, -0.42049605181514815, 0.5343541397635602},
                               {0.47535026635832567, -0.1271485929569675, -0.15045137358743074, 0.39138902372592477},
                               {0.2041599716952429, 0.6331361007299768, 0.10767193472061679, 0.27501312054520427}};
    TarrayDD u = a0, v(5, 5);
    TarrayD w(5);
    std::int32_t err = 0;
    svd(u, 9, 4, w, v, err, {}, false);
    ASSERT_EQ(err, 0);
    // The reference vectors are matched by column, so the columns must stand in descending order
    // of their values first.
    eigsortshell(u, v, w, 9, 4);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(w[k], s[k - 1], 1e-13 * s[0]);
        // Flipping a column of V together with the same column of U leaves the product unchanged,
        // so one sign, taken from the first component of V, must serve both. No first component in
        // vref is near zero, which keeps the choice clear of rounding.
        const double sign = v[1][k] * vref[0][k - 1] < 0 ? -1 : 1;
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(sign * v[j][k], vref[j - 1][k - 1], 1e-13) << "V row " << j;
        for (int i = 1; i <= 9; ++i) EXPECT_NEAR(sign * u[i][k], uref[i - 1][k - 1], 1e-13) << "U row " << i;
    }
}
