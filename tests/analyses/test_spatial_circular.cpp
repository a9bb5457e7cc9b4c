// One- and two-sample circular statistics and circular correlation: the
// compute halves against R's circular package, the windows headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/spatial/circcorrUnit.h"
#include "analyses/spatial/circoneUnit.h"
#include "analyses/spatial/circtwoUnit.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"
#include "plotsfixture.h"
#include "support/figureexport.h"
#include "support/waitidle.h"
#include "refusal.h"

using namespace stelk;
using namespace stelk::test;

namespace {

TarrayD arr(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

const NumFormat plain = [](double v, int p) { return QString::number(v, 'g', p); };

// The number after a label in a report line, past the tags between them.
double after(const QString& report, const QString& label) {
    const int at = report.indexOf(label);
    if (at < 0) return NAN;
    int i = at + label.size();
    while (i < report.size() && report[i] == '<') i = report.indexOf('>', i) + 1;
    int j = i;
    while (j < report.size() && QString("0123456789.,-+eE").contains(report[j])) ++j;
    return report.mid(i, j - i).replace(',', '.').toDouble();
}

const std::vector<double> sample12 = {10, 25, 40, 355, 15, 70, 30, 5, 20, 50, 35, 300};

// NAN stands for a "?" cell (missing, but inside the column).
std::vector<std::string> cells(const std::vector<double>& v) {
    std::vector<std::string> out;
    for (double x : v) out.push_back(std::isnan(x) ? "?" : QString::number(x).toStdString());
    return out;
}

}  // namespace

// ---- One sample: compute half ------------------------------------------------------

TEST(CircularOneSampleCompute, ReportsTheSampleAsRDoes) {
    // R circular on sample12: mean.circular 21.102856717780192, rho.circular
    // 0.8686874339355507, rao.spacing.test 225, rayleigh.test p
    // 2.7058471134518477e-06. n = 12 <= 15: kappa corrected by 11^3/(12^3 + 1).
    rtlRandSeed(3);
    int pumps = 0;
    const CirconeResult r = computecircone(arr(sample12), 12, {}, [&] { ++pumps; });
    EXPECT_EQ(pumps, 8);  // 5 in the bootstrap, then chi-square, Rao, kappa
    EXPECT_TRUE(r.meandefined);
    EXPECT_NEAR(r.theta, 21.102856717780192, 1e-10);
    EXPECT_NEAR(r.rbar, 0.8686874339355507, 1e-12);
    EXPECT_NEAR(r.U, 225.0, 1e-9);
    EXPECT_NEAR(r.rayleighp, 2.7058471134518477e-06, 1e-15);
    // SciPy: brentq(i1e(k)/i0e(k) - rho) = 4.139718006941913.
    EXPECT_NEAR(r.kappa, 4.139718006941913 * 1331.0 / 1729.0, 1e-4);
    EXPECT_LT(r.bconflow, r.theta);
    EXPECT_GT(r.bconfhigh, r.theta);
    EXPECT_DOUBLE_EQ(r.raop, 0.0);  // beyond 220 degrees: the n = 12 row's last column
    EXPECT_LE(r.montecarlop, 0.01);
    // Chi-square on 4 bins of 90 degrees: 10, 0, 0, 2 against 3 each;
    // scipy.stats.chisquare([10, 0, 0, 2]): 22.666666666666664, p
    // 4.738685066543734e-05.
    EXPECT_DOUBLE_EQ(r.df, 3);
    EXPECT_NEAR(r.chisq, 22.666666666666664, 1e-12);
    EXPECT_NEAR(r.chip, 4.738685066543734e-05, 1e-10);

    const QString report = circonereport(r, plain);
    EXPECT_TRUE(report.startsWith("<b>Circular mean:</b><ind x=\"130\">21.103<br>")) << report.toStdString();
    EXPECT_TRUE(report.contains(QString::fromUtf8("<b>Watson\u00b4s <i>U</i><sup> 2</sup> test for von Mises "
                                                  "distribution</b><br>")));
    EXPECT_TRUE(report.contains("<b>Rao\u00b4s <i>U</i>:</b><ind x=\"90\">225<ind x=\"160\"><b><i>p</i> "
                                "(uniform):</b><ind x=\"250\">0<br>"));
    EXPECT_TRUE(report.endsWith("<b><i>chi</i><sup>2</sup> (df=3):</b><ind x=\"90\">22.67<ind x=\"160\"><b><i>p</i> "
                                "(uniform):</b><ind x=\"250\">4.7387e-05<br>"));
    const QString advice = circoneadvice(r, plain);
    EXPECT_TRUE(advice.startsWith("<i>Prundel says:</i> The Rayleigh test assumes a unimodal (von Mises) "
                                  "distribution, which may not hold, and the chi<sup> 2</sup> test is rather "
                                  "useless, so I prefer the Rao test. The result of this test can be reported as "
                                  "follows: \"There is a significantly preferred orientation (Rao <i>U</i> = 225, "
                                  "<i>p</i>="));
    EXPECT_TRUE(advice.endsWith(")\""));
}

TEST(CircularOneSampleCompute, WatsonU2AgainstRsDistributionFunction) {
    // 30 angles (R: set.seed(1); round((rvonmises(30, circular(pi/3), 1.5)
    // * 180/pi) %% 360, 1)); U2 from pvonmises(sort(x), mean.circular(x),
    // kappa, from = 0) with the same kappa: 0.047879044858940054 for
    // A1inv's 1.019266; ours uses the exact root 1.023279 (n = 30, no
    // correction), which moves U2 by less than 1e-4.
    const std::vector<double> y = {80.2,  200.4, 357.1, 46.9, 153.6, 44.1, 39.6,  29.1,  18.3, 73.8,
                                   160.5, 93.8,  157.3, 320.9, 336,  297.6, 54.9, 13.7,  277.7, 33.9,
                                   18.7,  187.6, 32.6,  91.6, 23.7,  34.5,  340.9, 49.5, 125.2, 318.6};
    const CirconeResult r = computecircone(arr(y), 30, {});
    EXPECT_NEAR(r.theta, 38.851494711246183, 1e-10);
    EXPECT_NEAR(r.kappa, 1.023279268973495, 1e-4);
    EXPECT_NEAR(r.U2, 0.047879044858940054, 1e-3);
    EXPECT_EQ(watsonptext(r.watsonlevel), "0.25&lt;p&lt;0.5");
    EXPECT_NEAR(r.U, 152.70000000000005, 1e-9);
    // The geographic convention turns the values: Rao's U and Rayleigh's R
    // stay, the mean stays a bearing, and U2 tests against the turned mean.
    const CirconeResult g = computecircone(arr(y), 30, {false, true});
    EXPECT_NEAR(g.theta, 38.851494711246183, 1e-10);
    EXPECT_NEAR(g.U, r.U, 1e-9);
    EXPECT_NEAR(g.rbar, r.rbar, 1e-12);
    EXPECT_NEAR(g.U2, r.U2, 2e-3);
    EXPECT_NEAR(g.vec[1], 90.0 - 80.2 + 0.0, 1e-12);
}

TEST(CircularOneSampleCompute, EdgeCases) {
    // A single value: R = 1, kappa corrected to 0, an interval of width 0,
    // Rao's U 0 with both p values 1.
    const CirconeResult one = computecircone(arr({42}), 1, {});
    EXPECT_DOUBLE_EQ(one.kappa, 0.0);
    EXPECT_NEAR(one.delta, 0.0, 1e-5);
    EXPECT_DOUBLE_EQ(one.U, 0.0);
    EXPECT_DOUBLE_EQ(one.raop, 1.0);
    EXPECT_DOUBLE_EQ(one.montecarlop, 1.0);
    // 370 and -10 are 10 and 350.
    const CirconeResult a = computecircone(arr({370, -10, 40, 95}), 4, {});
    const CirconeResult b = computecircone(arr({10, 350, 40, 95}), 4, {});
    EXPECT_NEAR(a.U, b.U, 1e-9);
    EXPECT_NEAR(a.chisq, b.chisq, 1e-12);
    EXPECT_NEAR(a.U2, b.U2, 1e-9);
    EXPECT_EQ(a.vec, b.vec);
    // A whole turn entered stays at the top of the range, in the last bin
    // beside 180 (orientations) or 350 (directions), not in the first.
    // Bins of 10 20 60 100 120 360 360 360, R: chisq.test(c(2, 1, 2, 3))
    // (orientations, 45 degrees) and chisq.test(c(3, 2, 0, 3)) (directions,
    // 90 degrees); 360 taken as 0 would give 7 (p 0.0719) and 12.
    struct Turn { CirconeOptions o; double top, chisq, p; };
    for (const Turn& t : {Turn{{true, false}, 180, 1, 0.80125195690120077},
                          Turn{{false, false}, 360, 3, 0.39162517627108911}}) {
        SCOPED_TRACE(t.o.axial);
        const CirconeResult w = computecircone(arr({10, 20, 60, 100, 120, 360, 360, 360}), 8, t.o);
        EXPECT_DOUBLE_EQ(w.vec[6], t.top);
        EXPECT_NEAR(w.chisq, t.chisq, 1e-12);
        EXPECT_NEAR(w.chip, t.p, 1e-6 * t.p);  // gammq's relative accuracy
    }
    // Axial: 10 and 190 are one orientation, drawn at both ends.
    const CirconeResult ax = computecircone(arr({10, 190}), 2, {true, false});
    EXPECT_NEAR(ax.theta, 10.0, 1e-9);
    EXPECT_NEAR(ax.rbar, 1.0, 1e-12);
    EXPECT_NEAR(ax.vecd[1], 10.0, 1e-12);
    EXPECT_NEAR(ax.vecd[3], 190.0, 1e-12);
    // No resultant: the mean and its intervals are undefined.
    const CirconeResult z = computecircone(arr({0, 180}), 2, {});
    EXPECT_FALSE(z.meandefined);
    const QString report = circonereport(z, plain);
    EXPECT_TRUE(report.startsWith("<b>Circular mean:</b><ind x=\"130\">undefined<br><b>95% confidence:</b><ind "
                                  "x=\"130\">undefined<br><b>Bootstrapped 95%:</b><ind x=\"130\">undefined<br>"));
    // Missing cells are skipped and remembered by position.
    const CirconeResult m = computecircone(arr({5, MISSING, 15}), 3, {});
    EXPECT_EQ(m.n, 2);
    EXPECT_EQ(m.origrow[2], 3);
}

TEST(CircularOneSampleCompute, HugeAnglesAreTurnedAtOnceAndNonFiniteOnesRefused) {
    // 1e308 and -1e308 degrees point where 296 and 64 do (Python
    // math.fmod(1e308, 360) = 296, math.fmod(-1e308, 360) % 360 = 64): the
    // same tests, where whole turns subtracted one by one never end.
    for (const CirconeOptions o : {CirconeOptions{false, false}, CirconeOptions{true, false}, CirconeOptions{false, true}}) {
        SCOPED_TRACE(std::to_string(o.axial) + std::to_string(o.geo));
        rtlRandSeed(5);
        const CirconeResult huge = computecircone(arr({1e308, -1e308, 10, 20, 95}), 5, o);
        rtlRandSeed(5);
        const CirconeResult same = computecircone(arr({296, 64, 10, 20, 95}), 5, o);
        for (int i = 1; i <= 5; ++i) EXPECT_NEAR(huge.vec[i], same.vec[i], 1e-9) << i;
        EXPECT_NEAR(huge.theta, same.theta, 1e-9);
        EXPECT_NEAR(huge.U, same.U, 1e-9);
        EXPECT_NEAR(huge.chisq, same.chisq, 1e-9);
        EXPECT_NEAR(huge.U2, same.U2, 1e-9);
        EXPECT_NEAR(huge.kappa, same.kappa, 1e-9);
        EXPECT_NEAR(huge.rayleighp, same.rayleighp, 1e-12);
        EXPECT_EQ(huge.montecarlop, same.montecarlop);
    }
    for (double bad : {NAN, INFINITY, -INFINITY})
        EXPECT_EQ(stelk::test::refusedwith([&] { computecircone(arr({10, bad, 20}), 3, {}); }),
                  "Every angle must be a finite number")
            << bad;
}

// ---- Two samples and correlation: compute halves -------------------------------------

TEST(CircularTwoSampleCompute, HugeAnglesAndSamplesWithoutSpread) {
    const std::vector<double> b = {80, 95, 60, 120, 75, 100, 45, 88, 110, 65};
    std::vector<double> a = sample12, huge = sample12;
    huge[0] = 1e308;  // 296 degrees
    huge[1] = -1e308;  // 64
    a[0] = 296;
    a[1] = 64;
    for (bool axial : {false, true}) {
        const CirctwoResult r = computecirctwo(arr(huge), 12, arr(b), 10, axial);
        const CirctwoResult s = computecirctwo(arr(a), 12, arr(b), 10, axial);
        EXPECT_NEAR(r.mean1, s.mean1, 1e-9);
        EXPECT_NEAR(r.F, s.F, 1e-9);
        EXPECT_NEAR(r.W, s.W, 1e-12);
    }
    // Every angle of each sample at one place: no spread within the samples,
    // by which the Watson-Williams statistic divides; the report says so.
    const CirctwoResult flat = computecirctwo(arr({30, 30, 30}), 3, arr({50, 50, 410}), 3, false);
    EXPECT_FALSE(flat.Fdefined);
    EXPECT_EQ(flat.Fundefined, CirctwoResult::Undefined::NoSpread);
    const QString report = circtworeport(flat, "a", "b", plain);
    EXPECT_TRUE(report.contains("<b><i>U</i> :</b><ind x=\"100\">undefined<ind x=\"200\">")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("<br><i>U</i> is undefined: the angles within each sample coincide<br>"));
    EXPECT_FALSE(report.contains("nan", Qt::CaseInsensitive));
    EXPECT_FALSE(report.contains("inf", Qt::CaseInsensitive));
    EXPECT_EQ(stelk::test::refusedwith([] { computecirctwo(arr({10, 20}), 2, arr({INFINITY, 3}), 2, false); }),
              "Every angle must be a finite number");
}

TEST(CircularTwoSampleCompute, WatsonWilliamsAndUniformScoresAgainstR) {
    const std::vector<double> a = sample12, b = {80, 95, 60, 120, 75, 100, 45, 88, 110, 65};
    const CirctwoResult r = computecirctwo(arr(a), 12, arr(b), 10, false);
    EXPECT_NEAR(r.mean1, 21.10286, 1e-5);  // R: watson.williams.test sample estimates
    EXPECT_NEAR(r.mean2, 83.84265, 1e-5);
    // R: watson.williams.test(...)$statistic / (1 + 3/(8 kappa)), kappa =
    // mle.vonmises(pooled)$kappa: the uncorrected F 24.874765920221211.
    ASSERT_GE(r.R / 22, 0.45);
    ASSERT_LT(r.R / 22, 0.95);
    EXPECT_NEAR(r.F / (1 + 3 / (8 * r.kappa)), 24.874765920221211, 1e-9);
    // The corrected F with our kappa (h = 11 <= 15: (h-1)^3 k / (h^3 + 1)):
    // SciPy brentq for k, F 27.321127745895705, f.sf(F, 1, 20).
    EXPECT_NEAR(r.kappa, 3.81302435403691, 1e-4);
    EXPECT_NEAR(r.F, 27.321127745895705, 1e-3);
    EXPECT_NEAR(r.pF, 4.088197515638673e-05, 1e-7);
    // R: watson.wheeler.test(...)$statistic * N / (N - 1); chi2.sf(W, 2).
    EXPECT_NEAR(r.W, 12.874263090994129, 1e-9);
    EXPECT_NEAR(r.pW, 0.001600992474469949, 1e-9);
    // Swapping the samples swaps the columns and keeps the statistics.
    const CirctwoResult s = computecirctwo(arr(b), 10, arr(a), 12, false);
    EXPECT_NEAR(s.F, r.F, 1e-12);
    EXPECT_NEAR(s.W, r.W, 1e-9);
    EXPECT_DOUBLE_EQ(s.mean1, r.mean2);
    // -10 ranks as 350 among the uniform scores.
    std::vector<double> neg = a;
    neg[3] = -5;
    EXPECT_NEAR(computecirctwo(arr(neg), 12, arr(b), 10, false).W, r.W, 1e-12);
}

TEST(CircularTwoSampleCompute, TiedAnglesShareTheirMeanRank) {
    // Fisher (1993) data B10, sets 1 and 2: angles read to the degree, with
    // ties within and across the samples. R:
    //   x <- c(a, b) %% 360; r <- rank(x, ties.method = "average")
    //   C, S <- per-sample sums of cos, sin(2 pi r / N); W <- 2 sum((C^2 + S^2) / n)
    //   pchisq(W, 2, lower.tail = FALSE)
    const std::vector<double> a = {11, 3, -22, -1, -7, 27, -2, 15, 14, -13, 0};
    const std::vector<double> b = {-46, 10, -3, -9, 19, -5, 49, 24, 14, 14, 4, -14, -4, 30, 4, -172,
                                   24, -6, -32, -128, -68, -12, 8, 21, 10, -11, -12, 25, 24, -7, 18, -3};
    const CirctwoResult r = computecirctwo(arr(a), 11, arr(b), 32, false);
    EXPECT_NEAR(r.W, 2.095109607162867, 1e-12);
    EXPECT_NEAR(r.pW, 0.35079446263156266, 1e-7);
    // R: sum(table(x) > 1)
    EXPECT_EQ(r.tiedgroups, 7);
    // The same angles in other orders leave the sort other orders of the
    // ties (a random tie order gives W from 1.81 to 2.40 here).
    std::vector<double> ra(a.rbegin(), a.rend()), rb(b.rbegin(), b.rend());
    std::rotate(rb.begin(), rb.begin() + 7, rb.end());
    EXPECT_NEAR(computecirctwo(arr(ra), 11, arr(rb), 32, false).W, r.W, 1e-12);
    const QString report = circtworeport(r, "set1", "set2", plain);
    EXPECT_TRUE(report.contains("Ties: 7 groups of equal angles scored at their mean rank<br>")) << report.toStdString();
    // Without ties the report says nothing of them.
    EXPECT_FALSE(circtworeport(computecirctwo(arr({10, 20, 30}), 3, arr({40, 50, 60}), 3, false), "a", "b", plain).contains("Ties"));
}

TEST(CircularTwoSampleCompute, SmallConcentrationWithoutSignChangeIsUndefined) {
    // Spread data: R/N < 0.45 and no sign change up to 2000 gives kappa 0,
    // where the small-kappa correction divides by zero.
    const CirctwoResult r = computecirctwo(arr({0, 90, 180, 270}), 4, arr({45, 135, 225, 315}), 4, false);
    EXPECT_DOUBLE_EQ(r.kappa, 0.0);
    EXPECT_FALSE(r.Fdefined);
    const QString report = circtworeport(r, "a", "b", plain);
    EXPECT_TRUE(report.contains("<b><i>U</i> :</b><ind x=\"100\">undefined<ind x=\"200\"><b><i>p</i> (same "
                                "mean):</b><ind x=\"310\">undefined<br><br>"))
        << report.toStdString();
    // Axial: 10 and 190 are the same orientation in every statistic.
    const CirctwoResult ax1 = computecirctwo(arr({10, 40, 70}), 3, arr({100, 130, 150}), 3, true);
    const CirctwoResult ax2 = computecirctwo(arr({190, 40, 250}), 3, arr({100, 310, 150}), 3, true);
    EXPECT_NEAR(ax1.F, ax2.F, 1e-9);
    EXPECT_NEAR(ax1.W, ax2.W, 1e-9);
    EXPECT_NEAR(ax1.mean1, ax2.mean1, 1e-9);
}

TEST(CircularCorrelationCompute, AgainstR) {
    // R circular: cor.circular(x, y, test = TRUE); axial on (2 x) %% 360.
    const std::vector<double> x = {10, 40, 75, 120, 160, 200, 250, 290, 330, 355, 20, 95};
    const std::vector<double> y = {30, 50, 100, 130, 150, 230, 240, 310, 320, 10, 60, 80};
    const CirccorrResult r = computecirccorr(arr(x), arr(y), 12, false);
    ASSERT_TRUE(r.defined);
    EXPECT_NEAR(r.r, 0.9360666452085914, 1e-12);
    EXPECT_NEAR(r.T, 2.5976103436735509, 1e-10);
    EXPECT_NEAR(r.p, 0.0093874953293131558, 2e-9);
    EXPECT_NEAR(r.mean1, 32.951376180746585, 1e-10);
    EXPECT_NEAR(r.mean2, 55.000000000000007, 1e-10);
    const CirccorrResult a = computecirccorr(arr(x), arr(y), 12, true);
    EXPECT_NEAR(a.r, -0.37281144230083257, 1e-12);
    EXPECT_NEAR(a.T, -1.3758693551827297, 1e-10);
    EXPECT_NEAR(a.p, 0.16886208432772287, 1e-7);
    // Identical columns 1, negated -1, a shifted column the same r.
    std::vector<double> neg, shifted;
    for (double v : x) {
        neg.push_back(-v);
        shifted.push_back(v + 77);
    }
    EXPECT_NEAR(computecirccorr(arr(x), arr(x), 12, false).r, 1.0, 1e-12);
    EXPECT_NEAR(computecirccorr(arr(x), arr(neg), 12, false).r, -1.0, 1e-12);
    EXPECT_NEAR(computecirccorr(arr(shifted), arr(y), 12, false).T, r.T, 1e-10);
    // A column without spread: undefined, and the report says why.
    const CirccorrResult flat = computecirccorr(arr(x), arr(std::vector<double>(12, 33.0)), 12, false);
    EXPECT_FALSE(flat.defined);
    EXPECT_TRUE(circcorrreport(flat, "x", "y", plain)
                    .endsWith("<b><i>T</i> :</b><ind x=\"100\">undefined<ind x=\"200\"><b><i>p</i> "
                              "(uncorr):</b><ind x=\"310\">undefined<br><br><i>R</i> and <i>T</i> are undefined: "
                              "the angles of a column all lie at its mean<br>"));
    // Huge angles point where their remainders of whole turns do.
    std::vector<double> hx = x, rx = x;
    hx[4] = 1e308;
    rx[4] = 296;
    EXPECT_NEAR(computecirccorr(arr(hx), arr(y), 12, false).r, computecirccorr(arr(rx), arr(y), 12, false).r, 1e-12);
    // Every sine product 0 while both columns spread: r is 0 and T has no
    // variance to be scaled by.
    const CirccorrResult cross = computecirccorr(arr({90, 270, 0, 0}), arr({0, 0, 90, 270}), 4, false);
    ASSERT_TRUE(cross.defined);
    EXPECT_FALSE(cross.Tdefined);
    EXPECT_NEAR(cross.r, 0, 1e-12);
    EXPECT_TRUE(circcorrreport(cross, "x", "y", plain)
                    .endsWith("<br><i>T</i> is undefined: no pair has both angles away from their means<br>"));
}

// ---- Windows ------------------------------------------------------------------------

using CircularWindow = PlotFixture;

TEST_F(CircularWindow, OneSampleReportAdvicePlotAndOptions) {
    column(4, "Bearing", cells(sample12));
    select(4, 4, 12);
    auto* w = open<TcirconeForm>();
    // The event loop runs inside the computation: the window is busy then.
    bool busyseen = false, stoppable = false, optionsoff = false;
    QTimer::singleShot(0, w, [&] {
        busyseen = w->processing;
        optionsoff = !w->orientCheck->isEnabled() && !w->geoCheck->isEnabled() && w->closeButton->isEnabled();
        stoppable = w->stopButton->isVisibleTo(w);
    });
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(busyseen);
    EXPECT_TRUE(optionsoff);
    EXPECT_TRUE(stoppable);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->error, 0);
    EXPECT_TRUE(w->closeButton->isEnabled());
    const QString report = w->TMSFNCHTMLText1->report();
    EXPECT_NEAR(after(report, "<b>Circular mean:</b>"), 21.103, 1e-9);
    EXPECT_NEAR(after(report, "Rao\u00b4s <i>U</i>:</b>"), 225, 1e-9);
    EXPECT_TRUE(w->prundelHTMLText->report().contains("There is a significantly preferred orientation (Rao <i>U</i> = 225"));

    // The rose: ten sectors (empty ones included), fine grid, titled with the column.
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->title, "Bearing");
    // The fullest of the ten bins holds 7 angles (0..36 degrees): R = 7.
    EXPECT_DOUBLE_EQ(g->xscaleend, 1.25 * 7);
    EXPECT_GE(count(*g, otype::Sector), 3);
    EXPECT_EQ(texts(*g, otype::TxtCenter).mid(0, 3), QStringList({"0", "30", "60"}));
    // Geographic convention: 0 at the top, 90 at the right; recomputed.
    w->geoCheck->setChecked(true);
    g = w->PaintBox1->grc();
    const auto labels = objects(*g, otype::TxtCenter);
    ASSERT_FALSE(labels.empty());
    EXPECT_NEAR(labels[0]->x1, 0.0, 1e-9);
    EXPECT_GT(labels[0]->y1, 0.0);
    EXPECT_NEAR(after(w->TMSFNCHTMLText1->report(), "<b>Circular mean:</b>"), 21.103, 1e-9);
    // The arrow plot: one line per value (12), and the spokes of the fine grid.
    w->arrowRadio->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_EQ(count(*g, otype::Line), 12 + 12);
    EXPECT_EQ(count(*g, otype::Sector), 0);
    // Axial: recomputed, mean of the doubled angles halved.
    w->orientCheck->setChecked(true);
    EXPECT_NEAR(w->result().theta, 25.319035389592024, 1e-9);
    // Mean: arc and line in red.
    w->meanCheck->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_EQ(count(*g, otype::Arc), 2);
    w->close();
}

// The rose is drawn round: its title takes room above the square box, yet
// a unit of count spans as many pixels across as up and down, so that the
// rings are circles and every petal keeps its angles; at the window's own
// size and in boxes wider and taller than square.
TEST_F(CircularWindow, TheRoseIsDrawnRound) {
    column(4, "Palaeocurrent azimuth (degrees)", cells(sample12));
    select(4, 4, 12);
    auto* w = open<TcirconeForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    for (const QSize size : {w->PaintBox1->size(), QSize(420, 300), QSize(300, 420)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        w->PaintBox1->resize(size);
        stelk::test::waitidle(w);
        grcontext& g = *w->PaintBox1->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        ASSERT_GT(g.scaley, 0);
        EXPECT_NEAR(g.scalex / g.scaley, 1, 0.005);
        // The rings, drawn as the marks of ellipses, are as wide as tall.
        int rings = 0;
        for (const grmarkbox& m : g.drawnmarks)
            if (m.source >= 0 && g.grobjects[static_cast<std::size_t>(m.source)].otyp == otype::Ellipse) {
                ++rings;
                EXPECT_NEAR(m.box.width(), m.box.height(), 1.5) << m.box.width() << " x " << m.box.height();
            }
        EXPECT_GE(rings, 4);
        for (const stelk::test::figurefault& f : stelk::test::allfigurefaults(g, {false, false}))
            EXPECT_NE(f.rule, 13) << f.what;
    }
    w->close();
}

TEST_F(CircularWindow, RefusalsKeepTheWindowHidden) {
    column(4, "a", cells({1, 2, 3}));
    column(5, "b", cells({4, 5}));
    select(4, 5, 3);
    auto* one = open<TcirconeForm>();
    one->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Please select one column"}));
    EXPECT_FALSE(one->isVisible());

    struct Case { std::vector<double> a, b; int cols; QString message; };
    const std::vector<Case> cases = {
        {{1, 2, 3}, {}, 1, "Two columns must be selected"},
        {{1, 2, 3}, {5, 6, 7, 8}, 2, "Equal number of values in the two columns required"},
        {{1, NAN, 3}, {NAN, 6, NAN}, 2, "More than one value pair must be given"},
    };
    for (const Case& c : cases) {
        SetUp();
        column(4, "a", cells(c.a));
        if (c.cols == 2) column(5, "b", cells(c.b));
        select(4, 3 + c.cols, 4);
        auto* w = open<TcirccorrForm>();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
        EXPECT_FALSE(w->isVisible());
    }
    SetUp();
    column(4, "a", cells({10, 20, 30}));
    column(5, "b", cells({40}));
    select(4, 5, 3);
    auto* two = open<TcirctwoForm>();
    two->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than one value must be given"}));
    EXPECT_FALSE(two->isVisible());
}

TEST_F(CircularWindow, TwoSampleAndCorrelationReports) {
    column(4, "West", cells(sample12));
    column(5, "East", cells({80, 95, 60, 120, 75, 100, 45, 88, 110, 65}));
    select(4, 5, 12);
    auto* two = open<TcirctwoForm>();
    two->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    QString report = two->circtwo_HTMLText->report();
    EXPECT_TRUE(report.startsWith("<i><b>West</b></i><ind x=\"200\"><i><b>East</b></i><br><br><b><i>N</i>:</b><ind "
                                  "x=\"100\">12<ind x=\"200\"><b><i>N</i> :</b><ind x=\"310\">10<br>"));
    EXPECT_NEAR(after(report, "<b><i>W</i> :</b>"), 12.874, 1e-9);
    two->orientationsCheck->setChecked(true);
    EXPECT_NE(two->circtwo_HTMLText->report(), report);
    two->close();

    SetUp();
    column(4, "x", cells({10, 40, 75, 120, 160, 200, 250, 290, 330, 355, 20, 95, 7}));
    column(5, "y", cells({30, 50, 100, 130, 150, 230, 240, 310, 320, 10, 60, 80, NAN}));
    select(4, 5, 13);
    auto* corr = open<TcirccorrForm>();
    corr->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    report = corr->circcorr_HTMLText->report();
    // The incomplete last row is skipped: N = 12, R's values.
    EXPECT_TRUE(report.contains("<b><i>N</i>:</b><ind x=\"100\">12<br>"));
    EXPECT_NEAR(after(report, "<b>Circular correlation coefficient <i>R</i> :</b>"), 0.93607, 1e-9);
    corr->orientationsCheck->setChecked(true);
    EXPECT_NEAR(after(corr->circcorr_HTMLText->report(), "<b>Circular correlation coefficient <i>R</i> :</b>"),
                -0.37281, 1e-9);
}

TEST_F(CircularWindow, PairsAreTakenFromOneSheetRow) {
    // The second column's first value stands one row lower: rows 2 to 12
    // hold both values, x[2..12] with y[1..11]. R circular:
    // cor.circular(x[2:12], y[1:11], test = TRUE) in degrees.
    const std::vector<double> x = {10, 40, 75, 120, 160, 200, 250, 290, 330, 355, 20, 95};
    const std::vector<double> y = {30, 50, 100, 130, 150, 230, 240, 310, 320, 10, 60, 80};
    column(4, "x", cells(x));
    std::vector<std::string> lower = {""};
    for (const std::string& c : cells(y)) lower.push_back(c);
    column(5, "y", lower);
    select(4, 5, 13);
    auto* corr = open<TcirccorrForm>();
    corr->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QString report = corr->circcorr_HTMLText->report();
    EXPECT_TRUE(report.contains("<b><i>N</i>:</b><ind x=\"100\">11<br>")) << report.toStdString();
    EXPECT_NEAR(after(report, "<b>Circular correlation coefficient <i>R</i> :</b>"), 0.87604, 1e-9);
    EXPECT_NEAR(after(report, "<b><i>T</i> :</b>"), 2.5613, 1e-9);
    corr->close();
}
