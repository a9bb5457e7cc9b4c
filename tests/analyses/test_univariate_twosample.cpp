#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "analyses/univariate/twosampleCompute.h"
#include "analyses/univariate/twosampleUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

const std::vector<double> X = {12.1, 14.3, 11.8, 15.2, 13.9, 12.7, 16.1, 14.8};
const std::vector<double> Y = {10.2, 11.9, 13.1, 10.8, 12.2, 11.1, 9.7};

TwoSampleData sample(const std::vector<double>& a, const std::vector<double>& b) {
    TwoSampleData d;
    d.v1 = TarrayD::fromRange(a.begin(), a.end());
    d.v2 = TarrayD::fromRange(b.begin(), b.end());
    d.name1 = "A";
    d.name2 = "B";
    d.n1 = static_cast<int>(a.size());
    d.n2 = static_cast<int>(b.size());
    return d;
}

// Plain numbers, enough digits to compare with the references.
const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

// A number that follows a label's last tab stop in a report.
double valueAfter(const QString& report, const QString& label, int skipStops = 1) {
    int at = report.indexOf(label);
    if (at < 0) return NAN;
    for (int i = 0; i < skipStops; ++i) at = report.indexOf("\">", report.indexOf("<ind", at)) + 2;
    if (at < report.size() && report[at] == '(') ++at;
    int end = at;
    while (end < report.size() && report[end] != '<' && report[end] != ' ' && report[end] != ')') ++end;
    return report.mid(at, end - at).toDouble();
}

struct Splits {
    long long hits = 0, all = 0;
};

// Every split of the pooled values into k and the rest, counted directly.
template <class Stat>
Splits bruteforce(const std::vector<double>& a, const std::vector<double>& b, Stat stat, double observed) {
    std::vector<double> pool = a;
    pool.insert(pool.end(), b.begin(), b.end());
    const int k = static_cast<int>(std::min(a.size(), b.size()));
    std::vector<bool> pick(pool.size(), false);
    std::fill(pick.begin(), pick.begin() + k, true);
    long long hits = 0, all = 0;
    do {
        std::vector<double> s, r;
        for (std::size_t i = 0; i < pool.size(); ++i) (pick[i] ? s : r).push_back(pool[i]);
        const double v = stat(s, r);
        if (std::isnan(v)) continue;
        ++all;
        if (v >= observed - 1e-12) ++hits;
    } while (std::prev_permutation(pick.begin(), pick.end()));
    return {hits, all};
}

double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }
double var(const std::vector<double>& v) {
    const double m = mean(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return s / (v.size() - 1);
}

}  // namespace

TEST(TwoSampleTests, TAndFAgainstR) {
    const TwoSampleData d = sample(X, Y);
    const QString t = ttests(d, 999, 99, plain);
    // R: t.test(x, y, var.equal=TRUE): t 3.5868872036607, p 0.00331395141415767,
    // conf.int 1.02479738137059 4.12877404720084
    EXPECT_NEAR(valueAfter(t, "<b><i>t</i> :</b>"), 3.5868872036607, 1e-7);
    EXPECT_NEAR(valueAfter(t, "<b><i>t</i> :</b>", 3), 0.00331395141415767, 1e-9);
    // The t quantile of df 13 is a Cornish-Fisher series, good to ~1e-6.
    EXPECT_NEAR(valueAfter(t, "(parametric):</b>"), 1.02479738137059, 1e-5);
    // R: t.test(x, y): t 3.65260275132266, p 0.00298062146857759
    EXPECT_NEAR(valueAfter(t, "Uneq. var. <i>t</i> :</b>"), 3.65260275132266, 1e-7);
    EXPECT_NEAR(valueAfter(t, "Uneq. var. <i>t</i> :</b>", 3), 0.00298062146857759, 1e-9);
    // R: integrate() of the same JZS integrand to 1e-10: 11.6318386440085
    EXPECT_NEAR(bayesttest(3.5868872036607, 8.0 * 7 / 15, 13), 11.6318386440085, 1e-3);
    EXPECT_TRUE(t.contains("Strong evidence for unequal means"));
    EXPECT_TRUE(t.contains("Very large effect size"));
    EXPECT_TRUE(t.contains("Exact permutation:"));

    const QString f = Ftests(d, 99, plain);
    // R: var.test(x, y): F 1.67801113360324, p 0.545037342418138
    EXPECT_NEAR(valueAfter(f, "<b><i>F</i> :</b>"), 1.67801113360324, 1e-9);
    EXPECT_NEAR(valueAfter(f, "<b><i>F</i> :</b>", 3), 0.545037342418138, 1e-7);
}

TEST(TwoSampleTests, ExactPermutationsCountEverySplitOnce) {
    const std::vector<double> a = {3.1, 4.7, 2.2, 5.0, 3.9}, b = {6.1, 5.5, 4.4, 7.2, 6.6, 5.9};
    const TarrayD va = TarrayD::fromRange(a.begin(), a.end()), vb = TarrayD::fromRange(b.begin(), b.end());
    const double obs = std::fabs(mean(a) - mean(b));
    // The t test's p counts the observed split once more, above and below
    // the line; the F test's does not.
    const Splits t = bruteforce(a, b, [](auto& s, auto& r) { return std::fabs(mean(s) - mean(r)); }, obs);
    EXPECT_NEAR(exactpermttest(va, vb), static_cast<double>(t.hits + 1) / static_cast<double>(t.all + 1), 1e-15);
    const double F = std::max(var(a), var(b)) / std::min(var(a), var(b));
    const Splits f = bruteforce(a, b, [](auto& s, auto& r) {
        const double x = var(s), y = var(r);
        return x == 0 || y == 0 ? NAN : std::max(x, y) / std::min(x, y);
    }, F);
    EXPECT_NEAR(exactpermftest(va, vb, F), static_cast<double>(f.hits) / static_cast<double>(f.all), 1e-15);
    // Identical samples: every split is at least as extreme.
    const TarrayD same = TarrayD::fromValues({1, 2, 3});
    EXPECT_EQ(exactpermttest(same, same), 1);

    // R: pool <- c(X, Y); S <- combn(15, 7); d <- apply(S, 2, function(i)
    // abs(mean(pool[i]) - mean(pool[-i]))); cnt <- sum(d >= abs(mean(X) -
    // mean(Y)) - 1e-12): 33 of 6435 splits, (cnt + 1) / (6435 + 1)
    EXPECT_NEAR(exactpermttest(TarrayD::fromRange(X.begin(), X.end()), TarrayD::fromRange(Y.begin(), Y.end())),
                0.0052827843380981974, 1e-15);
}

TEST(TwoSampleTests, MannWhitneyBrunnerMunzelAndMoodAgainstReferences) {
    const TwoSampleData d = sample(X, Y);
    const MannWhitneyResult m = mannwhit(d.v1, d.v2, 199);
    // R: wilcox.test(x, y): W 50 (U = min(50, 56 - 50) = 6), exact p
    // 0.00932400932400932; exact=FALSE, correct=TRUE: 0.0128412623372195
    EXPECT_EQ(m.U, 6);
    EXPECT_NEAR(m.exactp, 0.00932400932400932, 1e-14);
    EXPECT_NEAR(m.p, 0.0128412623372195, 2e-8);
    // SciPy: brunnermunzel(x, y): statistic -4.779168278916557,
    // pvalue 0.00036277540865329926
    EXPECT_NEAR(m.bm, -4.779168278916557, 1e-9);
    EXPECT_NEAR(m.pbm, 0.00036277540865329926, 1e-8);
    EXPECT_NEAR(m.A, 50.0 / 56, 1e-15);
    EXPECT_GT(m.permp, 0);
    EXPECT_LE(m.permp, 1);

    // R: M <- median(c(x, y)); fisher.test(matrix(c(6,1,2,6), 2, byrow=TRUE))
    // p 0.0405594405594406
    const MoodResult mood = moodmedian(d.v1, d.v2);
    EXPECT_EQ(mood.table[0][0], 6);
    EXPECT_EQ(mood.table[0][1], 1);
    EXPECT_EQ(mood.table[1][0], 2);
    EXPECT_EQ(mood.table[1][1], 6);
    EXPECT_NEAR(mood.fisherp, 0.0405594405594406, 1e-12);
    // The corrected chi-square of the same table, cell by cell.
    double chi2 = 0;
    const double obs[2][2] = {{6, 1}, {2, 6}}, rows[2] = {7, 8}, cols[2] = {8, 7};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double E = rows[i] * cols[j] / 15, dev = std::fabs(obs[i][j] - E) - 0.5;
            chi2 += dev * dev / E;
        }
    EXPECT_NEAR(mood.chi2, chi2, 1e-12);
}

TEST(TwoSampleTests, MendedCorrectionsAtTheCentreAndForEmptyCells) {
    // U exactly at its mean: p must be 1, not below it.
    const TarrayD a = TarrayD::fromValues({1, 4, 5, 8}), b = TarrayD::fromValues({2, 3, 6, 7});
    const MannWhitneyResult m = mannwhit(a, b, 0);
    EXPECT_EQ(m.U, 8);
    EXPECT_EQ(m.z, 0);
    EXPECT_NEAR(m.p, 1, 1e-6);  // erfcomp(0) to its accuracy
    EXPECT_EQ(m.permp, 1);  // no replicates: (0 + 1) / (0 + 1)

    // No value above the median: the empty row adds nothing, df 0, p 1.
    const MoodResult mood = moodmedian(TarrayD::fromValues({5, 5, 5, 1}), TarrayD::fromValues({5, 5, 5}));
    EXPECT_EQ(mood.df, 0);
    EXPECT_EQ(mood.p, 1);
    EXPECT_TRUE(std::isfinite(mood.chi2));

    // Separated samples: Brunner-Munzel undefined.
    const MannWhitneyResult sep = mannwhit(TarrayD::fromValues({1, 2, 3}), TarrayD::fromValues({7, 8, 9}), 10);
    EXPECT_FALSE(sep.overlap);
    EXPECT_EQ(sep.pbm, 0);
    EXPECT_TRUE(manntests(sample({1, 2, 3}, {7, 8, 9}), 10, plain).contains("Undefined (no overlap)"));

    // All equal.
    const MannWhitneyResult eq = mannwhit(TarrayD::fromValues({4, 4, 4}), TarrayD::fromValues({4, 4, 4}), 10);
    EXPECT_EQ(eq.U, 4.5);
    EXPECT_EQ(eq.p, 1);
    EXPECT_EQ(eq.bm, 0);
    EXPECT_EQ(eq.A, 0.5);
}

TEST(TwoSampleTests, ZeroVarianceAndSmallCountsAreReportedNotComputed) {
    const TwoSampleData flat = sample({2, 2, 2}, {1, 2, 3});
    EXPECT_TRUE(ttests(flat, 99, 99, plain).endsWith("<b>Zero variance, can not perform tests<br>"));
    EXPECT_TRUE(Ftests(flat, 99, plain).endsWith("<b>Zero variance, can not perform tests</b><br>"));
    const QString noBoot = ttests(sample(X, Y), 0, 0, plain);
    EXPECT_TRUE(noBoot.contains("(bootstrap):</b><ind x=\"220\">(NA NA)")) << noBoot.toStdString();
    EXPECT_TRUE(cvartests(sample({1, -2, 3}, {1, 2, 3}), 10, plain).endsWith("Zero or negative value in column 1</b><br>"));
    const QString ks = kstests(sample({1, 2, 3}, {1, 2, 3}), 20, plain);
    EXPECT_EQ(valueAfter(ks, "Monte Carlo permutation:</b>", 2), 1);
    // A pool of equal values showed W2 as INF and "not significantly different".
    const QString es = eppstest(sample({4, 4, 4, 4, 4}, {4, 4, 4}), plain);
    EXPECT_TRUE(es.endsWith("<i>All values are equal, could not compute the test</i><br>")) << es.toStdString();
    EXPECT_FALSE(es.contains("inf", Qt::CaseInsensitive) || es.contains("significantly")) << es.toStdString();
}

TEST(TwoSampleTests, KolmogorovSmirnovPermutationsStepOverTies) {
    // Regression: the permutation loop measured D between the steps of tied
    // values, larger than the observed D, and counted nearly every shuffle.
    // SciPy: permutation_test((x, y), lambda x, y: ks_2samp(x, y).statistic,
    //   permutation_type='independent', alternative='greater',
    //   n_resamples=np.inf) -> statistic 0.225, pvalue 0.5920745920745921
    //   (all 1287 splits); the old distance gave 1 for every split.
    setrandseed(-7);
    const QString ks = kstests(sample({3, 3, 4, 4, 4}, {3, 3, 3, 3, 3, 4, 4, 5}), 9999, plain);
    EXPECT_NEAR(valueAfter(ks, "<b><i>D</i> :</b>"), 0.225, 1e-12);
    // 9999 shuffles: a standard error of 0.005.
    EXPECT_NEAR(valueAfter(ks, "Monte Carlo permutation:</b>", 2), 0.5920745920745921, 0.025);
}

TEST(TwoSampleTests, ResamplingEndsWhenTheProgramEnds) {
    const TwoSampleData d = sample(X, Y);
    requeststop();
    EXPECT_THROW(ttests(d, 999, 0, plain), ComputationStopped);
    EXPECT_THROW(manntests(d, 999, plain), ComputationStopped);
    EXPECT_THROW(kstests(d, 999, plain), ComputationStopped);
    EXPECT_THROW(adtest(d, plain), ComputationStopped);
    EXPECT_THROW(cvartests(d, 999, plain), ComputationStopped);
    withdrawstop();
    EXPECT_NO_THROW(kstests(d, 999, plain));
}

TEST(TwoSampleTests, AndersonDarlingFollowsItsFormula) {
    // Computed independently (python, the formula written out):
    // x = [1,3,3,5,7], y = [2,3,4,6,8,9]; levels z = 1..9 with ties at 3;
    // A2 = (1/(n1 n2)) sum_j l_j (N M_j - n1 B_j)^2 / (B_j (N - B_j))
    const std::vector<double> x = {1, 3, 3, 5, 7}, y = {2, 3, 4, 6, 8, 9};
    std::vector<double> pool = x;
    pool.insert(pool.end(), y.begin(), y.end());
    std::sort(pool.begin(), pool.end());
    std::vector<double> xs = x;
    std::sort(xs.begin(), xs.end());
    double expected = 0;
    const double N = 11, n1 = 5;
    double Bj = 0;
    for (double z : {1, 2, 3, 4, 5, 6, 7, 8}) {
        const double l = std::count(pool.begin(), pool.end(), z);
        Bj += l;
        const double Mj = std::count_if(xs.begin(), xs.end(), [z](double v) { return v <= z; });
        expected += l * std::pow(N * Mj - n1 * Bj, 2) / (Bj * (N - Bj));
    }
    expected /= 5.0 * 6;
    EXPECT_NEAR(adstatistic(TarrayD::fromRange(pool.begin(), pool.end()), TarrayD::fromRange(xs.begin(), xs.end()), 5, 6),
                expected, 1e-12);
    EXPECT_GT(adsigma(5, 6), 0);
}

// R 4.x, kSamples 1.2-9: ad.test(x, y, method = "asymptotic")$ad[1, ]
// (version 1: AD, T.AD, asympt. P-value). In the tail (T.AD from 3.5 on)
// the p comes from the same asymptotic quantiles, interpolated on another
// curve: within 3 %; the closed form below agrees within 2 %.
TEST(TwoSampleTests, AndersonDarlingPMatchesTheAsymptoticQuantiles) {
    const struct {
        std::vector<double> x, y;
        double A2, T, p;
    } cases[] = {
        {{4.1, 5.2, 6.3, 5.5, 4.9, 6.1}, {7.5, 8.1, 6.9, 7.7, 8.8, 9.0}, 4.6771, 5.5976, 0.0021322},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 7.7509, 9.6966, 6.9822e-05},
        {{1, 2, 3, 4, 5, 6, 7, 9}, {8, 10, 11, 12, 13, 14}, 4.8806, 5.786, 0.001819},
        {{1, 3, 3, 5, 7}, {2, 3, 4, 6, 8, 9}, 0.73235, -0.41293, 0.57036},
    };
    for (const auto& c : cases) {
        std::vector<double> pool = c.x, xs = c.x;
        pool.insert(pool.end(), c.y.begin(), c.y.end());
        std::sort(pool.begin(), pool.end());
        std::sort(xs.begin(), xs.end());
        const int n1 = static_cast<int>(c.x.size()), n2 = static_cast<int>(c.y.size());
        const double A2 = adstatistic(TarrayD::fromRange(pool.begin(), pool.end()), TarrayD::fromRange(xs.begin(), xs.end()),
                                      n1, n2);
        EXPECT_NEAR(A2, c.A2, 1e-4);
        const double Z = (A2 - 1) / adsigma(n1, n2);
        EXPECT_NEAR(Z, c.T, 1e-3);
        EXPECT_NEAR(adpvalue(Z), c.p, (c.T >= 3.5 ? 0.03 : 0.02) * c.p) << "T " << c.T;
    }
    // Never 0, and falling, however far out.
    for (double z = 3; z < 40; z += 0.5) {
        EXPECT_GT(adpvalue(z), 0);
        EXPECT_LT(adpvalue(z + 0.5), adpvalue(z));
    }
}

namespace {

class TwoSampleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(int col, const std::vector<double>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            form->currentSheet().setCell(col, 3 + static_cast<int>(i), QString::number(v[i]).toStdString());
    }
    // Lets the background task finish and its finishing step run.
    static void waitIdle(TtwosampleForm* w) { EXPECT_TRUE(stelk::test::waitidle(w)) << "still computing"; }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(TwoSampleWindow, RunsInTheBackgroundAndRefusesASecondRunWhileBusy) {
    fill(4, X);
    fill(5, Y);
    form->currentSheet().selectRange(4, 3, 5, 10);
    auto* w = openform<TtwosampleForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // Mood's tab is filled at once; the rest while busy.
    EXPECT_TRUE(w->mood_HTMLText->report().contains("Mood test for equal medians"));
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->computeButton->isEnabled());
    // A menu command while busy only brings the window forward.
    openAndExecute<TtwosampleForm>(form.get());
    waitIdle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(w->t_HTMLText->report().contains("t tests for equal means"));
    EXPECT_TRUE(w->cvar_HTMLText->report().contains("Fligner-Kileen"));
    EXPECT_TRUE(w->es_HTMLText->report().contains("Epps-Singleton"));
    // Every tab shows its whole report, its long labels (the t tab's) moving
    // their numbers on instead of wrapping the line.
    for (TreportView* view : {w->t_HTMLText, w->F_HTMLText, w->mann_HTMLText, w->mood_HTMLText, w->ks_HTMLText,
                              w->ad_HTMLText, w->es_HTMLText, w->cvar_HTMLText})
        EXPECT_EQ(stelk::test::reportlayoutfaults(*view), "") << view->report().left(40).toStdString();

    // Recompute changes only its own tab.
    const QString before = w->F_HTMLText->report();
    w->mann_HTMLText->setReport("old");
    w->mwtest_permN_Number->setValue(10);
    w->mann_computeButton->click();
    waitIdle(w);
    EXPECT_TRUE(w->mann_HTMLText->report().contains("Mann-Whitney test"));
    EXPECT_EQ(w->F_HTMLText->report(), before);

    // A rejected selection keeps the samples the tabs were computed from.
    form->currentSheet().selectRange(4, 3, 4, 4);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns or groups must be selected"}));
    EXPECT_EQ(w->samples().n1, 8);
    EXPECT_TRUE(w->close());
}

TEST_F(TwoSampleWindow, ChecksTheSelection) {
    fill(4, {1, 2});
    fill(5, {1, 2, 3});
    form->currentSheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TtwosampleForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 3 values required for each sample"}));
    EXPECT_FALSE(w->isVisible());
    w->close();
}

TEST(TwoSample, SampleNamesAreShownAsTyped) {
    // Names are plain text: a "<" in a column name must not open markup.
    TwoSampleData d = sample(X, Y);
    d.name1 = "d<13C";
    d.name2 = "a & b";
    TreportView view;
    view.setReport(Ftests(d, 0, plain));
    const QString shown = view.toPlainText();
    EXPECT_TRUE(shown.contains("d<13C")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("a & b")) << shown.toStdString();
}
