// Principal components: the computation against R's prcomp and formulas
// written out in R (Bartlett, KMO), imputation, group options,
// supplementary variables, bootstrap positions, the scree guides, and the
// window's own behaviour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <functional>
#include <tuple>

#include "analyses/ordination/pcaUnit.h"
#include "forms/virtualGrid.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/selection.h"
#include "graph/grcontext.h"
#include "graph/grbounds.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// R: X <- matrix(c(...), ncol=4, byrow=TRUE)
const double Xdata[8][4] = {{2.1, 5.3, 0.4, 7.7}, {3.4, 4.1, 1.9, 6.2}, {1.9, 6.8, 0.8, 8.1}, {5.6, 2.2, 3.1, 4.4},
                            {4.4, 3.9, 2.6, 5.0}, {3.3, 5.0, 1.2, 6.9}, {6.1, 1.8, 3.9, 3.1}, {2.8, 4.6, 1.1, 7.4}};
// R: g <- c(1,1,1,2,2,1,2,1)
const int groups[8] = {1, 1, 1, 2, 2, 1, 2, 1};

Tmyarray selection(int cols = 4, bool withgroups = false) {
    Tmyarray a;
    a.numrows = 8;
    a.numcolumns = cols;
    a.arr = TarrayDD(9, static_cast<std::size_t>(cols) + 1, 0.0);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < cols; ++j) a.arr[i + 1][j + 1] = Xdata[i][j];
    for (int j = 0; j < cols; ++j) a.colnames.push_back(std::string(1, static_cast<char>('a' + j)));
    a.group1nums = TarrayI(9, MISSING_INT);
    if (withgroups) {
        a.numgroups1 = 2;
        a.group1names = {"A", "B"};
        for (int i = 0; i < 8; ++i) a.group1nums[i + 1] = groups[i];
    }
    return a;
}

// Compares eigenvector columns up to sign.
void expectColumn(const PcaResult& r, int k, const double* expected, double tol) {
    const double sign = r.V[1][k] * expected[0] < 0 ? -1 : 1;
    for (int j = 1; j <= r.p; ++j) EXPECT_NEAR(sign * r.V[j][k], expected[j - 1], tol) << "component " << k;
}

double cellvalue(const QTableWidget* g, int col, int row) {
    QString t = g->item(row, col) ? g->item(row, col)->text() : QString();
    t.replace(',', '.');
    return t.toDouble();
}

}  // namespace

// The decomposition tells its progress as it goes and stops when told
// to; told nothing, it gives the same results (R: prcomp(X)$sdev[1]^2).
TEST(OrdinationPca, DecompositionReportsItsProgressAndStops) {
    const Tmyarray a = selection();
    std::vector<double> told;
    const PcaResult r = computePca(a, {}, [&](double f) {
        told.push_back(f);
        return true;
    });
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GE(told.front(), 0);
    EXPECT_LE(told.back(), 1);
    ASSERT_EQ(r.err, 0);
    EXPECT_NEAR(r.d[1], 9.4097067824853653, 1e-10);
    EXPECT_EQ(r.d, computePca(a, {}).d);
    int asked = 0;
    EXPECT_THROW(computePca(a, {}, [&](double) { return ++asked < 2; }), ComputationStopped);
    EXPECT_EQ(asked, 2);
}

TEST(OrdinationPca, CovarianceAndCorrelationMatchPrcomp) {
    const Tmyarray a = selection();
    PcaResult r = computePca(a, {});
    ASSERT_EQ(r.err, 0);
    // R: prcomp(X)$sdev^2 ; prcomp(X)$rotation[, 1:2]
    const double eig[4] = {9.4097067824853653, 0.2260682682573371, 0.0374799038026837, 0.0215664740260334};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], eig[k - 1], 1e-12);
    const double pc1[4] = {0.500750272618519, -0.516160905240918, 0.392054526895775, -0.573690101286299};
    const double pc2[4] = {-0.0927286289897229, -0.8213689457917864, -0.4277955745498331, 0.3657121855368695};
    expectColumn(r, 1, pc1, 1e-10);
    expectColumn(r, 2, pc2, 1e-10);
    EXPECT_EQ(r.numcomp, 4);
    EXPECT_EQ(r.naxes, 4);
    // Every component is oriented so that its coefficients sum to >= 0.
    for (int k = 1; k <= 4; ++k) {
        double s = 0;
        for (int j = 1; j <= 4; ++j) s += r.V[j][k];
        EXPECT_GE(s, 0);
    }
    // R: prcomp(X)$x[1:2, 1]
    const double sign = r.V[1][1] * pc1[0] < 0 ? -1 : 1;
    EXPECT_NEAR(sign * pcascore(r, 1, 1, false), -2.858710009868476, 1e-10);
    EXPECT_NEAR(sign * pcascore(r, 2, 1, false), -0.139724626902188, 1e-10);
    // With the eigenvalue scale every score column has variance 1.
    for (int k = 1; k <= 4; ++k) {
        double ss = 0;
        for (int i = 1; i <= 8; ++i) ss += std::pow(pcascore(r, i, k, true), 2);
        EXPECT_NEAR(ss / 7, 1, 1e-10);
    }

    PcaOptions o;
    o.matrix = PcaMatrix::Correlation;
    r = computePca(a, o);
    // R: prcomp(X, scale.=TRUE)$sdev^2 ; $rotation[, 1]
    const double eigc[4] = {3.8795534418875790, 0.0950410787911695, 0.0151447433218734, 0.0102607359993752};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], eigc[k - 1], 1e-12);
    const double pc1c[4] = {0.504803402765521, -0.490912778423630, 0.499916578132877, -0.504243575511536};
    expectColumn(r, 1, pc1c, 1e-10);
    // R: det(cor(X)); KMO by Ri <- solve(R), P <- -Ri / sqrt(outer(diag(Ri), diag(Ri))),
    //    sum(R0^2) / (sum(R0^2) + sum(P0^2)) with zero diagonals
    EXPECT_NEAR(r.determinant / 5.72972168216339e-05, 1, 1e-8);
    EXPECT_NEAR(r.KMO, 0.811508156456688, 1e-9);
    // The correlation of a column with a component: sign(V) sqrt(V^2 d / var).
    EXPECT_NEAR(std::fabs(pcaloadcorr(r, 1, 1)), std::fabs(pc1c[0]) * std::sqrt(eigc[0]), 1e-10);
}

TEST(OrdinationPca, SphericityReportAgainstR) {
    const Tmyarray a = selection();
    PcaOptions o;
    o.matrix = PcaMatrix::Correlation;
    PcaResult r = computePca(a, o);
    auto fmt = [](double x) { return QString::number(x, 'g', 12); };
    QString t = sphericityreport(r, o.matrix, fmt);
    // R: chi <- -((n-1)-(2q+5)/6) log(det(cor(X))); pchisq(chi, q(q-1)/2, lower.tail=FALSE)
    EXPECT_TRUE(t.startsWith("<b>Bartletts\u00b4s sphericity test</b><br><br><b>Determinant:</b>"));
    const auto number = [&](const QString& label) {
        const int at = t.indexOf(label);
        EXPECT_GE(at, 0) << label.toStdString();
        const int from = t.indexOf("\">", at) + 2;
        return t.mid(from, t.indexOf("<br>", from) - from).section(' ', 0, 0).toDouble();
    };
    EXPECT_NEAR(number("<i>chi2</i>") / 47.2084161194457, 1, 1e-7);
    EXPECT_EQ(number("<i>df</i>"), 6);
    EXPECT_NEAR(number("(spherical)") / 1.70031071255536e-08, 1, 1e-5);
    EXPECT_TRUE(t.contains("(\"excellent\")"));

    // R: ev <- eigen(cov(X))$values; dc <- prod(ev/sum(ev));
    //    chi <- -(n-(2q+1+2/q)/6) log(dc); pchisq(chi, (q+2)(q-1)/2, lower.tail=FALSE)
    r = computePca(a, {});
    t = sphericityreport(r, PcaMatrix::Covariance, fmt);
    EXPECT_NEAR(r.determinant / 1.94640878375031e-07, 1, 1e-8);
    EXPECT_NEAR(number("<i>chi2</i>") / 99.1510367646685, 1, 1e-8);
    EXPECT_EQ(number("<i>df</i>"), 9);
    EXPECT_NEAR(number("(spherical)") / 2.33630684791943e-17, 1, 1e-5);
    EXPECT_TRUE(t.contains("Warning: Bartlett\u00b4s test on the var-covar matrix is unconventional"));
    EXPECT_TRUE(t.contains("KMO on the var-covar matrix is not supported<br>"));

    // Edge cases of the report: det 1, det 0 and the rating boundaries.
    PcaResult e;
    e.M = 40;
    e.numcomp = 5;
    e.determinant = 1;
    e.KMO = 0.5;
    t = sphericityreport(e, PcaMatrix::Correlation, fmt);
    EXPECT_EQ(number("<i>chi2</i>"), 0);
    EXPECT_EQ(number("<i>df</i>"), 10);
    EXPECT_EQ(number("(spherical)"), 1);
    EXPECT_TRUE(t.contains("(\"mediocre\")"));
    e.determinant = std::exp(-1.0);
    t = sphericityreport(e, PcaMatrix::Correlation, fmt);
    EXPECT_NEAR(number("<i>chi2</i>"), 36.5, 1e-9);
    e.determinant = 0;
    e.KMO = 0.8;
    t = sphericityreport(e, PcaMatrix::Correlation, fmt);
    EXPECT_TRUE(t.contains("<i>Non-positive determinant, could not compute Bartlett\u00b4s test</i><br><br>"));
    EXPECT_FALSE(t.contains("chi2"));
    EXPECT_TRUE(t.contains("(\"excellent\")"));
    e.KMO = 0.49;
    EXPECT_TRUE(sphericityreport(e, PcaMatrix::Correlation, fmt).contains("(\"unacceptable\")"));
}

TEST(OrdinationPca, GroupOptionsAndSupplementaryVariables) {
    const Tmyarray a = selection(4, true);
    PcaOptions o;
    o.groups = PcaGroups::Within;
    PcaResult r = computePca(a, o);
    // R: W <- X - apply(X, 2, function(col) ave(col, g)); prcomp(W)$sdev^2
    const double within[4] = {2.0878850648012324, 0.1683311642208780, 0.0369968535517181, 0.0199297745690286};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], within[k - 1], 1e-12);
    EXPECT_EQ(r.numcomp, 4);
    EXPECT_TRUE(r.groupsused);

    o.groups = PcaGroups::Between;
    r = computePca(a, o);
    // R: G <- rbind(colMeans(X[g==1,]), colMeans(X[g==2,])); prcomp(G)$sdev^2[1], $rotation[, 1]
    EXPECT_NEAR(r.d[1], 13.7791333333333, 1e-10);
    EXPECT_EQ(r.numcomp, 1);
    EXPECT_EQ(r.naxes, 1);
    const double between1[4] = {0.507975519497086, -0.481306804723489, 0.403840538000183, -0.589251602616619};
    expectColumn(r, 1, between1, 1e-10);

    // The first column as a supplementary variable.
    PcaOptions s;
    s.envn = 1;
    r = computePca(selection(), s);
    EXPECT_EQ(r.p, 3);
    // R: p <- prcomp(X[, 2:4]); p$sdev^2; cor(X[, 1], p$x)
    const double eig[3] = {7.0599623755436003, 0.2238801092150234, 0.0224075152413767};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(r.d[k], eig[k - 1], 1e-12);
    const double corr[3] = {0.98910356196291, -0.0320808476528749, -0.0178705875740562};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(std::fabs(r.envcorr[1][k]), std::fabs(corr[k - 1]), 1e-10);

    s.envn = 4;
    EXPECT_THROW(computePca(selection(), s), StelkError);
}

TEST(OrdinationPca, RefusalsAndImputation) {
    // A constant column is named, counted past the supplementary variables;
    // within groups a column constant inside each group is the one refused.
    struct ZeroVariance {
        const char* what;
        int envn;
        PcaGroups groups;
        std::function<void(Tmyarray&)> damage;
        const char* message;
    };
    const std::vector<ZeroVariance> cases = {
        {"constant column", 0, PcaGroups::Disregard,
         [](Tmyarray& a) { for (int i = 1; i <= 8; ++i) a.arr[i][3] = 2.5; }, "Zero variance in column c"},
        {"after a supplementary variable", 1, PcaGroups::Disregard,
         [](Tmyarray& a) { for (int i = 1; i <= 8; ++i) a.arr[i][4] = -1; }, "Zero variance in column d"},
        {"constant within each group", 0, PcaGroups::Within,
         [](Tmyarray& a) { for (int i = 1; i <= 8; ++i) a.arr[i][2] = groups[i - 1] == 1 ? 3 : 7; },
         "Zero variance in column b"},
    };
    for (const ZeroVariance& c : cases) {
        SCOPED_TRACE(c.what);
        Tmyarray a = selection(4, c.groups != PcaGroups::Disregard);
        c.damage(a);
        PcaOptions o;
        o.matrix = PcaMatrix::Correlation;
        o.envn = c.envn;
        o.groups = c.groups;
        try {
            computePca(a, o);
            ADD_FAILURE() << "constant column accepted";
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    Tmyarray a = selection();
    for (int i = 1; i <= 8; ++i) a.arr[i][2] = MISSING;
    try {
        computePca(a, {});
        ADD_FAILURE() << "empty column accepted";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "No values for variable b");
    }

    // With two data columns the rank-2 reconstruction returns the column mean.
    Tmyarray two = selection(2);
    two.arr[3][1] = MISSING;
    two.arr[6][2] = MISSING;
    TarrayDD m1(9, 3), m2(9, 3);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 2; ++j) m1[i][j] = m2[i][j] = two.arr[i][j];
    int err = 0;
    iterate_missing(m1, true, err);
    EXPECT_EQ(err, 0);
    fillmissingmean(m2);
    EXPECT_NEAR(m1[3][1], m2[3][1], 1e-9);
    EXPECT_NEAR(m1[6][2], m2[6][2], 1e-9);
    EXPECT_NEAR(m1[1][1], 2.1, 1e-12);

    // With more columns the imputed cells agree with a rank-2 fit of the
    // filled matrix: a further pass no longer moves them.
    Tmyarray four = selection();
    four.arr[2][3] = MISSING;
    TarrayDD m = four.arr;
    iterate_missing(m, false, err);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(ismissing(m[2][3]));
    TarrayDD again = m;
    again[2][3] = MISSING;
    iterate_missing(again, false, err);
    EXPECT_NEAR(again[2][3], m[2][3], 1e-3);
}

TEST(OrdinationPca, ScreeGuidesAndAdvice) {
    TarrayD d = TarrayD::fromValues({60, 25, 15});
    ScreeCurves s = screecurves(d, 3);
    EXPECT_NEAR(s.b[1], 61.1111111111, 1e-9);
    EXPECT_NEAR(s.b[2], 27.7777777778, 1e-9);
    EXPECT_NEAR(s.b[3], 11.1111111111, 1e-9);
    EXPECT_NEAR(s.g, 33.3333333333, 1e-9);
    EXPECT_EQ(s.k1, 0);
    EXPECT_EQ(s.k2, 1);
    EXPECT_EQ(screeadvice(s.k1, s.k2),
              "<i>Prundel says:</i> The first 0 eigenvalues are above the broken stick curve, suggesting that 0 PCs "
              "are informative. By the Kaiser-Guttman criterion, 1 eigenvalues are above the average, suggesting 1 "
              "informative PCs.  Both of these criteria are a little ad hoc - take them with a grain of salt.");
    EXPECT_TRUE(screeadvice(1, 2).contains("The first 1 eigenvalue is above"));
    s = screecurves(TarrayD::fromValues({4.2}), 1);
    EXPECT_EQ(s.b[1], 100);
    EXPECT_EQ(s.g, 100);
    EXPECT_EQ(s.k1, 0);
    EXPECT_EQ(s.k2, 0);
}

TEST(OrdinationPca, BootstrapPositionsAndLimits) {
    const struct {
        int n, lo, hi;
    } cases[] = {{100, 3, 97}, {40, 2, 39}, {20, 1, 19}, {1, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(bootlowpos(c.n), c.lo) << c.n;
        EXPECT_EQ(boothighpos(c.n), c.hi) << c.n;
    }
    rtlRandSeed(12345);
    PcaOptions o;
    o.bootn = 40;
    PcaResult r = computePca(selection(), o);
    int ticks = 0;
    ASSERT_TRUE(pcabootstrap(r, o, [&](int percent) {
        EXPECT_EQ(percent, ticks * 100 / 40);
        ++ticks;
    }));
    EXPECT_EQ(ticks, 40);
    // The first component dominates every resample of these rows.
    EXPECT_GT(r.booteiglo[1], 90);
    EXPECT_LE(r.booteiglo[1], 100 * r.d[1] / r.total + 1e-9 + 5);
    for (int k = 1; k <= r.numcomp; ++k) {
        EXPECT_LE(r.booteiglo[k], r.booteighi[k]);
        for (int j = 1; j <= 4; ++j) EXPECT_LE(r.bootloadlo[j][k], r.bootloadhi[j][k]);
    }
    // Oriented like the analysis: the first coefficient's interval holds its estimate.
    EXPECT_LE(r.bootloadlo[1][1], r.V[1][1]);
    EXPECT_GE(r.bootloadhi[1][1], r.V[1][1]);
}

namespace {

class PcaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(bool withgroups) {
        TSheet& s = form->currentSheet();
        int col = 4;
        if (withgroups) {
            s.setCell(col, 1, "Group");
            for (int i = 0; i < 8; ++i) s.setCell(col, 3 + i, groups[i] == 1 ? "A" : "B");
            ++col;
        }
        for (int j = 0; j < 4; ++j, ++col) {
            s.setCell(col, 2, std::string(1, static_cast<char>('a' + j)));
            for (int i = 0; i < 8; ++i) s.setCell(col, 3 + i, QString::number(Xdata[i][j]).toStdString());
        }
        s.selectRange(4, 3, col - 1, 10);
    }
    TpcaForm* open() {
        auto* w = openform<TpcaForm>(form.get());
        w->execute();
        return w;
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(PcaWindow, OpensWithTablesPlotsAndReport) {
    fill(false);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->missingCombo->isEnabled());
    EXPECT_FALSE(w->groupsCombo->isEnabled());
    EXPECT_FALSE(w->triplotCheck->isEnabled());
    const QTableWidget* s = w->summaryGrid;
    ASSERT_EQ(s->columnCount(), 3);
    ASSERT_EQ(s->rowCount(), 5);
    EXPECT_EQ(s->item(0, 2)->text(), "% variance");
    // R: prcomp(X)$sdev^2[1]
    EXPECT_NEAR(cellvalue(s, 1, 1), 9.4097067824853653, 1e-5);
    EXPECT_EQ(w->pc1Combo->itemText(0), "PC 1");
    EXPECT_EQ(w->pc2Combo->currentText(), "PC 2");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 9);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 5);
    EXPECT_EQ(w->TMSFNCGrid1->cell(2, 0), "PC 2");
    // R: prcomp(X)$x[1, 1] (up to the sign the window's orientation gives)
    EXPECT_NEAR(std::fabs(w->TMSFNCGrid1->cell(1, 1).toDouble()), 2.858710009868476, 1e-4);
    EXPECT_EQ(w->TMSFNCGrid2->cell(0, 1), "a");
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Component 1");
    EXPECT_EQ(w->PaintBox2->grc()->ylabeltext, "Loading");
    EXPECT_TRUE(w->sphericityHTMLText->report().contains("Bartletts"));
    EXPECT_TRUE(w->prundelHTMLText->report().startsWith("<i>Prundel says:</i>"));
    EXPECT_EQ(w->TabControl1->count(), 8);  // the last one the 3D scatter

    // Biplot adds one green vector per column.
    const auto lines = [&] {
        int n = 0;
        for (const grobject& o : w->PaintBox1->grc()->grobjects)
            if (o.otyp == otype::Line && o.Color == 0xFF008000u) ++n;
        return n;
    };
    EXPECT_EQ(lines(), 0);
    w->biplotCheck->setChecked(true);
    EXPECT_EQ(lines(), 4);

    // The row distances are made only for the spanning tree, which joins
    // the 8 rows by 7 lines.
    EXPECT_EQ(w->results().distmat.rows(), 0u);
    const int before = static_cast<int>(w->PaintBox1->grc()->grobjects.size());
    w->mstCheck->setChecked(true);
    const PcaResult& r = w->results();
    ASSERT_EQ(r.distmat.rows(), 8u);
    double d12 = 0;
    for (int j = 1; j <= r.p; ++j) d12 += (r.arr[1][j] - r.arr[2][j]) * (r.arr[1][j] - r.arr[2][j]);
    EXPECT_NEAR(r.distmat[1][2], std::sqrt(d12), 1e-12);
    EXPECT_EQ(static_cast<int>(w->PaintBox1->grc()->grobjects.size()), before + 7);
    w->mstCheck->setChecked(false);

    // The scree plot's axis titles are set when the graph is made: titles
    // edited afterwards survive the redraws.
    EXPECT_EQ(w->PaintBox3->grc()->xlabeltext, "Component");
    EXPECT_EQ(w->PaintBox3->grc()->ylabeltext, "Eigenvalue %");
    w->PaintBox3->grc()->xlabeltext = "PC";
    w->PaintBox3->grc()->ylabeltext = "Share";

    // The Guttman-Kaiser line at ln(100 / 4) under "Log eigenvalues".
    w->guttmanCheck->setChecked(true);
    w->logCheck->setChecked(true);
    bool found = false;
    for (const grobject& o : w->PaintBox3->grc()->grobjects)
        if (o.otyp == otype::Line && o.Color == 0xFFFFA500u) {
            found = true;
            EXPECT_NEAR(o.y1, std::log(25.0), 1e-12);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(w->PaintBox3->grc()->xlabeltext, "PC");
    EXPECT_EQ(w->PaintBox3->grc()->ylabeltext, "Share");

    // Correlations in the Loadings table and the sphericity report as text.
    w->corrRadio->setChecked(true);
    EXPECT_EQ(w->PaintBox2->grc()->ylabeltext, "Correlation");
    w->TabControl1->setCurrentIndex(6);
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Bartletts\u00b4s sphericity test\r\n"));
    w->close();
}

// Recompute runs with the bar and Stop: stopped, it leaves the eigenvalues,
// the score plot and the sphericity report of the earlier results (here the
// covariance analysis, not the correlation one asked for).
TEST_F(PcaWindow, StoppedRecomputeKeepsTheEarlierResults) {
    fill(false);
    auto* w = open();
    ASSERT_TRUE(w->isVisible());
    const double eigenvalue = cellvalue(w->summaryGrid, 1, 1);
    const QString report = w->sphericityHTMLText->report();
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    const double first = w->PaintBox1->grc()->grobjects.front().x1;
    w->matrixCombo->setCurrentIndex(1);
    // Stop is clicked as soon as the computation lets the window answer.
    QTimer::singleShot(0, w, [w] { w->stopButton->click(); });
    w->recomputeButton->click();
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(cellvalue(w->summaryGrid, 1, 1), eigenvalue);
    EXPECT_EQ(w->sphericityHTMLText->report(), report);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.front().x1, first);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    // Not stopped, the correlation analysis replaces them: R prcomp(X,
    // scale. = TRUE) has eigenvalues summing to the 4 variables.
    w->recomputeButton->click();
    double sum = 0;
    for (int k = 1; k <= 4; ++k) sum += cellvalue(w->summaryGrid, 1, k);
    EXPECT_NEAR(sum, 4, 1e-4);
    w->close();
}

// A new selection stopped while it is analysed leaves the window with the
// table its results came from: the next Recompute analyses the earlier
// eight rows (the stopped selection had twelve, and the window had taken
// its size while keeping the earlier table, reading past its rows).
// Stop while the decomposition reports its progress (the bar moved off
// zero): the earlier eigenvalues stay; not stopped, the correlation
// analysis replaces them (R: prcomp(X, scale. = TRUE)$sdev^2 sums to 4).
TEST_F(PcaWindow, StopDuringTheDecompositionKeepsTheEarlierResults) {
    fill(false);
    auto* w = open();
    ASSERT_TRUE(w->isVisible());
    const double eigenvalue = cellvalue(w->summaryGrid, 1, 1);
    w->matrixCombo->setCurrentIndex(1);
    stelk::test::StopWhenTheBarMoves stop(w);
    w->recomputeButton->click();
    stop.end();
    ASSERT_EQ(stop.shown.size(), 1u);
    EXPECT_LT(stop.shown.front(), 100);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(cellvalue(w->summaryGrid, 1, 1), eigenvalue);
    w->recomputeButton->click();
    double sum = 0;
    for (int k = 1; k <= 4; ++k) sum += cellvalue(w->summaryGrid, 1, k);
    EXPECT_NEAR(sum, 4, 1e-4);
    w->close();
}

// The scatter plot's row symbols and labels, made with the analysis for
// the components and options the plot opens with, are those the plot makes
// itself: the same objects in the same order, on a new selection and on
// Recompute with the eigenvalue scale and labels shown; with the biplot on
// the plot makes its own.
TEST_F(PcaWindow, ScatterPlotMadeWithTheAnalysisIsThePlotsOwn) {
    fill(false);
    auto* w = open();
    ASSERT_TRUE(w->isVisible());
    auto objects = [w] {
        std::vector<std::tuple<int, double, double, QString, bool, int>> out;
        for (const grobject& o : w->PaintBox1->grc()->grobjects)
            out.emplace_back(static_cast<int>(o.otyp), o.x1, o.y1, o.text, o.visible, o.tag);
        return out;
    };
    for (int round = 0; round < 3; ++round) {
        if (round == 1) {
            w->scaleCheck->setChecked(true);
            w->labelsCheck->setChecked(true);
            w->recomputeButton->click();
        } else if (round == 2) {
            w->biplotCheck->setChecked(true);
            w->recomputeButton->click();
        }
        const auto made = objects();
        ASSERT_GE(made.size(), 16u);
        w->columnsplot1();
        EXPECT_EQ(objects(), made) << "round " << round;
    }
    w->close();
}

TEST_F(PcaWindow, StoppedNewSelectionKeepsTheEarlierTable) {
    fill(false);
    auto* w = open();
    ASSERT_TRUE(w->isVisible());
    const double eigenvalue = cellvalue(w->summaryGrid, 1, 1);
    const QString firstname = w->TMSFNCGrid1->cell(0, 1);
    TSheet& s = form->currentSheet();
    for (int i = 8; i < 12; ++i)
        for (int j = 0; j < 4; ++j) s.setCell(4 + j, 3 + i, QString::number(Xdata[i - 8][(j + 1) % 4]).toStdString());
    s.selectRange(4, 3, 7, 14);
    QTimer::singleShot(0, w, [w] { w->stopButton->click(); });
    w->execute();
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(cellvalue(w->summaryGrid, 1, 1), eigenvalue);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 9);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 1), firstname);
    // Recompute works on the eight rows it shows: R prcomp(X)$sdev[1]^2.
    w->recomputeButton->click();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 9);
    EXPECT_NEAR(cellvalue(w->summaryGrid, 1, 1), 9.4097067824853653, 1e-4);
    // Not stopped, the twelve rows are taken.
    w->execute();
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 13);
    w->close();
}

TEST_F(PcaWindow, GroupsBootstrapAndSupplementaryColumns) {
    fill(true);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->groupsCombo->isEnabled());

    // Between-group with a bootstrap: refused, the box back to 0, two empty columns.
    w->groupsCombo->setCurrentIndex(2);
    w->bootNumber->setValue(10);
    w->recomputeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Bootstrapping not yet supported for within- or between-group PCA"}));
    EXPECT_EQ(w->bootNumber->value(), 0);
    EXPECT_EQ(w->summaryGrid->columnCount(), 5);
    EXPECT_EQ(w->summaryGrid->rowCount(), 2);
    EXPECT_EQ(gridcell(w->summaryGrid, 3, 0), "");

    // The bootstrap itself, with the busy state undone afterwards.
    dialogs().clear();
    w->groupsCombo->setCurrentIndex(0);
    w->bootNumber->setValue(20);
    w->recomputeButton->click();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(gridcell(w->summaryGrid, 3, 0), "Eig 2.5%");
    EXPECT_EQ(gridcell(w->summaryGrid, 4, 0), "Eig 97.5%");
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    EXPECT_FALSE(w->TMSFNCProgressBar1->isVisible());
    int whiskers = 0;
    for (const grobject& o : w->PaintBox3->grc()->grobjects)
        if (o.otyp == otype::Vertbarline) ++whiskers;
    EXPECT_EQ(whiskers, 4);

    // A supplementary column: coloured rows in the Loadings table and the triplot enabled.
    dialogs().clear();
    w->matrixCombo->setCurrentIndex(1);
    w->envirNumber->setValue(1);
    w->recomputeButton->click();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->triplotCheck->isEnabled());
    EXPECT_EQ(w->TMSFNCGrid2->fill(1, 1), significantFill);
    EXPECT_EQ(w->TMSFNCGrid2->fill(1, 2), plainFill);
    w->close();
}

// Two rows leave one component, which carries all the variance. The
// scatter plot showed it against itself, a diagonal under two axes both
// called Component 1, and the scree plot's one point at 100 % stood on an
// axis from 90 to 108. The scores now stand on the one axis, with no
// vertical axis and no second caption, and the scree's shares read from 0
// up to 100 at most. By hand for rows (1, 7, 0) and (9, 1, 1): each column's
// variance is d^2 / 2 for the difference d = (8, -6, 1), so the one
// eigenvalue is 101 / 2 = 50.5 (100 %), and the centred rows -d/2, d/2
// project on d/|d| at -+sqrt(101)/2. Eight rows keep the plane of PC 1 and
// PC 2, and their scree axis starts at 0 too.
TEST_F(PcaWindow, OneComponentIsPlottedAlongOneAxis) {
    const struct {
        const char* what;
        bool two;  // the two rows above, else the eight-row fixture
        int components;
        const char* yaxis;
    } cases[] = {
        {"two rows", true, 1, ""},
        {"eight rows", false, 4, "Component 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSheet& s = form->currentSheet();
        fill(false);
        if (c.two) {
            const char* rows[2][3] = {{"1", "7", "0"}, {"9", "1", "1"}};
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j) s.setCell(4 + j, 3 + i, rows[i][j]);
            s.selectRange(4, 3, 6, 4);
        }
        dialogs().clear();
        auto* w = open();
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        const QTableWidget* summary = w->summaryGrid;
        ASSERT_EQ(summary->rowCount(), c.components + 1);
        const grcontext& g = *w->PaintBox1->grc();
        EXPECT_EQ(g.xlabeltext, "Component 1");
        EXPECT_EQ(g.ylabeltext, c.yaxis);
        EXPECT_EQ(g.novertaxis, c.two);
        if (c.two) {
            EXPECT_NEAR(cellvalue(summary, 1, 1), 50.5, 1e-9);
            EXPECT_NEAR(cellvalue(summary, 2, 1), 100, 1e-9);
            std::vector<double> xs;
            for (const grobject& o : g.grobjects)
                if (o.otyp == otype::Dot) {
                    xs.push_back(std::fabs(o.x1));
                    EXPECT_EQ(o.y1, 0);
                }
            ASSERT_EQ(xs.size(), 2u);
            for (double x : xs) EXPECT_NEAR(x, std::sqrt(101.0) / 2, 1e-9);
        }
        grcontext& scree = *w->PaintBox3->grc();
        EXPECT_EQ(tickspan(scree, false).first, 0);
        EXPECT_LE(tickspan(scree, false).second, 100);
        // The shares are numbered from 0, and the one at 100 % up to 100.
        const QStringList ticks = stelk::test::verticalticklabels(scree);
        ASSERT_GE(ticks.size(), 2);
        EXPECT_EQ(ticks.front(), "0");
        if (c.two) {
            EXPECT_EQ(ticks.back(), "100");
        }
        w->close();
    }
}

TEST_F(PcaWindow, SelectionChecksAndFirstFailure) {
    TSheet& s = form->currentSheet();
    s.setCell(4, 3, "1");
    s.setCell(5, 3, "2");
    s.selectRange(4, 3, 5, 3);
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());

    // A constant column with "Correlation": the message, and the window
    // opens with empty results.
    dialogs().clear();
    fill(false);
    for (int i = 0; i < 8; ++i) s.setCell(5, 3 + i, "2");
    w->matrixCombo->setCurrentIndex(1);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Zero variance in column b"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->sphericityHTMLText->report(), "Sphericity tests failed<br>");
    w->close();
}

// A covariance analysis whose first component's scores span about a
// hundred times the second's: the variable that makes up the first
// component must show as a long arrow across the plot, as the one that
// makes up the second shows up it, not as a dot at the origin.
TEST_F(PcaWindow, BiplotArrowsReachAcrossAxesOfUnequalSpan) {
    TSheet& s = form->currentSheet();
    const char* names[] = {"Traffic", "Depth", "Salinity"};
    for (int j = 0; j < 3; ++j) s.setCell(4 + j, 2, names[j]);
    for (int i = 0; i < 40; ++i) {
        // Three unrelated wobbles of spread about 1000, 10 and 1.
        const double t = 5000 + 1000 * std::sin(1.7 * i + 0.3), d = 20 + 10 * std::cos(2.3 * i), sal = 35 + std::sin(0.9 * i * i);
        s.setCell(4, 3 + i, QString::number(t).toStdString());
        s.setCell(5, 3 + i, QString::number(d).toStdString());
        s.setCell(6, 3 + i, QString::number(sal).toStdString());
    }
    s.selectRange(4, 3, 6, 42);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->biplotCheck->setChecked(true);
    const grcontext& g = *w->PaintBox1->grc();
    std::map<QString, QPointF> tips;
    for (std::size_t k = 0; k + 1 < g.grobjects.size(); ++k)
        if (g.grobjects[k].otyp == otype::Line && g.grobjects[k].Color == 0xFF008000u)
            tips[g.grobjects[k + 1].text] = {g.grobjects[k].x2, g.grobjects[k].y2};
    ASSERT_EQ(tips.size(), 3u);
    const double xspan = g.xscaleend - g.xscalestart, yspan = g.yscaleend - g.yscalestart;
    ASSERT_GT(xspan, 50 * yspan);
    // Each loading is nearly 1 on its own component: its arrow reaches a
    // good part of the way to the plot's edge along that axis.
    EXPECT_GT(std::fabs(tips["Traffic"].x()) / xspan, 0.2);
    EXPECT_GT(std::fabs(tips["Depth"].y()) / yspan, 0.2);
    // The third variable loads on neither and stays short on both.
    EXPECT_LT(std::fabs(tips["Salinity"].x()) / xspan, 0.05);
    // No arrow reaches past the scores on its side: one that did widened
    // the plot for itself alone (the second component's arrow once reached
    // 0.7 of its scores' whole span above the origin), pressing the points
    // and their labels into a smaller part of the plot.
    const PcaResult& r = w->results();
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int i = 1; i <= 40; ++i)
        for (int k = 0; k < 2; ++k) {
            const double v = pcascore(r, i, k + 1, w->scaleCheck->isChecked());
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
    for (const auto& [name, tip] : tips) {
        EXPECT_GE(tip.x(), lo[0] * (1 + 1e-12)) << name.toStdString();
        EXPECT_LE(tip.x(), hi[0] * (1 + 1e-12)) << name.toStdString();
        EXPECT_GE(tip.y(), lo[1] * (1 + 1e-12)) << name.toStdString();
        EXPECT_LE(tip.y(), hi[1] * (1 + 1e-12)) << name.toStdString();
    }
    w->close();
}

// 45 taxa under the loadings plot's bars: their turned names stood 1.4
// pixels apart and read as one; kept apart without more room, every second
// was left out. Every name keeps the gap between inks and none is left
// out, at the window's own size and at 430 x 340, where the plot keeps the
// width its names need and scrolls.
TEST_F(PcaWindow, LoadingsKeepEveryTaxonNameApart) {
    const int taxa = 45, rows = 60;
    std::vector<stelk::test::Tcolumnspec> cols;
    for (int j = 0; j < taxa; ++j) {
        std::vector<std::string> cells;
        for (int i = 0; i < rows; ++i)
            cells.push_back(QString::number(std::fmod(7.3 * (i + 1) * (j + 2) + 3 * std::sin(i * j), 23.0)).toStdString());
        cols.push_back({"-", "Cassidulina sp" + std::to_string(j + 1) + " " + std::string(static_cast<std::size_t>(j % 15), 'b'), cells});
    }
    // The sheet grows to hold them, and their block is selected.
    stelk::test::writecolumns(*form, cols);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // The box may stand in a scroll area on its page by now.
    for (int i = 0; i < w->TabControl1->count(); ++i)
        if (w->TabControl1->widget(i)->isAncestorOf(w->PaintBox2)) w->TabControl1->setCurrentIndex(i);
    ASSERT_TRUE(w->PaintBox2->isVisible());
    stelk::test::resizewindow(w, w->size());
    for (const QSize size : {w->size(), QSize(430, 340)}) {
        stelk::test::resizewindow(w, size);
        w->PaintBox2->finishpicture();
        grcontext& g = *w->PaintBox2->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            if (f.rule == 1 || f.rule == 9) ADD_FAILURE() << size.width() << " x " << size.height() << ": " << f.what;
        EXPECT_EQ(g.textsleftout, 0) << size.width();
        EXPECT_EQ(g.xlabelstringlist.size(), taxa);
    }
    EXPECT_GT(w->PaintBox2->width(), 430) << "the plot keeps its names' width and scrolls";
    w->close();
}

// A covariance PCA of one column in thousands beside columns near 1: its
// loading on PC 1 is 0.99999, which the rounded range ended on, so the
// bar's top merged with the frame. Every bar's end keeps some pixels of
// room from the frame.
TEST_F(PcaWindow, LoadingBarsKeepRoomFromTheFrame) {
    TSheet& s = form->currentSheet();
    const char* names[] = {"Depth", "pH", "Mass", "Count"};
    for (int j = 0; j < 4; ++j) {
        s.setCell(4 + j, 2, names[j]);
        for (int i = 0; i < 30; ++i) {
            const double v = j == 0 ? 1200 + 300 * std::sin(1.3 * i) : 7 + 0.4 * std::cos(0.7 * i * (j + 1)) + 0.01 * i;
            s.setCell(4 + j, 3 + i, QString::number(v).toStdString());
        }
    }
    s.selectRange(4, 3, 7, 32);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->TabControl1->setCurrentWidget(w->PaintBox2->parentWidget());
    for (QRadioButton* values : {w->coeffRadio, w->corrRadio}) {
        values->setChecked(true);
        grcontext& g = *w->PaintBox2->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        int bars = 0;
        for (const grmarkbox& m : g.drawnmarks) {
            if (m.kind != grmarkkind::Rectangle || m.source < 0 || m.legendentry > 0) continue;
            ++bars;
            EXPECT_EQ(m.cuts, 0);
            EXPECT_GE(m.box.top() - m.area.top(), 3) << "a bar's end against the top frame";
            EXPECT_GE(m.area.bottom() - m.box.bottom(), 3) << "a bar's end against the bottom frame";
        }
        EXPECT_EQ(bars, 4);
    }
    w->close();
}
