// The shape PCA and common allometric component engines against R: prcomp,
// group means and group-centred data, the pairwise-complete covariance, the
// bootstrap's limits, and lm for the allometric direction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analyses/morphometrics/cacCompute.h"
#include "analyses/morphometrics/shapepcaCompute.h"
#include "morphfixture.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"

using namespace stelk;
using stelk::test::kGroups;
using stelk::test::kLandmarks;
using stelk::test::kSizes;
using stelk::test::landmarkblock;

namespace {

struct Messages {
    std::vector<std::string> texts;
    NlMessageSink previous;
    Messages() { previous = setNlMessageSink([this](const std::string& m) { texts.push_back(m); }); }
    ~Messages() { setNlMessageSink(previous); }
};

std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const StelkError& e) {
        return e.what();
    }
    return {};
}

// X <- as.matrix(the landmarks); p <- prcomp(X); p$sdev^2
const double kPrcomp[10] = {0.242671710862513,  0.105982557452465,  0.0947180865625016, 0.0682522589020957,
                            0.0539307838031775, 0.0329327511652218, 0.0230467884700796, 0.0145202571298236,
                            0.005432437048727,  0.000207974664001094};

}  // namespace

TEST(ShapePca, EigenvaluesAndVectorsAgainstPrcomp) {
    const Tmyarray data = landmarkblock(true);
    const ShapePcaResult r = computeShapePca(data, {});
    ASSERT_EQ(r.err, 0);
    EXPECT_EQ(r.numcomp, 10);
    EXPECT_EQ(r.naxes, 10);
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(r.d[k], kPrcomp[k - 1], 1e-13) << k;
    // p$rotation[, 1] (its entries sum to more than 0, as ours must)
    const double rot1[10] = {0.252093157758483,  0.313999545767662,  0.146088168999447,  -0.206625628144938,
                             0.482824664440108,  -0.0602233344321336, 0.557131799979615, 0.0894843358496428,
                             0.462955054057029,  0.0658805293801285};
    for (int j = 1; j <= 10; ++j) EXPECT_NEAR(r.V[j][1], rot1[j - 1], 1e-10) << j;
    for (int k = 1; k <= 10; ++k) {
        double s = 0;
        for (int j = 1; j <= 10; ++j) s += r.V[j][k];
        EXPECT_GE(s, 0) << k;
    }
    // colMeans(X) and p$x[1, 1]
    EXPECT_NEAR(r.meanshape[3], 4.184166666666667, 1e-12);
    double x11 = 0;
    for (int j = 1; j <= 10; ++j) x11 += (kLandmarks[0][static_cast<std::size_t>(j - 1)] - r.meanshape[j]) * r.V[j][1];
    EXPECT_NEAR(shapescore(r, 1, 1, false), x11, 1e-12);
    EXPECT_NEAR(shapescore(r, 1, 1, true), x11 / std::sqrt(kPrcomp[0]), 1e-12);
}

TEST(ShapePca, GroupTreatmentsAgainstR) {
    const Tmyarray data = landmarkblock(true);
    ShapePcaOptions o;
    o.groups = ShapeGroups::Between;
    ShapePcaResult r = computeShapePca(data, o);
    ASSERT_EQ(r.err, 0);
    // G <- rbind(colMeans(X[g == 1, ]), colMeans(X[g == 2, ])); prcomp(G)$sdev[1]^2
    EXPECT_EQ(r.numcomp, 1);
    EXPECT_TRUE(r.groupsused);
    EXPECT_NEAR(r.d[1], 0.215035555555556, 1e-13);
    o.groups = ShapeGroups::Within;
    r = computeShapePca(data, o);
    // W <- X less its group means; prcomp(W)$sdev^2
    const double within[10] = {0.171368220786741,  0.104837368020142,  0.0844987623055818, 0.058147469587068,
                               0.0494092779702765, 0.0280754006431591, 0.0145415701169751, 0.0128706415198923,
                               0.000637481891847648, 1.72920068016843e-05};
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(r.d[k], within[k - 1], 1e-13) << k;
    // One group: the options do nothing.
    r = computeShapePca(landmarkblock(false), o);
    EXPECT_FALSE(r.groupsused);
    EXPECT_NEAR(r.d[1], kPrcomp[0], 1e-13);
}

TEST(ShapePca, PairwiseDeletionAnalysesThePairwiseCovariance) {
    Tmyarray data = landmarkblock(false);
    data.arr[2][3] = MISSING;
    data.arr[5][8] = MISSING;
    data.arr[9][1] = MISSING;
    ShapePcaOptions o;
    o.missing = ShapeMissing::Pairwise;
    const ShapePcaResult r = computeShapePca(data, o);
    ASSERT_EQ(r.err, 0);
    EXPECT_TRUE(r.pairwise);
    EXPECT_EQ(r.nmiss, 3);
    // e <- eigen(cov(Xm, use = "pairwise.complete.obs")); e$values, -e$vectors[, 1]
    const double values[10] = {0.246864335015218,  0.108926317543481,  0.0915967570963713, 0.0719921295912315,
                               0.0553209234331676, 0.0364035493548098, 0.0173616043540778, 0.0155207931493952,
                               0.00608472662576777, -0.00119910283018687};
    const double v1[10] = {0.267770701942771, 0.302213637729638, 0.163880093117263, -0.205220504411385,
                           0.475021601517429, -0.0648151714381035, 0.562091955018718, 0.104518233870623,
                           0.454743602588233, 0.0669621418448612};
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(r.d[k], values[k - 1], 1e-12) << k;
    for (int j = 1; j <= 10; ++j) EXPECT_NEAR(r.V[j][1], v1[j - 1], 1e-9) << j;
    // The missing cells stay missing and the scores skip them; the negative
    // eigenvalue's scaled scores are 0, not undefined.
    EXPECT_TRUE(ismissing(r.arr[2][3]));
    EXPECT_EQ(shapescore(r, 3, 10, true), 0);
    EXPECT_TRUE(std::isfinite(shapescore(r, 2, 1, true)));
    // Mean imputation leaves the column means of the known cells.
    o.missing = ShapeMissing::Mean;
    const ShapePcaResult m = computeShapePca(data, o);
    EXPECT_NEAR(m.meanshape[3], r.meanshape[3], 1e-14);
    EXPECT_FALSE(ismissing(m.arr[2][3]));
}

TEST(ShapePca, BootstrapLimits) {
    const Tmyarray data = landmarkblock(false);
    for (int B : {1, 39, 1000}) {
        rtlRandSeed(2024);
        ShapePcaOptions o;
        o.bootn = B;
        ShapePcaResult r = computeShapePca(data, o);
        ASSERT_EQ(r.err, 0);
        int ticks = 0;
        ASSERT_TRUE(shapepcabootstrap(r, o, [&](int) { ++ticks; }));
        EXPECT_EQ(ticks, B);
        ASSERT_TRUE(r.bootdone);
        for (int k = 1; k <= r.numcomp; ++k) {
            EXPECT_LE(r.booteiglo[k], r.booteighi[k]) << B << " " << k;
            EXPECT_GE(r.booteiglo[k], 0);
        }
        if (B == 1) {
            EXPECT_EQ(r.booteiglo[1], r.booteighi[1]);
        }
        if (B == 1000) {
            // The data's share of the first component lies inside its interval.
            const double share = 100 * r.d[1] / r.total;
            EXPECT_LT(r.booteiglo[1], share);
            EXPECT_GT(r.booteighi[1], share);
        }
        // The same seed repeats the limits exactly.
        rtlRandSeed(2024);
        ShapePcaResult again = computeShapePca(data, o);
        ASSERT_TRUE(shapepcabootstrap(again, o, {}));
        EXPECT_EQ(again.booteighi[2], r.booteighi[2]);
    }
}

TEST(ShapePca, AReplicateOfOneRowHasNoVariance) {
    // Three times 0.1 over 3 is not 0.1 in a double, so one row drawn three
    // times centres to rounding, not to zeros; about one replicate in nine
    // is such a draw, and the bootstrap ends at the first.
    Tmyarray data = stelk::test::specimenblock({{0.1, 0.7, 0.2, 1.3}, {0.7, 0.1, 1.9, 0.4}, {0.3, 0.9, 0.1, 0.7}},
                                               nullptr, nullptr, {"x1", "y1", "x2", "y2"});
    ShapePcaOptions o;
    o.bootn = 200;
    rtlRandSeed(17);
    ShapePcaResult r = computeShapePca(data, o);
    ASSERT_EQ(r.err, 0);
    Messages log;
    EXPECT_FALSE(shapepcabootstrap(r, o, {}));
    EXPECT_FALSE(r.bootdone);
    EXPECT_EQ(log.texts, std::vector<std::string>{"Total variance is zero in bootstrap replicate"});
}

TEST(ShapePca, Refusals) {
    Tmyarray data = landmarkblock(true);
    for (int i = 1; i <= 12; ++i) data.arr[i][4] = MISSING;
    EXPECT_EQ(refusal([&] { computeShapePca(data, {}); }), "No values for variable c4");
    data = landmarkblock(true);
    for (int i = 7; i <= 12; ++i) data.arr[i][2] = MISSING;
    ShapePcaOptions o;
    o.groups = ShapeGroups::Within;
    o.missing = ShapeMissing::Pairwise;
    EXPECT_EQ(refusal([&] { computeShapePca(data, o); }), "No values for variable c2 in group B");
    // Equal rows: nothing varies.
    data = landmarkblock(false);
    for (int i = 2; i <= 12; ++i)
        for (int j = 1; j <= 10; ++j) data.arr[i][j] = data.arr[1][j];
    Messages log;
    EXPECT_EQ(computeShapePca(data, {}).err, 1);
    EXPECT_EQ(log.texts, std::vector<std::string>{"Total variance is zero"});
}

namespace {

CacResult cac(bool centre, bool logsize = true) {
    const Tmyarray data = landmarkblock(true, true);
    TarrayD size(13, 0.0);
    TarrayDD shape(13, 11, 0.0);
    for (int i = 1; i <= 12; ++i) {
        size[i] = data.arr[i][1];
        for (int j = 1; j <= 10; ++j) shape[i][j] = data.arr[i][j + 1];
    }
    CacOptions o;
    o.centergroups = centre;
    o.logsize = logsize;
    return computeCac(size, shape, 12, 10, data.group1nums, 2, o, 10 - 3);
}

}  // namespace

TEST(CommonAllometricComponent, AgainstLm) {
    const CacResult r = cac(true);
    ASSERT_EQ(r.err, 0);
    // ls <- log(s); a <- coef(lm(X ~ factor(g) + ls))["ls", ]; a / sqrt(sum(a^2))
    const double a[10] = {0.133248409136909, 0.0824936528660549, 0.258257574760531, -0.116676729271986,
                          0.351919783689478, 0.359647045123244,  -0.175901007848435, -0.415988625912169,
                          0.187121452019763, 0.634770473596712};
    for (int j = 1; j <= 10; ++j) EXPECT_NEAR(r.a[j], a[j - 1], 1e-12) << j;
    // W <- X less group means; Xc <- scale(W, scale = FALSE);
    // R <- Xc - (Xc %*% a) %*% t(a); prcomp(R)$sdev^2
    const double rsc[6] = {0.167301898312315, 0.0857989715842665, 0.0784077993314605,
                           0.0504157707067689, 0.0286521271556082, 0.0146023986176619};
    EXPECT_EQ(r.numcomp, 7);
    EXPECT_EQ(r.naxes, 6);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(r.d[k], rsc[k - 1], 1e-13) << k;
    // The lines are fitted to the centred coordinates they are compared with
    // (fitted to the raw ones, R2 read 0.498712914390743, near 0.5 for any
    // data far from the origin):
    // f <- lm(Wc ~ ls); F <- sum(fitted(f)^2); E <- sum(residuals(f)^2); F / (F + E)
    EXPECT_NEAR(r.R2, 0.100117197933302, 1e-12);
    // Scores come from the grand-mean centred data.
    double s = 0;
    for (int j = 1; j <= 10; ++j) s += r.landcenter[3][j] * r.a[j];
    EXPECT_NEAR(cacscore(r, 3), s, 1e-14);
    // Without groups: coef(lm(X ~ ls))["ls", ], normalised.
    const CacResult plain = cac(false);
    const double a2[3] = {-0.120458589002279, -0.00297374546240197, 0.187586612794653};
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(plain.a[j], a2[j - 1], 1e-12);
    // Xc <- scale(X, scale = FALSE); the same sums on lm(Xc ~ ls)
    EXPECT_NEAR(plain.R2, 0.0816032398571306, 1e-12);
}

// The share of variance that size accounts for does not depend on where the
// landmarks lie: moved far from the origin they give the same CAC R2.
TEST(CommonAllometricComponent, R2DoesNotDependOnThePositionOfTheLandmarks) {
    const Tmyarray data = landmarkblock(true, true);
    TarrayD size(13, 0.0);
    TarrayDD shape(13, 11, 0.0), moved(13, 11, 0.0);
    for (int i = 1; i <= 12; ++i) {
        size[i] = data.arr[i][1];
        for (int j = 1; j <= 10; ++j) {
            shape[i][j] = data.arr[i][j + 1];
            moved[i][j] = shape[i][j] + (j % 2 ? 250.0 : -40.0);
        }
    }
    for (bool centre : {true, false}) {
        CacOptions o;
        o.centergroups = centre;
        const double here = computeCac(size, shape, 12, 10, data.group1nums, 2, o, 7).R2;
        const double there = computeCac(size, moved, 12, 10, data.group1nums, 2, o, 7).R2;
        EXPECT_NEAR(there, here, 1e-9) << centre;
    }
}

TEST(CommonAllometricComponent, ShapeWithoutAllometryAndTooFewSpecimens) {
    TarrayD size(13, 5.0);
    TarrayDD shape(13, 11, 0.0);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 10; ++j) shape[i][j] = kLandmarks[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    const TarrayI groups(13, 1);
    CacOptions o;
    // One size for all: the centred shape cannot follow it.
    EXPECT_EQ(refusal([&] { computeCac(size, shape, 12, 10, groups, 1, o, 7); }),
              "Shape does not change with size: the common allometric component has length zero");
    // Two specimens leave no residual component.
    TarrayD two = TarrayD::fromValues({3, 4});
    EXPECT_EQ(refusal([&] { computeCac(two, shape, 2, 10, groups, 1, o, 7); }), "Total variance is zero");
}
