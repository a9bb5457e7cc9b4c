#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/onesampleUnit.h"
#include "forms/analysiscommon.h"
#include "analyses/univariate/unisummaryUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "menu/mainMenu.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

TarrayD sorted(std::vector<double> v) {
    TarrayD a = TarrayD::fromRange(v.begin(), v.end());
    sortvec(static_cast<int>(v.size()), a);
    return a;
}

// Fills a sheet column (grid column col) from row 3 on.
void fillColumn(TSheet& s, int col, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

}  // namespace

TEST(SummaryStatistics, AgainstR) {
    // R: x <- c(2.1,3.4,1.9,5.6,4.4,3.3,2.8,6.1,4.9,3.7,3.3); n, min, max,
    // sum, mean, sd/sqrt(n), var, sd, median, quantile(type=6) .25 .75,
    // n/((n-1)(n-2)) sum(z^3), the adjusted excess kurtosis, exp(mean(log)),
    // n/sum(1/x), 100 sd/mean
    const double expected[] = {11,  1.9, 6.1, 41.5, 3.77272727272727, 0.40745125957054, 1.82618181818182,
                               1.35136294835319, 3.4, 2.8, 4.9, 3.3 /*mode*/, 0.393899513573857,
                               -0.681542580626129, 3.54962414360717, 3.3293402830887, 35.8192588720122};
    const SampleSummary s = summarystats(sorted({2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.9, 3.7, 3.3}));
    for (int r = rowN; r <= rowCV; ++r) EXPECT_NEAR(s.values[r], expected[r - 1], 1e-12) << summaryRowCaptions[r];
}

TEST(SummaryStatistics, ModeQuartilesAndNonPositiveMeans) {
    EXPECT_TRUE(ismissing(vec_mode(sorted({1, 2, 2, 3, 3}))));
    EXPECT_EQ(vec_mode(sorted({1, 2, 2, 3})), 2);
    EXPECT_TRUE(ismissing(vec_mode(sorted({1, 2, 3}))));
    EXPECT_TRUE(ismissing(vec_mode(sorted({5}))));
    EXPECT_EQ(vec_mode(sorted({1, 1, 1, 2, 2})), 1);

    SampleSummary a = summarystats(sorted({1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(a.values[rowP25], 1.25);
    EXPECT_DOUBLE_EQ(a.values[rowMedian], 2.5);
    EXPECT_DOUBLE_EQ(a.values[rowP75], 3.75);
    SampleSummary one = summarystats(sorted({5}));
    for (int r : {rowMin, rowMax, rowMedian, rowP25, rowP75}) EXPECT_EQ(one.values[r], 5);
    for (int r : {rowVar, rowSD, rowSE, rowSkew, rowKurt}) EXPECT_EQ(one.values[r], 0);
    SampleSummary zero = summarystats(sorted({0, 1, 2}));
    EXPECT_EQ(zero.values[rowGeomean], 0);
    EXPECT_EQ(zero.values[rowHarmmean], 0);
    // Undefined with a negative value, where 0 would read as a result.
    SampleSummary negative = summarystats(sorted({-3, 1, 2}));
    EXPECT_TRUE(ismissing(negative.values[rowGeomean]));
    EXPECT_TRUE(ismissing(negative.values[rowHarmmean]));
    EXPECT_DOUBLE_EQ(negative.values[rowMean], 0);
    EXPECT_EQ(summarystats(TarrayD()).n, 0);
}

// A mean of 0 gave the coefficient of variation as INF, -INF or NAN.
TEST(SummaryStatistics, CoefficientOfVariationIsUndefinedAtAMeanOfZero) {
    struct Case {
        std::vector<double> x;
        double cv;  // MISSING where the coefficient has no value
    } cases[] = {
        {{-1, 0, 1}, MISSING},
        {{0, 0, 0}, MISSING},
        {{-2, 1, 1}, MISSING},
        {{0}, MISSING},
        // R: x <- c(-1, 0, 4); 100 * sd(x) / mean(x)
        {{-1, 0, 4}, 264.575131106459},
        // R: x <- c(-4, 0, 1); 100 * sd(x) / mean(x)
        {{-4, 0, 1}, -264.575131106459},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.x));
        const double cv = summarystats(sorted(c.x)).values[rowCV];
        if (ismissing(c.cv)) {
            EXPECT_TRUE(ismissing(cv)) << cv;
        } else {
            EXPECT_NEAR(cv, c.cv, 1e-10);
        }
    }
}

// Replicates of {0, 0, 1} are all zeros in (2/3)^3 of the draws: their
// coefficient is undefined, and the upper limit fell on a NAN.
TEST(SummaryBootstrap, CoefficientOfVariationLimitsOnZeroMeanReplicatesStayEmpty) {
    const TarrayD x = sorted({0, 0, 1});
    const SampleSummary pt = summarystats(x);
    for (BootType t : {BootType::Simple, BootType::Percentile, BootType::BCa}) {
        SCOPED_TRACE(static_cast<int>(t));
        setrandseed(-11);
        const SummaryLimits lim = bootstraplimits(x, pt, t, 999);
        for (int r = rowSum; r <= rowCV; ++r) {
            if (lim.present[r]) {
                EXPECT_TRUE(std::isfinite(lim.lower[r]) && std::isfinite(lim.upper[r])) << summaryRowCaptions[r];
            }
        }
        EXPECT_TRUE(lim.present[rowMean]);
    }
    setrandseed(-11);
    EXPECT_FALSE(bootstraplimits(x, pt, BootType::Percentile, 999).present[rowCV]);
}

TEST(SummaryBootstrap, PercentileAndSimpleLimitsAreTheSortedReplicatesAtTheRightPositions) {
    const TarrayD x = sorted({2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.9, 3.7});
    const int n = 10, B = 999;
    const SampleSummary pt = summarystats(x);
    // The same replicates drawn here, independently of the window's loop.
    setrandseed(-7);
    std::vector<double> means;
    for (int r = 0; r < B; ++r) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += x[static_cast<int>(n * uniformdeviate()) + 1];
        means.push_back(s / n);
    }
    std::sort(means.begin(), means.end());
    setrandseed(-7);
    const SummaryLimits perc = bootstraplimits(x, pt, BootType::Percentile, B);
    EXPECT_NEAR(perc.lower[rowMean], means[24], 1e-12);  // Trunc(1000 * 0.025) = 25
    EXPECT_NEAR(perc.upper[rowMean], means[974], 1e-12);
    EXPECT_NEAR(perc.lower[rowSum], n * means[24], 1e-9);
    EXPECT_FALSE(perc.present[rowMin]);
    EXPECT_FALSE(perc.present[rowMode]);
    EXPECT_EQ(perc.lower[rowN], n);
    setrandseed(-7);
    const SummaryLimits simple = bootstraplimits(x, pt, BootType::Simple, B);
    EXPECT_NEAR(simple.lower[rowMean], 2 * pt.values[rowMean] - means[974], 1e-12);
    EXPECT_NEAR(simple.upper[rowMean], 2 * pt.values[rowMean] - means[24], 1e-12);
}

TEST(SummaryBootstrap, ConstantSamplesGiveThePointValueForEveryType) {
    for (BootType t : {BootType::Simple, BootType::Percentile, BootType::BCa}) {
        for (const TarrayD& x : {sorted({4}), sorted({4, 4, 4, 4})}) {
            const SampleSummary pt = summarystats(x);
            const SummaryLimits lim = bootstraplimits(x, pt, t, 200);
            for (int r : {rowSum, rowMean, rowSD, rowMedian, rowP25, rowP75}) {
                EXPECT_DOUBLE_EQ(lim.lower[r], pt.values[r]) << summaryRowCaptions[r];
                EXPECT_DOUBLE_EQ(lim.upper[r], pt.values[r]) << summaryRowCaptions[r];
            }
        }
    }
}

TEST(SummaryBootstrap, FewReplicatesNeverReadOutsideThem) {
    // Fewer than 39 replicates put the lower position at 0: it is held at 1.
    EXPECT_EQ(bootpositions(9999).lower, 250);
    EXPECT_EQ(bootpositions(9999).upper, 9750);
    EXPECT_EQ(bootpositions(10).lower, 1);
    EXPECT_EQ(bootpositions(10).upper, 10);
    const TarrayD x = sorted({1, 2, 3, 4, 5});
    const SummaryLimits lim = bootstraplimits(x, summarystats(x), BootType::Percentile, 10);
    EXPECT_TRUE(std::isfinite(lim.lower[rowMean]));
    const SummaryLimits none = bootstraplimits(x, summarystats(x), BootType::Percentile, 0);
    EXPECT_FALSE(none.present[rowMean]);
}

// Jackknife values whose cubes overflow made the acceleration NaN, and the
// limits the first replicate, shown as if they were found.
TEST(SummaryBootstrap, BcaLimitsStayEmptyWhereTheAccelerationOverflows) {
    const TarrayD x = sorted({1e103, 2e103, 4e103, 8e103});
    const SampleSummary pt = summarystats(x);
    ASSERT_TRUE(std::isnan(bcavalue(TarrayD::fromValues({14e103 / 3, 13e103 / 3, 11e103 / 3, 7e103 / 3}))));
    const SummaryLimits bca = bootstraplimits(x, pt, BootType::BCa, 200);
    const SummaryLimits perc = bootstraplimits(x, pt, BootType::Percentile, 200);
    for (int r : {rowSum, rowMean, rowVar, rowSE}) {
        SCOPED_TRACE(summaryRowCaptions[r]);
        EXPECT_FALSE(bca.present[r]);
        EXPECT_TRUE(perc.present[r]);
        EXPECT_TRUE(std::isfinite(perc.lower[r]) && std::isfinite(perc.upper[r]));
    }
}

TEST(SummaryBootstrap, BcaAccelerationIsTheSkewOfTheJackknife) {
    // d = mean - t = (1, 1, -2): Q = 6, C = -6, a = -6 / (6 * 6^1.5)
    EXPECT_NEAR(bcavalue(TarrayD::fromValues({1, 1, 4})), -1 / std::pow(6.0, 1.5), 1e-15);
    EXPECT_EQ(bcavalue(TarrayD::fromValues({2, 2, 2})), 0);
}

TEST(UnivariateCommon, HolmFlagsStepDownUntilTheFirstFailure) {
    // Three pairs: 0.01 < 0.05/3, 0.02 < 0.05/2, 0.04 < 0.05/1.
    std::vector<std::vector<double>> p = {{0, 0, 0}, {0.02, 0, 0}, {0.04, 0.01, 0}};
    auto f = holmflags(p);
    EXPECT_TRUE(f[2][1]);
    EXPECT_TRUE(f[1][0]);
    EXPECT_TRUE(f[2][0]);
    p[1][0] = 0.03;  // 0.03 >= 0.025 stops the steps
    f = holmflags(p);
    EXPECT_TRUE(f[2][1]);
    EXPECT_FALSE(f[1][0]);
    EXPECT_FALSE(f[2][0]);
    EXPECT_EQ(bonferronip(0.2, 3), 0.6000000000000001);
    EXPECT_EQ(bonferronip(0.5, 3), 1);
    EXPECT_DOUBLE_EQ(resamplingp(0, 9999), 1e-4);
}

namespace {

class UnivariateWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(UnivariateWindows, SummaryOfTwoColumnsAndOfGroups) {
    fillColumn(sheet(), 4, {"1", "2", "3", "4", "", "6", "7", "8", "9", "10"});
    fillColumn(sheet(), 5, {"1", "2", "?", "4", "5", "6", "7"});
    sheet().selectRange(4, 3, 5, 12);
    auto* w = openform<TunisummaryForm>(form.get());
    w->execute();
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->univarGrid->columnCount(), 3);
    EXPECT_EQ(gridcell(w->univarGrid, 0, rowN), "N");
    EXPECT_EQ(gridcell(w->univarGrid, 0, rowCV), "Coeff. var");
    EXPECT_EQ(gridcell(w->univarGrid, 1, rowN), "9");
    EXPECT_EQ(gridcell(w->univarGrid, 2, rowN), "6");
    EXPECT_EQ(gridcell(w->univarGrid, 1, 0), "A");
    EXPECT_EQ(gridcell(w->univarGrid, 1, rowMean), "5.555556");  // 50 / 9 to 7 digits
    EXPECT_EQ(gridcell(w->univarGrid, 2, rowMode), "NA");

    // The box switches the limit columns on and off, recomputing each time.
    w->bootnNumber->setValue(99);
    w->bootCheck->setChecked(true);
    // In the background: busy, the previous table shown until the new one
    // is complete, and a second run refused meanwhile.
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->computeButton->isEnabled());
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    EXPECT_EQ(w->univarGrid->columnCount(), 3);
    w->execute();
    waitidle(w);
    EXPECT_EQ(w->univarGrid->columnCount(), 7);
    EXPECT_EQ(gridcell(w->univarGrid, 2, 0), "Lower conf.");
    EXPECT_EQ(gridcell(w->univarGrid, 3, 0), "Upper conf.");
    EXPECT_EQ(gridcell(w->univarGrid, 2, rowN), "9");
    EXPECT_EQ(gridcell(w->univarGrid, 2, rowMin), "");
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    w->bootCheck->setChecked(false);
    waitidle(w);
    EXPECT_EQ(w->univarGrid->columnCount(), 3);

    // One data column with a group column: one sample per group, in order
    // of first appearance.
    form->initializeGrid(1);
    sheet().setCell(4, 1, "Group");
    fillColumn(sheet(), 4, {"B", "A", "B", "C"});
    fillColumn(sheet(), 5, {"1", "2", "3", "4"});
    sheet().selectRange(4, 3, 5, 6);
    w->execute();
    waitidle(w);
    ASSERT_EQ(w->univarGrid->columnCount(), 4);
    EXPECT_EQ(gridcell(w->univarGrid, 1, 0), "B");
    EXPECT_EQ(gridcell(w->univarGrid, 2, 0), "A");
    EXPECT_EQ(gridcell(w->univarGrid, 3, 0), "C");
    EXPECT_EQ(gridcell(w->univarGrid, 1, rowN), "2");

    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("\tB\tA\tC\r\nN\t2\t1\t1\r\n"));
    w->close();
}

TEST_F(UnivariateWindows, SummaryRefusesGroupColumnsAlone) {
    sheet().setCell(4, 1, "Group");
    fillColumn(sheet(), 4, {"a", "b"});
    sheet().selectRange(4, 3, 4, 4);
    auto* w = openform<TunisummaryForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"No data selected"}));
    EXPECT_FALSE(w->isVisible());
    w->close();
}

TEST(OneSampleReports, AgainstR) {
    const TarrayD x = TarrayD::fromValues({1, 2, 3, 4, 5});
    // Nine significant digits: the t quantile and the incomplete beta are
    // good to about 1e-9.
    auto fmt = [](double v, int precision) { return QString::number(v, 'g', precision + 4); };
    // R: t.test(1:5, mu = 0): t 4.24264068711928, p 0.0132355995636827,
    // conf.int 1.03675683852244 4.96324316147756
    const QString t = onesamplettest(x, "0", fmt);
    EXPECT_TRUE(t.contains("<ind x=\"130\">(1.03675684 4.96324316)<br>")) << t.toStdString();
    EXPECT_TRUE(t.contains("4.24264069")) << t.toStdString();
    EXPECT_TRUE(t.contains("0.0132355996")) << t.toStdString();
    EXPECT_TRUE(t.endsWith("Means are significantly different<br>"));

    // R: wilcox.test(1:5, mu = 0, exact = TRUE)$p.value 0.0625
    const WilcoxonResult w = wilcoxonsignedrank(x, 0);
    EXPECT_EQ(w.r, 5);
    EXPECT_EQ(w.W, 15);
    EXPECT_NEAR(w.z, 2.0226, 1e-4);
    EXPECT_NEAR(w.pexact, 0.0625, 1e-15);
    const QString wr = onesamplewilcoxon(x, "0", fmt);
    // The warning's "<" is text, in the view and in what Copy takes.
    EXPECT_TRUE(htmltotext(wr).startsWith("Normal approximation inaccurate (N<6)\r\n")) << wr.toStdString();
    EXPECT_TRUE(wr.endsWith("Medians are not significantly different</br>"));

    // R: y <- c(1.2,2.5,-0.3,4.1,3.3,2.2,-1.5,5.0,0.7,2.9);
    // wilcox.test(y, mu=1, exact=TRUE): V 41, p 0.193359375;
    // exact=FALSE, correct=FALSE: p 0.168806953556508
    const TarrayD y = TarrayD::fromValues({1.2, 2.5, -0.3, 4.1, 3.3, 2.2, -1.5, 5.0, 0.7, 2.9});
    const WilcoxonResult w2 = wilcoxonsignedrank(y, 1);
    EXPECT_EQ(w2.W, 41);
    EXPECT_NEAR(w2.pexact, 0.193359375, 1e-15);
    EXPECT_NEAR(w2.p, 0.168806953556508, 2e-8);  // erfcomp is good to ~1e-7 relative

    // R: y14 <- c(y, 3.8, 1.1, 4.6, -0.9); wilcox.test(y14, mu=1,
    // exact=FALSE, correct=FALSE)$p.value 0.0900028552703172 (tie-corrected)
    const TarrayD y14 = TarrayD::fromValues({1.2, 2.5, -0.3, 4.1, 3.3, 2.2, -1.5, 5.0, 0.7, 2.9, 3.8, 1.1, 4.6, -0.9});
    const WilcoxonResult w3 = wilcoxonsignedrank(y14, 1);
    EXPECT_EQ(w3.r, 14);
    EXPECT_NEAR(w3.p, 0.0900028552703172, 1e-8);
    EXPECT_TRUE(ismissing(w3.pexact));
    EXPECT_TRUE(onesamplewilcoxon(y14, "1", fmt).contains("Exact test not executed (N>12)<br><br>"));

    // Every value at the median: nothing left to rank, the exact p is 1.
    const WilcoxonResult none = wilcoxonsignedrank(TarrayD::fromValues({2, 2, 2}), 2);
    EXPECT_EQ(none.r, 0);
    EXPECT_EQ(none.pexact, 1);
}

TEST(OneSampleReports, BinomialSingleCaseAndMessages) {
    auto fmt = [](double v, int precision) { return QString::number(v, 'g', precision); };
    // R: binom.test(3, 5)$conf.int 0.146632799634673 0.947255049473683;
    // binom.test(7, 20)$conf.int 0.153909204784541 0.592188534532828
    double lo, hi;
    clopperpearson(3, 5, lo, hi);
    EXPECT_NEAR(lo, 0.146632799634673, 1e-8);
    EXPECT_NEAR(hi, 0.947255049473683, 1e-8);
    clopperpearson(7, 20, lo, hi);
    EXPECT_NEAR(lo, 0.153909204784541, 1e-8);
    EXPECT_NEAR(hi, 0.592188534532828, 1e-8);
    clopperpearson(0, 5, lo, hi);
    EXPECT_EQ(lo, 0);
    clopperpearson(5, 5, lo, hi);
    EXPECT_EQ(hi, 1);

    const TarrayD b = TarrayD::fromValues({0, 0, 1, 1, 1});
    setLocaleDecimalSeparator('.');
    const QString r = onesamplebinomial(b, "0.5", fmt);
    EXPECT_TRUE(r.contains("(0.1466 0.9473)")) << r.toStdString();
    EXPECT_TRUE(r.contains("(0.1706 1.029)")) << r.toStdString();
    EXPECT_TRUE(r.contains("0.44721")) << r.toStdString();
    EXPECT_TRUE(r.contains("0.65472")) << r.toStdString();
    for (const char* bad : {"0", "1", "1.5", "-0.2", "x", "0,5"})
        EXPECT_EQ(onesamplebinomial(b, bad, fmt), "Invalid value for proportion<br>") << bad;

    const TarrayD flat = TarrayD::fromValues({3, 3, 3});
    EXPECT_EQ(onesamplettest(flat, "0", fmt), "Zero variance in data, can not compute<br>");
    EXPECT_EQ(onesamplesingle(flat, "0", fmt), "Zero variance in data, can not compute<br>");
    EXPECT_EQ(onesamplettest(b, "abc", fmt), "Invalid value for mean<br>");
    EXPECT_EQ(onesamplewilcoxon(b, "", fmt), "Invalid value for median<br>");
    const QString s = onesamplesingle(TarrayD::fromValues({1, 2, 3, 4, 5}), "9", fmt);
    EXPECT_TRUE(s.endsWith("Single case is significantly different from sample")) << s.toStdString();
    setLocaleDecimalSeparator('\0');
}

TEST_F(UnivariateWindows, OneSampleWindowTakesOneColumnAndRunsEachTab) {
    setLocaleDecimalSeparator('.');
    fillColumn(sheet(), 4, {"1", "2", "3", "4", "5"});
    fillColumn(sheet(), 5, {"1", "2"});
    sheet().selectRange(4, 3, 5, 7);
    auto* w = openform<TonesampleForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected"}));
    dialogs().clear();
    sheet().selectRange(5, 3, 5, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than one value must be given"}));
    dialogs().clear();
    sheet().selectRange(4, 3, 4, 7);
    w->execute();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->binomEdit->text(), "0.5");
    w->tcomputeButton->click();
    EXPECT_TRUE(w->t_HTMLText->report().contains("Means are significantly different"));
    w->TabControl1->setCurrentIndex(1);
    w->wilcox_computeButton->click();
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Given median:\t0\r\n"));
    w->close();
    setLocaleDecimalSeparator('\0');
}

TEST_F(UnivariateWindows, MenuCommandsOpenTheWindowsOnTheSelection) {
    fillColumn(sheet(), 4, {"3", "1", "2"});
    sheet().selectRange(4, 3, 4, 5);
    ASSERT_TRUE(runMenuCommand("Summary statistics"));
    auto* w = findform<TunisummaryForm>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    waitidle(w);
    EXPECT_EQ(gridcell(w->univarGrid, 1, rowMedian), "2");
    w->close();
    ASSERT_TRUE(runMenuCommand("One-sample tests"));
    auto* o = findform<TonesampleForm>();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->isVisible());
    o->close();
    EXPECT_TRUE(dialogs().requests.empty());
}
