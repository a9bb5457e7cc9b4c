// Moran's I correlogram: I per class and the critical value against spdep,
// the class bounds, and the window's table, graph and refusals.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>

#include "analyses/spatial/spatautocorrUnit.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "spatialfixture.h"
#include "refusal.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Ten pairs of points 0.316 apart on a 5 x 2 lattice of spacing 10 by 12:
// in the first class every point has exactly one partner.
std::vector<std::vector<double>> latticerows() {
    const double x[20] = {0, 10, 20, 30, 40, 0, 10, 20, 30, 40, 0.3, 10.3, 20.3, 30.3, 40.3, 0.3, 10.3, 20.3, 30.3, 40.3};
    const double y[20] = {0, 0, 0, 0, 0, 12, 12, 12, 12, 12, 0.1, 0.1, 0.1, 0.1, 0.1, 12.1, 12.1, 12.1, 12.1, 12.1};
    const double z[20] = {1.989, 2.388, 1.396, 0.159, 0.705, 0.055, 0.593, 0.515, -1.482, -0.817,
                          1.214, 2.226, 2.012, 0.169, 0.951, -0.623, 0.805, -0.503, -0.692, -0.936};
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 20; ++i) rows.push_back({x[i], y[i], z[i]});
    return rows;
}

MoranPoints lattice() {
    const auto rows = latticerows();
    TarrayDD a(21, 4);
    for (int i = 1; i <= 20; ++i)
        for (int j = 1; j <= 3; ++j) a[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return moranpoints(a, 20);
}

}  // namespace

TEST(SpatialAutocorrelation, MoranAgainstSpdep) {
    // R: for class j, nb <- dnearneigh(xy, max(0, (j - 1.5) w), (j - 0.5) w,
    // bounds = c("GE", "LT")), w = max(dist(xy)) / 10;
    // e <- moran.test(z, nb2listw(nb, style = "B", zero.policy = TRUE),
    // zero.policy = TRUE, adjust.n = FALSE, randomisation = TRUE)$estimate;
    // the critical value e[2] + qnorm(0.95) sqrt(e[3]), for classes whose
    // points have one partner (class 1) or several (the others) alike.
    struct Case {
        int cls;
        double I;
        int pairs;
        double crit;
    };
    const Case cases[] = {
        {1, 0.86773514540571817, 10, 0.46607212413430105},
        {3, 0.64789331639945436, 32, 0.21384180457523499},
        {4, -0.165785469770904, 20, 0.30381344708675562},
        {5, -0.37264863110006641, 32, 0.21384180457523499},
        {6, 0.019798047314660797, 30, 0.22258600382482668},
        {7, -0.82719281565382086, 18, 0.3184186974748951},
        {8, 0.24386914660440639, 16, 0.34119622240692665},
        {9, -0.79504858428884106, 16, 0.34119622240692665},
        {10, 0.66612855977268015, 2, 1.0},  // 1.0813048920141959, lowered to 1
    };
    const MoranPoints p = lattice();
    EXPECT_NEAR(p.maxx, 42.07730979993849, 1e-12);
    const MoranClasses c = morancalcbins(p, 10);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        EXPECT_NEAR(c.binsvec[k.cls], k.I, 1e-12);
        EXPECT_EQ(c.binNvec[k.cls], k.pairs);
        EXPECT_NEAR(c.bincrit[k.cls], k.crit, 1e-12);
    }
    // Class 2 is empty; the pair at the largest distance is in class 10.
    EXPECT_EQ(c.binNvec[2], 0);
    EXPECT_EQ(c.binsvec[2], MISSING);
    EXPECT_EQ(c.bindvec[2], MISSING);
    double pairs = 0;
    for (int j = 1; j <= 10; ++j) pairs += c.binNvec[j];
    EXPECT_EQ(pairs, 176);  // spdep: the sum of the class counts; 14 pairs lie beyond 9.5 widths
}

TEST(SpatialAutocorrelation, ClassBoundsAndRefusals) {
    // Four points: distances 1 (x4), sqrt 2 (x2); with 2 classes of width
    // sqrt(2)/2, class 1 takes d < 0.354, class 2 0.354 <= d < 1.06: the
    // sides; the diagonals at the largest distance belong to none.
    TarrayDD a(5, 4);
    const double pts[4][3] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 4}, {1, 1, 3}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) a[i][j] = pts[i - 1][j - 1];
    const MoranClasses c = morancalcbins(moranpoints(a, 4), 2);
    EXPECT_EQ(c.binNvec[1], 0);
    EXPECT_EQ(c.binNvec[2], 4);
    EXPECT_EQ(c.bindvec[2], 1);
    // Points at one place fall in class 1.
    a[2][1] = 0;
    EXPECT_EQ(morancalcbins(moranpoints(a, 4), 2).binNvec[1], 1);

    try {
        moranpoints(a, 3);
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "At least 4 rows must be selected");
    }
    for (int i = 1; i <= 4; ++i) a[i][3] = 5;
    try {
        moranpoints(a, 4);
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "All z values are equal");
    }
}

TEST(SpatialAutocorrelation, LargeSamplesKeepTheFormulaFinite) {
    // 2000 points: no product of n overflows or loses the critical value.
    TarrayDD a(2001, 4);
    for (int i = 1; i <= 2000; ++i) {
        a[i][1] = std::fmod(i * 37.0, 101.0);
        a[i][2] = std::fmod(i * 53.0, 97.0);
        a[i][3] = std::sin(i * 0.1);
    }
    const MoranClasses c = morancalcbins(moranpoints(a, 2000), 10);
    for (int j = 1; j <= 10; ++j)
        if (c.binNvec[j] > 0) {
            EXPECT_TRUE(std::isfinite(c.bincrit[j])) << j;
            EXPECT_NE(c.bincrit[j], MISSING) << j;
        }
}

// Every pair of points is visited twice while the user waits: one point
// more than the limit is refused at once with both counts (200,000 points
// held the interface for minutes); points with a missing value do not count.
TEST(SpatialAutocorrelation, TooManyPointsAreRefusedAtOnce) {
    const int n = mostmoranpoints + 1;
    TarrayDD a(static_cast<std::size_t>(n) + 2, 4);
    for (int i = 1; i <= n + 1; ++i) {
        a[i][1] = i % 101;
        a[i][2] = i / 101;
        a[i][3] = std::sin(i * 0.1);
    }
    EXPECT_EQ(stelk::test::refusedwith([&] { moranpoints(a, n + 1); }),
              "5002 points are too many to compute with: select at most 5000 points");
    a[1][3] = MISSING;
    a[2][2] = MISSING;
    EXPECT_EQ(moranpoints(a, n + 1).n, mostmoranpoints);
}

TEST(SpatialAutocorrelation, ValuesBeyondTheRangeOfDoubles) {
    // z of +-1e308: its sum and fourth powers overflow, yet I and the
    // kurtosis do not depend on z's scale. The lattice's z times 1e306
    // (largest about 2.4e306) gives the lattice's own classes.
    auto rows = latticerows();
    TarrayDD a(21, 4);
    for (int i = 1; i <= 20; ++i) {
        a[i][1] = rows[static_cast<std::size_t>(i - 1)][0];
        a[i][2] = rows[static_cast<std::size_t>(i - 1)][1];
        a[i][3] = 1e306 * rows[static_cast<std::size_t>(i - 1)][2];
    }
    const MoranClasses big = morancalcbins(moranpoints(a, 20), 10), plain = morancalcbins(lattice(), 10);
    for (int j = 1; j <= 10; ++j) {
        if (plain.binNvec[j] == 0) continue;
        EXPECT_NEAR(big.binsvec[j], plain.binsvec[j], 1e-12) << j;
        EXPECT_NEAR(big.bincrit[j], plain.bincrit[j], 1e-12) << j;
    }
    // Points 2e308 apart: the distances shown would not be numbers.
    a[1][1] = 1e308;
    a[2][1] = -1e308;
    EXPECT_EQ(stelk::test::refusedwith([&] { moranpoints(a, 20); }), "The values are too large to compute with.");
}

using SpatautocorrWindow = SpatialWindowTest;

TEST_F(SpatautocorrWindow, TableGraphAndBins) {
    fill(latticerows());
    QPointer<TspatautocorrForm> w = open<TspatautocorrForm>();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->windowTitle(), "Spatial autocorrelation");
    EXPECT_EQ(text(w->TMSFNCGrid1, 2, 0), "Moran I");
    EXPECT_EQ(text(w->TMSFNCGrid1, 2, 1), mainForm->myfloat(0.86773514540571817, 5, 2));
    // The empty class shows 0 three times and no dot.
    EXPECT_EQ(text(w->TMSFNCGrid1, 1, 2), "0");
    EXPECT_EQ(text(w->TMSFNCGrid1, 3, 2), "0");
    int dots = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects) dots += o.otyp == otype::Dot;
    EXPECT_EQ(dots, 9);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Moran I");
    w->critCheck->setChecked(true);
    bool dashed = false;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        dashed |= o.otyp == otype::Polyline && o.style == dashstyle::Dash;
    EXPECT_TRUE(dashed);
    w->countsRadio->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Number of point pairs");
    EXPECT_EQ(w->PaintBox1->grc()->yscalestart, 0);
    w->binsNumber->setValue(4);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5);
    w->close();

    // Refusals: the window is not shown.
    for (const auto& [rows, message] : std::vector<std::pair<std::vector<std::vector<double>>, QString>>{
             {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}, "Three columns must be selected"},
             {{{1, 2, 3}, {3, 4, 5}, {5, 6, 8}}, "At least 4 rows must be selected"}}) {
        SetUp();
        fill(rows);
        QPointer<TspatautocorrForm> v = open<TspatautocorrForm>();
        EXPECT_EQ(dialogs().texts(), QStringList{message});
        EXPECT_FALSE(v->isVisible());
    }
}
