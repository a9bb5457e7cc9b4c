// The engines under the 3D landmark windows on twelve specimens of 24
// coordinates, more variables than specimens: the shape PCA against R's
// prcomp in its three group modes and eigen of the pairwise-complete
// covariance, its edge cases, the common allometric component against lm,
// and multivariate allometry against prcomp of the logarithms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analyses/morphometrics/cacCompute.h"
#include "analyses/morphometrics/multallometryUnit.h"
#include "analyses/morphometrics/shapepcaCompute.h"
#include "numlib/multivarreg.h"
#include "morph3dfixture.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"

using namespace stelk;
using stelk::test::block3d;
using stelk::test::kAllometry;
using stelk::test::kLandmarks3d;
using stelk::test::kSizes3d;

namespace {

// The R session of all references below:
//   X <- as.matrix(the 12 x 24 coordinates); g <- rep(1:2, each = 6)
// and each column of V or score turned so that the column sums to 0 or more.

// p <- prcomp(X); p$sdev^2 (the twelfth is 2.4e-31)
const double kSdev2[11] = {0.201228320239027,  0.0779838822555866, 0.0621676138592437, 0.0413556283136155,
                           0.0367507714599862, 0.0265102303722588, 0.0218388694302524, 0.0157320195485378,
                           0.0106011321591844, 0.00745127840043414, 0.00417732971944986};
// p$rotation[, 1]
const double kRot1[24] = {-0.04722755657379,   0.0879498556432437, -0.00644771641110893, 0.160062682437886,
                          -0.0650792217610093, -0.0581032385942601, 0.00882719677152645, -0.0894648882906289,
                          -0.233871361311566,  0.152381960297793,   0.151272934673349,   0.187088121105823,
                          0.338744586494863,   0.453496606218154,   0.0616244722223065,  0.145409028192874,
                          0.0948512462720263,  -0.012095617253706,  -0.110714909954263,  -0.180673501907805,
                          -0.248849706663871,  -0.225970417723432,  -0.547770609060462,  0.0210804288875181};

}  // namespace

TEST(ShapePca3d, MoreVariablesThanSpecimensAgainstPrcomp) {
    const ShapePcaResult r = computeShapePca(block3d(false), {});
    ASSERT_EQ(r.err, 0);
    EXPECT_EQ(r.numcomp, 11);
    EXPECT_EQ(r.naxes, 11);
    // Twelve components kept, not 24: no 24 x 24 array.
    EXPECT_EQ(r.ncomp, 12);
    EXPECT_EQ(r.V.cols(), 12u);
    for (int k = 1; k <= 11; ++k) EXPECT_NEAR(r.d[k], kSdev2[k - 1], 1e-13) << k;
    for (int j = 1; j <= 24; ++j) EXPECT_NEAR(r.V[j][1], kRot1[j - 1], 1e-10) << j;
    for (int k = 1; k <= r.ncomp; ++k) {
        double s = 0;
        for (int j = 1; j <= 24; ++j) s += r.V[j][k];
        EXPECT_GE(s, 0) << k;
    }
    // p$x[1, 1] and p$x[3, 2]; colMeans(X)[c(1, 5, 24)]
    EXPECT_NEAR(shapescore(r, 1, 1, false), -0.427698625123944, 1e-11);
    EXPECT_NEAR(shapescore(r, 3, 2, false), 0.126515738526917, 1e-11);
    EXPECT_NEAR(shapescore(r, 1, 1, true), -0.427698625123944 / std::sqrt(kSdev2[0]), 1e-10);
    EXPECT_NEAR(r.meanshape[1], 0.0191666666666667, 1e-14);
    EXPECT_NEAR(r.meanshape[5], 0.0124166666666667, 1e-14);
    EXPECT_NEAR(r.meanshape[24], 1.96733333333333, 1e-13);
}

TEST(ShapePca3d, GroupMeansAndGroupCentredData) {
    const Tmyarray data = block3d(true);
    ShapePcaOptions o;
    o.groups = ShapeGroups::Between;
    ShapePcaResult r = computeShapePca(data, o);
    ASSERT_EQ(r.err, 0);
    // G <- rbind(colMeans(X[g == 1, ]), colMeans(X[g == 2, ])); prcomp(G)$sdev^2
    EXPECT_EQ(r.numcomp, 1);
    EXPECT_EQ(r.ncomp, 2);
    EXPECT_NEAR(r.d[1], 0.0936729722222223, 1e-13);
    // The group means' direction scores the specimens, centred on the grand mean.
    double s = 0;
    for (int j = 1; j <= 24; ++j) s += (kLandmarks3d[0][static_cast<std::size_t>(j - 1)] - r.meanshape[j]) * r.V[j][1];
    EXPECT_NEAR(shapescore(r, 1, 1, false), s, 1e-13);

    o.groups = ShapeGroups::Within;
    r = computeShapePca(data, o);
    ASSERT_EQ(r.err, 0);
    // W <- X less its group means; prcomp(W)$sdev^2: ten components with
    // variance, the eleventh 8e-32 below the lists' threshold.
    const double within[10] = {0.200609842489232,  0.0636449998966414, 0.0470570533042683, 0.0407666473944407,
                               0.0337296236527088, 0.0262061418054208, 0.0176458971732747, 0.012692484918042,
                               0.00765651797094573, 0.00469351866775293};
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(r.d[k], within[k - 1], 1e-13) << k;
    EXPECT_EQ(r.numcomp, 11);
    EXPECT_EQ(r.naxes, 10);
}

TEST(ShapePca3d, PairwiseDeletionAgainstEigenOfThePairwiseCovariance) {
    Tmyarray data = block3d(false);
    data.arr[2][3] = MISSING;
    data.arr[5][8] = MISSING;
    data.arr[9][1] = MISSING;
    data.arr[11][20] = MISSING;
    ShapePcaOptions o;
    o.missing = ShapeMissing::Pairwise;
    const ShapePcaResult r = computeShapePca(data, o);
    ASSERT_EQ(r.err, 0);
    ASSERT_TRUE(r.pairwise);
    // e <- eigen(cov(Xm, use = "pairwise.complete.obs")); e$values, e$vectors[, 1]
    const double values[4] = {0.202140368153322, 0.0791835938894053, 0.0647561235178425, 0.0438760720192582};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], values[k - 1], 1e-12) << k;
    EXPECT_NEAR(r.d[24], -0.00163950454052507, 1e-12);
    const double v1[5] = {-0.0228627468157867, 0.0875254666211671, 0.0403124688915497, 0.158737556375662,
                          -0.0662934014572695};
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(r.V[j][1], v1[j - 1], 1e-9) << j;
    EXPECT_NEAR(r.V[23][1], -0.544603647914546, 1e-9);
}

TEST(ShapePca3d, EdgeCases) {
    auto block = [](int M, int N, std::vector<double> values, std::vector<int> groups = {}) {
        Tmyarray a;
        a.numrows = M;
        a.numcolumns = N;
        a.arr = TarrayDD(M + 1, N + 1, 0.0);
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= N; ++j) a.arr[i][j] = values[static_cast<std::size_t>((i - 1) * N + j - 1)];
        for (int j = 1; j <= N; ++j) a.colnames.push_back("c" + std::to_string(j));
        a.group1nums = TarrayI(M + 1, 1);
        a.numgroups1 = 1;
        a.group1names = {"All"};
        if (!groups.empty()) {
            a.numgroups1 = *std::max_element(groups.begin(), groups.end());
            for (int i = 1; i <= M; ++i) a.group1nums[i] = groups[static_cast<std::size_t>(i - 1)];
            for (int g = 1; g <= a.numgroups1; ++g) a.group1names.push_back("g" + std::to_string(g));
        }
        return a;
    };
    const struct {
        const char* what;
        Tmyarray data;
        ShapeGroups groups;
        int numcomp, naxes;
    } cases[] = {
        {"two specimens of three variables", block(2, 3, {0, 1, 5, 2, 0, 1}), ShapeGroups::Disregard, 1, 1},
        {"more variables than specimens", block3d(false, false, 3), ShapeGroups::Disregard, 9, 9},
        {"three groups between", block(6, 4, {0, 1, 2, 3, 1, 1, 2, 0, 4, 2, 1, 1, 3, 3, 0, 2, 5, 1, 1, 0, 2, 2, 4, 1},
                                       {1, 1, 2, 2, 3, 3}),
         ShapeGroups::Between, 2, 2},
        // Rows in two copies of one line: one direction has variance, the
        // other two components are counted but offered in no list.
        {"a line of specimens", block(4, 3, {0, 0, 0, 1, 2, 3, 0, 0, 0, 1, 2, 3}), ShapeGroups::Disregard, 3, 1},
    };
    for (const auto& c : cases) {
        ShapePcaOptions o;
        o.groups = c.groups;
        const ShapePcaResult r = computeShapePca(c.data, o);
        ASSERT_EQ(r.err, 0) << c.what;
        EXPECT_EQ(r.numcomp, c.numcomp) << c.what;
        EXPECT_EQ(r.naxes, c.naxes) << c.what;
    }
}

TEST(ShapePca3d, BootstrapMatchesAmongTheKeptComponents) {
    const Tmyarray data = block3d(false);
    for (int B : {1, 39, 1000}) {
        rtlRandSeed(7);
        ShapePcaOptions o;
        o.bootn = B;
        ShapePcaResult r = computeShapePca(data, o);
        ASSERT_EQ(r.err, 0);
        ASSERT_TRUE(shapepcabootstrap(r, o, {})) << B;
        for (int k = 1; k <= r.numcomp; ++k) EXPECT_LE(r.booteiglo[k], r.booteighi[k]) << B << " " << k;
        if (B == 1) {
            EXPECT_EQ(r.booteiglo[1], r.booteighi[1]);
        }
        if (B == 1000) {
            const double share = 100 * r.d[1] / r.total;
            EXPECT_LT(r.booteiglo[1], share);
            EXPECT_GT(r.booteighi[1], share);
        }
    }
}

namespace {

CacResult cac3d(bool logsize) {
    const Tmyarray data = block3d(true, true);
    TarrayD size(13, 0.0);
    TarrayDD shape(13, 25, 0.0);
    for (int i = 1; i <= 12; ++i) {
        size[i] = data.arr[i][1];
        for (int j = 1; j <= 24; ++j) shape[i][j] = data.arr[i][j + 1];
    }
    CacOptions o;
    o.logsize = logsize;
    return computeCac(size, shape, 12, 24, data.group1nums, 2, o, 24 - 5);
}

}  // namespace

TEST(CommonAllometricComponent3d, AgainstLm) {
    const CacResult r = cac3d(true);
    ASSERT_EQ(r.err, 0);
    // ls <- log(size); a <- coef(lm(X ~ factor(g) + ls))["ls", ]; a / sqrt(sum(a^2))
    const double a[6] = {0.0458307018409849, -0.0717133784059657, -0.025388155626312,
                         -0.174988059318306, 0.0303712657894847,  0.0854140339466162};
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(r.a[j], a[j - 1], 1e-11) << j;
    EXPECT_NEAR(r.a[23], 0.541791344735963, 1e-11);
    // W <- X less group means; Xc <- scale(W, scale = FALSE);
    // R <- Xc - (Xc %*% a) %*% t(a); prcomp(R)$sdev^2
    const double rsc[9] = {0.0638959744846215, 0.0474452548894707, 0.041058049386762,
                           0.0337317713632508, 0.0265948951253694, 0.0176475117326653,
                           0.0127365236894537, 0.00839348190965723, 0.00471100167520453};
    // M - 1 < N: numcomp = M - 1 = 11 instead of N - 5 = 19, so RSC 1..10,
    // of which the tenth (1.7e-31) is offered in no list.
    EXPECT_EQ(r.numcomp, 11);
    EXPECT_EQ(r.naxes, 9);
    EXPECT_EQ(r.v.cols(), 12u);
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(r.d[k], rsc[k - 1], 1e-13) << k;
    // On the centred coordinates (fitted to the raw ones, R2 read
    // 0.499798900281531): W <- X less group means; Wc <- scale(W, scale = FALSE);
    // f <- lm(Wc ~ ls); F <- sum(fitted(f)^2); E <- sum(residuals(f)^2); F / (F + E)
    EXPECT_NEAR(r.R2, 0.383822736157014, 1e-12);
    // a2 <- coef(lm(X ~ factor(g) + size))["size", ], normalised
    const CacResult plain = cac3d(false);
    const double a2[3] = {0.0578139969140796, -0.0730204207684657, -0.0280698782084855};
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(plain.a[j], a2[j - 1], 1e-11) << j;
    // The same sums on lm(Wc ~ size)
    EXPECT_NEAR(plain.R2, 0.401762194787011, 1e-12);
}

namespace {

TarrayDD logsof(const std::vector<std::vector<double>>& rows) {
    const int M = static_cast<int>(rows.size()), N = static_cast<int>(rows[0].size());
    TarrayDD L(M + 1, N + 1, 0.0);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) L[i][j] = std::log(rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
    return L;
}

}  // namespace

TEST(MultivariateAllometry, CoefficientsAgainstPrcompOfTheLogarithms) {
    rtlRandSeed(11);
    const MultallometryResult r = computeMultallometry(logsof(kAllometry), 15, 5);
    // p <- prcomp(log(X)); p$rotation[, 1] / mean(p$rotation[, 1])
    const double coef[5] = {1.00566393381683, 1.37019429082008, 0.883587266283882, 1.13418174625447,
                            0.606372762824742};
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(r.coeffs[j], coef[j - 1], 1e-10) << j;
    // 100 * p$sdev[1]^2 / sum(p$sdev^2)
    EXPECT_NEAR(r.pc1percent, 97.5211545395369, 1e-9);
    ASSERT_TRUE(r.bootstrapped);
    for (int j = 1; j <= 5; ++j) {
        ASSERT_TRUE(r.interval[static_cast<std::size_t>(j)]);
        // The percentile interval reflected about the estimate.
        EXPECT_LE(r.perc5[j], r.perc95[j]);
        EXPECT_DOUBLE_EQ(r.lo[j], 2 * r.coeffs[j] - r.perc95[j]);
        EXPECT_DOUBLE_EQ(r.hi[j], 2 * r.coeffs[j] - r.perc5[j]);
        EXPECT_LT(r.lo[j], r.coeffs[j]) << j;
        EXPECT_GT(r.hi[j], r.coeffs[j]) << j;
    }
    // The same seed repeats the intervals exactly.
    rtlRandSeed(11);
    const MultallometryResult again = computeMultallometry(logsof(kAllometry), 15, 5);
    EXPECT_EQ(again.lo[2], r.lo[2]);
}

TEST(MultivariateAllometry, IsometryGivesOneWithTheIntervalOneToOne) {
    // Each variable a constant multiple of one size.
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 10; ++i) {
        const double s = 1 + 0.37 * i + 0.05 * (i % 3);
        rows.push_back({2 * s, 0.5 * s, 7 * s});
    }
    rtlRandSeed(3);
    const MultallometryResult r = computeMultallometry(logsof(rows), 10, 3);
    ASSERT_TRUE(r.bootstrapped);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(r.coeffs[j], 1, 1e-12) << j;
        EXPECT_NEAR(r.lo[j], 1, 1e-9) << j;
        EXPECT_NEAR(r.hi[j], 1, 1e-9) << j;
    }
}

TEST(MultivariateAllometry, RowsAllAlikeHaveNoCoefficients) {
    // Three specimens: about one replicate in nine draws one row three
    // times, which has no first component; no variable gets an interval.
    const std::vector<std::vector<double>> three = {{2.1, 3.7, 1.3}, {2.9, 4.1, 1.7}, {3.3, 6.2, 1.9}};
    rtlRandSeed(5);
    const MultallometryResult r = computeMultallometry(logsof(three), 3, 3);
    ASSERT_TRUE(r.bootstrapped);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_TRUE(std::isfinite(r.coeffs[j])) << j;
        EXPECT_FALSE(r.interval[static_cast<std::size_t>(j)]) << j;
    }
    // The data themselves all alike: nothing to compute.
    const std::vector<std::vector<double>> same(4, three[1]);
    std::string why;
    try {
        computeMultallometry(logsof(same), 4, 3);
    } catch (const StelkError& e) {
        why = e.what();
    }
    EXPECT_EQ(why, "Total variance is zero");
}

TEST(LandmarkRegression3d, WilksTestOf100LandmarksWhoseDeterminantsUnderflow) {
    // 400 specimens, one variable and 300 coordinates: det E is about
    // exp(-1873), 0 in a double, yet Wilks' lambda is an ordinary number.
    // The data are the Lehmer generator's draws, row by row:
    //   m <- 2147483647; s <- 777; U <- numeric(400*301)
    //   for (k in seq_along(U)) { s <- (16807*s) %% m; U[k] <- s/m }
    //   M <- matrix(U, 400, 301, byrow=TRUE); x <- M[,1]; Y <- 0.01*M[,2:301]
    //   summary(manova(Y ~ x), test="Wilks")$stats
    //   determinant(crossprod(residuals(lm(Y ~ x))))$modulus
    const int n = 400, p = 300;
    TarrayD x(n + 1);
    TarrayDD Y(n + 1, p + 1);
    double seed = 777;
    for (int i = 1; i <= n; ++i)
        for (int j = 0; j <= p; ++j) {
            seed = std::fmod(16807 * seed, 2147483647.0);
            (j == 0 ? x[i] : Y[i][j]) = j == 0 ? seed / 2147483647.0 : 0.01 * seed / 2147483647.0;
        }
    const LinmultivarResult r = computeLinmultivar(x, Y, n, p);
    ASSERT_TRUE(r.test.ok);
    EXPECT_NEAR(r.test.detE.logabs, -1872.9958199435, 1e-8);
    EXPECT_NEAR(r.test.lambda, 0.292403051366201, 1e-10);
    EXPECT_NEAR(r.test.F, 0.798579193883695, 1e-9);
    EXPECT_EQ(r.df1, 300);
    EXPECT_DOUBLE_EQ(r.df2, 99);
    EXPECT_NEAR(r.test.p, 0.922623746107563, 1e-8);
}
