#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "messagerecorder.h"
#include "numlib/eigen.h"
#include "support/stopprobe.h"

using namespace stelk;
using stelk::test::Halt;
using stelk::test::StopProbe;
using stelk::testing::matrixOf;
using stelk::testing::MessageRecorder;

namespace {

struct EigenCase {
    const char* name;
    TarrayDD a;
    std::vector<double> values;  // descending
};

// numpy.linalg.eigvalsh(A)[::-1]
std::vector<EigenCase> eigenCases() {
    return {
        {"3x3", matrixOf({{4, 1, -2}, {1, 2, 0}, {-2, 0, 3}}), {5.732050807568877, 2.267949192431123, 1.0}},
        {"4x4",
         matrixOf({{10, -1, 2, 0}, {-1, 11, -1, 3}, {2, -1, 10, -1}, {0, 3, -1, 8}}),
         {14.073477752817412, 10.819060924370751, 8.143435247151782, 5.964026075660038}},
        {"5x5 tridiagonal",
         matrixOf({{2, -1, 0, 0, 0}, {-1, 2, -1, 0, 0}, {0, -1, 2, -1, 0}, {0, 0, -1, 2, -1}, {0, 0, 0, -1, 2}}),
         {3.7320508075688776, 3.0, 2.0, 1.0, 0.2679491924311222}},
        // numpy: constant 2s (points on y = x have such a covariance matrix)
        {"constant", matrixOf({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}), {6.0, 0.0, 0.0}},
        {"1x1", matrixOf({{-3.5}}), {-3.5}},
    };
}

// |A v_k - d_k v_k| and |V^T V - I| for the original matrix a.
void expectDecomposition(const TarrayDD& a, const TarrayD& d, const TarrayDD& v, int n, double tol) {
    for (int k = 1; k <= n; ++k) {
        for (int i = 1; i <= n; ++i) {
            double av = 0;
            for (int j = 1; j <= n; ++j) av += a[i][j] * v[j][k];
            EXPECT_NEAR(av, d[k] * v[i][k], tol) << "A v = d v, column " << k;
        }
        for (int l = 1; l <= n; ++l) {
            double vv = 0;
            for (int i = 1; i <= n; ++i) vv += v[i][k] * v[i][l];
            EXPECT_NEAR(vv, k == l ? 1.0 : 0.0, tol) << "orthonormal " << k << "," << l;
        }
    }
}

}  // namespace

TEST(Eigensym, MatchesReferenceAndReconstructs) {
    for (auto& c : eigenCases()) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.values.size());
        TarrayDD a = c.a, v(n + 1, n + 1);
        TarrayD d;
        std::int32_t iter = -1;
        eigensym(a, n, d, v, iter, false);
        EXPECT_EQ(iter, 0);
        ASSERT_EQ(d.length(), static_cast<std::size_t>(n + 1));
        expectDecomposition(c.a, d, v, n, 1e-13);
        // a is left holding the eigenvectors as rows.
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= n; ++k) EXPECT_EQ(a[k][i], v[i][k]);
        eigsort(d, v, n);
        for (int k = 1; k <= n; ++k) EXPECT_NEAR(d[k], c.values[k - 1], 1e-13);
    }
}

TEST(Eigensym, DiagonalKeepsOrderAndIdentity) {
    TarrayDD a = matrixOf({{1, 0, 0}, {0, 7, 0}, {0, 0, -2}}), v(4, 4);
    TarrayD d;
    std::int32_t iter = 5;
    eigensym(a, 3, d, v, iter, false);
    EXPECT_EQ(iter, 0);
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(d[2], 7);
    EXPECT_EQ(d[3], -2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(std::fabs(v[i][j]), i == j ? 1.0 : 0.0);
}

TEST(Eigensym, ReadsLowerTriangleOnly) {
    TarrayDD a = matrixOf({{4, 99, -50}, {1, 2, 7}, {-2, 0, 3}}), v(4, 4);
    TarrayD d;
    std::int32_t iter = 0;
    eigensym(a, 3, d, v, iter, false);
    eigsort(d, v, 3);
    EXPECT_NEAR(d[1], 5.732050807568877, 1e-13);
    EXPECT_NEAR(d[3], 1.0, 1e-13);
}

TEST(Eigensym, NotANumberFailsWithCounterAndMessage) {
    for (bool quiet : {false, true}) {
        MessageRecorder rec;
        TarrayDD a = matrixOf({{1, 2}, {2, std::numeric_limits<double>::quiet_NaN()}}), v(3, 3);
        TarrayD d;
        std::int32_t iter = 0;
        eigensym(a, 2, d, v, iter, quiet);
        EXPECT_EQ(iter, 100000);
        EXPECT_EQ(rec.messages, quiet ? std::vector<std::string>{}
                                       : std::vector<std::string>{"Eigenanalysis did not converge"});
    }
}

TEST(Eigensym, ValuesThatAreNotFiniteFailAtOnce) {
    // A larger matrix with one not-a-number or infinite entry, or entries
    // whose differences overflow: no eigenvalue can split off, and the
    // routine fails as after the last step (the counter at 100000) instead
    // of taking 100000 steps of not-a-number per eigenvalue.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e308};
    for (double x : bad) {
        SCOPED_TRACE(x);
        const int n = 120;
        TarrayDD a(n + 1, n + 1, 0.0), v(n + 1, n + 1);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) a[i][j] = a[j][i] = std::sin(i * 7.0 + j * 3.0);
        a[n / 2][n / 3] = a[n / 3][n / 2] = x;
        a[n][n] = -x;
        MessageRecorder rec;
        TarrayD d;
        std::int32_t iter = 0;
        eigensym(a, n, d, v, iter, true);
        EXPECT_EQ(iter, 100000);
        EXPECT_TRUE(rec.messages.empty());
    }
}

namespace {

// A dense symmetric n x n matrix.
TarrayDD wavematrix(int n) {
    TarrayDD a(n + 1, n + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) a[i][j] = a[j][i] = std::sin(i * 0.37 + j * j * 0.011) + (i == j ? 2 : 0);
    return a;
}

}  // namespace

TEST(Eigensym, ProgressChangesNothingAndRunsOnTheCallingThread) {
    // Over the threaded path (128 rows and more).
    const int n = 600;
    TarrayDD a = wavematrix(n), b = a, v(n + 1, n + 1), w(n + 1, n + 1);
    TarrayD d, e;
    std::int32_t iter = 0, iter2 = 0;
    eigensym(a, n, d, v, iter, true);
    std::vector<std::thread::id> callers;
    std::vector<double> shares;
    eigensym(b, n, e, w, iter2, true, [&](double share) {
        callers.push_back(std::this_thread::get_id());
        shares.push_back(share);
        return true;
    });
    EXPECT_EQ(iter2, 0);
    ASSERT_FALSE(callers.empty());
    for (std::thread::id t : callers) EXPECT_EQ(t, std::this_thread::get_id());
    for (double f : shares) EXPECT_TRUE(f >= 0 && f <= 1) << f;
    for (int k = 1; k <= n; ++k) ASSERT_EQ(d[k], e[k]) << k;
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= n; ++k) ASSERT_EQ(v[i][k], w[i][k]) << i << "," << k;
}

TEST(Eigensym, ProgressStopsTheReductionAndTheRotations) {
    // The reduction takes the first 40 % of the shares; a large matrix gives
    // the rotations time enough to be asked too (every 10 ms).
    struct Case {
        const char* name;
        double from;  // stop at the first call with this share or more
        bool throws;
    } cases[] = {{"reduction, answered", 0, false},
                 {"reduction, thrown", 0, true},
                 {"rotations, answered", 0.41, false},
                 {"rotations, thrown", 0.41, true}};
    const int n = 1000;
    const TarrayDD a = wavematrix(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarrayDD b = a, v(n + 1, n + 1);
        TarrayD d;
        std::int32_t iter = 0;
        StopProbe probe{c.from, c.throws};
        const auto progress = probe.callback();
        if (c.throws) {
            EXPECT_THROW(eigensym(b, n, d, v, iter, false, progress), Halt);
        } else {
            eigensym(b, n, d, v, iter, false, progress);
        }
        ASSERT_TRUE(probe.stopped) << "no call in that stage";
        EXPECT_EQ(probe.after, 0);
        if (!c.throws) {
            EXPECT_EQ(iter, -1);
        }
    }
}

TEST(Jacobieigen, ProgressWithinTheSweepsOfALargeMatrix) {
    // 300 rows: a sweep rotates far more than the few million elements
    // after which progress is told again, so the first calls come within
    // the first sweep, each telling more of it done (a sweep is 1/50), and
    // answering false ends the sweep there.
    const int n = 300;
    TarrayDD a = wavematrix(n), v(n + 1, n + 1);
    TarrayD d(n + 1);
    std::int32_t nrot = 0;
    std::vector<double> fractions;
    jacobieigen(a, n, d, v, nrot, [&](double f) {
        fractions.push_back(f);
        return fractions.size() < 3;
    });
    ASSERT_EQ(fractions.size(), 3u);
    EXPECT_GT(fractions[0], 0.0);
    EXPECT_LT(fractions[0], fractions[1]);
    EXPECT_LT(fractions[1], fractions[2]);
    EXPECT_LT(fractions[2], 1.0 / 50);
    EXPECT_GT(nrot, 0);
    EXPECT_LT(nrot, n * (n - 1) / 2);
}

TEST(Jacobieigen, MatchesReferenceIncludingFormerlyRefusedInputs) {
    // The 1 x 1 and the constant matrix used to be refused with a message
    // and outputs left unset; they are ordinary inputs.
    for (auto& c : eigenCases()) {
        SCOPED_TRACE(c.name);
        MessageRecorder rec;
        const int n = static_cast<int>(c.values.size());
        TarrayDD a = c.a, v(n + 1, n + 1);
        TarrayD d(n + 1);
        std::int32_t nrot = -1;
        jacobieigen(a, n, d, v, nrot);
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_GE(nrot, 0);
        expectDecomposition(c.a, d, v, n, 1e-8);
        eigsort(d, v, n);
        for (int k = 1; k <= n; ++k) EXPECT_NEAR(d[k], c.values[k - 1], 1e-8);
    }
}

TEST(Jacobieigen, ZeroAndDiagonalNeedNoRotation) {
    for (auto a0 : {matrixOf({{0, 0}, {0, 0}}), matrixOf({{3, 0}, {0, -1}})}) {
        MessageRecorder rec;
        TarrayDD a = a0, v(3, 3, 9.0);
        TarrayD d(3, 9.0);
        std::int32_t nrot = -1;
        jacobieigen(a, 2, d, v, nrot);
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_EQ(nrot, 0);
        EXPECT_EQ(d[1], a0[1][1]);
        EXPECT_EQ(d[2], a0[2][2]);
        EXPECT_EQ(v[1][1], 1);
        EXPECT_EQ(v[1][2], 0);
        EXPECT_EQ(v[2][1], 0);
        EXPECT_EQ(v[2][2], 1);
    }
}

TEST(Jacobieigen, ReadsUpperTriangleAndKeepsLower) {
    TarrayDD a = matrixOf({{4, 1, -2}, {50, 2, 0}, {-70, 9, 3}}), v(4, 4);
    TarrayD d(4);
    std::int32_t nrot = 0;
    jacobieigen(a, 3, d, v, nrot);
    eigsort(d, v, 3);
    EXPECT_NEAR(d[1], 5.732050807568877, 1e-8);
    EXPECT_NEAR(d[2], 2.267949192431123, 1e-8);
    EXPECT_EQ(a[2][1], 50);
    EXPECT_EQ(a[3][1], -70);
    EXPECT_EQ(a[1][1], 4);
}

TEST(Jacobieigen, FailuresAndCancel) {
    {
        MessageRecorder rec;
        TarrayDD a(1, 1), v(1, 1);
        TarrayD d(1);
        std::int32_t nrot = 77;
        jacobieigen(a, 0, d, v, nrot);
        EXPECT_EQ(nrot, 77);
        EXPECT_EQ(rec.messages, std::vector<std::string>{"Degenerate input matrix for eigenanalysis - aborting"});
    }
    {
        MessageRecorder rec;
        TarrayDD a = matrixOf({{1, std::nan("")}, {0, 2}}), v(3, 3);
        TarrayD d(3);
        std::int32_t nrot = 0;
        std::vector<double> fractions;
        jacobieigen(a, 2, d, v, nrot, [&](double f) {
            fractions.push_back(f);
            return true;
        });
        EXPECT_EQ(rec.messages, std::vector<std::string>{"Jacobi did not converge"});
        EXPECT_EQ(fractions.size(), 10u);  // every fifth of 50 sweeps
    }
    {
        MessageRecorder rec;
        TarrayDD a = matrixOf({{1, std::nan("")}, {0, 2}}), v(3, 3);
        TarrayD d(3);
        std::int32_t nrot = 0;
        int calls = 0;
        jacobieigen(a, 2, d, v, nrot, [&](double) { return ++calls < 2; });
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(rec.messages.empty());
    }
}

TEST(EigenSorts, SelectionSortTiesAndCompanion) {
    // Columns A, B, C marked by their first entry.
    TarrayD d = TarrayD::fromValues({5, 5, 3});
    TarrayDD v = matrixOf({{1, 2, 3}, {0, 0, 0}, {0, 0, 0}});
    TarrayDD w = matrixOf({{10, 20, 30}, {11, 21, 31}});
    eigsort2(d, v, w, 3, 2);
    EXPECT_EQ(d, TarrayD::fromValues({5, 5, 3}));
    EXPECT_EQ(v[1][1], 2);
    EXPECT_EQ(v[1][2], 1);
    EXPECT_EQ(v[1][3], 3);
    EXPECT_EQ(w[2][1], 21);
    EXPECT_EQ(w[2][2], 11);

    TarrayD e = TarrayD::fromValues({1, 4, 2});
    TarrayDD u = matrixOf({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    eigsort(e, u, 3);
    EXPECT_EQ(e, TarrayD::fromValues({4, 2, 1}));
    EXPECT_EQ(u[3][1], 2);
    EXPECT_EQ(u[3][2], 3);
    EXPECT_EQ(u[3][3], 1);
}

TEST(EigenSorts, ShellSortIsStableAndNormalisesSigns) {
    // u is 2 x 4, v 4 x 4; column k is marked by k in u's first row.
    TarrayD w = TarrayD::fromValues({1, 3, 3, 2});
    TarrayDD u = matrixOf({{1, 2, 3, 4}, {1, 1, 1, 1}});
    TarrayDD v = matrixOf({{1, -1, 1, 1}, {1, -1, 1, 1}, {1, -1, 1, 1}, {1, -1, 1, 1}});
    eigsortshell(u, v, w, 2, 4);
    EXPECT_EQ(w, TarrayD::fromValues({3, 3, 2, 1}));
    // Equal values keep their order (column 2 before column 3). Column 2's
    // pair has 4 negative entries of 6, more than (2 + 4) div 2, so it comes
    // out negated; the others keep their signs.
    EXPECT_EQ(u[1][1], -2);
    EXPECT_EQ(u[2][1], -1);
    EXPECT_EQ(v[1][1], 1);
    EXPECT_EQ(v[4][1], 1);
    EXPECT_EQ(u[1][2], 3);
    EXPECT_EQ(u[1][3], 4);
    EXPECT_EQ(u[1][4], 1);

    TarrayD w2 = TarrayD::fromValues({1});
    TarrayDD u2 = matrixOf({{-2}, {-1}}), v2 = matrixOf({{-1}});
    eigsortshell(u2, v2, w2, 2, 1);
    EXPECT_EQ(u2[1][1], 2);
    EXPECT_EQ(u2[2][1], 1);
    EXPECT_EQ(v2[1][1], 1);
}

TEST(EigenHelpers, SignofAndPythagsum) {
    struct {
        double a, b, sign;
    } signs[] = {{3, -1, -3}, {-3, 2, 3}, {-3, 0, 3}, {-3, -0.0, 3}};
    for (auto c : signs) EXPECT_EQ(signof(c.a, c.b), c.sign);
    EXPECT_EQ(pythagsum(3, -4), 5);
    EXPECT_EQ(pythagsum(0, 0), 0);
    EXPECT_DOUBLE_EQ(pythagsum(3e200, 4e200), 5e200);
    EXPECT_DOUBLE_EQ(pythagsum(-3e-200, 4e-200), 5e-200);
}
