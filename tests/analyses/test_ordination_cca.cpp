// Canonical correspondence and redundancy analysis: the computations
// against R's vegan, the permutation tests against a complete enumeration
// on a tiny table, and the two windows driven headless (the question for
// the number of explanatory columns, the checks, tables and options).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <functional>

#include "analyses/ordination/ccaCompute.h"
#include "analyses/ordination/ccaUnit.h"
#include "analyses/ordination/rdaCompute.h"
#include "analyses/ordination/rdaUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"
#include "forms/virtualGrid.h"
#include "support/waitidle.h"
#include "support/figurecheck.h"
#include "support/largetable.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

// R: Y <- matrix(c(...), ncol=4, byrow=TRUE); X <- data.frame(e1, e2, e3)
const double Ydata[8][4] = {{5, 2, 0, 8}, {3, 4, 1, 6}, {0, 7, 3, 2}, {1, 5, 6, 0},
                            {2, 1, 9, 1}, {6, 0, 2, 7}, {4, 3, 4, 3}, {0, 2, 8, 2}};
const double Xdata[8][3] = {{1.2, 10, 0.5}, {2.5, 8, 0.1}, {3.1, 6, 0.9}, {4.8, 7, 0.3},
                            {5.0, 3, 0.8}, {0.7, 9, 0.2}, {2.9, 5, 0.6}, {4.1, 4, 0.4}};

// The tiny table of the permutation checks (5 sites, 2 variables, 3 species).
const double Ytiny[5][3] = {{4, 1, 2}, {2, 3, 1}, {1, 5, 2}, {0, 2, 6}, {3, 1, 5}};
const double Xtiny[5][2] = {{1.0, 3.0}, {2.2, 1.0}, {2.9, 2.5}, {4.1, 0.5}, {3.5, 4.0}};

template <std::size_t C>
TarrayDD mat(const double (*v)[C], int rows) {
    TarrayDD m(static_cast<std::size_t>(rows) + 1, C + 1);
    for (int i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < C; ++j) m[i + 1][j + 1] = v[i][j];
    return m;
}

CcaData ccafixture() {
    CcaData d;
    d.M = 3;
    d.N = 8;
    d.P = 4;
    d.X = mat(Xdata, 8);
    d.Y = mat(Ydata, 8);
    d.Ymyst = TarrayDD(1, 5);
    for (int i = 1; i <= 8; ++i) d.rownames << QString("row%1").arg(i);
    d.speciesnames = {"s1", "s2", "s3", "s4"};
    return d;
}

// Column k of a against expected values up to one common sign.
template <typename Get>
void expectcolumn(Get get, const std::vector<double>& expected, double tol) {
    const double sign = get(1) * expected[0] < 0 ? -1 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(sign * get(static_cast<int>(i) + 1), expected[i], tol) << "entry " << i + 1;
}

}  // namespace

TEST(OrdinationCca, MatchesVegan) {
    const CcaResult r = computeCca(ccafixture());
    ASSERT_EQ(r.numaxes, 3);
    // R: m <- cca(Y ~ ., data=X); m$CCA$eig; m$tot.chi
    const double eig[3] = {0.346383509054355, 0.0467527884335671, 2.89436758280664e-05};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(r.lambda[k], eig[k - 1], 1e-10);
    EXPECT_NEAR(r.totalinert, 0.562049048379098, 1e-12);
    // R: m$CCA$v[, 1:2] (species scores, type 1 scaling)
    const std::vector<double> v1 = {-0.941047264037551, 0.436005917619957, 1.230980111962018, -1.080154936994380};
    const std::vector<double> v2 = {0.467368371541834, -1.801922293021068, 0.841811105818313, 0.194883887521474};
    // R: m$CCA$wa[, 1:2] (site scores as weighted averages, type 2 scaling)
    const std::vector<double> wa1 = {-1.41303210865436, -0.768127116813478, 0.649155004916683, 1.22121563344486,
                                     1.11782819639163, -1.21717505728106, -0.0937806153312378, 1.21196679380229};
    const std::vector<double> wa2 = {0.0900512014517303, -1.25348541772275, -3.73773572910832, -1.34558666367484,
                                     2.45614252099872, 1.80430834534534, 0.137292419348682, 1.35677705964129};
    for (int k = 1; k <= 2; ++k) {
        const double s = std::sqrt(r.lambda[k]);
        expectcolumn([&](int j) { return r.speciesscore(j, k, false); }, k == 1 ? v1 : v2, 1e-8);
        expectcolumn([&](int j) { return r.speciesscore(j, k, true) / s; }, k == 1 ? v1 : v2, 1e-8);
        expectcolumn([&](int i) { return r.sitescore(i, k, true); }, k == 1 ? wa1 : wa2, 1e-8);
        expectcolumn([&](int i) { return r.sitescore(i, k, false) / s; }, k == 1 ? wa1 : wa2, 1e-8);
    }
    // R: cor(X, m$CCA$wa[, 1:2]) -- the signs follow those of the site scores
    const double cor[3][2] = {{0.945419880973020, -0.00323234714615779},
                              {-0.821620150868717, -0.23283834388695396},
                              {0.415567705990096, -0.16683948397428566}};
    for (int k = 1; k <= 2; ++k) {
        const double sign = r.Vhat[1][k] * (k == 1 ? wa1[0] : wa2[0]) < 0 ? -1 : 1;
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(sign * r.Cor[j][k], cor[j - 1][k - 1], 1e-8);
    }
}

TEST(OrdinationCca, MysteryRowsChangeNothingOfTheFit) {
    const CcaResult base = computeCca(ccafixture());
    CcaData d = ccafixture();
    d.Nmyst = 2;
    d.Ymyst = TarrayDD(3, 5);
    const double extra[2][4] = {{1, 1, 5, 2}, {4, 0, MISSING, 3}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) d.Ymyst[i + 1][j + 1] = extra[i][j];
    d.rownames << "m1" << "m2";
    const CcaResult r = computeCca(d);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(r.lambda[k], base.lambda[k]);
        for (int i = 1; i <= 8; ++i) EXPECT_DOUBLE_EQ(r.Vhat[i][k], base.Vhat[i][k]);
    }
    // The missing count of a mystery row is the mean over the mystery rows
    // (here the single known value 5), and the totals include those rows.
    EXPECT_DOUBLE_EQ(r.fimyst[2], 4 + 0 + 5 + 3);
    EXPECT_DOUBLE_EQ(r.fjmyst[3], base.fj[3] + 5 + 5);
    EXPECT_TRUE(std::isfinite(r.Vhatmyst[2][1]));
}

TEST(OrdinationCca, RefusalsCarryTheirMessages) {
    struct Case {
        std::function<void(CcaData&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {[](CcaData& d) { for (int j = 1; j <= 4; ++j) d.Y[3][j] = 0; }, "Zero row total for row row3"},
        {[](CcaData& d) { for (int i = 1; i <= 8; ++i) d.Y[i][2] = 0; }, "Zero column total for column \"s2\""},
        {[](CcaData& d) { for (int i = 1; i <= 8; ++i) d.X[i][2] = 4; }, "Zero standard deviation in envir. variable 2"},
        // Non-integer totals: the weighted mean of a constant 0.3 rounds away
        // from it, and its spread is rounding noise, not 0. R: vegan's
        // cca(Y*1.37 + 0.11 ~ e1 + e2 + e3) with e2 = 0.3 has constrained
        // rank 2: e2 carries nothing.
        {[](CcaData& d) {
             for (int i = 1; i <= 8; ++i) {
                 d.X[i][2] = 0.3;
                 for (int j = 1; j <= 4; ++j) d.Y[i][j] = d.Y[i][j] * 1.37 + 0.11;
             }
         },
         "Zero standard deviation in envir. variable 2"},
    };
    for (const Case& c : cases) {
        CcaData d = ccafixture();
        c.spoil(d);
        try {
            computeCca(d);
            ADD_FAILURE() << c.message;
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(OrdinationCca, PermutationAgreesWithCompleteEnumeration) {
    CcaData d;
    d.M = 2;
    d.N = 5;
    d.P = 3;
    d.X = mat(Xtiny, 5);
    d.Y = mat(Ytiny, 5);
    d.Ymyst = TarrayDD(1, 4);
    const CcaResult r = computeCca(d);
    ASSERT_EQ(r.numaxes, 2);
    // R: cca(Y ~ ., data=X)$CCA$eig
    EXPECT_NEAR(r.lambda[1], 0.181022942570993, 1e-10);
    EXPECT_NEAR(r.lambda[2], 0.030199051017981, 1e-10);
    rtlRandSeed(12345);
    const CcaPermResult p = ccapermutation(r, 20000);
    EXPECT_NEAR(p.trace, 0.181022942570993 + 0.030199051017981, 1e-10);
    // R: the fraction of all 120 row orders of X whose cca eigenvalues
    // reach the observed ones (axis 1, axis 2, their sum).
    EXPECT_NEAR(p.pvec[1], 0.45, 0.02);
    EXPECT_NEAR(p.pvec[2], 0.433333333333333, 0.02);
    EXPECT_NEAR(p.tracep, 0.391666666666667, 0.02);
    // Two replicates: p is one of 1/3, 2/3, 1.
    const CcaPermResult small = ccapermutation(r, 2);
    for (double v : {small.pvec[1], small.pvec[2], small.tracep}) {
        const double c = v * 3;
        EXPECT_NEAR(c, std::round(c), 1e-12);
        EXPECT_GE(c, 1);
        EXPECT_LE(c, 3);
    }
}

TEST(OrdinationRda, MatchesVeganAndTheOverallTest) {
    rtlRandSeed(777);
    TarrayDD none(1, 5);
    const RdaResult r = computeRda(mat(Xdata, 8), mat(Ydata, 8), none, 8, 3, 4, 0);
    ASSERT_EQ(r.err, 0);
    ASSERT_EQ(r.numaxes, 3);
    ASSERT_EQ(r.numnon, 4);
    // R: m <- rda(Y ~ ., data=X); m$CCA$eig; m$CA$eig; m$tot.chi
    const double d[3] = {19.9069472931741, 2.28935881229524, 0.00229516958012955};
    const double dnon[4] = {5.35004989484124, 1.35480360296513, 0.900116377122655, 2.78592911781397e-07};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(r.d[k], d[k - 1], 1e-9);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.dnon[k], dnon[k - 1], 1e-9);
    EXPECT_NEAR(r.d[4], 0, 1e-9);
    EXPECT_NEAR(r.sumeig, 29.8035714285714, 1e-9);
    // R: RsquareAdj(m); anova(m)$F[1]
    EXPECT_NEAR(r.R2, 0.744830240504956, 1e-12);
    EXPECT_NEAR(r.R2adj, 0.553452920883674, 1e-12);
    EXPECT_NEAR(r.Fstat, 3.89194624513972, 1e-10);
    EXPECT_GE(r.p, 0.001);
    EXPECT_LE(r.p, 1);
    EXPECT_NEAR(r.p * 1000, std::round(r.p * 1000), 1e-9);
    // R: m$CCA$biplot (correlations with the fitted site scores)
    const std::vector<std::vector<double>> biplot = {{0.986131581355932, -0.887423196240884, 0.434848884394414},
                                                     {-0.0963150694244291, -0.3503512636836956, -0.2925474215617357}};
    // R: m$CCA$v[, 1:2]
    const std::vector<std::vector<double>> v = {
        {-0.397738856338169, 0.120889621900181, 0.661637915477735, -0.624039077524728},
        {0.252888781729524, -0.804869629679015, 0.495041022669327, 0.207765563003663}};
    // R: diag(cor(m$CCA$wa, m$CCA$u))[1:2]
    const double corr[2] = {0.9666065834893305, 0.5554726532501225};
    for (int k = 1; k <= 2; ++k) {
        const double sign = r.U[1][k] * v[k - 1][0] < 0 ? -1 : 1;
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(sign * r.U[j][k], v[k - 1][j - 1], 1e-9);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(sign * r.Rxz[i][k], biplot[k - 1][i - 1], 1e-9);
        EXPECT_NEAR(r.corr[k], corr[k - 1], 1e-9);
    }
}

TEST(OrdinationRda, PermutationAgreesWithCompleteEnumeration) {
    rtlRandSeed(4242);
    TarrayDD none(1, 4);
    const RdaResult r = computeRda(mat(Xtiny, 5), mat(Ytiny, 5), none, 5, 2, 3, 0, 20000);
    ASSERT_EQ(r.err, 0);
    // R: anova(rda(Y ~ ., data=X))$F[1]; the fraction of the 120 row orders
    // of Y whose F reaches it.
    EXPECT_NEAR(r.Fstat, 1.21646269357224, 1e-10);
    EXPECT_NEAR(r.p, 0.391666666666667, 0.02);
}

TEST(OrdinationRda, ConstantOrCollinearExplanatoryColumnsAreRefused) {
    TarrayDD none(1, 5);
    // A constant column, also one whose mean rounds away from it: named,
    // before X'X. R: vegan's rda(Y ~ e1 + e2 + e3) with e2 = 5 has
    // m$CCA$alias "e2".
    for (double c : {5.0, 0.1}) {
        TarrayDD X = mat(Xdata, 8);
        for (int i = 1; i <= 8; ++i) X[i][2] = c;
        dialogs().clear();
        const RdaResult r = computeRda(X, mat(Ydata, 8), none, 8, 3, 4, 0);
        EXPECT_EQ(r.err, 4);
        EXPECT_EQ(r.constcolumn, 2);
        EXPECT_TRUE(dialogs().requests.empty());
    }
    // Collinear columns: X'X itself is singular.
    TarrayDD X = mat(Xdata, 8);
    for (int i = 1; i <= 8; ++i) X[i][3] = 2 * X[i][1] - X[i][2];
    dialogs().clear();
    const RdaResult r = computeRda(X, mat(Ydata, 8), none, 8, 3, 4, 0);
    EXPECT_EQ(r.err, 1);
    // The computation stays quiet; the window words the refusal.
    EXPECT_TRUE(dialogs().requests.empty());
}

// ---- The windows ---------------------------------------------------------------

namespace {

class ConstrainedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // The explanatory block X beside the response block Y from column 4,
    // row 3 (names in row 2); empty explanatory cells for the rows listed
    // as mystery rows.
    void fill(int rows, std::vector<int> mystery = {}) {
        TSheet& s = form->currentSheet();
        const char* names[] = {"e1", "e2", "e3", "s1", "s2", "s3", "s4"};
        for (int j = 0; j < 7; ++j) s.setCell(4 + j, 2, names[j]);
        for (int i = 0; i < rows; ++i) {
            s.setCell(3, 3 + i, QString("r%1").arg(i + 1).toStdString());
            const bool myst = std::find(mystery.begin(), mystery.end(), i) != mystery.end();
            for (int j = 0; j < 3; ++j)
                s.setCell(4 + j, 3 + i, myst ? std::string("?") : QString::number(Xdata[i % 8][j]).toStdString());
            for (int j = 0; j < 4; ++j) s.setCell(7 + j, 3 + i, QString::number(Ydata[i % 8][j]).toStdString());
        }
        s.selectRange(4, 3, 10, 2 + rows);
    }
    static double cell(const QTableWidget* g, int col, int row) {
        QString t = g->item(row, col) ? g->item(row, col)->text() : QString();
        t.replace(',', '.');
        return t.toDouble();
    }
    static QString text(const QTableWidget* g, int col, int row) {
        return g->item(row, col) ? g->item(row, col)->text() : QString();
    }
    // The score tables are virtual grids.
    static QString text(const TvirtualGrid* g, int col, int row) { return g->cell(col, row); }
    static double cell(const TvirtualGrid* g, int col, int row) { return text(g, col, row).replace(',', '.').toDouble(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(ConstrainedWindow, CcaAsksChecksAndFillsItsTables) {
    fill(8);
    auto* w = openform<TccaForm>(form.get());
    // Cancel: no message, nothing shown.
    answerNext(false);
    w->execute();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].caption, "Canonical correspondence");
    EXPECT_EQ(dialogs().requests[0].text, "No. of environ. vars:");
    EXPECT_FALSE(w->isVisible());
    // Too many or too few explanatory columns.
    for (const char* m : {"1", "6", "9"}) {
        dialogs().clear();
        answerNext(true, m);
        w->execute();
        EXPECT_EQ(dialogs().texts().last(), "At least 2 rows, 2 envir. and 2 count data columns required") << m;
        EXPECT_FALSE(w->isVisible());
    }
    dialogs().clear();
    answerNext(true, "x");
    w->execute();
    EXPECT_EQ(dialogs().requests.size(), 2u);
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    answerNext(true, "3");
    w->execute();
    ASSERT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->pc1Combo->count(), 3);
    EXPECT_EQ(w->pc2Combo->currentIndex(), 1);
    // Eigenvalues: R: cca(Y ~ ., data=X)$CCA$eig and 100 * eig / m$tot.chi
    const QTableWidget* e = w->TMSFNCGrid2;
    EXPECT_EQ(text(e, 2, 0), "% of constr. in.");
    EXPECT_NEAR(cell(e, 1, 1), 0.346383509054355, 1e-5);
    EXPECT_NEAR(cell(e, 3, 1), 100 * 0.346383509054355 / 0.562049048379098, 1e-2);
    double sum = 0;
    for (int k = 1; k <= 3; ++k) sum += cell(e, 2, k);
    EXPECT_NEAR(sum, 100, 0.05);
    // Scores: species, sites, then the environmental variables.
    const TvirtualGrid* s = w->TMSFNCGrid1;
    EXPECT_EQ(s->rowCount(), 4 + 8 + 3 + 1);
    EXPECT_EQ(text(s, 0, 1), "s1");
    EXPECT_EQ(text(s, 0, 5), "r1");
    EXPECT_EQ(text(s, 0, 13), "e1");
    // R: abs(m$CCA$v[1, 1]); abs(m$CCA$wa[1, 1]) * sqrt(eig[1]); abs(cor(X, m$CCA$wa)[1, 1])
    EXPECT_NEAR(std::fabs(cell(s, 1, 1)), 0.941047264037551, 1e-5);
    EXPECT_NEAR(std::fabs(cell(s, 1, 5)), 1.41303210865436 * std::sqrt(0.346383509054355), 1e-5);
    EXPECT_NEAR(std::fabs(cell(s, 1, 13)), 0.945419880973020, 1e-5);
    const double env = cell(s, 1, 13);
    w->scalingCheck->setChecked(true);
    EXPECT_NEAR(std::fabs(cell(s, 1, 5)), 1.41303210865436, 1e-5);
    EXPECT_NEAR(std::fabs(cell(s, 1, 1)), 0.941047264037551 * std::sqrt(0.346383509054355), 1e-5);
    EXPECT_EQ(cell(s, 1, 13), env);

    // Permutation tab.
    EXPECT_EQ(w->traceLabel->text(), "-");
    for (int n : {1, 1000000}) {
        dialogs().clear();
        w->permNumber->setValue(n);
        w->permutation();
        EXPECT_EQ(dialogs().texts(), QStringList({"Illegal permutation N value"}));
    }
    w->permNumber->setValue(99);
    w->permutation();
    EXPECT_EQ(w->TMSFNCGrid3->rowCount(), 4);
    EXPECT_EQ(text(w->TMSFNCGrid3, 2, 0), "p");
    for (int k = 1; k <= 3; ++k) {
        const double p = cell(w->TMSFNCGrid3, 2, k);
        EXPECT_GE(p, 0.01);
        EXPECT_LE(p, 1);
    }
    EXPECT_NE(w->traceLabel->text(), "-");
    w->close();
}

TEST_F(ConstrainedWindow, CcaMysteryRowsMustStandAtTheBottom) {
    fill(10, {3});
    auto* w = openform<TccaForm>(form.get());
    answerNext(true, "3");
    w->execute();
    EXPECT_EQ(dialogs().texts().last(),
              "Mystery rows (all ? for environmental variables) must be at the bottom of the matrix");
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    fill(10, {8, 9});
    answerNext(true, "3");
    w->execute();
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->results().Nmyst, 2);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 4 + 10 + 3 + 1);
    EXPECT_EQ(text(w->TMSFNCGrid1, 0, 14), "r10");
    // The mystery rows change nothing of the fit. R: cca(Y ~ ., data=X)$CCA$eig
    EXPECT_NEAR(w->results().lambda[1], 0.346383509054355, 1e-10);
    w->close();
}

// Two species under two variables leave one constrained axis. The plot
// showed it against itself, a diagonal under two axes both captioned
// Axis 1; the scores, the sites' and the variables' tips, stand on that
// one axis, with no vertical axis and no second caption.
TEST_F(ConstrainedWindow, OneAxisIsPlottedAlongItself) {
    fill(8);
    form->currentSheet().selectRange(5, 3, 8, 10);  // e2, e3, s1, s2
    auto* w = openform<TccaForm>(form.get());
    answerNext(true, "2");
    w->execute();
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    w->findChild<QCheckBox*>("triplotCheck")->setChecked(true);
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_EQ(g.xlabeltext, "Axis 1");
    EXPECT_TRUE(g.ylabeltext.isEmpty());
    EXPECT_TRUE(g.novertaxis);
    int dots = 0, arrows = 0;
    double spread = 0;
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::Line) {
            ++arrows;
            EXPECT_EQ(o.y1, 0.0);
            EXPECT_EQ(o.y2, 0.0);
        } else if (o.otyp == otype::Dot) {
            ++dots;
            EXPECT_EQ(o.y1, 0.0);
            spread = std::max(spread, std::fabs(o.x1));
        }
    }
    EXPECT_EQ(dots, 8 + 2);  // the sites and the species
    EXPECT_EQ(arrows, 2);    // the variables
    EXPECT_GT(spread, 0.0);
    // And it reads as a finished figure.
    grcontext& shown = *w->PaintBox1->grc();
    ASSERT_TRUE(stelk::test::renderrecorded(shown));
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(shown)) ADD_FAILURE() << f.rule << ": " << f.what;
    w->close();
}

TEST_F(ConstrainedWindow, CcaZeroTotalHidesTheWindow) {
    fill(8);
    TSheet& s = form->currentSheet();
    for (int j = 0; j < 4; ++j) s.setCell(7 + j, 5, "0");
    auto* w = openform<TccaForm>(form.get());
    answerNext(true, "3");
    w->execute();
    EXPECT_EQ(dialogs().texts().last(), "Zero row total for row r3");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
    EXPECT_FALSE(w->isComputed());
}

TEST_F(ConstrainedWindow, RdaNamesAConstantExplanatoryColumn) {
    fill(8);
    TSheet& s = form->currentSheet();
    for (int i = 0; i < 8; ++i) s.setCell(5, 3 + i, "0.1");
    auto* w = openform<TrdaForm>(form.get());
    answerNext(true, "3");
    w->execute();
    stelk::test::waitidle(w);
    EXPECT_EQ(dialogs().texts().last(), "Zero standard deviation in explanatory variable \"e2\"");
    EXPECT_EQ(dialogs().requests.size(), 2u);
    EXPECT_FALSE(w->isVisible());
}

// Three specimens, two explanatory columns: the arrow of "Mg" ends on the
// horizontal axis through the origin, just over its -3, and its name once
// stood in the row of the axis's numbers beside the -3, where it read as
// one more number. The names keep off that row at the window's size and a
// small one.
// Collinear explanatory columns (e3 = 2 e1 - e2) leave X'X singular: the
// window says so in the user's words, not in the elimination's.
TEST_F(ConstrainedWindow, RdaRefusesCollinearExplanatoryColumnsInWords) {
    fill(8);
    TSheet& s = form->currentSheet();
    for (int i = 0; i < 8; ++i) s.setCell(6, 3 + i, QString::number(2 * Xdata[i][0] - Xdata[i][1]).toStdString());
    auto* w = openform<TrdaForm>(form.get());
    answerNext(true, "3");
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_FALSE(dialogs().texts().isEmpty());
    EXPECT_TRUE(dialogs().texts().last().startsWith("The explanatory variables are linearly dependent"))
        << dialogs().texts().last().toStdString();
    for (const QString& t : dialogs().texts()) EXPECT_FALSE(t.contains("Gauss")) << t.toStdString();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ConstrainedWindow, RdaNamesStandClearOfTheAxisNumbers) {
    TSheet& s = form->currentSheet();
    const char* names[] = {"Ca", "Mg", "Fe", "Sr"};
    const char* rows[][5] = {{"Specimen A", "3.2", "1.1", "0.4", "12"},
                             {"Specimen B", "2.9", "1.5", "0.3", "15"},
                             {"Specimen C", "3.6", "0.9", "0.6", "9"}};
    for (int j = 0; j < 4; ++j) s.setCell(4 + j, 2, names[j]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) s.setCell(3 + j, 3 + i, rows[i][j]);
    s.selectRange(4, 3, 7, 5);
    auto* w = openform<TrdaForm>(form.get());
    answerNext(true, "2");
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    w->findChild<QCheckBox*>("triplotCheck")->setChecked(true);
    w->findChild<QCheckBox*>("rowlabelsCheck")->setChecked(true);
    const QSize own = w->size();
    for (const QSize size : {own, QSize(own.width() * 7 / 10, own.height() * 3 / 4)}) {
        SCOPED_TRACE(size.width());
        stelk::test::resizewindow(w, size);
        stelk::test::waitidle(w);
        grcontext& g = *w->PaintBox1->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_TRUE(stelk::test::drawntexts(g).contains("Mg"));
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            EXPECT_FALSE(f.rule == 14 && f.what.find("row of an axis's numbers") != std::string::npos) << f.what;
    }
    w->close();
}

TEST_F(ConstrainedWindow, RdaTablesReportAndOptions) {
    fill(10, {8, 9});
    auto* w = openform<TrdaForm>(form.get());
    answerNext(true, "3");
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(dialogs().requests[0].caption, "Redundancy analysis");
    EXPECT_EQ(dialogs().requests[0].text, "No. of explanatory vars:");
    ASSERT_TRUE(w->isVisible());
    const QString report = w->TMSFNCHTMLText1->report();
    EXPECT_TRUE(report.startsWith("<b>Overall test</b><br><br>"));
    EXPECT_TRUE(report.contains("<b>Perm <i>p</i>, n=999:</b>"));
    // R: RsquareAdj(rda(Y ~ ., data=X))$r.squared, with 4 significant digits
    EXPECT_TRUE(report.contains(mainForm->myfloat(0.744830240504956, 4, 2)));

    const QTableWidget* e = w->TMSFNCGrid2;
    EXPECT_EQ(e->rowCount(), 3 + 4 + 3);
    EXPECT_EQ(text(e, 0, 1), "Canonical");
    EXPECT_EQ(text(e, 0, 5), "Residual");
    // R: m$CCA$eig[1]; m$CA$eig[1]
    EXPECT_NEAR(cell(e, 1, 2), 19.9069472931741, 1e-3);
    EXPECT_NEAR(cell(e, 1, 6), 5.35004989484124, 1e-3);
    EXPECT_NEAR(cell(e, 3, 9), 100, 0.05);
    EXPECT_TRUE(text(e, 4, 6).isEmpty());

    const TvirtualGrid* s = w->TMSFNCGrid1;
    EXPECT_EQ(s->rowCount(), 4 + 8 + 2 + 3 + 4);
    EXPECT_EQ(text(s, 0, 1), "Response");
    EXPECT_EQ(text(s, 0, 6), "Site");
    EXPECT_EQ(text(s, 0, 17), "Explanatory");
    EXPECT_EQ(text(s, 7, 0), "Axis 7");
    // R: abs(m$CCA$v[1, 1]); type 1 explanatory score abs(biplot[1,1]) * sqrt(eig[1] / tot.chi)
    EXPECT_NEAR(std::fabs(cell(s, 1, 2)), 0.397738856338169, 1e-5);
    EXPECT_NEAR(std::fabs(cell(s, 1, 18)), 0.986131581355932 * std::sqrt(19.9069472931741 / 29.8035714285714), 1e-5);
    EXPECT_FALSE(text(s, 1, 15).isEmpty());
    w->fittedCheck->setChecked(true);
    EXPECT_EQ(text(s, 1, 15), "?");
    w->scalingCheck->setChecked(true);
    EXPECT_NEAR(std::fabs(cell(s, 1, 18)), 0.986131581355932, 1e-5);
    EXPECT_NEAR(std::fabs(cell(s, 1, 2)), 0.397738856338169 * std::sqrt(19.9069472931741), 1e-4);
    w->close();
}

// A large table's decompositions and permutations run in the background:
// Stop ends them promptly and leaves the window open without results.
TEST_F(ConstrainedWindow, RdaStopLeavesTheWindowWithoutResults) {
    stelk::test::filllargetable(form->currentSheet(), 3000, 103, 3);
    auto* w = openform<TrdaForm>(form.get());
    answerNext(true, "3");
    w->execute();
    ASSERT_TRUE(w->processing);
    EXPECT_TRUE(stelk::test::stopafter(w, 300));
    EXPECT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isComputed());
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().isEmpty());
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 0);
    w->close();
}
