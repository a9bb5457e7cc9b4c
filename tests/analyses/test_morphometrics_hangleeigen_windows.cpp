// The Hangle Fourier and eigenshapes windows driven through execute: their
// refusals by name, tables, lists and graphs, Copy by tab, and what a
// failing run leaves on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <numbers>

#include "analyses/morphometrics/efapcaUnit.h"
#include "analyses/morphometrics/eigenshapesUnit.h"
#include "analyses/morphometrics/hangleUnit.h"
#include "app/openform.h"
#include "graph/grbounds.h"
#include "graph/grpaintbox.h"
#include "morphfixture.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

constexpr double pi = std::numbers::pi;

// An outline of n points: an ellipse with a lobe, turned by `turn`.
std::vector<double> outline(int n, double lobe, double turn = 0) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * pi * i / n, r = 1 + lobe * std::cos(3 * t);
        const double x = 1.5 * r * std::cos(t), y = r * std::sin(t);
        v.push_back(x * std::cos(turn) - y * std::sin(turn));
        v.push_back(x * std::sin(turn) + y * std::cos(turn));
    }
    return v;
}

class OutlineWindows : public stelk::test::SheetWindowTest {
protected:
    // Rows of values from sheet row `top` on, data from column 4, names r1,
    // r2, ... in column 3 and c1, c2, ... in row 2 (NAN leaves a cell empty).
    // Returns the last data column.
    int fillrows(const std::vector<std::vector<double>>& rows, int top = 3) {
        TSheet& s = form->currentSheet();
        std::size_t width = 0;
        for (const auto& r : rows) width = std::max(width, r.size());
        const int last = 3 + static_cast<int>(width);
        if (s.colCount() < last + 2) s.setColCount(last + 2);
        if (s.rowCount() < top + static_cast<int>(rows.size()) + 2) s.setRowCount(top + static_cast<int>(rows.size()) + 2);
        for (std::size_t j = 0; j < width; ++j) s.setCell(4 + static_cast<int>(j), 2, "c" + std::to_string(j + 1));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = top + static_cast<int>(i);
            s.setCell(3, row, "r" + std::to_string(i + 1));
            for (std::size_t j = 0; j < width; ++j)
                s.setCell(4 + static_cast<int>(j), row,
                          j < rows[i].size() && !std::isnan(rows[i][j])
                              ? QString::number(rows[i][j], 'g', 17).toStdString()
                              : std::string());
        }
        return last;
    }
    static const grobject* polygon(const grpaintbox* box) {
        if (!box->grc()) return nullptr;
        for (const grobject& o : box->grc()->grobjects)
            if (o.otyp == otype::Polygon) return &o;
        return nullptr;
    }
    // The outline as drawn: its polygon has the shape's own proportions
    // on screen, whatever the box's shape, and stands whole in the middle
    // of the plot area with room around it.
    static void expectdrawnwhole(grpaintbox* box) {
        const grobject* p = polygon(box);
        ASSERT_NE(p, nullptr);
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (std::size_t i = 0; i < p->pointcount(); ++i) {
            x0 = std::min(x0, (*p->pointlistx)[i]), x1 = std::max(x1, (*p->pointlistx)[i]);
            y0 = std::min(y0, (*p->pointlisty)[i]), y1 = std::max(y1, (*p->pointlisty)[i]);
        }
        grcontext& g = *box->grc();
        // A square box would hide stretched proportions.
        ASSERT_GT(std::fabs(double(g.bitmap->width()) / g.bitmap->height() - 1), 0.1);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        const grmarkbox* m = nullptr;
        for (const grmarkbox& k : g.drawnmarks)
            if (k.kind == grmarkkind::Polygon) m = &k;
        ASSERT_NE(m, nullptr);
        const QRectF b = m->box, area = stelk::test::figure::plotrect(g);
        EXPECT_NEAR(b.width() / b.height(), (x1 - x0) / (y1 - y0), 0.02 * (x1 - x0) / (y1 - y0));
        EXPECT_TRUE(area.adjusted(3, 3, -3, -3).contains(b)) << stelk::test::figure::where(b) << " in " << stelk::test::figure::where(area);
        EXPECT_NEAR(b.center().x(), area.center().x(), 2);
        EXPECT_NEAR(b.center().y(), area.center().y(), 2);
    }
};

}  // namespace

TEST_F(OutlineWindows, HangleRefusesRowsByName) {
    struct Case {
        std::vector<std::vector<double>> rows;
        int lastcol;  // 0: every filled column
        QString message;
    };
    std::vector<double> nine = outline(5, 0.1);
    nine.resize(9);
    std::vector<double> six = outline(3, 0.1);
    const std::vector<Case> cases = {
        {{outline(6, 0.1)}, 9, "At least 8 columns required (four x/y pairs)"},
        {{outline(6, 0.1), nine}, 0, "Even number of columns required (x/y pairs), rowr2"},
        {{outline(6, 0.1), six}, 0, "At least 8 columns required (four x/y pairs), rowr2"},
        {{outline(6, 0.1), {1, 1, 2, 2, 1, 1, 2, 2}}, 0, "At least three distinct points required, row r2"},
    };
    auto* w = openform<ThangleForm>(form.get());
    for (const Case& c : cases) {
        form->currentSheet().setSize(40, 40);
        for (int col = 3; col < 40; ++col)
            for (int row = 2; row < 40; ++row) form->currentSheet().setCell(col, row, std::string());
        const int last = fillrows(c.rows);
        form->currentSheet().selectRange(4, 3, c.lastcol ? c.lastcol : last, 2 + static_cast<int>(c.rows.size()));
        dialogs().clear();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->computed);
    }
    w->close();
}

TEST_F(OutlineWindows, HangleTableShapesAndCopy) {
    // Rows of different lengths: the short one ends in empty cells.
    std::vector<double> shortrow = outline(20, 0.15, 0.4);
    shortrow.resize(60, NAN);
    const int last = fillrows({outline(30, 0.1), shortrow, outline(30, 0.2, 1.0)});
    form->currentSheet().selectRange(4, 3, last, 5);
    auto* w = openform<ThangleForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Hangle Fourier shape analysis");
    EXPECT_EQ(w->startCombo->currentText(), "Match all (Hmatch)");
    EXPECT_EQ(w->smoothCombo->currentText(), "5");
    EXPECT_EQ(w->packed.Nsthisrow[2], 40);
    EXPECT_EQ(w->coeffGrid->columnCount(), 47);
    EXPECT_EQ(w->coeffGrid->rowCount(), 4);
    EXPECT_EQ(gridcell(w->coeffGrid, 1, 0), "cos 2");
    EXPECT_EQ(gridcell(w->coeffGrid, 46, 0), "sin 24");
    EXPECT_EQ(gridcell(w->coeffGrid, 0, 2), "r2");

    // "None": each row's raw coefficients, from its own first point.
    w->startCombo->setCurrentIndex(0);
    HangleOptions o;
    o.start = HangleStart::None;
    const HangleResult raw = computeHangle(w->packed, o, HangleHooks{});
    for (int r = 1; r <= 3; ++r)
        for (int f : {2, 7, 24}) {
            EXPECT_EQ(gridcell(w->coeffGrid, 2 * f - 3, r), mainForm->myfloat(raw.outcoeffsre[r][f - 1], 6, 2));
            EXPECT_EQ(gridcell(w->coeffGrid, 2 * f - 2, r), mainForm->myfloat(raw.outcoeffsim[r][f - 1], 6, 2));
        }

    // The Shapes tab: one closed polygon of 1025 points, on equal spans.
    const grobject* p = polygon(w->PaintBox1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pointcount(), 1025u);
    EXPECT_EQ(p->Color, 0xFF0000FFu);
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_EQ(g.title, "Shape 1");
    EXPECT_FALSE(g.axes);
    EXPECT_DOUBLE_EQ(g.xscaleend - g.xscalestart, g.yscaleend - g.yscalestart);
    expectdrawnwhole(w->PaintBox1);
    // One mode is frequency 2 alone: the shape repeats every half turn.
    w->shapeCombo->setCurrentIndex(2);
    w->modeSpin->setValue(1);
    p = polygon(w->PaintBox1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->title, "Shape 3");
    EXPECT_NEAR((*p->pointlistx)[100], -(*p->pointlistx)[612], 1e-9);
    w->modeSpin->setValue(23);
    EXPECT_NE(polygon(w->PaintBox1), nullptr);

    EXPECT_TRUE(copyof(w, 0).startsWith("\tcos 2\tsin 2\tcos 3"));
    EXPECT_EQ(copyof(w, 1), "<nothing>");
    w->close();
}

TEST_F(OutlineWindows, HangleShowsAFewWarningsAndCountsTheRest) {
    // Every closed outline repeats its first point: a warning per row. A
    // table of many such rows must not ask for a box per row.
    std::vector<double> closed = outline(24, 0.1);
    closed.insert(closed.end(), {closed[0], closed[1]});
    const int last = fillrows(std::vector<std::vector<double>>(8, closed));
    form->currentSheet().selectRange(4, 3, last, 10);
    auto* w = openform<ThangleForm>(form.get());
    w->execute();
    const QString dup = "Warning: Have discarded duplicate of point";
    EXPECT_EQ(dialogs().texts(), QStringList({dup, dup, dup, dup, dup, "3 further warnings were not shown."}));
    EXPECT_EQ(w->coeffGrid->rowCount(), 9);
    w->close();
}

TEST_F(OutlineWindows, HangleWarnsPerComputationAndKeepsItsResultsOnAFailedRun) {
    std::vector<double> closed = outline(24, 0.1);
    closed.insert(closed.end(), {closed[0], closed[1]});
    const int last = fillrows({outline(26, 0.2), closed});
    form->currentSheet().selectRange(4, 3, last, 4);
    auto* w = openform<ThangleForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Warning: Have discarded duplicate of point"});
    // Each computation warns again.
    dialogs().clear();
    w->smoothCombo->setCurrentIndex(0);
    EXPECT_EQ(dialogs().texts(), QStringList{"Warning: Have discarded duplicate of point"});
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->startCombo->isEnabled());

    const QString cell = gridcell(w->coeffGrid, 5, 2);
    const grcontextP graph = w->PaintBox1->grc();
    ASSERT_NE(graph, nullptr);
    // A refused selection leaves the table, the outlines, the list and the
    // graph as they were, and redraws still work on them.
    form->currentSheet().selectRange(4, 3, 9, 4);
    dialogs().clear();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 8 columns required (four x/y pairs)"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(gridcell(w->coeffGrid, 5, 2), cell);
    EXPECT_EQ(w->shapeCombo->count(), 2);
    EXPECT_EQ(w->PaintBox1->grc(), graph);
    w->modeSpin->setValue(3);
    EXPECT_NE(polygon(w->PaintBox1), nullptr);
    w->close();
}

// ---- Eigenshapes ---------------------------------------------------------------------------

namespace {

std::vector<std::vector<double>> eigenrows() {
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < 6; ++r) rows.push_back(outline(24, 0.04 * r - 0.1, 0));
    return rows;
}

}  // namespace

TEST_F(OutlineWindows, EigenshapesRefusals) {
    std::vector<std::vector<double>> missing = eigenrows();
    missing[1][4] = NAN;
    std::vector<std::vector<double>> flat = eigenrows();
    flat[2].assign(48, 2.0);
    std::vector<std::vector<double>> wide = {std::vector<double>(10002, 1.0), std::vector<double>(10002, 2.0)};
    struct Case {
        std::vector<std::vector<double>> rows;
        int lastcol;  // 0: every filled column
        QString message;
    };
    const std::vector<Case> cases = {
        {eigenrows(), 21, "At least 20 columns required (10 x,y pairs)"},
        {eigenrows(), 24, "Even number of columns required (x/y)"},
        {{eigenrows()[0]}, 0, "At least two rows required"},
        {wide, 0, "PCA handles maximum 10,000 columns"},
        {missing, 0, "Missing value in row r2, column c5"},
        {flat, 0, "Outline of zero length, row r3"},
    };
    auto* w = openform<TeigenshapesForm>(form.get());
    for (const Case& c : cases) {
        form->currentSheet().setSize(10, 10);
        form->currentSheet().setSize(60, 20);
        const int last = fillrows(c.rows);
        form->currentSheet().selectRange(4, 3, c.lastcol ? c.lastcol : last, 2 + static_cast<int>(c.rows.size()));
        dialogs().clear();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
    }
    w->close();
}

// Two outlines leave one component carrying all the variance. The scree
// plots of the outline windows fitted their one point at 100 % to an axis
// of its own, 90 to 108, as if a share could pass 100 %: they read from 0
// up to 100, which keeps its tick.
TEST_F(OutlineWindows, ScreeOfOneComponentReadsSharesFromZeroTo100) {
    const int last = fillrows({outline(24, 0.05), outline(24, 0.2)});
    form->currentSheet().selectRange(4, 3, last, 4);
    struct Window {
        const char* name;
        std::function<TanalysisForm*()> open;
        std::function<grcontext*(TanalysisForm*)> scree;
    };
    const Window windows[] = {
        {"Eigenshapes", [&] { auto* w = openform<TeigenshapesForm>(form.get()); w->execute(); return w; },
         [](TanalysisForm* w) { return static_cast<TeigenshapesForm*>(w)->PaintBox3->grc(); }},
        {"EFA PCA", [&] { auto* w = openform<TefapcaForm>(form.get()); w->execute(); return w; },
         [](TanalysisForm* w) { return static_cast<TefapcaForm*>(w)->PaintBox3->grc(); }},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.name);
        dialogs().clear();
        TanalysisForm* w = win.open();
        waitIdle(w);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        grcontext& scree = *win.scree(w);
        EXPECT_EQ(tickspan(scree, false).first, 0);
        EXPECT_EQ(tickspan(scree, false).second, 100);
        const QStringList ticks = stelk::test::verticalticklabels(scree);
        ASSERT_GE(ticks.size(), 2);
        EXPECT_EQ(ticks.front(), "0");
        EXPECT_EQ(ticks.back(), "100");
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OutlineWindows, EigenshapesTabsListsAndCopy) {
    const int last = fillrows(eigenrows());
    form->currentSheet().selectRange(4, 3, last, 8);
    auto* w = openform<TeigenshapesForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->TabControl1->count(), 5);
    EXPECT_FALSE(w->groupsCombo->isEnabled());
    const EigenshapesResult& r = w->res;
    EXPECT_EQ(w->pointNLabel->text(), QString::number(r.max));
    EXPECT_EQ(r.Nang, r.max - 2);
    EXPECT_EQ(r.pca.numcomp, 5);
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_EQ(w->summaryGrid->rowCount(), 6);
    EXPECT_EQ(gridcell(w->summaryGrid, 2, 0), "% variance");
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), mainForm->myfloat(r.pca.d[1], 6, 2));
    EXPECT_EQ(w->pc1Combo->count(), r.pca.naxes);
    EXPECT_EQ(w->pc2Combo->currentText(), "PC 2");
    EXPECT_LE(w->shapeCombo->count(), 10);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 7);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 6);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), mainForm->myfloat(shapescore(r.pca, 2, 1, false), 5, 2));

    // The deformation is drawn once the eigenvectors have their signs: at
    // the default score 0.1 on component 1.
    TarrayD x, y;
    eigenshapeoutline(r, 1, 0.1, false, x, y);
    const grobject* p = polygon(w->PaintBox2);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->pointcount(), static_cast<std::size_t>(r.Nang));
    for (int i = 1; i <= r.Nang; i += 5) EXPECT_EQ((*p->pointlisty)[static_cast<std::size_t>(i - 1)], y[i]) << i;
    const grcontext& d = *w->PaintBox2->grc();
    EXPECT_DOUBLE_EQ(d.xscaleend - d.xscalestart, d.yscaleend - d.yscalestart);
    expectdrawnwhole(w->PaintBox2);
    const grcontext& scree = *w->PaintBox3->grc();
    EXPECT_EQ(scree.xscaleend, 6);

    // "Eigenvalue scale" changes the scatter plot and the score table at
    // once (the table waited for the next Compute), and back again.
    const QString before = gridcell(w->TMSFNCGrid1, 1, 2);
    w->scaleCheck->setChecked(true);
    const QString scaled = mainForm->myfloat(shapescore(w->res.pca, 2, 1, true), 5, 2);
    EXPECT_NE(scaled, before);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), scaled);
    w->scaleCheck->setChecked(false);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), before);
    w->scaleCheck->setChecked(true);
    w->recomputeButton->click();
    waitIdle(w);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), mainForm->myfloat(shapescore(w->res.pca, 2, 1, true), 5, 2));

    EXPECT_TRUE(copyof(w, 0).startsWith("PC\tEigenvalue\t% variance\r\n"));
    EXPECT_EQ(copyof(w, 1), "<image>");
    EXPECT_TRUE(copyof(w, 2).startsWith("\tPC 1\tPC 2"));
    EXPECT_EQ(copyof(w, 3), "<image>");
    EXPECT_EQ(copyof(w, 4), "<image>");

    // Closed outlines: two more angles.
    w->closedCheck->setChecked(true);
    w->recomputeButton->click();
    waitIdle(w);
    EXPECT_EQ(w->res.Nang, w->res.max);
    w->close();
}

TEST_F(OutlineWindows, EigenshapesAfterZeroVarianceAndFailedRuns) {
    // Identical outlines: no variance. The window shows, without graphs;
    // Graph settings do nothing; Compute can be pressed again.
    std::vector<std::vector<double>> same(3, outline(12, 0.1));
    int last = fillrows(same);
    form->currentSheet().selectRange(4, 3, last, 5);
    auto* w = openform<TeigenshapesForm>(form.get());
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);
    w->graphsetButton->click();
    w->graphsetButton2->click();
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);
    dialogs().clear();
    w->recomputeButton->click();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_TRUE(w->closeButton->isEnabled());

    // Results, then a run on identical outlines again: the earlier results,
    // lists and data stay, and Compute works on those data.
    last = fillrows(eigenrows(), 10);
    form->currentSheet().selectRange(4, 10, last, 15);
    dialogs().clear();
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QString eig = gridcell(w->summaryGrid, 1, 1);
    const int items = w->pc1Combo->count();
    form->currentSheet().selectRange(4, 3, 27, 5);
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), eig);
    EXPECT_EQ(w->pc1Combo->count(), items);
    EXPECT_EQ(w->data()->numrows, 6);
    dialogs().clear();
    w->recomputeButton->click();
    waitIdle(w);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), eig);
    w->close();
}

TEST_F(OutlineWindows, EigenshapesStopKeepsTheResultsShown) {
    // The computation runs in the background: Stop, clicked as soon as a
    // run starts, leaves the results, lists and data of the run before,
    // for a new selection as for Compute. 3,000 outlines keep a run going
    // past the click to its first step.
    int last = fillrows(eigenrows());
    form->currentSheet().selectRange(4, 3, last, 8);
    auto* w = openform<TeigenshapesForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->computed);
    std::vector<std::vector<double>> many;
    for (int i = 0; i < 3000; ++i) many.push_back(outline(24, 0.04 * (i % 11) - 0.2, 0.01 * (i % 7)));
    last = fillrows(many, 20);
    form->currentSheet().selectRange(4, 20, last, 19 + 3000);
    auto stopped = [w](const std::function<void()>& start, int rows) {
        const QString eig = gridcell(w->summaryGrid, 1, 1), score = gridcell(w->TMSFNCGrid1, 1, 2);
        start();
        ASSERT_TRUE(w->processing);
        EXPECT_FALSE(w->recomputeButton->isEnabled());
        w->stopButton->click();
        waitIdle(w);
        EXPECT_FALSE(w->processing);
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->data()->numrows, rows);
        EXPECT_EQ(w->res.M, rows);
        EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), eig);
        EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), score);
        EXPECT_EQ(w->TMSFNCGrid1->rowCount(), rows + 1);
        EXPECT_TRUE(w->recomputeButton->isEnabled());
    };
    {
        SCOPED_TRACE("new selection");
        stopped([w] { w->execute(); }, 6);
    }
    // The window is usable: the large selection computes to the end.
    w->execute();
    waitIdle(w);
    ASSERT_EQ(w->data()->numrows, 3000);
    {
        SCOPED_TRACE("Compute");
        w->closedCheck->setChecked(true);
        stopped([w] { w->recomputeButton->click(); }, 3000);
    }
    w->close();
}
