// Discriminant analysis (canonical variates, classification, jackknife)
// against R's MASS::lda and Hotelling's T-squared by hand, two-block PLS
// against svd(cov(X, Y)), and both windows driven headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "analyses/ordination/discrimUnit.h"
#include "analyses/ordination/plsUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/graxes.h"
#include "graph/grcolors.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "graph/grsymbols.h"
#include "numlib/linsolve.h"
#include "numlib/random.h"
#include "platform/colortext.h"
#include "platform/graphtype.h"
#include "support/figurecheck.h"
#include "support/largetable.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// 27 iris flowers (R: idx <- c(1:6, 51:56, 101:106, 71, 73, 84, 134, 120, 78, 107, 130, 135);
// X <- as.matrix(iris[idx, 1:4]); g <- droplevels(iris$Species[idx])), with the group codes.
const double IRIS[27][5] = {
    {5.1, 3.5, 1.4, 0.2, 1}, {4.9, 3, 1.4, 0.2, 1},   {4.7, 3.2, 1.3, 0.2, 1}, {4.6, 3.1, 1.5, 0.2, 1},
    {5, 3.6, 1.4, 0.2, 1},   {5.4, 3.9, 1.7, 0.4, 1}, {7, 3.2, 4.7, 1.4, 2},   {6.4, 3.2, 4.5, 1.5, 2},
    {6.9, 3.1, 4.9, 1.5, 2}, {5.5, 2.3, 4, 1.3, 2},   {6.5, 2.8, 4.6, 1.5, 2}, {5.7, 2.8, 4.5, 1.3, 2},
    {6.3, 3.3, 6, 2.5, 3},   {5.8, 2.7, 5.1, 1.9, 3}, {7.1, 3, 5.9, 2.1, 3},   {6.3, 2.9, 5.6, 1.8, 3},
    {6.5, 3, 5.8, 2.2, 3},   {7.6, 3, 6.6, 2.1, 3},   {5.9, 3.2, 4.8, 1.8, 2}, {6.3, 2.5, 4.9, 1.5, 2},
    {6, 2.7, 5.1, 1.6, 2},   {6.3, 2.8, 5.1, 1.5, 3}, {6, 2.2, 5, 1.5, 3},     {6.7, 3, 5, 1.7, 2},
    {4.9, 2.5, 4.5, 1.7, 3}, {7.2, 3, 5.8, 1.6, 3},   {6.1, 2.6, 5.6, 1.4, 3}};

// R: W, Bg the within and between SSCP matrices; Re(eigen(solve(W) %*% Bg)$values)[1:2]
const double gamma3[2] = {32.7678426714551, 0.178844333014966};
// R: fit0 <- lda(X, g) (priors by group size, so that its between-groups
// matrix weights the groups by their sizes as ours does); fit0$scaling
const double scaling3[4][2] = {{0.800819958291818, 3.12626573056549},
                               {2.20821843838401, -3.46079913183551},
                               {-2.98920839525401, -3.01888265899661},
                               {-1.02459786182015, 3.5802205865817}};
// R: predict(fit0)$x (centred on the grand mean of the grouped rows)
const double scores3[27][2] = {
    {10.3629171037825, -0.0822679772741122}, {9.09864389293218, 1.02287844253054},
    {9.67904442847602, 0.00735373595000421}, {8.78029890975764, -0.562969455722317},
    {10.5036569517918, -0.740974463514211},  {10.3847683756835, -0.71832859122131},
    {0.128104354499368, 1.22982857956019},   {0.142994272393065, 0.315867731678385},
    {-0.873100950401034, 1.01752744654604},  {-0.865616514624139, 1.41034500500336},
    {-0.959131946656757, 1.71092569156948},  {-1.09594750140078, -1.2042427442996},
    {-5.22467633429889, -1.29094215647494},  {-3.6449711036545, -0.208733501508449},
    {-4.53772591492718, 1.11811019879509},   {-4.19506184827678, -1.20522385074928},
    {-4.82175683655888, -0.0977389149863748}, {-6.22976181245908, 0.568025202780207},
    {-1.46155758387509, -1.07886375532884},  {-2.67852398840653, 1.21824748730804},
    {-3.17742775345009, -0.657546531369858}, {-2.61390013594213, -0.42376878404193},
    {-3.88015634693468, 1.01671924178939},   {-1.75792719778723, 1.15251006503317},
    {-2.8089081442775, -1.23492735456866},   {-3.64642414866252, -0.0574852555395459},
    {-4.60785222672228, -2.22432549194441}};
// R: fit <- lda(X, g, prior=rep(1/3,3)): equal priors make its rule the
// nearest group mean in the pooled Mahalanobis metric.
// R: as.integer(predict(fit)$class)
const int class3[27] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 3, 2, 3, 3, 3};
// R: as.integer(lda(X, g, prior=rep(1/3,3), CV=TRUE)$class) (the same as a hand-written
// leave-one-out loop with mahalanobis() and the pooled covariance over N - 1 - G)
const int jack3[27] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 3, 2, 3, 2, 2, 3, 3};
// R: (W / (N - G)) %*% fit0$scaling[, 1]
const double cvvis1[4] = {-0.105066712172333, 0.0412719012113994, -0.292715570325653, -0.115181097849331};

struct Fixture {
    TarrayDD B;
    TarrayI groups;
};

// Rows [from, to) of IRIS, with the columns in cols and the group codes
// shifted down by shift.
Fixture iris(int from, int to, int cols = 4, int shift = 0) {
    Fixture f;
    const int n = to - from;
    f.B = TarrayDD(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(cols) + 1);
    f.groups = TarrayI(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < cols; ++j) f.B[i + 1][j + 1] = j < 4 ? IRIS[from + i][j] : 1.5;
        f.groups[i + 1] = static_cast<int>(IRIS[from + i][4]) - shift;
    }
    return f;
}

// +1 or -1: the sign that carries our axis onto R's.
double signto(double ours, double theirs) { return ours * theirs < 0 ? -1 : 1; }

}  // namespace

TEST(OrdinationCva, ThreeGroupsMatchLda) {
    Fixture f = iris(0, 27);
    const CvaResult r = cva(f.B, 27, 4, f.groups, 3);
    ASSERT_EQ(r.errtype, 0);
    EXPECT_EQ(r.K, 2);
    EXPECT_EQ(r.N, 27);
    for (int k = 1; k <= 2; ++k) EXPECT_NEAR(r.eigenvalues[k], gamma3[k - 1], 1e-9 * gamma3[0]);
    for (int k = 1; k <= 2; ++k) {
        const double s = signto(r.CV[1][k], scaling3[0][k - 1]);
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(s * r.CV[j][k], scaling3[j - 1][k - 1], 1e-8) << j << "," << k;
        for (int i = 1; i <= 27; ++i) EXPECT_NEAR(s * r.CVscores[i][k], scores3[i - 1][k - 1], 1e-8) << i;
        if (k == 1) {
            for (int j = 1; j <= 4; ++j) EXPECT_NEAR(s * r.CVvis[j][1], cvvis1[j - 1], 1e-10);
        }
    }
    for (int i = 1; i <= 27; ++i) {
        EXPECT_EQ(r.classified[i], class3[i - 1]) << i;
        EXPECT_EQ(r.jackknifed[i], jack3[i - 1]) << i;
    }
    // The data were centred in place on the grouped rows.
    double s = 0;
    for (int i = 1; i <= 27; ++i) s += f.B[i][3];
    EXPECT_NEAR(s, 0, 1e-12);
    EXPECT_EQ(r.nwg[1], 6);
    EXPECT_EQ(r.nwg[2], 10);
}

TEST(OrdinationCva, TwoGroupsEigenvalueIsHotellingT2) {
    // Versicolor (1) against virginica (2): rows 7..27.
    Fixture f = iris(6, 27, 4, 1);
    const CvaResult r = cva(f.B, 21, 4, f.groups, 2);
    ASSERT_EQ(r.errtype, 0);
    EXPECT_EQ(r.K, 1);
    // R (by hand): d <- mean difference; S2 <- pooled covariance;
    // T2 <- n1*n2/(n1+n2) * t(d) %*% solve(S2) %*% d = 43.4454955329976 (n1 = 10, n2 = 11);
    // the canonical eigenvalue is T2 / (N - 2).
    EXPECT_NEAR(r.eigenvalues[1], 43.4454955329976 / 19, 1e-10);
    EXPECT_NEAR(r.eigenvalues[1], 2.2866050280525, 1e-10);
    // R: lda(X2, g2, prior=c(.5,.5))$scaling[, 1]
    const double scaling2[4] = {-1.456657740019336, -1.577569022008438, 3.373152279350549, 0.152303248330896};
    const double sg = signto(r.CV[1][1], scaling2[0]);
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(sg * r.CV[j][1], scaling2[j - 1], 1e-8);
    // R: as.integer(predict(f2)$class); as.integer(lda(X2, g2, prior=c(.5,.5), CV=TRUE)$class)
    const int class2[21] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2, 2, 1, 2, 2, 2};
    const int jack2[21] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 1, 2, 1, 1, 2, 2};
    for (int i = 1; i <= 21; ++i) {
        EXPECT_EQ(r.classified[i], class2[i - 1]) << i;
        EXPECT_EQ(r.jackknifed[i], jack2[i - 1]) << i;
    }
}

TEST(OrdinationCva, ConstantColumnAndUngroupedRows) {
    // A constant fifth column adds no direction: the axes are those of the
    // four columns, but the pooled matrix is singular and nothing is classified.
    Fixture f = iris(0, 27, 5);
    CvaResult r = cva(f.B, 27, 5, f.groups, 3);
    EXPECT_EQ(r.errtype, 1);
    for (int k = 1; k <= 2; ++k) EXPECT_NEAR(r.eigenvalues[k], gamma3[k - 1], 1e-7 * gamma3[0]);
    EXPECT_NEAR(std::fabs(r.CVscores[1][1]), scores3[0][0], 1e-6);
    EXPECT_TRUE(r.classified.empty());

    // A row without a group is scored and classified but changes nothing else.
    Fixture g = iris(0, 27);
    TarrayDD B(29, 5);
    TarrayI groups(29, 0);
    for (int i = 1; i <= 27; ++i) {
        for (int j = 1; j <= 4; ++j) B[i][j] = g.B[i][j];
        groups[i] = g.groups[i];
    }
    const double extra[4] = {5.0, 3.4, 1.5, 0.2};
    for (int j = 1; j <= 4; ++j) B[28][j] = extra[j - 1];
    groups[28] = MISSING_INT;
    r = cva(B, 28, 4, groups, 3);
    ASSERT_EQ(r.errtype, 0);
    EXPECT_EQ(r.N, 27);
    for (int k = 1; k <= 2; ++k) EXPECT_NEAR(r.eigenvalues[k], gamma3[k - 1], 1e-9 * gamma3[0]);
    // R: predict(fit0, newdata=matrix(c(5.0, 3.4, 1.5, 0.2), 1))$x[1] = 9.763092424589566;
    // predict(fit, ...)$class is 1 (setosa)
    EXPECT_NEAR(std::fabs(r.CVscores[28][1]), 9.763092424589566, 1e-8);
    EXPECT_EQ(r.classified[28], 1);
    EXPECT_EQ(r.jackknifed[28], MISSING_INT);
    for (int i = 1; i <= 27; ++i) EXPECT_EQ(r.jackknifed[i], jack3[i - 1]) << i;
}

namespace {

// 120 rows of 6 uniform columns from the generator s <- (1664525 s +
// 1013904223) mod 2^32 (seed 2024), row by row, x = s / 2^32; groups 1, 2, 3
// in turn, the last three rows group 4; group g shifts column g by 0.35.
Fixture noisy() {
    constexpr int n = 120, p = 6;
    Fixture f{TarrayDD(n + 1, p + 1), TarrayI(n + 1, 0)};
    std::uint32_t s = 2024;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= p; ++j) {
            s = 1664525u * s + 1013904223u;
            f.B[i][j] = s / 4294967296.0;
        }
        f.groups[i] = i > n - 3 ? 4 : (i - 1) % 3 + 1;
        f.B[i][f.groups[i]] += 0.35;
    }
    return f;
}

// The leave-one-out rule built literally: the other grouped rows' group
// means (their overall mean for a group left empty) and pooled covariance
// over N - 1 - G, inverted, and the nearest mean in that metric.
TarrayI literaljackknife(const TarrayDD& B, int n, int p, const TarrayI& groups, int G) {
    TarrayI out(n + 1, MISSING_INT);
    for (int o = 1; o <= n; ++o) {
        if (groups[o] < 1 || groups[o] > G) continue;
        std::vector<std::vector<double>> mean(G + 1, std::vector<double>(p + 1, 0.0));
        std::vector<double> all(p + 1, 0.0);
        std::vector<int> cnt(G + 1, 0);
        int N = 0;
        for (int r = 1; r <= n; ++r) {
            if (r == o || groups[r] < 1 || groups[r] > G) continue;
            ++cnt[groups[r]];
            ++N;
            for (int j = 1; j <= p; ++j) {
                mean[groups[r]][j] += B[r][j];
                all[j] += B[r][j];
            }
        }
        for (int g = 1; g <= G; ++g)
            for (int j = 1; j <= p; ++j) mean[g][j] = cnt[g] > 0 ? mean[g][j] / cnt[g] : all[j] / N;
        TarrayDD S(p + 1, p + 1);
        for (int r = 1; r <= n; ++r) {
            if (r == o || groups[r] < 1 || groups[r] > G) continue;
            for (int i = 1; i <= p; ++i)
                for (int j = 1; j <= p; ++j)
                    S[i][j] += (B[r][i] - mean[groups[r]][i]) * (B[r][j] - mean[groups[r]][j]) / (N - G);
        }
        TarrayDD rhs(p + 1, 2);
        std::int32_t err = 0;
        gaussjordan(S, p, rhs, 1, err, true);
        if (err) return {};
        double best = 0;
        for (int g = 1; g <= G; ++g) {
            double d2 = 0;
            for (int i = 1; i <= p; ++i)
                for (int j = 1; j <= p; ++j) d2 += (B[o][i] - mean[g][i]) * S[i][j] * (B[o][j] - mean[g][j]);
            if (g == 1 || d2 < best) {
                best = d2;
                out[o] = g;
            }
        }
    }
    return out;
}

}  // namespace

TEST(OrdinationCva, JackknifeMatchesLdaOnNoisyGroups) {
    Fixture f = noisy();
    const CvaResult r = cva(f.B, 120, 6, f.groups, 4);
    ASSERT_EQ(r.errtype, 0);
    // R (MASS): lda(X, G, prior = rep(1/4, 4)) on the same table;
    // as.integer(predict(fit)$class) and as.integer(lda(X, G, prior = rep(1/4, 4), CV = TRUE)$class)
    const int resub[120] = {2, 2, 1, 1, 2, 2, 2, 2, 3, 3, 2, 3, 2, 1, 1, 4, 4, 1, 2, 3, 3, 1, 2, 1, 4, 3, 3, 1, 2, 3,
                            1, 2, 3, 4, 2, 4, 1, 2, 3, 1, 1, 3, 1, 3, 3, 1, 3, 3, 1, 3, 2, 1, 3, 3, 1, 2, 3, 2, 1, 1,
                            2, 2, 3, 2, 1, 3, 1, 3, 3, 1, 1, 4, 1, 2, 3, 2, 3, 4, 1, 2, 1, 1, 2, 1, 2, 1, 3, 1, 4, 3,
                            1, 1, 3, 1, 3, 3, 1, 3, 3, 1, 4, 2, 1, 2, 3, 4, 2, 4, 1, 2, 2, 2, 1, 3, 1, 1, 3, 4, 4, 4};
    const int cv[120] = {2, 2, 1, 1, 2, 2, 2, 2, 3, 3, 2, 3, 2, 1, 1, 4, 4, 1, 2, 3, 3, 1, 2, 1, 4, 3, 3, 1, 2, 3,
                         1, 2, 3, 4, 2, 4, 1, 2, 3, 1, 1, 3, 4, 3, 3, 1, 3, 3, 1, 3, 2, 1, 3, 3, 1, 2, 1, 2, 1, 1,
                         2, 2, 3, 2, 1, 3, 1, 3, 3, 1, 1, 4, 1, 2, 3, 2, 3, 4, 1, 2, 1, 1, 2, 1, 2, 1, 3, 1, 4, 3,
                         1, 1, 3, 1, 3, 3, 1, 3, 3, 1, 4, 2, 1, 2, 3, 4, 1, 4, 3, 2, 2, 2, 1, 3, 1, 1, 3, 3, 1, 4};
    for (int i = 1; i <= 120; ++i) {
        EXPECT_EQ(r.classified[i], resub[i - 1]) << i;
        EXPECT_EQ(r.jackknifed[i], cv[i - 1]) << i;
    }
}

TEST(OrdinationCva, JackknifeOfLoneAndMissingGroups) {
    // Rule updates where a row is alone in its group (the group left empty
    // takes the other rows' mean), where a group code has no rows, and
    // where leaving a row out leaves its column without spread.
    struct Case {
        const char* name;
        int loner;      // a row moved into group 4 of its own (0: none)
        bool emptyfive; // group codes 1..5, code 5 without rows
        bool spike;     // column 6 zero but in row 40
        int errtype;
    } cases[] = {{"a row alone in its group", 17, false, false, 0},
                 {"a group code without rows", 0, true, false, 0},
                 {"a column spread by one row", 0, false, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = noisy();
        const int G = c.emptyfive ? 5 : 4;
        // Rows 118..120 leave group 4 unless it is the loner's.
        if (c.loner)
            for (int i = 118; i <= 120; ++i) f.groups[i] = 1;
        if (c.loner) f.groups[c.loner] = 4;
        if (c.spike)
            for (int i = 1; i <= 120; ++i) f.B[i][6] = i == 40 ? 1 : 0;
        const CvaResult r = cva(f.B, 120, 6, f.groups, G);
        ASSERT_EQ(r.errtype, c.errtype);
        if (c.errtype != 0) continue;
        // The centred table, as cva leaves it, is what the rule is built on.
        const TarrayI literal = literaljackknife(f.B, 120, 6, f.groups, G);
        ASSERT_FALSE(literal.empty());
        for (int i = 1; i <= 120; ++i) EXPECT_EQ(r.jackknifed[i], literal[i]) << i;
    }
}

namespace {

// 10 rows x 5 columns; block 1 = columns 1..3, block 2 = columns 4..5
// (R: Z <- matrix(c(...), ncol=5, byrow=TRUE); X <- Z[, 1:3]; Y <- Z[, 4:5]).
const double Zdata[10][5] = {{2.1, 5.3, 0.4, 7.7, 1.2}, {3.4, 4.1, 1.9, 6.2, 2.0}, {1.9, 6.8, 0.8, 8.1, 0.7},
                             {5.6, 2.2, 3.1, 4.4, 3.3}, {4.4, 3.9, 2.6, 5.0, 2.9}, {3.3, 5.0, 1.2, 6.9, 1.1},
                             {6.1, 1.8, 3.9, 3.1, 4.0}, {2.8, 4.6, 1.1, 7.4, 1.9}, {4.0, 3.0, 2.2, 5.9, 2.4},
                             {5.1, 2.9, 3.3, 4.0, 3.6}};

TarrayDD zmatrix() {
    TarrayDD m(11, 6);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 5; ++j) m[i + 1][j + 1] = Zdata[i][j];
    return m;
}

}  // namespace

TEST(OrdinationPls, CovarianceMatchesSvdOfCov) {
    PlsOptions o;
    o.nperm = 0;
    PlsResult r;
    ASSERT_EQ(computePls(zmatrix(), 10, 5, 3, o, r), PlsStatus::Ok);
    EXPECT_EQ(r.pmin, 2);
    EXPECT_FALSE(r.tested);
    // R: s <- svd(cov(X, Y)); s$d; s$u; s$v
    const double d[2] = {4.66870936903114, 0.0506694722896193};
    const double u[3][2] = {{-0.607804421878506, -0.543647403413864},
                            {0.616365819270795, -0.782553083657208},
                            {-0.50066651733422, -0.303410896343488}};
    const double v[2][2] = {{0.836094999078216, 0.548584681262973}, {-0.548584681262973, 0.836094999078216}};
    for (int k = 1; k <= 2; ++k) {
        EXPECT_NEAR(r.D[k], d[k - 1], 1e-12);
        // u and v change sign together.
        const double s = r.F1[1][k] * u[0][k - 1] < 0 ? -1 : 1;
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s * r.F1[i][k], u[i - 1][k - 1], 1e-10);
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(s * r.F2[j][k], v[j - 1][k - 1], 1e-10);
    }
    // R: 100 * s$d^2 / sum(s$d^2)
    EXPECT_NEAR(100 * r.D[1] * r.D[1] / r.sumD, 99.9882226405021, 1e-9);
    // R: sd <- apply(Z, 2, sd); 100 * sum(s$d^2) / sum(outer(sd[1:3], sd[4:5])^2)
    EXPECT_NEAR(r.sqcovar, 90.9462938389983, 1e-9);
    // R: scale(X, scale=FALSE) %*% s$u[, 1]; scale(Y, scale=FALSE) %*% s$v[, 1]
    const double b1[10] = {2.72784377814928,  0.447059270580942, 3.57368678449749,  -2.66200533496735,
                           -0.634484877285677, 1.41303551224646, -3.61298708748229, 1.52045804721082,
                           -0.745825738944302, -2.02678035400538};
    const double b2[10] = {2.13898284451504, 0.445972600887333, 2.74771318477781,    -1.77215848309532,
                           -1.0510676111432, 1.52496531337876,  -3.24309125878108,   1.50414506790749,
                           -0.0242897713413208, -2.2711718871055};
    const double s = r.F1[1][1] * u[0][0] < 0 ? -1 : 1;
    for (int i = 1; i <= 10; ++i) {
        EXPECT_NEAR(s * r.score1(i, 1), b1[i - 1], 1e-10);
        EXPECT_NEAR(s * r.score2(i, 1), b2[i - 1], 1e-10);
    }
    // The distances are over all five centred columns.
    EXPECT_NEAR(r.distmat[1][2],
                std::sqrt(std::pow(2.1 - 3.4, 2) + std::pow(5.3 - 4.1, 2) + std::pow(0.4 - 1.9, 2) +
                          std::pow(7.7 - 6.2, 2) + std::pow(1.2 - 2.0, 2)),
                1e-12);

    // Correlation. R: r <- svd(cor(X, Y)); r$d; 100 * sum(r$d^2) / 6
    o.correlation = true;
    ASSERT_EQ(computePls(zmatrix(), 10, 5, 3, o, r), PlsStatus::Ok);
    EXPECT_NEAR(r.D[1], 2.34051146974626, 1e-12);
    EXPECT_NEAR(r.D[2], 0.0260478310177253, 1e-12);
    EXPECT_NEAR(r.sqcovar, 91.3112071585753, 1e-9);
}

TEST(OrdinationPls, PermutedCrossProductAndTest) {
    PlsOptions o;
    o.nperm = 0;
    PlsResult r;
    ASSERT_EQ(computePls(zmatrix(), 10, 5, 3, o, r), PlsStatus::Ok);
    TarrayI rev(11, 0);
    for (int k = 1; k <= 10; ++k) rev[k] = 11 - k;
    TarrayDD R;
    PLScovar(r.arr, R, 3, rev);
    // R: crossprod(Xc[10:1, ], Yc) / 9
    const double expected[3][2] = {{-0.759888888888889, 0.328111111111111},
                                   {0.899777777777778, -0.378444444444444},
                                   {-0.326111111111111, 0.100555555555555}};
    ASSERT_EQ(R.rows(), 3u);
    ASSERT_EQ(R.cols(), 2u);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(R[i][j], expected[i - 1][j - 1], 1e-12);

    // The test draws from the shared stream: the same seed gives the same p values.
    o.nperm = 199;
    PlsResult a, b;
    setrandseed(-12345);
    ASSERT_EQ(computePls(zmatrix(), 10, 5, 3, o, a), PlsStatus::Ok);
    setrandseed(-12345);
    ASSERT_EQ(computePls(zmatrix(), 10, 5, 3, o, b), PlsStatus::Ok);
    ASSERT_TRUE(a.tested);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(a.p[k], b.p[k]);
        const double c = a.p[k] * 200 - 1;  // the count behind (c + 1) / (R + 1)
        EXPECT_NEAR(c, std::round(c), 1e-9);
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 199);
    }
}

TEST(OrdinationPls, ZeroVarianceOnlyMattersForCorrelation) {
    TarrayDD z = zmatrix();
    for (int i = 1; i <= 10; ++i) z[i][2] = 4;
    PlsOptions o;
    o.nperm = 0;
    o.correlation = true;
    PlsResult r;
    EXPECT_EQ(computePls(z, 10, 5, 3, o, r), PlsStatus::ZeroVariance);
    o.correlation = false;
    ASSERT_EQ(computePls(z, 10, 5, 3, o, r), PlsStatus::Ok);
    for (int k = 1; k <= 2; ++k) EXPECT_NEAR(r.F1[2][k], 0, 1e-12);
}

namespace {

class LdaWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Row names in column 3, the group column 4 (when groups are given),
    // the data after it; names in row 2, values from row 3.
    void fill(const std::vector<std::string>& groups, const std::vector<std::vector<double>>& rows) {
        const bool grouped = !groups.empty();
        const int first = grouped ? 5 : 4;
        if (grouped) {
            sheet().setCell(4, 1, "Group");
            sheet().setCell(4, 2, "Species");
        }
        const int nc = static_cast<int>(rows[0].size());
        for (int j = 0; j < nc; ++j) sheet().setCell(first + j, 2, "v" + std::to_string(j + 1));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            sheet().setCell(3, 3 + i, "r" + std::to_string(i + 1));
            if (grouped) sheet().setCell(4, 3 + i, groups[static_cast<std::size_t>(i)]);
            for (int j = 0; j < nc; ++j)
                sheet().setCell(first + j, 3 + i, QString::number(rows[i][j], 'g', 17).toStdString());
        }
        sheet().selectRange(4, 3, first + nc - 1, 2 + static_cast<int>(rows.size()));
    }
    void filliris(int from, int to) {
        const char* names[] = {"setosa", "versicolor", "virginica"};
        std::vector<std::string> g;
        std::vector<std::vector<double>> r;
        for (int i = from; i < to; ++i) {
            g.push_back(names[static_cast<int>(IRIS[i][4]) - 1]);
            r.push_back({IRIS[i][0], IRIS[i][1], IRIS[i][2], IRIS[i][3]});
        }
        fill(g, r);
    }
    std::unique_ptr<TmainForm> form;
};

template <class Grid>
double cellvalue(const Grid* g, int col, int row) {
    QString t = gridcell(g, col, row);
    t.replace(',', '.');
    return t.toDouble();
}

int count(const grcontext* g, otype kind) {
    int n = 0;
    if (g)
        for (const grobject& o : g->grobjects)
            if (o.otyp == kind) ++n;
    return n;
}

}  // namespace

TEST_F(LdaWindows, DiscriminantRefusesBadSelections) {
    struct Case {
        int rows, cols;
        bool grouped;
        const char* message;
    } cases[] = {{3, 2, true, "Must have at least 4 rows and 2 columns"},
                 {4, 4, true, "Need more cases than variables"},
                 {6, 2, false, "Must have at least two groups"},
                 {4, 2, true, "Must have more rows with a group than groups"}};
    for (const Case& c : cases) {
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        std::vector<std::string> g;
        std::vector<std::vector<double>> r;
        for (int i = 0; i < c.rows; ++i) {
            // Four rows in four groups leave no within-group freedom.
            g.push_back(c.rows == 4 && c.cols == 2 ? std::to_string(i) : std::to_string(i % 2));
            std::vector<double> row;
            for (int j = 0; j < c.cols; ++j) row.push_back(i * 1.5 + j * j + (i % 3));
            r.push_back(row);
        }
        fill(c.grouped ? g : std::vector<std::string>{}, r);
        auto* w = openform<TdiscrimForm>(form.get());
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->data(), nullptr);
    }
}

TEST_F(LdaWindows, DiscriminantTablesAndPlot) {
    filliris(0, 27);
    auto* w = openform<TdiscrimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Discriminant analysis");
    EXPECT_EQ(w->TabControl1->count(), 6);
    EXPECT_NEAR(w->e1Label->text().replace(',', '.').toDouble(), gamma3[0], 1e-3);
    EXPECT_NEAR(w->p2Label->text().replace(',', '.').toDouble(), 100 * gamma3[1] / (gamma3[0] + gamma3[1]), 1e-3);
    EXPECT_TRUE(w->p3Label->isHidden());
    EXPECT_EQ(w->pc1Combo->count(), 2);
    EXPECT_EQ(w->pc2Combo->currentText(), "Axis 2");
    EXPECT_TRUE(w->binsSpin->isHidden());

    // Scores and loadings tables; WcovC shows the structure vectors.
    EXPECT_EQ(gridcell(w->scoreGrid, 1, 0), "Axis 1");
    EXPECT_NEAR(std::fabs(cellvalue(w->scoreGrid, 1, 1)), scores3[0][0], 1e-3);
    EXPECT_EQ(gridcell(w->loadGrid, 0, 4), "v4");
    EXPECT_NEAR(std::fabs(cellvalue(w->loadGrid, 1, 1)), scaling3[0][0], 1e-4);
    w->matWCRadio->setChecked(true);
    EXPECT_NEAR(std::fabs(cellvalue(w->loadGrid, 1, 3)), std::fabs(cvvis1[2]), 1e-4);

    // Classifier and confusion matrix. R: table(g, predict(fit)$class) and
    // table(g, lda(X, g, prior=rep(1/3,3), CV=TRUE)$class)
    EXPECT_EQ(gridcell(w->classGrid, 3, 0), "Jackknifed");
    EXPECT_EQ(gridcell(w->classGrid, 1, 22), "virginica");
    EXPECT_EQ(gridcell(w->classGrid, 2, 22), "virginica");
    EXPECT_EQ(gridcell(w->classGrid, 3, 22), "versicolor");
    const QTableWidget* c = w->confusGrid;
    ASSERT_EQ(c->rowCount(), 5);
    EXPECT_EQ(gridcell(c, 4, 0), "Total");
    EXPECT_EQ(gridcell(c, 3, 2), "1");   // a versicolor taken for virginica
    EXPECT_EQ(gridcell(c, 2, 3), "0");
    EXPECT_EQ(gridcell(c, 4, 4), "27");
    EXPECT_NEAR(w->percLabel->text().replace(',', '.').toDouble(), 100.0 * 26 / 27, 0.01);
    w->jackCheck->setChecked(true);
    EXPECT_EQ(gridcell(c, 2, 3), "2");
    EXPECT_EQ(gridcell(c, 3, 3), "9");
    EXPECT_NEAR(w->percLabel->text().replace(',', '.').toDouble(), 100.0 * 24 / 27, 0.01);
    // Centroids: the group means of the scores.
    double mean = 0;
    for (int i = 0; i < 6; ++i) mean += scores3[i][0] / 6;
    EXPECT_NEAR(std::fabs(cellvalue(w->centroidGrid, 1, 1)), mean, 1e-3);

    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Axis 1");
    EXPECT_TRUE(g->centerAx);
    EXPECT_EQ(count(g, otype::Line), 0);
    w->biplotCheck->setChecked(true);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Line), 4);
    w->close();
}

TEST_F(LdaWindows, DiscriminantTwoGroupsDrawHistograms) {
    filliris(6, 27);
    auto* w = openform<TdiscrimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->pc2Combo->isHidden());
    EXPECT_TRUE(w->biplotCheck->isHidden());
    EXPECT_FALSE(w->binsSpin->isHidden());
    EXPECT_GE(w->numbins, 10);
    EXPECT_EQ(w->binsSpin->value(), w->numbins);
    EXPECT_TRUE(w->e2Label->isHidden());
    EXPECT_EQ(w->scoreGrid->columnCount(), 2);
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Discriminant");
    EXPECT_EQ(g->ylabeltext, "Frequency");
    EXPECT_TRUE(g->frame);
    const int bars = count(g, otype::Rec);
    EXPECT_GT(bars, 0);
    // The frequencies are counts, numbered in whole steps (they were
    // numbered 0.75, 1.50, ... 6.75).
    QImage image(540, 420, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QFont font = graphfont(g->font);
    font.setPointSize(8);
    painter.setFont(font);
    QStringList numbers;
    for (const axistick& t : axisticks(*g, false, QFontMetricsF(painter.font(), painter.device()))) {
        numbers << t.label;
        EXPECT_EQ(t.value, std::round(t.value)) << numbers.join(", ").toStdString();
    }
    EXPECT_GE(numbers.size(), 2);
    w->binsSpin->setValue(3);
    EXPECT_EQ(w->numbins, 3);
    EXPECT_LE(count(w->PaintBox1->grc(), otype::Rec), 6);
    w->close();
}

// The groups are what the analysis separates. Four groups' scores were
// drawn in the rows' default black with no legend, an ungrouped scatter to
// the eye, and two groups' bars had their colours but no key saying which
// group is which. Rows the sheet leaves one colour now take their group's
// colour, the legend names the groups from the start, and the histogram's
// key names each group in its bars' colour; rows coloured in the sheet keep
// their colours.
TEST_F(LdaWindows, DiscriminantTellsTheGroupsApartAndNamesThem) {
    const QStringList names = {"setosa", "versicolor", "virginica"};
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured ? "rows coloured in the sheet" : "rows left black");
        form = std::make_unique<TmainForm>();
        filliris(0, 27);
        // The groups' rows in two colours: one group apart from the others.
        if (coloured)
            for (int i = 0; i < 27; ++i) sheet().setCell(1, 3 + i, i < 6 ? "Red" : "Blue");
        auto* w = openform<TdiscrimForm>(form.get());
        w->execute();
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        const grcontext& g = *w->PaintBox1->grc();
        EXPECT_TRUE(g.legend);
        EXPECT_EQ(g.legendstringlist, names);
        // Each group's rows in one colour, its legend entry's; the dots
        // drawn in those colours.
        const Tmyarray& a = *w->data();
        std::set<TColor> all;
        for (int r = 1; r <= 27; ++r) all.insert(a.rowcolors[r]);
        for (int grp = 1; grp <= 3; ++grp) {
            std::set<TColor> colours;
            for (int r = 1; r <= 27; ++r)
                if (a.group1nums[r] == grp) colours.insert(a.rowcolors[r]);
            ASSERT_EQ(colours.size(), 1u) << grp;
            EXPECT_EQ(g.legendcolors[static_cast<std::size_t>(grp)], *colours.begin()) << grp;
        }
        if (coloured) {
            EXPECT_EQ(all, (std::set<TColor>{*colorFromText("Red"), *colorFromText("Blue")}));
        } else {
            EXPECT_EQ(all.size(), 3u);
            EXPECT_FALSE(all.contains(colBlack));
        }
        std::set<TColor> drawn;
        for (const grobject& o : g.grobjects)
            if (o.otyp == otype::Dot) drawn.insert(o.Color);
        EXPECT_EQ(drawn, all);
        w->close();
    }

    // Two groups: a key of the two names in the colours of their bars.
    form = std::make_unique<TmainForm>();
    filliris(6, 27);
    auto* w = openform<TdiscrimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_TRUE(g.legend);
    EXPECT_FALSE(g.grouplegend);
    EXPECT_EQ(g.legendstringlist, QStringList({"versicolor", "virginica"}));
    ASSERT_GE(g.legendcolors.length(), 3u);
    EXPECT_NE(g.legendcolors[1], g.legendcolors[2]);
    // The bars of each group come in one colour, the key's for that group:
    // the first group's bars are drawn first.
    std::vector<TColor> bars;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Rec && (bars.empty() || bars.back() != o.Color)) bars.push_back(o.Color);
    EXPECT_EQ(bars, std::vector<TColor>({g.legendcolors[1], g.legendcolors[2]}));
    ASSERT_TRUE(stelk::test::renderrecorded(*w->PaintBox1->grc()));
    w->close();
}

// Nine groups of rows left black took nine colours of the default palette,
// two of them shades so dark (L* 4 and 14) that as small dots they read as
// black and as each other. A group beyond the colours that stay apart now
// shares one and takes a symbol of its own; no dot is that dark; each
// legend entry shows its group's colour and symbol.
TEST_F(LdaWindows, NineGroupsAreToldApartByColourOrBySymbol) {
    const int groups = 9, each = 6;
    std::vector<std::string> g;
    std::vector<std::vector<double>> r;
    for (int k = 0; k < groups; ++k)
        for (int i = 0; i < each; ++i) {
            g.push_back("Group " + std::to_string(k + 1));
            r.push_back({std::cos(k) * 4 + 0.3 * std::sin(7.0 * i + k), std::sin(1.3 * k) * 4 + 0.3 * std::cos(5.0 * i),
                         k * 0.5 + 0.2 * std::sin(3.0 * i * k + 1)});
        }
    fill(g, r);
    auto* w = openform<TdiscrimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->grouplegendCheck->setChecked(true);
    const grcontext& gc = *w->PaintBox1->grc();
    ASSERT_EQ(gc.legendstringlist.size(), groups);
    ASSERT_EQ(gc.symbolstringlist.size(), groups);
    // The look of each group as its dots are drawn.
    const Tmyarray& a = *w->data();
    std::vector<std::pair<TColor, otype>> look(groups + 1, {0, otype::Dot});
    std::vector<std::set<std::pair<TColor, int>>> drawn(groups + 1);
    int row = 0;
    for (const grobject& o : gc.grobjects)
        if (issymbolkind(o.otyp) && ++row <= groups * each)
            drawn[static_cast<std::size_t>(a.group1nums[row])].insert({o.Color, static_cast<int>(o.otyp)});
    ASSERT_EQ(row, groups * each);
    for (int k = 1; k <= groups; ++k) {
        SCOPED_TRACE(gc.legendstringlist[k - 1].toStdString());
        ASSERT_EQ(drawn[k].size(), 1u) << "a group drawn in one look";
        look[k] = {drawn[k].begin()->first, static_cast<otype>(drawn[k].begin()->second)};
        EXPECT_EQ(gc.legendcolors[static_cast<std::size_t>(k)], look[k].first);
        EXPECT_EQ(symbolkind(symbolindex(gc.symbolstringlist[k - 1])), look[k].second);
        EXPECT_GE(cielab(look[k].first).L, 15) << std::hex << look[k].first << " reads as black";
    }
    for (int i = 1; i <= groups; ++i)
        for (int j = i + 1; j <= groups; ++j) {
            if (look[i].second != look[j].second) continue;
            EXPECT_GE(colourdifference2000(look[i].first, look[j].first), distinctlines)
                << gc.legendstringlist[i - 1].toStdString() << " and " << gc.legendstringlist[j - 1].toStdString();
        }
    w->close();
}

TEST_F(LdaWindows, DiscriminantStopKeepsThePreviousResults) {
    filliris(0, 27);
    auto* w = openform<TdiscrimForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->iscomputed());
    const Tmyarray* before = w->data();
    const QString score = gridcell(w->scoreGrid, 1, 1);

    // Two groups now, stopped as soon as the computation lets the events in:
    // the window goes on showing the three groups, with their data.
    filliris(6, 27);
    QTimer::singleShot(0, w, [w] {
        ASSERT_TRUE(w->processing);
        w->stopButton->click();
    });
    w->execute();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->data(), before);
    EXPECT_EQ(w->results().G, 3);
    EXPECT_EQ(gridcell(w->scoreGrid, 1, 1), score);
    EXPECT_EQ(w->scoreGrid->columnCount(), 3);

    // The window is usable: the same selection computes to the end.
    w->execute();
    ASSERT_EQ(w->results().G, 2);
    EXPECT_EQ(w->scoreGrid->columnCount(), 2);
    EXPECT_EQ(w->data()->numrows, 21);
    w->close();
}

TEST_F(LdaWindows, PlsAsksTheBlockAndFillsItsTables) {
    std::vector<std::vector<double>> rows;
    for (const auto& r : Zdata) rows.push_back(std::vector<double>(r, r + 5));
    fill({}, rows);

    // Cancel, and a block too small, leave the window hidden.
    stelk::test::answerNext(false, QString());
    auto* w = openform<TplsForm>(form.get());
    w->execute();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].caption, "Partial Least Squares");
    EXPECT_EQ(dialogs().requests[0].text, "Variables in first block:");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
    dialogs().clear();
    stelk::test::answerNext(true, "4");
    w->execute();
    EXPECT_EQ(dialogs().texts().last(), "At least 4 rows and 2+2 columns required");
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    stelk::test::answerNext(true, "3");
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    const QTableWidget* s = w->summaryGrid;
    ASSERT_EQ(s->columnCount(), 4);
    EXPECT_EQ(gridcell(s, 3, 0), "Perm.p");
    EXPECT_NEAR(cellvalue(s, 1, 1), 4.66870936903114, 1e-3);   // R: svd(cov(X, Y))$d
    EXPECT_NEAR(cellvalue(s, 2, 1), 99.9882226405021, 1e-2);
    EXPECT_NEAR(w->sqcovarLabel->text().replace(',', '.').toDouble(), 90.9462938389983, 1e-2);
    EXPECT_EQ(w->scoreGrid->columnCount(), 5);
    EXPECT_EQ(w->scoreGrid->cell(3, 0), "B2:Axis 1");
    EXPECT_EQ(w->loadGrid->rowCount(), 6);
    EXPECT_EQ(gridcell(w->loadGrid, 0, 4), "v4");
    EXPECT_EQ(w->axisCombo->itemText(1), "2");
    EXPECT_EQ(w->xaxisCombo->itemText(0), "Axis 1");
    EXPECT_FALSE(w->biplotCheck->isEnabled());
    ASSERT_NE(w->PaintBox2->grc(), nullptr);
    EXPECT_EQ(count(w->PaintBox2->grc(), otype::Rec), 3);
    w->block2Radio->setChecked(true);
    EXPECT_EQ(count(w->PaintBox2->grc(), otype::Rec), 2);
    EXPECT_EQ(w->PaintBox2->grc()->xlabelstringlist, QStringList({"v4", "v5"}));
    w->mstCheck->setChecked(true);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Line), 9);

    // No permutations: three columns. Correlation: R's svd(cor(X, Y))$d.
    w->permNumber->setValue(0);
    w->matrixCombo->setCurrentIndex(1);
    w->recomputeButton->click();
    stelk::test::waitidle(w);
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_NEAR(cellvalue(w->summaryGrid, 1, 1), 2.34051146974626, 1e-3);
    w->close();
}

TEST_F(LdaWindows, PlsZeroVarianceKeepsTheEarlierResults) {
    std::vector<std::vector<double>> rows;
    for (const auto& r : Zdata) rows.push_back({r[0], 4.0, r[2], r[3], r[4]});
    fill({}, rows);
    stelk::test::answerNext(true, "2");
    auto* w = openform<TplsForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->iscomputed());
    const QString before = gridcell(w->summaryGrid, 1, 1);
    w->matrixCombo->setCurrentIndex(1);
    w->recomputeButton->click();
    stelk::test::waitidle(w);
    EXPECT_EQ(dialogs().texts().last(), "Zero variance in column");
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), before);
    EXPECT_TRUE(w->iscomputed());
    w->close();
}

// The permutations of a large table run in the background: Stop ends them
// promptly and the window keeps the results it showed.
TEST_F(LdaWindows, PlsStopKeepsThePreviousResults) {
    stelk::test::filllargetable(form->currentSheet(), 3000, 120, 11);
    auto* w = openform<TplsForm>(form.get());
    w->permNumber->setValue(0);
    stelk::test::answerNext(true, "60");
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(w->iscomputed()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->summaryGrid->columnCount(), 3);
    const QString shown = gridcell(w->summaryGrid, 1, 1), score = w->scoreGrid->cell(1, 1);

    w->permNumber->setValue(9999);
    w->recomputeButton->click();
    ASSERT_TRUE(w->processing);
    EXPECT_TRUE(stelk::test::stopafter(w, 300));
    EXPECT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), shown);
    EXPECT_EQ(w->scoreGrid->cell(1, 1), score);
    EXPECT_FALSE(w->results().tested);
    w->close();
}
