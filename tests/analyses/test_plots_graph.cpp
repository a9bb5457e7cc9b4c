// The first Plot windows (graph, XY graph, XY graph with error bars) and the
// graph window frame they share, driven headless; graphs are checked by the
// objects they hold.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/graphFrame.h"
#include "forms/graphplace.h"
#include "graph/graxes.h"
#include "graph/grcolors.h"
#include "graph/grrender.h"
#include "graph/grsymbols.h"
#include "plots/graphUnit.h"
#include "plots/graphXYUnit.h"
#include "plots/graphXYerrorUnit.h"
#include "support/figureexport.h"
#include "support/testdialogs.h"
#include "support/layoutcheck.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

class PlotWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Column col (grid column, data from 4): name in row 2, cells from row 3.
    void column(int col, const std::string& name, const std::vector<std::string>& cells) {
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    void rows(const std::vector<std::string>& names, const std::string& symbol) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            sheet().setCell(3, 3 + static_cast<int>(i), names[i]);
            sheet().setCell(2, 3 + static_cast<int>(i), symbol);
        }
    }
    template <class W>
    W* open() {
        return new W(form.get());
    }
    std::unique_ptr<TmainForm> form;
};

int count(const grcontext& g, otype kind) {
    int n = 0;
    for (const grobject& o : g.grobjects) n += o.otyp == kind;
    return n;
}

std::vector<const grobject*> objects(const grcontext& g, otype kind) {
    std::vector<const grobject*> out;
    for (const grobject& o : g.grobjects)
        if (o.otyp == kind) out.push_back(&o);
    return out;
}

otype kindof(const char* symbol) { return symbolkind(symbolindex(symbol)); }

}  // namespace

TEST(PlotSeries, LogAndThreePointAverage) {
    TarrayD v(4);
    v[1] = 1, v[2] = 2, v[3] = 6;
    average3(v);
    EXPECT_NEAR(v[1], 4.0 / 3, 1e-15);
    EXPECT_NEAR(v[2], 3, 1e-15);
    EXPECT_NEAR(v[3], 14.0 / 3, 1e-15);

    // A missing neighbour is replaced by the value itself; missing stays.
    TarrayD w(5);
    w[1] = 3, w[2] = MISSING, w[3] = 6, w[4] = 9;
    average3(w);
    EXPECT_EQ(w[1], 3);
    EXPECT_EQ(w[2], MISSING);
    EXPECT_EQ(w[3], 7);
    EXPECT_EQ(w[4], 8);

    TarrayD l(5);
    l[1] = 100, l[2] = 0, l[3] = -5, l[4] = MISSING;
    logseries(l);
    EXPECT_EQ(l[1], 2);
    EXPECT_EQ(l[2], MISSING);  // no logarithm: left out, not drawn as log 1
    EXPECT_EQ(l[3], MISSING);
    EXPECT_EQ(l[4], MISSING);

    TarrayD empty;
    average3(empty);  // no values: nothing to do, no fault
    EXPECT_EQ(pairsymbol(2), "Plus");
    EXPECT_EQ(pairsymbol(17), "Dot");
    EXPECT_EQ(pairsymbol(16), "Fill diamond");
}

TEST(PlotSeries, PaletteColoursStayDistinctPastTheirCycle) {
    // Fills keep the palette's colours that differ clearly, in order (the
    // pastels all eight), then take shades of them: no two fills of a
    // window alike, none within Delta E 20 of another while shades last.
    // Lines take no tint too pale to see on white, and a series past the
    // palette's clearly different colours takes one again with a round
    // (a dash or a symbol) of its own.
    for (const auto& [scheme, cycle] : {std::pair(1, 8), std::pair(2, 24)}) {
        SCOPED_TRACE(scheme);
        const int n = 2 * cycle + 3;
        const TarrayCol c = palettecolours(n, scheme);
        const std::vector<TColor> p = getpalette(n, scheme);
        if (scheme == 1) {
            for (int i = 1; i <= cycle; ++i) EXPECT_EQ(c[i], p[static_cast<std::size_t>(i - 1)]) << i;
        }
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) EXPECT_NE(c[i], c[j]) << i << " and " << j;
        TarrayI rounds;
        const TarrayCol lines = linecolours(n, scheme, &rounds);
        for (int i = 1; i <= n; ++i) {
            EXPECT_FALSE(paleonwhite(lines[i])) << i;
            for (int j = i + 1; j <= n; ++j) {
                if (rounds[i] == rounds[j]) {
                    EXPECT_GE(colourdifference(lines[i], lines[j]), distinctcolours) << i << " and " << j;
                }
            }
        }
    }
}

TEST_F(PlotWindows, FrameResizeCopyAndRerun) {
    auto* w = open<TgraphForm>();
    // Before any plot, resizing does nothing.
    w->PaintBox1->resize(300, 200);
    EXPECT_EQ(w->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->bitmap().size(), QSize(392, 360));

    column(4, "a", {"1", "2", "3"});
    column(5, "b", {"2", "1", "5"});
    sheet().selectRange(4, 3, 5, 5);
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->grc(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->grc()->axes);
    EXPECT_EQ(w->grc()->discretecolorscheme, 1);
    EXPECT_TRUE(w->helpButton->isHidden());
    EXPECT_EQ(w->windowTitle(), "Graph");

    // Once there is a graph, a resize renders at the box's size.
    w->PaintBox1->resize(250, 180);
    EXPECT_EQ(w->PaintBox1->bitmap().size(), QSize(250, 180));
    const std::size_t objectcount = w->grc()->grobjects.size();
    EXPECT_EQ(objectcount, w->grc()->grobjects.size());

    // The re-plot callback is bound; a settings change survives option
    // changes but not a new run, while the boxes keep their states.
    w->grc()->discretecolorscheme = 2;
    w->pointsCheck->setChecked(true);
    EXPECT_EQ(w->grc()->discretecolorscheme, 2);
    w->execute();
    EXPECT_EQ(w->grc()->discretecolorscheme, 1);
    EXPECT_TRUE(w->pointsCheck->isChecked());
    ASSERT_TRUE(static_cast<bool>(w->grc()->plotcallback));
    w->grc()->grobjects.clear();
    w->grc()->plotcallback();
    EXPECT_FALSE(w->grc()->grobjects.empty());
    delete w;
}

TEST_F(PlotWindows, GraphSplitsOneColumnByGroupsAsPlainDots) {
    sheet().setCell(4, 1, "Group");
    column(4, "g", {"x", "y", "x", "y"});
    column(5, "v", {"1", "2", "3", "4"});
    rows({"r1", "r2", "r3", "r4"}, "Square");
    sheet().selectRange(4, 3, 5, 6);
    auto* w = open<TgraphForm>();
    w->rowsCheck->setChecked(true);
    w->xlabelsCheck->setChecked(true);
    w->pointsCheck->setChecked(true);
    w->execute();
    ASSERT_NE(w->grc(), nullptr);
    const grcontext& g = *w->grc();
    EXPECT_FALSE(w->rowsCheck->isChecked());
    EXPECT_FALSE(w->rowsCheck->isEnabled());
    EXPECT_FALSE(w->xlabelsCheck->isChecked());
    EXPECT_FALSE(w->xlabelsCheck->isEnabled());
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.legendstringlist, QStringList({"x", "y"}));
    EXPECT_EQ(count(g, otype::Dot), 4);  // plain dots, not the rows' squares
    EXPECT_EQ(count(g, otype::Square), 0);
    EXPECT_EQ(count(g, otype::Line), 2);  // one segment per group of two
    delete w;
}

TEST_F(PlotWindows, GraphOneColumnTitledWithRowSymbols) {
    column(4, "depth", {"1", "0", "-3"});
    rows({"r1", "r2", "r3"}, "Square");
    sheet().selectRange(4, 3, 4, 5);
    auto* w = open<TgraphForm>();
    w->pointsCheck->setChecked(true);
    w->logCheck->setChecked(true);
    w->execute();
    ASSERT_NE(w->grc(), nullptr);
    const grcontext& g = *w->grc();
    EXPECT_EQ(g.title, "depth");
    EXPECT_FALSE(g.legend);
    EXPECT_FALSE(w->rowsCheck->isEnabled());
    EXPECT_TRUE(w->xlabelsCheck->isEnabled());
    // Under "Log Y" the values of 0 and below have no place: only 1 is
    // drawn (at its logarithm, 0), and the range is fitted to it alone.
    const auto squares = objects(g, otype::Square);
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_EQ(squares[0]->x1, 1);
    EXPECT_EQ(squares[0]->y1, 0);
    // "Label colors" follows "Row labels".
    EXPECT_FALSE(w->labelcolorCheck->isEnabled());
    w->xlabelsCheck->setChecked(true);
    EXPECT_TRUE(w->labelcolorCheck->isEnabled());
    EXPECT_TRUE(w->grc()->xlabels);
    EXPECT_EQ(w->grc()->xlabelstringlist, QStringList({"r1", "r2", "r3"}));
    delete w;
}

TEST_F(PlotWindows, GraphBarsShareTheHalfUnitAndRowMode) {
    column(4, "a", {"1", "2"});
    column(5, "b", {"3", "4"});
    column(6, "c", {"5", "6"});
    rows({"r1", "r2"}, "Dot");
    sheet().selectRange(4, 3, 6, 4);
    auto* w = open<TgraphForm>();
    w->lineCheck->setChecked(false);
    w->barsCheck->setChecked(true);
    w->execute();
    ASSERT_NE(w->grc(), nullptr);
    {
        const grcontext& g = *w->grc();
        const auto bars = objects(g, otype::Rec);
        ASSERT_EQ(bars.size(), 6u);
        for (const grobject* o : bars) EXPECT_NEAR(std::abs(o->x2 - o->x1), 1.0 / 6, 1e-12);
        // Column b's bar at index 1 is the middle sixth of 0.75..1.25.
        EXPECT_NEAR(std::min(bars[2]->x1, bars[2]->x2), 0.75 + 1.0 / 6, 1e-12);
        EXPECT_EQ(g.xscalestart, 0);
        EXPECT_EQ(g.xscaleend, 3);
        EXPECT_EQ(g.legendstringlist, QStringList({"a", "b", "c"}));
    }
    // Flipped: the index axis is y.
    w->flipCheck->setChecked(true);
    EXPECT_EQ(w->grc()->yscalestart, 0);
    EXPECT_EQ(w->grc()->yscaleend, 3);
    w->flipCheck->setChecked(false);
    // Rows as series: two rows over three columns, one row titled.
    w->rowsCheck->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Rec), 6);
    EXPECT_EQ(w->grc()->xscaleend, 4);
    EXPECT_TRUE(w->grc()->title.isEmpty());
    sheet().selectRange(4, 4, 6, 4);
    w->execute();
    EXPECT_EQ(w->grc()->title, "r2");
    delete w;
}

// A column plot of a large table is built in the background: the lines and
// points of every row, as the values on the sheet give them; Stop ends a
// new build and the graph shown before stays.
TEST_F(PlotWindows, GraphOfALargeTableIsBuiltInTheBackground) {
    const int n = 60000;
    sheet().setSize(12, n + 10);
    auto value = [](int col, int i) { return col == 0 ? (i * 37) % 1001 : (i * 53) % 997 - 400; };
    column(4, "a", {});
    column(5, "b", {});
    for (int i = 1; i <= n; ++i) {
        sheet().setCell(4, 2 + i, std::to_string(value(0, i)));
        sheet().setCell(5, 2 + i, std::to_string(value(1, i)));
        sheet().setCell(3, 2 + i, "r" + std::to_string(i));
        // Row 7 shows its name instead of a symbol.
        sheet().setCell(2, 2 + i, i == 7 ? "Label text" : "Dot");
    }
    sheet().selectRange(4, 3, 5, 2 + n);
    auto* w = open<TgraphForm>();
    w->pointsCheck->setChecked(true);
    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->grc(), nullptr);
    {
        const grcontext& g = *w->grc();
        EXPECT_EQ(g.legendstringlist, QStringList({"a", "b"}));
        // Each column: its n - 1 segments, then a point per row.
        ASSERT_EQ(g.grobjects.size(), static_cast<std::size_t>(2 * (2 * n - 1)));
        std::size_t at = 0;
        for (int col = 0; col < 2; ++col) {
            for (int i = 1; i < n; ++i, ++at) {
                const grobject& o = g.grobjects[at];
                ASSERT_TRUE(o.otyp == otype::Line && o.x1 == i && o.y1 == value(col, i) && o.x2 == i + 1 &&
                            o.y2 == value(col, i + 1))
                    << col << " " << i;
            }
            for (int i = 1; i <= n; ++i, ++at) {
                const grobject& o = g.grobjects[at];
                ASSERT_TRUE(o.otyp == (i == 7 ? otype::TxtCenter : otype::Dot) && o.x1 == i && o.y1 == value(col, i))
                    << col << " " << i;
            }
            EXPECT_EQ(g.grobjects[at - static_cast<std::size_t>(n) + 6].text, "r7");
        }
        EXPECT_LE(g.yscalestart, -400);
        EXPECT_GE(g.yscaleend, 1000);
    }
    // Points off: stopped, the graph with its points stays.
    w->pointsCheck->setChecked(false);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), static_cast<std::size_t>(2 * (2 * n - 1)));
    EXPECT_EQ(count(*w->grc(), otype::Dot), 2 * (n - 1));
    EXPECT_TRUE(w->pointsCheck->isEnabled());
    // Built to the end, the graph without points replaces it: under
    // "Log Y" a line through each column's positive values only.
    w->logCheck->setChecked(true);
    ASSERT_TRUE(stelk::test::waitidle(w));
    std::size_t segments = 0;
    for (int col = 0; col < 2; ++col) {
        int positive = 0;
        for (int i = 1; i <= n; ++i) positive += value(col, i) > 0;
        segments += static_cast<std::size_t>(positive - 1);
    }
    EXPECT_EQ(w->grc()->grobjects.size(), segments);
    EXPECT_EQ(w->grc()->grobjects[0].y1, std::log10(37.0));
    delete w;
}

// The settings window stays usable while a large plot is built: a change
// there starts no second build beside the first (whose Stop and whose end
// would then act on the wrong one), it is plotted once the build has ended;
// a Stop ends the build and the change with it.
TEST_F(PlotWindows, GraphSettingsChangedDuringABackgroundBuildArePlottedAfterIt) {
    const int n = 60000;
    sheet().setSize(8, n + 10);
    column(4, "a", {});
    column(5, "b", {});
    for (int i = 1; i <= n; ++i) {
        sheet().setCell(4, 2 + i, std::to_string((i * 37) % 1001));
        sheet().setCell(5, 2 + i, std::to_string((i * 53) % 997));
    }
    sheet().selectRange(4, 3, 5, 2 + n);
    auto* w = open<TgraphForm>();
    w->pointsCheck->setChecked(true);
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_NE(w->grc(), nullptr);
    const std::size_t withpoints = static_cast<std::size_t>(2 * (2 * n - 1));
    ASSERT_EQ(w->grc()->grobjects.size(), withpoints);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "built to the end");
        w->pointsCheck->setChecked(!w->pointsCheck->isChecked());
        ASSERT_TRUE(w->processing);
        grcontext& g = *w->grc();
        g.plotcallback();  // as the settings window does after an edit
        EXPECT_TRUE(w->processing);
        EXPECT_FALSE(w->pointsCheck->isEnabled());
        if (stop) w->stopButton->click();
        ASSERT_TRUE(stelk::test::waitidle(w));
        // Nothing of the window's builds is left to end later.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(w->processing);
        EXPECT_TRUE(w->pointsCheck->isEnabled());
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        // Stopped: the graph with its points stays; built: without them.
        EXPECT_EQ(w->grc()->grobjects.size(), stop ? withpoints : static_cast<std::size_t>(2 * (n - 1)));
        if (stop) {
            w->pointsCheck->setChecked(true);
            ASSERT_TRUE(stelk::test::waitidle(w));
        }
    }
    delete w;
}

TEST_F(PlotWindows, GraphRefusesGroupColumnsAlone) {
    sheet().setCell(4, 1, "Group");
    column(4, "g", {"x", "y"});
    sheet().selectRange(4, 3, 4, 4);
    auto* w = open<TgraphForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"No data selected"}));
    EXPECT_EQ(w->grc(), nullptr);
    EXPECT_FALSE(w->isVisible());
    delete w;
}

// An XY graph of a large table is made in the background: a point and a
// label per row at its pair of values, the legend of its groups; Stop ends
// a new graph and the graph shown before stays.
TEST_F(PlotWindows, XYGraphOfALargeTableIsBuiltInTheBackground) {
    const int n = 60000;
    sheet().setSize(12, n + 10);
    sheet().setCell(4, 1, "Group");
    column(4, "g", {});
    column(5, "x", {});
    column(6, "y", {});
    auto x = [](int i) { return (i * 37) % 1001; };
    auto y = [](int i) { return (i * 53) % 997 - 400; };
    for (int i = 1; i <= n; ++i) {
        sheet().setCell(4, 2 + i, i <= n / 2 ? "early" : "late");
        sheet().setCell(5, 2 + i, std::to_string(x(i)));
        sheet().setCell(6, 2 + i, std::to_string(y(i)));
        sheet().setCell(2, 2 + i, i <= n / 2 ? "Square" : "Star");
    }
    sheet().selectRange(4, 3, 6, 2 + n);
    auto* w = open<TgraphXYForm>();
    w->grouplegendCheck->setChecked(true);
    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const grcontext& g = *w->grc();
    ASSERT_EQ(g.grobjects.size(), static_cast<std::size_t>(2 * n));
    for (int i = 1; i <= n; ++i) {
        const grobject& o = g.grobjects[static_cast<std::size_t>(i - 1)];
        ASSERT_TRUE(o.otyp == (i <= n / 2 ? otype::Square : otype::Star) && o.x1 == x(i) && o.y1 == y(i)) << i;
    }
    EXPECT_EQ(count(g, otype::Txt), n);
    EXPECT_EQ(g.xlabeltext, "x");
    EXPECT_TRUE(g.legend && g.grouplegend);
    EXPECT_EQ(g.legendstringlist, QStringList({"early", "late"}));
    EXPECT_EQ(g.symbolstringlist, QStringList({"Square", "Star"}));
    EXPECT_LE(g.xscalestart, 0);
    EXPECT_GE(g.xscaleend, 1000);

    // Lines asked for, then stopped: the graph without them stays.
    w->lineCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), static_cast<std::size_t>(2 * n));
    EXPECT_EQ(count(*w->grc(), otype::Polyline), 0);
    // Made to the end, the graph with its line replaces it.
    w->labelsCheck->setChecked(true);
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(count(*w->grc(), otype::Polyline), 1);
    EXPECT_EQ(w->grc()->legendstringlist, QStringList({"early", "late"}));
    delete w;
}

// An XY graph with error bars of a large table is made in the background:
// each row's point and its two bars where its values put them; Stop ends a
// new graph and the graph shown before stays.
TEST_F(PlotWindows, XYErrorGraphOfALargeTableIsBuiltInTheBackground) {
    const int n = 30000;
    sheet().setSize(12, n + 10);
    const char* names[] = {"x", "y", "ex", "ey"};
    auto value = [](int col, int i) { return col < 2 ? (i * (37 + 16 * col)) % 1001 : 1 + (i * (7 + col)) % 13; };
    for (int col = 0; col < 4; ++col) column(4 + col, names[col], {});
    for (int i = 1; i <= n; ++i)
        for (int col = 0; col < 4; ++col) sheet().setCell(4 + col, 2 + i, std::to_string(value(col, i)));
    sheet().selectRange(4, 3, 7, 2 + n);
    auto* w = open<TgraphXYerrorForm>();
    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    auto check = [&](const grcontext& g) {
        const auto dots = objects(g, otype::Dot), across = objects(g, otype::Horibarline),
                   upright = objects(g, otype::Vertbarline);
        ASSERT_EQ(dots.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(across.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(upright.size(), static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            const double x = value(0, i), y = value(1, i), ex = value(2, i), ey = value(3, i);
            ASSERT_TRUE(dots[k]->x1 == x && dots[k]->y1 == y) << i;
            ASSERT_TRUE(across[k]->x1 == x - ex && across[k]->x2 == x + ex && across[k]->y1 == y) << i;
            ASSERT_TRUE(upright[k]->y1 == y - ey && upright[k]->y2 == y + ey && upright[k]->x1 == x) << i;
        }
    };
    check(*w->grc());
    EXPECT_EQ(w->grc()->xlabeltext, "x");
    const std::size_t total = w->grc()->grobjects.size();

    // A line asked for, then stopped: the graph without it stays.
    w->linesCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), total);
    // Made to the end, the graph with its line replaces it.
    w->labelsCheck->setChecked(true);
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(w->grc()->grobjects.size(), total + 1);
    check(*w->grc());
    delete w;
}

TEST_F(PlotWindows, XYMessagesForOddAndUnequalColumns) {
    column(4, "x", {"1", "2", "3"});
    column(5, "y", {"1", "2"});
    column(6, "z", {"1", "2", "3"});
    sheet().selectRange(4, 3, 6, 5);
    auto* w = open<TgraphXYForm>();
    w->execute();
    sheet().selectRange(4, 3, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              QStringList({"Even number of columns required", "Unequal number of points in x/y columns"}));
    EXPECT_EQ(w->grc(), nullptr);
    EXPECT_FALSE(w->isVisible());
    delete w;
}

TEST_F(PlotWindows, XYPairsGroupedByColumns) {
    column(4, "x1", {"1", "2", "3"});
    column(5, "y1", {"4", "7", "5"});
    column(6, "x2", {"2", "3", "4"});
    column(7, "y2", {"1", "8", "2"});
    rows({"a", "b", "c"}, "Square");
    sheet().selectRange(4, 3, 7, 5);
    auto* w = open<TgraphXYForm>();
    w->grouplegendCheck->setChecked(true);
    w->execute();
    ASSERT_NE(w->grc(), nullptr);
    EXPECT_EQ(w->windowTitle(), "XY graph");
    EXPECT_TRUE(w->columnCheck->isEnabled());
    // Row symbols for both pairs, axis titles from columns 1 and 2.
    EXPECT_EQ(count(*w->grc(), otype::Square), 6);
    EXPECT_EQ(w->grc()->xlabeltext, "x1");
    EXPECT_EQ(w->grc()->ylabeltext, "y1");
    EXPECT_TRUE(w->grc()->legend);
    // Labels are always there, drawn only with the box.
    const auto labels = objects(*w->grc(), otype::Txt);
    ASSERT_EQ(labels.size(), 6u);
    for (const grobject* o : labels) EXPECT_FALSE(o->visible);

    w->columnCheck->setChecked(true);
    EXPECT_FALSE(w->grouplegendCheck->isChecked());
    EXPECT_FALSE(w->grouplegendCheck->isEnabled());
    const grcontext& g = *w->grc();
    EXPECT_EQ(count(g, otype::Dot), 3);
    EXPECT_EQ(count(g, kindof("Plus")), 3);
    EXPECT_EQ(g.legendstringlist, QStringList({"x1", "x2"}));
    EXPECT_FALSE(g.grouplegend);
    // One hull per pair in the pair's colour.
    w->convexCheck->setChecked(true);
    const auto hulls = objects(*w->grc(), otype::Polygon);
    ASSERT_EQ(hulls.size(), 2u);
    EXPECT_EQ(hulls[0]->Color, w->grc()->legendcolors[1]);
    EXPECT_EQ(hulls[1]->Color, w->grc()->legendcolors[2]);
    EXPECT_NE(hulls[0]->Color, hulls[1]->Color);

    w->columnCheck->setChecked(false);
    EXPECT_TRUE(w->grouplegendCheck->isEnabled());
    EXPECT_FALSE(w->grouplegendCheck->isChecked());
    delete w;
}

TEST_F(PlotWindows, XYColumnsStartingOnDifferentRowsArePairedBySheetRow) {
    // x in sheet rows 3..6, y in rows 5..8: only rows 5 and 6 have both, and
    // each point carries its own row's name and symbol.
    column(4, "x", {"1", "2", "3", "4"});
    column(5, "y", {"", "", "10", "20", "30", "40"});
    rows({"r1", "r2", "r3", "r4", "r5", "r6"}, "Square");
    sheet().setCell(2, 6, "Star");
    sheet().selectRange(4, 3, 5, 8);
    auto* w = open<TgraphXYForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const grcontext& g = *w->grc();
    const auto squares = objects(g, otype::Square), stars = objects(g, kindof("Star"));
    ASSERT_EQ(squares.size(), 1u);
    ASSERT_EQ(stars.size(), 1u);
    EXPECT_EQ(squares[0]->x1, 3);
    EXPECT_EQ(squares[0]->y1, 10);
    EXPECT_EQ(stars[0]->x1, 4);
    EXPECT_EQ(stars[0]->y1, 20);
    QStringList names;
    for (const grobject* o : objects(g, otype::Txt)) names << o->text;
    EXPECT_EQ(names, QStringList({"r3", "r4"}));
    delete w;

    // The error-bar window takes its columns the same way.
    column(6, "ex", {"", "", "0.5", "0.5", "0.5", "0.5"});
    column(7, "ey", {"", "", "1", "1", "1", "1"});
    sheet().selectRange(4, 3, 7, 8);
    auto* e = open<TgraphXYerrorForm>();
    e->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const auto bars = objects(*e->grc(), otype::Horibarline);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->x1, 2.5);
    EXPECT_EQ(bars[0]->y1, 10);
    EXPECT_EQ(bars[1]->y1, 20);
    delete e;
}

// "Log Y" leaves out the values that have no logarithm, in the Graph and
// the XY graph alike: they are neither drawn (at 0, where they would read
// as values of 1) nor counted in the range, which spans the logarithms of
// 10 and 1000.
TEST_F(PlotWindows, LogYLeavesOutValuesWithoutALogarithm) {
    column(4, "x", {"1", "2", "3", "4"});
    column(5, "y", {"10", "0", "-2", "1000"});
    auto check = [&](auto* w, int from) {
        sheet().selectRange(from, 3, 5, 6);
        w->pointsCheck->setChecked(true);
        w->lineCheck->setChecked(true);
        w->logCheck->setChecked(true);
        w->execute();
        ASSERT_NE(w->grc(), nullptr);
        const grcontext& g = *w->grc();
        std::vector<double> ys;
        for (const grobject& o : g.grobjects)
            if (issymbolkind(o.otyp)) ys.push_back(o.y1);
        EXPECT_EQ(ys, std::vector<double>({1, 3}));
        for (const grobject& o : g.grobjects)
            if (o.otyp == otype::Line) {
                EXPECT_TRUE(o.y1 >= 1 && o.y2 >= 1) << o.y1 << " " << o.y2;
            }
        for (const grobject* o : objects(g, otype::Polyline))
            for (double y : *o->pointlisty) EXPECT_GE(y, 1);
        EXPECT_GT(g.yscalestart, 0.5);
        EXPECT_LE(g.yscalestart, 1);
        EXPECT_GE(g.yscaleend, 3);
        EXPECT_LT(g.yscaleend, 3.5);
        delete w;
    };
    {
        SCOPED_TRACE("Graph");
        check(open<TgraphForm>(), 5);
    }
    {
        SCOPED_TRACE("XY graph");
        check(open<TgraphXYForm>(), 4);
    }
}

TEST_F(PlotWindows, XYOnePairLogAverageAndVanKrevelen) {
    column(4, "H/C", {"50", "100", "150"});
    column(5, "O/C", {"10", "1000", "100"});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = open<TgraphXYForm>();
    w->columnCheck->setChecked(true);  // no effect with one pair
    w->lineCheck->setChecked(true);
    w->execute();
    ASSERT_NE(w->grc(), nullptr);
    EXPECT_FALSE(w->columnCheck->isEnabled());
    EXPECT_EQ(w->grc()->xlabeltext, "H/C");
    w->logCheck->setChecked(true);
    w->avgCheck->setChecked(true);
    {
        const auto lines = objects(*w->grc(), otype::Polyline);
        ASSERT_EQ(lines.size(), 1u);
        // log10: 1, 3, 2; averaged: 5/3, 2, 7/3; x untouched.
        const std::vector<double> ys = *lines[0]->pointlisty, xs = *lines[0]->pointlistx;
        ASSERT_EQ(ys.size(), 3u);
        EXPECT_NEAR(ys[0], 5.0 / 3, 1e-12);
        EXPECT_NEAR(ys[1], 2, 1e-12);
        EXPECT_NEAR(ys[2], 7.0 / 3, 1e-12);
        EXPECT_EQ(xs, std::vector<double>({50, 100, 150}));
    }
    w->logCheck->setChecked(false);
    w->avgCheck->setChecked(false);
    w->vankrevelenCheck->setChecked(true);
    const grcontext& g = *w->grc();
    EXPECT_EQ(count(g, otype::Polyline), 4);
    QStringList texts;
    for (const grobject* o : objects(g, otype::Txt))
        if (o->Color == 0xFFFF0000u) texts << o->text;
    EXPECT_EQ(texts, QStringList({"III", "II", "I"}));
    EXPECT_EQ(g.xscalestart, 0);
    EXPECT_EQ(g.yscalestart, 0);
    // Type III point 30 lies at x = 104, y = 75 (1 - 0.04) = 72; its label 50 to the right.
    const auto kv = objects(g, otype::Txt);
    EXPECT_NEAR(kv[0]->x1r, 154, 1e-9);
    EXPECT_NEAR(kv[0]->y1r, 72, 1e-9);
    delete w;
}

TEST(PlotErrorBars, KindsAndSkippedErrors) {
    grcontext g;
    TarrayD x(5), y(5), ex(5), ey(5);
    // row 1 both bars; row 2 zero x error, negative y error; row 3 y missing;
    // row 4 missing x error, y error 2.
    x[1] = 1, y[1] = 10, ex[1] = 0.5, ey[1] = 1;
    x[2] = 2, y[2] = 20, ex[2] = 0, ey[2] = -1;
    x[3] = 3, y[3] = MISSING, ex[3] = 0.5, ey[3] = 1;
    x[4] = 4, y[4] = 40, ex[4] = MISSING, ey[4] = 2;
    adderrorbars(g, x, y, ex, ey, false);
    auto h = objects(g, otype::Horibarline), v = objects(g, otype::Vertbarline);
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(h[0]->x1, 0.5);
    EXPECT_EQ(h[0]->x2, 1.5);
    EXPECT_EQ(h[0]->y1, 10);
    EXPECT_EQ(v[1]->y1, 38);
    EXPECT_EQ(v[1]->y2, 42);
    EXPECT_EQ(v[1]->x1, 4);
    for (const grobject& o : g.grobjects) {
        EXPECT_EQ(o.Color, 0xFF000000u);
        EXPECT_EQ(o.tag, 1);
    }
    // Flipped: the x error is vertical at the point (y, x).
    grcontext f;
    adderrorbars(f, x, y, ex, ey, true);
    v = objects(f, otype::Vertbarline);
    h = objects(f, otype::Horibarline);
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(v[0]->x1, 10);
    EXPECT_EQ(v[0]->y1, 0.5);
    EXPECT_EQ(v[0]->y2, 1.5);
    EXPECT_EQ(h[0]->y1, 1);
    EXPECT_EQ(h[0]->x1, 9);
    EXPECT_EQ(h[0]->x2, 11);
}

// The widest error bars, on either axis and flipped or not, stay inside the
// frame: no bar is cut at its edge (the figure check's rule 3).
TEST_F(PlotWindows, XYErrorWidestBarsStayInsideTheFrame) {
    column(4, "x", {"1", "2", "3", "4"});
    column(5, "y", {"10", "12", "11", "15"});
    column(6, "ex", {"0.2", "2.5", "0.1", "0.3"});
    column(7, "ey", {"1", "0.5", "6", "0.5"});
    auto* w = open<TgraphXYerrorForm>();
    sheet().selectRange(4, 3, 7, 6);
    w->execute();
    for (const bool flip : {false, true}) {
        w->flipCheck->setChecked(flip);
        grcontext& g = *w->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        int bars = 0;
        for (const grmarkbox& m : g.drawnmarks) bars += m.kind == grmarkkind::Errorbar;
        EXPECT_EQ(bars, 8);
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g, {true, true}))
            EXPECT_FALSE(f.rule == 3 && f.what.find("error bar") != std::string::npos) << f.what;
    }
    delete w;
}

// Twelve series drawn as lines take twelve colours that a thin line shows
// in, clearly apart, and the legend tells them apart (the figure check's
// rule 12); the exported files show the lines as the screen does.
TEST_F(PlotWindows, GraphOfTwelveSeriesTakesNoPaleTint) {
    for (int k = 0; k < 12; ++k) {
        std::vector<std::string> cells;
        for (int i = 0; i < 24; ++i) cells.push_back(std::to_string(10 + k + (i * (k + 3)) % 7));
        column(4 + k, "month " + std::to_string(k + 1), cells);
    }
    auto* w = open<TgraphForm>();
    sheet().selectRange(4, 3, 15, 26);
    w->execute();
    grcontext& g = *w->grc();
    ASSERT_EQ(g.legendstringlist.size(), 12);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_LE(cielab(g.legendcolors[i]).L, 70) << i;
        for (int j = i + 1; j <= 12; ++j)
            EXPECT_GE(colourdifference(g.legendcolors[i], g.legendcolors[j]), distinctcolours) << i << " " << j;
    }
    for (const stelk::test::figurefault& f : stelk::test::allfigurefaults(g, {false, false}))
        EXPECT_TRUE(f.rule != 12 && f.rule != stelk::test::exportlookrule) << f.what;
    // The rows are numbered at whole numbers (never 2.5, 7.5, ...).
    const std::vector<axistick> ticks = axisticks(g, true, QFontMetricsF(grfont(g), g.bitmap));
    ASSERT_FALSE(ticks.empty());
    for (const axistick& t : ticks) EXPECT_EQ(t.value, std::round(t.value)) << t.label.toStdString();
    delete w;
}

// Fifty named rows along the index axis (and across it, flipped) with
// their row labels on: at the window's own size every name is drawn, at the
// least type where needed, and the graph keeps the room they need and
// scrolls rather than leaving names out.
TEST_F(PlotWindows, GraphRowLabelsKeepEveryNameAtTheWindowsOwnSize) {
    static const char* const stems[] = {"Oslo", "Bergen", "Tromsø", "Alta", "Bodø", "Lillehammer", "Kristiansand"};
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back(std::string(stems[i % 7]) + " " + std::to_string(i + 1));
    std::vector<std::string> elevation, rainfall, temperature, ph;
    for (int i = 0; i < 50; ++i) {
        elevation.push_back(std::to_string(20 + (i * 577) % 2900));
        rainfall.push_back(std::to_string(300 + (i * 311) % 2200));
        temperature.push_back(std::to_string(-4 + (i * 7) % 28));
        ph.push_back(std::to_string(4.5 + 0.07 * i));
    }
    column(4, "Elevation", elevation);
    column(5, "Rainfall", rainfall);
    column(6, "Temperature", temperature);
    column(7, "pH", ph);
    rows(names, "");
    sheet().selectRange(4, 3, 7, 52);
    auto* w = open<TgraphForm>();
    w->execute();
    w->xlabelsCheck->setChecked(true);
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "upright");
        w->flipCheck->setChecked(flip);
        stelk::test::waitidle(w);
        for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
        grcontext& g = *w->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        stelk::test::figureneeds needs;
        needs.ownsize = true;
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g, needs)) EXPECT_NE(f.rule, 9) << f.what;
        for (const grtextbox& t : g.drawntexts) EXPECT_FALSE(t.text.contains("not shown")) << t.text.toStdString();
    }
    delete w;
}

TEST_F(PlotWindows, XYErrorWindow) {
    const std::vector<std::string> names = {"x", "y", "ex", "ey", "x2", "y2", "ex2", "ey2"};
    const std::vector<std::vector<std::string>> cells = {{"1", "2", "3"}, {"1", "2", "3"}, {"0.3", "0", "0.3"},
                                                         {"1", "1", "1"}};
    for (int k = 0; k < 8; ++k)
        column(4 + k, names[static_cast<std::size_t>(k)], cells[static_cast<std::size_t>(k % 4)]);
    rows({"a", "b", "c"}, "Square");
    auto* w = open<TgraphXYerrorForm>();
    sheet().selectRange(4, 3, 6, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Multiple of four columns required (x, y, x err, y err)"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    sheet().selectRange(4, 3, 11, 5);
    w->linesCheck->setChecked(true);
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty());
    ASSERT_NE(w->grc(), nullptr);
    EXPECT_EQ(w->windowTitle(), "XY graph with error bars");
    const grcontext& g = *w->grc();
    EXPECT_EQ(count(g, otype::Square), 6);  // row symbols for both series
    EXPECT_EQ(count(g, otype::Horibarline), 4);  // no bar for the zero x error
    EXPECT_EQ(count(g, otype::Vertbarline), 6);
    const auto lines = objects(g, otype::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0]->Color, lines[1]->Color);  // palette colours 0 and 1
    EXPECT_TRUE(g.xlabeltext.isEmpty());  // no axis titles with two series
    // Error bars count in the extent, and the x axis spans it, widened by
    // the pixels their ends reach, so that the widest bars show whole.
    EXPECT_LT(g.xscalestart, 0.7);
    EXPECT_GT(g.xscalestart, 0.6);
    EXPECT_GT(g.xscaleend, 3.3);
    EXPECT_LT(g.xscaleend, 3.4);

    // Unequal columns: one message, the window closes and goes.
    dialogs().clear();
    sheet().setCell(7, 6, "3");
    sheet().selectRange(4, 3, 11, 6);
    QPointer<TgraphXYerrorForm> guard(w);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Unequal number of points in x/y/xerr/yerr columns"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    delete guard.data();
}

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include "plots/histogramUnit.h"

TEST(HistogramNumbers, ExactLimitsAndBinRule) {
    // R: N <- 10; x <- c(0, 3, 10); N * qbeta(0.025, x, N - x + 1); N * qbeta(0.975, x + 1, N - x)
    struct Case { int x; double lo, hi; };
    const Case cases[] = {{0, 0, 3.08497107818761}, {3, 0.667395111777345, 6.52452850059997},
                          {10, 6.915028921812391, 10}};
    for (const Case& c : cases) {
        EXPECT_NEAR(histlowerlimit(c.x, 10), c.lo, 1e-9) << c.x;
        EXPECT_NEAR(histupperlimit(c.x, 10), c.hi, 1e-9) << c.x;
    }
    TarrayD v(9);
    const double vals[] = {0.5, 1, 2, 3, 4, 5, 6, 7};  // bins 1..3 and 3..5 of [1, 5]
    for (int i = 0; i < 8; ++i) v[static_cast<std::size_t>(i + 1)] = vals[i];
    const TarrayI c = histcounts(v, 2, 1, 5);
    EXPECT_EQ(c[1], 3);  // 0.5 lies within one bin width below the start
    EXPECT_EQ(c[2], 4);  // 5 and 6 count in the last bin, 7 does not
}

TEST_F(PlotWindows, HistogramWindow) {
    column(4, "v", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    sheet().selectRange(4, 3, 4, 12);
    auto* w = open<ThistogramForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->grc(), nullptr);
    EXPECT_EQ(w->windowTitle(), "Histogram");
    // R: x <- 1:10; 9 / (3.49 * min(sd(x), (8 - 3) / 1.349) * 10^(-1/3)) = 1.835 -> 2 bins
    EXPECT_EQ(w->binsSpin->value(), 2);
    EXPECT_EQ(w->startEdit->text(), "1");
    EXPECT_EQ(w->endEdit->text(), "10");
    EXPECT_EQ(w->grc()->ylabeltext, "Frequency");
    EXPECT_EQ(w->grc()->xlabeltext, "v");  // the binned column titles its axis
    EXPECT_TRUE(w->grc()->absolutey);
    EXPECT_EQ(count(*w->grc(), otype::Rec), 2);
    QTableWidget* grid = w->TMSFNCGrid1;
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(gridcell(grid, 0, 0), "Bin start");
    EXPECT_EQ(gridcell(grid, 3, 0), "95% CI lo");
    EXPECT_EQ(gridcell(grid, 2, 1), "5");
    EXPECT_EQ(gridcell(grid, 2, 2), "5");
    // R: 10 * qbeta(0.025, 5, 6) = 1.87086..., 10 * qbeta(0.975, 6, 5) = 8.12913...
    EXPECT_TRUE(gridcell(grid, 3, 1).startsWith("1") && gridcell(grid, 3, 1).contains("8709"))
        << gridcell(grid, 3, 1).toStdString();
    EXPECT_TRUE(gridcell(grid, 4, 1).startsWith("8") && gridcell(grid, 4, 1).contains("1291"))
        << gridcell(grid, 4, 1).toStdString();

    // A typed end below the values: those beyond one bin width are not counted.
    w->endEdit->setText("5");
    EXPECT_EQ(gridcell(grid, 2, 1), "2");
    EXPECT_EQ(gridcell(grid, 2, 2), "4");
    w->endEdit->setText("abc");  // not a number: ignored
    EXPECT_EQ(w->endbin, 5);

    // Copy puts the grid as text on the Numbers tab.
    w->TabControl1->setCurrentWidget(w->TabItem2);
    QGuiApplication::clipboard()->clear();
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Bin start\t"));
    EXPECT_FALSE(w->bihistogramCheck->isEnabled());
    delete w;
}

// Frequencies count values: their axis is numbered by whole numbers
// (never 1.5, 4.5, ...), upright and flipped.
TEST_F(PlotWindows, HistogramFrequenciesAreNumberedByWholeNumbers) {
    std::vector<std::string> values;
    for (int i = 1; i <= 50; ++i) values.push_back(std::to_string(i));
    column(4, "v", values);
    sheet().selectRange(4, 3, 4, 52);
    auto* w = new ThistogramForm(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    // Four bins of 13, 12, 12 and 13 values.
    w->binsSpin->setValue(4);
    w->startEdit->setText("1");
    w->endEdit->setText("50");
    for (const QSize size : {QSize(597, 440), QSize(430, 340)})
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + (flip ? " flipped" : " upright"));
            stelk::test::resizewindow(w, size);
            w->flipCheck->setChecked(flip);
            grcontext& g = *w->grc();
            ASSERT_TRUE(drawgraph(g));
            const std::vector<axistick> ticks = axisticks(g, flip, QFontMetricsF(grfont(g), g.bitmap));
            ASSERT_GE(ticks.size(), 3u);
            for (const axistick& t : ticks) EXPECT_EQ(t.value, std::round(t.value)) << t.label.toStdString();
        }
    delete w;
}

// The histograms of many values are binned, counted and drawn in the
// background: the bins by the rule, the Numbers tab with them. A first plot
// stopped before its bins are known shows nothing; a stopped new plot
// leaves the graph and the Numbers tab as they were.
TEST_F(PlotWindows, HistogramOfManyValuesIsMadeInTheBackground) {
    const int n = 60000;  // 120,000 values in two columns
    sheet().setSize(8, n + 10);
    column(4, "a", {});
    column(5, "b", {});
    for (int i = 1; i <= n; ++i) {
        sheet().setCell(4, 2 + i, QString::number((i * 37) % 1001 / 10.0).toStdString());
        sheet().setCell(5, 2 + i, std::to_string((i * 53) % 997));
    }
    sheet().selectRange(4, 3, 5, 2 + n);
    auto* w = open<ThistogramForm>();
    w->show();
    {
        // The work waits in the pool until Stop is clicked: finding the bins
        // may otherwise end before the click on any machine.
        stelk::test::poolhold hold;
        w->execute();
        ASSERT_TRUE(w->processing);
        w->stopButton->click();
    }
    ASSERT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(w->grc() == nullptr || w->grc()->grobjects.empty());
    w->confidenceCheck->setChecked(true);  // no bins yet: nothing to plot
    EXPECT_FALSE(w->processing);
    w->confidenceCheck->setChecked(false);

    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // R: i <- 1:60000; x <- sort(c((i * 37) %% 1001 / 10, (i * 53) %% 997));
    // n <- 120000; q1 <- x[floor(0.25 * n + 1)]; q3 <- x[floor(0.75 * n + 1)];
    // (996 - 0) / (3.49 * min(sd(x), (q3 - q1) / 1.349) * n^(-1/3)) = 46.41: 46 bins
    EXPECT_EQ(w->binsSpin->value(), 46);
    EXPECT_EQ(w->startEdit->text(), "0");
    EXPECT_EQ(w->endEdit->text(), "996");
    QTableWidget* grid = w->TMSFNCGrid1;
    ASSERT_EQ(grid->rowCount(), 47);
    // R: tabulate(pmin(floor(46 * x / 996) + 1, 46), 46) of each column.
    const char* const a46[] = {"13007", "13008", "12948", "13006", "8031", "0"};
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(gridcell(grid, 2, j), a46[j - 1]) << j;
    EXPECT_EQ(gridcell(grid, 5, 1), "1324");
    EXPECT_EQ(gridcell(grid, 5, 46), "1323");
    const std::size_t shown = w->grc()->grobjects.size();
    ASSERT_GT(count(*w->grc(), otype::Rec), 0);

    {
        stelk::test::poolhold hold;
        w->binsSpin->setValue(10);
        ASSERT_TRUE(w->processing);
        w->stopButton->click();
    }
    ASSERT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), shown);
    EXPECT_EQ(grid->rowCount(), 47);
    EXPECT_EQ(gridcell(grid, 2, 1), "13007");

    // Made to the end, the new bins replace them. R: tabulate(pmin(floor(12
    // * a / 996) + 1, 12), 12)
    w->binsSpin->setValue(12);
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_EQ(grid->rowCount(), 13);
    EXPECT_EQ(gridcell(grid, 2, 1), "49752");
    EXPECT_EQ(gridcell(grid, 2, 2), "10248");
    EXPECT_EQ(gridcell(grid, 2, 3), "0");

    // A selection read again while a plot is made, and refused: the plot of
    // the values the window no longer holds is not shown.
    w->binsSpin->setValue(20);
    ASSERT_TRUE(w->processing);
    sheet().selectRange(4, 3, 4, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need more than one value for histogram"}));
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_TRUE(w->grc() == nullptr || w->grc()->grobjects.empty());
    delete w;
}

TEST_F(PlotWindows, HistogramBihistogramAndRefusal) {
    column(4, "a", {"1", "2", "2", "3"});
    column(5, "b", {"1", "1", "3", "3"});
    sheet().selectRange(4, 3, 5, 6);
    auto* w = open<ThistogramForm>();
    w->execute();
    ASSERT_NE(w->grc(), nullptr);
    EXPECT_TRUE(w->bihistogramCheck->isEnabled());
    EXPECT_EQ(w->grc()->legendstringlist, QStringList({"a", "b"}));
    EXPECT_TRUE(w->grc()->xlabeltext.isEmpty());  // two columns: the legend names them
    w->bihistogramCheck->setChecked(true);
    const grcontext& g = *w->grc();
    bool below = false;
    for (const grobject* o : objects(g, otype::Rec)) below |= std::min(o->y1, o->y2) < 0;
    EXPECT_TRUE(below);
    const auto lines = objects(g, otype::Line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()->y1, 0);
    EXPECT_EQ(lines.back()->y2, 0);
    EXPECT_EQ(lines.back()->Color, 0xFF000000u);

    dialogs().clear();
    sheet().selectRange(4, 3, 4, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need more than one value for histogram"}));
    EXPECT_TRUE(w->err);
    delete w;
}

namespace {

// The histogram window's graph upright or flipped, as a bihistogram or
// not, at this size, rendered with what it draws recorded.
grcontext& showhistogram(ThistogramForm* w, bool bihistogram, bool flip, QSize size) {
    w->bihistogramCheck->setChecked(bihistogram);
    w->flipCheck->setChecked(flip);
    stelk::test::resizewindow(w, size);
    grcontext& g = *w->grc();
    EXPECT_TRUE(stelk::test::renderrecorded(g));
    return g;
}

}  // namespace

// The outer bars of a histogram stand a few pixels clear of the frame
// along the axis of the bins, whatever number the values start or end on
// (a whole number is its own rounded range end, where the first bar stood
// flush on the frame, cut a rounding's width short), upright, flipped and
// as a bihistogram, at the window's size and a small one; the bins run
// from the smallest to the largest value as before and count as before.
TEST_F(PlotWindows, HistogramOuterBarsStandClearOfTheFrame) {
    struct Case {
        const char* what;
        std::vector<std::string> a, b;  // b empty: one column
        int bins;
        double start, end;
        std::vector<std::string> counts;  // column a's, bin by bin, counted by hand
    };
    const Case cases[] = {
        {"whole grades", {"1", "1", "1", "2", "2", "2", "2", "3", "3", "3"}, {}, 2, 1, 3, {"3", "7"}},
        {"negatives", {"-3", "-2", "-2", "-1", "-1", "-1"}, {}, 2, -3, -1, {"1", "5"}},
        {"from zero", {"0", "0", "0", "1", "2", "5"}, {}, 5, 0, 5, {"3", "1", "1", "0", "1"}},
        {"large offset", {"1000001", "1000002", "1000002", "1000004"}, {}, 3, 1000001, 1000004, {"1", "2", "1"}},
        {"one value repeated", {"7", "7", "7", "7", "8"}, {}, 2, 7, 8, {"4", "1"}},
        {"two columns", {"1", "2", "2", "3"}, {"1", "1", "3", "3"}, 2, 1, 3, {"1", "3"}},
    };
    int col = 4;  // each case in columns of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        column(col, "a", c.a);
        if (!c.b.empty()) column(col + 1, "b", c.b);
        sheet().selectRange(col, 3, c.b.empty() ? col : col + 1, 2 + static_cast<int>(c.a.size()));
        col += 2;
        auto* w = open<ThistogramForm>();
        w->execute();
        ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        w->binsSpin->setValue(c.bins);
        EXPECT_EQ(w->startbin, c.start);
        EXPECT_EQ(w->endbin, c.end);
        QTableWidget* grid = w->TMSFNCGrid1;
        ASSERT_EQ(grid->rowCount(), c.bins + 1);
        for (int j = 1; j <= c.bins; ++j) EXPECT_EQ(gridcell(grid, 2, j).toStdString(), c.counts[static_cast<std::size_t>(j - 1)]) << j;
        for (const bool bihistogram : c.b.empty() ? std::vector{false} : std::vector{false, true})
            for (const bool flip : {false, true})
                for (const QSize size : {QSize(540, 400), QSize(430, 340)}) {
                    SCOPED_TRACE(testing::Message() << size.width() << (flip ? " flipped" : " upright")
                                                    << (bihistogram ? " bihistogram" : ""));
                    grcontext& g = showhistogram(w, bihistogram, flip, size);
                    // The bins run along x upright, along y flipped.
                    const stelk::test::Tbarsroom room = stelk::test::barsroom(g, flip);
                    ASSERT_FALSE(room.bars.isNull());
                    EXPECT_EQ(room.cut, 0) << "a bar cut at the end of the axis range";
                    EXPECT_GE(room.before, 3) << "the first bar against the frame";
                    EXPECT_GE(room.after, 3) << "the last bar against the frame";
                    // The counts stand on their axis: the bars reach the
                    // frame there no further than they did.
                    EXPECT_TRUE(room.area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(room.bars));
                    // Counts are numbered by their size, bins by their
                    // value: flipped, -3 was numbered "3.00".
                    if (std::string(c.what) == "negatives") {
                        int negative = 0;
                        for (const QString& t : stelk::test::drawntexts(g)) {
                            bool ok = false;
                            negative += t.toDouble(&ok) < 0 && ok;
                        }
                        EXPECT_GE(negative, 2) << "the bins' numbers lost their sign";
                    }
                }
        delete w;
    }
}

// The tallest bar of a histogram keeps room under the frame's end of the
// counts' axis, upright, flipped and as a bihistogram (whose downward bars
// keep it at the other end), while the bars go on standing on 0. A bin of
// 79 values under the rounded end 80 stood an eightieth of the plot, three
// pixels, below the frame.
TEST_F(PlotWindows, HistogramTallestBarStandsClearOfTheFrameOnTheCountsAxis) {
    std::vector<std::string> a(79, "1"), b(60, "1");
    for (int i = 0; i < 10; ++i) a.push_back("2");
    for (int i = 0; i < 29; ++i) b.push_back("2");
    column(4, "a", a);
    column(5, "b", b);
    for (const bool two : {false, true}) {
        sheet().selectRange(4, 3, two ? 5 : 4, 2 + static_cast<int>(a.size()));
        auto* w = open<ThistogramForm>();
        w->execute();
        ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        w->binsSpin->setValue(2);
        for (const bool bihistogram : two ? std::vector{false, true} : std::vector{false})
            for (const bool flip : {false, true})
                for (const QSize size : {QSize(540, 400), QSize(430, 340)}) {
                    SCOPED_TRACE(testing::Message() << size.width() << (flip ? " flipped" : " upright")
                                                    << (two ? " two columns" : "") << (bihistogram ? " bihistogram" : ""));
                    const stelk::test::Tbarsroom room = stelk::test::barsroom(showhistogram(w, bihistogram, flip, size), flip);
                    ASSERT_FALSE(room.bars.isNull());
                    // Along the counts: y upright (up is smaller), x flipped.
                    const double span = flip ? room.area.width() : room.area.height();
                    const double beyond = flip ? room.area.right() - room.bars.right() : room.bars.top() - room.area.top();
                    const double below = flip ? room.bars.left() - room.area.left() : room.area.bottom() - room.bars.bottom();
                    EXPECT_GE(beyond, span / 30) << "the tallest bar against the frame";
                    if (bihistogram)
                        EXPECT_GE(below, span / 30) << "the deepest bar against the frame";
                    else
                        EXPECT_NEAR(below, 0, 0.5) << "the bars do not stand on the frame's foot";
                }
        delete w;
    }
}

// A constant column is drawn in the middle of a range that opens by a
// round step around it (5 between 4.5 and 5.5), rounded or not; once the
// opened range was rounded outward again to 4.5 and 5.6, which drew the
// line off the middle and laid no tick on its value.
TEST_F(PlotWindows, ConstantColumnStandsInTheMiddleOfItsRange) {
    column(4, "x", {"1", "2", "3", "4"});
    column(5, "level", {"5", "5", "5", "5"});
    auto centred = [](const grcontext& g, const char* what) {
        // The range fitted to the data, before the room for symbols.
        EXPECT_NEAR(g.autofit[2], 4.5, 1e-12) << what;
        EXPECT_NEAR(g.autofit[3], 5.5, 1e-12) << what;
        EXPECT_LE(g.yscalestart, 4.5) << what;
        EXPECT_GE(g.yscaleend, 5.5) << what;
    };
    sheet().selectRange(4, 3, 5, 6);
    auto* xy = open<TgraphXYForm>();
    xy->execute();
    ASSERT_NE(xy->grc(), nullptr);
    centred(*xy->grc(), "XY graph");
    delete xy;
    sheet().selectRange(5, 3, 5, 6);
    auto* line = open<TgraphForm>();
    line->lineCheck->setChecked(true);
    line->execute();
    ASSERT_NE(line->grc(), nullptr);
    centred(*line->grc(), "line graph");
    delete line;
}

// Forty named points in a grid beside one further out: the search
// for the size at which every label has room draws the graph some dozens
// of times, which held the window a second. It runs on a worker, the
// window answering meanwhile, and the box then keeps the size found, every
// label shown.
TEST_F(PlotWindows, ACrowdOfFortyLabelsSearchesItsRoomOnAWorker) {
    std::vector<std::string> xs, ys;
    for (int i = 0; i < 40; ++i) {
        xs.push_back(std::to_string(i % 8 * 0.5));
        ys.push_back(std::to_string(i / 8 * 0.6));
    }
    xs.push_back("6");
    ys.push_back("5");
    column(4, "x", xs);
    column(5, "y", ys);
    for (int i = 0; i < 41; ++i) sheet().setCell(3, 3 + i, "Station number " + std::to_string(i + 1));
    sheet().selectRange(4, 3, 5, 43);
    auto* w = open<TgraphXYForm>();
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    grpaintbox* box = w->PaintBox1;
    ASSERT_TRUE(stelk::test::searchedwithin(box));
    w->labelsCheck->setChecked(true);
    for (int k = 0; k < 3 && !searchesroom(box); ++k) QApplication::processEvents();
    EXPECT_TRUE(searchesroom(box)) << "searched on the interface thread";
    ASSERT_TRUE(stelk::test::searchedwithin(box));
    const grcontext& g = *w->grc();
    EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " labels left out";
    EXPECT_GT(box->minimumWidth(), 1);
    delete w;
}

// Seventeen points squeezed onto one spot by a far larger one: their labels
// stand beside them (led out, or stacked as one block by the spot), and the
// graph grows to hold them. Made small, the window shows those labels, not
// the empty part of its grown graph.
TEST_F(PlotWindows, AWindowMadeSmallShowsTheLabelsLedOutOfACrowd) {
    std::vector<std::string> xs, ys;
    for (int i = 0; i < 17; ++i) {
        xs.push_back(std::to_string(i % 5 * 0.7));
        ys.push_back(std::to_string(i / 5 * 0.9));
    }
    xs.push_back("700");
    ys.push_back("4400");
    column(4, "x", xs);
    column(5, "y", ys);
    for (int i = 0; i < 18; ++i) sheet().setCell(3, 3 + i, "Site " + std::to_string(i + 1));
    sheet().selectRange(4, 3, 5, 20);
    auto* w = open<TgraphXYForm>();
    w->execute();
    w->labelsCheck->setChecked(true);
    ASSERT_TRUE(stelk::test::waitidle(w));
    grpaintbox* box = w->PaintBox1;
    ASSERT_TRUE(stelk::test::searchedwithin(box));
    stelk::test::resizewindow(w, w->size() * 0.6);
    ASSERT_TRUE(stelk::test::searchedwithin(box));
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
    const grcontext& g = *w->grc();
    // The part of the graph on view: the scrolled place's view where the
    // graph outgrew the window, else the whole graph.
    const QAbstractScrollArea* area = stelk::test::graphscroll(box);
    const bool scrolls = area && (area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible());
    const QRect shown = scrolls ? QRect(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                                        area->viewport()->size())
                                : QRect(QPoint(0, 0), box->size());
    if (!scrolls) {
        EXPECT_TRUE(w->rect().contains(QRect(box->mapTo(w, QPoint(0, 0)), box->size()))) << "the whole graph on view";
    }
    int crowd = 0, inview = 0;
    for (const grtextbox& t : g.drawntexts)
        if (t.text.startsWith(QLatin1String("Site ")) && t.text != QLatin1String("Site 18")) {
            ++crowd;
            inview += shown.intersects(t.box.toAlignedRect());
        }
    EXPECT_EQ(crowd, 17) << "the crowd's labels drawn";
    EXPECT_GE(inview, crowd / 2) << crowd << " labels of the crowd, " << inview << " in the view " << shown.x() << ","
                                 << shown.y();
    delete w;
}
