// The percentile plot and the normal probability plot windows, driven
// headless, with their numbers against NumPy and SciPy.
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>

#include "forms/analysisForm.h"
#include "forms/virtualGrid.h"
#include "graph/graxes.h"
#include "graph/grbounds.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "platform/reportview.h"
#include "plots/normprobUnit.h"
#include "plots/percentilesUnit.h"
#include "plotsfixture.h"
#include "support/figureexport.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

TEST(Percentiles, InterpolationMatchesNumPyWeibull) {
    // NumPy: x = [3.1,7.4,1.2,9.9,4.4,6.0,2.8,8.3,5.5,0.7,11.2];
    // percentile(x, p, method="weibull")
    const TarrayD x = TarrayD::fromValues({3.1, 7.4, 1.2, 9.9, 4.4, 6.0, 2.8, 8.3, 5.5, 0.7, 11.2});
    const TarrayD c = percentilecurve(x, true);
    const std::pair<int, double> ref[] = {{1, 0.7},
                                          {5, 0.7},
                                          {10, 0.8},
                                          {25, 2.8},
                                          {33, 3.088},
                                          {50, 5.5},
                                          {67, 7.436000000000001},
                                          {90, 10.940000000000001},
                                          {95, 11.2},
                                          {99, 11.2},
                                          {100, 11.2}};
    for (const auto& [p, v] : ref) EXPECT_NEAR(c[p], v, 1e-12) << p;
}

TEST(Percentiles, RoundingTakesTheNearestRankHalvesToEven) {
    auto sample = [](int n) {
        TarrayD v(static_cast<std::size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) v[i] = 10.0 * (n + 1 - i);  // descending: the curve must sort
        return v;
    };
    const struct {
        int n, p;
        bool interpolate;
        double expected;
    } table[] = {
        {9, 50, false, 50},                         // rank 5
        {10, 50, false, 60},                        // rank 5.5 -> 6
        {10, 50, true, 55},                         // between the 5th and 6th smallest
        {10, 5, false, 10},                         // rank 0.55 -> 1: below the first rank
        {10, 5, true, 10},   {10, 95, false, 100},  // rank 10.45 -> 10
        {10, 99, true, 100},                        // rank 10.89: above the last rank
        {3, 25, false, 10},                         // rank 1
        {3, 62, false, 20},                         // rank 2.48 -> 2
        {4, 50, false, 20},                         // rank 2.5 -> 2 (even)
        {4, 70, false, 40},                         // rank 3.5 -> 4 (even)
    };
    for (const auto& t : table)
        EXPECT_EQ(percentilecurve(sample(t.n), t.interpolate)[t.p], t.expected) << t.n << " " << t.p;
    EXPECT_EQ(percentilecurve(TarrayD(1), true)[50], 0);  // an empty group
    EXPECT_EQ(percentilecurve(TarrayD::fromValues({7}), false)[99], 7);
}

namespace {
using PercentileWindow = PlotFixture;
using NormprobWindow = PlotFixture;
}  // namespace

TEST_F(PercentileWindow, GroupsGiveCurvesTableColumnsAndALegend) {
    column(4, "v", {"1", "2", "3", "10", "20", "30", "40", "5"});
    groupcolumn(5, "g", {"a", "a", "a", "b", "b", "b", "b", "c"});
    select(4, 5, 8);
    auto* w = open<TpercentilesForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Percentile plot");
    const grcontext& g = *w->grc();
    EXPECT_EQ(g.xlabeltext, "Percentile");
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.legendstringlist, (QStringList{"a", "b", "c"}));
    const auto lines = objects(g, otype::Polyline);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->pointcount(), 100u);
    EXPECT_EQ(tickspan(g, true), (std::pair<double, double>(0, 100)));
    // Group b (10, 20, 30, 40), rounding: p = 50 is rank 2.5, rounded to 2.
    QTableWidget* grid = w->TMSFNCGrid1;
    EXPECT_EQ(grid->rowCount(), 100);
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(gridcell(grid, 2, 49), "50");
    EXPECT_EQ(gridcell(grid, 3, 49), "20");
    EXPECT_EQ(gridcell(grid, 5, 0), "5");  // a group of one value: that value throughout
    w->interpolRadio->setChecked(true);
    EXPECT_EQ(gridcell(grid, 3, 49), "25");
    w->flipCheck->setChecked(true);
    EXPECT_EQ(tickspan(*w->grc(), false), (std::pair<double, double>(0, 100)));
    EXPECT_EQ((*objects(*w->grc(), otype::Polyline)[0]->pointlisty)[99], 100);
    // Copy follows the tab.
    w->TabControl1->setCurrentWidget(w->TabItem2);
    QGuiApplication::clipboard()->clear();
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("1\t"))
        << QGuiApplication::clipboard()->text().left(20).toStdString();
    delete w;
}

// The percentile axis reads from 0 to 100 with both ends numbered, and the
// curves' last, steepest step (the largest values of a skewed sample) keeps
// off the frame's side; flipped too, and at the window's own size and a
// small one.
TEST_F(PercentileWindow, PercentileAxisIsNumberedAtBothEndsAndTheCurveKeepsOffTheFrame) {
    // Lengths of 40 shells, most near 20 mm, three far larger.
    std::vector<std::string> cells;
    for (int i = 0; i < 37; ++i) cells.push_back(std::to_string(18 + (i * 7) % 5));
    for (const char* v : {"31.5", "38.2", "52.9"}) cells.push_back(v);
    column(4, "Length (mm)", cells);
    select(4, 4, 40);
    auto* w = open<TpercentilesForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    for (const bool flip : {false, true}) {
        for (const QSize size : {w->PaintBox1->size(), QSize(220, 180)}) {
            SCOPED_TRACE(std::string(flip ? "flipped " : "upright ") + std::to_string(size.width()));
            w->flipCheck->setChecked(flip);
            w->PaintBox1->resize(size);
            stelk::test::waitidle(w);
            grcontext& g = *w->grc();
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            const std::vector<axistick> ticks = axisticks(g, !flip, QFontMetricsF(grfont(g), g.bitmap));
            ASSERT_GE(ticks.size(), 2u);
            EXPECT_EQ(ticks.front().label.toStdString(), "0");
            EXPECT_EQ(ticks.back().label.toStdString(), "100");
            // The curve's point at p = 100 stands a few pixels inside the
            // frame, not on its side.
            double ex = flip ? 52.9 : 100, ey = flip ? 100 : 52.9;
            topixel(g, ex, ey);
            const QPointF end(ex, ey);
            const QRectF plot = stelk::test::figure::plotrect(g);
            EXPECT_GE(flip ? end.y() - plot.top() : plot.right() - end.x(), 3) << plot.right() << " " << end.x();
            for (const stelk::test::figurefault& f : stelk::test::allfigurefaults(g, {false, false}))
                ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
        }
    }
    delete w;
}

TEST_F(PercentileWindow, OneValueInTheFirstColumnIsRefused) {
    column(4, "v", {"1", "", "?"});
    column(5, "w", {"1", "2", "3"});
    select(4, 5, 3);
    auto* w = open<TpercentilesForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"More than one value must be given"});
    EXPECT_FALSE(w->isVisible());
    delete w;
}

// Only the first sample was checked: a later column or group without
// values drew a curve at 0 and filled its table column with zeros, values
// that are not in the data.
TEST_F(PercentileWindow, ALaterSampleWithoutValuesIsRefused) {
    struct Case {
        const char* what;
        std::function<void()> fill;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a column of \"?\"",
         [this] {
             column(4, "v", {"1", "2", "3"});
             column(5, "w", {"4", "5", "6"});
             column(6, "empty", {"?", "?", "?"});
             select(4, 6, 3);
         },
         "No valid data in column empty"},
        {"a group without values",
         [this] {
             column(4, "v", {"1", "2", "3", "?", ""});
             groupcolumn(5, "g", {"a", "a", "a", "b", "b"});
             select(4, 5, 5);
         },
         "No valid data in group b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs().clear();
        c.fill();
        auto* w = open<TpercentilesForm>();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
}

TEST(Normprob, MediansCorrelationAndLineMatchSciPy) {
    // SciPy: (osm, osr), (slope, icpt, r) = stats.probplot(y, dist="norm")
    // (the medians within the normal quantile's stated accuracy)
    // with y = [2.3, 4.1, 3.3, 5.8, 1.9, 4.4, 3.0]; line slope
    // std(y, ddof=1)/std(osm, ddof=1) 1.494714794665581, intercept
    // 3.5428571428571423.
    const TarrayD y = TarrayD::fromValues({2.3, 4.1, 3.3, 5.8, 1.9, 4.4, 3.0});
    const Tnormprob s = computenormprob(y, TarrayI());
    const double osm[] = {-1.314872752547375, -0.7439764884519314, -0.3471943041728483, 0.0,
                          0.3471943041728483, 0.7439764884519314,  1.314872752547375};
    for (int i = 1; i <= 7; ++i) EXPECT_NEAR(s.M[i], osm[i - 1], 1e-6) << i;
    EXPECT_EQ(s.y[1], 1.9);
    EXPECT_EQ(s.y[7], 5.8);
    ASSERT_TRUE(s.hasline);
    EXPECT_NEAR(s.r, 0.984528556106059, 1e-8);
    EXPECT_NEAR(s.slope, 1.494714794665581, 1e-6);
    EXPECT_NEAR(s.intercept, 3.5428571428571423, 1e-6);

    // n = 2: medians -+0.5449521356173604 (SciPy probplot([5, 8])), r = 1.
    const Tnormprob two = computenormprob(TarrayD::fromValues({8, 5}), TarrayI());
    EXPECT_NEAR(two.M[1], -0.5449521356173604, 1e-6);
    EXPECT_NEAR(two.M[2], 0.5449521356173604, 1e-6);
    EXPECT_NEAR(two.r, 1, 1e-12);
    // n = 1: M = 0, no line, no message.
    const Tnormprob one = computenormprob(TarrayD::fromValues({4}), TarrayI());
    EXPECT_NEAR(one.M[1], 0, 1e-6);
    EXPECT_FALSE(one.hasline);
    EXPECT_FALSE(one.zeroY);
    // Values a few denormals apart: their standard deviation underflows to
    // 0, yet they differ; no line, and no claim of a spread of 0.
    const Tnormprob tiny = computenormprob(TarrayD::fromValues({1e-323, 0, 4.94e-324}), TarrayI());
    EXPECT_TRUE(tiny.tinyspread);
    EXPECT_FALSE(tiny.zeroY);
    EXPECT_FALSE(tiny.hasline);
}

TEST_F(NormprobWindow, PointsKeepTheirRowsAndTheReportListsEachSample) {
    column(4, "y", {"2.3", "4.1", "", "3.3", "5.8", "1.9", "4.4", "3.0"});
    rownames({"a", "b", "c", "d", "e", "f", "g", "h"});
    rowsymbols({"Square", "Star", "Dot", "Triangle", "Diamond", "Oval", "Cross", "Label text"});
    select(4, 4, 8);
    auto* w = open<TnormprobForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    const grcontext& g = *w->grc();
    EXPECT_EQ(g.xlabeltext, "Normal order statistic medians");
    EXPECT_EQ(g.ylabeltext, "Sample values");
    // The smallest value, 1.9, stands on row f (an Oval); the largest, 5.8,
    // on row e (a Diamond).
    std::vector<const grobject*> pts;
    for (const grobject& o : g.grobjects)
        if (issymbolkind(o.otyp)) pts.push_back(&o);
    ASSERT_EQ(pts.size(), 6u);
    EXPECT_EQ(pts[0]->y1, 1.9);
    EXPECT_EQ(pts[0]->otyp, otype::Oval);
    EXPECT_EQ(pts[5]->y1, 5.8);
    EXPECT_EQ(pts[5]->otyp, otype::Diamond);
    // Row h's symbol shows its name, at its value 3.0.
    const auto names = objects(g, otype::TxtCenter);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0]->text, "h");
    EXPECT_EQ(names[0]->y1, 3.0);
    const auto lines = objects(g, otype::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Color, 0xFFFF0000u);
    EXPECT_NEAR(lines[0]->x1, -1.314872752547375, 1e-6);
    EXPECT_NEAR(lines[0]->y1, 3.5428571428571423 - 1.494714794665581 * 1.314872752547375, 1e-6);
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), "<b>Correlation coefficient</b><br><br>y<ind x=\"80\">0.9845<br>");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 0), "NOSM");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), "1.9");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 100);
    delete w;
}

TEST_F(NormprobWindow, ConstantGroupsWarnAndStillDrawTheirPoints) {
    column(4, "v", {"3", "3", "3", "1", "2", "4", "7"});
    groupcolumn(5, "g", {"a", "a", "a", "b", "b", "b", "c"});
    select(4, 5, 7);
    auto* w = open<TnormprobForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Zero standard deviation on Y"});
    ASSERT_TRUE(w->isVisible());
    const grcontext& g = *w->grc();
    EXPECT_EQ(count(g, otype::Dot), 7);
    EXPECT_EQ(count(g, otype::Line), 1);  // only group b has a line
    EXPECT_EQ(g.legendstringlist, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(w->TMSFNCHTMLText1->report(),
              "<b>Correlation coefficient</b><br><br>a<ind x=\"80\">N/A<br>b<ind x=\"80\">0.982<br>c<ind "
              "x=\"80\">N/A<br>");
    // The Numbers tab: medians and sorted values of each group side by
    // side, a short group's cells empty below its values. R:
    // qnorm(0.5^(1/3)) = 0.81932861983361 (Filliben's last median of 3).
    TvirtualGrid* grid = w->TMSFNCGrid1;
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->rowCount(), 100);
    EXPECT_EQ(gridcell(grid, 2, 0), "NOSM");
    EXPECT_EQ(gridcell(grid, 3, 0), "b");
    EXPECT_TRUE(gridcell(grid, 2, 3).startsWith("0.8193")) << gridcell(grid, 2, 3).toStdString();
    EXPECT_EQ(gridcell(grid, 3, 1), "1");
    EXPECT_EQ(gridcell(grid, 3, 3), "4");
    // The median of one value: R qnorm(0.5) = 0 (the quantile function is
    // accurate to about 1e-9 here).
    EXPECT_NEAR(gridcell(grid, 4, 1).toDouble(), 0, 1e-8) << gridcell(grid, 4, 1).toStdString();
    EXPECT_EQ(gridcell(grid, 5, 1), "7");
    EXPECT_EQ(gridcell(grid, 5, 2), "");
    // Copy on the Numbers tab takes every cell.
    w->TabControl1->setCurrentWidget(w->TabItem2);
    QGuiApplication::clipboard()->clear();
    w->copyButtonClick();
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
    ASSERT_EQ(lines.size(), 101);
    EXPECT_EQ(lines[0], "NOSM\ta\tNOSM\tb\tNOSM\tc");
    EXPECT_TRUE(lines[2].endsWith("\t2\t\t")) << lines[2].toStdString();
    delete w;

    groupcolumn(4, "g", {"a"});
    dialogs().clear();
    select(4, 4, 1);
    w = open<TnormprobForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"No data selected"});
    EXPECT_FALSE(w->isVisible());
    delete w;
}

// The plot of a large table is made in the background: each sample's
// points in the order of their values with the symbols of their rows and
// its line, as the compute half gives them; Stop ends a new plot and the
// plot shown before stays.
TEST_F(NormprobWindow, LargeTableIsPlottedInTheBackground) {
    const int n = 60000;
    sheet().setSize(12, n + 10);
    auto value = [](int col, int i) { return col == 0 ? (i * 37) % 1001 : (i * 53) % 997 - 400; };
    column(4, "a", {});
    column(5, "b", {});
    TarrayD values[2] = {TarrayD(static_cast<std::size_t>(n) + 1), TarrayD(static_cast<std::size_t>(n) + 1)};
    for (int i = 1; i <= n; ++i) {
        for (int col = 0; col < 2; ++col) {
            sheet().setCell(4 + col, 2 + i, std::to_string(value(col, i)));
            values[col][static_cast<std::size_t>(i)] = value(col, i);
        }
        sheet().setCell(3, 2 + i, "r" + std::to_string(i));
        // Row 7 shows its name instead of a symbol.
        sheet().setCell(2, 2 + i, i == 7 ? "Label text" : "Square");
    }
    select(4, 5, n);
    auto* w = open<TnormprobForm>();
    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    const std::size_t total = 2 * (static_cast<std::size_t>(n) + 1);
    auto check = [&](const grcontext& g) {
        ASSERT_EQ(g.grobjects.size(), total);
        std::size_t at = 0;
        for (int col = 0; col < 2; ++col) {
            TarrayI rows(static_cast<std::size_t>(n) + 1);
            for (int i = 1; i <= n; ++i) rows[static_cast<std::size_t>(i)] = i;
            const Tnormprob s = computenormprob(values[col], rows);
            const grobject& line = g.grobjects[at++];
            ASSERT_EQ(line.otyp, otype::Line);
            EXPECT_EQ(line.x1, s.M[1]);
            EXPECT_EQ(line.y1, s.intercept + s.slope * s.M[1]);
            for (int i = 1; i <= n; ++i, ++at) {
                const grobject& o = g.grobjects[at];
                const int row = s.rows[static_cast<std::size_t>(i)];
                ASSERT_TRUE(o.otyp == (row == 7 ? otype::TxtCenter : otype::Square) && o.x1 == s.M[i] &&
                            o.y1 == value(col, row))
                    << col << " " << i;
                if (row == 7) {
                    EXPECT_EQ(o.text, "r7");
                }
            }
        }
    };
    check(*w->grc());
    EXPECT_EQ(w->grc()->xlabeltext, "Normal order statistic medians");
    EXPECT_EQ(w->grc()->legendstringlist, (QStringList{"a", "b"}));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), n + 1);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("a<ind x=\"80\">"));

    // A new plot stopped: the plot shown before stays.
    const double y1 = w->grc()->grobjects[1].y1;
    w->grc()->grobjects[1].y1 = y1 + 1;
    w->columnsplot();
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(idlewithin(w));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), total);
    EXPECT_EQ(w->grc()->grobjects[1].y1, y1 + 1);
    // Made to the end, the new plot replaces it.
    w->columnsplot();
    ASSERT_TRUE(waitidle(w));
    check(*w->grc());
    delete w;
}
