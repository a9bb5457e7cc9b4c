// The matrix plot, bubble plot and mosaic plot windows, driven headless;
// graphs are checked by the objects they hold, numbers against R and SciPy.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QPushButton>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QThreadPool>
#include <algorithm>
#include <functional>
#include <cmath>
#include <set>
#include <utility>

#include "graph/grcolors.h"
#include "graph/grmapping.h"
#include "graph/grmatrix.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"
#include "graph/grpaintbox.h"
#include "plots/bubbleplotUnit.h"
#include "plots/matrixplotUnit.h"
#include "plots/mosaicUnit.h"
#include "plotsfixture.h"
#include "support/busystop.h"
#include "support/figurecheck.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {
using MatrixPlot = PlotFixture;
using BubblePlot = PlotFixture;
// A mosaic's fixture that also fills a table of counts by group columns.
class MosaicPlot : public PlotFixture {
protected:
    // A two-way mosaic from group columns: the count of layer i and group
    // j from `count`, one row per combination, all selected.
    void groupmosaic(const std::vector<std::string>& layers, const std::vector<std::string>& groups,
                     const std::function<int(std::size_t, std::size_t)>& count) {
        std::vector<std::string> n, layer, group;
        for (std::size_t i = 0; i < layers.size(); ++i)
            for (std::size_t j = 0; j < groups.size(); ++j) {
                n.push_back(std::to_string(count(i, j)));
                layer.push_back(layers[i]);
                group.push_back(groups[j]);
            }
        const int rows = static_cast<int>(n.size());
        sheet().setRowCount(rows + 3);
        column(4, "Count", n);
        groupcolumn(5, "Layer", layer);
        groupcolumn(6, "Fossil group", group);
        select(4, 6, rows);
    }
    // Renders the window's graph at its own size and at 430 x 340, its
    // marks recorded, and checks each.
    void atbothsizes(QWidget* w, const std::function<void(grcontext&)>& check) {
        for (const QSize size : {QSize(540, 400), QSize(430, 340)}) {
            SCOPED_TRACE(size.width());
            stelk::test::resizewindow(w, size);
            grcontext& g = *static_cast<TmosaicForm*>(w)->grc();
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            check(g);
        }
    }
};

// The world rectangle of a Rec, as (left, bottom, right, top).
std::array<double, 4> rect(const grobject& o) {
    return {std::min(o.x1, o.x2), std::min(o.y1, o.y2), std::max(o.x1, o.x2), std::max(o.y1, o.y2)};
}
}  // namespace

// The picture of a large block (its image, its bands' numbers, its
// contours) is made on the pool with the bar and Stop: a stopped plot
// leaves the graph and the boxes as they were.
TEST_F(MatrixPlot, ALargeBlockIsDrawnOnThePoolAndStopKeepsTheGraph) {
    const int n = 50000;  // 100,000 cells
    sheet().setSize(8, n + 10);
    for (int i = 1; i <= n; ++i) {
        sheet().setCell(4, 2 + i, QString::number((i * 37) % 1001 / 10.0).toStdString());
        sheet().setCell(5, 2 + i, std::to_string((i * 53) % 997));
    }
    sheet().selectRange(4, 3, 5, 2 + n);
    auto* w = open<TmatrixplotForm>();
    {
        const StopAtProgressPoint stop(w);
        w->execute();
        ASSERT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->grc() == nullptr || w->grc()->grobjects.empty());

    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->grc(), nullptr);
    {
        const grcontext& g = *w->grc();
        ASSERT_EQ(g.grobjects.size(), 1u);
        EXPECT_EQ(g.grobjects[0].otyp, otype::Matrix);
        ASSERT_EQ(g.ylabelstringlist.size(), n);
        EXPECT_EQ(g.ylabelstringlist.front(), "1");
        EXPECT_EQ(g.ylabelstringlist.back(), QString::number(n));
        EXPECT_EQ(g.xlabelstringlist, QStringList({"1", "2"}));
        // R: range(c((1:50000 * 37) %% 1001 / 10, (1:50000 * 53) %% 997))
        EXPECT_EQ(g.colorscalemin, 0);
        EXPECT_EQ(g.colorscalemax, 996);
        EXPECT_EQ(g.yscalestart, -n);
    }
    {
        const StopAtProgressPoint stop(w);
        w->contoursCheck->setChecked(true);
        ASSERT_TRUE(stop.clicked);
    }
    EXPECT_FALSE(w->contoursCheck->isChecked());
    EXPECT_EQ(w->grc()->grobjects.size(), 1u);
    EXPECT_EQ(w->grc()->ylabelstringlist.size(), n);
    w->contoursCheck->setChecked(true);
    EXPECT_GT(w->grc()->grobjects.size(), 1u);
    EXPECT_EQ(w->grc()->grobjects[0].otyp, otype::Matrix);
    EXPECT_EQ(w->grc()->ylabelstringlist.size(), n);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    delete w;
}

TEST_F(MatrixPlot, CellsRangeAndLabels) {
    // One cell above 999999: the image spans one unit and the colour range
    // is the value itself (not a seed of the search).
    column(4, "a", {"2500000"});
    rownames({"r"});
    select(4, 4, 1);
    auto* w = open<TmatrixplotForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const grcontext* g = w->grc();
    EXPECT_FALSE(static_cast<bool>(g->plotcallback));  // no re-plot from the preferences
    ASSERT_EQ(count(*g, otype::Matrix), 1);
    const grobject& m = *objects(*g, otype::Matrix)[0];
    EXPECT_EQ(m.x1, 0);
    EXPECT_EQ(m.x2, 1);
    EXPECT_EQ(m.y1, -1);
    EXPECT_EQ(m.y2, 0);
    EXPECT_TRUE(g->colorscale);
    EXPECT_EQ(g->colorscalemin, 2500000);
    EXPECT_EQ(g->colorscalemax, 2500000);
    EXPECT_TRUE(g->negativey);
    delete w;

    // Missing cells stay out of the range; contours, labels and smoothing.
    column(4, "a", {"1", "", "7"});
    column(5, "b", {"?", "3", "-2"});
    rownames({"x", "y", "z"});
    rowcolours({"red", "", ""});
    select(4, 5, 3);
    w = open<TmatrixplotForm>();
    w->execute();
    g = w->grc();
    EXPECT_EQ(g->colorscalemin, -2);
    EXPECT_EQ(g->colorscalemax, 7);
    EXPECT_EQ(g->xscaleend, 2);
    EXPECT_EQ(g->yscalestart, -3);
    EXPECT_EQ((*objects(*g, otype::Matrix)[0]->matrix)(1, 2), MISSING);
    w->xlabelsCheck->setChecked(true);
    w->ylabelsCheck->setChecked(true);
    w->interCheck->setChecked(true);
    w->contoursCheck->setChecked(true);
    g = w->grc();
    EXPECT_EQ(g->xlabelstringlist, (QStringList{"a", "b"}));
    EXPECT_EQ(g->xlabeloffset, -0.5);
    EXPECT_EQ(g->N, 3);
    EXPECT_EQ(g->ylabelcolors[1], 0xFFFF0000u);
    EXPECT_TRUE(objects(*g, otype::Matrix)[0]->colormapped);
    for (const grobject* p : objects(*g, otype::Polyline)) EXPECT_EQ(p->Color, colBlack);
    delete w;

    // Only missing cells: the range falls back to 0..1.
    double lo, hi;
    knownrange(TarrayDD(2, 2, MISSING), lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
}

// Without names, the rows and columns are numbered by whole numbers at
// their bands' centres (1 to 4 across, 1 to 3 down), never at the bands'
// edges by fractions (0.5 .. 4.0, 0.75, 1.50, ...).
TEST_F(MatrixPlot, RowsAndColumnsAreNumberedAtTheirCentres) {
    column(4, "a", {"1", "2", "3"});
    column(5, "b", {"4", "5", "6"});
    column(6, "c", {"7", "8", "9"});
    column(7, "d", {"1", "5", "9"});
    select(4, 7, 3);
    auto* w = open<TmatrixplotForm>();
    w->execute();
    grcontext& g = *w->grc();
    EXPECT_EQ(g.xlabelstringlist, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(g.ylabelstringlist, (QStringList{"1", "2", "3"}));
    ASSERT_TRUE(renderrecorded(g));
    // Each number stands within a few pixels of its band's centre:
    // column c at x = c - 0.5, row r at y = 0.5 - r.
    int across = 0, down = 0;
    for (const grtextbox& t : g.drawntexts) {
        if (t.role != grtextrole::Axis) continue;
        EXPECT_FALSE(t.text.contains(QLatin1Char('.'))) << t.text.toStdString();
        const int k = t.text.toInt();
        double x = k - 0.5, y = 0.5 - k;
        topixel(g, x, y);
        const QPointF c = t.box.center();
        if (c.y() > g.ymargin + g.height) {
            ++across;
            EXPECT_NEAR(c.x(), x, 10) << t.text.toStdString();
        } else if (c.x() < g.xmargin) {
            ++down;
            EXPECT_NEAR(c.y(), y, 4) << t.text.toStdString();
        }
    }
    EXPECT_EQ(across, 4);
    EXPECT_EQ(down, 3);
    delete w;
}

// Seventy rows of twenty columns: the rows' numbers (or the columns')
// are thinned as ticks are and never counted as labels left out, so that
// where every name asked for is shown no note says otherwise; on a bitmap
// too small for the seventy row names, the note counts exactly the names
// it leaves out.
TEST_F(MatrixPlot, TheNoteCountsOnlyNamesLeftOut) {
    const int R = 70, C = 20;
    std::vector<std::string> rows;
    for (int i = 1; i <= R; ++i) rows.push_back("Sample " + std::to_string(i));
    for (int c = 1; c <= C; ++c) {
        std::vector<std::string> cells;
        for (int i = 1; i <= R; ++i) cells.push_back(std::to_string((i * 7 + c * 3) % 23));
        column(3 + c, "Taxon " + std::to_string(c), cells);
    }
    rownames(rows);
    select(4, 3 + C, R);
    auto* w = open<TmatrixplotForm>();
    w->execute();
    struct Tnames {
        bool columns, rows;
    };
    for (const Tnames names : {Tnames{false, false}, Tnames{true, false}, Tnames{false, true}, Tnames{true, true}}) {
        w->xlabelsCheck->setChecked(names.columns);
        w->ylabelsCheck->setChecked(names.rows);
        resizewindow(w, w->size());
        grcontext& g = *w->grc();
        const std::string at = std::string(names.columns ? "column names" : "column numbers") + ", " +
                               (names.rows ? "row names" : "row numbers") + " at " +
                               std::to_string(g.bitmap->width()) + " x " + std::to_string(g.bitmap->height());
        ASSERT_TRUE(renderrecorded(g)) << at;
        int shownnames = 0;
        for (const grtextbox& t : g.drawntexts) {
            EXPECT_NE(t.role, grtextrole::Note) << at << ": " << t.text.toStdString();
            // A name, whole or shortened (the numbers have no letters).
            if (t.role == grtextrole::Axis && figure::hasletter(t.text)) ++shownnames;
        }
        EXPECT_EQ(g.textsleftout, 0) << at;
        EXPECT_EQ(shownnames, (names.columns ? C : 0) + (names.rows ? R : 0)) << at;
        // Nothing is left out silently, no name at all, and the names
        // shown stand apart.
        for (const figurefault& f : figurefaults(g))
            EXPECT_TRUE(f.rule != 4 && f.rule != 9 && f.rule != 1) << at << ": rule " << f.rule << ": " << f.what;
    }
    // Row and column names on a bitmap far smaller than they need.
    grcontext& g = *w->grc();
    QImage* own = g.bitmap;
    QImage small(420, 300, QImage::Format_ARGB32_Premultiplied);
    g.bitmap = &small;
    ASSERT_TRUE(renderrecorded(g));
    int shown = 0, notes = 0;
    for (const grtextbox& t : g.drawntexts) {
        if (t.role == grtextrole::Axis && figure::hasletter(t.text)) ++shown;
        if (t.role == grtextrole::Note) ++notes;
    }
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, R + C);
    EXPECT_EQ(g.textsleftout, R + C - shown);
    EXPECT_TRUE(drawntexts(g).contains(QString("%1 labels not shown").arg(R + C - shown)));
    EXPECT_EQ(notes, 1);
    g.bitmap = own;
    delete w;
}

TEST_F(MatrixPlot, RowNamesStayDistinctAndAConstantKeyShowsItsValueOnce) {
    // Rows whose names share their first 16 characters show whole at the
    // window's size; on a box a third as wide the names shown still tell
    // the rows apart and those left out are counted. A block of one value
    // keys that value once.
    const QStringList rows = {"Neogloboquadrina pachyderma", "Neogloboquadrina incompta", "Neogloboquadrina dutertrei"};
    column(4, "Core 1", {"5", "5", "5"});
    column(5, "Core 2", {"5", "5", "5"});
    rownames({rows[0].toStdString(), rows[1].toStdString(), rows[2].toStdString()});
    select(4, 5, 3);
    auto* w = open<TmatrixplotForm>();
    w->execute();
    w->ylabelsCheck->setChecked(true);
    // The window's own size, and 60 % of it.
    for (const QSize size : {QSize(540, 400), QSize(324, 240)}) {
        stelk::test::resizewindow(w, size);
        grcontext& g = *w->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        QStringList names, key;
        for (const grtextbox& t : g.drawntexts) {
            if (t.role == grtextrole::Axis && t.text.startsWith(QStringLiteral("Neoglobo"))) names << t.text;
            if (t.role == grtextrole::Key) key << t.text;
        }
        const std::string shown = names.join(QStringLiteral("|")).toStdString();
        if (size.width() == 540) {
            EXPECT_EQ(names, rows) << shown << " at " << g.bitmap->width() << " x " << g.bitmap->height();
        }
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << shown;
        EXPECT_EQ(names.size() + g.textsleftout, 3) << shown;
        EXPECT_EQ(key, QStringList{QStringLiteral("5")});
        EXPECT_EQ(stelk::test::listfaults(stelk::test::figurefaults(g)), "") << size.width();
    }
    delete w;
}

// The plot of a large table is made in the background: a bubble and a
// label per row where its values put them, the largest first, coloured by
// the gradient on a colour map; Stop ends a new plot and the plot shown
// before stays.
TEST_F(BubblePlot, LargeTableIsPlottedInTheBackground) {
    const int n = 60000;
    sheet().setSize(12, n + 10);
    column(4, "x", {});
    column(5, "y", {});
    column(6, "z", {});
    auto value = [](int col, int i) { return (i * (37 + 16 * col)) % (1001 - 4 * col); };
    std::multiset<std::pair<double, double>> points;
    double zmax = 0;
    for (int i = 1; i <= n; ++i) {
        for (int col = 0; col < 3; ++col) sheet().setCell(4 + col, 2 + i, std::to_string(value(col, i)));
        points.insert({value(0, i), value(1, i)});
        zmax = std::max(zmax, static_cast<double>(value(2, i)));
    }
    select(4, 6, n);
    auto* w = open<TbubbleplotForm>();
    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    auto bubbles = [&] { return objects(*w->grc(), otype::Bubble); };
    ASSERT_EQ(bubbles().size(), static_cast<std::size_t>(n));
    EXPECT_EQ(count(*w->grc(), otype::Txt), n);
    // Every row's bubble at its place, the larger ones drawn first; v = 0
    // gives a radius of z / 100.
    std::multiset<std::pair<double, double>> drawn;
    double last = 1e300;
    for (const grobject* b : bubbles()) {
        drawn.insert({b->x1, b->y1});
        ASSERT_LE(b->r, last);
        last = b->r;
    }
    EXPECT_EQ(drawn, points);
    EXPECT_NEAR(bubbles()[0]->r, 0.01 * zmax, 1e-9);
    EXPECT_EQ(w->grc()->sizekeymax, zmax);
    EXPECT_EQ(w->grc()->xlabeltext, "x");

    // The colour map: each bubble coloured by its value on the gradient
    // over the values' range.
    w->colorCheck->setChecked(true);
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(w->grc()->colorscalemin, 0);
    EXPECT_EQ(w->grc()->colorscalemax, zmax);
    for (const grobject* b : bubbles()) ASSERT_EQ(b->fillColor, gradientcolor(*w->grc(), b->z1));
    const std::size_t total = w->grc()->grobjects.size();
    const double x1 = bubbles()[0]->x1;
    // Flipped, then stopped: the plot as it was stays.
    w->flipCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(idlewithin(w));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), total);
    EXPECT_FALSE(w->grc()->flipaxes);
    EXPECT_EQ(bubbles()[0]->x1, x1);
    delete w;
}

TEST_F(BubblePlot, RadiiFollowTheSizeBoxAndTheTreeIsMinimal) {
    column(4, "x", {"1", "3", "4", "0", "2.5", "9"});
    column(5, "y", {"2", "1", "4", "5", "3", "9"});
    column(6, "z", {"10", "20", "5", "1", "-4", ""});
    rownames({"a", "b", "c", "d", "e", "f"});
    select(4, 6, 6);
    auto* w = open<TbubbleplotForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->grc()->xlabeltext, "x");
    // v = 0: radius z / 100; drawn largest first; negative z is radius 0;
    // the row without z gets no bubble.
    auto radii = [&] {
        std::vector<double> out;
        for (const grobject* b : objects(*w->grc(), otype::Bubble)) out.push_back(b->r);
        return out;
    };
    std::vector<double> r = radii();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0], 0.2, 1e-15);
    EXPECT_NEAR(r[1], 0.1, 1e-15);
    EXPECT_EQ(r[4], 0);
    for (int v : {25, 50, 75, 100}) {
        w->bubbleComboTrackBar->setValue(v);
        EXPECT_NEAR(radii()[0], 20 * std::pow(10.0, (v - 50) / 25.0), 1e-12) << v;
    }
    EXPECT_NEAR(bubblefactor(0), 0.01, 1e-15);

    // Subtract minimum: the smallest z (-4) becomes radius 0, 20 becomes 24.
    w->bubbleComboTrackBar->setValue(50);
    w->subtractCheck->setChecked(true);
    EXPECT_NEAR(radii()[0], 24, 1e-12);
    // The colour map disables it without unchecking; bubbles of v pixels.
    w->colorCheck->setChecked(true);
    EXPECT_FALSE(w->subtractCheck->isEnabled());
    EXPECT_TRUE(w->subtractCheck->isChecked());
    EXPECT_TRUE(w->grc()->colorscale);
    EXPECT_EQ(w->grc()->colorscalemin, -4);
    EXPECT_EQ(w->grc()->colorscalemax, 20);
    EXPECT_EQ(radii()[0], 50);
    EXPECT_TRUE(objects(*w->grc(), otype::Bubble)[0]->colormapped);
    w->colorCheck->setChecked(false);
    EXPECT_FALSE(w->grc()->colorscale);

    // SciPy: minimum_spanning_tree(cdist(p, p)).sum() over the five points
    // with z, 8.829381748441198.
    w->mstCheck->setChecked(true);
    double length = 0;
    int edges = 0;
    for (const grobject* l : objects(*w->grc(), otype::Line)) {
        length += std::hypot(l->x2 - l->x1, l->y2 - l->y1);
        ++edges;
    }
    EXPECT_EQ(edges, 4);
    EXPECT_NEAR(length, 8.829381748441198, 1e-12);
    delete w;

    select(4, 5, 6);
    w = open<TbubbleplotForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"3 columns required"});
    EXPECT_FALSE(w->isVisible());
    delete w;
}

// A bubble for each of tens of thousands of rows is drawn on a worker: the
// window opens before its picture is finished, the picture comes through
// the event loop at the size the window gave the graph, and it is the
// picture a render at once draws.
TEST_F(BubblePlot, ManyRowsAreDrawnWhileTheWindowStaysFree) {
    const int n = static_cast<int>(grpaintbox::backgroundfrom) + 5000;
    sheet().setRowCount(n + 3);
    std::vector<std::string> x, y, z;
    for (int i = 0; i < n; ++i) {
        x.push_back(std::to_string(i % 997));
        y.push_back(std::to_string((i * 7) % 1009));
        z.push_back(std::to_string(1 + i % 5));
    }
    column(4, "x", x);
    column(5, "y", y);
    column(6, "z", z);
    select(4, 6, n);
    auto* w = open<TbubbleplotForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    grpaintbox* box = w->PaintBox1;
    EXPECT_TRUE(box->rendering());
    // Each pass lets the workers end and the event loop take their pictures.
    for (int pass = 0; pass < 20 && box->rendering(); ++pass) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(box->rendering());
    EXPECT_GE(objects(*w->grc(), otype::Bubble).size(), static_cast<std::size_t>(n) - 5);
    EXPECT_EQ(box->bitmap().size(), box->size());
    const QImage drawn = box->bitmap().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(box->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
    drawgraph(*w->grc());
    EXPECT_EQ(box->bitmap().convertToFormat(QImage::Format_RGB32), drawn);
    delete w;
}

TEST_F(MosaicPlot, MoreTilesThanCanBeSeenAreRefusedBeforeTheTableIsMade) {
    // Two columns: a row of two tiles per row, a thousand rows at most.
    for (const int rows : {1000, 1001}) {
        sheet().setRowCount(rows + 3);
        dialogs().clear();
        std::vector<std::string> v(static_cast<std::size_t>(rows), "5");
        column(4, "a", v);
        column(5, "b", v);
        select(4, 5, rows);
        auto* w = open<TmosaicForm>();
        w->execute();
        if (rows == 1000)
            EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        else
            EXPECT_EQ(dialogs().texts(), QStringList{"1001 rows of tiles cannot be drawn; select at most 1000 rows"});
        EXPECT_EQ(w->isVisible(), rows == 1000);
        delete w;
    }
    // Three group columns of 200 codes each would make a table of eight
    // million combinations: refused before it is made.
    Tmyarray a;
    a.numcolumns = 1;
    a.numrows = 1;
    a.numgroups = 3;
    a.numgroups1 = a.numgroups2 = a.numgroups3 = 200;
    Tmosaictable t;
    EXPECT_EQ(readmosaic(a, t), "8000000 tiles cannot be drawn; select at most 2000 combinations of groups");
    EXPECT_TRUE(t.counts.empty());
}

// Seventy rows of two samples: more rows than fills that can be told apart.
// Each row is named beside its tile, so no legend repeats the seventy names
// (a key of fills that look alike keys nothing, and its columns of names
// would make the graph wider than a screen); only a row whose tile in the
// first column is hidden, and so has no name beside it, keeps its key.
TEST_F(MosaicPlot, ManyRowsAreNamedBesideTheirTilesWithoutARepeatingKey) {
    std::vector<std::string> names, first, second;
    for (int i = 1; i <= 70; ++i) {
        names.push_back("Globigerina sample " + std::to_string(i));
        first.push_back(i == 5 ? "0" : std::to_string(1 + (i * 37) % 50));
        second.push_back(std::to_string(1 + (i * 53) % 40));
    }
    column(4, "Sample 1", first);
    column(5, "Sample 2", second);
    rownames(names);
    select(4, 5, 70);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    struct Tcase {
        bool hidezero;
        QStringList keyed;
    };
    for (const Tcase& c : {Tcase{false, {}}, Tcase{true, {"Globigerina sample 5"}}}) {
        SCOPED_TRACE(c.hidezero ? "zero cells hidden" : "zero cells shown");
        w->hidezeroCheck->setChecked(c.hidezero);
        const grcontext& g = *w->grc();
        EXPECT_EQ(g.legend, !c.keyed.isEmpty());
        EXPECT_EQ(g.legendstringlist, c.keyed);
        if (!c.keyed.isEmpty()) {
            // The key's fill is that of the row's tiles.
            bool found = false;
            for (const grobject& o : g.grobjects) found = found || (o.otyp == otype::Rec && o.Color == g.legendcolors[1]);
            EXPECT_TRUE(found);
        }
        // Every row is named, beside its tile or in the key.
        QStringList named = c.keyed;
        for (const grobject& o : g.grobjects)
            if (o.otyp == otype::TxtRight) named << o.text.trimmed();
        EXPECT_EQ(named.size(), 70);
        // The names' column and the tiles fit a usual screen's width.
        EXPECT_LE(w->PaintBox1->minimumWidth(), screenroom(nullptr).width() - 200);
    }
    delete w;
}

TEST_F(MosaicPlot, TwoWayTilesAndPercentages) {
    column(4, "c1", {"10", "30"});
    column(5, "c2", {"30", "10"});
    rownames({"r1", "r2"});
    select(4, 5, 2);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    w->spacingTrack->setValue(0);
    EXPECT_EQ(w->Label1->text(), "Spacing: 0");
    const auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(rect(*recs[0]), (std::array<double, 4>{0, 75, 50, 100}));
    EXPECT_EQ(rect(*recs[1]), (std::array<double, 4>{0, 0, 50, 75}));
    EXPECT_EQ(rect(*recs[2]), (std::array<double, 4>{50, 25, 100, 100}));
    EXPECT_EQ(rect(*recs[3]), (std::array<double, 4>{50, 0, 100, 25}));
    // The columns' headings, each over its own column.
    EXPECT_EQ(texts(*w->grc(), otype::Txt), (QStringList{"c1", "c2"}));
    for (const grobject* o : objects(*w->grc(), otype::Txt)) EXPECT_TRUE(heading(*o)) << o->text.toStdString();
    // The row names stand left of the first column, each level with the
    // middle of its tile, the taller tile's first.
    const auto names = objects(*w->grc(), otype::TxtRight);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->text, "r2");
    EXPECT_EQ(names[1]->text, "r1");
    for (const grobject* o : names) {
        EXPECT_EQ(o->pin, 1);
        EXPECT_LT(o->x1, 0);
        EXPECT_EQ(o->y1, o->text == "r1" ? 87.5 : 37.5) << o->text.toStdString();
    }
    EXPECT_TRUE(objects(*w->grc(), otype::TxtRot).empty());
    delete w;

    // R: m <- matrix(c(12,7, 5,9, 3,11), 3, byrow = TRUE);
    // signif(100 * m / sum(m), 3)
    column(4, "c1", {"12", "5", "3"});
    column(5, "c2", {"7", "9", "11"});
    select(4, 5, 3);
    w = open<TmosaicForm>();
    w->execute();
    w->spacingTrack->setValue(5);
    // With spacing 5 the first column's tiles run from 115 down to 5.
    const auto spaced = objects(*w->grc(), otype::Rec);
    EXPECT_EQ(std::max(spaced[0]->y1, spaced[0]->y2), 115);
    EXPECT_NEAR(std::min(spaced[2]->y1, spaced[2]->y2), 5, 1e-12);
    w->percentRadio->setChecked(true);
    EXPECT_EQ(texts(*w->grc(), otype::TxtCenter), (QStringList{"25.5", "10.6", "6.38", "14.9", "19.1", "23.4"}));
    w->givenRadio->setChecked(true);
    EXPECT_EQ(texts(*w->grc(), otype::TxtCenter), (QStringList{"12", "5", "3", "7", "9", "11"}));
    delete w;
}

TEST_F(MosaicPlot, OneRowWithAMissingCellAndLargeCounts) {
    // A missing cell of the table counts 0: the second column has no width
    // and its count no tile (0 / 0 read as 0).
    column(4, "c1", {"2500000.5"});
    column(5, "c2", {"?"});
    select(4, 5, 1);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    w->spacingTrack->setValue(0);
    w->givenRadio->setChecked(true);
    const auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(rect(*recs[0]), (std::array<double, 4>{0, 0, 100, 100}));
    EXPECT_EQ(texts(*w->grc(), otype::TxtCenter), (QStringList{"2500000.5", "0"}));
    delete w;
}

TEST_F(MosaicPlot, GroupLayoutsMissingAndZeroCounts) {
    // Three-way: a, b by x, y by p, q. The combination (b, y, q) has no row,
    // (b, x, p) has no count and a row has no group code: no tiles for them.
    column(4, "n", {"4", "2", "6", "3", "", "1", "5", "8"});
    groupcolumn(5, "g1", {"a", "a", "a", "a", "b", "b", "b", "?"});
    groupcolumn(6, "g2", {"x", "x", "y", "y", "x", "x", "y", "x"});
    groupcolumn(7, "g3", {"p", "q", "p", "q", "p", "q", "p", "p"});
    select(4, 7, 8);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->dims, 3);
    w->spacingTrack->setValue(0);
    const auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 6u);
    // Block a holds 15 of 21: height 100 * 15 / 21; its column x (6 of 15)
    // is 40 wide, split 4 : 2.
    EXPECT_NEAR(rect(*recs[0])[2], 40, 1e-12);
    EXPECT_NEAR(rect(*recs[0])[3] - rect(*recs[0])[1], 100.0 * 15 / 21 * 4 / 6, 1e-12);
    // From -16, or further left where the render widens the range for the
    // turned names beside the blocks.
    EXPECT_LE(w->grc()->xscalestart, -16);
    EXPECT_GT(w->grc()->xscalestart, -20);

    // A column of zeros (a, x) reads 0 / 0 as 0 and draws no tile for its
    // counts; its tiles' names (p, q) stay unless zero cells are hidden.
    column(4, "n", {"0", "0", "6", "3", "", "1", "5", "8"});
    w->execute();
    for (const bool hide : {false, true}) {
        w->hidezeroCheck->setChecked(hide);
        const auto tiles = objects(*w->grc(), otype::Rec);
        EXPECT_EQ(tiles.size(), 4u);
        for (const grobject* r : tiles) EXPECT_GT((rect(*r)[2] - rect(*r)[0]) * (rect(*r)[3] - rect(*r)[1]), 0);
        EXPECT_EQ(count(*w->grc(), otype::TxtRot), hide ? 3 : 5);
    }
    delete w;

    const struct {
        std::vector<std::string> n, g1, g2;
        int lastcol;
        const char* message;
    } refusals[] = {
        {{"1", "2"}, {"a", "a"}, {"x", "x"}, 6, "Duplicate group assignments - must be unique"},
        {{"1", "-2"}, {"a", "a"}, {"x", "y"}, 6, "Counts must not be negative"},
        {{"1", "2"}, {"a", "b"}, {"x", "y"}, 5, "Must have either 2 or 3 group columns"},
    };
    for (const auto& t : refusals) {
        SCOPED_TRACE(t.message);
        column(4, "n", t.n);
        groupcolumn(5, "g1", t.g1);
        groupcolumn(6, "g2", t.g2);
        select(4, t.lastcol, 2);
        dialogs().clear();
        w = open<TmosaicForm>();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{t.message});
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
    for (int c = 4; c <= 6; ++c) column(c, "c", {"1", "2"});
    select(4, 6, 2);
    dialogs().clear();
    w = open<TmosaicForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Too many columns - must be either 2, or 1 with groups"});
    delete w;
}

// Eight layers over twelve fossil groups of long names, one group very rare:
// the groups' headings ask for a graph wider than the window can show at
// its own size on the test screen, and the graph scrolls sideways. The
// legend that keys the layers stands whole in the part the window shows,
// its columns together from the left, not spread across the whole width
// where the second one is seen only once the user scrolls.
TEST_F(MosaicPlot, TheLegendOfAWideGraphStandsWithinItsView) {
    const std::vector<std::string> layers = {"Lower laminated marl",      "Grey bioturbated mudstone",
                                             "Shell hash bed",            "Red nodular limestone",
                                             "Upper silty clay (unit A)", "Glauconitic sandstone",
                                             "Condensed phosphatic horizon", "Black shale"};
    const std::vector<std::string> groups = {
        "Planktonic foraminifera (total)", "Benthic foraminifera calcareous", "Agglutinated foraminifera",
        "Radiolaria and silicoflagellates", "Calcareous nannofossils", "Pennate and centric diatoms",
        "Ostracoda (podocopid valves)", "Bivalve shell fragments", "Echinoderm ossicles and spines",
        "Cheilostome bryozoa", "Fish teeth and scales", "Siliceous sponge spicules"};
    std::vector<std::string> n, layer, group;
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (std::size_t j = 0; j < groups.size(); ++j) {
            // The fish remains are very rare: their column is so narrow
            // that a line of its heading asks for a graph wider than the
            // screen.
            n.push_back(std::to_string(j == 10 ? 1 : 20 + (i * 37 + j * 53) % 40));
            layer.push_back(layers[i]);
            group.push_back(groups[j]);
        }
    const int rows = static_cast<int>(n.size());
    column(4, "Count", n);
    groupcolumn(5, "Layer", layer);
    groupcolumn(6, "Fossil group", group);
    select(4, 6, rows);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    // Without spacing the rare group's column is a sliver.
    w->spacingTrack->setValue(0);
    ASSERT_TRUE(waitidle(w));
    for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
    grpaintbox* box = w->PaintBox1;
    box->finishpicture();
    const QAbstractScrollArea* area = nullptr;
    for (QWidget* p = box->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<const QAbstractScrollArea*>(p);
    ASSERT_NE(area, nullptr);
    // The part of the graph the window shows at its own size.
    const QRectF shown = QRectF(QRect(box->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size()).intersected(box->rect()));
    ASSERT_GT(box->width(), shown.width() + 100) << "the graph does not scroll: nothing is tested";
    grcontext& g = *w->grc();
    ASSERT_TRUE(drawgraph(g));
    ASSERT_EQ(g.legendstringlist.size(), static_cast<qsizetype>(layers.size()));
    std::vector<int> seen(layers.size() + 1, 0);
    for (const grtextbox& t : g.drawntexts) {
        if (t.role != grtextrole::Legend || t.legendentry < 1 || t.legendentry > static_cast<int>(layers.size())) continue;
        ++seen[static_cast<std::size_t>(t.legendentry)];
        EXPECT_EQ(t.text, g.legendstringlist[t.legendentry - 1]) << "the name is shortened";
        EXPECT_TRUE(shown.contains(t.box)) << t.text.toStdString() << " at " << t.box.left() << ".." << t.box.right()
                                           << " outside the view " << shown.left() << ".." << shown.right();
    }
    for (std::size_t i = 1; i <= layers.size(); ++i) EXPECT_EQ(seen[i], 1) << layers[i - 1];
    // The samples too.
    for (const QRectF& key : legendboxes(g, QFontMetricsF(grfont(g), g.bitmap)))
        EXPECT_TRUE(shown.contains(key)) << key.left() << ".." << key.right();
    delete w;
}

TEST_F(MosaicPlot, ValuesStandInsideTheirTilesOrAreCounted) {
    // Ten rows of very unequal counts: the values of tall tiles are drawn
    // inside them, those of tiles too thin to hold them are left out and
    // counted, never crossed by a tile's border.
    column(4, "Core 1", {"112", "45", "8", "3", "1", "0", "14", "37", "96", "2"});
    column(5, "Core 2", {"87", "63", "14", "9", "4", "2", "18", "41", "72", "5"});
    rownames({"Neogloboquadrina pachyderma", "Neogloboquadrina incompta", "Neogloboquadrina dutertrei",
              "Globigerinoides ruber", "Globigerinoides sacculifer", "Globigerinoides conglobatus",
              "Globorotalia truncatulinoides", "Globorotalia inflata", "Globigerina bulloides", "Orbulina universa"});
    select(4, 5, 10);
    auto* w = open<TmosaicForm>();
    w->execute();
    w->givenRadio->setChecked(true);
    stelk::test::resizewindow(w, QSize(540, 400));
    grcontext& g = *w->grc();
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_EQ(stelk::test::listfaults(stelk::test::figurefaults(g)), "");
    int values = 0;
    for (const grtextbox& t : g.drawntexts)
        if (t.role == grtextrole::Object && !t.text.isEmpty() && t.text[0].isDigit()) ++values;
    const QStringList drawn = stelk::test::drawntexts(g);
    for (const char* v : {"112", "96", "87", "72"}) EXPECT_TRUE(drawn.contains(v)) << v;
    EXPECT_LT(values, 20);
    EXPECT_GE(g.textsleftout, 20 - values);
    delete w;
}

// Row names against the tiles they name. Forty rows of small counts with a
// spacing that makes every band thinner than a line, and thirty rows of
// very unequal totals (two of them all zero, two zero in the first
// column): each name shown stands level with its own row's band in the
// first column (never in an even column that drifts from the tiles, nor
// led to its row by a slanting line), a name that finds no room there is
// left out and counted in the note, and the tallest bands are named. The
// bands are worked out from the counts: 100 c / C tall, the spacing
// between them, from N a + 100 down.
TEST_F(MosaicPlot, RowNamesStandLevelWithTheirOwnBands) {
    struct Tcase {
        const char* what;
        std::vector<int> first, second;
        std::vector<std::string> names;
        QStringList tallest;
        bool thinned;
    };
    std::vector<Tcase> cases(2);
    cases[0] = {"forty small counts",
                {2, 2, 3, 3, 2, 1, 3, 3, 2, 2, 3, 3, 2, 2, 2, 1, 2, 1, 2, 3, 2, 1, 1, 3, 3, 3, 3, 3, 2, 3, 1, 3, 1, 2, 3, 2, 1, 2, 2, 1},
                std::vector<int>(40, 10), {}, {"S3", "S4", "S7"}, false};
    for (const int r : {4, 5, 16, 17, 21, 24, 26, 31, 33}) cases[0].second[static_cast<std::size_t>(r - 1)] = 20;
    for (int r = 1; r <= 40; ++r) cases[0].names.push_back("S" + std::to_string(r));
    cases[1] = {"thirty unequal totals",
                {2, 14, 16, 1, 1, 0, 14, 0, 65, 22, 117, 125, 1, 6, 2, 33, 7, 0, 49, 0, 8, 159, 3, 30, 51, 170, 13, 1, 1, 110},
                {7, 76, 25, 1, 1, 1, 4, 0, 11, 31, 732, 251, 2, 2, 2, 50, 37, 1, 61, 0, 15, 82, 2, 8, 103, 702, 5, 1, 0, 87},
                {}, {"Taxon 11", "Taxon 12", "Taxon 22", "Taxon 26", "Taxon 30"}, true};
    for (int r = 1; r <= 30; ++r) cases[1].names.push_back("Taxon " + std::to_string(r));
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = c.names.size();
        std::vector<std::string> first, second;
        for (std::size_t r = 0; r < n; ++r) {
            first.push_back(std::to_string(c.first[r]));
            second.push_back(std::to_string(c.second[r]));
        }
        sheet().setRowCount(static_cast<int>(n) + 3);
        column(4, "Core 1", first);
        column(5, "Core 2", second);
        rownames(c.names);
        select(4, 5, static_cast<int>(n));
        auto* w = open<TmosaicForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        const double a = w->spacingTrack->value();
        double C = 0;
        for (const int v : c.first) C += v;
        for (const QSize size : {QSize(540, 400), QSize(430, 340)}) {
            SCOPED_TRACE(size.width());
            stelk::test::resizewindow(w, size);
            grcontext& g = *w->grc();
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            std::vector<std::pair<double, double>> bands;
            double top = static_cast<double>(n) * a + 100;
            for (std::size_t r = 0; r < n; ++r) {
                const double h = 100 * c.first[r] / C;
                double x = 0, upper = top, lower = top - h;
                topixel(g, x, upper);
                topixel(g, x, lower);
                bands.push_back({upper, lower});
                top -= h + a;
            }
            int shown = 0;
            for (const grtextbox& t : g.drawntexts) {
                if (t.source < 0 || g.grobjects[static_cast<std::size_t>(t.source)].otyp != otype::TxtRight) continue;
                const std::string name = g.grobjects[static_cast<std::size_t>(t.source)].text.toStdString();
                const auto row = static_cast<std::size_t>(std::find(c.names.begin(), c.names.end(), name) - c.names.begin());
                ASSERT_LT(row, n) << name;
                ++shown;
                // Ink is centred on its line within a pixel or two.
                EXPECT_GE(t.box.center().y(), bands[row].first - 2) << name;
                EXPECT_LE(t.box.center().y(), bands[row].second + 2) << name;
            }
            EXPECT_EQ(shown < static_cast<int>(n), c.thinned) << shown;
            EXPECT_GE(g.textsleftout, static_cast<int>(n) - shown);
            const QStringList drawn = stelk::test::drawntexts(g);
            for (const QString& tall : c.tallest) EXPECT_TRUE(drawn.contains(tall)) << tall.toStdString();
            for (const grmarkbox& m : g.drawnmarks) EXPECT_NE(m.kind, grmarkkind::Leader);
            for (const auto& f : stelk::test::figurefaults(g)) EXPECT_NE(f.rule, 9) << f.what;
        }
        delete w;
    }
}

// Rows whose counts are all zero, and zero cells among others: a zero
// count draws no tile (an outline of no height reads as a thin tile), its
// row keeps its place, and hiding zero cells moves no tile.
TEST_F(MosaicPlot, ZeroCountsDrawNoTile) {
    column(4, "Core 1", {"0", "41", "0", "0", "58", "0", "6"});
    column(5, "Core 2", {"0", "0", "28", "0", "0", "53", "0"});
    rownames({"Sample 1", "Sample 2", "Sample 3", "Sample 4", "Sample 5", "Sample 6", "Sample 7"});
    select(4, 5, 7);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    w->givenRadio->setChecked(true);
    std::vector<std::array<double, 4>> shown;
    for (const grobject* r : objects(*w->grc(), otype::Rec)) shown.push_back(rect(*r));
    // Five counts above zero: five tiles, each of some area.
    ASSERT_EQ(shown.size(), 5u);
    for (const auto& r : shown) EXPECT_GT((r[2] - r[0]) * (r[3] - r[1]), 0);
    grcontext& g = *w->grc();
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    for (const grmarkbox& m : g.drawnmarks)
        EXPECT_TRUE(m.kind != grmarkkind::Rectangle || m.legendentry != 0 || m.box.height() > 0.5) << m.box.height();
    // The key keys the rows that have a tile, each with its tiles' fill;
    // the rows of zeros keep their names beside their places.
    const QStringList inked{"Sample 2", "Sample 3", "Sample 5", "Sample 6", "Sample 7"};
    EXPECT_EQ(g.legendstringlist, inked);
    for (const auto& f : stelk::test::figurefaults(g)) EXPECT_NE(f.rule, 6) << f.what;
    EXPECT_EQ(texts(g, otype::TxtRight).size(), 7);
    w->hidezeroCheck->setChecked(true);
    std::vector<std::array<double, 4>> hidden;
    for (const grobject* r : objects(*w->grc(), otype::Rec)) hidden.push_back(rect(*r));
    EXPECT_EQ(hidden, shown);
    EXPECT_EQ(w->grc()->legendstringlist, inked);
    // Hidden, a zero cell of the first column takes its row's name too:
    // those left are named tallest first.
    EXPECT_EQ(texts(*w->grc(), otype::TxtRight), (QStringList{"Sample 5", "Sample 2", "Sample 7"}));
    delete w;
}

// Long column names over columns of unequal width, in a window made small:
// each name stands from its column's left edge, and a long one over a
// narrow column took its neighbour's place, or ran past the box, and the
// neighbour's name was left out. Every column's name is drawn, whole or
// shortened as a name may be, at the window's own size and at 430 x 340,
// the graph keeping the width they need and scrolling where the window is
// narrower; no other fault of the figure comes with it.
TEST_F(MosaicPlot, LongColumnNamesAreAllShownInASmallWindow) {
    struct Tcase {
        const char* what;
        QStringList columns;
    };
    const QStringList species = {"Globigerinoides sacculife", "Neogloboquadrina dutertre", "Globorotalia truncatulina",
                                              "Orbulina universa bilobat", "Pulleniatina obliquilocul", "Sphaeroidinella dehiscens"};
    const Tcase cases[] = {{"two samples of counts", {"Globigerina bulloides", "Neogloboquadrina pachyderma"}},
                           {"six species in groups", species}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.columns.size() == 2) {
            sheet().setRowCount(23);
            column(4, c.columns[0].toStdString(),
                   {"0", "0", "41", "0", "0", "0", "0", "0", "0", "58", "0", "6", "54", "0", "0", "0", "0", "0", "0", "0"});
            column(5, c.columns[1].toStdString(),
                   {"0", "10", "0", "0", "28", "0", "18", "60", "0", "0", "0", "0", "0", "0", "53", "0", "43", "0", "0", "0"});
            std::vector<std::string> samples;
            for (int i = 1; i <= 20; ++i) samples.push_back("Sample " + std::to_string(i));
            rownames(samples);
            select(4, 5, 20);
        } else {
            // Three cores by six species; the third species is scarce, its
            // column about a twentieth of the width.
            std::vector<std::string> n, core, taxon;
            const int counts[3][6] = {{26, 31, 8, 44, 12, 37}, {18, 9, 6, 25, 40, 22}, {35, 27, 9, 8, 19, 30}};
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 6; ++j) {
                    n.push_back(std::to_string(counts[k][j]));
                    core.push_back("Core " + std::string(1, static_cast<char>('A' + k)));
                    taxon.push_back(species[j].toStdString());
                }
            sheet().setRowCount(21);
            column(4, "Count", n);
            groupcolumn(5, "Core", core);
            groupcolumn(6, "Species", taxon);
            select(4, 6, 18);
        }
        auto* w = open<TmosaicForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        for (const QSize size : {QSize(540, 400), QSize(430, 340)}) {
            SCOPED_TRACE(size.width());
            stelk::test::resizewindow(w, size);
            grcontext& g = *w->grc();
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            EXPECT_EQ(stelk::test::listfaults(stelk::test::figurefaults(g)), "");
            QStringList headed;
            for (const grtextbox& t : g.drawntexts)
                if (t.source >= 0 && g.grobjects[static_cast<std::size_t>(t.source)].otyp == otype::Txt)
                    headed << g.grobjects[static_cast<std::size_t>(t.source)].text;
            for (const QString& name : c.columns) EXPECT_TRUE(headed.contains(name)) << name.toStdString();
        }
        delete w;
    }
}

namespace {
const std::vector<std::string> longlayers = {"Lower laminated marl",         "Grey bioturbated mudstone",
                                             "Shell hash bed",               "Red nodular limestone",
                                             "Upper silty clay (unit A)",    "Glauconitic sandstone",
                                             "Condensed phosphatic horizon", "Black shale"};
const std::vector<std::string> longgroups = {
    "Planktonic foraminifera (total)", "Benthic foraminifera, agglutinated", "Benthic foraminifera, calcareous hyaline",
    "Radiolaria and silicoflagellates", "Calcareous nannofossils", "Pennate and centric diatoms",
    "Ostracoda (podocopid valves)", "Bivalve shell fragments", "Echinoderm ossicles and spines",
    "Cheilostome bryozoa", "Fish teeth and scales", "Siliceous sponge spicules"};
// The fish remains are rare: their column is narrow.
int longcount(std::size_t i, std::size_t j) {
    return static_cast<int>(j == 10 ? 1 + (i + j) % 4 : 1 + (i * 37 + j * 53) % 40);
}
}  // namespace

// Column headings over columns of unequal width: long names over twelve
// columns (one narrow), two short names, and thirty columns of many thin
// tiles. Each heading is drawn, whole (on a line, wrapped or turned, in
// type down to 7 points: never shortened here, the graph keeping the size
// that needs), within its own column and a few pixels short of the next
// one's, so that no two headings touch or read as one; at the window's
// own size and at 430 x 340. Long headings were shortened and ran into
// each other ("Planktonic foraminife…(total)" against "Benthic…").
TEST_F(MosaicPlot, HeadingsStandWholeWithinTheirOwnColumns) {
    struct Tcase {
        const char* what;
        std::vector<std::string> layers, groups;
        std::function<int(std::size_t, std::size_t)> count;
    };
    std::vector<std::string> manylayers, manygroups;
    for (int k = 1; k <= 20; ++k) manylayers.push_back("Layer " + std::to_string(k));
    for (int k = 1; k <= 30; ++k) manygroups.push_back("Taxon " + std::to_string(k));
    const Tcase cases[] = {
        {"eight layers by twelve long groups", longlayers, longgroups, longcount},
        {"two by two short names", {"Top", "Base"}, {"Cores", "Dredge"}, [](std::size_t i, std::size_t j) { return i == j ? 12 : 5; }},
        {"twenty by thirty thin tiles", manylayers, manygroups,
         [](std::size_t i, std::size_t j) { return static_cast<int>(1 + (i * 7 + j * 11) % 30); }},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        groupmosaic(c.layers, c.groups, c.count);
        auto* w = open<TmosaicForm>();
        w->execute();
        ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        ASSERT_TRUE(w->isVisible());
        atbothsizes(w, [&](grcontext& g) {
            // The columns from the tiles: each heading's column runs from
            // its tiles' left edge to the next column's (the last one's to
            // the bitmap's edge).
            std::vector<const grobject*> heads(c.groups.size(), nullptr);
            for (const grobject& o : g.grobjects) {
                const auto at = std::find(c.groups.begin(), c.groups.end(), o.text.toStdString());
                if (o.otyp == otype::Txt && at != c.groups.end()) heads[static_cast<std::size_t>(at - c.groups.begin())] = &o;
            }
            for (const grobject* o : heads) ASSERT_NE(o, nullptr);
            std::set<double> lefts;
            for (const grobject* r : objects(g, otype::Rec)) lefts.insert(rect(*r)[0]);
            ASSERT_EQ(lefts.size(), c.groups.size());
            std::vector<double> edges;
            for (double x : lefts) {
                double y = 0;
                topixel(g, x, y);
                edges.push_back(x);
            }
            edges.push_back(g.bitmap->width());
            std::vector<QRectF> inks(heads.size());
            for (std::size_t j = 0; j < heads.size(); ++j) {
                const grobject& o = *heads[j];
                QStringList drawn;
                for (const grtextbox& t : g.drawntexts) {
                    if (t.source != static_cast<int>(&o - g.grobjects.data())) continue;
                    drawn << t.text;
                    inks[j] = inks[j].isNull() ? t.box : inks[j].united(t.box);
                }
                const std::string name = o.text.toStdString();
                ASSERT_FALSE(drawn.isEmpty()) << name << " is not drawn";
                EXPECT_EQ(drawn.join(' '), o.text) << name << " is shortened or lost words";
                EXPECT_GE(inks[j].left(), edges[j] - 0.5) << name;
                EXPECT_LE(inks[j].right(), edges[j + 1] - 3) << name << " reaches into the next column";
            }
            for (std::size_t j = 1; j < heads.size(); ++j) {
                // Level with each other, a blank's width at least between
                // them; one over the other, apart too.
                const QRectF& a = inks[j - 1];
                const QRectF& b = inks[j];
                const bool apart = b.left() - a.right() >= 3 || a.bottom() + 2 <= b.top() || b.bottom() + 2 <= a.top();
                EXPECT_TRUE(apart) << heads[j - 1]->text.toStdString() << " touches " << heads[j]->text.toStdString();
            }
            EXPECT_EQ(stelk::test::listfaults(stelk::test::figurefaults(g)), "");
        });
        delete w;
    }
}

// At 430 x 340 the graph scrolls, but its legend stands whole inside the
// graph's bitmap: the graph is never narrower than the legend it draws.
// The key of eight long layer names was cut at the bitmap's edge.
TEST_F(MosaicPlot, TheLegendStandsWithinTheGraphAtASmallSize) {
    groupmosaic(longlayers, longgroups, longcount);
    auto* w = open<TmosaicForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    atbothsizes(w, [](grcontext& g) {
        const QRectF bitmap(0, 0, g.bitmap->width(), g.bitmap->height());
        ASSERT_EQ(g.legendstringlist.size(), static_cast<qsizetype>(longlayers.size()));
        int entries = 0;
        for (const grtextbox& t : g.drawntexts) {
            if (t.role != grtextrole::Legend || t.legendentry < 1) continue;
            ++entries;
            EXPECT_EQ(t.text, g.legendstringlist[t.legendentry - 1]) << "the name is shortened";
            EXPECT_TRUE(bitmap.contains(t.box)) << t.text.toStdString() << " at " << t.box.left() << ".." << t.box.right()
                                                << " past the graph's width " << bitmap.width();
        }
        EXPECT_EQ(entries, static_cast<int>(longlayers.size()));
        for (const QRectF& key : legendboxes(g, QFontMetricsF(grfont(g), g.bitmap)))
            EXPECT_TRUE(bitmap.contains(key)) << key.left() << ".." << key.right();
    });
    delete w;
}
