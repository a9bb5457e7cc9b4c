// The autoassociation window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <random>
#include <vector>

#include "analyses/timeseries/autoassocUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "sheetfill.h"
#include "support/resulttext.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

}  // namespace

TEST(TimeseriesAutoassoc, ExactPMatchesBruteForceOverPermutations) {
    // /usr/bin/python3: every distinct arrangement of the values from
    // set(itertools.permutations(v)) without equal neighbours (None, a
    // missing value, a state of its own); p = share with association >= the
    // observed one at each lag.
    struct Case { std::vector<double> v; double total; std::vector<double> assoc, p; };
    const Case cases[] = {
        {{1, 2, 3, 1, 2, 3, 1, 2, 1}, 79, {1.0, 0.0, 0.14285714285714285, 0.8333333333333334},
         {1.0, 1.0, 1.0, 0.02531645569620253}},
        {{1, 1, 2, 3, 2, 3, 1, 2}, 74, {1.0, 0.14285714285714285, 0.3333333333333333, 0.2},
         {1.0, 0.0, 0.8108108108108109, 0.8378378378378378}},
        {{1, 2, MISSING, 1, 2, 3, 2, 1}, 184, {1.0, 0.0, 0.25, 0.5}, {1.0, 1.0, 0.9347826086956522, 0.34782608695652173}},
        // The alternating series: two arrangements, both the observed one.
        {{1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, 2, {1, 0, 1, 0, 1}, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.v.size()), cn = n / 2;
        TarrayD cvec, pchi, p;
        double e = 0, total = 0;
        autoassoc(vec(c.v), cvec, pchi, n, cn, e);
        ASSERT_TRUE(norep_perm(vec(c.v), n, cn, cvec, p, total, [] { return false; }));
        EXPECT_EQ(total, c.total);
        for (int k = 0; k < cn; ++k) {
            EXPECT_NEAR(cvec[k + 1], c.assoc[static_cast<std::size_t>(k)], 1e-15) << k;
            EXPECT_NEAR(p[k + 1], c.p[static_cast<std::size_t>(k)], 1e-15) << k;
        }
    }
}

// Long series count the equal pairs state by state, a frequent state
// (more than 8,192 positions) through sums of lagged products: the same
// counts as comparing every pair of every lag, with and without gaps.
TEST(TimeseriesAutoassoc, LongSeriesCountThePairsOfEveryLag) {
    for (const double missing : {0.0, 0.03}) {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u;
        std::uniform_int_distribution<int> state(1, 40);
        const int n = 20000, cn = n / 2;
        TarrayD v(static_cast<std::size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) v[i] = u(gen) < missing ? MISSING : u(gen) < 0.55 ? 0.0 : state(gen);
        std::vector<long long> pairs, equal;
        lagcounts(v, n, cn, pairs, equal);
        ASSERT_EQ(pairs.size(), static_cast<std::size_t>(cn));
        for (int k = 0; k < cn; ++k) {
            long long P = 0, g = 0;
            for (int l = 1; l + k <= n; ++l)
                if (v[l] != MISSING && v[l + k] != MISSING) {
                    ++P;
                    g += v[l] == v[l + k];
                }
            ASSERT_EQ(pairs[static_cast<std::size_t>(k)], P) << "lag " << k << " missing " << missing;
            ASSERT_EQ(equal[static_cast<std::size_t>(k)], g) << "lag " << k << " missing " << missing;
        }
    }
}

TEST(TimeseriesAutoassoc, ChiSquareMatchesScipyAndUndefinedCases) {
    // scipy.stats.chi2.sf(t^2/(eP) + v^2/((1-e)P), 1) with t = g - eP - 0.5,
    // v = (P - g) - (1 - e)P - 0.5, e = (sum n_i^2 - N)/(N^2 - N) = 10/36.
    TarrayD cvec, p;
    double e = 0;
    autoassoc(vec({1, 2, 3, 1, 2, 3, 1, 2, 1}), cvec, p, 9, 4, e);
    EXPECT_NEAR(e, 0.2777777777777778, 1e-15);
    const double ref[] = {2.815344998951136e-06, 0.049803062649404636, 0.2916285327581053, 0.004171316850330451};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k + 1], ref[k], 1e-6 * ref[k]) << k;  // gammq to about 1e-7

    // Five and five: e = 40/90.
    autoassoc(vec({1, 1, 2, 1, 2, 2, 1, 2, 2, 1}), cvec, p, 10, 5, e);
    EXPECT_NEAR(e, 0.4444444444444444, 1e-15);
    // All states distinct: no expected count, no p.
    autoassoc(vec({1, 2, 3, 4, 5, 6}), cvec, p, 6, 3, e);
    EXPECT_EQ(e, 0.0);
    EXPECT_EQ(p[2], MISSING);
    // A lag without a present pair.
    autoassoc(vec({1, MISSING, 2, MISSING, 1, MISSING}), cvec, p, 6, 3, e);
    EXPECT_EQ(cvec[2], MISSING);
    EXPECT_EQ(p[2], MISSING);
    // One state in more than half the places: no arrangement without equal
    // neighbours, so no exact p.
    double total = 1;
    autoassoc(vec({1, 1, 1, 2, 1, 3}), cvec, p, 6, 3, e);
    ASSERT_TRUE(norep_perm(vec({1, 1, 1, 2, 1, 3}), 6, 3, cvec, p, total, [] { return false; }));
    EXPECT_EQ(total, 0.0);
    EXPECT_EQ(p[1], MISSING);
}

using AutoassocWindow = test::SheetWindowTest;

TEST_F(AutoassocWindow, ExactTestInTheBackground) {
    fill(4, {1, 2, 3, 1, 2, 3, 1, 2, 1});
    auto* w = openform<TautoassocForm>(form.get());
    select(4, 4, 9);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    waitIdle(w);
    EXPECT_EQ(w->expLabel->text(), form->myfloat(0.2777777777777778, 4, 2));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "p(no assoc.)");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 4), form->myfloat(0.004171316850330451, 5, 2));
    w->norepCheck->setChecked(true);
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->norepCheck->isEnabled());
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    waitIdle(w);
    EXPECT_TRUE(w->norepCheck->isEnabled());
    EXPECT_EQ(w->arrangements(), 79.0);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 4), form->myfloat(0.02531645569620253, 5, 2));
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Association");
}

TEST_F(AutoassocWindow, CancelKeepsTheChiSquareValues) {
    // Forty values in twenty states: far too many arrangements to finish.
    std::vector<double> v(40);
    for (int i = 0; i < 40; ++i) v[static_cast<std::size_t>(i)] = (i * 7) % 20;
    fill(4, v);
    select(4, 4, 40);
    auto* w = openform<TautoassocForm>(form.get());
    w->execute();
    waitIdle(w);
    const QString chi = gridcell(w->TMSFNCGrid1, 2, 3);
    w->norepCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    EXPECT_TRUE(w->cancelButton->isEnabled());
    QCoreApplication::processEvents();
    w->cancelButton->click();
    waitIdle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_FALSE(w->norepCheck->isChecked());
    EXPECT_FALSE(w->cancelButton->isEnabled());
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 3), chi);
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(AutoassocWindow, RefusalsAndLongSeries) {
    fill(4, {1, 2, 3});
    fill(5, {4, 4, 4, 4, 4});
    auto* w = openform<TautoassocForm>(form.get());
    select(4, 5, 5);
    w->execute();
    select(4, 4, 3);
    w->execute();
    select(5, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected", "At least four values must be given",
                                              "All states are equal"}));
    EXPECT_FALSE(w->isVisible());
    // States a few denormals apart differ, though their variance underflows
    // to 0: they are computed like any others.
    dialogs().clear();
    fill(7, {0, 4.94e-324, 1e-323, 0, 4.94e-324, 1e-323, 1e-323, 0});
    select(7, 7, 8);
    w->execute();
    waitIdle(w);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    for (const QString& t : stelk::test::shownTexts(w)) EXPECT_EQ(stelk::test::faultyText(t), "");
    w->hide();
    dialogs().clear();
    std::vector<double> v(41);
    for (int i = 0; i < 41; ++i) v[static_cast<std::size_t>(i)] = i % 3;
    fill(6, v);
    select(6, 6, 41);
    w->execute();
    waitIdle(w);
    EXPECT_FALSE(w->norepCheck->isEnabled());
    EXPECT_FALSE(w->norepCheck->isChecked());
    EXPECT_EQ(w->lags(), 20);
}
