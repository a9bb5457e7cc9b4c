#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/adviceUnit.h"
#include "analyses/univariate/countratioUnit.h"
#include "analyses/univariate/mantelcochranUnit.h"
#include "analyses/univariate/multiplepropUnit.h"
#include "analyses/univariate/proportionUnit.h"
#include "analyses/univariate/riskoddsUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Nine significant digits for comparisons with R; the short form for the
// report layout.
QString fine(double v, int precision) { return QString::number(v, 'g', precision + 4); }
QString plain(double v, int precision) { return QString::number(v, 'g', precision); }

TarrayDD matrix(int rows, int cols, std::vector<double> v) {
    TarrayDD m(rows + 1, cols + 1);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) m[i][j] = v[(i - 1) * cols + j - 1];
    return m;
}

void fillRows(TSheet& s, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            s.setCell(4 + static_cast<int>(c), 3 + static_cast<int>(r), rows[r][c]);
}

class ProportionWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    TSheet& sheet() { return form->currentSheet(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

// ---------------------------------------------------------------- Mantel

TEST(MantelHaenszel, AgainstR) {
    // R: t <- array(c(10,5,20,40, 8,6,12,30), dim=c(2,2,2));
    // mantelhaen.test(t, correct=TRUE): X-squared 7.86271147690901,
    // p 0.00504646576684513, estimate 3.67272727272727; the interval by hand
    // with the Robins-Breslow-Greenland variance and 1.96:
    // (1.54550930231368, 8.72781910768271)
    const TarrayDD t = matrix(4, 2, {10, 20, 5, 40, 8, 12, 6, 30});
    EXPECT_EQ(mantelcheck(t), "");
    const MantelResult r = mantelhaenszel(t);
    EXPECT_NEAR(r.chi2, 7.86271147690901, 1e-10);
    EXPECT_NEAR(r.p, 0.00504646576684513, 1e-9);
    EXPECT_NEAR(r.OR, 3.67272727272727, 1e-12);
    EXPECT_NEAR(r.lower, 1.54550930231368, 1e-10);
    EXPECT_NEAR(r.upper, 8.72781910768271, 1e-10);

    // |D| = 0.238 < 0.5: no correction (a corrected deviation below zero
    // would turn agreement into evidence).
    // R: mantelhaen.test(array(c(5,5,5,6, 4,4,4,4), dim=c(2,2,2))):
    // X-squared 0.0232471638460108, p 0.878816087506364
    const MantelResult small = mantelhaenszel(matrix(4, 2, {5, 5, 5, 6, 4, 4, 4, 4}));
    EXPECT_NEAR(small.chi2, 0.0232471638460108, 1e-12);
    EXPECT_NEAR(small.p, 0.878816087506364, 1e-8);

    // One table of one count, and one of none, add nothing.
    const MantelResult padded = mantelhaenszel(matrix(8, 2, {10, 20, 5, 40, 8, 12, 6, 30, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_NEAR(padded.chi2, r.chi2, 1e-12);
    EXPECT_NEAR(padded.upper, r.upper, 1e-12);

    // No table with a variance: the statistic and its p are not numbers
    // (not the missing-value code that the gamma routine returns).
    const MantelResult none = mantelhaenszel(matrix(4, 2, {0, 0, 3, 4, 2, 0, 5, 0}));
    EXPECT_TRUE(std::isnan(none.chi2));
    EXPECT_TRUE(std::isnan(none.p));
    EXPECT_FALSE(none.tested);
}

// The report showed NAN for chi^2 and p without a table that has a variance,
// and INF or 0 with NAN limits for the odds ratio when b*c or a*d is 0 in
// every table.
TEST(MantelHaenszel, UndefinedValuesAreNamedNotShownAsNumbers) {
    struct Case {
        std::vector<double> cells;
        bool tested;
        double chi2, p;     // where tested
        bool hasad, hasbc;
        double OR;          // where b*c is somewhere above 0
        QStringList report; // what the report says instead of a number
        QString advice;
    } cases[] = {
        // R: mantelhaen.test(array(c(5,3,0,4, 2,1,0,6), dim=c(2,2,2))):
        // X-squared 5.7027649769585249, p 0.0169382092150827, estimate Inf
        {{5, 0, 3, 4, 2, 0, 1, 6}, true, 5.7027649769585249, 0.0169382092150827, true, false, 0,
         {"Common odds ratio</b>:<ind x=\"150\">undefined (without bound: every table has b = 0 or c = 0)<br>",
          "95 % conf</b>:<ind x=\"150\">undefined<br>"},
         "<i>Prundel says:</i> The odds ratio, pooled over all your 2x2 tables, cannot be estimated, as every table "
         "has b = 0 or c = 0. The test of an effect gives <i>p</i> = 0.01694, meaning there is a significant effect "
         "in the 2x2 tables."},
        // R: mantelhaen.test(array(c(0,3,5,4, 0,1,2,6), dim=c(2,2,2))):
        // X-squared 1.228462029355456, p 0.267706345353197, estimate 0
        {{0, 5, 3, 4, 0, 2, 1, 6}, true, 1.228462029355456, 0.267706345353197, false, true, 0,
         {"Common odds ratio</b>:<ind x=\"150\">0<br>",
          "95 % conf</b>:<ind x=\"150\">undefined (every table has a = 0 or d = 0)<br>"},
         "<i>Prundel says:</i> The odds ratio, pooled over all your 2x2 tables, is 0. This is not significantly "
         "different from 1 (<i>p</i> = 0.2677), meaning there is no significant effect in the 2x2 tables."},
        // No table has both rows and both columns filled, so none has b*c
        // above 0 either.
        {{0, 0, 3, 4, 2, 0, 5, 0}, false, 0, 0, false, false, 0,
         {"chi<sup>2</sup><sub>MH</sub></b>:<ind x=\"150\">undefined (no table has both rows and both columns "
          "filled)<br>",
          "(no effect)</b>:<ind x=\"150\">undefined<br>",
          "Common odds ratio</b>:<ind x=\"150\">undefined (every table has a zero in a or d, and in b or c)<br>"},
         "<i>Prundel says:</i> The odds ratio, pooled over all your 2x2 tables, cannot be estimated, as every table "
         "has b = 0 or c = 0. There is no test of an effect either: no table has both rows and both columns filled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.cells));
        const MantelResult r = mantelhaenszel(matrix(static_cast<int>(c.cells.size()) / 2, 2, c.cells));
        EXPECT_EQ(r.tested, c.tested);
        EXPECT_EQ(r.hasad, c.hasad);
        EXPECT_EQ(r.hasbc, c.hasbc);
        if (c.tested) {
            EXPECT_NEAR(r.chi2, c.chi2, 1e-10);
            EXPECT_NEAR(r.p, c.p, 1e-7 * c.p);  // gammq's accuracy
        }
        if (c.hasbc) {
            EXPECT_NEAR(r.OR, c.OR, 1e-12);
        }
        const QString rep = mantelreport(r, plain);
        for (const QString& line : c.report) EXPECT_TRUE(rep.contains(line)) << rep.toStdString();
        EXPECT_FALSE(rep.contains("nan", Qt::CaseInsensitive) || rep.contains("inf", Qt::CaseInsensitive))
            << rep.toStdString();
        EXPECT_EQ(manteladvice(r, plain), c.advice);
    }
}

TEST(MantelHaenszel, ChecksReportAndAdvice) {
    EXPECT_EQ(mantelcheck(matrix(4, 3, std::vector<double>(12, 1))), "Two columns, and even number of rows required");
    EXPECT_EQ(mantelcheck(matrix(5, 2, std::vector<double>(10, 1))), "Two columns, and even number of rows required");
    EXPECT_EQ(mantelcheck(matrix(2, 2, {1, MISSING, 3, 4})), "Missing values not allowed");
    EXPECT_EQ(mantelcheck(matrix(2, 2, {1, -2, 3, 4})), "Negative counts not allowed");

    MantelResult r{7.86271147690901, 0.00504646576684513, 3.67272727272727, 1.54550930231368, 8.72781910768271};
    const QString rep = mantelreport(r, plain);
    EXPECT_EQ(rep, "<b>chi<sup>2</sup><sub>MH</sub></b>:<ind x=\"150\">7.8627<br>"
                   "<b><i>p</i> (no effect)</b>:<ind x=\"150\">0.0050465<br>"
                   "<b>Common odds ratio</b>:<ind x=\"150\">3.6727<br>"
                   "<b>95 % conf</b>:<ind x=\"150\">(1.5455 8.7278)<br>");
    EXPECT_EQ(manteladvice(r, plain),
              "<i>Prundel says:</i> The odds ratio, pooled over all your 2x2 tables, is 3.673. This is significantly "
              "different from 1 (<i>p</i> = 0.005046), meaning there is a significant effect in the 2x2 tables.");
    r.p = 0.05;
    EXPECT_TRUE(manteladvice(r, plain).endsWith("This is not significantly different from 1 (<i>p</i> = 0.05), "
                                                "meaning there is no significant effect in the 2x2 tables."));
}

// ---------------------------------------------------------------- Risk/odds

TEST(RiskOdds, AgainstR) {
    // R, by hand for (a, b; c, d) = (10, 20; 5, 40): p1 <- 1/3; p2 <- 1/9;
    // RD 0.222222222222222, RD -/+ 1.96*seu 0.0301602751967927
    // 0.414284169247652; z pooled 2.35702260395516, 2*pnorm(-|z|)
    // 0.018422125454099; z unpooled 2.26778683805536, p 0.0233422020128908;
    // RR 3 (1.13833008756976, 7.90631829754602) z 2.2220527617614
    // p 0.026279740134467; OR 4 (1.20447572244306, 13.2837878770582)
    // z 2.26380921202755 p 0.0235858516968678
    const RiskOddsResult r = riskodds(10, 20, 5, 40);
    const double expected[] = {0.222222222222222, 0.0301602751967927, 0.414284169247652, 2.35702260395516,
                               0.018422125454099, 2.26778683805536,   0.0233422020128908, 3,
                               1.13833008756976,  7.90631829754602,   2.2220527617614,    0.026279740134467,
                               4,                 1.20447572244306,   13.2837878770582,   2.26380921202755,
                               0.0235858516968678};
    const double got[] = {r.RD,  r.RDlower, r.RDupper, r.zpooled, r.ppooled, r.zunpooled, r.punpooled, r.RR, r.RRlower,
                          r.RRupper, r.zRR, r.pRR,   r.OR,      r.ORlower, r.ORupper,   r.zOR,       r.pOR};
    for (int i = 0; i < 17; ++i) EXPECT_NEAR(got[i], expected[i], 2e-7 * std::max(1.0, std::fabs(expected[i]))) << i;

    // Equal risks: every effect is null.
    const RiskOddsResult eq = riskodds(3, 6, 5, 10);
    EXPECT_DOUBLE_EQ(eq.RD, 0);
    EXPECT_EQ(eq.zpooled, 0);
    EXPECT_NEAR(eq.ppooled, 1, 1e-7);
    EXPECT_NEAR(eq.punpooled, 1, 1e-7);
    EXPECT_DOUBLE_EQ(eq.RR, 1);
    EXPECT_DOUBLE_EQ(eq.OR, 1);
    EXPECT_NEAR(eq.pOR, 1, 1e-7);

    const QString rep = riskoddsreport(r, plain);
    EXPECT_TRUE(rep.startsWith("<b>Risk difference:</b><ind x=\"150\">0.22222<br><b>95% confidence:</b>"
                               "<ind x=\"150\">[0.03016 .. 0.4143]<br><b><i>z pooled:</i></b>"))
        << rep.toStdString();
    EXPECT_TRUE(rep.contains("<b><i>p</i> (ratio=1):</b><ind x=\"150\">0.02628<br><hr><br><b>Odds ratio:</b>"
                             "<ind x=\"150\">4<br><b>95% confidence:</b><ind x=\"150\">[1.204 .. 13.28]<br>"))
        << rep.toStdString();
}

// A zero cell made the ratios, their intervals, z and p read 0, INF or NAN.
TEST(RiskOdds, ZeroCellsLeaveTheLogRatiosUndefinedWithTheirReason) {
    // R, by the formulas of the AgainstR test, e.g. for (0, 10; 5, 40):
    // p1 <- 0; p2 <- 5/45; seu <- sqrt(p1*(1-p1)/10 + p2*(1-p2)/45);
    // RD -/+ 1.96*seu; z <- RD/seu; 2*pnorm(-abs(z)); RR <- p1/p2
    // (R gives Inf and NaN where the report names the value undefined).
    struct Case {
        double a, b, c, d;
        double RD, RDlower, RDupper, zpooled, ppooled;
        bool zunpooleddefined;
        double zunpooled, punpooled;
        bool RRbounded;
        double RR;
        QString RRzeros;
        double RRlower, RRupper, zRR, pRR;  // where RRzeros is ""
        bool ORbounded;
        double OR;
        QString ORzeros;
        QStringList report;
    } cases[] = {
        {0, 10, 5, 40, -0.1111111111111111, -0.2029342846508151, -0.0192879375714071, -1.1055415967851332,
         0.2689249805116198, true, -2.3717082451262845, 0.0177060658073666, true, 0, "a = 0", 0, 0, 0, 0, true, 0,
         "a = 0",
         {"<b>Risk ratio:</b><ind x=\"150\">0<br><b>95% confidence:</b><ind x=\"150\">undefined (a = 0)<br>"
          "<b><i>z:</i></b><ind x=\"150\">undefined<br><b><i>p</i> (ratio=1):</b><ind x=\"150\">undefined<br>",
          "<b>Odds ratio:</b><ind x=\"150\">0<br><b>95% confidence:</b><ind x=\"150\">undefined (a = 0)<br>"}},
        {10, 0, 5, 40, 0.888888888888889, 0.797065715349185, 0.980712062428593, 5.70899225718450, 1.13647060625114e-08,
         true, 18.9736659610103, 2.81568430461938e-80, true, 9, "", 3.93856331314742, 20.5658748025230,
         5.21117564646243, 1.87647685116586e-07, false, 0, "b = 0",
         {"<b>Odds ratio:</b><ind x=\"150\">undefined (without bound: b = 0)<br><b>95% confidence:</b>"
          "<ind x=\"150\">undefined<br><b><i>z:</i></b><ind x=\"150\">undefined<br>"}},
        {0, 10, 5, 0, -1, -1, -1, -3.872983346207416577, 0.000107511176729501, false, 0, 0, true, 0, "a = 0", 0, 0, 0,
         0, true, 0, "a = 0 and d = 0",
         {"<b><i>z unpooled:</i></b><ind x=\"150\">undefined (each group's counts all in one column)<br>"
          "<b><i>p</i> (same):</b><ind x=\"150\">undefined<br>",
          "<b>95% confidence:</b><ind x=\"150\">undefined (a = 0 and d = 0)<br>"}},
        {10, 20, 0, 40, 0.333333333333333, 0.164643392031855, 0.502023274634812, 3.94405318873308,
         8.01158765602934e-05, true, 3.87298334620742, 1.07511176729501e-04, false, 0, "c = 0", 0, 0, 0, 0, false, 0,
         "c = 0",
         {"<b>Risk ratio:</b><ind x=\"150\">undefined (without bound: c = 0)<br>",
          "<b>Odds ratio:</b><ind x=\"150\">undefined (without bound: c = 0)<br>"}},
    };
    auto near = [](double got, double want) { EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        EXPECT_EQ(riskoddscheck(matrix(2, 2, {c.a, c.b, c.c, c.d})), "");
        const RiskOddsResult r = riskodds(c.a, c.b, c.c, c.d);
        near(r.RD, c.RD);
        near(r.RDlower, c.RDlower);
        near(r.RDupper, c.RDupper);
        near(r.zpooled, c.zpooled);
        EXPECT_NEAR(r.ppooled, c.ppooled, 1e-7 * c.ppooled);
        EXPECT_EQ(r.zunpooleddefined, c.zunpooleddefined);
        if (c.zunpooleddefined) {
            near(r.zunpooled, c.zunpooled);
            EXPECT_NEAR(r.punpooled, c.punpooled, 1e-7 * c.punpooled);
        }
        EXPECT_EQ(r.RRbounded, c.RRbounded);
        if (c.RRbounded) near(r.RR, c.RR);
        EXPECT_EQ(r.RRzeros, c.RRzeros);
        if (c.RRzeros.isEmpty()) {
            near(r.RRlower, c.RRlower);
            near(r.RRupper, c.RRupper);
            near(r.zRR, c.zRR);
            EXPECT_NEAR(r.pRR, c.pRR, 1e-7 * c.pRR);
        }
        EXPECT_EQ(r.ORbounded, c.ORbounded);
        if (c.ORbounded) near(r.OR, c.OR);
        EXPECT_EQ(r.ORzeros, c.ORzeros);
        const QString rep = riskoddsreport(r, plain);
        for (const QString& part : c.report) EXPECT_TRUE(rep.contains(part)) << rep.toStdString();
        EXPECT_FALSE(rep.contains("nan", Qt::CaseInsensitive) || rep.contains("inf", Qt::CaseInsensitive))
            << rep.toStdString();
    }
}

TEST(RiskOdds, Checks) {
    EXPECT_EQ(riskoddscheck(matrix(2, 3, {1, 2, 3, 4, 5, 6})), "Exactly 2 rows and 2 columns required");
    EXPECT_EQ(riskoddscheck(matrix(2, 2, {1, MISSING, 3, 4})), "Missing values not allowed for risk/odds analysis");
    EXPECT_EQ(riskoddscheck(matrix(2, 2, {0, 0, 3, 4})), "All-zero rows not allowed");
    EXPECT_EQ(riskoddscheck(matrix(2, 2, {0, 2, 0, 4})), "All-zero columns not allowed");
    EXPECT_EQ(riskoddscheck(matrix(2, 2, {1, 0, 3, 0})), "All-zero columns not allowed");
    EXPECT_EQ(riskoddscheck(matrix(2, 2, {1, 2, 3, 4})), "");
}

// ---------------------------------------------------------------- Single proportion

TEST(SingleProportion, AgainstR) {
    setLocaleDecimalSeparator('.');
    // R: binom.test(7, 20)$conf.int 0.153909204784541 0.592188534532828;
    // z <- (0.35-0.5)/sqrt(0.25/20) = -1.34164078649987,
    // 2*pnorm(-abs(z)) 0.179712494879; normal 0.140958855724525
    // 0.559041144275475
    const QString r = proportionreport("0.35", "20", "0.5", plain);
    EXPECT_EQ(r, "<b>Observed proportion:</b><ind x=\"170\">0.35<br>"
                 "<b><i>N</i> </b>:<ind x=\"170\">20<br>"
                 "<b>95% conf. interval (exact):</b><ind x=\"170\">(0.1539 0.5922)<br>"
                 "<b>95% conf. interval (normal):</b><ind x=\"170\">(0.141 0.559)<br><br>"
                 "<b>Hypothetical proportion:</b><ind x=\"170\">0.5<br><br>"
                 "<b><i>Z</i> </b>:<ind x=\"170\">-1.3416<br>"
                 "<b><i>p</i> (same)</b>:<ind x=\"170\">0.17971<br><br>")
        << r.toStdString();
    // The limits to eight digits (precision 4 + 4).
    const QString f = proportionreport("0.35", "20", "0.5", fine);
    EXPECT_TRUE(f.contains("(exact):</b><ind x=\"170\">(0.1539092 0.59218853)")) << f.toStdString();
    EXPECT_TRUE(f.contains("(normal):</b><ind x=\"170\">(0.14095886 0.55904114)")) << f.toStdString();
    // 0.25 of 10 is 2.5 successes: rounded to the even 2.
    // R: binom.test(2, 10)$conf.int 0.0252107263268334 0.556095462307641
    EXPECT_TRUE(proportionreport("0.25", "10", "0.5", fine).contains("(0.025210726 0.55609546)"));
    // R: binom.test(0, 8)$conf.int 0 0.369416647552819; normal interval of
    // width 0 around 0
    const QString zero = proportionreport("0", "8", "0.5", fine);
    EXPECT_TRUE(zero.contains("(exact):</b><ind x=\"170\">(0 0.36941665)")) << zero.toStdString();
    EXPECT_TRUE(zero.contains("(normal):</b><ind x=\"170\">(0 0)"));
    // R: binom.test(8, 8)$conf.int 0.630583352447181 1
    EXPECT_TRUE(proportionreport("1", "8", "0.5", fine).contains("(0.63058335 1)"));
    // N = 2 is the smallest size. R: binom.test(1, 2)$conf.int
    // 0.0125791170934251 0.987420882906575
    EXPECT_TRUE(proportionreport("0.5", "2", "0.5", fine).contains("(0.012579117 0.98742088)"));
    setLocaleDecimalSeparator('\0');
}

TEST(SingleProportion, InvalidInputIsALineOfTheReport) {
    setLocaleDecimalSeparator('.');
    struct Case {
        const char *obs, *n, *hyp, *line;
    };
    const Case cases[] = {
        {"x", "10", "0.5", "Invalid value for observed proportion<br>"},
        {"0,3", "10", "0.5", "Invalid value for observed proportion<br>"},  // not the locale's mark
        {"x", "1", "y", "Invalid value for observed proportion<br>"},       // the first failure wins
        {"0.3", "10", "", "Invalid value for hypothetical proportion<br>"},
        {"0.3", "2.5", "0.5", "Invalid value for sample size N<br>"},
        {"1.2", "10", "0.5", "Invalid value for observed proportion<br>"},
        {"-0.1", "10", "0.5", "Invalid value for observed proportion<br>"},
        {"0.3", "10", "0", "Invalid value for hypothetical proportion<br>"},
        {"0.3", "10", "1", "Invalid value for hypothetical proportion<br>"},
        {"0.3", "1", "0.5", "Invalid value for sample size N<br>"},
    };
    for (const Case& c : cases) EXPECT_EQ(proportionreport(c.obs, c.n, c.hyp, plain), c.line) << c.obs << c.n << c.hyp;
    setLocaleDecimalSeparator('\0');
}

// ---------------------------------------------------------------- Count ratio

TEST(CountRatio, IntervalsAgreeWithAnIndependentSimulation) {
    // R: set.seed(1); a<-30; b<-20; c<-10; 4e6 replicates of the same two
    // models: arcsine scale quantile(c(.025,.975)) 0.842290350024119
    // 2.150668385407432; rmultinom resamples with b*+c* > 0:
    // 0.894736842105263 2.043478260869565
    const CountRatioResult r = countratio(30, 20, 10);
    EXPECT_DOUBLE_EQ(r.r, 4.0 / 3.0);
    EXPECT_EQ(r.N, 60);
    EXPECT_NEAR(r.parlower, 0.842290350024119, 0.015);
    EXPECT_NEAR(r.parupper, 2.150668385407432, 0.04);
    EXPECT_NEAR(r.perclower, 0.894736842105263, 0.03);
    EXPECT_NEAR(r.percupper, 2.043478260869565, 0.05);
    // The simple interval is the percentile one reflected about r.
    EXPECT_DOUBLE_EQ(r.simplelower, 2 * r.r - r.percupper);
    EXPECT_DOUBLE_EQ(r.simpleupper, 2 * r.r - r.perclower);

    // b = 0: the resamples without b or c are drawn again, never divided.
    const CountRatioResult rare = countratio(20, 0, 2, 2000);
    EXPECT_TRUE(std::isfinite(rare.percupper));
    // Every resample has b* = 0, so each replicate is N / c* for a whole c*.
    EXPECT_NEAR(std::remainder(22 / rare.perclower, 1.0), 0, 1e-9);
    EXPECT_LE(rare.percupper, 22);
}

TEST(CountRatio, ReportAndInvalidInput) {
    const QString r = countratioreport("50", "50", "50", plain);
    EXPECT_TRUE(r.startsWith("<b><i>r</i> :</b><ind x=\"40\">1<ind x=\"150\"><b><i>N</i> :</b><ind x=\"190\">150"
                             "<br><br><b>95% CI, parametric:</b><ind x=\"210\">"))
        << r.toStdString();
    EXPECT_TRUE(r.contains("<b>95% CI, bootstrap (simple):</b><ind x=\"210\">"));
    EXPECT_TRUE(r.endsWith("<br>"));
    EXPECT_EQ(countratioreport("2.5", "1", "1", plain), "Invalid value for a<br>");
    EXPECT_EQ(countratioreport("1", "x", "1", plain), "Invalid value for b<br>");
    EXPECT_EQ(countratioreport("1", "1", "", plain), "Invalid value for c<br>");
    EXPECT_EQ(countratioreport("1", "-3", "1", plain), "Invalid value for b<br>");
    EXPECT_EQ(countratioreport("5", "0", "0", plain), "b+c must be > 0<br>");
    EXPECT_TRUE(countratioreport("0", "3", "2", plain).startsWith("<b><i>r</i> :</b><ind x=\"40\">0.4<"));
}

// ---------------------------------------------------------------- Multiple proportions

TEST(MultipleProportions, AgainstR) {
    // R: binom.test(5, 10)$conf.int 0.187086028447399 0.812913971552601;
    // 25 % of 10 is 2 successes: binom.test(2, 10)$conf.int
    // 0.0252107263268334 0.556095462307641; binom.test(0, 8)$conf.int
    // 0 0.369416647552819; binom.test(8, 8)$conf.int 0.630583352447181 1
    const TarrayDD a = matrix(6, 2, {50, 10, 25, 10, 0, 8, 100, 8, 40, MISSING, 30, 2.7});
    EXPECT_EQ(multipropcheck(a), "");
    const MultipropResult r = multipleprop(a);
    EXPECT_NEAR(r.lovec[1], 0.187086028447399, 1e-9);
    EXPECT_NEAR(r.hivec[1], 0.812913971552601, 1e-9);
    EXPECT_NEAR(r.lovec[2], 0.0252107263268334, 1e-9);
    EXPECT_NEAR(r.hivec[2], 0.556095462307641, 1e-9);
    EXPECT_EQ(r.lovec[3], 0);
    EXPECT_NEAR(r.hivec[3], 0.369416647552819, 1e-9);
    EXPECT_NEAR(r.lovec[4], 0.630583352447181, 1e-9);
    EXPECT_EQ(r.hivec[4], 1);
    EXPECT_TRUE(ismissing(r.lovec[5]) && ismissing(r.hivec[5]));
    EXPECT_EQ(r.nvec[5], MISSING_INT);
    EXPECT_EQ(r.propvec[5], 40);
    EXPECT_EQ(r.nvec[6], 2);  // 2.7 counts as 2
}

TEST(MultipleProportions, Checks) {
    EXPECT_EQ(multipropcheck(matrix(1, 3, {1, 2, 3})), "Two columns (proportions and N) must be selected");
    EXPECT_EQ(multipropcheck(matrix(2, 2, {50, 10, 101, 10})), "Illegal proportion (percentage) value");
    EXPECT_EQ(multipropcheck(matrix(2, 2, {50, 1.5, -1, 10})), "Illegal value for sample size N (must be >1)");
    EXPECT_EQ(multipropcheck(matrix(2, 2, {MISSING, MISSING, 100, 2})), "");
}

// A size beyond the whole numbers the window keeps was shown as
// -2147483648 and computed with as that.
TEST(MultipleProportions, SizesBeyondWholeNumbersAreRefused) {
    const struct {
        double n;
        const char* refusal;
    } cases[] = {
        {1e308, "The values are too large to compute with."},
        {3e9, "The values are too large to compute with."},
        {2147483646.9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(multipropcheck(matrix(2, 2, {50, 10, 50, c.n})), c.refusal);
    }
    // R: binom.test(1073741823, 2147483646)$conf.int
    // 0.499978852553055 0.500021147446945
    const MultipropResult r = multipleprop(matrix(1, 2, {50, 2147483646.9}));
    EXPECT_EQ(r.nvec[1], 2147483646);
    EXPECT_NEAR(r.lovec[1], 0.499978852553055, 1e-9);
    EXPECT_NEAR(r.hivec[1], 0.500021147446945, 1e-9);
}

// ---------------------------------------------------------------- Windows

TEST_F(ProportionWindows, MantelWindowComputesOrRefuses) {
    fillRows(sheet(), {{"10", "20"}, {"5", "40"}, {"8", "12"}, {"6", "30"}, {"1", "1"}});
    sheet().selectRange(4, 3, 5, 7);
    auto* w = openform<TmantelcochranForm>(form.get());
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), "Computing ...");
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns, and even number of rows required"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    sheet().selectRange(4, 3, 5, 6);
    w->execute();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<ind x=\"150\">7.8627<br>"));
    EXPECT_TRUE(w->prundelHTMLText->report().startsWith("<i>Prundel says:</i> The odds ratio"));
    w->Image1Click();
    EXPECT_TRUE(w->prundelPopup->isVisible());
    w->prundelPopup->hide();
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("chi2MH:\t7.8627\r\n"));
    w->close();
}

TEST_F(ProportionWindows, RiskOddsWindowComputesOrRefuses) {
    fillRows(sheet(), {{"10", "20"}, {"5", "?"}});
    sheet().selectRange(4, 3, 5, 4);
    auto* w = openform<TriskoddsForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Missing values not allowed for risk/odds analysis"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    sheet().setCell(5, 4, "40");
    w->execute();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Odds ratio:</b><ind x=\"150\">4<br>"));
    w->close();
}

TEST_F(ProportionWindows, TypedInputWindows) {
    auto* p = openform<TproportionForm>(form.get());
    EXPECT_EQ(p->hypEdit->text(), "0.5");
    p->execute();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->p_HTMLText->report(), "");
    p->tcomputeButton->click();  // N = 0
    EXPECT_EQ(p->p_HTMLText->report(), "Invalid value for sample size N<br>");
    p->obsEdit->setText("0.35");
    p->nEdit->setText("20");
    p->tcomputeButton->click();
    EXPECT_TRUE(p->p_HTMLText->report().contains("(0.1539 0.5922)"));
    p->close();

    auto* c = openform<TcountratioForm>(form.get());
    c->execute();
    EXPECT_TRUE(c->isVisible());
    c->bEdit->setText("0");
    c->cEdit->setText("0");
    c->computeButton->click();
    EXPECT_EQ(c->p_HTMLText->report(), "b+c must be > 0<br>");
    c->close();
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(ProportionWindows, MultiplePropWindowTableAndPlot) {
    for (int r = 3; r <= 5; ++r) sheet().setCell(3, r, "s" + std::to_string(r - 2));
    fillRows(sheet(), {{"50", "10"}, {"120", "10"}, {"0", "?"}});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TmultiplepropForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Illegal proportion (percentage) value"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    sheet().setCell(4, 4, "25");
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->TMSFNCGrid1->rowCount(), 4);
    const QStringList head = {"Name", "Percent", "95% CI, lower", "95% CI, upper", "N"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(gridcell(w->TMSFNCGrid1, c, 0), head[c]);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 1), "s1");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), "25");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 1), "0.187086");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 3, 1), "0.812914");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 3), "?");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 3), "?");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 1), "10");

    grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    auto count = [&](otype kind) {
        return std::count_if(g->grobjects.begin(), g->grobjects.end(), [&](const grobject& o) { return o.otyp == kind; });
    };
    EXPECT_EQ(count(otype::Dot), 3);          // the row without a size still has its dot
    EXPECT_EQ(count(otype::Vertbarline), 2);  // ...but no bar
    EXPECT_EQ(g->xscalestart, 0);
    EXPECT_EQ(g->xscaleend, 4);
    EXPECT_EQ(g->M, 3);
    EXPECT_EQ(g->xlabelstringlist, QStringList({"s1", "s2", "s3"}));
    for (const grobject& o : g->grobjects) {
        if (o.otyp == otype::Vertbarline && o.x1 == 1) {
            EXPECT_NEAR(o.y2 - o.y1, 100 * (0.812914 - 0.187086), 1e-3);
        }
    }

    w->fenceCheck->setChecked(true);
    EXPECT_EQ(count(otype::Line), 2);
    w->flipCheck->setChecked(true);
    EXPECT_EQ(count(otype::Horibarline), 2);
    EXPECT_EQ(count(otype::Vertbarline), 0);
    EXPECT_TRUE(g->flipaxes);
    EXPECT_EQ(g->yscalestart, 0);
    EXPECT_EQ(g->yscaleend, 4);
    w->confidenceCheck->setChecked(false);
    EXPECT_EQ(count(otype::Horibarline), 0);

    w->TabControl1->setCurrentIndex(1);
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Name\tPercent\t95% CI, lower"));
    w->close();
}
