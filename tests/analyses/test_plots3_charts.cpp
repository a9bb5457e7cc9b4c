// The radar chart, polar plot and vector plot windows, driven headless:
// refusals, and the edge cases of their drawing as tables, checked by the
// objects their graphs hold.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "graph/grmapping.h"
#include "plots/polarplotUnit.h"
#include "graph/grlegend.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtextfit.h"
#include "plots/radarUnit.h"
#include "plots/vectorUnit.h"
#include "plots3support.h"
#include "plotsfixture.h"
#include "support/figurecheck.h"
#include "support/figureexport.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

using Radar = PlotFixture;
using Polar = PlotFixture;
using Vector = PlotFixture;

std::vector<std::pair<double, double>> vertices(const grobject& o) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t k = 0; k < o.pointcount(); ++k) out.push_back({(*o.pointlistx)[k], (*o.pointlisty)[k]});
    return out;
}

// The symbol objects (the sixteen point kinds) of a graph.
int symbols(const grcontext& g) {
    int n = 0;
    for (const grobject& o : g.grobjects)
        if ((o.otyp >= otype::Dot && o.otyp <= otype::Oval) || (o.otyp >= otype::Filledtri && o.otyp <= otype::Filldiamond))
            ++n;
    return n;
}

// The texts set outward of their points (a radar's spoke names, a polar
// plot's angles), and the other centred texts (a radar's ring values).
QStringList outwardtexts(const grcontext& g, bool outward = true) {
    QStringList out;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::TxtCenter && (o.pin != 0) == outward) out << o.text;
    return out;
}
QStringList ringvalues(const grcontext& g) { return outwardtexts(g, false); }

// How many of the texts set outward drew their text in the last render,
// whole or shortened.
std::size_t drawnoutwardtexts(const grcontext& g) {
    std::set<int> drawn;
    for (const grtextbox& t : g.drawntexts) {
        if (t.source < 0) continue;
        const grobject& o = g.grobjects[static_cast<std::size_t>(t.source)];
        if (o.otyp == otype::TxtCenter && o.pin != 0) drawn.insert(t.source);
    }
    return drawn.size();
}

// The foot of a chart's legend, in pixels of its last render.
double legendfoot(const grcontext& g) {
    double foot = 0;
    for (const QRectF& b : legendboxes(g, QFontMetricsF(grfont(g), g.bitmap))) foot = std::max(foot, b.bottom());
    return foot;
}

// A line object (a radar's spoke) in pixels: its length and its top.
std::pair<double, double> linepixels(const grcontext& g, const grobject& o) {
    double x0 = o.x1, y0 = o.y1, x1 = o.x2, y1 = o.y2;
    topixel(g, x0, y0);
    topixel(g, x1, y1);
    return {std::hypot(x1 - x0, y1 - y0), std::min(y0, y1)};
}

}  // namespace

TEST_F(Radar, RefusesTwoColumns) {
    column(4, "a", {"1", "2"});
    column(5, "b", {"1", "2"});
    select(4, 5, 2);
    auto* w = open<TradarForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Either one, or at least three, columns must be given"});
    EXPECT_FALSE(w->isVisible());
}

// Rows whose name cells are empty are keyed by their row numbers, as the
// sheet's row header shows them (rows 2 and 4 of a selection from row 2):
// the legend showed swatches without a name.
TEST_F(Radar, UnnamedRowsAreKeyedByTheirNumbers) {
    for (int c = 4; c <= 6; ++c) column(c, "c", {"9", "1", "2", "3"});
    rownames({"first", "", "Core B", ""});
    sheet().selectRange(4, 4, 6, 6);
    auto* w = open<TradarForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->legendstringlist, (QStringList{"2", "Core B", "4"}));
    delete w;
}

TEST_F(Radar, MorePolygonsOrSpokesThanCanBeToldApartAreRefusedAtOnce) {
    // A thousand rows draw; one more is refused before a polygon or spoke
    // is made, as polygons of three columns or as spokes of one.
    for (const int rows : {1000, 1001}) {
        sheet().setRowCount(rows + 3);
        std::vector<std::string> v(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) v[static_cast<std::size_t>(i)] = std::to_string(1 + i % 9);
        for (int c = 4; c <= 6; ++c) column(c, "c", v);
        for (const int last : {6, 4}) {
            dialogs().clear();
            select(4, last, rows);
            auto* w = open<TradarForm>();
            w->execute();
            if (rows == 1000) {
                EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
                EXPECT_NE(w->grc(), nullptr);
            } else {
                EXPECT_EQ(dialogs().texts(),
                          QStringList{QString("1001 %1 cannot be drawn; select at most 1000 rows").arg(last == 6 ? "polygons" : "spokes")});
                EXPECT_FALSE(w->isVisible());
            }
            delete w;
        }
    }
}

TEST_F(Radar, OneColumnGivesOneSeriesWithASpokePerRow) {
    column(4, "v", {"1", "2", "", "4", "5", "6"});
    rownames({"r1", "r2", "r3", "r4", "r5", "r6"});
    select(4, 4, 6);
    auto* w = open<TradarForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const grcontext& g = *w->grc();
    EXPECT_FALSE(g.legend);
    EXPECT_FALSE(g.axes);
    EXPECT_TRUE(g.filledpoly);
    const auto polys = objects(g, otype::Polygon);
    ASSERT_EQ(polys.size(), 1u);
    const auto v = vertices(*polys[0]);
    ASSERT_EQ(v.size(), 6u);
    // Vertex j at the row's value along angle (j-1) * 60 degrees; the empty
    // cell at the centre.
    EXPECT_NEAR(v[1].first, 2 * std::cos(M_PI / 3), 1e-12);
    EXPECT_NEAR(v[1].second, 2 * std::sin(M_PI / 3), 1e-12);
    EXPECT_EQ(v[2], std::make_pair(0.0, 0.0));
    // Spokes labelled with the row names, each set outward of its spoke's
    // end along the spoke.
    EXPECT_EQ(outwardtexts(g), (QStringList{"r1", "r2", "r3", "r4", "r5", "r6"}));
    for (const grobject& o : g.grobjects) {
        if (o.otyp != otype::TxtCenter || o.pin == 0) continue;
        EXPECT_NEAR(std::hypot(o.x1, o.y1), 1.2 * 6, 1e-9) << o.text.toStdString();
    }
    // World range from the largest value 6: the spokes reach 1.2 x 6, and
    // the range holds their names whole beyond them.
    EXPECT_GT(g.xscaleend, 1.2 * 6);
    EXPECT_LE(g.yscalestart, -1.2 * 6);
    const QStringList drawn = stelk::test::drawntexts(g);
    for (const char* name : {"r1", "r2", "r3", "r4", "r5", "r6"}) EXPECT_TRUE(drawn.contains(name)) << name;
    // At a small size too no name reaches inside the circle through the
    // spokes' ends, where the outer ring runs.
    w->resize(300, 260);
    grcontext& small = *w->grc();
    ASSERT_TRUE(renderrecorded(small));
    double cx = 0, cy = 0, ex = 1.2 * 6, ey = 0;
    topixel(small, cx, cy);
    topixel(small, ex, ey);
    const double spoke = std::hypot(ex - cx, ey - cy);
    int names = 0;
    for (const grtextbox& t : small.drawntexts) {
        if (!QStringList({"r1", "r2", "r3", "r4", "r5", "r6"}).contains(t.text)) continue;
        ++names;
        const double nx = std::clamp(cx, t.box.left(), t.box.right()), ny = std::clamp(cy, t.box.top(), t.box.bottom());
        EXPECT_GT(std::hypot(nx - cx, ny - cy), spoke + 1) << t.text.toStdString();
    }
    EXPECT_EQ(names, 6);
}

TEST_F(Radar, RowsArePolygonsAndTheGridSkipsZero) {
    column(4, "a", {"10", "2"});
    column(5, "b", {"4", "6"});
    column(6, "c", {"8", "1"});
    rownames({"x", "y"});
    select(4, 6, 2);
    auto* w = open<TradarForm>();
    w->execute();
    const grcontext* g = w->grc();
    EXPECT_TRUE(g->legend);
    EXPECT_EQ(g->legendstringlist, (QStringList{"x", "y"}));
    EXPECT_EQ(count(*g, otype::Polygon), 2);
    // Ticks of niceticks(0, 10, 5): 0 (skipped), 2.5, 5, 7.5, 10 while below
    // 11.5; each ring three segments.
    EXPECT_EQ(ringvalues(*g), (QStringList{"2.5", "5", "7.5", "10"}));
    EXPECT_EQ(count(*g, otype::Line), 3 + 4 * 3);
    // Each value the render draws stands clear of the polygons' outlines,
    // the spokes and the rings, at the window's size and at a small one; a
    // value with no clear place is counted in the note.
    auto clearofdata = [w](QSize size) {
        resizewindow(w, size);
        grcontext& c = *w->grc();
        ASSERT_TRUE(renderrecorded(c));
        for (const figurefault& f : figurefaults(c))
            EXPECT_TRUE(f.rule != 2 && f.rule != 4 && f.rule != 11) << size.width() << ": rule " << f.rule << ": " << f.what;
    };
    const QSize own = w->size();
    clearofdata(own);
    clearofdata(own * 0.6);
    resizewindow(w, own);
    w->densityFinebutton->setChecked(true);
    // niceticks(0, 10, 9) steps by 1.5: 1.5, 3, .., 10.5.
    EXPECT_EQ(ringvalues(*w->grc()).size(), 7);
    EXPECT_EQ(ringvalues(*w->grc()).back(), "10.5");
    clearofdata(own);
    clearofdata(own * 0.6);
    resizewindow(w, own);
    w->typePolarbutton->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Ellipse), 7);
    EXPECT_EQ(count(*w->grc(), otype::Line), 3);
    w->typeNonebutton->setChecked(true);
    EXPECT_TRUE(ringvalues(*w->grc()).isEmpty());
    w->pointsCheck->setChecked(true);
    EXPECT_EQ(symbols(*w->grc()), 6);
}

// Values below zero (temperatures, isotope ratios): the centre stands for
// the lowest value, each vertex lies as far out as its value stands above
// it, inside the outer ring, and the rings read the values themselves.
TEST_F(Radar, NegativeValuesStandInsideTheRingsMeasuredFromTheLowest) {
    struct negcase {
        const char* what;
        std::vector<std::string> a, b, c;
        double low;                       // the value at the centre
        std::vector<QString> rings;       // niceticks over [low, highest], past the centre
    };
    const std::vector<negcase> cases = {
        // niceticks(-10, 0, 5) steps by 2.5 from -10.
        {"all negative", {"-10", "-2"}, {"-4", "-6"}, {"-8", "-1"}, -10, {"-7.5", "-5", "-2.5", "0"}},
        // niceticks(-4, 6, 5) steps by 2.5 from -5.
        {"either side of zero", {"6", "-4"}, {"2", "0"}, {"-1", "3"}, -4, {"-2.5", "0", "2.5", "5"}},
    };
    for (const negcase& k : cases) {
        SCOPED_TRACE(k.what);
        column(4, "a", k.a);
        column(5, "b", k.b);
        column(6, "c", k.c);
        rownames({"x", "y"});
        select(4, 6, 2);
        auto* w = open<TradarForm>();
        w->execute();
        const grcontext& g = *w->grc();
        QStringList rings = ringvalues(g);
        EXPECT_EQ(rings.mid(0, static_cast<qsizetype>(k.rings.size())), QStringList(k.rings.begin(), k.rings.end()));
        int row = 0;
        for (const grobject& o : g.grobjects) {
            if (o.otyp != otype::Polygon) continue;
            const std::vector<std::string>* columns[] = {&k.a, &k.b, &k.c};
            const auto v = vertices(o);
            ASSERT_EQ(v.size(), 3u);
            for (std::size_t j = 0; j < 3; ++j) {
                const double value = std::stod((*columns[j])[static_cast<std::size_t>(row)]);
                EXPECT_NEAR(std::hypot(v[j].first, v[j].second), value - k.low, 1e-9) << "row " << row << " spoke " << j;
                EXPECT_TRUE(g.xscalestart < v[j].first && v[j].first < g.xscaleend && g.yscalestart < v[j].second && v[j].second < g.yscaleend);
            }
            ++row;
        }
        EXPECT_EQ(row, 2);
        w->close();
    }
}

TEST_F(Radar, SeriesAreToldApartAndTheLegendShowsTheirColours) {
    column(4, "a", {"10", "10"});
    column(5, "b", {"2", "1"});
    column(6, "c", {"2", "1"});
    rownames({"x", "y"});
    select(4, 6, 2);
    // Rows without colours of their own: the series take distinct colours,
    // and each legend entry the colour its polygon is drawn in.
    auto* w = open<TradarForm>();
    w->execute();
    const auto polys = objects(*w->grc(), otype::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_NE(polys[0]->Color, polys[1]->Color);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(w->grc()->legendcolors[i + 1], polys[i]->Color) << i;
    // The ring value 10 does not stand beside the vertices at 10 on the
    // first spoke, where the polygons' edges meet, but where the rings are
    // free of them.
    const auto rings = objects(*w->grc(), otype::TxtCenter);
    const auto ten = std::find_if(rings.begin(), rings.end(), [](const grobject* t) { return t->text == "10"; });
    ASSERT_NE(ten, rings.end());
    EXPECT_GT(std::hypot((*ten)->x1 - 10, (*ten)->y1), 10.0 / 8);
    delete w;

    // Rows the user coloured keep their colours.
    rowcolours({"Red", "Blue"});
    w = open<TradarForm>();
    w->execute();
    const auto coloured = objects(*w->grc(), otype::Polygon);
    EXPECT_EQ(coloured[0]->Color, 0xFFFF0000u);
    EXPECT_EQ(coloured[1]->Color, 0xFF0000FFu);
    EXPECT_EQ(w->grc()->legendcolors[2], 0xFF0000FFu);
    delete w;
}

// Ten rows of long names made as small as the window goes: the legend
// stacks its names and the chart keeps its room under it, the box keeping
// a least size and its place scrolling, rather than the chart shrink to a
// few pixels under the legend; at the window's own size the box asks for
// no more than it has.
TEST_F(Radar, AChartUnderALongLegendKeepsItsRoomInASmallWindow) {
    const QStringList names = {"Neogloboquadrina pachyderma", "Neogloboquadrina incompta", "Neogloboquadrina dutertrei",
                               "Globigerinoides ruber", "Globigerinoides sacculifer", "Globigerinoides conglobatus",
                               "Globorotalia truncatulinoides", "Globorotalia inflata", "Globigerina bulloides", "Orbulina universa"};
    std::vector<std::string> rows;
    for (const QString& n : names) rows.push_back(n.toStdString());
    column(4, "Core 1", {"10", "20", "5", "40", "7", "12", "30", "22", "18", "9"});
    column(5, "Core 2", {"30", "10", "25", "4", "17", "22", "3", "12", "28", "19"});
    column(6, "Core 3", {"5", "15", "35", "24", "27", "2", "13", "32", "8", "11"});
    rownames(rows);
    select(4, 6, 10);
    auto* w = open<TradarForm>();
    w->execute();
    const QSize own = w->size();
    resizewindow(w, own);
    EXPECT_LE(w->PaintBox1->minimumHeight(), w->PaintBox1->height());
    resizewindow(w, own * 0.6);
    grcontext& g = *w->grc();
    ASSERT_TRUE(renderrecorded(g));
    const std::vector<QRectF> legend = legendboxes(g, QFontMetricsF(grfont(g), g.bitmap));
    ASSERT_EQ(legend.size(), 10u);
    double foot = 0;
    for (const QRectF& b : legend) foot = std::max(foot, b.bottom());
    // The spokes span at least 120 pixels below the legend.
    const auto spokes = objects(g, otype::Line);
    ASSERT_FALSE(spokes.empty());
    double x0 = spokes[0]->x1, y0 = spokes[0]->y1, x1 = spokes[0]->x2, y1 = spokes[0]->y2;
    topixel(g, x0, y0);
    topixel(g, x1, y1);
    EXPECT_GE(std::hypot(x1 - x0, y1 - y0) * 2, 120.0);
    EXPECT_GT(std::min(y0, y1), foot);
    for (const figurefault& f : figurefaults(g)) EXPECT_NE(f.rule, 7) << f.what;
    delete w;
}

// Forty taxa of long names over five cores: at the window's own size, made
// larger and made small, the legend names every taxon whole, and the chart
// keeps its room under it (spokes of 60 pixels at least, below the
// legend's foot); where the box cannot hold both, it keeps its least size
// and its place scrolls.
TEST_F(Radar, ALegendOfFortyTaxaNamesEveryOneWholeAndLeavesTheChartItsRoom) {
    const QStringList genera = {"Neogloboquadrina", "Globigerinoides", "Globorotalia", "Globigerina", "Orbulina",
                                "Pulleniatina", "Sphaeroidinella", "Hastigerina"};
    const QStringList species = {"pachyderma", "incompta", "dutertrei", "ruber", "sacculifer"};
    std::vector<std::string> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back((genera[i % 8] + " " + species[i / 8]).toStdString());
    for (int j = 0; j < 5; ++j) {
        std::vector<std::string> cells;
        for (int i = 0; i < 40; ++i) cells.push_back(std::to_string(1 + (i * (7 + 3 * j) + 11 * j) % 37));
        column(4 + j, "Core " + std::to_string(j + 1), cells);
    }
    rownames(rows);
    select(4, 8, 40);
    auto* w = open<TradarForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const QSize own = w->size();
    for (const QSize size : {own, own * 1.3, QSize(500, 380)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        resizewindow(w, size);
        grcontext& g = *w->grc();
        ASSERT_TRUE(renderrecorded(g));
        const QStringList drawn = drawntexts(g);
        for (const std::string& name : rows) EXPECT_TRUE(drawn.contains(QString::fromStdString(name))) << name;
        ASSERT_EQ(legendboxes(g, QFontMetricsF(grfont(g), g.bitmap)).size(), 40u);
        const auto spokes = objects(g, otype::Line);
        ASSERT_GE(spokes.size(), 5u);
        for (std::size_t k = 0; k < 5; ++k) {
            const auto [length, top] = linepixels(g, *spokes[k]);
            EXPECT_GE(length, 60.0);
            EXPECT_GT(top, legendfoot(g));
        }
        EXPECT_TRUE(figureclear(g));
    }
    delete w;
}

// Eight or ten rows of six variables, rows without colours of their own:
// each polygon is outlined in its own colour, with a dash of its own where a
// colour comes round again, and none is filled, as overlapping translucent
// fills would merge into one mass; three rows keep their light fills. The
// exported SVG and PDF show every dash and fill the screen does.
TEST_F(Radar, ManyOverlappingSeriesStayApartOnScreenAndInTheFiles) {
    for (const int rows : {3, 8, 10}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        wipesheet(sheet());
        std::vector<std::string> names;
        for (int i = 0; i < rows; ++i) names.push_back("site " + std::to_string(i + 1));
        for (int j = 0; j < 6; ++j) {
            std::vector<std::string> v;
            for (int i = 0; i < rows; ++i) v.push_back(std::to_string(20 + (i * 7 + j * 13) % 17));
            column(4 + j, "v" + std::to_string(j + 1), v);
        }
        rownames(names);
        select(4, 9, rows);
        auto* w = open<TradarForm>();
        w->execute();
        grcontext& g = *w->grc();
        const auto polys = objects(g, otype::Polygon);
        ASSERT_EQ(polys.size(), static_cast<std::size_t>(rows));
        for (std::size_t i = 0; i < polys.size(); ++i) {
            EXPECT_FALSE(polys[i]->nostroke) << i;
            EXPECT_EQ(polys[i]->force_nofill, rows > 3) << i;
            for (std::size_t j = i + 1; j < polys.size(); ++j)
                EXPECT_TRUE(polys[i]->Color != polys[j]->Color || polys[i]->style != polys[j]->style) << i << " " << j;
        }
        std::vector<figurefault> paint;
        for (const figurefault& f : allfigurefaults(g, figureneeds{}))
            if (f.rule == exportlookrule || f.rule == 12) paint.push_back(f);
        EXPECT_EQ(listfaults(paint), "");
        delete w;
    }
}

// Spokes of long names under a legend of twelve rows, the chart held by
// its width: at the window's own size and made small, every spoke name
// and legend entry is drawn, whole or shortened to a name that still
// tells it (the box keeping a least size and its place scrolling), and the
// chart with its legend stands centred in the box.
TEST_F(Radar, LongSpokeNamesStayWholeAndTheChartStandsCentred) {
    const std::vector<std::string> spokes = {"Total organic carbon (%)", "Biogenic silica (wt %)", "Calcium carbonate (wt %)",
                                             "Magnetic susceptibility", "Dry bulk density (g/cc)"};
    std::vector<std::string> rows;
    for (int i = 1; i <= 12; ++i) rows.push_back("Core " + std::to_string(i));
    for (std::size_t j = 0; j < spokes.size(); ++j) {
        std::vector<std::string> v;
        for (int i = 0; i < 12; ++i) v.push_back(std::to_string(5 + (i * 7 + static_cast<int>(j) * 11) % 23));
        column(4 + static_cast<int>(j), spokes[j], v);
    }
    rownames(rows);
    select(4, 8, 12);
    auto* w = open<TradarForm>();
    w->execute();
    const QSize own = w->size();
    for (const double part : {1.0, 0.6}) {
        SCOPED_TRACE(part);
        resizewindow(w, own * part);
        grcontext& g = *w->grc();
        ASSERT_TRUE(renderrecorded(g));
        for (const figurefault& f : figurefaults(g))
            EXPECT_TRUE(f.rule != 4 && f.rule != 5 && f.rule != 7 && f.rule != 9) << "rule " << f.rule << ": " << f.what;
    }
    delete w;
}

// Fifty spokes named by minerals and their fractions (6 to 20 characters):
// three rows of fifty columns (a polygon each, under a legend) and one
// column of fifty rows (one polygon, no legend). Near the upright spokes
// the names stand side by side, each reaching across to its neighbours'
// places; at the window's own size and made small, every spoke name is
// still drawn, clear of the others, the box keeping the size that holds
// them and its place scrolling.
TEST_F(Radar, FiftySpokesNameEverySpokeAtTheOwnSizeAndMadeSmall) {
    const std::vector<std::string> minerals = {"Quartz", "Calcite", "Dolomite", "Illite", "Kaolinite",
                                               "Smectite", "Chlorite", "Plagioclase", "K-feldspar", "Pyrite"};
    const std::vector<std::string> fractions = {"", " (clay)", " (silt)", " (sand)", " (gravel)"};
    std::vector<std::string> names;
    for (int j = 0; j < 50; ++j) names.push_back(minerals[j % 10] + fractions[j / 10]);
    auto value = [](int i, int j) { return std::to_string(3 + (i * 13 + j * 7) % 29); };
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "3 rows of 50 columns" : "1 column of 50 rows");
        sheet().setSize(std::max(sheet().colCount(), 60), std::max(sheet().rowCount(), 60));
        wipesheet(sheet(), 60, 60);
        if (wide) {
            for (int j = 0; j < 50; ++j) column(4 + j, names[j], {value(0, j), value(1, j), value(2, j)});
            rownames({"Core A", "Core B", "Core C"});
            select(4, 53, 3);
        } else {
            std::vector<std::string> cells;
            for (int j = 0; j < 50; ++j) cells.push_back(value(0, j));
            column(4, "Core A", cells);
            rownames(names);
            select(4, 4, 50);
        }
        auto* w = open<TradarForm>();
        w->execute();
        const QSize own = w->size();
        for (const QSize size : {own, own * 0.6}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            resizewindow(w, size);
            grcontext& g = *w->grc();
            ASSERT_TRUE(renderrecorded(g));
            ASSERT_EQ(outwardtexts(g).size(), 50);
            EXPECT_EQ(drawnoutwardtexts(g), 50u);
            for (const figurefault& f : figurefaults(g))
                EXPECT_TRUE(f.rule != 1 && f.rule != 4 && f.rule != 5 && f.rule != 9) << "rule " << f.rule << ": " << f.what;
            // A box larger than its place scrolls from the rings' middle.
            QScrollArea* place = nullptr;
            for (QWidget* p = w->PaintBox1->parentWidget(); p && !place; p = p->parentWidget())
                place = qobject_cast<QScrollArea*>(p);
            ASSERT_NE(place, nullptr);
            int scrolling = 0;
            for (QScrollBar* bar : {place->horizontalScrollBar(), place->verticalScrollBar()})
                if (bar->maximum() > bar->minimum()) {
                    ++scrolling;
                    EXPECT_NEAR(bar->value(), (bar->minimum() + bar->maximum()) / 2, 1);
                }
            if (size != own) {
                EXPECT_GT(scrolling, 0);
            }
        }
        delete w;
    }
}

// Twenty taxa over five samples (tests/data/taxa.csv): the polygons crowd
// the centre, where the inner rings have no room for their values. Made
// larger and smaller than its own size, the chart shows every k-th ring's
// value, as an axis shows every k-th tick label, and no note counts the
// others as labels left out.
TEST_F(Radar, RingValuesNearACrowdedCentreAreThinnedAsTicksAre) {
    const std::vector<std::string> samples = {"Sample 1", "Sample 2", "Sample 3", "Sample 4", "Sample 5"};
    ASSERT_EQ(fixture("taxa", samples).size(), 20u);
    select(4, 8, 20);
    auto* w = open<TradarForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const QSize own = w->size();
    for (const QSize size : {own, own * 1.3, QSize(430, 340)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        resizewindow(w, size);
        grcontext& g = *w->grc();
        ASSERT_TRUE(renderrecorded(g));
        const QStringList drawn = drawntexts(g);
        for (const QString& t : drawn) EXPECT_FALSE(t.contains(QStringLiteral("not shown"))) << t.toStdString();
        const QStringList values = ringvalues(g);
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](const QString& v) { return drawn.contains(v); }));
        for (const figurefault& f : figurefaults(g)) EXPECT_NE(f.rule, 4) << f.what;
    }
    delete w;
}

TEST_F(Radar, NoPositiveValueKeepsAUnitRange) {
    for (const char* value : {"-3", "0", ""}) {
        wipesheet(sheet());
        column(4, "a", {value, "-1"});
        column(5, "b", {"-2", value});
        column(6, "c", {"-1", "-1"});
        select(4, 6, 2);
        auto* w = open<TradarForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible()) << value;
        EXPECT_GT(w->grc()->xscaleend, 1.2) << value;
        EXPECT_LE(w->grc()->yscalestart, -1.2) << value;
        delete w;
    }
}

TEST_F(Polar, Refusals) {
    struct {
        std::vector<std::vector<std::string>> columns;
        const char* message;
    } cases[] = {
        {{{"0", "90"}, {"1", "2"}, {"45", "45"}}, "Even number of columns required"},
        {{{"0", "90", "180"}, {"1", "2"}}, "Unequal number of points in x/y columns"},
    };
    for (const auto& c : cases) {
        wipesheet(sheet());
        dialogs().clear();
        for (std::size_t j = 0; j < c.columns.size(); ++j) column(4 + static_cast<int>(j), "c", c.columns[j]);
        select(4, 3 + static_cast<int>(c.columns.size()), 3);
        auto* w = open<TpolarplotForm>();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
    wipesheet(sheet());
    dialogs().clear();
    groupcolumn(4, "g", {"x", "y"});
    select(4, 4, 2);
    auto* w = open<TpolarplotForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"No data selected"});
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Polar, ConventionsNegativeRadiiAndTheGrid) {
    column(4, "angle", {"0", "90", "45"});
    column(5, "r", {"2", "1", "-4"});
    rownames({"a", "b", "c"});
    select(4, 5, 3);
    auto* w = open<TpolarplotForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    auto dots = [&] { return objects(*w->grc(), otype::Dot); };
    ASSERT_EQ(dots().size(), 3u);
    // Mathematical: 0 degrees to the right, 90 up; a negative radius on the
    // opposite side. The grid extent takes |r| = 4.
    EXPECT_NEAR(dots()[0]->x1, 2, 1e-12);
    EXPECT_NEAR(dots()[1]->y1, 1, 1e-12);
    EXPECT_NEAR(dots()[2]->x1, -4 / std::sqrt(2.0), 1e-12);
    // The range is fitted to the outer ring and widened to hold the angles'
    // names beyond it.
    EXPECT_EQ(w->grc()->autofit[1], 4);
    EXPECT_GT(w->grc()->xscaleend, 4);
    EXPECT_EQ(w->grc()->xlabeltext, "angle");
    // "Fine": twelve spokes, labels 0..330, four circles.
    EXPECT_EQ(count(*w->grc(), otype::Ellipse), 4);
    EXPECT_EQ(texts(*w->grc(), otype::TxtCenter).size(), 12);
    // Geographic: 0 up, 90 to the right.
    w->geoCheck->setChecked(true);
    EXPECT_NEAR(dots()[0]->x1, 0, 1e-12);
    EXPECT_NEAR(dots()[0]->y1, 2, 1e-12);
    EXPECT_NEAR(dots()[1]->x1, 1, 1e-12);
    // "Coarse" geographic labels: 90 right, 0 top, 270 left, 180 bottom.
    w->coarseRadio->setChecked(true);
    EXPECT_EQ(texts(*w->grc(), otype::TxtCenter), (QStringList{"90", "0", "270", "180"}));
    w->radvalsCheck->setChecked(true);
    EXPECT_EQ(texts(*w->grc(), otype::Txt).mid(3), (QStringList{"2", "4"}));
    w->noneRadio->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Ellipse), 0);
    // The plot stays about square: the box is as tall as its place beside
    // the options is wide, also when the window shrinks, but never taller
    // than its place (a circle sized to the width lost its lower rim and
    // "270" in a wide window).
    for (const QSize size : {QSize(560, 420), QSize(340, 300), QSize(900, 440)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        const QWidget* place = w->PaintBox1->parentWidget();
        EXPECT_EQ(w->PaintBox1->height(), std::min(place->width(), place->height())) << size.width();
        EXPECT_TRUE(place->rect().contains(w->PaintBox1->geometry())) << size.width();
        EXPECT_LT(place->width(), w->width() - 100) << size.width();
    }
}

// Wind speeds up to 15.72 m/s: the rings stand at round speeds (4, 8, 12,
// 16; coarse: 8, 16), not at quarters of the largest speed (3.93, 7.86,
// ...), and the outer ring holds every point.
TEST_F(Polar, RingsStandAtRoundRadii) {
    column(4, "Direction", {"250", "310", "200", "275"});
    column(5, "Speed", {"3.4", "15.72", "7.1", "0.8"});
    select(4, 5, 4);
    auto* w = open<TpolarplotForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    w->radvalsCheck->setChecked(true);
    // The rows' four labels come first, the rings' values after them.
    auto ringvalues = [&] { return texts(*w->grc(), otype::Txt).mid(4); };
    EXPECT_EQ(ringvalues(), (QStringList{"4", "8", "12", "16"}));
    EXPECT_EQ(w->grc()->autofit[1], 16);
    w->coarseRadio->setChecked(true);
    EXPECT_EQ(ringvalues(), (QStringList{"8", "16"}));
    w->fineRadio->setChecked(true);
    // A round largest radius is the ring itself; one just past a round
    // radius (4.4 over 4) gets rings of 1.2 .. 4.8, not 2 .. 8 that would
    // leave the points in the inner half. Near the largest double, where
    // the round ring would be past it, the ring is the largest radius.
    const struct {
        const char* largest;
        double ring;
    } cases[] = {{"20", 20}, {"4.4", 4.8}, {"1.7e308", 1.7e308}};
    for (const auto& c : cases) {
        wipesheet(sheet());
        column(4, "Direction", {"0", "90"});
        column(5, "Speed", {"2", c.largest});
        select(4, 5, 2);
        w->execute();
        EXPECT_DOUBLE_EQ(w->grc()->autofit[1], c.ring) << c.largest;
    }
    delete w;
}

// The plot of a large table is made in the background: a point and a
// label per row where its angle and radius put them, the grid on the
// outer ring; Stop ends a new plot and the plot shown before stays.
TEST_F(Polar, LargeTableIsPlottedInTheBackground) {
    const int n = 60000;
    sheet().setSize(12, n + 10);
    column(4, "angle", {});
    column(5, "r", {});
    auto angle = [](int i) { return (i * 37) % 360; };
    auto radius = [](int i) { return 1 + (i * 53) % 97; };
    for (int i = 1; i <= n; ++i) {
        sheet().setCell(4, 2 + i, std::to_string(angle(i)));
        sheet().setCell(5, 2 + i, std::to_string(radius(i)));
    }
    select(4, 5, n);
    auto* w = open<TpolarplotForm>();
    w->execute();
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    const auto dots = objects(*w->grc(), otype::Dot);
    ASSERT_EQ(dots.size(), static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const double a = angle(i) * M_PI / 180;
        ASSERT_NEAR(dots[static_cast<std::size_t>(i - 1)]->x1, radius(i) * std::cos(a), 1e-9) << i;
        ASSERT_NEAR(dots[static_cast<std::size_t>(i - 1)]->y1, radius(i) * std::sin(a), 1e-9) << i;
    }
    EXPECT_EQ(count(*w->grc(), otype::Txt), n);  // the rows' labels, shown when ticked
    EXPECT_EQ(w->grc()->autofit[1], 100);  // the largest radius, 97, on a round ring
    EXPECT_EQ(count(*w->grc(), otype::Ellipse), 4);
    const std::size_t total = w->grc()->grobjects.size();

    // Spokes asked for, then stopped: the plot without them stays.
    w->arrowCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(idlewithin(w));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), total);
    EXPECT_TRUE(w->arrowCheck->isEnabled());
    // Made to the end, the plot with a spoke per row replaces it.
    w->geoCheck->setChecked(true);
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(w->grc()->grobjects.size(), total + static_cast<std::size_t>(n));
    delete w;
}

TEST_F(Polar, GroupingByColumnsAndZeroRadii) {
    for (int k = 0; k < 3; ++k) {
        column(4 + 2 * k, "ang" + std::to_string(k + 1), {"10", "20"});
        column(5 + 2 * k, "r", {"1", "2"});
    }
    rowsymbols({"Star", "Star"});
    select(4, 9, 2);
    auto* w = open<TpolarplotForm>();
    w->execute();
    EXPECT_FALSE(w->grc()->legend);
    EXPECT_EQ(count(*w->grc(), otype::Star), 6);  // rows keep their symbols
    w->columnCheck->setChecked(true);
    const grcontext& g = *w->grc();
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.legendstringlist, (QStringList{"ang1", "ang2", "ang3"}));
    EXPECT_EQ(count(g, otype::Dot), 2);
    EXPECT_EQ(count(g, otype::Cross), 2);
    EXPECT_EQ(count(g, otype::Square), 2);
    EXPECT_EQ(objects(g, otype::Cross)[0]->Color, g.legendcolors[2]);

    // A single pair ignores the grouping; all radii zero keep a unit range.
    wipesheet(sheet());
    column(4, "a", {"10", "20"});
    column(5, "r", {"0", "0"});
    rowsymbols({"Star", "Star"});
    select(4, 5, 2);
    w->execute();
    EXPECT_FALSE(w->grc()->legend);
    EXPECT_EQ(count(*w->grc(), otype::Star), 2);
    EXPECT_EQ(w->grc()->autofit[1], 1);
}

// Series by columns lay their hulls over one another: each hull is
// outlined in its series' colour and dash, three keep their fills and more
// go unfilled; a series that takes a colour again shows its own dash on its
// spokes and hull too, as on its line.
TEST_F(Polar, OverlappingSeriesKeepTheirColourAndDashOnHullsAndSpokes) {
    for (const int pairs : {3, 24}) {
        SCOPED_TRACE(std::to_string(pairs) + " pairs");
        sheet().setSize(60, 40);
        wipesheet(sheet(), 60, 10);
        for (int k = 0; k < pairs; ++k) {
            column(4 + 2 * k, "ang" + std::to_string(k + 1), {"10", "130", "250"});
            column(5 + 2 * k, "r" + std::to_string(k + 1),
                   {std::to_string(2 + k % 3), std::to_string(3 + k % 2), std::to_string(4 - k % 3)});
        }
        select(4, 3 + 2 * pairs, 3);
        auto* w = open<TpolarplotForm>();
        w->columnCheck->setChecked(true);
        w->convexCheck->setChecked(true);
        w->arrowCheck->setChecked(true);
        w->execute();
        const grcontext& g = *w->grc();
        const auto hulls = objects(g, otype::Polygon);
        ASSERT_EQ(hulls.size(), static_cast<std::size_t>(pairs));
        // The spokes of series k: three lines from the origin in its colour.
        std::vector<const grobject*> spokes;
        for (const grobject& o : g.grobjects)
            if (o.otyp == otype::Line && o.x1 == 0 && o.y1 == 0 && o.tag == 1) spokes.push_back(&o);
        ASSERT_EQ(spokes.size(), static_cast<std::size_t>(3 * pairs));
        bool shared = false;
        for (int i = 0; i < pairs; ++i) {
            const grobject& h = *hulls[static_cast<std::size_t>(i)];
            EXPECT_FALSE(h.nostroke) << i;
            EXPECT_EQ(h.force_nofill, pairs > 3) << i;
            EXPECT_EQ(h.Color, g.legendcolors[i + 1]) << i;
            for (int s = 0; s < 3; ++s) {
                EXPECT_EQ(spokes[static_cast<std::size_t>(3 * i + s)]->Color, h.Color) << i;
                EXPECT_EQ(spokes[static_cast<std::size_t>(3 * i + s)]->style, h.style) << i;
            }
            for (int j = i + 1; j < pairs; ++j) {
                const grobject& o = *hulls[static_cast<std::size_t>(j)];
                if (o.Color != h.Color) continue;
                shared = true;
                EXPECT_NE(o.style, h.style) << i << " " << j;
            }
        }
        // Twenty-four series run past the palette's clearly different colours.
        EXPECT_EQ(shared, pairs == 24);
        delete w;
    }
}

TEST_F(Polar, AnAngleAndARadiusPairByTheirSheetRow) {
    // The angle column starts a row lower than the radius column, which
    // ends a row earlier: both hold three entries, and each point takes the
    // angle and the radius of its own row, with that row's name.
    column(4, "angle", {"", "0", "90", "180"});
    column(5, "r", {"5", "2", "3", ""});
    rownames({"a", "b", "c", "d"});
    select(4, 5, 4);
    auto* w = open<TpolarplotForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    const auto dots = objects(*w->grc(), otype::Dot);
    ASSERT_EQ(dots.size(), 2u);  // rows b and c; a has no angle, d no radius
    EXPECT_NEAR(dots[0]->x1, 2, 1e-12);
    EXPECT_NEAR(dots[0]->y1, 0, 1e-12);
    EXPECT_NEAR(dots[1]->x1, 0, 1e-12);
    EXPECT_NEAR(dots[1]->y1, 3, 1e-12);
    EXPECT_EQ(texts(*w->grc(), otype::Txt), (QStringList{"b", "c"}));  // the row labels
    EXPECT_DOUBLE_EQ(w->grc()->autofit[1], 3.2);  // the largest radius, 3, within rings 0.8, 1.6, 2.4, 3.2
}

TEST_F(Vector, RefusesOtherThanFourOrFiveColumns) {
    for (int cols : {3, 6}) {
        wipesheet(sheet());
        dialogs().clear();
        for (int j = 0; j < cols; ++j) column(4 + j, "c", {"1", "2"});
        select(4, 3 + cols, 2);
        auto* w = open<TvectorForm>();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{"Four or five columns must be selected"});
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
}

// The range fits the arrows: positions from 0 to 1750, one arrow reaching
// a little below zero, start the axis at -100 (whole hundreds), not at a
// round -1000 far below the data; every arrow and its head show whole.
TEST_F(Vector, TheRangeStartsNearTheArrows) {
    column(4, "x", {"0", "500", "1000", "1750"});
    column(5, "y", {"0", "100", "200", "300"});
    column(6, "dx", {"-5", "10", "10", "10"});
    column(7, "dy", {"0", "0", "0", "0"});
    select(4, 7, 4);
    auto* w = open<TvectorForm>();
    w->execute();
    grcontext& g = *w->grc();
    // Hundreds round -5..1760; the longest arrow's head may take a few
    // pixels more at the right.
    EXPECT_EQ(g.xscalestart, -100);
    EXPECT_GE(g.xscaleend, 1800);
    EXPECT_LT(g.xscaleend, 1850);
    // Tens round 0..300; the heads of the arrows along y = 0 reach a few
    // pixels below it.
    EXPECT_LT(g.yscalestart, 0);
    EXPECT_GT(g.yscalestart, -30);
    EXPECT_LT(g.yscaleend, 400);
    ASSERT_TRUE(renderrecorded(g));
    for (const figurefault& f : figurefaults(g, figureneeds{true, true}))
        EXPECT_NE(f.rule, 3) << f.what;
    delete w;
}

// Stations on a grid from 0 with winds leaving it away from 0: the range
// would start on 0, and the arrows of the first row and column would
// start on the frame's line and read as part of it.
TEST_F(Vector, ArrowsOnARoundEndStandClearOfTheFrame) {
    column(4, "East", {"0", "0", "10", "20", "10"});
    column(5, "North", {"0", "20", "0", "10", "30"});
    column(6, "u", {"3", "4", "2", "3", "-4"});
    column(7, "v", {"2", "-3", "4", "-2", "-3"});
    select(4, 7, 5);
    auto* w = open<TvectorForm>();
    w->execute();
    grcontext& g = *w->grc();
    ASSERT_TRUE(renderrecorded(g));
    // The tails at 0 stand a few pixels inside the plot on both axes.
    EXPECT_GE((0 - g.xscalestart) * g.scalex, 4) << g.xscalestart;
    EXPECT_GE((0 - g.yscalestart) * g.scaley, 4) << g.yscalestart;
    for (const figurefault& f : figurefaults(g, figureneeds{true, true})) EXPECT_NE(f.rule, 3) << f.what;
    delete w;
}

TEST_F(Vector, ArrowsByComponentsOrAnglesWidthsAndScale) {
    column(4, "x", {"0", "1", "2", ""});
    column(5, "y", {"0", "1", "2", "3"});
    column(6, "c3", {"90", "3", "0", "1"});
    column(7, "c4", {"1", "-2", "1", "1"});
    column(8, "w", {"3", "", "1", "1"});
    rownames({"a", "b", "c", "d"});
    select(4, 8, 4);
    auto* w = open<TvectorForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    auto arrows = [&] { return objects(*w->grc(), otype::Arrow); };
    ASSERT_EQ(arrows().size(), 3u);  // row d lacks its x
    // Components: (1, 1) + (3, -2); widths from column 5, an empty cell the default.
    EXPECT_EQ(arrows()[1]->x2, 4);
    EXPECT_EQ(arrows()[1]->y2, -1);
    EXPECT_EQ(arrows()[0]->width, 3);
    EXPECT_EQ(arrows()[1]->width, -1);
    EXPECT_EQ(arrows()[0]->r, 6);  // head size
    // The axes are titled with the position columns' names.
    EXPECT_EQ(w->grc()->xlabeltext, "x");
    EXPECT_EQ(w->grc()->ylabeltext, "y");

    w->anglesCheck->setChecked(true);
    // Angles and lengths: (0, 0, 90, 1) straight up, length 1; a negative
    // length reverses the arrow.
    EXPECT_NEAR(arrows()[0]->x2, 0, 1e-12);
    EXPECT_NEAR(arrows()[0]->y2, 1, 1e-12);
    EXPECT_NEAR(arrows()[1]->x2, 1 - 2 * std::cos(3 * M_PI / 180), 1e-12);
    w->scaleComboTrack->setValue(1);
    EXPECT_NEAR(arrows()[0]->y2, 10, 1e-12);
    w->filledCheck->setChecked(true);
    EXPECT_EQ(arrows()[0]->symbol, 1);
    w->labelsCheck->setChecked(true);
    EXPECT_EQ(texts(*w->grc(), otype::Txt), (QStringList{"a", "b", "c"}));
}

namespace {

// Ten rock samples of twelve variables: oxides in per cent (0.05 to 72)
// beside trace elements in ppm reaching 800, so that the polygons crowd
// the centre and the rings' values must find room further out.
using namedcolumns = std::vector<std::pair<std::string, std::vector<std::string>>>;
namedcolumns geochemistry() {
    namedcolumns out;
    const std::vector<std::string> names = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "MnO", "MgO",
                                            "CaO",  "Na2O", "K2O",   "Zr",    "Sr",  "Ba"};
    const double low[] = {45, 0.2, 12, 2, 0.05, 0.5, 1, 2, 0.5, 80, 150, 200};
    const double high[] = {72, 2.5, 18, 11, 0.2, 8, 10, 5, 4, 320, 650, 800};
    for (std::size_t j = 0; j < names.size(); ++j) {
        std::vector<std::string> cells;
        for (int i = 0; i < 10; ++i) {
            const double share = ((i * 7 + static_cast<int>(j) * 3) % 10) / 9.0;
            cells.push_back(std::to_string(low[j] + share * (high[j] - low[j])));
        }
        out.emplace_back(names[j], cells);
    }
    return out;
}

// Eighteen levels of counts of eighteen taxa, seven in ten of them zero,
// the others from 1 to 810: most polygons' edges run along the spokes to
// the centre.
namedcolumns zerocounts() {
    namedcolumns out;
    const int counts[] = {1, 2, 3, 5, 8, 12, 20, 40, 90, 150, 300, 520, 810};
    for (int j = 0; j < 18; ++j) {
        std::vector<std::string> cells;
        for (int i = 0; i < 18; ++i) {
            const int k = (i * 11 + j * 5 + i * j) % 23;
            cells.push_back(k < 16 ? "0" : std::to_string(counts[(i + 2 * j) % 13]));
        }
        out.emplace_back("taxon " + std::to_string(j + 1), cells);
    }
    return out;
}

}  // namespace

// Each ring's value reads as that ring's: its middle lies nearer its own
// ring than any other (figurecheck's ringvaluesoffplace), and where not
// every value finds such a place the values shown are every k-th. Once
// "200" and "400" stood one under the other between the first two rings,
// "600" inside its ring; on fine rings some 17 pixels apart a value
// stepped off its ring passed the next one. Radar and polar rings, coarse
// and fine, at the window's own size and at 430 x 340, on rock chemistry
// and on counts full of zeros.
TEST_F(Radar, EachRingValueStandsNearerItsOwnRingThanAnyOther) {
    for (const bool counts : {false, true}) {
        SCOPED_TRACE(counts ? "counts" : "rock chemistry");
        wipesheet(sheet());
        const namedcolumns table = counts ? zerocounts() : geochemistry();
        for (std::size_t j = 0; j < table.size(); ++j) column(4 + static_cast<int>(j), table[j].first, table[j].second);
        select(4, 3 + static_cast<int>(table.size()), static_cast<int>(table.front().second.size()));
        auto* w = open<TradarForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        const QSize own = w->size();
        for (const bool polar : {false, true})
            for (const bool fine : {false, true})
                for (const QSize size : {own, QSize(430, 340)}) {
                    SCOPED_TRACE(testing::Message() << (polar ? "polar " : "radar ") << (fine ? "fine " : "coarse ")
                                                    << size.width() << " x " << size.height());
                    (polar ? w->typePolarbutton : w->typeRadarbutton)->setChecked(true);
                    (fine ? w->densityFinebutton : w->densityCoarsebutton)->setChecked(true);
                    resizewindow(w, size);
                    grcontext& g = *w->grc();
                    ASSERT_TRUE(renderrecorded(g));
                    for (const std::string& fault : ringvaluesoffplace(g)) ADD_FAILURE() << fault;
                    for (const figurefault& f : figurefaults(g)) EXPECT_NE(f.rule, 4) << f.what;
                    // The scale still reads: one value at least, where the
                    // rings lie closer than a value is high; two where coarse
                    // rings are drawn at the window's size.
                    const QStringList drawn = drawntexts(g);
                    const QStringList values = ringvalues(g);
                    const auto shown =
                        std::count_if(values.begin(), values.end(), [&](const QString& v) { return drawn.contains(v); });
                    EXPECT_GE(shown, !fine && size == own ? 2 : 1);
                }
        delete w;
    }
}

// Forty-eight monthly series: past the palette's colours and their shades
// the series come round again with a dash of their own, and no two of the
// 48 are drawn alike (series 43 to 48 once took the solid lines of series
// 1 to 6), so that each legend entry's swatch is its own.
TEST_F(Radar, FortyEightSeriesKeepFortyEightSwatches) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string> names;
    for (int i = 1; i <= 48; ++i) names.push_back("Station " + std::to_string(i));
    for (int j = 0; j < 12; ++j) {
        std::vector<std::string> cells;
        for (int i = 0; i < 48; ++i) cells.push_back(std::to_string(20 + i % 9 * 4 + 15 * std::sin((j - 3) * 0.5236)));
        column(4 + j, months[j], cells);
    }
    rownames(names);
    select(4, 15, 48);
    auto* w = open<TradarForm>();
    w->execute();
    grcontext& g = *w->grc();
    const auto polys = objects(g, otype::Polygon);
    ASSERT_EQ(polys.size(), 48u);
    for (std::size_t i = 0; i < polys.size(); ++i)
        for (std::size_t j = i + 1; j < polys.size(); ++j)
            EXPECT_TRUE(polys[i]->Color != polys[j]->Color || polys[i]->style != polys[j]->style) << i + 1 << " " << j + 1;
    ASSERT_TRUE(renderrecorded(g));
    for (const figurefault& f : figurefaults(g)) EXPECT_TRUE(f.rule != 6 && f.rule != 12) << f.what;
    delete w;
}

// Counts full of zeros: a series' edges run along the spokes to the
// centre. The spokes and rings are the grid, drawn under the polygons on
// screen and in the files, so that a series along a spoke shows its own
// colour there, not the spoke's black.
TEST_F(Radar, SeriesAlongASpokeShowOverTheGrid) {
    // The red row reaches 8 on the first spoke (pointing right) and is zero
    // elsewhere: both its edges at that vertex lie along the spoke.
    column(4, "a", {"8", "3"});
    column(5, "b", {"0", "6"});
    column(6, "c", {"0", "4"});
    column(7, "d", {"0", "5"});
    rownames({"red", "blue"});
    rowcolours({"Red", "Blue"});
    select(4, 7, 2);
    auto* w = open<TradarForm>();
    w->execute();
    grcontext& g = *w->grc();
    ASSERT_TRUE(renderrecorded(g));
    for (const double along : {2.0, 4.0, 6.0}) {
        double x = along, y = 0;
        topixel(g, x, y);
        // The pixel row the horizontal edge covers most.
        const QPoint p(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
        const QColor c(g.bitmap->pixel(p));
        EXPECT_GT(c.red(), 150) << along << " " << c.name().toStdString();
        EXPECT_LT(c.green(), 100) << along << " " << c.name().toStdString();
    }
    // In the file too: every black spoke is written before the red polygon.
    const QString svg = QString::fromUtf8(exportrecorded(g));
    const qsizetype red = svg.indexOf(QStringLiteral("rgb(255,0,0)"));
    ASSERT_GT(red, 0);
    qsizetype lastspoke = -1;
    const QRegularExpression spoke(QStringLiteral("<line[^>]*stroke=\"rgb\\(0,0,0\\)\""));
    for (auto m = spoke.globalMatch(svg); m.hasNext();) lastspoke = m.next().capturedStart();
    EXPECT_GT(lastspoke, 0);
    EXPECT_LT(lastspoke, red);
    delete w;
}
