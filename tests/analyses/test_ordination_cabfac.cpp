// Factor analysis: the decomposition, varimax factors, transfer function and
// its cross-validation against R; the transfer-function file read back; the
// window's question, tables, plots and options.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

#include "analyses/ordination/cabfacUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"
#include "support/busystop.h"
#include "support/pageopen.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

// 12 samples: the environmental value, then five species.
// R: X <- matrix(c(...), ncol=6, byrow=TRUE); env <- X[,1]; Y <- X[,-1]
const double Xdata[12][6] = {{12.5, 10, 2, 0, 5, 1}, {14.0, 12, 3, 1, 4, 0}, {15.5, 9, 5, 2, 3, 1},
                             {17.0, 7, 8, 2, 2, 2},  {18.2, 5, 10, 4, 1, 2}, {19.9, 3, 12, 5, 1, 3},
                             {21.0, 2, 11, 8, 0, 4}, {22.4, 1, 9, 10, 1, 6}, {23.8, 0, 6, 12, 2, 8},
                             {25.1, 1, 4, 11, 3, 10}, {26.5, 0, 2, 9, 5, 12}, {27.7, 2, 1, 7, 6, 13}};

// A <- Y / sqrt(rowSums(Y^2)); s <- svd(A); s$d^2
const double lambdaR[5] = {8.00301990823688136, 2.68604080076693075, 1.19466710172347157, 0.10846138680059730,
                           0.00781080247211637};
// s$v[,1], s$v[,2]
const double V1[5] = {-0.398293575481319, -0.589738030863298, -0.512723020436639, -0.225429355188769,
                      -0.424108468221624};
const double V2[5] = {0.758042276558060, 0.146027988822277, -0.430946735652553, 0.112178300298702,
                      -0.453595274891282};
// L <- A %*% s$v[,1:2]; F <- L %*% varimax(L, normalize=TRUE, eps=1e-14)$rotmat
const double F1R[12] = {-0.0296202619065557, -0.0265743142660833, -0.2497789881035801, -0.4180002410726856,
                        -0.5762319515723953, -0.6785630969451341, -0.8102833015102616, -0.9248017496249856,
                        -0.9777204531068442, -0.9646748319743418, -0.9208130923411864, -0.8309518532788317};
const double F2R[12] = {0.9141455749331374, 0.9534447777616535, 0.9604961505632350, 0.8903962449812913,
                        0.7415206001595973, 0.5921903395149584, 0.4478667604697194, 0.3113965628454718,
                        0.1476020362087919, 0.1443249691393952, 0.0487582649130783, 0.1340780878606967};
// fitted(lm(env ~ I(F[,1]^2) + I(F[,2]^2) + I(F[,1]*F[,2]) + F[,1] + F[,2]))
const double fittedR[12] = {13.3455534835471, 13.0605102098106, 15.8335059456034, 16.6112449871577,
                            18.2523069740199, 20.3104320632039, 21.1961980240158, 21.8121111887051,
                            24.3684939307846, 24.7375376279579, 27.1151886199727, 26.9569169452213};
// The same model refitted without sample i (normalise, svd, varimax, lm on
// the 11 others); the left-out sample normalised, times the fold's
// s$v[,1:2] %*% rotmat, through the fold's coefficients.
const double looR[12] = {15.2419994192571, 11.7856859322378, 17.3357799189813, 16.0745726042857,
                         18.3314997144726, 20.8794448183711, 21.4111947536167, 21.5555527353141,
                         24.7486594547254, 24.7526587681348, 27.7918637706573, 25.6242113898483};
const double looR2 = 0.907764787471692;   // cor(env, pred)^2
const double looRmse = 1.45789343075643;  // sqrt(mean((pred - env)^2))
const double fitR2 = 0.986049300208464;   // cor(env, fitted(m))^2

TarrayDD selection() {
    TarrayDD m(13, 7);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 6; ++j) m[i + 1][j + 1] = Xdata[i][j];
    return m;
}

// Column j of a (1..n) equals expected up to sign.
void expectColumn(const TarrayDD& a, int j, const double* expected, int n, double tol) {
    const double s = (a[1][j] < 0) == (expected[0] < 0) ? 1 : -1;
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(s * a[i][j], expected[i - 1], tol) << i << "," << j;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// The values of a matrix line as the reading side takes them: each ends at
// a TAB, a comma or a period as decimal mark.
std::vector<double> values(std::string line) {
    std::vector<double> out;
    for (char& c : line)
        if (c == ',') c = '.';
    std::size_t start = 0, tab;
    while ((tab = line.find('\t', start)) != std::string::npos) {
        out.push_back(std::stod(line.substr(start, tab - start)));
        start = tab + 1;
    }
    EXPECT_EQ(start, line.size()) << "the last value is followed by a TAB";
    return out;
}

}  // namespace

TEST(CabfacCompute, DecompositionFactorsAndTransferFunctionAgainstR) {
    const CabfacData d = cabfacprepare(selection(), 12, 6, true);
    ASSERT_EQ(d.N, 5);
    const CabfacEigen e = cabfacdecompose(d.abund, d.M, d.N, true);
    for (int p = 1; p <= 5; ++p) EXPECT_NEAR(e.lambda[p], lambdaR[p - 1], 1e-12);
    // Every sample has unit length, so the eigenvalues sum to M.
    EXPECT_NEAR(e.eigtotal, 12, 1e-12);
    expectColumn(e.Fpca, 1, V1, 5, 1e-10);
    expectColumn(e.Fpca, 2, V2, 5, 1e-10);
    EXPECT_EQ(cabfacretained(e.lambda, 5), 5);

    const CabfacModel m = cabfacmodel(d, e, 2, true);
    EXPECT_EQ(m.r, 5);
    EXPECT_EQ(m.k, 2);
    // The two factors may come in the other order and with either sign.
    const bool swapped = std::fabs(m.F[1][1]) > 0.5;
    // The rotation stops once no pair would turn by more than its
    // threshold, a few parts in 1e8 short of R's fully converged one.
    expectColumn(m.F, swapped ? 2 : 1, F1R, 12, 1e-7);
    expectColumn(m.F, swapped ? 1 : 2, F2R, 12, 1e-7);
    ASSERT_EQ(m.b.length(), 7u);
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(m.Yhatct[i], fittedR[i - 1], 1e-8) << i;
    // F = abund USS, A = USS sqrt(N)
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 2; ++j) {
            double s = 0;
            for (int l = 1; l <= 5; ++l) s += d.abund[i][l] * m.USS[l][j];
            EXPECT_NEAR(m.F[i][j], s, 1e-14);
        }
    EXPECT_NEAR(m.A[3][2], m.USS[3][2] * std::sqrt(5.0), 1e-15);

    // A factor count beyond the retained eigenvectors is held to them.
    EXPECT_EQ(cabfacmodel(d, e, 9, true).k, 5);
}

// The decomposition of a large table tells its progress as it goes and
// stops when told to; told nothing, it gives the same results. Every
// sample has unit length, so the eigenvalues sum to the sample count.
TEST(CabfacCompute, LargeDecompositionReportsItsProgressAndStops) {
    const int M = 6000, N = 30;
    TarrayDD a(M + 1, N + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) a[i][j] = 1 + (i * 37 + j * 11) % 23 + (i % (j + 2)) * 0.5;
    const CabfacData d = cabfacprepare(a, M, N, false);
    const CabfacEigen plain = cabfacdecompose(d.abund, M, N, true);
    EXPECT_NEAR(plain.eigtotal, M, 1e-9 * M);
    std::vector<double> told;
    const CabfacEigen e = cabfacdecompose(d.abund, M, N, true, [&](double f) {
        told.push_back(f);
        return true;
    });
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.front(), 0);
    EXPECT_LE(told.back(), 1);
    EXPECT_EQ(e.lambda, plain.lambda);
    EXPECT_EQ(e.Fpca, plain.Fpca);
    int asked = 0;
    EXPECT_THROW(cabfacdecompose(d.abund, M, N, true, [&](double) { return ++asked < 1; }), ComputationStopped);
    EXPECT_EQ(asked, 1);
}

TEST(CabfacCompute, CrossValidationAgainstR) {
    const CabfacData d = cabfacprepare(selection(), 12, 6, true);
    const CabfacEigen e = cabfacdecompose(d.abund, d.M, d.N, true);
    const CabfacModel m = cabfacmodel(d, e, 2, true);
    double r2 = 0, rmse = 0;

    const TarrayD none = cabfaccrossvalidate(d, m, CabfacCrossval::None, true);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(none[i], m.Yhatct[i]);
    EXPECT_EQ(cabfacfitstats(d.env, none, 12, r2, rmse), "");
    EXPECT_NEAR(r2, fitR2, 1e-9);

    const TarrayD loo = cabfaccrossvalidate(d, m, CabfacCrossval::LeaveOneOut, true);
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(loo[i], looR[i - 1], 1e-7) << i;
    EXPECT_EQ(cabfacfitstats(d.env, loo, 12, r2, rmse), "");
    EXPECT_NEAR(r2, looR2, 1e-8);
    EXPECT_NEAR(rmse, looRmse, 1e-7);

    // k-fold: every sample predicted once, by a model that did not see it
    // (so never exactly its fitted value).
    for (CabfacCrossval c : {CabfacCrossval::TenFold, CabfacCrossval::FiveFold, CabfacCrossval::TwoFold}) {
        const TarrayD p = cabfaccrossvalidate(d, m, c, true);
        for (int i = 1; i <= 12; ++i) {
            EXPECT_NE(p[i], MISSING);
            EXPECT_TRUE(std::isfinite(p[i]));
            EXPECT_NE(p[i], m.Yhatct[i]);
        }
    }

    // Constant observed or predicted values.
    TarrayD flat(13, 4.0);
    EXPECT_EQ(cabfacfitstats(flat, loo, 12, r2, rmse), "Zero variance on X");
    EXPECT_EQ(cabfacfitstats(d.env, flat, 12, r2, rmse), "Zero variance on Y");
}

TEST(CabfacCompute, FoldsTermsAndRefusals) {
    // 7 samples in 10 folds: three folds are empty.
    const int starts[11] = {1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 8};
    for (int f = 1; f <= 11; ++f) EXPECT_EQ(cabfacfoldstart(f, 7, 10), starts[f - 1]) << f;
    // 30 samples in 10 folds of 3.
    for (int f = 1; f <= 11; ++f) EXPECT_EQ(cabfacfoldstart(f, 30, 10), 3 * (f - 1) + 1);

    const int g[9] = {5, 9, 14, 20, 27, 35, 44, 54, 65};
    for (int k = 2; k <= 10; ++k) EXPECT_EQ(cabfacterms(k), g[k - 2]);
    TarrayDD f(2, 4);
    f[1][1] = 2;
    f[1][2] = 3;
    f[1][3] = 5;
    TarrayD t;
    cabfacexpand(f, 1, 3, t);
    const double expected[9] = {4, 9, 25, 6, 10, 15, 2, 3, 5};
    ASSERT_EQ(t.length(), 10u);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(t[i], expected[i - 1]);

    TarrayDD a = selection();
    a[3][4] = MISSING;
    EXPECT_THROW(cabfacprepare(a, 12, 6, true), StelkError);
    a = selection();
    for (int j = 2; j <= 6; ++j) a[5][j] = 0;
    EXPECT_THROW(cabfacprepare(a, 12, 6, true), StelkError);
    // Without the environmental column the first column is a species.
    const CabfacData all = cabfacprepare(selection(), 12, 6, false);
    EXPECT_EQ(all.N, 6);
    EXPECT_FALSE(all.hasenv);
}

TEST(CabfacFile, NumberFormats) {
    struct {
        double x;
        const char* text;
    } matrixcases[] = {{0, "0"},          {0.5, "0,5"},       {-1.25, "-1,25"},          {0.00001, "0,00001"},
                       {0.000001234, "1,234E-6"}, {1.0 / 3, "0,333333333333333"}, {123456789012345, "123456789012345"},
                       {1e15, "1E15"},    {-2.5e-7, "-2,5E-7"}};
    for (auto& c : matrixcases) EXPECT_EQ(formats::cabfacmatrixvalue(c.x, ','), c.text) << c.x;
    EXPECT_EQ(formats::cabfacmatrixvalue(0.75, '.'), "0.75");

    struct {
        double x;
        const char* text;
    } coefcases[] = {{1.5, " 1.50000000000000E+0000"},
                     {-0.00123, "-1.23000000000000E-0003"},
                     {0, " 0.00000000000000E+0000"},
                     {6.02214076e23, " 6.02214076000000E+0023"},
                     {HUGE_VAL, "                   +Inf"},
                     {-HUGE_VAL, "                   -Inf"},
                     {std::nan(""), "                    Nan"}};
    for (auto& c : coefcases) {
        EXPECT_EQ(formats::cabfaccoefficient(c.x), c.text) << c.x;
        EXPECT_EQ(formats::cabfaccoefficient(c.x).size(), 23u);
    }
}

TEST(CabfacFile, ReadsBackTheModel) {
    const CabfacData d = cabfacprepare(selection(), 12, 6, true);
    const CabfacEigen e = cabfacdecompose(d.abund, d.M, d.N, true);
    const CabfacModel m = cabfacmodel(d, e, 2, true);
    const std::vector<std::string> l = lines(formats::cabfactransfertext(cabfactransfer(d, e, m), ','));
    // 4 counts + 5 species + 12 samples + K + 6 coefficients
    ASSERT_EQ(l.size(), 28u);
    EXPECT_EQ(l[0], "5");
    EXPECT_EQ(l[1], "12");
    EXPECT_EQ(l[2], "5");
    EXPECT_EQ(l[3], "2");
    for (int i = 1; i <= 5; ++i) {
        const std::vector<double> v = values(l[static_cast<std::size_t>(3 + i)]);
        ASSERT_EQ(v.size(), 5u);
        for (int p = 1; p <= 5; ++p) EXPECT_NEAR(v[static_cast<std::size_t>(p - 1)], e.Fpca[i][p], 1e-14);
    }
    for (int j = 1; j <= 12; ++j) {
        const std::vector<double> v = values(l[static_cast<std::size_t>(8 + j)]);
        ASSERT_EQ(v.size(), 5u);
        for (int i = 1; i <= 5; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i - 1)], d.abund[j][i], 1e-14);
    }
    EXPECT_EQ(l[21], "6");
    for (int p = 1; p <= 6; ++p) {
        const std::string& c = l[static_cast<std::size_t>(21 + p)];
        EXPECT_EQ(c.size(), 23u);
        EXPECT_EQ(c.find(','), std::string::npos);
        EXPECT_NEAR(std::stod(c), m.b[p], 1e-13 * std::max(1.0, std::fabs(m.b[p])));
    }
    // The coefficients as read give R's fitted values from the loadings.
    for (int i = 1; i <= 12; ++i) {
        TarrayD t;
        cabfacexpand(m.F, i, 2, t);
        double y = std::stod(l[22]);
        for (int q = 1; q <= 5; ++q) y += std::stod(l[static_cast<std::size_t>(22 + q)]) * t[q];
        EXPECT_NEAR(y, fittedR[i - 1], 1e-8);
    }
}

namespace {

class CabfacWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // rows x cols block from column 4, row 3; names in row 2.
    void fill(int rows, int cols, const double* values) {
        TSheet& s = form->currentSheet();
        for (int j = 0; j < cols; ++j) {
            s.setCell(4 + j, 2, j == 0 ? std::string("temp") : std::string(1, static_cast<char>('a' + j - 1)));
            for (int i = 0; i < rows; ++i) s.setCell(4 + j, 3 + i, QString::number(values[i * cols + j], 'g', 17).toStdString());
        }
        s.selectRange(4, 3, 3 + cols, 2 + rows);
    }
    TcabfacForm* open(bool accepted, const QString& answer) {
        answerNext(accepted, answer);
        auto* w = openform<TcabfacForm>(form.get());
        w->execute();
        return w;
    }
    std::unique_ptr<TmainForm> form;
};

template <class Grid>
double cell(const Grid* g, int col, int row) {
    return gridcell(g, col, row).replace(',', '.').toDouble();
}

double num(const QLabel* l) { return QString(l->text()).replace(',', '.').toDouble(); }

}  // namespace

TEST_F(CabfacWindow, QuestionDecidesTheLayout) {
    fill(12, 6, &Xdata[0][0]);
    auto* w = open(false, QString());
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::YesNoCancel);
    EXPECT_EQ(dialogs().requests[0].text, "Does first column contain environmental data?");
    EXPECT_EQ(dialogs().requests[0].value, "No");  // the default button
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);

    // The default answer (No): every column a species, no transfer function.
    dialogs().clear();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Does first column contain environmental data?"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->hasenv());
    EXPECT_EQ(w->samples().N, 6);
    EXPECT_FALSE(w->saveButton->isEnabled());
    EXPECT_FALSE(w->TabControl1->isTabEnabled(5));
    EXPECT_FALSE(w->TabControl1->isTabEnabled(6));
    EXPECT_EQ(w->TabControl1->tabText(6), "Reconstruction");
    EXPECT_EQ(w->factorsSpin->value(), 4);
    EXPECT_EQ(w->scoresGrid->item(1, 0)->text(), "temp");

    // Yes: the transfer function and its tabs.
    dialogs().clear();
    answerNext(true, "Yes");
    w->execute();
    EXPECT_TRUE(w->hasenv());
    EXPECT_TRUE(w->TabControl1->isTabEnabled(5));
    EXPECT_EQ(w->samples().N, 5);
    EXPECT_EQ(w->scoresGrid->item(1, 0)->text(), "a");
    EXPECT_EQ(w->factorsSpin->maximum(), 5);
    EXPECT_EQ(w->model().b.length(), 16u);  // k = 4: 15 coefficients
    w->close();
}

TEST_F(CabfacWindow, TablesPlotsAndFactorCount) {
    fill(12, 6, &Xdata[0][0]);
    setLocaleDecimalSeparator('.');
    auto* w = open(true, "Yes");
    ASSERT_TRUE(w->isVisible());
    const QTableWidget* s = w->summaryGrid;
    ASSERT_EQ(s->rowCount(), 6);
    EXPECT_EQ(s->item(0, 2)->text(), "% variance");
    for (int p = 1; p <= 5; ++p) EXPECT_NEAR(cell(s, 1, p), lambdaR[p - 1], 1e-4 * lambdaR[p - 1]);
    // R: round(100 * lambda / 12, 2)
    EXPECT_EQ(s->item(1, 2)->text(), "66.69");
    EXPECT_EQ(s->item(5, 2)->text(), "0.07");
    EXPECT_EQ(w->pc1Combo->count(), 4);
    // Four factors need 15 coefficients, more than the 12 samples give.
    EXPECT_TRUE(dialogs().texts().contains(
        "The transfer function cannot be fitted: 4 factors need 15 coefficients, more than the 12 samples give. "
        "Choose fewer factors."))
        << dialogs().texts().join("|").toStdString();

    dialogs().clear();
    w->factorsSpin->setValue(2);
    EXPECT_EQ(s->rowCount(), 6);  // the summary does not change
    EXPECT_EQ(w->compoCombo->count(), 2);
    EXPECT_EQ(w->pc2Combo->currentIndex(), 1);
    EXPECT_EQ(w->factorsGrid->columnCount(), 3);
    EXPECT_EQ(gridcell(w->factorsGrid, 2, 0), "Factor 2");
    const TvirtualGrid* r = w->reconGrid;
    EXPECT_EQ(gridcell(r, 1, 0), "temp");
    EXPECT_EQ(gridcell(r, 3, 0), "Residual");
    for (int i = 1; i <= 12; ++i) {
        EXPECT_NEAR(cell(r, 2, i), fittedR[i - 1], 1e-3);
        EXPECT_NEAR(cell(r, 3, i), fittedR[i - 1] - Xdata[i - 1][0], 1e-3);  // reconstructed minus observed
    }
    EXPECT_NEAR(num(w->r2Label), fitR2, 1e-4);

    // Cross-validation changes the plot only, never the model.
    const TarrayD b = w->model().b;
    w->crossvalCombo->setCurrentIndex(1);
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(w->predictions()[i], looR[i - 1], 1e-7);
    EXPECT_NEAR(num(w->r2Label), looR2, 1e-4);
    EXPECT_NEAR(num(w->rmsepLabel), looRmse, 1e-3);
    EXPECT_EQ(w->model().b, b);
    EXPECT_NEAR(cell(r, 2, 1), fittedR[0], 1e-3);

    // The plots hold their objects.
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    ASSERT_NE(w->PaintBox2->grc(), nullptr);
    ASSERT_NE(w->PaintBox3->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Factor 1");
    EXPECT_EQ(w->PaintBox2->grc()->ylabeltext, "Score");
    EXPECT_EQ(w->PaintBox2->grc()->xscaleend, 6);
    EXPECT_EQ(w->PaintBox3->grc()->xlabeltext, "temp");
    EXPECT_EQ(w->PaintBox3->grc()->ylabeltext, "Reconstructed");
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    setLocaleDecimalSeparator(0);
    w->close();
}

// A transfer function that cannot be fitted (four factors need 15
// coefficients, more than the 12 samples give) leaves no fit on view: no
// R2 or RMSE, no reconstructed rows, also after a fit of fewer factors was
// shown.
TEST_F(CabfacWindow, RefusedFitLeavesNoFitResults) {
    fill(12, 6, &Xdata[0][0]);
    setLocaleDecimalSeparator('.');
    auto* w = open(true, "Yes");
    ASSERT_TRUE(w->isVisible());
    auto cleared = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(w->model().fitted);
        EXPECT_EQ(w->r2Label->text(), "-");
        EXPECT_EQ(w->rmsepLabel->text(), "-");
        EXPECT_EQ(w->reconGrid->rowCount(), 1);
    };
    EXPECT_EQ(w->factorsSpin->value(), 4);
    EXPECT_FALSE(dialogs().texts().isEmpty());
    cleared("opened at four factors");

    w->factorsSpin->setValue(2);
    EXPECT_TRUE(w->model().fitted);
    EXPECT_NEAR(num(w->r2Label), fitR2, 1e-4);
    EXPECT_EQ(w->reconGrid->rowCount(), 13);
    EXPECT_TRUE(w->saveButton->isEnabled());

    dialogs().clear();
    w->factorsSpin->setValue(4);
    EXPECT_FALSE(dialogs().texts().isEmpty());
    cleared("back at four factors");
    // Another cross-validation choice brings no fit back.
    w->crossvalCombo->setCurrentIndex(1);
    cleared("with leave-one-out");
    setLocaleDecimalSeparator(0);
    w->close();
}

// The reconstruction plot stands on a page the window does not open at:
// drawn when the page is opened, at the size it has there.
TEST_F(CabfacWindow, ReconstructionPlotIsDrawnWhenItsPageIsOpened) {
    fill(12, 6, &Xdata[0][0]);
    auto* w = open(true, "Yes");
    ASSERT_TRUE(w->isVisible());
    // Two factors: a transfer function the 12 samples can fit.
    w->factorsSpin->setValue(2);
    w->reconlabelsCheck->setChecked(true);
    ASSERT_FALSE(w->PaintBox3->isVisible());
    // The reconstructed rows' blue names over their symbols.
    EXPECT_EQ(stelk::test::inkedpixels(w->PaintBox3->bitmap(), false), 0);
    stelk::test::openpageof(w, w->PaintBox3);
    ASSERT_TRUE(w->PaintBox3->isVisible());
    EXPECT_EQ(w->PaintBox3->bitmap().size(), w->PaintBox3->size());
    EXPECT_GT(stelk::test::inkedpixels(w->PaintBox3->bitmap(), false), 0);
    w->close();
}

// The decomposition runs with the bar and Stop: stopped on a new
// selection, the window keeps its earlier selection and results.
TEST_F(CabfacWindow, StoppedNewSelectionKeepsTheEarlierResults) {
    fill(12, 6, &Xdata[0][0]);
    setLocaleDecimalSeparator('.');
    auto* w = open(true, "Yes");
    ASSERT_TRUE(w->isVisible());
    const double eigenvalue = cell(w->summaryGrid, 1, 1);
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    const int rows = w->data()->numrows;
    // Eight rows without the environmental column: another analysis.
    form->currentSheet().selectRange(5, 3, 9, 10);
    dialogs().clear();
    QTimer::singleShot(0, w, [w] { w->stopButton->click(); });
    answerNext(true, "No");
    w->execute();
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(dialogs().texts(), QStringList({"Does first column contain environmental data?"}));
    EXPECT_EQ(w->data()->numrows, rows);
    EXPECT_EQ(cell(w->summaryGrid, 1, 1), eigenvalue);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    // Not stopped, the new selection's analysis replaces them.
    answerNext(true, "No");
    w->execute();
    EXPECT_EQ(w->data()->numrows, 8);
    EXPECT_NE(cell(w->summaryGrid, 1, 1), eigenvalue);
    setLocaleDecimalSeparator(0);
    w->close();
}

// A new factor count's rotation runs with the bar and Stop: stopped, the
// window keeps the count before, its model and its tables.
TEST_F(CabfacWindow, StoppedFactorCountKeepsTheEarlierResults) {
    fill(12, 6, &Xdata[0][0]);
    auto* w = open(true, "Yes");
    ASSERT_TRUE(w->isVisible());
    const int count = w->factorsSpin->value();
    ASSERT_GT(count, 2);
    const TarrayD b = w->model().b;
    const int columns = w->factorsGrid->columnCount();
    QTimer::singleShot(0, w, [w] { w->stopButton->click(); });
    w->factorsSpin->setValue(2);
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->factorsSpin->value(), count);
    EXPECT_EQ(w->model().b, b);
    EXPECT_EQ(w->factorsGrid->columnCount(), columns);
    EXPECT_EQ(w->compoCombo->count(), count);
    // Not stopped, the new count's results replace them.
    w->factorsSpin->setValue(2);
    EXPECT_EQ(w->factorsGrid->columnCount(), 3);
    EXPECT_EQ(w->compoCombo->count(), 2);
    EXPECT_NE(w->model().b.length(), b.length());
    w->close();
}

// Stop while a large selection's decomposition reports its progress (the
// bar moved off zero): the window keeps its earlier selection and results.
TEST_F(CabfacWindow, StopDuringTheDecompositionKeepsTheEarlierResults) {
    fill(12, 6, &Xdata[0][0]);
    auto* w = open(true, "No");
    ASSERT_TRUE(w->isVisible());
    const QString eigenvalue = gridcell(w->summaryGrid, 1, 1);
    const int rows = w->data()->numrows;
    TSheet& s = form->currentSheet();
    const int M = 6000, N = 30;
    s.beginUpdate();
    s.setSize(std::max(s.colCount(), 21 + N), std::max(s.rowCount(), 4 + M));
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < M; ++i)
            s.setCell(20 + j, 3 + i, std::to_string(1 + (i * 37 + j * 11) % 23 + (i % (j + 2)) * 0.5));
    s.endUpdate();
    s.selectRange(20, 3, 19 + N, 2 + M);
    stelk::test::StopWhenTheBarMoves stop(w);
    answerNext(true, "No");
    w->execute();
    stop.end();
    ASSERT_EQ(stop.shown.size(), 1u);
    EXPECT_LT(stop.shown.front(), 100);
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->data()->numrows, rows);
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), eigenvalue);
    w->close();
}

// The scatter plot's row symbols and labels, made with the analysis for
// the factors and labels the plot opens with, are those the plot makes
// itself: the same objects in the same order, with labels shown and
// hidden.
TEST_F(CabfacWindow, ScatterPlotMadeWithTheAnalysisIsThePlotsOwn) {
    fill(12, 6, &Xdata[0][0]);
    auto* w = openform<TcabfacForm>(form.get());
    auto objects = [w] {
        std::vector<std::tuple<int, double, double, QString, bool, int>> out;
        for (const grobject& o : w->PaintBox1->grc()->grobjects)
            out.emplace_back(static_cast<int>(o.otyp), o.x1, o.y1, o.text, o.visible, o.tag);
        return out;
    };
    for (const bool labels : {false, true}) {
        w->labelsCheck->setChecked(labels);
        answerNext(true, "Yes");
        w->execute();
        ASSERT_TRUE(w->isVisible());
        const auto made = objects();
        ASSERT_EQ(made.size(), 24u);
        w->columnsplot1();
        EXPECT_EQ(objects(), made) << (labels ? "labels shown" : "labels hidden");
    }
    // On other factors the plot makes its own.
    w->pc2Combo->setCurrentIndex(2);
    const auto other = objects();
    w->columnsplot1();
    EXPECT_EQ(objects(), other);
    w->close();
}

TEST_F(CabfacWindow, ConstantEnvironmentAndSmallSpeciesCount) {
    double flat[12 * 4];
    for (int i = 0; i < 12; ++i) {
        flat[i * 4] = 7;
        for (int j = 1; j < 4; ++j) flat[i * 4 + j] = Xdata[i][j];
    }
    fill(12, 4, flat);
    auto* w = open(true, "Yes");
    // Three species: the count starts at 3 and cannot exceed 3. On three
    // factors of three species the squared loadings of every sample sum to
    // 1, the intercept's column: the transfer function cannot be fitted,
    // so there is no fit whose statistics could be judged.
    EXPECT_EQ(w->factorsSpin->value(), 3);
    EXPECT_EQ(w->factorsSpin->maximum(), 3);
    EXPECT_FALSE(w->model().fitted);
    EXPECT_FALSE(dialogs().texts().isEmpty());
    EXPECT_FALSE(dialogs().texts().contains("Zero variance on X"));
    // On two factors the fit stands, and its constant environment is named.
    dialogs().clear();
    w->factorsSpin->setValue(2);
    EXPECT_TRUE(w->model().fitted);
    EXPECT_TRUE(dialogs().texts().contains("Zero variance on X"));
    dialogs().clear();
    w->reconlabelsCheck->setChecked(true);
    EXPECT_EQ(dialogs().texts(), QStringList({"Zero variance on X"}));
    w->close();
}

TEST_F(CabfacWindow, SavesTheTransferFunctionSafely) {
    fill(12, 6, &Xdata[0][0]);
    auto* w = open(true, "Yes");
    w->factorsSpin->setValue(2);
    QTemporaryDir dir;
    const QString name = dir.filePath("model.txt");

    dialogs().clear();
    answerNext(true, name);
    w->saveButton->click();
    EXPECT_TRUE(dialogs().texts() == QStringList({QString()})) << dialogs().texts().join("|").toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    f.close();
    EXPECT_EQ(saved.toStdString(), formats::cabfactransfertext(cabfactransfer(w->samples(), w->decomposition(), w->model()), localeDecimalSeparator()));
    EXPECT_EQ(lines(saved.toStdString()).size(), 28u);

    // After a cross-validation the file is the same.
    w->crossvalCombo->setCurrentIndex(2);
    answerNext(true, name);
    w->saveButton->click();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), saved);
    f.close();

    // Cancelled: nothing; an impossible place: a message saying why.
    dialogs().clear();
    answerNext(false);
    w->saveButton->click();
    EXPECT_EQ(dialogs().requests.size(), 1u);
    dialogs().clear();
    answerNext(true, dir.filePath("missing/folder/model.txt"));
    w->saveButton->click();
    ASSERT_EQ(dialogs().requests.size(), 2u);
    EXPECT_TRUE(dialogs().requests[1].text.startsWith("Cannot create file")) << dialogs().requests[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/model.txt")));
    w->close();
}
