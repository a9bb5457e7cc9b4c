// Correspondence analysis and detrended correspondence analysis: the
// decompositions against R's vegan (cca, decorana), the engine's pieces, and
// both windows driven on a small sheet.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "analyses/ordination/correspondUnit.h"
#include "analyses/ordination/detrendUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "forms/virtualGrid.h"
#include "support/waitidle.h"
#include "support/largetable.h"
#include "support/pageopen.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// R: X <- matrix(c(10,4,0,2,1, 3,8,5,0,2, 0,2,9,6,1, 1,0,3,8,7, 2,1,0,4,9, 6,5,2,1,0), nrow=6, byrow=TRUE)
const double Xdata[6][5] = {{10, 4, 0, 2, 1}, {3, 8, 5, 0, 2}, {0, 2, 9, 6, 1},
                            {1, 0, 3, 8, 7},  {2, 1, 0, 4, 9}, {6, 5, 2, 1, 0}};

TarrayDD table(bool transposed = false) {
    TarrayDD a(transposed ? 6 : 7, transposed ? 7 : 6);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) (transposed ? a[j + 1][i + 1] : a[i + 1][j + 1]) = Xdata[i][j];
    return a;
}

// R: ca <- cca(X); ca$CA$eig
const double caEig[4] = {0.44684978927046165, 0.27882396985981189, 0.08751541481132222, 0.00259158623454697};
// R: ca$CA$u[, 1:2] (standard row coordinates)
const double caU[6][2] = {{-1.155737373111291, 0.966655517863850},  {-0.725829159951216, -0.694786262027172},
                          {0.559535035570257, -1.659660611092046},  {1.208262957525285, 0.262757278114882},
                          {1.020298125359829, 1.287547638544084},   {-1.188638329784891, 0.025267815112311}};
// R: ca$CA$v[, 1:2] (standard column coordinates)
const double caV[5][2] = {{-1.197978446025127, 0.9100291046343078}, {-1.064628455831536, -0.3406102934103713},
                          {0.208975934631077, -1.7514762567983859}, {0.969123456537540, -0.0673775688246404},
                          {1.166297979195235, 1.0742271695369714}};

// Same sign of the axis as the reference (the decomposition's sign is free).
double axissign(double ours, double reference) { return (ours < 0) == (reference < 0) ? 1 : -1; }

}  // namespace

TEST(OrdinationCa, EigenvaluesAndScoresMatchVegan) {
    for (bool transposed : {false, true}) {
        SCOPED_TRACE(transposed ? "transposed" : "as is");
        CorrespondResult r;
        const int M = transposed ? 5 : 6, N = transposed ? 6 : 5;
        ASSERT_EQ(computeCorrespondence(table(transposed), M, N, r), CorrespondStatus::ok);
        EXPECT_EQ(r.it, 5);
        double total = 0;
        for (int k = 1; k <= 4; ++k) {
            EXPECT_NEAR(r.Dalpha[k] * r.Dalpha[k], caEig[k - 1], 1e-12);
            total += caEig[k - 1];
        }
        EXPECT_NEAR(r.T, total, 1e-12);
        for (int k = 1; k <= 2; ++k) {
            const double sd = std::sqrt(caEig[k - 1]);
            // Rows of X: principal = sd * u, standard = u; columns likewise with v.
            const TarrayDD& rows = transposed ? r.G : r.F;
            const TarrayDD& cols = transposed ? r.F : r.G;
            const double s = axissign(rows[1][k], caU[0][k - 1]);
            for (int i = 1; i <= 6; ++i) EXPECT_NEAR(s * rows[i][k], sd * caU[i - 1][k - 1], 1e-10);
            for (int j = 1; j <= 5; ++j) EXPECT_NEAR(s * cols[j][k], sd * caV[j - 1][k - 1], 1e-10);
        }
        // Row principal scaling: rows principal, columns standard; and back.
        const double s = axissign(r.F[1][1], transposed ? caV[0][0] : caU[0][0]);
        if (!transposed) {
            EXPECT_NEAR(s * correspondrowscore(r, 0, 2, 1), std::sqrt(caEig[0]) * caU[1][0], 1e-10);
            EXPECT_NEAR(s * correspondcolscore(r, 0, 3, 1), caV[2][0], 1e-10);
            EXPECT_NEAR(s * correspondrowscore(r, 1, 2, 1), caU[1][0], 1e-10);
            EXPECT_NEAR(s * correspondcolscore(r, 1, 3, 1), std::sqrt(caEig[0]) * caV[2][0], 1e-10);
        }
    }
}

TEST(OrdinationCa, RefusedTables) {
    struct Case {
        std::vector<double> values;  // 3 x 3, row by row
        CorrespondStatus status;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, CorrespondStatus::allzero},
        {{1, 2, 3, 0, 0, 0, 4, 5, 6}, CorrespondStatus::zerorow},
        {{1, 0, 3, 2, 0, 1, 4, 0, 6}, CorrespondStatus::zerocolumn},
        {{1, 2, 3, 2, -1, 1, 4, 5, 6}, CorrespondStatus::negative},
        // The product of its margins: nothing beyond the trivial dimension.
        {{1, 2, 4, 2, 4, 8, 3, 6, 12}, CorrespondStatus::noinertia},
    };
    for (const Case& c : cases) {
        TarrayDD a(4, 4);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = c.values[static_cast<std::size_t>(i * 3 + j)];
        CorrespondResult r;
        EXPECT_EQ(computeCorrespondence(a, 3, 3, r), c.status);
    }
    EXPECT_EQ(correspondmessage(CorrespondStatus::allzero), "Matrix is all zero");
    EXPECT_EQ(correspondmessage(CorrespondStatus::zerorow), "Matrix contains all-zero rows");
    EXPECT_EQ(correspondmessage(CorrespondStatus::zerocolumn), "Matrix contains all-zero columns");
}

TEST(OrdinationCa, RelayIndexAndColumnOrder) {
    CorrespondResult r;
    ASSERT_EQ(computeCorrespondence(table(), 6, 5, r), CorrespondStatus::ok);
    int lo = 1, hi = 1;
    for (int i = 2; i <= 6; ++i) {
        if (r.F[i][1] < r.F[lo][1]) lo = i;
        if (r.F[i][1] > r.F[hi][1]) hi = i;
    }
    struct Case {
        bool invert, log;
        double atlo, athi;
    } cases[] = {{false, false, 1, 100}, {true, false, 100, 1}, {false, true, 0, 2}, {true, true, 2, 0}};
    for (const Case& c : cases)
        for (int scaling : {0, 1}) {
            const TarrayD s = relayindex(r, scaling, c.invert, c.log);
            EXPECT_NEAR(s[lo], c.atlo, 1e-12);
            EXPECT_NEAR(s[hi], c.athi, 1e-12);
        }
    const TarrayD order = relayorder(r, 0);
    for (int p = 2; p <= 5; ++p)
        EXPECT_LE(r.G[static_cast<int>(order[p - 1])][1], r.G[static_cast<int>(order[p])][1]);
}

// ---- Detrended correspondence analysis ------------------------------------------

namespace {

TarrayDD speciesbysample() {
    TarrayDD d(6, 7);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) d[j + 1][i + 1] = Xdata[i][j];
    return d;
}

}  // namespace

TEST(OrdinationDca, WithoutDetrendingGivesCaEigenvalues) {
    DcaOptions o;
    o.detrending = false;
    const DcaResult r = computeDetrended(speciesbysample(), 5, 6, o);
    ASSERT_FALSE(r.overflow);
    ASSERT_EQ(r.failedaxis, 0);
    // R: decorana(X, ira=1)$evals  (the same as cca(X)$CA$eig)
    const double ra[4] = {0.44684978927046004, 0.27882396985981311, 0.08751541481132234, 0.00259158623200439};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.eig[k], ra[k - 1], 1e-8) << k;
}

TEST(OrdinationDca, DetrendedAxesMatchDecorana) {
    const DcaResult r = computeDetrended(speciesbysample(), 5, 6, DcaOptions());
    ASSERT_EQ(r.failedaxis, 0);
    EXPECT_EQ(r.segments, 26);
    // R: decorana(X)$evals.decorana
    const double ev[4] = {0.44684978927046004, 0.03739766997103892, 0.00966581689961009, 0.00034320660330251};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.eig[k], ev[k - 1], 1e-8) << k;
    // R: decorana(X)$rproj[, 1:2]
    const double rproj[6][2] = {{1.71151243082704, 0.153943315563537}, {1.42962777183549, 0.861983495773291},
                                {0.510245869539257, 1.46814613878931}, {0, 0.575942442810879},
                                {0.120844335381883, 0},                {1.75233091365964, 0.575489419027890}};
    // R: decorana(X)$cproj[, 1:2]
    const double cproj[5][2] = {{2.170277408268988, -0.234609737922800}, {2.044972127391794, 0.840785566349039},
                                {0.737001846472337, 2.102738038369203},  {-0.187895988282647, 1.055106385443662},
                                {-0.411159291632118, -0.510221292475343}};
    for (int k = 1; k <= 2; ++k) {
        for (int i = 1; i <= 6; ++i) {
            EXPECT_NEAR(r.rowscore[i][k], rproj[i - 1][k - 1], 1e-6) << i << "," << k;
            EXPECT_EQ((k == 1 ? r.ix1 : r.ix2)[i], static_cast<int>(100 * r.rowscore[i][k]));
        }
        for (int j = 1; j <= 5; ++j) EXPECT_NEAR(r.colscore[j][k], cproj[j - 1][k - 1], 1e-6) << j << "," << k;
    }
}

TEST(OrdinationDca, EnginePieces) {
    // A sample (row 2) without positive values is dropped; the others keep their rows.
    TarrayDD d(4, 5);
    const double v[3][4] = {{1, 0, 2, 0}, {0, -1, 3, 4}, {5, 0, 0, 0}};  // [species][sample]
    for (int m = 0; m < 3; ++m)
        for (int j = 0; j < 4; ++j) d[m + 1][j + 1] = v[m][j];
    DcaSparse sp;
    ASSERT_TRUE(QUIKIN(d, 3, 4, 1000000, sp));
    EXPECT_EQ(sp.MM, 3);
    EXPECT_EQ(sp.N, 3);
    EXPECT_EQ(sp.INFLAG[1], 1);
    EXPECT_EQ(sp.INFLAG[2], 3);
    EXPECT_EQ(sp.INFLAG[3], 4);
    // Sample 3 (row 3) holds species 1 and 2 in ascending order.
    EXPECT_EQ(sp.IEND[2] - sp.IX4[2], 1);
    EXPECT_EQ(sp.IDAT[sp.IX4[2]], 1);
    EXPECT_DOUBLE_EQ(sp.QIDAT[sp.IX4[2] + 1], 3);
    EXPECT_FALSE(QUIKIN(d, 3, 4, 4, sp));  // five positive values, room for four
    EXPECT_EQ(sp.count, 5);

    // Segments 3 .. MK - 2, the highest score in the last one.
    TarrayD x(11);
    for (int i = 1; i <= 10; ++i) x[i] = 0.37 * i * i;
    TarrayI ix(11);
    CUTUP(x, ix, 10, 30);
    EXPECT_EQ(ix[1], 3);
    EXPECT_EQ(ix[10], 28);
    for (int i = 2; i <= 10; ++i) EXPECT_GE(ix[i], ix[i - 1]);

    // Smoothing stops after three clean passes; a zero at position 2 keeps it going.
    TarrayD z(21);
    for (int k = 1; k <= 20; ++k) z[k] = k % 2 ? 1 : 3;
    TarrayD once = z;
    auto pass = [](TarrayD& a, int n) {
        const TarrayD old = a;
        a[1] = 0.75 * old[1] + 0.25 * old[2];
        for (int k = 2; k < n; ++k) a[k] = 0.25 * old[k - 1] + 0.5 * old[k] + 0.25 * old[k + 1];
        a[n] = 0.25 * old[n - 1] + 0.75 * old[n];
    };
    for (int p = 0; p < 3; ++p) pass(once, 20);
    SMOOTH(z, 20);
    for (int k = 1; k <= 20; ++k) EXPECT_DOUBLE_EQ(z[k], once[k]);
    TarrayD w(21), w3(21);
    for (int k = 1; k <= 20; ++k) w[k] = k == 2 ? 0 : 1 + k;
    w3 = w;
    for (int p = 0; p < 3; ++p) pass(w3, 20);
    SMOOTH(w, 20);
    bool differs = false;
    for (int k = 1; k <= 20; ++k) differs = differs || std::fabs(w[k] - w3[k]) > 1e-12;
    EXPECT_TRUE(differs);  // a fourth pass ran
}

TEST(OrdinationDca, EverySegmentCountTheBoxAcceptsIsUsed) {
    // Detrending by segments (Hill & Gauch 1980) works for any count: the
    // box's whole range is used as given, and counts that the old limits of
    // 10 and 46 would have merged give axes of their own.
    for (auto [box, used] : {std::pair{2, 2}, {5, 5}, {26, 26}, {60, 60}, {99, 99}, {0, 26}}) {
        DcaOptions o;
        o.segments = box;
        const DcaResult r = computeDetrended(speciesbysample(), 5, 6, o);
        EXPECT_EQ(r.segments, used);
        // The first axis is never detrended.
        EXPECT_NEAR(r.eig[1], 0.44684978927046004, 1e-8) << box;
        // Six samples fill a few segments well; many segments leave each
        // sample alone in its neighbourhood, where detrending may take all.
        if (box <= 26) {
            EXPECT_EQ(r.failedaxis, 0) << box;
        }
    }
    auto axis2 = [](int segments) {
        DcaOptions o;
        o.segments = segments;
        return computeDetrended(speciesbysample(), 5, 6, o).eig[2];
    };
    EXPECT_GT(std::fabs(axis2(3) - axis2(10)), 1e-6);
    EXPECT_GT(std::fabs(axis2(5) - axis2(10)), 1e-6);
}

// An axis that extracts a table split into blocks without shared species
// has eigenvalue 1 and is scaled, not rescaled: its longer end lies at 1.
TEST(OrdinationDca, DisjointBlocksAreNotRescaled) {
    TarrayDD d(5, 5);  // species x samples: samples 1,2 hold species 1,2; samples 3,4 species 3,4
    const double v[4][4] = {{3, 1, 0, 0}, {1, 4, 0, 0}, {0, 0, 2, 5}, {0, 0, 6, 1}};
    for (int m = 0; m < 4; ++m)
        for (int j = 0; j < 4; ++j) d[m + 1][j + 1] = v[m][j];
    const DcaResult r = computeDetrended(d, 4, 4, DcaOptions());
    EXPECT_NEAR(r.eig[1], 1, 1e-6);
    double hi = 0;
    for (int j = 1; j <= 4; ++j) hi = std::max(hi, std::fabs(r.colscore[j][1]));
    EXPECT_NEAR(hi, 1, 1e-9);
}

// ---- Windows ---------------------------------------------------------------------

namespace {

class CaWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // rows x cols block from column 4, row 3; names in row 2.
    void fill(int rows, int cols, const std::vector<double>& values) {
        TSheet& s = form->currentSheet();
        for (int j = 0; j < cols; ++j) {
            s.setCell(4 + j, 2, "c" + std::to_string(j + 1));
            for (int i = 0; i < rows; ++i)
                s.setCell(4 + j, 3 + i, QString::number(values[static_cast<std::size_t>(i * cols + j)]).toStdString());
        }
        s.selectRange(4, 3, 3 + cols, 2 + rows);
    }
    void fillX() {
        std::vector<double> v;
        for (const auto& row : Xdata) v.insert(v.end(), row, row + 5);
        fill(6, 5, v);
    }
    std::unique_ptr<TmainForm> form;
};

double cellvalue(const QTableWidget* g, int col, int row) {
    QString t = g->item(row, col) ? g->item(row, col)->text() : QString();
    t.replace(',', '.');
    return t.toDouble();
}

QString celltext(const QTableWidget* g, int col, int row) {
    return g->item(row, col) ? g->item(row, col)->text() : QString();
}

// The score tables are virtual grids.
QString celltext(const TvirtualGrid* g, int col, int row) { return g->cell(col, row); }
double cellvalue(const TvirtualGrid* g, int col, int row) { return g->cell(col, row).replace(',', '.').toDouble(); }

}  // namespace

TEST_F(CaWindows, CorrespondenceSizeChecksAndRefusals) {
    struct Case {
        int rows, cols;
        std::vector<double> values;
        QString message;  // empty: accepted
        std::vector<std::string> names = {};  // row names, from the first row
    } cases[] = {
        {2, 5, std::vector<double>(10, 1), "At least 3 rows and 3 columns required"},
        {5, 2, std::vector<double>(10, 1), "At least 3 rows and 3 columns required"},
        {3, 3, {1, 2, 3, 4, 1, 2, 2, 5, 1}, ""},
        {3, 3, {1, 0, 3, 4, 0, 2, 2, 0, 1}, "Matrix contains all-zero columns"},
        // The first row of zeros is named as the sheet shows it: by its
        // number where its name cell is empty, else by its name.
        {3, 3, {1, 2, 3, 0, 0, 0, 2, 5, 1}, "Matrix contains all-zero rows (row 2)"},
        {4, 3, {1, 2, 3, 2, 5, 1, 0, 0, 0, 0, 0, 0}, "Matrix contains all-zero rows (row GC-14 489.3cm)",
         {"GC-12 350.5cm", "GC-12 351.0cm", "GC-14 489.3cm", "GC-14 490.0cm"}},
    };
    for (const Case& c : cases) {
        dialogs().clear();
        for (std::size_t i = 0; i < c.names.size(); ++i) form->currentSheet().setCell(3, 3 + static_cast<int>(i), c.names[i]);
        fill(c.rows, c.cols, c.values);
        auto* w = new TcorrespondForm(form.get());
        w->execute();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->iscomputed());
        } else {
            EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
            EXPECT_FALSE(w->isVisible());
        }
        delete w;
    }
}

// The score plot's row symbols and labels, made with the analysis for the
// axes and options the plot opens with, are those the plot makes itself:
// the same objects in the same order, on the first two axes as on the
// second and third with the other scaling and labels hidden.
TEST_F(CaWindows, ScorePlotMadeWithTheAnalysisIsThePlotsOwn) {
    fillX();
    auto* w = openform<TcorrespondForm>(form.get());
    for (const bool other : {false, true}) {
        if (other) {
            w->labelsCheck->setChecked(false);
            w->scaleCombo->setCurrentIndex(1);
        }
        w->execute();
        stelk::test::waitidle(w);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        auto objects = [w] {
            std::vector<std::tuple<int, double, double, QString, bool, int>> out;
            for (const grobject& o : w->PaintBox1->grc()->grobjects)
                out.emplace_back(static_cast<int>(o.otyp), o.x1, o.y1, o.text, o.visible, o.tag);
            return out;
        };
        const auto made = objects();
        ASSERT_GT(made.size(), 12u);
        w->columnsplot();
        EXPECT_EQ(objects(), made) << (other ? "column principal, no labels" : "row principal");
        if (!other) {
            // On other axes the plot makes its own.
            w->pc1Combo->setCurrentIndex(1);
            w->pc2Combo->setCurrentIndex(2);
            const auto second = objects();
            w->columnsplot();
            EXPECT_EQ(objects(), second);
            EXPECT_NE(second, made);
        }
    }
    w->close();
}

TEST_F(CaWindows, CorrespondenceTablesScalingAndRelay) {
    fillX();
    auto* w = openform<TcorrespondForm>(form.get());
    w->execute();
    // The relay plot is made in the background.
    stelk::test::waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QTableWidget* s = w->summaryGrid;
    ASSERT_EQ(s->rowCount(), 5);
    EXPECT_EQ(celltext(s, 2, 0), "% of total");
    EXPECT_NEAR(cellvalue(s, 1, 1), caEig[0], 1e-5);
    EXPECT_NEAR(cellvalue(s, 3, 4), 100, 1e-3);
    EXPECT_EQ(w->pc1Combo->count(), 4);
    EXPECT_EQ(w->pc2Combo->currentText(), "Axis 2");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 7);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 5);
    EXPECT_EQ(celltext(w->TMSFNCGrid2, 0, 3), "c3");

    // Row principal: |row score| = sqrt(eig) |u|; column principal: |u|.
    EXPECT_NEAR(std::fabs(cellvalue(w->TMSFNCGrid1, 1, 1)), std::sqrt(caEig[0]) * std::fabs(caU[0][0]), 1e-5);
    const TarrayD relay = w->relayscores();
    w->scaleCombo->setCurrentIndex(1);
    EXPECT_NEAR(std::fabs(cellvalue(w->TMSFNCGrid1, 1, 1)), std::fabs(caU[0][0]), 1e-5);
    EXPECT_NEAR(std::fabs(cellvalue(w->TMSFNCGrid2, 1, 1)), std::sqrt(caEig[0]) * std::fabs(caV[0][0]), 1e-5);
    w->invertCheck->setChecked(true);
    stelk::test::waitidle(w);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(w->relayscores()[i], 101 - relay[i], 1e-9);

    // Dropping the rows removes their symbols but not the column dots.
    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    const std::size_t all = g->grobjects.size();
    w->rowsCheck->setChecked(false);
    EXPECT_LT(g->grobjects.size(), all);
    EXPECT_GT(g->grobjects.size(), 0u);
    w->close();
}

TEST_F(CaWindows, RelayCanvasGrowsWithColumns) {
    std::vector<double> v;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 20; ++j) v.push_back(1 + (i * 7 + j * 3) % 5);
    fill(4, 20, v);
    auto* w = openform<TcorrespondForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_GE(w->PaintBox2->bitmap().width(), 1100);
    ASSERT_NE(w->PaintBox2->grc(), nullptr);
    EXPECT_EQ(w->PaintBox2->grc()->xlabelstringlist.size(), 20);
    w->close();
}

// The relay plot of a large table (hundreds of thousands of objects) is made
// in the background; Stop ends it and leaves the plot that was shown.
TEST_F(CaWindows, RelayPlotStopKeepsThePreviousPlot) {
    const int rows = 3000, cols = 100;
    stelk::test::filllargetable(form->currentSheet(), rows, cols, 5,
                                [](std::uint32_t x) { return std::to_string(1 + (x >> 16) % 50); });
    auto* w = openform<TcorrespondForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const grcontextP g = w->PaintBox2->grc();
    ASSERT_NE(g, nullptr);
    // A line per column, a dot and a line per cell.
    ASSERT_EQ(g->grobjects.size(), static_cast<std::size_t>(cols) * (2 * rows + 1));
    const double y1 = g->grobjects[1].y1;
    const TarrayD relay = w->relayscores();

    w->invertCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    EXPECT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->PaintBox2->grc()->grobjects.size(), static_cast<std::size_t>(cols) * (2 * rows + 1));
    EXPECT_EQ(w->PaintBox2->grc()->grobjects[1].y1, y1);
    for (int i = 1; i <= rows; i += 499) EXPECT_EQ(w->relayscores()[i], relay[i]);
    EXPECT_TRUE(w->invertCheck->isEnabled());

    // Made to the end, the inverted plot replaces it.
    w->logCheck->setChecked(true);
    stelk::test::waitidle(w);
    EXPECT_NEAR(w->PaintBox2->grc()->grobjects[1].y1, std::log10(101 - relay[1]), 1e-9);
    w->close();
}

// The relay plot stands on a page the window does not open at: it is
// drawn when the page is opened, on its canvas sized for every column.
TEST_F(CaWindows, RelayPlotIsDrawnWhenItsPageIsOpened) {
    fillX();
    auto* w = openform<TcorrespondForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(w->iscomputed());
    ASSERT_FALSE(w->PaintBox2->isVisible());
    EXPECT_EQ(stelk::test::inkedpixels(w->PaintBox2->bitmap(), false), 0);
    stelk::test::openpageof(w, w->PaintBox2);
    ASSERT_TRUE(w->PaintBox2->isVisible());
    EXPECT_EQ(w->PaintBox2->bitmap().size(), w->PaintBox2->size());
    EXPECT_GT(stelk::test::inkedpixels(w->PaintBox2->bitmap(), false), 0);
    w->close();
}

TEST_F(CaWindows, DetrendedWindow) {
    fill(3, 2, {1, 2, 3, 4, 5, 6});
    auto* w = openform<TdetrendForm>(form.get());
    w->execute();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 4 rows and 2 coumns required"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    // Row 3 has no positive value: it takes no part and has no scores.
    fill(7, 5, {10, 4, 0, 2, 1, 3, 8, 5, 0, 2, 0, 0, 0, 0, 0, 0, 2, 9, 6, 1, 1, 0, 3, 8, 7, 2, 1, 0, 4, 9, 6, 5, 2, 1, 0});
    w->execute();
    EXPECT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    // R: decorana(X)$evals.decorana[1]
    EXPECT_NEAR(w->e1Label->text().replace(',', '.').toDouble(), 0.4468, 1e-4);
    EXPECT_FALSE(w->e4Label->text().isEmpty());
    const TvirtualGrid* rows = w->TMSFNCGrid1;
    ASSERT_EQ(rows->rowCount(), 8);
    EXPECT_EQ(celltext(rows, 1, 0), "Axis 1");
    EXPECT_TRUE(celltext(rows, 1, 3).isEmpty());
    // R: decorana(X)$rproj[1, 1] = 1.7115 -> integer score 171
    EXPECT_EQ(cellvalue(rows, 1, 1), 171);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 6);

    w->detrendCheck->setChecked(false);
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_FALSE(w->MKSpin->isEnabled());
    EXPECT_FALSE(w->Label1->isEnabled());
    // R: decorana(X, ira=1)$evals[2]
    EXPECT_NEAR(w->e2Label->text().replace(',', '.').toDouble(), 0.2788, 1e-4);
    w->close();
}

// The scatter plot is made with the analysis in the background, for the
// boxes as they stand when it ends: rows switched off and labels hidden
// while it runs are off and hidden in the plot; switched on again, each
// present row has its symbol and its name at its scores.
TEST_F(CaWindows, DetrendedPlotFollowsBoxesChangedWhileItRuns) {
    fill(7, 5, {10, 4, 0, 2, 1, 3, 8, 5, 0, 2, 0, 0, 0, 0, 0, 0, 2, 9, 6, 1, 1, 0, 3, 8, 7, 2, 1, 0, 4, 9, 6, 5, 2, 1, 0});
    auto* w = openform<TdetrendForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->processing);
    w->rowsCheck->setChecked(false);
    w->labelsCheck->setChecked(false);
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(w->iscomputed());
    // Objects of a kind and colour; names only where shown as asked.
    auto counted = [w](otype kind, TColor colour, bool shown = false) {
        int n = 0;
        for (const grobject& o : w->PaintBox1->grc()->grobjects)
            n += o.otyp == kind && o.Color == colour && (kind != otype::Txt || o.visible == shown);
        return n;
    };
    // Five species' dots and hidden names; no rows.
    EXPECT_EQ(counted(otype::Dot, 0xFF0000FFu), 5);
    EXPECT_EQ(counted(otype::Txt, 0xFF0000FFu, false), 5);
    EXPECT_EQ(counted(otype::Txt, 0xFF000000u, false) + counted(otype::Txt, 0xFF000000u, true), 0);

    w->rowsCheck->setChecked(true);
    w->labelsCheck->setChecked(true);
    // Row 3 has no positive value and no scores: six rows, named at their
    // integer scores on axes 1 and 2 (the scores table's).
    std::vector<const grobject*> names;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Txt && o.Color == 0xFF000000u && o.visible) names.push_back(&o);
    ASSERT_EQ(names.size(), 6u);
    const int present[] = {1, 2, 4, 5, 6, 7};
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(present[k]);
        EXPECT_EQ(names[k]->x1r, cellvalue(w->TMSFNCGrid1, 1, present[k]));
        EXPECT_EQ(names[k]->y1r, cellvalue(w->TMSFNCGrid1, 2, present[k]));
    }
    EXPECT_EQ(counted(otype::Txt, 0xFF0000FFu, true), 5);
    w->close();
}

// A table of negative values only (anomalies, deficits) has no species
// present anywhere: the window says so and does not open on an empty graph;
// a single positive value is enough to try.
TEST_F(CaWindows, DetrendedRefusesATableWithoutPositiveValues) {
    fill(4, 2, {-5, -1, -3, -2, -1, -4, -2, -6});
    auto* w = openform<TdetrendForm>(form.get());
    w->execute();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(),
              QStringList({"No positive values: detrended correspondence analysis counts zero and negative values as absent"}));
    EXPECT_FALSE(w->isVisible());
    w->close();
}

// Two species leave one axis: the engine fails on axis 2, the window says so
// and still shows axis 1 with zero scores on the axes after it.
TEST_F(CaWindows, DetrendedSmallestTable) {
    fill(4, 2, {5, 1, 3, 2, 1, 4, 2, 6});
    auto* w = openform<TdetrendForm>(form.get());
    w->execute();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList({"Eigenanalysis failed for axis 2"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->iscomputed());
    // R: cca(matrix(c(5,1,3,2,1,4,2,6), 4, byrow=TRUE))$CA$eig
    EXPECT_NEAR(w->results().eig[1], 0.272727272727273, 1e-9);
    EXPECT_TRUE(w->e2Label->text().isEmpty());
    EXPECT_TRUE(w->e4Label->text().isEmpty());
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(celltext(w->TMSFNCGrid1, 2, i), "0");
    w->close();
}

// A table beyond the packed table's room is refused with the limit and the
// table's own size, rows and columns as the user selected them.
TEST_F(CaWindows, DetrendedRefusalNamesItsLimitAndTheTable) {
    const int rows = 166667, cols = 6;  // 1,000,002 positive values
    stelk::test::filllargetable(form->currentSheet(), rows, cols, 3,
                                [](std::uint32_t x) { return std::to_string(1 + x % 9); });
    auto* w = openform<TdetrendForm>(form.get());
    w->execute();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(),
              QStringList({"No more space for data. The analysis holds at most 1,000,000 positive values; the "
                           "table of 166,667 rows and 6 columns holds 1,000,002."}));
    EXPECT_FALSE(w->iscomputed());
    EXPECT_FALSE(w->isVisible());
    w->close();
}

TEST_F(CaWindows, DetrendedStopKeepsTheShownAxes) {
    // The analysis runs in the background: Stop, clicked as soon as a run
    // on a table of 3,000 samples starts, leaves the eigenvalues, scores
    // and the options they were made with; a new window stopped in its first run
    // has nothing to show and goes.
    std::vector<double> values;
    std::uint32_t x = 7;
    for (int i = 0; i < 3000 * 30; ++i) {
        x = 1664525u * x + 1013904223u;
        values.push_back(x % 1000 < 300 ? 0.0 : x % 97);
    }
    form->currentSheet().setRowCount(3010);
    fill(3000, 30, values);
    auto* w = openform<TdetrendForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(w->iscomputed());
    EXPECT_FALSE(w->isVisible());

    w->execute();
    EXPECT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(w->iscomputed());
    const QString e1 = w->e1Label->text(), score = celltext(w->TMSFNCGrid1, 1, 1);
    const double eig = w->results().eig[1];

    w->detrendCheck->setChecked(false);
    ASSERT_TRUE(w->processing);
    EXPECT_FALSE(w->detrendCheck->isEnabled());
    w->stopButton->click();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->iscomputed());
    EXPECT_EQ(w->results().eig[1], eig);
    EXPECT_EQ(w->e1Label->text(), e1);
    EXPECT_EQ(celltext(w->TMSFNCGrid1, 1, 1), score);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3001);
    EXPECT_TRUE(w->detrendCheck->isEnabled());
    EXPECT_TRUE(w->detrendCheck->isChecked());
    EXPECT_TRUE(w->MKSpin->isEnabled());

    // A new selection stopped in its run leaves the window showing the
    // earlier table and its results, and the options then run on that
    // table, not on the one stopped.
    form->currentSheet().selectRange(4, 3, 3 + 30, 2 + 2000);
    w->execute();
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->iscomputed());
    EXPECT_EQ(w->results().eig[1], eig);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3001);
    w->MKSpin->setValue(w->MKSpin->value() + 1);
    EXPECT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3001);
    w->close();
}
