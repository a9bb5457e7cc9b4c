#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/clustering/boxmUnit.h"
#include "analyses/clustering/manovaUnit.h"
#include "analyses/clustering/multinormUnit.h"
#include "analyses/clustering/pairhotelUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

// R: d <- iris[c(1:6,51:56,101:106), 1:3]; three groups of six rows.
const double IRIS[18][3] = {{5.1, 3.5, 1.4}, {4.9, 3.0, 1.4}, {4.7, 3.2, 1.3}, {4.6, 3.1, 1.5}, {5.0, 3.6, 1.4},
                            {5.4, 3.9, 1.7}, {7.0, 3.2, 4.7}, {6.4, 3.2, 4.5}, {6.9, 3.1, 4.9}, {5.5, 2.3, 4.0},
                            {6.5, 2.8, 4.6}, {5.7, 2.8, 4.5}, {6.3, 3.3, 6.0}, {5.8, 2.7, 5.1}, {7.1, 3.0, 5.9},
                            {6.3, 2.9, 5.6}, {6.5, 3.0, 5.8}, {7.6, 3.0, 6.6}};

TarrayDD irisdata() {
    TarrayDD x = TarrayDD(19, 4);
    for (int i = 0; i < 18; ++i)
        for (int j = 0; j < 3; ++j) x[i + 1][j + 1] = IRIS[i][j];
    return x;
}
TarrayI irisgroups() {
    TarrayI g(19, 0);
    for (int i = 1; i <= 18; ++i) g[i] = (i - 1) / 6 + 1;
    return g;
}

void expectRel(double actual, double expected, double rel) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << "expected " << expected;
}

// The main window with a sheet: an optional group column (column 1), then
// the data columns.
class MvSheet : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Columns 1..3 hold colour, symbol and row name; the group column is
    // column 4 and the data follow it.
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
            if (grouped) sheet().setCell(4, 3 + i, groups[i]);
            for (int j = 0; j < nc; ++j)
                sheet().setCell(first + j, 3 + i,
                                ismissing(rows[i][j]) ? "" : QString::number(rows[i][j], 'g', 17).toStdString());
        }
        sheet().selectRange(4, 3, first + nc - 1, 2 + static_cast<int>(rows.size()));
    }
    void filliris() {
        std::vector<std::string> g;
        std::vector<std::vector<double>> r;
        const char* names[] = {"setosa", "versicolor", "virginica"};
        for (int i = 0; i < 18; ++i) {
            g.push_back(names[i / 6]);
            r.push_back({IRIS[i][0], IRIS[i][1], IRIS[i][2]});
        }
        fill(g, r);
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

// ---- MANOVA -------------------------------------------------------------------

TEST(Manova, SummaryAgainstR) {
    const ManovaFit f = manovafit(irisdata(), irisgroups(), 3);
    EXPECT_FALSE(f.failed);
    EXPECT_FALSE(f.singularW);
    // R: summary(manova(as.matrix(d) ~ g))$Eigenvalues
    expectRel(f.eval[1], 83.7946207780405, 1e-8);
    expectRel(f.eval[2], 0.431792552926337, 1e-8);
    EXPECT_NEAR(f.eval[3], 0, 1e-9);

    const ManovaSummary s = manovasummary(f, 0);
    // R: summary(manova(as.matrix(d) ~ g), test="Wilks")$stats
    expectRel(s.L, 0.00823666871195936, 1e-8);
    expectRel(s.F, 43.4136896202125, 1e-8);
    EXPECT_DOUBLE_EQ(s.df1, 6);
    expectRel(s.df2, 26, 1e-12);
    expectRel(s.pW, 2.49531341072137e-12, 1e-5);
    // R: summary(manova(as.matrix(d) ~ g), test="Pillai")$stats
    expectRel(s.V, 1.28978159917235, 1e-8);
    expectRel(s.FP, 8.47483082545241, 1e-8);
    EXPECT_DOUBLE_EQ(s.df2P, 28);
    expectRel(s.pP, 2.72277249032154e-05, 1e-6);
    EXPECT_FALSE(s.toomany);

    const QString r = manovareport(s, plain);
    EXPECT_TRUE(r.startsWith(QString::fromUtf8("<b>Wilks\u00B4 lambda:</b><ind x=\"100\">")));
    EXPECT_TRUE(r.contains("<ind x=\"200\"><b>Pillai trace:</b><ind x=\"300\">"));
    EXPECT_EQ(r.count("<br>"), 5);
}

TEST(Manova, ConstraintsChangeDegreesOfFreedomButNotTheStatistics) {
    const ManovaFit f = manovafit(irisdata(), irisgroups(), 3);
    const ManovaSummary s0 = manovasummary(f, 0), s1 = manovasummary(f, 1);
    EXPECT_DOUBLE_EQ(s1.L, s0.L);
    EXPECT_DOUBLE_EQ(s1.V, s0.V);
    // R (summary.manova's formulas with p = 2, q = 2, df.res = 15):
    // Wilks F 70.1298063095741, df2 28, p 3.53112597921245e-14;
    // Pillai F 13.6202638266199, df2 30, p 1.92189698630044e-06
    EXPECT_DOUBLE_EQ(s1.df1, 4);
    expectRel(s1.F, 70.1298063095741, 1e-8);
    expectRel(s1.df2, 28, 1e-12);
    expectRel(s1.pW, 3.53112597921245e-14, 1e-5);
    expectRel(s1.FP, 13.6202638266199, 1e-8);
    EXPECT_DOUBLE_EQ(s1.df2P, 30);
    expectRel(s1.pP, 1.92189698630044e-06, 1e-6);
}

TEST(Manova, PairwiseHotellingAgainstR) {
    const ManovaFit f = manovafit(irisdata(), irisgroups(), 3);
    const ManovaPairs p0 = manovapairs(f, 0), p1 = manovapairs(f, 1);
    // R: d <- colMeans(X[g==a,]) - colMeans(X[g==b,]); D2 <- t(d) %*% solve(W/(N-k)) %*% d;
    //    T2 <- D2*na*nb/(na+nb); pf(T2*df2/((na+nb-2)*p), p, na+nb-p-1, lower.tail=FALSE)
    struct Case {
        int a, b;
        double d2, t2, p, pc1;
    } cases[] = {{2, 1, 193.738190935134, 581.214572805403, 2.00060456705269e-07, 1.06450305743832e-08},
                 {3, 1, 398.876447223489, 1196.62934167047, 1.15707222163105e-08, 4.29454869598741e-10},
                 {3, 2, 39.083461823626, 117.250385470878, 9.08561628623164e-05, 1.06913862664552e-05}};
    for (const Case& c : cases) {
        expectRel(p0.d2arr[c.a][c.b], c.d2, 1e-9);
        expectRel(p0.d2arr[c.b][c.a], c.d2, 1e-9);
        expectRel(p0.t2arr[c.a][c.b], c.t2, 1e-9);
        expectRel(p0.hotparr[c.a][c.b], c.p, 1e-6);
        expectRel(p1.hotparr[c.a][c.b], c.pc1, 1e-6);
        EXPECT_DOUBLE_EQ(p1.d2arr[c.a][c.b], p0.d2arr[c.a][c.b]);
        EXPECT_TRUE(p0.seqbonfsig[c.a - 1][c.b - 1]);
        EXPECT_TRUE(p0.seqbonfsig[c.b - 1][c.a - 1]);
    }
    EXPECT_EQ(p0.K, 3);
}

TEST(Manova, EqualMeansFailAndUntestablePairs) {
    // Every group with the same mean vector: B = 0, all eigenvalues 0.
    TarrayDD x = TarrayDD(9, 3);
    const double base[4][2] = {{1, 2}, {3, 1}, {2, 5}, {4, 3}};
    TarrayI g(9, 0);
    for (int i = 1; i <= 8; ++i) {
        x[i][1] = base[(i - 1) % 4][0];
        x[i][2] = base[(i - 1) % 4][1];
        g[i] = (i - 1) / 4 + 1;
    }
    const ManovaFit f = manovafit(x, g, 2);
    EXPECT_TRUE(f.failed);
    const ManovaSummary s = manovasummary(f, 0);
    EXPECT_DOUBLE_EQ(s.L, 1);
    EXPECT_DOUBLE_EQ(s.V, 0);
    EXPECT_FALSE(s.wilksok);
    EXPECT_DOUBLE_EQ(s.FP, 0);
    const QString r = manovareport(s, plain);
    EXPECT_TRUE(r.contains("<b><i>F</i>:</b><ind x=\"100\">error<ind x=\"200\">"));
    EXPECT_TRUE(r.contains("<b><i>p</i> (same):</b><ind x=\"100\">error<ind x=\"200\">"));

    // Three variables, groups of 2, 2 and 5 rows: the small pair has
    // n_a + n_b = 4 <= n + 1 and is not tested, and is marked first.
    TarrayDD y = TarrayDD(10, 4);
    const double v[9][3] = {{1, 2, 1}, {2, 1, 3}, {5, 6, 4}, {6, 4, 5}, {9, 8, 7},
                            {8, 9, 9}, {10, 7, 8}, {9, 10, 6}, {11, 9, 9}};
    TarrayI h(10, 0);
    for (int i = 1; i <= 9; ++i) {
        for (int j = 1; j <= 3; ++j) y[i][j] = v[i - 1][j - 1];
        h[i] = i <= 2 ? 1 : i <= 4 ? 2 : 3;
    }
    const ManovaPairs p = manovapairs(manovafit(y, h, 3), 0);
    EXPECT_DOUBLE_EQ(p.hotparr[2][1], -1);
    EXPECT_DOUBLE_EQ(p.d2arr[1][2], -1);
    EXPECT_DOUBLE_EQ(p.t2arr[2][1], -1);
    EXPECT_TRUE(p.seqbonfsig[1][0]);
    EXPECT_GT(p.hotparr[3][1], 0);
}

TEST(Manova, TooFewCasesLeaveNoDegreesOfFreedom) {
    // N = n + 1 with two groups: Wilks df2 = N - 1 - p = 0 and Pillai
    // df2' = s'(N - k - p + s') = 0; neither has an F or a p.
    TarrayDD x(5, 4);
    const double v[4][3] = {{1, 2, 4}, {2, 1, 3}, {5, 6, 2}, {7, 5, 8}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) x[i][j] = v[i - 1][j - 1];
    const ManovaSummary s = manovasummary(manovafit(x, TarrayI::fromValues({1, 1, 2, 2}), 2), 0);
    EXPECT_TRUE(s.toomany);
    EXPECT_DOUBLE_EQ(s.df2, 0);
    EXPECT_FALSE(s.wilksok);
    EXPECT_DOUBLE_EQ(s.df2P, 0);
    const QString r = manovareport(s, plain);
    EXPECT_FALSE(r.contains("nan", Qt::CaseInsensitive));
    EXPECT_TRUE(r.contains("<b><i>p</i> (same):</b><ind x=\"100\">error<ind x=\"200\"><b><i>p</i> (same):</b><ind x=\"300\">"));
}

TEST(Manova, GroupOfOneRowIsRefused) {
    TarrayDD x = irisdata();
    TarrayI g = irisgroups();
    for (int i = 14; i <= 18; ++i) g[i] = 2;
    try {
        manovafit(x, g, 3);
        FAIL() << "no refusal";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Each group must have more than one row");
    }
}

TEST_F(MvSheet, ManovaWindowShowsTabsAndFollowsItsControls) {
    filliris();
    QPointer<TmanovaForm> w = openform<TmanovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->constraintSpin->maximum(), 2);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Pillai trace:</b>"));
    EXPECT_EQ(w->pairGrid->rowCount(), 4);
    EXPECT_EQ(gridcell(w->pairGrid, 1, 0), "setosa");
    EXPECT_EQ(gridcell(w->pairGrid, 0, 3), "virginica");
    EXPECT_EQ(gridfill(w->pairGrid, 1, 2), significantFill);
    EXPECT_TRUE(gridcell(w->pairGrid, 1, 1).isEmpty());
    const QString before = w->TMSFNCHTMLText1->report();

    w->pairwiseCombo->setCurrentIndex(static_cast<int>(ManovaPairView::Mahalanobis));
    EXPECT_EQ(gridfill(w->pairGrid, 1, 2), plainFill);
    EXPECT_NEAR(gridcell(w->pairGrid, 3, 2).toDouble(), 39.083, 0.001);  // R value above
    w->constraintSpin->setValue(1);
    EXPECT_NE(w->TMSFNCHTMLText1->report(), before);
    EXPECT_NEAR(gridcell(w->pairGrid, 3, 2).toDouble(), 39.083, 0.001);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

// The Bonferroni-corrected p of a pair far from significance read 2.9.
TEST_F(MvSheet, ManovaBonferroniPValuesAreCappedAtOne) {
    // R: X <- rbind(c(1,2),c(2,3),c(3,1),c(4,4),c(5,1), c(1,1),c(2,4),c(3,2),c(4,3),c(5,2),
    //    c(10,12),c(11,13),c(12,11),c(13,14),c(14,12)); g <- rep(1:3, each=5); the pairwise
    //    Hotelling p as in PairwiseHotellingAgainstR: groups 1 and 2 0.970009237276672, groups 1 and 3
    //    5.09066395363009e-06, groups 2 and 3 5.58878126927596e-06.
    fill({"a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "c", "c", "c", "c", "c"},
         {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 1}, {1, 1}, {2, 4}, {3, 2}, {4, 3}, {5, 2},
          {10, 12}, {11, 13}, {12, 11}, {13, 14}, {14, 12}});
    QPointer<TmanovaForm> w = openform<TmanovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_NEAR(gridcell(w->pairGrid, 1, 2).toDouble(), 0.970009237276672, 1e-4);
    w->pairwiseCombo->setCurrentIndex(static_cast<int>(ManovaPairView::Bonferroni));
    struct Cell {
        int a, b;
        double p;
    } cells[] = {{1, 2, 1}, {2, 1, 1}, {1, 3, 3 * 5.09066395363009e-06}, {3, 2, 3 * 5.58878126927596e-06}};
    for (const Cell& c : cells) EXPECT_NEAR(gridcell(w->pairGrid, c.a, c.b).toDouble(), c.p, 1e-4 * c.p) << c.a << c.b;
    EXPECT_EQ(gridfill(w->pairGrid, 1, 2), plainFill);
    EXPECT_EQ(gridfill(w->pairGrid, 1, 3), significantFill);
    w->close();
}

TEST_F(MvSheet, ManovaWindowRefusals) {
    struct Case {
        std::vector<std::string> groups;
        std::vector<std::vector<double>> rows;
        const char* message;
    } cases[] = {
        {{"a", "a", "b"}, {{1, 2}, {2, 3}, {3, 1}}, "Must have at least 4 rows and 2 columns"},
        {{"a", "a", "b", "b"}, {{1, 2, 3, 4}, {2, 3, 1, 1}, {3, 1, 2, 2}, {4, 4, 4, 5}}, "Need more cases than variables"},
        {{"a", "a", "a", "a", "a"}, {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 1}}, "Must have at least two groups"},
        {{"a", "a", "?", "b", "b"}, {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 1}},
         "Group column can not contain unknown values"},
        {{"a", "a", "a", "a", "b"}, {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 1}}, "Each group must have more than one row"},
        // A column constant within the groups leaves the within-group matrix
        // singular. R: summary(manova(cbind(v1, v2, v3) ~ g)) stops ("residuals
        // have rank 2 < 3" for v3 = c(.1,.1,.1,.3,.3,.3); for v3 = rep(0.1, 6)
        // its scaling meets NaN).
        {{"a", "a", "a", "b", "b", "b"}, {{1, 2, 0.1}, {2, 3, 0.1}, {3, 1, 0.1}, {4, 4, 0.1}, {5, 1, 0.1}, {7, 3, 0.1}},
         "Zero within-group variance in column \"v3\""},
        {{"a", "a", "a", "b", "b", "b"}, {{1, 2, 0.1}, {2, 3, 0.1}, {3, 1, 0.1}, {4, 4, 0.3}, {5, 1, 0.3}, {7, 3, 0.3}},
         "Zero within-group variance in column \"v3\""},
    };
    for (const Case& c : cases) {
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        fill(c.groups, c.rows);
        QPointer<TmanovaForm> w = openform<TmanovaForm>(form.get());
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
}

// ---- Box's M -------------------------------------------------------------------

TEST(BoxM, StatisticAndFApproximationAgainstR) {
    // R: Sg <- cov(X[g==i,]); S <- pooled; M <- (N-k)*log(det(S)) - sum((ng-1)*log(det(Sg)));
    //    c1, c2, df2 <- (df1+2)/abs(c2-c1^2); F <- M*(1-c1-df1/df2)/df1; pf(F, df1, df2, lower.tail=FALSE)
    TarrayI g = irisgroups();
    setrandseed(-4711);
    const BoxmResult r = computeboxm(irisdata(), g, 3, plain, {});
    EXPECT_TRUE(r.messages.isEmpty());
    expectRel(r.M, 22.9567670512044, 1e-9);
    expectRel(r.F, 1.33934718528014, 1e-9);
    EXPECT_DOUBLE_EQ(r.df1, 12);
    expectRel(r.df2, 1090.38461538462, 1e-9);
    expectRel(r.p, 0.189963313098273, 1e-7);
    EXPECT_TRUE(r.montecarlo);
    EXPECT_GE(r.pmc, 0.0005);
    EXPECT_LE(r.pmc, 1.0);
    EXPECT_TRUE(r.report.startsWith(QString::fromUtf8("<b>Box\u00B4s <i>M</i> test</b><br><br>")));
    EXPECT_TRUE(r.report.contains("<b><i>df1; df2</i>:</b><ind x=\"150\">12; "));
    EXPECT_TRUE(r.report.contains("<b>Monte Carlo <i>p</i>:</b><ind x=\"150\">"));

    // Unequal group sizes 5, 6, 7, two variables (R: iris[c(1:5,51:56,101:107), c(1,3)]).
    const double v[18][2] = {{5.1, 1.4}, {4.9, 1.4}, {4.7, 1.3}, {4.6, 1.5}, {5.0, 1.4}, {7.0, 4.7},
                             {6.4, 4.5}, {6.9, 4.9}, {5.5, 4.0}, {6.5, 4.6}, {5.7, 4.5}, {6.3, 6.0},
                             {5.8, 5.1}, {7.1, 5.9}, {6.3, 5.6}, {6.5, 5.8}, {7.6, 6.6}, {4.9, 4.5}};
    TarrayDD x(19, 3);
    TarrayI h(19, 0);
    for (int i = 1; i <= 18; ++i) {
        x[i][1] = v[i - 1][0];
        x[i][2] = v[i - 1][1];
        h[i] = i <= 5 ? 1 : i <= 11 ? 2 : 3;
    }
    double M = 0, sa = 0, sb = 0;
    int signS = 0;
    ASSERT_TRUE(boxmstatistic(x, h, 3, M, signS, &sa, &sb, {}));
    EXPECT_EQ(signS, 1);
    expectRel(M, 17.7300524255001, 1e-9);
    const BoxmResult r2 = computeboxm(x, h, 3, plain, {});
    expectRel(r2.F, 2.36257480267216, 1e-9);
    expectRel(r2.df2, 3202.47104247106, 1e-9);
    expectRel(r2.p, 0.0279730310560211, 1e-7);
}

TEST(BoxM, FApproximationAgainstRAndWhereItHasNoValue) {
    // Whole iris, four variables, three groups of 50. R:
    //   x <- as.matrix(iris[,1:4]); M, c1, c2 as above with p = 4, k = 3, N = 150;
    //   df2 <- (df1+2)/abs(c2-c1^2); F <- M*(1-c1-df1/df2)/df1; pf(F, df1, df2, lower.tail=FALSE)
    //   M = 146.6632492125118, F = 7.045261695711892, df1 = 20, df2 = 77566.75126903554, p = 3.578106019559027e-20
    const BoxmF iris = boxmfapproximation(146.6632492125118, 4, 3, 150, 3.0 / 49, 3.0 / (49.0 * 49));
    ASSERT_TRUE(iris.defined);
    EXPECT_DOUBLE_EQ(iris.df1, 20);
    expectRel(iris.df2, 77566.75126903554, 1e-9);
    expectRel(iris.F, 7.045261695711892, 1e-9);
    expectRel(iris.p, 3.578106019559027e-20, 1e-6);

    // Groups of two rows for two variables: c1 = 13/18 x (2 - 1/2) > 1, so
    // 1 - c1 - df1/df2 < 0 and F would be negative: no F and no p, where
    // the report used to show p as 0.
    const BoxmF tiny = boxmfapproximation(5, 2, 2, 4, 2, 2);
    EXPECT_FALSE(tiny.defined);
    const double v[4][2] = {{0, 0}, {1, 2}, {0, 0}, {2, 1}};
    TarrayDD x(5, 3);
    TarrayI g(5, 0);
    for (int i = 1; i <= 4; ++i) {
        x[i][1] = v[i - 1][0];
        x[i][2] = v[i - 1][1];
        g[i] = i <= 2 ? 1 : 2;
    }
    const BoxmResult r = computeboxm(x, g, 2, plain, {});
    EXPECT_FALSE(r.fdefined);
    EXPECT_TRUE(r.report.contains("<b><i>F</i>:</b><ind x=\"150\">NA<br>")) << r.report.toStdString();
    EXPECT_TRUE(r.report.contains("<b><i>p</i> (equal var-covar):</b><ind x=\"150\">NA<br>"))
        << r.report.toStdString();
    EXPECT_TRUE(r.report.contains("the F approximation does not hold")) << r.report.toStdString();
}

TEST(BoxM, EqualCovarianceMatricesGiveMZeroAndPOne) {
    // The second group is the first moved by (10, -4): the same covariance
    // matrix, M = 0 exactly (groups of five, N - k = 8, all in binary
    // fractions), F = 0 and the whole upper tail, p = 1 (it was shown as 0).
    const double e[5][2] = {{1, 2}, {3, 1}, {4, 5}, {2, 2}, {5, 3}};
    TarrayDD x(11, 3);
    TarrayI g(11, 0);
    for (int i = 1; i <= 10; ++i) {
        const bool second = i > 5;
        x[i][1] = e[(i - 1) % 5][0] + (second ? 10 : 0);
        x[i][2] = e[(i - 1) % 5][1] - (second ? 4 : 0);
        g[i] = second ? 2 : 1;
    }
    setrandseed(-5);
    const BoxmResult r = computeboxm(x, g, 2, plain, {});
    ASSERT_TRUE(r.fdefined);
    EXPECT_NEAR(r.M, 0, 1e-12);
    EXPECT_NEAR(r.F, 0, 1e-12);
    EXPECT_DOUBLE_EQ(r.p, 1.0);
}

TEST(BoxM, ManyVariablesOnALargeScaleKeepTheStatistic) {
    // M does not change when every value is multiplied by one factor: the
    // logarithm of each determinant moves by the same 2 p log(factor), and
    // the group weights (n_g - 1) sum to N - k. Scaled by 1e6, the
    // determinants of these 60 variables are some 1e720 times larger than
    // the unscaled ones, far beyond the range of doubles.
    const int N = 140, p = 60;
    TarrayDD x(N + 1, p + 1), scaled(N + 1, p + 1);
    TarrayI g(N + 1, 0);
    unsigned state = 12345u;
    for (int i = 1; i <= N; ++i) {
        g[i] = 1 + i % 2;
        for (int j = 1; j <= p; ++j) {
            state = state * 1664525u + 1013904223u;
            x[i][j] = (state >> 8) / 16777216.0 * (g[i] == 1 ? 1 : 1.5);
            scaled[i][j] = 1e6 * x[i][j];
        }
    }
    double M = 0, Mscaled = 0;
    int sign = 0, signscaled = 0;
    ASSERT_TRUE(boxmstatistic(x, g, 2, M, sign, nullptr, nullptr, {}));
    ASSERT_TRUE(boxmstatistic(scaled, g, 2, Mscaled, signscaled, nullptr, nullptr, {}));
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(signscaled, 1);
    EXPECT_GT(M, 0);
    expectRel(Mscaled, M, 1e-9);
}

TEST(BoxM, MonteCarloSeesVeryUnequalSpreadsAndRepeatsWithTheStream) {
    // Group 2 spread a hundred times wider than group 1.
    TarrayDD x(21, 3);
    TarrayI g(21, 0);
    const double e[10][2] = {{0.3, -0.1}, {-0.5, 0.4}, {0.8, 0.2}, {-0.2, -0.7}, {0.1, 0.9},
                             {-0.9, -0.3}, {0.6, -0.5}, {-0.4, 0.6}, {0.2, 0.1}, {0.0, -0.6}};
    for (int i = 1; i <= 20; ++i) {
        const double s = i <= 10 ? 1 : 100;
        x[i][1] = s * e[(i - 1) % 10][0];
        x[i][2] = s * e[(i - 1) % 10][1] + 0.3 * s * e[(i + 2) % 10][0];
        g[i] = i <= 10 ? 1 : 2;
    }
    TarrayI g1 = g, g2 = g;
    setrandseed(-99);
    const BoxmResult a = computeboxm(x, g1, 2, plain, {});
    setrandseed(-99);
    const BoxmResult b = computeboxm(x, g2, 2, plain, {});
    EXPECT_LT(a.p, 1e-6);
    EXPECT_DOUBLE_EQ(a.pmc, 0.0005);  // no shuffle reaches the observed M
    EXPECT_EQ(a.report, b.report);
    EXPECT_NE(g1, g);  // the codes stay shuffled
}

TEST(BoxM, SingularGroupsAndTicks) {
    // A group of one row has an all-zero covariance matrix.
    TarrayDD x = irisdata();
    TarrayI g = irisgroups();
    g[18] = 4;
    int ticks = 0;
    const BoxmResult r = computeboxm(x, g, 4, plain, [&] { ++ticks; });
    EXPECT_EQ(r.messages, QStringList{"Singular covariance matrix"});
    EXPECT_TRUE(r.report.isEmpty());
    EXPECT_GT(ticks, 0);
    EXPECT_DOUBLE_EQ(TboxmForm::cumf(-1, 3, 10), 0);
    // R: pf(2.5, 3, 10, lower.tail=FALSE)
    expectRel(TboxmForm::cumf(2.5, 3, 10), 0.119039562658278, 1e-8);
    // R: pf(0.2, 3, 10, lower.tail=FALSE)
    expectRel(TboxmForm::cumf(0.2, 3, 10), 0.894018111420721, 1e-8);
}

TEST(BoxM, FTailAtTheDegreesOfFreedomOfManyVariables) {
    // 200 variables in three groups of about 667 rows give df1 = 40200 and
    // df2 near 1e7, where the compact incomplete beta fraction used to give
    // up with a bare "Error in betacf".
    struct Case {
        double f, dfn, dfd, expected;
        const char* call;
    };
    const Case cases[] = {
        {1.01, 40200, 1.05e7, 0.0788768601660468, "pf(1.01, 40200, 1.05e7, lower.tail=FALSE)"},
        {0.995, 40200, 1.05e7, 0.760020254040551, "pf(0.995, 40200, 1.05e7, lower.tail=FALSE)"},
        {1.005, 19900, 8e5, 0.310286912312254, "pf(1.005, 19900, 8e5, lower.tail=FALSE)"},
        {1.2, 20100, 3e6, 5.24319613736045e-79, "pf(1.2, 20100, 3e6, lower.tail=FALSE)"},
    };
    std::vector<std::string> said;
    const NlMessageSink previous = setNlMessageSink([&](const std::string& t) { said.push_back(t); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        expectRel(TboxmForm::cumf(c.f, c.dfn, c.dfd), c.expected, 1e-7);
    }
    setNlMessageSink(previous);
    EXPECT_TRUE(said.empty()) << said.front();
}

TEST_F(MvSheet, BoxMWindow) {
    filliris();
    QPointer<TboxmForm> w = openform<TboxmForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(w->TMSFNCHTMLText->report().contains("Monte Carlo"));
    w->close();

    form = std::make_unique<TmainForm>();
    fill({}, {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 1}});
    QPointer<TboxmForm> w2 = openform<TboxmForm>(form.get());
    w2->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least two groups required"});
    EXPECT_FALSE(w2->isVisible());
    delete w2;
}

// A group with no more rows than variables has a singular covariance matrix
// and made M meaningless without a word.
TEST_F(MvSheet, BoxMRefusesGroupsWithNoMoreRowsThanVariables) {
    struct Case {
        int last;  // rows of the third group (the iris rows 13..)
        const char* message;
    } cases[] = {
        {3, "Each group needs more rows than there are variables: group \"virginica\" has 3 rows for 3 variables"},
        {1, "Each group needs more rows than there are variables: group \"virginica\" has 1 row for 3 variables"},
        {4, nullptr},
    };
    const char* names[] = {"setosa", "versicolor", "virginica"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        std::vector<std::string> g;
        std::vector<std::vector<double>> rows;
        for (int i = 0; i < 12 + c.last; ++i) {
            g.push_back(names[i / 6]);
            rows.push_back({IRIS[i][0], IRIS[i][1], IRIS[i][2]});
        }
        fill(g, rows);
        QPointer<TboxmForm> w = openform<TboxmForm>(form.get());
        w->execute();
        if (c.message) {
            EXPECT_EQ(dialogs().texts(), QStringList{c.message});
            EXPECT_FALSE(w->isVisible());
        } else {
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
            EXPECT_TRUE(w->TMSFNCHTMLText->report().contains("Monte Carlo"));
        }
        delete w;
    }
}

// ---- Paired Hotelling ----------------------------------------------------------------

namespace {
const double PA[8][3] = {{5.1, 3.5, 1.4}, {4.9, 3.0, 1.4}, {4.7, 3.2, 1.3}, {4.6, 3.1, 1.5},
                         {5.0, 3.6, 1.4}, {5.4, 3.9, 1.7}, {4.6, 3.4, 1.4}, {5.0, 3.4, 1.5}};
const double PB[8][3] = {{5.3, 3.4, 1.6}, {5.2, 3.3, 1.2}, {4.9, 3.5, 1.6}, {4.9, 3.0, 1.8},
                         {5.1, 3.4, 1.6}, {5.5, 3.7, 1.9}, {4.8, 3.3, 1.5}, {5.4, 3.6, 1.6}};
}  // namespace

TEST(PairHotelling, AgainstRWithExactSignFlips) {
    // Samples interleaved in the rows: a, b, a, b, ...
    TarrayDD x(17, 4);
    TarrayI a(9, 0), b(9, 0);
    for (int i = 1; i <= 8; ++i) {
        a[i] = 2 * i - 1;
        b[i] = 2 * i;
        for (int v = 1; v <= 3; ++v) {
            x[a[i]][v] = PA[i - 1][v - 1];
            x[b[i]][v] = PB[i - 1][v - 1];
        }
    }
    // R: D <- A - B; T2 <- n*t(colMeans(D)) %*% solve(cov(D)) %*% colMeans(D);
    //    F <- T2*(n-p)/(p*(n-1)); pf(F, p, n-p, lower.tail=FALSE)
    // exact: all 2^8 sign vectors s, count t2(D*s) >= T2: 8, (8+1)/(2^8+1)
    const PairhotelResult r = computepairhotel(x, a, b, plain);
    ASSERT_TRUE(r.ok);
    expectRel(r.T2, 74.4768880022794, 1e-9);
    expectRel(r.F, 17.7325923814951, 1e-9);
    expectRel(r.pvalue, 0.00426988836054197, 1e-7);
    ASSERT_TRUE(r.exact);
    EXPECT_DOUBLE_EQ(r.pexact, 9.0 / 257.0);
    EXPECT_EQ(r.failures, 0);
    EXPECT_TRUE(r.report.contains("<b>df1:</b><ind x=\"120\">3<br><b>df2:</b><ind x=\"120\">5<br>"));
    EXPECT_TRUE(r.report.contains("<b>Exact <i>p</i> (same):</b><ind x=\"120\">"));

    // Swapping the samples changes no result.
    const PairhotelResult s = computepairhotel(x, b, a, plain);
    EXPECT_NEAR(s.T2, r.T2, 1e-9 * r.T2);
    EXPECT_DOUBLE_EQ(s.pexact, r.pexact);
}

// Beyond 16 pairs there is no exact line; a sheet of more than 32 pairs
// is where a sign mask of one machine word runs out of bits.
TEST(PairHotelling, ManyPairsHaveNoExactLine) {
    // R: i <- 1:n; A <- cbind(sin(i*1.3), cos(i*0.7) + 0.1*i);
    //    B <- cbind(sin(i*2.1), cos(i*1.9)); D <- A - B; p <- 2
    //    T2 <- n*t(colMeans(D)) %*% solve(cov(D)) %*% colMeans(D)
    //    F <- T2*(n-p)/(p*(n-1)); pf(F, p, n-p, lower.tail=FALSE)
    const struct {
        int n;
        double T2, F, p;
    } cases[] = {{17, 12.4972823259762, 5.85810109030136, 0.0131787443171577},
                 {40, 70.4149494106095, 34.3047189436303, 3.07447467196524e-09}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const int n = c.n;
        TarrayDD x(2 * n + 1, 3);
        TarrayI a(n + 1, 0), b(n + 1, 0);
        for (int i = 1; i <= n; ++i) {
            a[i] = i;
            b[i] = n + i;
            x[i][1] = std::sin(i * 1.3);
            x[i][2] = std::cos(i * 0.7) + 0.1 * i;
            x[n + i][1] = std::sin(i * 2.1);
            x[n + i][2] = std::cos(i * 1.9);
        }
        const PairhotelResult r = computepairhotel(x, a, b, plain);
        ASSERT_TRUE(r.ok);
        expectRel(r.T2, c.T2, 1e-9);
        expectRel(r.F, c.F, 1e-9);
        expectRel(r.pvalue, c.p, 1e-7);
        EXPECT_FALSE(r.exact);
        EXPECT_FALSE(r.report.contains("Exact"));
    }
}

TEST_F(MvSheet, PairedHotellingWindowChecks) {
    std::vector<std::string> g;
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 8; ++i) {
        g.push_back("before");
        rows.push_back({PA[i][0], PA[i][1], PA[i][2]});
    }
    for (int i = 0; i < 8; ++i) {
        g.push_back("after");
        rows.push_back({PB[i][0], PB[i][1], PB[i][2]});
    }
    fill(g, rows);
    QPointer<TpairhotelForm> w = openform<TpairhotelForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->arr, nullptr);  // the data are released after the test
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Exact <i>p</i> (same):</b>"));
    w->close();

    struct Case {
        std::vector<std::string> groups;
        std::vector<std::vector<double>> rows;
        const char* message;
    } cases[] = {
        {{"a", "a", "b", "b"}, {{1}, {2}, {3}, {5}}, "At least 4 rows and 2 columns required"},
        {{"a", "a", "b", "c", "c", "b"}, {{1, 2}, {2, 1}, {3, 4}, {5, 1}, {2, 2}, {3, 3}}, "Two groups not properly marked"},
        {{"a", "a", "a", "b", "b"}, {{1, 2}, {2, 1}, {3, 4}, {5, 1}, {2, 2}}, "The two groups have unequal number of rows"},
        {{"a", "a", "b", "b"}, {{1, 2}, {2, 1}, {3, 4}, {5, 1}}, "Need more cases than variables"},
    };
    for (const Case& c : cases) {
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        fill(c.groups, c.rows);
        QPointer<TpairhotelForm> v = openform<TpairhotelForm>(form.get());
        v->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(v->isVisible());
        delete v;
    }
}

// A sign-flip arrangement with a singular covariance matrix left the window
// hidden although the result was computed (and showed a library text).
TEST_F(MvSheet, PairedHotellingSkipsSingularArrangementsAndRefusesASingularObservation) {
    // Differences (1,0), (0,1), (-2,1), (-3,2): flipping the last two pairs
    // puts all four on the line x + y = 1.
    // R: D <- rbind(c(1,0),c(0,1),c(-2,1),c(-3,2)); n <- 4; p <- 2
    //    T2 <- n*t(colMeans(D)) %*% solve(cov(D)) %*% colMeans(D)   # 12
    //    F <- T2*(n-p)/(p*(n-1)); pf(F, p, n-p, lower.tail=FALSE)   # 4, 0.2
    //    over the 16 sign vectors: 2 singular (masks 3 and 12), 2 reach 12:
    //    (2 + 1)/(16 + 1)
    fill({"a", "a", "a", "a", "b", "b", "b", "b"},
         {{6, 5}, {6, 5}, {5, 7}, {1, 10}, {5, 5}, {6, 4}, {7, 6}, {4, 8}});
    QPointer<TpairhotelForm> w = openform<TpairhotelForm>(form.get());
    w->execute();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    const QString rep = w->TMSFNCHTMLText1->report();
    EXPECT_TRUE(rep.contains("<b><i>T</i><sup>2</sup>:</b><ind x=\"120\">12<br><b><i>F</i>:</b><ind x=\"120\">4<br>"))
        << rep.toStdString();
    EXPECT_TRUE(rep.contains("<b>Exact <i>p</i> (same):</b><ind x=\"120\">" + resultformat()(3.0 / 17, 4) + "<br>"
                             "<i>2 of 16 arrangements skipped: the covariance matrix of their differences cannot be "
                             "inverted</i><br>"))
        << rep.toStdString();
    w->close();

    // The first variable differs by 1 in every pair: no test at all.
    form = std::make_unique<TmainForm>();
    dialogs().clear();
    fill({"a", "a", "a", "a", "b", "b", "b", "b"}, {{2, 1}, {3, 2}, {4, 3}, {5, 5}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    QPointer<TpairhotelForm> v = openform<TpairhotelForm>(form.get());
    v->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{pairhotelsingularmessage});
    EXPECT_FALSE(v->isVisible());
    delete v;
}

// ---- Multivariate normality -------------------------------------------------------------

TEST(Multinorm, MardiaAndOmnibusAgainstR) {
    // Regression: Mardia's statistics used the covariance with divisor M - 1 (b1 2.173, b2 10.82).
    // R (by hand, with Mardia's (1970) maximum likelihood covariance): S <- crossprod(X)/M;
    //   G <- X %*% solve(S) %*% t(X); b1 <- sum(G^3)/M^2; b2 <- sum(diag(G)^2)/M;
    //   pchisq(M*b1/6, df, lower.tail=FALSE); z <- (b2 - p*(p+2))/sqrt(8*p*(p+2)/M); ...; the Doornik-Hansen
    //   transforms of y <- X %*% t(H diag(1/sqrt(L)) H' diag(1/sqrt(diag(S)))), pchisq(Ep, 2N, lower.tail=FALSE)
    const MultinormResult r = computemultinorm(irisdata(), nullptr, 1, plain);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join("|").toStdString();
    ASSERT_TRUE(r.omnibus);
    expectRel(r.Ep, 13.3248767014428076, 1e-8);
    expectRel(r.pE, 0.0381573673617692, 1e-6);
    expectRel(r.b1, 2.5792627822929002, 1e-9);
    expectRel(r.A, 7.737788346878701, 1e-9);
    EXPECT_DOUBLE_EQ(r.df, 10);
    expectRel(r.pskew, 0.65443202401713174, 1e-7);
    expectRel(r.Acorr, 9.8011985727130213, 1e-9);
    expectRel(r.pskewcorr, 0.45810468160155376, 1e-7);
    expectRel(r.b2, 12.132444629451193, 1e-9);
    expectRel(r.z, -1.1105994194463169, 1e-9);
    expectRel(r.pkurt, 0.26674081278838307, 2e-7);  // erfcomp is good to about 1e-7
    EXPECT_TRUE(r.report.startsWith("<b>Mardia tests</b><br><br><b>Parameter<ind x=\"100\">Value"));
    EXPECT_TRUE(r.report.contains("<b>Skewness, small<br>sample corrected:</b><ind x=\"200\">"));

    // Within groups (R: each group centred on its own mean first).
    TarrayI g = irisgroups();
    const MultinormResult w = computemultinorm(irisdata(), &g, 3, plain);
    expectRel(w.Ep, 5.337317853367659, 1e-8);
    expectRel(w.b1, 2.7875823769505796, 1e-9);
    expectRel(w.b2, 14.666165139955085, 1e-9);
    expectRel(w.pkurt, 0.89712526786966174, 2e-7);
    // A constant added to one variable of one group changes nothing.
    TarrayDD shifted = irisdata();
    for (int i = 7; i <= 12; ++i) shifted[i][2] += 10;
    const MultinormResult w2 = computemultinorm(shifted, &g, 3, plain);
    EXPECT_NEAR(w2.b1, w.b1, 1e-9);
    EXPECT_NEAR(w2.Ep, w.Ep, 1e-8);
}

// Mardia's statistics of larger and of wide tables: the skewness of a
// table of many rows for its columns is summed over index triples, that of
// a table of few rows for its columns over pairs of rows.
TEST(Multinorm, MardiaOnManyRowsAndOnWideTablesAgainstR) {
    // R: gen <- function(n, p) outer(1:n, 1:p, function(i, j) sin(0.37*i*(j+1)) + 0.5*cos(1.1*i + j)^3 + 0.001*i*j);
    //   Xc <- scale(X, scale=FALSE); G <- Xc %*% solve(crossprod(Xc)/n) %*% t(Xc); b1 <- sum(G^3)/n^2;
    //   b2 <- sum(diag(G)^2)/n; z <- (b2 - p*(p+2))/sqrt(8*p*(p+2)/n); A <- n*b1/6;
    //   pchisq(A, p*(p+1)*(p+2)/6, lower.tail=FALSE); 2*pnorm(-abs(z))
    const struct {
        int n, p;
        double b1, b2, A, pskew, z, pkurt;
    } cases[] = {
        {400, 4, 0.49451556737468516, 19.301662318779083, 32.967704491645677, 0.034017082844305865,
         -6.7814663124916459, 1.1896221940944074e-11},
        {30, 14, 120.21156677975186, 213.66686148173071, 601.05783389875933, 0.11163514145085907,
         -1.336976814632161, 0.18123020508008855},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        TarrayDD x(c.n + 1, c.p + 1);
        for (int i = 1; i <= c.n; ++i)
            for (int j = 1; j <= c.p; ++j)
                x[i][j] = std::sin(0.37 * i * (j + 1)) + 0.5 * std::pow(std::cos(1.1 * i + j), 3) + 0.001 * i * j;
        const MultinormResult r = computemultinorm(x, nullptr, 1, plain);
        expectRel(r.b1, c.b1, 1e-8);
        expectRel(r.b2, c.b2, 1e-9);
        expectRel(r.A, c.A, 1e-8);
        expectRel(r.pskew, c.pskew, 1e-7);
        expectRel(r.z, c.z, 1e-9);
        EXPECT_NEAR(r.pkurt, c.pkurt, 2e-7);
    }
}

TEST(Multinorm, Failures) {
    // Seven rows: the omnibus test fails, Mardia is still reported.
    TarrayDD x(8, 3);
    const double v[7][2] = {{1, 2}, {2, 1}, {3, 5}, {4, 3}, {5, 6}, {6, 4}, {7, 9}};
    for (int i = 1; i <= 7; ++i) {
        x[i][1] = v[i - 1][0];
        x[i][2] = v[i - 1][1];
    }
    const MultinormResult r = computemultinorm(x, nullptr, 1, plain);
    EXPECT_EQ(r.messages, QStringList{"Omnibus test failed"});
    EXPECT_TRUE(r.report.contains("<b><i>E<sub>p</sub></i>:</b><ind x=\"100\">N/A<br>"));
    EXPECT_TRUE(r.report.contains("<b>Kurtosis:</b>"));

    // A constant column.
    TarrayDD c = irisdata();
    for (int i = 1; i <= 18; ++i) c[i][2] = 3;
    EXPECT_EQ(computemultinorm(c, nullptr, 1, plain).messages,
              QStringList{"Data contains column with zero variance"});
    // The third column the sum of the first two: rank 2.
    TarrayDD s = irisdata();
    for (int i = 1; i <= 18; ++i) s[i][3] = s[i][1] + s[i][2];
    const MultinormResult rs = computemultinorm(s, nullptr, 1, plain);
    EXPECT_EQ(rs.messages, QStringList{"Data do not have full rank. Suggest run test on PCA scores, first 2 axes"});
    EXPECT_TRUE(rs.report.isEmpty());
}

TEST_F(MvSheet, MultinormWindowGroupsAndRecompute) {
    fill({}, {{1, 2}, {2, 1}, {3, 5}, {4, 3}, {5, 6}, {6, 4}, {7, 9}, {8, 7}, {9, 8}, {3, 3}});
    QPointer<TmultinormForm> w = openform<TmultinormForm>(form.get());
    w->execute();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->groupCheck->isEnabled());
    EXPECT_FALSE(w->groupCheck->isChecked());
    w->close();

    form = std::make_unique<TmainForm>();
    filliris();
    QPointer<TmultinormForm> v = openform<TmultinormForm>(form.get());
    v->execute();
    EXPECT_TRUE(v->groupCheck->isEnabled());
    const QString whole = v->TMSFNCHTMLText->report();
    v->groupCheck->setChecked(true);
    EXPECT_NE(v->TMSFNCHTMLText->report(), whole);
    EXPECT_TRUE(dialogs().requests.empty());
    v->close();
}
