// The gridding window: refusals, the opening steps (points, trend,
// semivariogram, hull), Compute with its map, numbers and cross-validation
// tabs, and what a refused or failed Compute leaves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

#include "analyses/spatial/griddingUnit.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "spatialfixture.h"
#include "support/busystop.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr double NA = MISSING;

// The twelve points of the compute tests, with a ninth row that lacks its z
// and so is no point.
const std::vector<std::vector<double>> rows = {
    {12.3, 8.7, 3.1},  {45.1, 15.2, 4.9}, {78.9, 22.3, 6.0}, {23.4, 40.1, 3.7}, {56.7, 45.6, 5.9},
    {89.0, 55.5, 7.4}, {34.5, 70.2, 4.6}, {67.8, 75.8, 6.2}, {50.0, 50.0, NA},  {5.6, 88.8, 4.8},
    {90.1, 92.3, 8.9}, {50.2, 30.4, 4.3}, {15.9, 60.6, 3.8}};

class GriddingWindow : public SpatialWindowTest {
protected:
    QPointer<TgriddingForm> opened() {
        fill(rows);
        QPointer<TgriddingForm> w = open<TgriddingForm>();
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        return w;
    }
    static void type(QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->textEdited(text);
    }
    static const grobject* matrixof(grpaintbox* box) {
        for (const grobject& o : box->grc()->grobjects)
            if (o.otyp == otype::Matrix) return &o;
        return nullptr;
    }
};

}  // namespace

TEST_F(GriddingWindow, RefusesOtherSelectionsAndKeepsAnOpenWindowsData) {
    struct Case {
        std::vector<std::vector<double>> rows;
        QString message;
    };
    const std::vector<Case> cases = {
        {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}, "Three columns required (x, y, z)"},
        {{{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, NA}}, "At least 4 rows must be selected"},
        // Points on one line (the solver's own text "Error in Gauss - ..." was shown).
        {{{0, 0, 1}, {1, 2, 2}, {2, 4, 3}, {3, 6, 5}}, gridonelinemessage},
        // Distances or differences whose squares overflow.
        {{{1e308, 0, 1}, {-1e308, 0, 2}, {0, 1, 3}, {1, 1, 4}}, "The values are too large to compute with."},
        {{{0, 0, 1e308}, {1, 0, -1e308}, {0, 1, 3}, {1, 1, 4}}, "The values are too large to compute with."},
        {{{0, 0, 1e200}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}}, "The values are too large to compute with."},
    };
    for (const Case& c : cases) {
        SetUp();
        fill(c.rows);
        QPointer<TgriddingForm> w = open<TgriddingForm>();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        w->close();
    }
    dialogs().clear();
    QPointer<TgriddingForm> w = opened();
    fill({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}});
    dialogs().clear();
    w->execute();
    EXPECT_EQ(dialogs().texts().size(), 1);
    EXPECT_EQ(w->points().n, 12);
    EXPECT_EQ(w->data()->numrows, 13);
    w->close();
}

TEST_F(GriddingWindow, OpensWithPointsTrendSemivariogramAndHull) {
    QPointer<TgriddingForm> w = opened();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Gridding (spatial interpolation)");
    const QStringList tabs = {"Settings", "Semivariogram", "Plot", "Numbers", "Cross validation"};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(w->TabControl1->tabText(t), tabs[t]);
    const GridPoints& p = w->points();
    ASSERT_EQ(p.n, 12);
    EXPECT_EQ(p.names[8], "r10");  // row 9 has no z
    EXPECT_EQ(w->nnNumber->value(), 10);
    EXPECT_TRUE(w->nnNumber->isEnabled());
    // numpy: the largest pair distance 114.20070052324547; 10 bins of the
    // lm residuals' half squared differences, the largest mean
    // 0.3865287621954645; the spherical model with nugget 0, range 0.8 of
    // the largest distance and that scale leaves 0.12741503894003603.
    EXPECT_EQ(w->semitab->nuggetNumber->text(), "0");
    EXPECT_EQ(w->semitab->rangeNumber->text(), "91.361");
    EXPECT_EQ(w->semitab->scaleNumber->text(), "0.38653");
    EXPECT_NEAR(w->semitab->params().range, 0.8 * 114.20070052324547, 1e-12);
    EXPECT_EQ(w->semitab->sserrorLabel->text(), "0.12742");
    EXPECT_EQ(w->semitab->semivarmodel, 0);
    ASSERT_NE(w->semitab->PaintBox->grc(), nullptr);
    EXPECT_EQ(w->semitab->PaintBox->grc()->xlabeltext, "Distance");
    // The hull: (12.3, 8.7), (45.1, 15.2), (78.9, 22.3), (89, 55.5),
    // (90.1, 92.3), (5.6, 88.8).
    EXPECT_EQ(w->convexx().count(), 6u);
    // Before the first Compute the map's controls do nothing.
    w->dataCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox2->grc(), nullptr);
    EXPECT_EQ(w->mseLabel->text(), "N/A");
    // Optimize with two bins: no message.
    w->semitab->binsNumber->setValue(2);
    w->semitab->optimButton->click();
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

TEST_F(GriddingWindow, KrigingFillsMapNumbersAndCrossValidation) {
    QPointer<TgriddingForm> w = opened();
    type(w->semitab->nuggetNumber, "0.1");
    type(w->semitab->scaleNumber, "1.2");
    type(w->semitab->rangeNumber, "60");
    type(w->semitab->rangeNumber, "0");  // ignored: a range must be positive
    EXPECT_EQ(w->semitab->params().range, 60);
    w->krigingRadio->setChecked(true);
    EXPECT_FALSE(w->nnNumber->isEnabled());
    w->rowNumber->setValue(4);
    w->columnNumber->setValue(5);
    w->crossvalCheck->setChecked(true);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(w->computed);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_FALSE(w->processing);

    // The numbers: the nodes where the values were computed as headers, edge
    // to edge (numpy: minx 3.4875, width 88.725 over 4 steps; maxy 94.8625,
    // height 88.725 over 3 steps). Regression: the headers were the centres
    // of the map's cells (12.36, ..., 83.34 across; 83.7719 on the top row).
    ASSERT_EQ(w->numbersGrid->columnCount(), 6);
    ASSERT_EQ(w->numbersGrid->rowCount(), 5);
    const char* const across[] = {"3.4875", "25.6687", "47.85", "70.0312", "92.2125"};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(w->numbersGrid->cell(c, 0), across[c - 1]) << c;
    const char* const down[] = {"94.8625", "65.2875", "35.7125", "6.1375"};
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(w->numbersGrid->cell(0, r), down[r - 1]) << r;
    // gstat: the kriged residual at node (1, 1) plus the lm trend there.
    const GridExtent& e = w->result().ext;
    const double node11 = 0.4723561204170110273 + 1.930933496984517994 + 0.046163895240402944 * e.minx +
                          0.023350057302685905 * e.maxy;
    EXPECT_NEAR(w->result().grd[1][1], node11, 1e-10);
    EXPECT_EQ(w->numbersGrid->cell(1, 1), mainForm->myfloat(node11, 6, 2));

    // The map: a colour-mapped matrix over the extent, the colour scale on
    // the grid's range; standard errors on offer.
    const grcontextP g = w->PaintBox2->grc();
    ASSERT_NE(g, nullptr);
    const grobject* m = matrixof(w->PaintBox2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x1, e.minx);
    EXPECT_EQ(m->y2, e.maxy);
    EXPECT_TRUE(g->colorscale);
    EXPECT_TRUE(w->plotGroupBox->isEnabled());
    w->stdRadio->setChecked(true);
    // gstat: sqrt(var1.var) at node (1, 1).
    EXPECT_EQ(w->numbersGrid->cell(1, 1), mainForm->myfloat(0.72820166243694295, 6, 2));

    // The jackknife: gstat's krige.cv prediction of point 1 plus the trend.
    const double cv1 = 0.179043572366303583 + 1.930933496984517994 + 0.046163895240402944 * 12.3 +
                       0.023350057302685905 * 8.7;
    EXPECT_EQ(text(w->crossvalGrid, 4, 0), "Cross val");
    EXPECT_EQ(text(w->crossvalGrid, 0, 9), "r10");
    EXPECT_EQ(text(w->crossvalGrid, 4, 1), mainForm->myfloat(cv1, 6, 2));
    EXPECT_EQ(text(w->crossvalGrid, 5, 1), mainForm->myfloat(3.1 - cv1, 6, 2));
    EXPECT_EQ(w->mseLabel->text(), mainForm->myfloat(w->result().mse, 5, 2));

    // The thin-plate spline forces values and disables the map group; the
    // cross-validation tab keeps its table without the jackknife.
    const QString mse = w->mseLabel->text();
    w->splineRadio->setChecked(true);
    w->crossvalCheck->setChecked(false);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_TRUE(w->valuesRadio->isChecked());
    EXPECT_FALSE(w->plotGroupBox->isEnabled());
    EXPECT_EQ(w->mseLabel->text(), mse);
    w->close();
}

TEST_F(GriddingWindow, CropToPointsBlanksTheMapAndZeroesTheNumbers) {
    QPointer<TgriddingForm> w = opened();
    w->rowNumber->setValue(10);
    w->columnNumber->setValue(10);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    w->convexCheck->setChecked(true);
    // Cell (1, 1) at the top left lies outside the hull, cell (5, 5) inside.
    const grobject* m = matrixof(w->PaintBox2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((*m->matrix)[1][1], MISSING);
    EXPECT_NE((*m->matrix)[5][5], MISSING);
    EXPECT_EQ(w->numbersGrid->cell(1, 1), "0");
    EXPECT_NE(w->numbersGrid->cell(5, 5), "0");
    w->contourCheck->setChecked(true);
    w->dataCheck->setChecked(true);
    int lines = 0, dots = 0;
    for (const grobject& o : w->PaintBox2->grc()->grobjects) {
        lines += o.otyp == otype::Polyline;
        dots += o.otyp == otype::Dot;
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(dots, 12);
    w->close();
}

TEST_F(GriddingWindow, AFailedComputeLeavesTheLastResults) {
    QPointer<TgriddingForm> w = opened();
    w->rowNumber->setValue(3);
    w->columnNumber->setValue(3);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    const TarrayDD before = w->result().grd;
    w->nnNumber->setValue(13);
    w->rowNumber->setValue(5);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList{"Invalid neighbourhood value"});
    EXPECT_TRUE(w->result().grd == before);
    EXPECT_EQ(w->numbersGrid->rowCount(), 4);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());

    // Two points at one place: the spline is refused in words once and
    // Compute stops.
    fill({{0, 0, 1}, {10, 0, 3}, {0, 10, 2}, {10, 10, 5}, {4, 6, 4}, {4, 6, 7}});
    dialogs().clear();
    w->execute();
    w->splineRadio->setChecked(true);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList{gridsplinefailedmessage});
    EXPECT_TRUE(w->result().grd == before);
    w->close();
}

// A point that cannot be predicted from the others (the three others lie on
// one line) is named in a count, in words, and left out of the error.
TEST_F(GriddingWindow, CrossValidationSaysHowManyPointsItCouldNotPredict) {
    fill({{0, 0, 1}, {10, 0, 2}, {20, 0, 4}, {0, 50, 3}});
    QPointer<TgriddingForm> w = open<TgriddingForm>();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->rowNumber->setValue(3);
    w->columnNumber->setValue(3);
    w->splineRadio->setChecked(true);
    w->crossvalCheck->setChecked(true);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList{"1 of the 4 points could not be predicted from the others: their system "
                                             "of equations is singular. They are left out of the mean squared error."});
    EXPECT_EQ(text(w->crossvalGrid, 4, 4), "");
    EXPECT_NE(text(w->crossvalGrid, 4, 1), "");
    w->close();
}

namespace {

// n points spread over a square with a smooth surface and a trend.
std::vector<std::vector<double>> spread(int n) {
    std::vector<std::vector<double>> out;
    for (int i = 1; i <= n; ++i) {
        const double x = std::fmod(i * 0.618033988749895, 1.0) * 100, y = std::fmod(i * 0.754877666246693, 1.0) * 100;
        out.push_back({x, y, std::sin(x / 10) + std::cos(y / 13) + 0.02 * x});
    }
    return out;
}

}  // namespace

// Kriging that would run for many minutes, either in solving the system of
// many points or in filling a large grid: Stop, pressed while it runs, ends
// it within a moment and the map of the last Compute stays.
TEST_F(GriddingWindow, StopEndsKrigingAndKeepsTheLastMap) {
    const struct {
        int points, size;
        const char* stage;
    } cases[] = {{1500, 100, "solving the system"}, {200, 2000, "filling the grid"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        fill(spread(c.points));
        QPointer<TgriddingForm> w = open<TgriddingForm>();
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        w->inverseRadio->setChecked(true);
        w->rowNumber->setValue(5);
        w->columnNumber->setValue(5);
        w->computeButton->click();
        ASSERT_TRUE(waitidle(w));
        ASSERT_TRUE(w->computed);
        const TarrayDD before = w->result().grd;

        w->krigingRadio->setChecked(true);
        w->rowNumber->setValue(c.size);
        w->columnNumber->setValue(c.size);
        {
            const stelk::test::StopAtProgressPoint stop(w);
            w->computeButton->click();
            ASSERT_TRUE(waitidle(w));
            ASSERT_TRUE(stop.clicked);
            EXPECT_TRUE(stop.offered);
        }
        EXPECT_FALSE(w->processing);
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_FALSE(w->result().kriged);
        EXPECT_TRUE(w->result().grd == before);
        EXPECT_EQ(w->numbersGrid->rowCount(), 6);
        EXPECT_TRUE(w->computeButton->isEnabled());
        EXPECT_FALSE(w->stopButton->isVisibleTo(w));
        w->close();
        ASSERT_TRUE(gonewithin(w));
    }
}

// The pairs of a new selection are binned with the bar and Stop, without a
// table of them; Stop leaves the window with the points and semivariogram
// it showed, and a new window that has none goes.
TEST_F(GriddingWindow, StopWhileBinningThePairsKeepsThePointsShown) {
    QPointer<TgriddingForm> w = opened();
    const double range = w->semitab->params().range;
    fill(spread(3000));
    {
        const stelk::test::StopAtProgressPoint stop(w);
        w->execute();
        ASSERT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->points().n, 12);
    EXPECT_EQ(w->semitab->params().range, range);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
    ASSERT_TRUE(gonewithin(w));

    QPointer<TgriddingForm> fresh = openform<TgriddingForm>(form.get());
    {
        const stelk::test::StopAtProgressPoint stop(fresh);
        fresh->execute();
        ASSERT_TRUE(stop.clicked);
    }
    EXPECT_TRUE(gonewithin(fresh));
}
