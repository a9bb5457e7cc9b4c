// Principal coordinates: double centring, the decomposition against R's
// cmdscale, and the window with the shared ordination frame (selection
// checks, axis lists, eigenvalue scale, layers, Copy, the index list with
// the mixed-distance dialog).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/ordination/pcoUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/distanceindex.h"
#include "forms/mixeddistForm.h"
#include "forms/virtualGrid.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/distances.h"
#include "numlib/ordination.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// 8 rows x 4 columns, shared with the PCA tests (R: X <- matrix(c(...), ncol=4, byrow=TRUE)).
const double Xdata[8][4] = {{2.1, 5.3, 0.4, 7.7}, {3.4, 4.1, 1.9, 6.2}, {1.9, 6.8, 0.8, 8.1}, {5.6, 2.2, 3.1, 4.4},
                            {4.4, 3.9, 2.6, 5.0}, {3.3, 5.0, 1.2, 6.9}, {6.1, 1.8, 3.9, 3.1}, {2.8, 4.6, 1.1, 7.4}};

TarrayDD xmatrix() {
    TarrayDD m(9, 5);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) m[i + 1][j + 1] = Xdata[i][j];
    return m;
}

// R: cmdscale(dist(X), k=3, eig=TRUE)
const double euclidEig[4] = {65.8679474773975, 1.58247787780136, 0.262359326618787, 0.150965318182235};
const double euclidPoints[8][2] = {{-2.858710009868476, 0.471265047154984}, {-0.139724626902186, 0.146098924288433},
                                   {-3.805755652009762, -0.767076001339935}, {3.445739307406563, 0.331060314089272},
                                   {1.427124117135115, -0.520667440372058}, {-1.330365708608316, -0.028404831964511},
                                   {4.962019559000996, -0.204418722926671}, {-1.700326986153936, 0.572142711070484}};

double cellvalue(const QTableWidget* g, int col, int row) {
    QString t = g->item(row, col) ? g->item(row, col)->text() : QString();
    t.replace(',', '.');
    return t.toDouble();
}

// The score table is a virtual grid.
double cellvalue(const TvirtualGrid* g, int col, int row) { return g->cell(col, row).replace(',', '.').toDouble(); }

}  // namespace

TEST(OrdinationTransform, DoubleCentresAgainstR) {
    TarrayDD a(4, 4);
    const double A[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = A[i][j];
    transform(a);
    // R: J <- diag(3) - 1/3; J %*% A %*% J
    const double expected[3][3] = {{1.0 / 9, 1.0 / 9, -2.0 / 9}, {1.0 / 9, 1.0 / 9, -2.0 / 9}, {-2.0 / 9, -2.0 / 9, 4.0 / 9}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i + 1][j + 1], expected[i][j], 1e-14);
    TarrayDD notsquare(3, 4);
    EXPECT_THROW(transform(notsquare), TarrayBoundsError);
}

TEST(OrdinationPco, EuclideanMatchesCmdscale) {
    TarrayDD dist;
    int err = 0;
    euclideandist(xmatrix(), dist, 8, 4, err);
    ASSERT_EQ(err, 0);
    PcoResult r;
    ASSERT_TRUE(computePco(dist, 8, 4, 2, r));
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], euclidEig[k - 1], 1e-9 * euclidEig[0]);
    for (int k = 5; k <= 8; ++k) EXPECT_NEAR(r.d[k], 0, 1e-9);
    EXPECT_EQ(r.K, 4);
    EXPECT_EQ(r.P, 4);
    // Coordinates are the eigenvectors times sqrt(eigenvalue), up to the sign of each axis.
    for (int k = 1; k <= 2; ++k) {
        const double sign = r.v[1][k] * euclidPoints[0][k - 1] < 0 ? -1 : 1;
        for (int i = 1; i <= 8; ++i)
            EXPECT_NEAR(sign * r.v[i][k] * std::sqrt(r.d[k]), euclidPoints[i - 1][k - 1], 1e-8) << i << "," << k;
    }
}

TEST(OrdinationPco, NonEuclideanIndexGivesNegativeEigenvalues) {
    TarrayDD dist;
    braycurtisdist(xmatrix(), dist, 8, 4);
    // R: as.matrix(vegdist(X, "bray"))[1:3, 1:3]
    EXPECT_NEAR(dist[1][2], 0.176848874598071, 1e-14);
    EXPECT_NEAR(dist[2][3], 0.216867469879518, 1e-14);
    PcoResult r;
    // R: cmdscale(vegdist(X, "bray"), k=2, eig=TRUE)$eig
    ASSERT_TRUE(computePco(dist, 8, 4, 2, r));
    const double eig2[8] = {0.257988401177103,     4.95042182374070e-03,  8.64713843039793e-04,
                            8.83938648816307e-05,  -7.80625564189563e-18, -7.38393511213803e-06,
                            -6.78257110557935e-04, -3.06430900006125e-03};
    for (int k = 1; k <= 8; ++k) EXPECT_NEAR(r.d[k], eig2[k - 1], 1e-12) << k;
    // c = 1 is PCoA of the square roots of the distances.
    // R: cmdscale(sqrt(vegdist(X, "bray")), k=2, eig=TRUE)$eig
    ASSERT_TRUE(computePco(dist, 8, 4, 1, r));
    const double eig1[4] = {0.511507673865197, 0.125367612340630, 0.0609969012765040, 0.0395243409814630};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], eig1[k - 1], 1e-12) << k;
    EXPECT_EQ(pcoexponent(0), 1);
    EXPECT_EQ(pcoexponent(3), 6);
}

TEST(OrdinationPco, DegenerateMatrices) {
    // Two objects: one axis; the second eigenvalue is zero.
    TarrayDD two(3, 3, 0.0);
    two[1][2] = two[2][1] = 3;
    PcoResult r;
    ASSERT_TRUE(computePco(two, 2, 5, 2, r));
    EXPECT_NEAR(r.d[1], 4.5, 1e-12);
    EXPECT_EQ(r.K, 2);
    EXPECT_EQ(r.P, 1);
    // All distances zero: nothing to show.
    TarrayDD zero(4, 4, 0.0);
    EXPECT_FALSE(computePco(zero, 3, 3, 2, r));
}

namespace {

class PcoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setMixedDialogHook({}); }
    // rows x cols block from column 4, row 3; names in row 2.
    void fill(int rows, int cols, const double* values, const std::vector<std::string>& types = {}) {
        TSheet& s = form->currentSheet();
        for (int j = 0; j < cols; ++j) {
            s.setCell(4 + j, 2, std::string(1, static_cast<char>('a' + j)));
            if (!types.empty()) s.setCell(4 + j, 1, types[static_cast<std::size_t>(j)]);
            for (int i = 0; i < rows; ++i) s.setCell(4 + j, 3 + i, QString::number(values[i * cols + j]).toStdString());
        }
        s.selectRange(4, 3, 3 + cols, 2 + rows);
    }
    TpcoForm* open() {
        auto* w = openform<TpcoForm>(form.get());
        w->execute();
        stelk::test::waitidle(w);
        return w;
    }
    std::unique_ptr<TmainForm> form;
};

int count(const grcontext* g, otype kind, bool onlyvisible = false) {
    int n = 0;
    if (g)
        for (const grobject& o : g->grobjects)
            if (o.otyp == kind && (!onlyvisible || o.visible)) ++n;
    return n;
}

}  // namespace

TEST_F(PcoWindow, RefusesSmallSelectionsAndKeepsItsOptions) {
    const double one[4] = {1, 2, 3, 4};
    fill(1, 4, one);
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);

    w->exponentCombo->setCurrentIndex(0);
    dialogs().clear();
    fill(8, 4, &Xdata[0][0]);
    EXPECT_EQ(openform<TpcoForm>(form.get()), w);
    w->execute();
    stelk::test::waitidle(w);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->exponentCombo->currentText(), "c=1");
    EXPECT_EQ(w->corrCombo->count(), 25);
    EXPECT_EQ(w->corrCombo->itemText(24), "User-supplied distance");

    // A refused selection later keeps the data the results came from.
    fill(1, 4, one);
    dialogs().clear();
    w->execute();
    stelk::test::waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    ASSERT_NE(w->data(), nullptr);
    EXPECT_EQ(w->data()->numrows, 8);
    w->close();
}

TEST_F(PcoWindow, TablesAxesAndEigenvalueScale) {
    fill(8, 4, &Xdata[0][0]);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QTableWidget* s = w->summaryGrid;
    ASSERT_EQ(s->rowCount(), 5);
    EXPECT_EQ(s->item(0, 0)->text(), "Axis");
    EXPECT_EQ(s->item(0, 2)->text(), "Percent");
    double S = 0;
    for (double e : euclidEig) S += e;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(cellvalue(s, 1, k), euclidEig[k - 1], 1e-4 * euclidEig[k - 1]);
        EXPECT_NEAR(cellvalue(s, 2, k), 100 * euclidEig[k - 1] / S, 1e-4 * 100 * euclidEig[k - 1] / S);
    }
    EXPECT_EQ(w->pc1Combo->count(), 4);
    EXPECT_EQ(w->pc1Combo->itemText(3), "Coord 4");
    EXPECT_EQ(w->pc2Combo->currentIndex(), 1);
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Coordinate 1");
    EXPECT_EQ(g->ylabeltext, "Coordinate 2");
    EXPECT_TRUE(g->centerAx);
    EXPECT_FALSE(g->frame);

    // Unscaled scores are unit eigenvectors; scaled they are R's coordinates.
    const TvirtualGrid* t = w->scoreGrid;
    ASSERT_EQ(t->columnCount(), 5);
    EXPECT_EQ(t->cell(1, 0), "Coord 1");
    double ss = 0;
    for (int i = 1; i <= 8; ++i) ss += std::pow(cellvalue(t, 1, i), 2);
    EXPECT_NEAR(ss, 1, 1e-3);
    w->scaleCheck->setChecked(true);
    const double sign = cellvalue(t, 1, 1) * euclidPoints[0][0] < 0 ? -1 : 1;
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(sign * cellvalue(t, 1, i), euclidPoints[i - 1][0], 1e-4);

    // Row labels only switch the names' visibility.
    const int texts = count(w->PaintBox1->grc(), otype::Txt);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Txt, true), 0);
    w->labelsCheck->setChecked(true);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Txt), texts);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Txt, true), 8);
    // The spanning tree joins the 8 rows with 7 lines.
    w->mstCheck->setChecked(true);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Line), 7);

    // The axis lists only re-plot.
    w->pc1Combo->setCurrentIndex(2);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Coordinate 3");

    // Copy by tab: the summary grid as text, nothing from a tab without output.
    QApplication::clipboard()->setText("unchanged");
    w->TabControl1->setCurrentIndex(0);
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Axis\tEigenvalue\tPercent\r\n"));
    w->close();
}

TEST_F(PcoWindow, TwoRowsGiveOneAxis) {
    const double two[6] = {1, 2, 3, 4, 6, 8};
    fill(2, 3, two);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->pc1Combo->count(), 1);
    EXPECT_EQ(w->pc2Combo->currentIndex(), 0);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Coordinate 1");
    w->close();
}

TEST_F(PcoWindow, UserMatricesAndMixedDistances) {
    fill(8, 4, &Xdata[0][0], {"-", "-", "Binary", "Ordinal"});
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty());

    // A user-supplied matrix needs as many columns as rows.
    w->corrCombo->setCurrentIndex(24);
    const double before = w->results().d[1];
    w->recomputeButton->click();
    stelk::test::waitidle(w);
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().texts()[0].contains("square"));
    EXPECT_EQ(w->results().d[1], before);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->recomputeButton->isEnabled());

    // Mixed asks its dialog each time; the types present decide which lists are enabled.
    dialogs().clear();
    int asked = 0;
    setMixedDialogHook([&](TmixeddistForm& d) {
        ++asked;
        EXPECT_EQ(d.numcont, 2);
        EXPECT_EQ(d.numbin, 1);
        EXPECT_EQ(d.numord, 1);
        EXPECT_FALSE(d.nominalCombo->isEnabled());
        d.contCombo->setCurrentIndex(2);  // Bray-Curtis
    });
    w->corrCombo->setCurrentIndex(22);
    w->recomputeButton->click();
    stelk::test::waitidle(w);
    w->recomputeButton->click();
    stelk::test::waitidle(w);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // The matrix is the column-weighted mean of the per-type distances.
    TarrayDD data = xmatrix(), sub(9, 3), bray, jac, gow;
    for (int i = 1; i <= 8; ++i) {
        sub[i][1] = data[i][1];
        sub[i][2] = data[i][2];
    }
    braycurtisdist(sub, bray, 8, 2);
    TarrayDD c3(9, 2), c4(9, 2);
    for (int i = 1; i <= 8; ++i) {
        c3[i][1] = data[i][3];
        c4[i][1] = data[i][4];
    }
    jaccarddist(c3, jac, 8, 1);
    int err = 0;
    gowerdist(c4, gow, 8, 1, err, true);
    EXPECT_NEAR(w->distances()[1][2], (2 * bray[1][2] + jac[1][2] + gow[1][2]) / 4, 1e-12);
    w->close();
}

TEST(OrdinationFrame, BusyStateTabsAndCopy) {
    dialogs().clear();
    TordinationForm w(nullptr, "Frame", "pco.html", QSize(640, 480));
    QTableWidget* grid = w.addgridtab("Grid", "gridName");
    TreportView* quiet = w.addreporttab("Statistics", "statsText", false);
    QVBoxLayout* panel = nullptr;
    grpaintbox* box = w.addgraphtab("Plot", QSize(480, 414), "PaintBox1", &panel);
    QPushButton* settings = w.addgraphsettings(panel, box, "graphsetButton");
    w.useAniIndicator();
    auto* compute = new QPushButton("Compute", &w);
    EXPECT_EQ(w.TabControl1->count(), 3);
    EXPECT_EQ(w.findChild<QTableWidget*>("gridName"), grid);

    {
        TordinationForm::BusyState busy(w, compute);
        EXPECT_TRUE(w.processing);
        EXPECT_TRUE(w.closeButton->isEnabled());
        EXPECT_FALSE(compute->isEnabled());
        EXPECT_FALSE(w.AniIndicator1->isHidden());
        // The busy state of a loop that does not listen for a stop offers none.
        EXPECT_FALSE(w.stopButton->isVisibleTo(&w));
    }
    EXPECT_FALSE(w.processing);
    EXPECT_TRUE(w.closeButton->isEnabled());
    EXPECT_TRUE(compute->isEnabled());
    EXPECT_TRUE(w.AniIndicator1->isHidden());
    // An exception leaving the computation undoes the busy state too.
    try {
        TordinationForm::BusyState busy(w, compute);
        throw StelkError("stop");
    } catch (const StelkError&) {
    }
    EXPECT_FALSE(w.processing);
    EXPECT_TRUE(compute->isEnabled());

    // A report tab that is not copied leaves the clipboard alone; a grid tab copies its text.
    quiet->setReport("<b>x</b>");
    QApplication::clipboard()->setText("unchanged");
    w.TabControl1->setCurrentIndex(1);
    w.copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "unchanged");
    setgridsize(grid, 2, 1);
    setgridcell(grid, 0, 0, "A");
    setgridcell(grid, 1, 0, "B");
    w.TabControl1->setCurrentIndex(0);
    w.copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "A\tB\r\n");
    // Graph settings before the graph exists do nothing.
    settings->click();
    EXPECT_EQ(box->grc(), nullptr);
    EXPECT_TRUE(dialogs().requests.empty());
}
