// The pie chart and stacked chart windows, driven headless; graphs are
// checked by the objects they hold.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "forms/graphplace.h"
#include "graph/graphprefUnit.h"
#include "graph/grpaintbox.h"
#include "plots/piechartUnit.h"
#include "plots/stackedchartUnit.h"
#include "plotsfixture.h"
#include "support/figurecheck.h"

using namespace stelk;
using namespace stelk::test;

namespace {
struct PieChart : PlotFixture {
    // The pie window on the selection with its row labels on, at `size`
    // (at its own size, as it opens, where none is given).
    TpiechartForm* labelledpies(QSize size = {}) {
        auto* w = open<TpiechartForm>();
        w->execute();
        w->rowlabelsCheck->setChecked(true);
        resizewindow(w, size.isEmpty() ? w->size() : size);
        return w;
    }
};
// The stacked chart on the rows A, B, C of the shares p, q, s.
class StackedChart : public PlotFixture {
protected:
    TstackedchartForm* openshares() {
        column(4, "p", {"3", "7", "1"});
        column(5, "q", {"1", "0", "1"});
        column(6, "s", {"2", "4", "1"});
        rownames({"A", "B", "C"});
        select(4, 6, 3);
        auto* w = open<TstackedchartForm>();
        w->execute();
        return w;
    }
};

// A sector's angles a1..a2 (degrees) and centre.
struct slice {
    double a1, a2, cx, cy;
    TColor colour;
};
std::vector<slice> slices(const grcontext& g) {
    std::vector<slice> out;
    for (const grobject* o : objects(g, otype::Sector)) out.push_back({o->a1, o->a2, o->x1r, o->y1r, o->Color});
    return out;
}
}  // namespace

TEST(GraphFrame, BlockRowOfAColumnsEntry) {
    // Rows picked one by one: block rows 1, 2, 3 are grid rows 3, 5, 9.
    Tcolumns c;
    c.numrows = 3;
    c.gridrows = TarrayI::fromValues({3, 5, 9});
    Tcolumn col;
    col.firstrow = 5;
    EXPECT_EQ(blockrow(c, col, 1), 2);
    EXPECT_EQ(blockrow(c, col, 2), 3);
    EXPECT_EQ(blockrow(c, col, 3), 0);  // beyond the record
    col.firstrow = 4;
    EXPECT_EQ(blockrow(c, col, 1), 0);  // not a row of the record
}

TEST(GraphFrame, PresentValuesKeepTheBlockRowOfEveryEntry) {
    // Block rows 1..7 are grid rows 3, 4, 6, 7, 8, 11, 12; each case's
    // expected rows are found by scanning the grid rows for the column's
    // first one, entry by entry.
    Tcolumns c;
    c.numrows = 7;
    c.gridrows = TarrayI::fromValues({3, 4, 6, 7, 8, 11, 12});
    struct Tcase {
        int firstrow, from, groupnum1;
        std::vector<double> values;  // entries 1..nall, MISSING for an empty cell
    };
    const double m = MISSING;
    const Tcase cases[] = {
        {3, 1, 0, {1, 2, m, 4, 5, m, 7}},  // from the first block row, with gaps
        {6, 1, 0, {m, 9, 8, 7, 6, 5}},     // from block row 3; its last entries lie past the record
        {6, 3, 0, {m, 9, 8, 7, 6, 5}},     // read from entry 3 on
        {5, 1, 0, {1, 2, 3}},              // grid row 5 is not a row of the record
        {3, 1, 2, {1, m, 3}},              // a split column's entries carry no row
        {3, 1, 0, {}},                     // no entries
    };
    for (const Tcase& k : cases) {
        Tcolumn col;
        col.firstrow = k.firstrow;
        col.groupnum1 = k.groupnum1;
        col.nall = static_cast<int>(k.values.size());
        col.vec = TarrayD(k.values.size() + 1);
        for (std::size_t i = 0; i < k.values.size(); ++i) col.vec[i + 1] = k.values[i];
        std::vector<double> wantvalues;
        std::vector<int> wantrows;
        int first = 0;
        for (int j = 1; j <= c.numrows; ++j)
            if (c.gridrows[j] == k.firstrow) first = j;
        for (int i = k.from; i <= col.nall; ++i) {
            if (k.values[static_cast<std::size_t>(i - 1)] == MISSING) continue;
            wantvalues.push_back(k.values[static_cast<std::size_t>(i - 1)]);
            const int r = first == 0 || k.groupnum1 != 0 ? 0 : first + i - 1;
            wantrows.push_back(r <= c.numrows ? r : 0);
        }
        TarrayI rows;
        const TarrayD got = presentvalues(c, col, rows, k.from);
        SCOPED_TRACE(testing::Message() << "first row " << k.firstrow << ", from " << k.from);
        ASSERT_EQ(got.count(), wantvalues.size());
        ASSERT_EQ(rows.count(), wantrows.size());
        for (std::size_t i = 0; i < wantvalues.size(); ++i) {
            EXPECT_EQ(got[i + 1], wantvalues[i]);
            EXPECT_EQ(rows[i + 1], wantrows[i]);
        }
    }
}

TEST_F(PieChart, SlicesRunClockwiseFromTheTopAndExplodeBy15) {
    column(4, "a", {"1", "2", "", "1"});
    rownames({"r1", "r2", "r3", "r4"});
    select(4, 4, 4);
    auto* w = open<TpiechartForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Pie chart");
    const grcontext* g = w->grc();
    EXPECT_FALSE(g->axes);
    // Without row labels the range holds the pie and nothing more, so
    // that the pie stands centred in the box.
    EXPECT_EQ(g->xscalestart, -100);
    EXPECT_EQ(g->xscaleend, 100);
    EXPECT_EQ(g->yscalestart, -100);
    EXPECT_EQ(g->yscaleend, 100);
    EXPECT_EQ(count(*g, otype::TxtCenter), 0);  // one pie: no title
    auto s = slices(*g);
    ASSERT_EQ(s.size(), 3u);  // the missing value of r3 gives no slice
    // 360 v / S with S = 4: 90 -> 0, 0 -> -180, -180 -> -270.
    EXPECT_DOUBLE_EQ(s[0].a1, 0);
    EXPECT_DOUBLE_EQ(s[0].a2, 90);
    EXPECT_DOUBLE_EQ(s[1].a1, -180);
    EXPECT_DOUBLE_EQ(s[1].a2, 0);
    EXPECT_DOUBLE_EQ(s[2].a1, -270);
    // Colours and legend go by the rows: r4 keeps colour 4.
    EXPECT_EQ(g->legendstringlist, (QStringList{"r1", "r2", "r3", "r4"}));
    EXPECT_EQ(s[2].colour, g->legendcolors[4]);
    EXPECT_EQ(w->explodeCombo->count(), 5);

    // Explode one: r2's slice (mid-angle -90 degrees) moves 15 down.
    w->explodeCombo->setCurrentIndex(2);
    s = slices(*w->grc());
    EXPECT_EQ(s[0].cy, 0);
    EXPECT_NEAR(s[1].cx, 0, 1e-12);
    EXPECT_NEAR(s[1].cy, -15, 1e-12);
    // The range reaches as far as the pulled out slice down, no further
    // elsewhere.
    EXPECT_NEAR(w->grc()->yscalestart, -115, 1e-9);
    EXPECT_EQ(w->grc()->xscaleend, 100);
    EXPECT_EQ(w->grc()->yscaleend, 100);
    // Explode all pulls every slice out: r1 (mid-angle 45 degrees) widens
    // the range 15 cos 45 to the right and up, r4 (135) to the left.
    w->explodeCheck->setChecked(true);
    s = slices(*w->grc());
    EXPECT_NEAR(std::hypot(s[0].cx, s[0].cy), 15, 1e-12);
    EXPECT_NEAR(std::hypot(s[2].cx, s[2].cy), 15, 1e-12);
    const double out = 100 + 15 * std::sqrt(0.5);
    EXPECT_NEAR(w->grc()->xscalestart, -out, 1e-9);
    EXPECT_NEAR(w->grc()->xscaleend, out, 1e-9);
    EXPECT_NEAR(w->grc()->yscaleend, out, 1e-9);
    EXPECT_NEAR(w->grc()->yscalestart, -115, 1e-9);
    delete w;
}

TEST_F(PieChart, LabelsDoughnutTitlesAndAColumnThatStartsLower) {
    column(4, "a", {"3", "1", "0"});
    column(5, "b", {"", "2", "2"});
    column(6, "c", {"0", "-1"});
    rownames({"x", "y", "z"});
    select(4, 6, 3);
    auto* w = open<TpiechartForm>();
    w->execute();
    w->rowlabelsCheck->setChecked(true);
    w->doughCheck->setChecked(true);
    grcontext& g = *w->grc();
    // Room around the pies for the labels: all five are drawn whole.
    ASSERT_TRUE(renderrecorded(g));
    const QStringList drawn = drawntexts(g);
    for (const char* name : {" x", "y  ", "z  ", " y"}) EXPECT_TRUE(drawn.contains(name)) << drawn.join("|").toStdString();
    EXPECT_EQ(g.textsleftout, 0);
    EXPECT_EQ(texts(g, otype::TxtCenter), (QStringList{"a", "b", "c"}));  // c sums to -1: title only
    const auto s = slices(g);
    ASSERT_EQ(s.size(), 5u);
    // Column b starts on row y: its slices are y's and z's, in their colours.
    EXPECT_NE(QPointF(s[3].cx, s[3].cy), QPointF(s[0].cx, s[0].cy));
    EXPECT_EQ(s[3].colour, g.legendcolors[2]);
    EXPECT_EQ(s[4].colour, g.legendcolors[3]);
    // Right half: " name" left-aligned; left half: "name  " right-aligned.
    // In pie a, x (mid-angle 315 degrees) is on the right, y (135) on the
    // left; z's zero-width slice is still labelled.
    EXPECT_EQ(texts(g, otype::Txt).first(), " x");
    EXPECT_EQ(texts(g, otype::TxtRight).first(), "y  ");
    EXPECT_EQ(count(g, otype::Txt) + count(g, otype::TxtRight), 5);
    // Each label is tied to its slice by a leader from radius 105, drawn
    // with the label (so that a label left out leaves no line behind): x's
    // mid-angle is 315 degrees, y's 135.
    EXPECT_EQ(count(g, otype::Line), 0);
    const double c = std::sqrt(0.5);
    const grobject& x = *objects(g, otype::Txt).front();
    const grobject& y = *objects(g, otype::TxtRight).front();
    EXPECT_NEAR(x.x1r, 105 * c, 1e-9);
    EXPECT_NEAR(x.y1r, -105 * c, 1e-9);
    EXPECT_NEAR(x.x1, 120 * c, 1e-9);
    EXPECT_NEAR(x.y1, -120 * c, 1e-9);
    EXPECT_NEAR(y.x1r, -105 * c, 1e-9);
    EXPECT_NEAR(y.y1r, 105 * c, 1e-9);
    const auto holes = objects(g, otype::Bubble);
    ASSERT_EQ(holes.size(), 2u);  // none in the pie that draws nothing
    EXPECT_EQ(QPointF(holes[1]->x1, holes[1]->y1), QPointF(s[3].cx, s[3].cy));
    EXPECT_EQ(holes[1]->fillColor, colWhite);
    delete w;
}

// Forty rows, most of them thin slices side by side at the top and the
// bottom of the pie, where a name that finds no room beside its
// neighbours' slid in over the pie (" S2" lay over the slices next to its
// own). A name stands off the pie with its leader, or is left out and
// counted in the note; it never covers a slice, least of all another's.
TEST_F(PieChart, NamesOfThinSlicesStayOffTheOtherSlices) {
    // Twelve slices of 1 right of the top, one of 150, thirteen of 1 at
    // the bottom, one of 150, thirteen of 1 left of the top.
    std::vector<std::string> names, cells;
    for (int i = 1; i <= 40; ++i) {
        names.push_back("S" + std::to_string(i));
        cells.push_back(i == 13 || i == 27 ? "150" : "1");
    }
    column(4, "Grade", cells);
    rownames(names);
    select(4, 4, 40);
    auto* w = open<TpiechartForm>();
    w->execute();
    w->rowlabelsCheck->setChecked(true);
    for (const QSize size : {QSize(540, 450), QSize(430, 340)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        resizewindow(w, size);
        grcontext& g = *w->grc();
        ASSERT_TRUE(renderrecorded(g));
        // Every name follows its slice among the graph's objects.
        std::vector<int> sliceof(g.grobjects.size(), -1);
        int labels = 0, last = -1;
        for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
            const otype k = g.grobjects[i].otyp;
            if (k == otype::Sector) last = static_cast<int>(i);
            if (k == otype::Txt || k == otype::TxtRight) {
                sliceof[i] = last;
                ++labels;
            }
        }
        ASSERT_EQ(labels, 40);
        int drawn = 0;
        for (const grtextbox& t : g.drawntexts) {
            if (t.source < 0 || sliceof[static_cast<std::size_t>(t.source)] < 0) continue;
            ++drawn;
            const QPolygonF ink = figure::shrunk(t.shape);
            for (const grmarkbox& m : g.drawnmarks)
                if (m.kind == grmarkkind::Sector && m.source != sliceof[static_cast<std::size_t>(t.source)]) {
                    EXPECT_FALSE(figure::textovermark(ink, m) || figure::standsinside(ink, m))
                        << t.text.toStdString() << " lies over the slice of object " << m.source;
                }
        }
        EXPECT_GT(drawn, 0);
        // What is left out is said: the note counts every name not drawn.
        EXPECT_EQ(g.textsleftout, labels - drawn);
        const int out = labels - drawn;
        if (out > 0) {
            EXPECT_TRUE(drawntexts(g).contains(out == 1 ? QStringLiteral("1 label not shown")
                                                        : QStringLiteral("%1 labels not shown").arg(out)))
                << drawntexts(g).join("|").toStdString();
        }
    }
    delete w;
}

TEST_F(PieChart, ARerunKeepsTheGraphSettingsAndThePiesKeepEqualScales) {
    column(4, "a", {"1", "2"});
    column(5, "b", {"3", "4"});
    select(4, 5, 2);
    auto* w = open<TpiechartForm>();
    w->execute();
    w->grc()->discretecolorscheme = 2;
    w->execute();
    EXPECT_EQ(w->grc()->discretecolorscheme, 2);
    // The pies stay round (equal scales on both axes), and the box is no
    // taller than the row of pies and the legend need at its width, so that
    // the figure fills it, in a wide window and in a tall one.
    for (const QSize size : {QSize(700, 500), QSize(500, 700)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->PaintBox1->bitmap().size(), w->PaintBox1->size());
        EXPECT_LE(w->PaintBox1->height(), w->PaintBox1->parentWidget()->height());
        grcontext& g = *w->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
        EXPECT_EQ(stelk::test::brokenrules(stelk::test::figurefaults(g)).count(7), 0u)
            << stelk::test::listfaults(stelk::test::figurefaults(g));
    }
    delete w;
}

TEST(PieArrangement, PiesStandInTheRowsAndColumnsThatUseTheBox) {
    // Worked by hand from the pies' geometry: radius 100, 40 world units
    // between the pies' reaches, a title line of 20 pixels over each row
    // of several pies; the box less margins of 8. A label anchored x world
    // units out reaches x * scale plus its width in pixels, and half its
    // height above and below its anchor.
    using room = TpiechartForm::pieroom;
    const room plain;
    // Names of 100 pixels right of the pie, 60 left of it.
    room named;
    named.labels = {{120, 0, 100, 14, true}, {-120, 0, 60, 14, false}};
    // Names of 150 pixels on either side.
    room wide;
    wide.labels = {{120, 0, 150, 14, true}, {-120, 0, 150, 14, false}};
    const double whole = HUGE_VAL;
    const struct {
        const char* what;
        std::vector<room> pies;
        double w, h;
        int columns;
        double scale, labelroom;
    } cases[] = {
        // One row 3 * 240 s + 200 s wide in 784: s = 784 / 920.
        {"four pies in a wide box: one row", {plain, plain, plain, plain}, 800, 250, 4, 784.0 / 920, whole},
        // Two rows 2 * 200 s + 40 s + two titles high in 384.
        {"four pies in a square box: two rows", {plain, plain, plain, plain}, 400, 400, 2, 344.0 / 440, whole},
        // Four rows 920 s + 4 titles high in 684.
        {"four pies in a tall box: one column", {plain, plain, plain, plain}, 200, 700, 1, 604.0 / 920, whole},
        // 200 s high in 284; its names leave width to spare.
        {"a pie with its names whole", {named}, 600, 300, 1, 284.0 / 200, whole},
        // 240 s + 160 wide in 284.
        {"a pie made smaller for its names", {named}, 300, 300, 1, 124.0 / 240, whole},
        // At 60 pixels across (s = 0.3) the names have 184 - 72 = 112
        // pixels, 56 on either side.
        {"names shortened to keep the pie 60 pixels across", {named}, 200, 300, 1, 0.3, 56},
        // Not even the pie with its leaders fits 60 pixels across: 240 s
        // in 60.
        {"the largest pie where the box is too small", {named}, 76, 300, 1, 0.25, 0},
        // Side by side (520 s + 600 wide in 684) the names would leave
        // the pies 32 pixels across; one above the other the names fit
        // beside them, and the pies are 440 s + 40 high in 484.
        {"two pies one above the other for their names", {wide, wide}, 700, 500, 1, 444.0 / 440, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TpiechartForm::arrangement a = TpiechartForm::arrange(c.pies, c.w, c.h, 0, 20);
        EXPECT_EQ(a.columns, c.columns);
        EXPECT_NEAR(a.scale, c.scale, c.labelroom == whole ? 1e-4 : 5e-3);
        if (c.labelroom == whole)
            EXPECT_EQ(a.labelroom, whole);
        else
            EXPECT_NEAR(a.labelroom, c.labelroom, 0.5);
    }
    // The range ends where the pie and its names end, so that the render,
    // which centres the range, centres the figure: at s = 1.42 the names
    // reach 60 and 100 pixels past their anchors at 120.
    const TpiechartForm::arrangement a = TpiechartForm::arrange({named}, 600, 300, 0, 20);
    EXPECT_NEAR(a.xstart, -(120 + 60 / 1.42), 1e-2);
    EXPECT_NEAR(a.xend, 120 + 100 / 1.42, 1e-2);
    EXPECT_NEAR(a.ystart, -100, 1e-9);
    EXPECT_NEAR(a.yend, 100, 1e-9);
}

TEST_F(PieChart, FourPiesFillTheWindowAndEachShowsItsTitle) {
    for (int c = 4; c <= 7; ++c) column(c, "Sample " + std::to_string(c - 3), {"3", "1", "2", "5"});
    rownames({"Aulacoseira granulata", "Asterionella formosa", "Cyclotella ocellata", "Synedra ulna"});
    select(4, 7, 4);
    auto* w = open<TpiechartForm>();
    w->execute();
    for (const QSize size : {QSize(540, 450), QSize(324, 270), QSize(900, 330)}) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        // The box spans the place beside the options, and keeps the
        // height pies of 60 pixels need where the window is lower (the
        // place scrolls).
        const QWidget* place = w->PaintBox1->parentWidget();
        EXPECT_EQ(w->PaintBox1->width(), place->width());
        grcontext& g = *w->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        const std::set<int> broken = stelk::test::brokenrules(stelk::test::figurefaults(g));
        for (const int rule : {7, 9, 13}) EXPECT_EQ(broken.count(rule), 0u) << stelk::test::listfaults(stelk::test::figurefaults(g));
    }
    delete w;
}

// Eight diatoms of long names, their row labels on, in a window at its own
// size: the room beside each pie follows the longest names at its sides,
// so every name shows whole (each pie's room was one square that kept as
// much above and below the pie as beside it: the names were shortened in
// the middle although the window had room at its sides), and the pies
// with their labels stand centred in the box.
TEST_F(PieChart, LongNamesShowWholeAndTheFigureStandsCentred) {
    const std::vector<std::string> names{"Fragilaria crotonensis",  "Asterionella formosa",      "Aulacoseira granulata",
                                         "Cyclotella meneghiniana", "Stephanodiscus hantzschii", "Tabellaria flocculosa",
                                         "Navicula cryptocephala",  "Synedra ulna"};
    column(4, "Lake A", {"12", "30", "25", "8", "15", "20", "9", "14"});
    column(5, "Lake B", {"40", "5", "18", "22", "3", "11", "27", "6"});
    rownames(names);
    for (const int pies : {1, 2}) {
        SCOPED_TRACE(testing::Message() << pies << " pies");
        select(4, 3 + pies, 8);
        auto* w = labelledpies(QSize(540, 450));
        grcontext& g = *w->grc();
        ASSERT_TRUE(renderrecorded(g));
        QStringList drawn;
        for (const QString& t : drawntexts(g)) drawn << t.trimmed();
        for (const std::string& n : names)
            EXPECT_EQ(drawn.count(QString::fromStdString(n)), 1 + pies) << n << " in " << drawn.join("|").toStdString();  // legend and labels
        EXPECT_EQ(g.textsleftout, 0);
        EXPECT_TRUE(figureclear(g));
        delete w;
    }
}

// The first slice's name stands at the top of its pie, between the pie and
// its title: where its letters reaching below the line meet the rim and a
// line up meets the title, it shows whole a little above its place. It
// was left out of the third pie, or shortened.
TEST_F(PieChart, ANameAtThePiesTopShowsWholeJustAboveItsPlace) {
    column(4, "Core 1", {"112", "45", "8", "3", "1", "0", "14", "37", "96", "2"});
    column(5, "Core 2", {"87", "63", "14", "9", "4", "2", "18", "41", "72", "5"});
    column(6, "Core 3", {"34", "51", "27", "38", "19", "7", "22", "25", "44", "11"});
    rownames({"Neogloboquadrina pachyderma", "Neogloboquadrina incompta", "Neogloboquadrina dutertrei",
              "Globigerinoides ruber", "Globigerinoides sacculifer", "Globigerinoides conglobatus",
              "Globorotalia truncatulinoides", "Globorotalia inflata", "Globigerina bulloides", "Orbulina universa"});
    select(4, 6, 10);
    auto* w = labelledpies();
    grcontext& g = *w->grc();
    ASSERT_TRUE(renderrecorded(g));
    QStringList drawn;
    for (const QString& t : drawntexts(g)) drawn << t.trimmed();
    EXPECT_EQ(drawn.count("Neogloboquadrina pachyderma"), 4) << drawn.join("|").toStdString();  // legend and three pies
    EXPECT_TRUE(figureclear(g));
    delete w;
}

// A larger type chosen in the graph's settings (16 points) asks more room
// of the labels beside each pie: the window places its pies again for it
// at once, as after a resize, and they keep 60 pixels across. They kept
// the room laid out for 11 points, the labels crowding the pies to 42.
TEST_F(PieChart, ALargerTypeInTheSettingsPlacesThePiesAgain) {
    column(4, "Core 1", {"40", "22", "3", "14", "6", "9"});
    column(5, "Core 2", {"35", "18", "7", "20", "4", "12"});
    column(6, "Core 3", {"10", "30", "15", "5", "25", "8"});
    rownames({"Neogloboquadrina pachyderma", "Globorotalia truncatulinoides", "Globigerinoides conglobatus",
              "Neogloboquadrina incompta", "Globigerina bulloides", "Orbulina universa"});
    select(4, 6, 6);
    auto* w = labelledpies(QSize(540, 450));
    grcontext& g = *w->grc();
    ASSERT_TRUE(renderrecorded(g));
    const int least = w->PaintBox1->minimumHeight();
    auto* prefs = dynamic_cast<TgraphprefForm*>(g.prefForm.data());
    ASSERT_NE(prefs, nullptr);
    const int at = prefs->TMSFNCFontSizePicker1->findData(16.0);
    ASSERT_GE(at, 0);
    prefs->TMSFNCFontSizePicker1->setCurrentIndex(at);
    emit prefs->TMSFNCFontSizePicker1->activated(at);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    w->PaintBox1->finishpicture();
    ASSERT_TRUE(renderrecorded(g));
    EXPECT_EQ(g.fontsize, 16.0f);
    EXPECT_GE(200 * g.scalex, 60);
    EXPECT_GT(w->PaintBox1->minimumHeight(), least);
    EXPECT_TRUE(figureclear(g));
    delete w;
}

// Seventy slices with their row labels on, in a window made small: the
// legend is laid out on the box's height in as many columns as that
// height needs, so the box keeps the height at which every entry keeps
// its name beside its swatch, and scrolls.
TEST_F(PieChart, ASmallWindowKeepsEveryLegendEntrysName) {
    // Foraminifera: seven genera by ten species, names of 13 to 30 letters.
    static const char* const genera[] = {"Globigerina", "Orbulina", "Neogloboquadrina", "Uvigerina", "Bulimina",
                                         "Cibicides", "Ammonia"};
    static const char* const species[] = {"bulloides", "universa", "pachyderma", "peregrina", "marginata",
                                          "wuellerstorfi", "beccarii", "falconensis", "inflata", "elegans"};
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) names.push_back(std::string(genera[i % 7]) + " " + species[i / 7]);
    for (int c = 4; c <= 6; ++c) {
        std::vector<std::string> cells;
        for (int i = 1; i <= 70; ++i) cells.push_back(std::to_string(1 + (i * (c + 5)) % 23));
        column(c, "Core " + std::to_string(c - 3), cells);
    }
    rownames(names);
    select(4, 6, 70);
    auto* w = labelledpies(QSize(430, 340));
    grcontext& g = *w->grc();
    ASSERT_TRUE(renderrecorded(g));
    for (const figurefault& f : figurefaults(g)) EXPECT_NE(f.rule, 9) << f.what;
    delete w;
}

// Row names of a station register, 45 letters and more, fill the list of
// slices to pull out: the options beside the pie stay as wide as with short
// names, and the pie keeps most of a small window (it kept a sliver 64
// pixels wide, its legend swatches without names).
TEST_F(PieChart, LongRowNamesLeaveTheGraphItsWidth) {
    std::vector<std::string> names, cells;
    for (int i = 1; i <= 60; ++i) {
        names.push_back("Lower Kettle River at Burnt Mill Crossing station " + std::to_string(i));
        cells.push_back(std::to_string(1 + i % 9));
    }
    column(4, "Discharge", cells);
    rownames(names);
    select(4, 4, 60);
    auto* w = open<TpiechartForm>();
    w->execute();
    resizewindow(w, QSize(430, 340));
    EXPECT_GE(w->PaintBox1->width(), 430 / 2);
    delete w;
}

// A slice of a row whose name cell is empty is keyed and labelled by the
// row's number, as the sheet's row header shows it; it stood in the legend
// as a swatch without a name.
TEST_F(PieChart, UnnamedRowsAreKeyedByTheirNumbers) {
    column(4, "a", {"1", "2", "3"});
    rownames({"x", "", ""});
    select(4, 4, 3);
    auto* w = open<TpiechartForm>();
    w->execute();
    w->rowlabelsCheck->setChecked(true);
    EXPECT_EQ(w->grc()->legendstringlist, (QStringList{"x", "2", "3"}));
    EXPECT_EQ(w->explodeCombo->itemText(3), "3");
    // A selection that starts lower keeps the sheet's numbers, not its own.
    sheet().selectRange(4, 4, 4, 5);
    w->execute();
    EXPECT_EQ(w->grc()->legendstringlist, (QStringList{"2", "3"}));
    delete w;
}

TEST_F(PieChart, SixColumnsAreRefused) {
    for (int c = 4; c <= 9; ++c) column(c, "c", {"1"});
    select(4, 9, 1);
    auto* w = open<TpiechartForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Max 5 columns"});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->grc(), nullptr);
    delete w;
}

// A slice is a share of a positive total. Negative values only (anomalies,
// deficits) leave nothing to draw: the window says so and stays shut,
// where it opened blank. Mixed with positive ones, a negative value is
// left out with a word, where its sector ran backwards over its
// neighbours': the slices shown make one full turn, none over another.
TEST_F(PieChart, NegativeValuesHaveNoSlice) {
    column(4, "a", {"-3", "-1", "-2"});
    select(4, 4, 3);
    auto* w = open<TpiechartForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Nothing to draw: no value is above zero, and a pie shows shares of a positive total"});
    EXPECT_FALSE(w->isVisible());
    delete w;

    dialogs().clear();
    column(4, "a", {"3", "-1", "1"});
    select(4, 4, 3);
    w = open<TpiechartForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Negative values are left out: a pie shows shares of a positive total"});
    ASSERT_TRUE(w->isVisible());
    const auto s = slices(*w->grc());
    ASSERT_EQ(s.size(), 2u);
    // 3 of 4 from the top clockwise, then 1 of 4.
    EXPECT_DOUBLE_EQ(s[0].a2 - s[0].a1, 270);
    EXPECT_DOUBLE_EQ(s[1].a2 - s[1].a1, 90);
    EXPECT_DOUBLE_EQ(s[1].a2, s[0].a1);
    delete w;
}

TEST_F(PieChart, MoreSlicesThanAPieCanShowAreRefusedAtOnce) {
    // A thousand slices are drawn; one more would be thinner than a pixel
    // at the rim, and two hundred thousand held the window for a minute.
    for (const int rows : {1000, 1001}) {
        sheet().setRowCount(rows + 3);
        dialogs().clear();
        std::vector<std::string> v(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) v[static_cast<std::size_t>(i)] = std::to_string(1 + i % 7);
        column(4, "a", v);
        select(4, 4, rows);
        auto* w = open<TpiechartForm>();
        w->execute();
        if (rows == 1000) {
            EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
            ASSERT_NE(w->grc(), nullptr);
            EXPECT_EQ(std::count_if(w->grc()->grobjects.begin(), w->grc()->grobjects.end(),
                                    [](const grobject& o) { return o.otyp == otype::Sector; }),
                      1000);
        } else {
            EXPECT_EQ(dialogs().texts(), QStringList{"1001 pie slices cannot be drawn; select at most 1000 rows"});
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->grc(), nullptr);
        }
        delete w;
    }
}

TEST_F(StackedChart, MoreCellsThanBarsCanShowAreRefusedAtOnce) {
    // 5,000 rows of four values stack; one row more is refused before a
    // bar is made.
    for (const int rows : {5000, 5001}) {
        sheet().setRowCount(rows + 3);
        dialogs().clear();
        std::vector<std::string> v(static_cast<std::size_t>(rows), "3");
        for (int c = 4; c <= 7; ++c) column(c, "c", v);
        select(4, 7, rows);
        auto* w = open<TstackedchartForm>();
        w->execute();
        if (rows == 5000) {
            EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
            ASSERT_NE(w->grc(), nullptr);
            EXPECT_EQ(std::count_if(w->grc()->grobjects.begin(), w->grc()->grobjects.end(),
                                    [](const grobject& o) { return o.otyp == otype::Rec; }),
                      20000);
            // The row names ask for no box larger than the largest.
            EXPECT_LE(w->PaintBox1->minimumWidth(), largestnamebox);
        } else {
            EXPECT_EQ(dialogs().texts(), QStringList{"20004 stacked values cannot be drawn; select at most 20000 cells"});
            EXPECT_FALSE(w->isVisible());
        }
        delete w;
    }
}

TEST(Stacked, BarWidthsFollowTheSpacing) {
    const TarrayD x = TarrayD::fromValues({1, 2, 5, 6});
    EXPECT_DOUBLE_EQ(stackedbarwidth(x, 1, true), 0.6);
    EXPECT_DOUBLE_EQ(stackedbarwidth(x, 2, true), 0.6 * 4 / 2);
    EXPECT_DOUBLE_EQ(stackedbarwidth(x, 3, true), 0.6 * 4 / 2);
    EXPECT_DOUBLE_EQ(stackedbarwidth(x, 4, true), 0.6);
    EXPECT_DOUBLE_EQ(stackedbarwidth(x, 2, false), 0.6);
    // A single row with x values: no neighbour to measure, the default width.
    EXPECT_DOUBLE_EQ(stackedbarwidth(TarrayD::fromValues({7}), 1, true), 0.6);
}

TEST_F(StackedChart, PercentagesMatchRPropTableAndNegativesStackDownwards) {
    // R: prop.table(matrix(c(3,1,2, 7,0,4, 1,1,1), 3, byrow = TRUE), 1) * 100
    auto* w = openshares();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->grc()->xlabelstringlist, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(w->grc()->legendstringlist, (QStringList{"p", "q", "s"}));
    w->percCheck->setChecked(true);
    const grcontext& g = *w->grc();
    const double ref[3][3] = {{50.000000000000000, 16.666666666666664, 33.333333333333329},
                              {63.636363636363633, 0.000000000000000, 36.363636363636367},
                              {33.333333333333329, 33.333333333333329, 33.333333333333329}};
    const auto recs = objects(g, otype::Rec);
    ASSERT_EQ(recs.size(), 9u);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            const grobject& o = *recs[static_cast<std::size_t>(3 * r + k)];
            EXPECT_NEAR(o.y2 - o.y1, ref[r][k], 1e-12) << r << k;
            EXPECT_DOUBLE_EQ(o.x2 - o.x1, 0.6);
            EXPECT_EQ(o.Color, g.legendcolors[k + 1]);
        }
    // The percentage axis ends at 100 and shows it: its ticks are 0, 10,
    // ..., 100, and the strip beyond 100 carries none.
    {
        grcontext& drawn = *w->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(drawn));
        QStringList ticks;
        for (const grtextbox& t : drawn.drawntexts)
            if (t.role == grtextrole::Axis) ticks << t.text;
        for (int v = 0; v <= 100; v += 10) EXPECT_EQ(ticks.count(QString::number(v)), 1) << v;
    }

    // Negative values stack below the current base.
    column(5, "q", {"-2", "0", "1"});
    w->percCheck->setChecked(false);
    w->execute();
    const auto neg = objects(*w->grc(), otype::Rec);
    EXPECT_EQ(neg[1]->y1, 3);
    EXPECT_EQ(neg[1]->y2, 1);
    EXPECT_EQ(neg[2]->y1, 1);
    EXPECT_EQ(neg[2]->y2, 3);
    delete w;
}

TEST_F(StackedChart, AreasXValuesAndTheSingleSeriesTitle) {
    column(4, "x", {"1", "2", "5", "6"});
    column(5, "u", {"1", "?", "3", "1"});
    column(6, "v", {"2", "2", "2", "2"});
    select(4, 6, 4);
    auto* w = open<TstackedchartForm>();
    w->execute();
    w->xvaluesCheck->setChecked(true);
    auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 7u);                        // the missing cell adds nothing
    EXPECT_DOUBLE_EQ(recs[2]->x2 - recs[2]->x1, 1.2);  // row 2: 0.3 of 5 - 1
    EXPECT_DOUBLE_EQ(recs[2]->y1, 0);                  // v of row 2 starts at 0
    EXPECT_FALSE(w->grc()->xlabels);

    w->typeComboBox->setCurrentIndex(1);
    const auto polys = objects(*w->grc(), otype::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    const grobject& top = *polys[1];
    ASSERT_EQ(top.pointcount(), 9u);
    // (x_r, c[r][1]) for r = 1..4, then (x_r, c[r][2]) backwards, then the first again.
    EXPECT_EQ(*top.pointlistx, (std::vector<double>{1, 2, 5, 6, 6, 5, 2, 1, 1}));
    EXPECT_EQ(*top.pointlisty, (std::vector<double>{1, 0, 3, 1, 3, 5, 2, 3, 1}));
    EXPECT_EQ(top.fillColor, top.Color);
    EXPECT_EQ(top.tag, 0);

    // Two columns with x values: one series, no legend, its name as title.
    select(4, 5, 4);
    w->execute();
    EXPECT_FALSE(w->grc()->legend);
    EXPECT_EQ(w->grc()->title, "u");
    // One column with x values: the graph is emptied.
    select(4, 4, 4);
    w->execute();
    EXPECT_TRUE(w->grc()->grobjects.empty());
    delete w;
}

// Percentages of the rows' totals: stacks that reach 100 ended on the
// frame, which was set at 100.01, and those that pass it (a row mixing
// signs: 5, -3 and 2 are 125, -75 and 50 % of their total 4) were cut
// there. Stacks that end at 100 now keep a strip of room beyond them,
// and stacks that pass 100 a range that shows them whole, upright and
// flipped, bars and areas.
TEST_F(StackedChart, PercentageStacksEndClearOfTheFrameAndWhole) {
    auto* w = openshares();
    w->percCheck->setChecked(true);
    for (const char* q : {"1", "-3"}) {
        column(4, "p", {"3", "7", q[0] == '-' ? "5" : "1"});
        column(5, "q", {"1", "0", q});
        w->execute();
        const double reach = q[0] == '-' ? 125 : 100;
        for (const int type : {0, 1})
            for (const bool flip : {false, true}) {
                SCOPED_TRACE(std::string("q ") + q + (type ? ", areas" : ", bars") + (flip ? ", flipped" : ""));
                w->typeComboBox->setCurrentIndex(type);
                w->flipCheck->setChecked(flip);
                grcontext& g = *w->grc();
                EXPECT_GT(flip ? g.xscaleend : g.yscaleend, reach);
                if (type == 0) {
                    expectbarsclearofframe(g, flip, true);
                } else {
                    // The area's top edge at its highest stands 3 pixels
                    // or more inside the frame.
                    ASSERT_TRUE(renderrecorded(g));
                    const double end = flip ? g.xscaleend : g.yscaleend, start = flip ? g.xscalestart : g.yscalestart;
                    const double pixels = flip ? g.width : g.height;
                    EXPECT_GE((end - reach) / (end - start) * pixels, 3);
                }
            }
    }
    delete w;
}

// The tallest stack, 19.99, ends just below the 20 a rounded range ends at:
// it was drawn on the frame's top, where the two merge. The values' axis
// keeps room beyond it now, and beyond the deepest stack below 0, upright
// and flipped, while stacks of values of one sign go on standing on 0 at
// the frame's foot.
TEST_F(StackedChart, TheTallestStackStandsClearOfTheFrame) {
    column(4, "p", {"9.99", "5", "-9.99"});
    column(5, "q", {"10", "5", "0"});
    rownames({"A", "B", "C"});
    auto* w = open<TstackedchartForm>();
    for (const int rows : {2, 3}) {
        select(4, 5, rows);
        w->execute();
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(std::to_string(rows) + " rows" + (flip ? ", flipped" : ""));
            w->flipCheck->setChecked(flip);
            expectbarsclearofframe(*w->grc(), flip, rows == 2);
        }
    }
    delete w;
}
