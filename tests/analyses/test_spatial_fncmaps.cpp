// The map window: its icons byte for byte (each symbol, labels with names
// that need escaping, a pie of 1, 1, 2, the legend), the objects of each
// mode, the marker shift and lift, and the window's controls over the map
// (offline: the tile addresses are set empty).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>
#include <iterator>

#include "analyses/spatial/fncmapsUnit.h"
#include "platform/mapview.h"
#include "spatialfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {

const QString head = "data:image/svg+xml;utf8,<svg width=\"100px\" height=\"100px\" viewBox=\"-50 -50 100 100\" "
                     "version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">";

class FncmapsWindow : public SpatialWindowTest {
protected:
    void SetUp() override {
        SpatialWindowTest::SetUp();
        // No tile server: the tests run offline over the outlines.
        qputenv("STELK_TILES_STREET", "");
        qputenv("STELK_TILES_TOPO", "");
    }
    void TearDown() override {
        qunsetenv("STELK_TILES_STREET");
        qunsetenv("STELK_TILES_TOPO");
        SpatialWindowTest::TearDown();
    }
    const MapObjects& objects(const QPointer<TfncmapsForm>& w) { return w->TMSFNCOpenLayers1->objects(); }
};

// n rows of latitude and longitude, their names, symbols and colours for
// the test to fill.
Tmyarray placesarray(int n) {
    Tmyarray a;
    a.numrows = n;
    a.numcolumns = 2;
    a.arr.setlength(n + 1, 3);
    a.rowcolors.setlength(n + 1);
    return a;
}

}  // namespace

TEST(FncmapsIcons, EverySymbolByteForByte) {
    // The symbol table: name, path data, filled or the outline's width.
    struct Row {
        const char* name;
        const char* path;
        const char* stroke;
    };
    const Row rows[] = {
        {"Dot", "M -5 0 A 5 5 0 0 1 5 0 A 5 5 0 0 1 -5 0 Z", nullptr},
        {"Square", "M -4 -4 H 4 V 4 H -4 Z", "2.5"},
        {"Fill square", "M -4 -4 H 4 V 4 H -4 Z", nullptr},
        {"Plus", "M -5 0 H 5 M 0 -5 V 5", "2.5"},
        {"Diamond", "M -5 0 L 0 5 L 5 0 L 0 -5 Z", "2"},
        {"X", "M -5 5 L 5 -5 M 5 5 L -5 -5", "2.5"},
        {"O", "M -5 0 A 5 5 0 0 1 5 0 A 5 5 0 0 1 -5 0 Z", "2.5"},
        {"Star", "M -5 0 H 5 M 0 -5 V 5 M -4 4 L 4 -4 M 4 4 L -4 -4", "2"},
        {"Triangle", "M -5 5 H 5 L 0 -5 Z", "2.5"},
        {"Dash", "M -5 -2 H 5 V 2 H -5 Z", nullptr},
        {"Bar", "M -2 -5 H 2 V 5 H -2 Z", nullptr},
        {"Oval", "M -2 0 A 2 5 0 0 1 2 0 A 2 5 0 0 1 -2 0 Z", "2.5"},
        {"Fill triang", "M -5 5 H 5 L 0 -5 Z", nullptr},
        {"Inv. triang", "M -5 -5 H 5 L 0 5 Z", "2.5"},
        {"Fill inv. tri", "M -5 -5 H 5 L 0 5 Z", nullptr},
        {"Fill diamond", "M -5 0 L 0 5 L 5 0 L 0 -5 Z", nullptr},
    };
    for (const Row& r : rows) {
        const QString style = r.stroke ? QString("stroke=\"rgb(0,128,255)\" fill=\"none\" stroke-width=\"%1\"").arg(r.stroke)
                                       : QString("stroke=\"none\" fill=\"rgb(0,128,255)\"");
        const QString expected = head + "<path d=\"" + r.path + "\" " + style + " transform=\"scale(1)\" /></svg>";
        EXPECT_EQ(symbolicon(r.name, 0xFF0080FFu, 1, false, "x"), expected) << r.name;
    }
    // Labels: the name after one blank... of text; names are escaped so the
    // picture stays valid SVG.
    EXPECT_EQ(symbolicon("Dot", 0xFFFF0000u, std::pow(10.0, -1.0), true, "A&B <\"1\">"),
              head +
                  "<path d=\"M -5 0 A 5 5 0 0 1 5 0 A 5 5 0 0 1 -5 0 Z\" stroke=\"none\" fill=\"rgb(255,0,0)\" "
                  "transform=\"scale(0.1)\" /><text x=\"8\" y=\"5\" font-family=\"sans-serif\" font-size=\"12\" "
                  "fill=\"rgb(255,0,0)\">A&amp;B &lt;&quot;1&quot;&gt; </text></svg>");
    // A symbol outside the table: the name alone.
    EXPECT_EQ(symbolicon("Hexagon", 0xFF000000u, 1, true, "n"),
              head + "<text x=\"8\" y=\"5\" font-family=\"sans-serif\" font-size=\"12\" fill=\"rgb(0,0,0)\">n </text></svg>");
    EXPECT_EQ(labelicon("Site 4", 0xFF008000u, 5),
              "data:image/svg+xml;utf8,<svg width=\"200px\" height=\"30px\" viewBox=\"-100 0 200 30\" version=\"1.1\" "
              "xmlns=\"http://www.w3.org/2000/svg\"><text x=\"5\" y=\"25\" font-family=\"sans-serif\" font-size=\"12\" "
              "fill=\"rgb(0,128,0)\">Site 4 </text></svg>");
}

TEST(FncmapsIcons, PieAndLegend) {
    // Values 1, 1, 2: slices of pi/2, pi/2 and pi; the last is exactly half,
    // so its large-arc flag is 0. End points 12 (cos, sin), 6 digits:
    // 12 cos(pi/2) = 7.34788e-16, 12 sin(pi) = 1.46958e-15, 12 sin(2 pi) =
    // -2.93915e-15.
    const std::vector<TColor> colours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    const QString slice = "<path d=\"M 0 0 L %1 A 12 12 0 %2 0 %3 L 0 0\" stroke=\"rgb(0,0,0)\" fill=\"%4\" "
                          "stroke-width=\"0.5\" transform=\"scale(2)\" />";
    const QString expected = head + slice.arg("7.34788E-16 12", "0", "12 0", "rgb(0,0,255)") +
                             slice.arg("-12 1.46958E-15", "0", "7.34788E-16 12", "rgb(0,255,0)") +
                             slice.arg("12 -2.93915E-15", "0", "-12 1.46958E-15", "rgb(255,0,0)") + "</svg>";
    EXPECT_EQ(pieicon({1, 1, 2}, colours, 0xFF000000u, 1, false, ""), expected);
    // More than half: the flag 1.
    EXPECT_TRUE(pieicon({1, 3}, {colours[0], colours[1]}, 0xFF000000u, 1, false, "").contains(" A 12 12 0 1 0 "));

    EXPECT_EQ(legendicon({"a", "b&c"}, {0xFF0000FFu, 0xFFFF0000u}),
              "data:image/svg+xml;utf8,<svg width=\"240px\" height=\"38px\" viewBox=\"0 0 240 38\" version=\"1.1\" "
              "xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 0 H 240 V 38 H 0 Z\" fill=\"white\" stroke=\"black\" />"
              "<rect x=\"128\" y=\"5\" width=\"8\" height=\"8\" fill=\"rgb(0,0,255)\" /><text x=\"142\" y=\"14\" "
              "font-family=\"sans-serif\" font-size=\"12\" fill=\"black\">a </text><rect x=\"128\" y=\"19\" width=\"8\" "
              "height=\"8\" fill=\"rgb(255,0,0)\" /><text x=\"142\" y=\"28\" font-family=\"sans-serif\" "
              "font-size=\"12\" fill=\"black\">b&amp;c </text></svg>");
    EXPECT_DOUBLE_EQ(markershift(2), 8.7890625);
    EXPECT_NEAR(markershift(18), 0.000134110450744628, 1e-15);
}

// Rows of the same symbol and colour share one icon text (a selection of
// a few hundred thousand rows makes a handful of icons, not one each), and
// each row's icon is still the one of its own symbol and colour; with
// labels every row has its own, naming it.
TEST(FncmapsIcons, RowsThatLookAlikeShareOneIcon) {
    const struct Row {
        const char* name;
        const char* symbol;
        TColor colour;
    } rows[] = {{"a", "Dot", 0xFFFF0000u},     {"b", "Dot", 0xFFFF0000u},     {"c", "Square", 0xFFFF0000u},
                {"d", "Dot", 0xFF0000FFu},     {"e", "Square", 0xFFFF0000u}, {"f", "Dot", 0xFFFF0000u}};
    const int n = static_cast<int>(std::size(rows));
    Tmyarray a = placesarray(n);
    for (int i = 1; i <= n; ++i) {
        a.arr[i][1] = 40 + i;
        a.arr[i][2] = -3 * i;
        a.rownames.push_back(rows[i - 1].name);
        a.rowsymbols.push_back(rows[i - 1].symbol);
        a.rowcolors[i] = rows[i - 1].colour;
    }
    for (const bool labels : {false, true}) {
        SCOPED_TRACE(labels ? "labels" : "no labels");
        FncMapOptions o;
        o.labels = labels;
        const MapObjects out = fncmapobjects(a, o);
        ASSERT_EQ(out.markers.size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out.markers[i].title, rows[i].name);
            EXPECT_EQ(out.markers[i].icon, symbolicon(rows[i].symbol, rows[i].colour, 1, labels, rows[i].name)) << i;
        }
        EXPECT_EQ(out.markers[0].icon.isSharedWith(out.markers[1].icon), !labels);
        EXPECT_EQ(out.markers[2].icon.isSharedWith(out.markers[4].icon), !labels);
        EXPECT_TRUE(out.markers[0].icon.isSharedWith(out.markers[5].icon) || labels);
    }
}

TEST_F(FncmapsWindow, ObjectsOfEachMode) {
    // Four positioned rows (one without a longitude), two groups.
    fill({{60, 10, 3, 1, 0}, {61, 11, 0.002, 1, 0}, {62, MISSING, 5, 2, 2}, {59, 12, MISSING, 0, 0}, {58, 13, 1, 3, 4}},
         {"lat", "lon", "v", "w", "u"});
    sheet().setCell(2, 3, "Fill square");
    QPointer<TfncmapsForm> w = open<TfncmapsForm>();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Open Street Map");
    EXPECT_TRUE(w->havedata);
    EXPECT_TRUE(w->TMSFNCOpenLayers1->tileserver().isEmpty());

    // Points: symbol markers 8.79 degrees low at zoom 2, lifted back.
    const auto& markers = objects(w).markers;
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_DOUBLE_EQ(markers[0].at.lat, 60 - 8.7890625);
    EXPECT_DOUBLE_EQ(markers[0].lift, 8.7890625);
    EXPECT_EQ(markers[0].title, "r1");
    EXPECT_TRUE(markers[0].icon.contains("stroke=\"none\" fill=\"rgb(0,0,0)\""));
    w->bubbleComboTrackBar->setValue(0);
    EXPECT_TRUE(objects(w).markers[0].icon.contains("scale(0.1)"));
    w->bubbleComboTrackBar->setValue(50);

    // Bubbles: radius Trunc(v * 1000) times the size factor, 1 without v.
    w->bubbleRadio->setChecked(true);
    const auto& circles = objects(w).circles;
    ASSERT_EQ(circles.size(), 4u);
    EXPECT_EQ(circles[0].radius, 3000);
    EXPECT_EQ(circles[1].radius, 2);
    EXPECT_EQ(circles[2].radius, 1);
    EXPECT_EQ(circles[0].fillOpacity, 0.5);
    EXPECT_TRUE(objects(w).markers.empty());
    w->labelsCheck->setChecked(true);
    ASSERT_EQ(objects(w).markers.size(), 4u);
    EXPECT_EQ(objects(w).markers[0].at.lat, 60);
    EXPECT_TRUE(objects(w).markers[0].icon.contains("<text x=\"10\" y=\"25\""));
    w->labelsCheck->setChecked(false);

    // Pies: a row whose values sum to 0 is skipped; the legend stands at the
    // view's south-west corner with its lower-left corner.
    w->pieRadio->setChecked(true);
    const auto& pies = objects(w).markers;
    ASSERT_EQ(pies.size(), 4u);  // r1, r2, r5 and the legend (r4 sums to 0)
    EXPECT_EQ(pies[2].title, "r5");
    EXPECT_EQ(pies.back().title, "legend");
    EXPECT_EQ(pies.back().anchor, MapAnchor::BottomLeft);
    EXPECT_DOUBLE_EQ(pies.back().at.lon, w->leftlon);
    EXPECT_DOUBLE_EQ(pies.back().at.lat, w->botlat);
    EXPECT_TRUE(pies.back().icon.contains(">u </text>"));

    // Heat map: with more than 3 columns every weight is 1.
    w->heatmapRadio->setChecked(true);
    ASSERT_EQ(objects(w).heatmaps.size(), 1u);
    ASSERT_EQ(objects(w).heatmaps[0].size(), 4u);
    EXPECT_EQ(objects(w).heatmaps[0][0].weight, 1);
    w->close();
}

TEST_F(FncmapsWindow, PolygonsLinesAndGroups) {
    // Group a: three positioned rows; group b: two, so no shape.
    fill({{60, 10, 2.7}, {61, 11, 0}, {62, 12, 0}, {50, 0, 0}, {51, 1, 0}});
    sheet().setCell(7, 1, "Group");
    for (int r = 3; r <= 7; ++r) sheet().setCell(7, r, r <= 5 ? "a" : "b");
    sheet().selectRange(4, 3, 7, 7);
    QPointer<TfncmapsForm> w = open<TfncmapsForm>();
    w->polygonRadio->setChecked(true);
    ASSERT_EQ(objects(w).polygons.size(), 1u);
    const MapShape& p = objects(w).polygons[0];
    EXPECT_EQ(p.coordinates.size(), 3u);
    EXPECT_EQ(p.strokeWidth, 2);  // Trunc(2.7)
    EXPECT_EQ(p.fillOpacity, 0.5);
    w->lineRadio->setChecked(true);
    ASSERT_EQ(objects(w).polylines.size(), 1u);
    EXPECT_TRUE(objects(w).polygons.empty());
    w->labelsCheck->setChecked(true);
    EXPECT_EQ(objects(w).markers.size(), 3u);
    EXPECT_TRUE(objects(w).markers[0].icon.contains("<text x=\"5\" y=\"25\""));
    w->close();

    // Two columns: width 2; a width of 0 in column 3 is no line width: 2.
    SetUp();
    fill({{60, 10, 0}, {61, 11, 0}, {62, 12, 0}});
    w = open<TfncmapsForm>();
    w->lineRadio->setChecked(true);
    ASSERT_EQ(objects(w).polylines.size(), 1u);
    EXPECT_EQ(objects(w).polylines[0].strokeWidth, 2);
    w->close();
}

TEST_F(FncmapsWindow, ZoomTilesLegendAndOneColumn) {
    fill({{60, 10, 1, 2}, {50, 5, 2, 1}});
    QPointer<TfncmapsForm> w = open<TfncmapsForm>();
    TmapView* map = w->TMSFNCOpenLayers1;
    w->plusButton->click();
    EXPECT_EQ(map->zoom(), 3);
    EXPECT_EQ(w->zlevel, 3);
    EXPECT_DOUBLE_EQ(objects(w).markers[0].lift, markershift(3));
    w->minusButton->click();
    w->minusButton->click();
    w->minusButton->click();  // stays at 1
    EXPECT_EQ(map->zoom(), 1);
    // The topographic layer takes its own address; switching does not redraw.
    qputenv("STELK_TILES_TOPO", "file:///nowhere/{z}/{x}/{y}.png");
    w->topoRadio->setChecked(true);
    EXPECT_EQ(map->tileserver(), "file:///nowhere/{z}/{x}/{y}.png");
    EXPECT_TRUE(map->attribution().contains("OpenTopoMap"));
    // "Move to low left": the legend at the corner the map reports now.
    w->pieRadio->setChecked(true);
    w->TMSFNCTrackBar1->setValue(4);
    map->setcenter(0, 100);
    w->updateButton->click();
    const MapMarker& legend = objects(w).markers.back();
    EXPECT_NEAR(legend.at.lon, map->tocoordinate(QPointF(0, map->height())).lon, 1e-9);
    w->close();

    SetUp();
    fill({{60}, {61}});
    w = open<TfncmapsForm>();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->havedata);
    EXPECT_TRUE(objects(w).markers.empty());
    w->close();
}

// A latitude beyond the poles is no place on the earth: rows of other
// numbers (depths, counts) taken as latitudes are not drawn, where they
// piled up as a streak of marks along the map's top or foot; latitudes of
// exactly 90 and -90 are places.
TEST(FncmapsPlaces, RowsBeyondThePolesAreNotDrawn) {
    const double lats[] = {45, 120, -95, 90, -90, 90.5};
    const int n = static_cast<int>(std::size(lats));
    Tmyarray a = placesarray(n);
    for (int i = 1; i <= n; ++i) {
        a.arr[i][1] = lats[i - 1];
        a.arr[i][2] = 10;
        a.rownames.push_back("r" + std::to_string(i));
        a.rowsymbols.push_back("Dot");
        a.rowcolors[i] = 0xFF000000u;
    }
    const MapObjects out = fncmapobjects(a, FncMapOptions{});
    std::vector<std::string> drawn;
    for (const auto& m : out.markers) drawn.push_back(m.title.toStdString());
    EXPECT_EQ(drawn, (std::vector<std::string>{"r1", "r4", "r5"}));
}
