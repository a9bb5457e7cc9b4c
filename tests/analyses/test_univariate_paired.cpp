#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "analyses/univariate/fandtUnit.h"
#include "analyses/univariate/twosampleCompute.h"
#include "analyses/univariate/twosamplepairedUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Paired columns with one zero difference (pair 5).
const std::vector<double> X = {12.1, 14.3, 11.8, 15.2, 13.9, 12.7, 16.1, 14.8, 13.3, 12.0};
const std::vector<double> Y = {11.4, 14.9, 11.0, 13.8, 13.9, 12.2, 15.0, 13.5, 13.7, 11.1};

TarrayD arr(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

// The number after the last of `stops` tab stops that follow label.
double valueAfter(const QString& report, const QString& label, int stops = 1) {
    int at = report.indexOf(label);
    if (at < 0) return NAN;
    for (int i = 0; i < stops; ++i) at = report.indexOf("\">", report.indexOf("<ind", at)) + 2;
    if (at < report.size() && report[at] == '(') ++at;
    int end = at;
    while (end < report.size() && report[end] != '<' && report[end] != ' ' && report[end] != ')') ++end;
    return report.mid(at, end - at).toDouble();
}

// Checks the paired t test's t, two-sided p and lower 95 % limit of the mean
// difference against R's t.test(x, y, paired=TRUE).
void expectPairedT(const PairedData& d, double t, double p, double lower) {
    const QString r = pairedttest(d, plain);
    EXPECT_NEAR(valueAfter(r, "<i><b>t :</b></i>"), t, 1e-9);
    EXPECT_NEAR(valueAfter(r, "(same mean):</b>"), p, 1e-6);
    // Regression: the t quantile of a series approximation put the limit of
    // the first case at 0.074332.
    EXPECT_NEAR(valueAfter(r, "95% conf.:</b>"), lower, 1e-10);
}

}  // namespace

TEST(PairedTests, TTestSignTestAndWilcoxonAgainstR) {
    const PairedData d = pairvalues(arr(X), arr(Y), "A", "B");
    ASSERT_EQ(d.N, 10);
    ASSERT_EQ(d.N0, 9);

    // R: t.test(x, y, paired=TRUE) -> t 2.6013810798, p 0.0286732056355,
    //    conf.int 0.074328837936 1.06567116206
    expectPairedT(d, 2.6013810798, 0.0286732056355, 0.074328837936);
    const QString t = pairedttest(d, plain);
    // R: brute force over all 2^10 sign patterns, mean(s*d) at least |mean(d)|
    EXPECT_NEAR(valueAfter(t, "<b>Exact permutation:</b>", 2), 0.03515625, 1e-12);
    // R: integrate() of the same JZS integrand over (0, Inf) -> 2.69929037934;
    // the window's rule stops at 50000, hence the tolerance.
    EXPECT_NEAR(bayesttest(2.6013810798, 10, 9), 2.69929037934, 0.03);
    EXPECT_TRUE(t.contains("Zero variance") == false);
    EXPECT_TRUE(t.contains("No evidence for either equal or unequal means"));

    // R: binom.test(7, 9)$p.value
    const QString s = signtest(d, plain);
    EXPECT_EQ(valueAfter(s, "<i><b>r :</b></i>"), 7);
    EXPECT_NEAR(valueAfter(s, "(same median):</b>"), 0.1796875, 1e-7);

    // R: wilcox.test(x, y, paired=TRUE, exact=FALSE, correct=FALSE)$p.value,
    // and a brute-force enumeration of the 2^9 sign patterns (W = 4).
    const PairedWilcoxon w = wilcoxonpaired(d.vec0, 99999);
    EXPECT_EQ(w.W, 4);
    EXPECT_NEAR(w.p, 0.0284018370442, 1e-6);
    EXPECT_NEAR(w.exactp, 0.02734375, 1e-12);
    EXPECT_NEAR(w.mcp, 0.02734375, 0.003);
    EXPECT_EQ(w.positive, 7);
}

TEST(PairedTests, WilcoxonWithTiesAndWithoutAgainstR) {
    // No ties. R: wilcox.test(a, b, paired=TRUE, exact=TRUE) -> V 40,
    // p 0.0390625; exact=FALSE, correct=FALSE -> 0.0381517101734
    const PairedData d = pairvalues(arr({1.83, 0.50, 1.62, 2.48, 1.68, 1.88, 1.55, 3.06, 1.30}),
                                    arr({0.878, 0.647, 0.598, 2.05, 1.06, 1.29, 1.06, 3.14, 1.29}), "a", "b");
    const PairedWilcoxon w = wilcoxonpaired(d.vec0, 20000);
    EXPECT_EQ(w.W, 45 - 40);
    EXPECT_NEAR(w.exactp, 0.0390625, 1e-12);
    EXPECT_NEAR(w.p, 0.0381517101734, 1e-6);

    // Tied absolute differences. R: wilcox.test(a, b, paired=TRUE,
    // exact=FALSE, correct=FALSE) -> p 0.0434168802168 (tie-corrected);
    // brute force over 2^6 patterns with mid-ranks -> 0.0625, W = 1.
    const PairedData t = pairvalues(arr({10, 12, 15, 11, 14, 9, 13, 10}), arr({8, 12, 13, 12, 11, 9, 10, 7}), "a", "b");
    ASSERT_EQ(t.N0, 6);
    const PairedWilcoxon wt = wilcoxonpaired(t.vec0, 1000);
    EXPECT_EQ(wt.W, 1);
    EXPECT_NEAR(wt.p, 0.0434168802168, 1e-6);
    EXPECT_NEAR(wt.exactp, 0.0625, 1e-12);
    EXPECT_FALSE(wilcoxontest(t, plain, 10).contains("inaccurate"));
}

TEST(PairedTests, SignTestIsNeverAboveOne) {
    // R: binom.test(k, n)$p.value. A balanced split doubles a tail above 1:
    // its two-sided p is 1, not 2 minus the doubled tail.
    const struct {
        int pos, neg;
        double p;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {7, 3, 0.34375}, {0, 5, 0.0625}, {9, 1, 0.021484375}};
    for (const auto& c : cases) EXPECT_NEAR(signtestp(c.pos, c.neg), c.p, 1e-7) << c.pos << " " << c.neg;
}

TEST(PairedTests, ExactLimitsZeroVarianceAndSmallSamples) {
    // 22 pairs are enumerated; 23 are not.
    std::vector<double> a, b;
    for (int i = 0; i < 23; ++i) {
        a.push_back(i + 0.1 + 0.3 * (i % 3));
        b.push_back(i);
    }
    auto upto = [&](int n) {
        return pairvalues(TarrayD::fromRange(a.begin(), a.begin() + n), TarrayD::fromRange(b.begin(), b.begin() + n),
                          "a", "b");
    };
    const PairedData d22 = upto(22), d23 = upto(23);
    EXPECT_TRUE(pairedttest(d22, plain).contains("<b>Exact permutation:</b>"));
    EXPECT_TRUE(pairedttest(d23, plain).contains("Exact test not executed (N>22)<br><br>"));
    EXPECT_FALSE(wilcoxontest(d22, plain, 10).contains("not executed"));
    EXPECT_TRUE(wilcoxontest(d23, plain, 10).contains("Exact test not executed (N>22)<br><br>"));
    // Every difference the same sign: only the two extreme patterns of 2^N.
    const PairedData same = pairvalues(arr({2, 3, 4, 6}), arr({1, 1, 1, 1}), "a", "b");
    EXPECT_DOUBLE_EQ(pairedexactp(same.vec), 2.0 / 16);

    // All differences equal (not zero): the t test is refused, the rest runs.
    const PairedData flat = pairvalues(arr({3, 4, 5}), arr({1, 2, 3}), "a", "b");
    const QString r = pairedttest(flat, plain);
    EXPECT_TRUE(r.contains("<b>N:</b><ind x=\"110\">3<br>"));
    EXPECT_TRUE(r.endsWith("<br><br>Zero variance in difference - t test aborted<br><br>"));
    EXPECT_FALSE(r.contains("t test</font>"));
    const QString wr = wilcoxontest(flat, plain, 10);
    EXPECT_TRUE(wr.contains(" (normal approximation inaccurate) :</b><br>"));
    EXPECT_TRUE(wr.contains("<b>Vargha-Delaney <i>A</i> effect size:</b><ind x=\"200\">1 (large)<br>"));

    // Missing values drop the whole pair, zero differences stay in N only.
    const PairedData m = pairvalues(arr({1, MISSING, 3, 4}), arr({1, 2, MISSING, 6}), "a", "b");
    EXPECT_EQ(m.N, 2);
    EXPECT_EQ(m.N0, 1);
}

namespace {

class PairedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(int col, int firstRow, const std::vector<QString>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            form->currentSheet().setCell(col, firstRow + static_cast<int>(i), v[i].toStdString());
    }
    static void waitIdle(TanalysisForm* w) { EXPECT_TRUE(stelk::test::waitidle(w)) << "still computing"; }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(PairedWindow, RunsInTheBackgroundOnPairsBySheetRow) {
    // The second column starts a row lower and ends a row lower, and the
    // first has a "?": pairs are the sheet rows where both have a value.
    // R: x <- c(5.1,7.3,6.2,NA,8.0,4.4,6.9,7.7,NA);
    //    y <- c(NA,6.1,5.3,6.6,7.4,4.9,5.2,6.4,5.5)
    //    t.test(x, y, paired=TRUE) -> t 2.77160931262294, df 5,
    //      p 0.0392903607816235, conf.int 0.0628601630810395 1.67047317025229
    //    wilcox.test(x, y, paired=TRUE, exact=TRUE) -> V 20, p 0.0625
    //    sum(complete.cases(x, y)) -> 6
    fill(4, 3, {"5.1", "7.3", "6.2", "?", "8.0", "4.4", "6.9", "7.7"});
    fill(5, 4, {"6.1", "5.3", "6.6", "7.4", "4.9", "5.2", "6.4", "5.5"});
    form->currentSheet().selectRange(4, 3, 5, 11);
    auto* w = openform<TtwosamplepairedForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    w->execute();  // ignored while busy
    waitIdle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->AniIndicator1->isVisible());
    const PairedData& d = w->pairs();
    ASSERT_EQ(d.N, 6);
    EXPECT_EQ(d.N0, 6);
    expectPairedT(d, 2.77160931262294, 0.0392903607816235, 0.0628601630810395);
    const PairedWilcoxon wx = wilcoxonpaired(d.vec0, 10);
    EXPECT_EQ(wx.W, 21 - 20);
    EXPECT_NEAR(wx.exactp, 0.0625, 1e-12);

    const QString r = w->TMSFNCHTMLText1->report();
    EXPECT_TRUE(r.contains("<b>N:</b><ind x=\"110\">6<br>"));
    const int tt = r.indexOf("t test</font>"), s = r.indexOf("Sign test</font>"), wt = r.indexOf("Wilcoxon test");
    EXPECT_TRUE(tt > 0 && s > tt && wt > s);
    // The confidence interval and the other long labels stay on their lines.
    EXPECT_EQ(stelk::test::reportlayoutfaults(*w->TMSFNCHTMLText1), "");
    EXPECT_TRUE(w->close());
}

TEST_F(PairedWindow, RefusesSelectionsItCannotPair) {
    auto* w = openform<TtwosamplepairedForm>(form.get());
    const struct {
        std::vector<QString> a, b;
        int lastRow;
        const char* message;
    } cases[] = {
        {{"1", "2", "3"}, {}, 5, "Two columns must be selected"},
        {{"1", "?", "3"}, {"?", "2", "4"}, 5, "More than one value pair must be given"},
        {{"1", "2", "3"}, {"1", "2", "3"}, 5, "The samples are identical"},
    };
    for (const auto& c : cases) {
        dialogs().clear();
        for (int row = 3; row <= 5; ++row)
            for (int col : {4, 5}) form->currentSheet().setCell(col, row, "");
        fill(4, 3, c.a);
        fill(5, 3, c.b);
        form->currentSheet().selectRange(4, 3, c.b.empty() ? 4 : 5, c.lastRow);
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->processing);
    }
    w->close();
}

TEST(FandtTests, AgainstRAndTheInputChecks) {
    auto run = [](const FandtInput& in) { return fandttests(in, '.', plain); };
    // R: F = larger/smaller with 2*min(pf tails); t from the pooled variance
    // with 2*pt(-|t|, n1+n2-2); Welch with the Satterthwaite df.
    const QString r = run({"10.5", "4.2", "12", "8.9", "9.8", "15"});
    EXPECT_NEAR(valueAfter(r, "<b><i>F</i> :</b>"), 2.33333333333, 1e-9);
    EXPECT_NEAR(valueAfter(r, "(same var.)</b>:"), 0.164131384909, 1e-6);
    EXPECT_NEAR(valueAfter(r, "<b><i>t</i> :</b>"), 1.52526284748, 1e-9);
    EXPECT_NEAR(valueAfter(r, "(same mean)</b>:"), 0.139745943663, 1e-6);
    EXPECT_NEAR(valueAfter(r, "Uneq. var. <i>t</i> :</b>"), 1.59733998154, 1e-9);
    EXPECT_NEAR(valueAfter(r.mid(r.indexOf("Uneq.")), "(same mean)</b>:"), 0.123175255714, 1e-6);

    // Two pairs each: R gives F 5 p 0.535440945602, t 1.63299316186 p
    // 0.244071053982, Welch p 0.295091996342 (df 1.3846).
    const QString small = run({"3", "2.5", "2", "1", "0.5", "2"});
    EXPECT_NEAR(valueAfter(small, "(same var.)</b>:"), 0.535440945602, 1e-6);
    EXPECT_NEAR(valueAfter(small, "(same mean)</b>:"), 0.244071053982, 1e-6);
    EXPECT_NEAR(valueAfter(small.mid(small.indexOf("Uneq.")), "(same mean)</b>:"), 0.295091996342, 1e-6);

    // Equal variances and means.
    const QString eq = run({"5", "3", "10", "5", "3", "10"});
    EXPECT_EQ(valueAfter(eq, "<b><i>F</i> :</b>"), 1);
    EXPECT_NEAR(valueAfter(eq, "(same var.)</b>:"), 1, 1e-9);
    EXPECT_EQ(valueAfter(eq, "<b><i>t</i> :</b>"), 0);
    EXPECT_NEAR(valueAfter(eq, "(same mean)</b>:"), 1, 1e-9);

    // The first invalid box in reading order gives its message.
    const struct {
        FandtInput in;
        const char* message;
    } bad[] = {
        {{"x", "1", "3", "1", "1", "3"}, "Invalid value for mean 1<br>"},
        {{"1", "", "3", "1", "1", "3"}, "Invalid value for variance 1<br>"},
        {{"1", "1", "3.5", "1", "1", "3"}, "Invalid value for sample 1 size N<br>"},
        {{"1", "1", "3", "1,5", "1", "3"}, "Invalid value for mean 2<br>"},
        {{"1", "1", "3", "1", "nan", "3"}, "Invalid value for variance 2<br>"},
        {{"1", "1", "3", "1", "1", "a"}, "Invalid value for sample 2 size<br>"},
        {{"1", "0", "1", "1", "1", "3"}, "Invalid value (negative or zero) for variance<br>"},
        {{"1", "1", "3", "1", "-2", "3"}, "Invalid value (negative or zero) for variance<br>"},
        {{"1", "1", "1", "1", "1", "3"}, "Invalid value for sample size N<br>"},
        {{"1", "1", "3000000000", "1", "1", "3"}, "Invalid value for sample 1 size N<br>"},
    };
    for (const auto& b : bad) EXPECT_EQ(run(b.in), b.message);
}

TEST(FandtWindow, ReadsTheBoxesInTheLocaleFormat) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    auto* w = openform<TfandtForm>(form.get());
    w->execute();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->mean1Edit->text().isEmpty());
    setLocaleDecimalSeparator(',');
    w->mean1Edit->setText("10,5");
    w->var1Edit->setText("4,2");
    w->N1Edit->setText("12");
    w->mean2Edit->setText("8.9");  // the sheet's mark, not the locale's
    w->var2Edit->setText("9,8");
    w->N2Edit->setText("15");
    w->computeButton->click();
    EXPECT_EQ(w->p_HTMLText->report(), "Invalid value for mean 2<br>");
    w->mean2Edit->setText("8,9");
    w->computeButton->click();
    EXPECT_TRUE(w->p_HTMLText->report().startsWith("<b><i>F</i> :</b>"));
    setLocaleDecimalSeparator('\0');
    // Reopening keeps the typed values and the report.
    const QString before = w->p_HTMLText->report();
    EXPECT_EQ(openAndExecute<TfandtForm>(form.get()), w);
    EXPECT_EQ(w->p_HTMLText->report(), before);
    EXPECT_EQ(w->N2Edit->text(), "15");
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}
