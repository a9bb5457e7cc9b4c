// The stratigraphic chart's drawing pass and its SVG and PDF writers: the
// nice-scale routine, the zone colours, the element lines of every panel
// kind against the file templates (coordinates worked by hand from the
// chart's geometry), long paths, number and colour forms, and the files as
// independent tools read them.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <random>
#include <tuple>

#include "analyses/stratchartfixture.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grpdffont.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// ---- The scale ----------------------------------------------------------------

struct scalecase {
    const char* what;
    double fmn, fmx;
    int n;
    int fault;
    double valmin, step, valmax;
    int maxdecimals;
};

// Worked by hand through the scale rule (range to a step of 1, 1.5, 2, 2.5,
// 5, 7.5 or 10 times a power of ten; first tick a multiple of the step).
const scalecase scalecases[] = {
    {"0 to 100, 11 ticks", 0, 100, 11, 0, 0, 10, 100, 0},
    {"equal ends start at zero", 100, 100, 11, 0, 0, 10, 100, 0},
    {"equal ends of zero end at one", 0, 0, 11, 0, 0, 0.1, 1, 0},
    {"equal negative ends end at zero", -5, -5, 6, 0, -5, 1, 0, 0},
    {"negative range", -50, -10, 5, 0, -50, 10, -10, 0},
    {"mixed range", -3, 7, 6, 0, -4, 2, 6, 0},
    {"a step of 2.5", 0, 7, 4, 0, 0, 2.5, 7.5, 1},
    {"tenths", 0, 1, 11, 0, 0, 0.1, 1, 1},
    {"hundredths", 0, 0.05, 6, 0, 0, 0.01, 0.05, 2},
};

TEST(StratchartScale, NiceScalesForTheCasesOfTheTable) {
    for (const scalecase& c : scalecases) {
        SCOPED_TRACE(c.what);
        double valmin = -1, step = -1, valmax = -1;
        int fault = -1, dec = -1;
        SCALE(c.fmn, c.fmx, c.n, valmin, step, valmax, fault, dec);
        EXPECT_EQ(fault, c.fault);
        EXPECT_NEAR(valmin, c.valmin, 1e-12);
        EXPECT_NEAR(step, c.step, 1e-12);
        EXPECT_NEAR(valmax, c.valmax, 1e-12);
        EXPECT_EQ(dec, c.maxdecimals);
    }
}

TEST(StratchartScale, AFaultLeavesTheResultsUntouched) {
    for (auto [fmn, fmx, n] : {std::tuple{0.0, 100.0, 1}, std::tuple{0.0, 100.0, 0}, std::tuple{5.0, 1.0, 11}}) {
        double valmin = 123, step = 456, valmax = 789;
        int fault = 0, dec = 7;
        SCALE(fmn, fmx, n, valmin, step, valmax, fault, dec);
        EXPECT_EQ(fault, 1);
        EXPECT_EQ(valmin, 123);
        EXPECT_EQ(step, 456);
        EXPECT_EQ(valmax, 789);
        EXPECT_EQ(dec, 7);
    }
}

// ---- Zone colours ----------------------------------------------------------------

TEST(StratchartZones, NamesAreLookedUpExactly) {
    EXPECT_EQ(zonecolourcount(), 175);
    EXPECT_EQ(zonecolour("Jurassic"), 0xFF34B2C9u);  // 52, 178, 201
    EXPECT_EQ(zonecolour("jurassic"), 0xFFFFFFFFu);
    EXPECT_EQ(zonecolour("Jurassic "), 0xFFFFFFFFu);
    EXPECT_EQ(zonecolour("Hadean"), 0xFFAE027Eu);       // 174, 2, 126: the first row
    EXPECT_EQ(zonecolour("Phanerozoic"), 0xFF9AD9DDu);  // 154, 217, 221: the last row
    EXPECT_EQ(zonecolour("Stage 10"), 0xFFE6F5C9u);     // 230, 245, 201
}

// ---- One panel of each kind ---------------------------------------------------------

// Levels 0, 10, 20, 30 on a chart of heights 0 to 100, 375 high: level d is
// at y = 335 - 2.95 d (335, 305.5, 276, 246.5). Every panel is 100 wide, so
// panel g starts at x = 50 + 100 (g - 1) and plots over 80 pixels.
class ChartKinds : public ::testing::Test {
protected:
    void SetUp() override {
        s.bottomlevel = 0;
        s.toplevel = 100;
        cols = chartcolumns({{"level", {0, 10, 20, 30}, {}},
                             {"p", {1, 5, 1, 4}, {}},
                             {"q", {1, 1, 1, 1}, {}},
                             {"r", {2, 2, 2, 2}, {}},
                             {"zone", {}, {"Jurassic", "jurassic", "Triassic", "Jurassic"}},
                             {"litho", {}, {"sst", "LST", "IGN", "MIS"}}});
        for (Tpanelkind k :
             {Tpanelkind::Line, Tpanelkind::Dots, Tpanelkind::Linedots, Tpanelkind::Silhouette, Tpanelkind::Bars})
            panels.push_back(chartpanel(k, 0, 1, 1));
        panels.push_back(chartpanel(Tpanelkind::Stacked, 0, 1, 3));
        panels.push_back(chartpanel(Tpanelkind::Spindle, 0, 1, 3));
        panels.push_back(chartpanel(Tpanelkind::Zones, 0, 4, 4));
        panels.push_back(chartpanel(Tpanelkind::Lithology, 0, 5, 5));
    }
    QStringList svg() { return filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), true, &report)); }
    QStringList pdf() { return filelines(chartfile(Tchartwriter::Kind::Pdf, s, panels, cols.get(), true, &report)); }
    Tchartsettings s;
    TcolumnsP cols;
    std::vector<Tchartpanel> panels;
    Tchartpassreport report;
};

TEST_F(ChartKinds, ARescaleTakesTheDataRangeOrZeroToHundred) {
    svg();
    EXPECT_EQ(panels[0].xstart, 1);
    EXPECT_EQ(panels[0].xend, 5);
    for (std::size_t g = 5; g < panels.size(); ++g) {
        EXPECT_EQ(panels[g].xstart, 0);
        EXPECT_EQ(panels[g].xend, 100);
    }
}

TEST_F(ChartKinds, EveryKindWritesItsElementsAsTheTemplatesSay) {
    const QStringList l = svg();
    ASSERT_GE(l.size(), 2);
    EXPECT_EQ(l.front(),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 960 375\" width=\"100%\" "
              "height=\"100%\">");
    EXPECT_EQ(l.back(), "</svg>");
    // Line: x = startx + 20 (value - 1) over the range 1 to 5.
    const QString line =
        "<path d=\"M 50 335 L 130 305.5 50 276 110 246.5\" stroke=\"rgb(0,0,0)\" fill=\"none\" "
        "stroke-width=\"1\"/>";
    EXPECT_TRUE(l.contains(line));
    // Dots, and Line+dots: the line, then the dots.
    EXPECT_TRUE(l.contains("<circle cx=\"230\" cy=\"305.5\" r=\"2\" fill=\"rgb(0,0,0)\" stroke=\"none\"/>"));
    const qsizetype linedots =
        l.indexOf(QString(line).replace("M 50 335 L 130 305.5 50 276 110", "M 250 335 L 330 305.5 250 276 310"));
    ASSERT_GE(linedots, 0);
    EXPECT_EQ(l[linedots + 1], "<circle cx=\"250\" cy=\"335\" r=\"2\" fill=\"rgb(0,0,0)\" stroke=\"none\"/>");
    // Silhouette: closed at the panel's left edge at the first and last level.
    EXPECT_TRUE(
        l.contains("<path d=\"M 350 335 L 350 335 430 305.5 350 276 410 246.5 350 246.5\" stroke=\"none\" "
                   "fill=\"rgb(0,0,0)\" fill-opacity=\"0.25\"/>"));
    // Bars: 4 pixels high from the left edge to the value.
    EXPECT_TRUE(
        l.contains("<rect width=\"80\" height=\"4\" x=\"450\" y=\"303.5\" fill=\"rgb(0,0,0)\" "
                   "stroke=\"black\" stroke-width=\"1\" fill-opacity=\"0.5\"/>"));
    EXPECT_TRUE(
        l.contains("<rect width=\"0\" height=\"4\" x=\"450\" y=\"333\" fill=\"rgb(0,0,0)\" "
                   "stroke=\"black\" stroke-width=\"1\" fill-opacity=\"0.5\"/>"));
}

TEST_F(ChartKinds, StackedBandsRunZeroTwentyFiveFiftyHundredForOneOneTwo) {
    QStringList bands;
    for (const QString& x : svg())
        if (x.contains("fill-opacity=\"1.0\"/>") && x.startsWith("<path")) bands << x;
    ASSERT_EQ(bands.size(), 3);
    const char* colours[] = {"rgb(128,128,128)", "rgb(0,0,255)", "rgb(255,165,0)"};
    // The first row (level 0, y 335) holds 1, 1 and 2: 25 %, 25 % and 50 % of
    // the 80 pixels from x = 550.
    const char* edges[][2] = {{"550 335", "570 335"}, {"570 335", "590 335"}, {"590 335", "630 335"}};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(bands[j].contains(QString("fill=\"") + colours[j] + "\""));
        EXPECT_TRUE(bands[j].startsWith(QString("<path d=\"M ") + edges[j][0] + " L"));
        EXPECT_TRUE(bands[j].contains(QString(" ") + edges[j][1] + " ")) << bands[j].toStdString();
    }
    // The first band returns to its first point.
    EXPECT_TRUE(
        bands[0].endsWith(" 570 335 550 335\" stroke=\"none\" fill=\"rgb(128,128,128)\" fill-opacity=\"1.0\"/>"));
}

TEST_F(ChartKinds, SpindleBoxesAndZonesAsRectangles) {
    const QStringList l = svg();
    // Maxima 5, 1 and 2 (sum 8); slot widths 2.5 m, box widths 5 v, the first
    // slot from x = 660: centre 666.25. Rows 1 and 2 of p (1 and 5) between
    // levels 0 and 10, and 10 and 20.
    auto rect = [](const char* w, const char* h, const char* x, const char* y, const char* fill) {
        return QString(
                   "<rect width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\" fill=\"%5\" stroke=\"black\" "
                   "stroke-width=\"1\" fill-opacity=\"1.0\"/>")
            .arg(w, h, x, y, fill);
    };
    EXPECT_TRUE(l.contains(rect("5", "29.5", "663.75", "305.5", "rgb(0,0,0)")));
    EXPECT_TRUE(l.contains(rect("25", "29.5", "653.75", "276", "rgb(0,0,0)")));
    // The second column's slot starts after 12.5 pixels and a 20-pixel gap.
    EXPECT_TRUE(l.contains(rect("5", "29.5", "691.25", "305.5", "rgb(0,0,0)")));
    // Zones: "Jurassic" in its colour, "jurassic" white, each turned upwards.
    EXPECT_TRUE(l.contains(rect("80", "29.5", "750", "305.5", "rgb(52,178,201)")));
    EXPECT_TRUE(l.contains(rect("80", "29.5", "750", "276", "rgb(255,255,255)")));
    const QRegularExpression turned(
        "^<text transform=\"translate\\([0-9.]+,[0-9.]+\\),rotate\\(-90\\)\" font-size=\"9\" fill=\"rgb\\(0,0,0\\)\" "
        "font-family=\"Arial\">Jurassic</text>$");
    EXPECT_EQ(l.filter(turned).size(), 1);
}

TEST_F(ChartKinds, LithologyDrawsOnTheBitmapOnly) {
    std::vector<Tchartpanel> one = {chartpanel(Tpanelkind::Lithology, 0, 5, 5)};
    Tchartpassreport r;
    const QStringList l = filelines(chartfile(Tchartwriter::Kind::Svg, s, one, cols.get(), true, &r));
    EXPECT_TRUE(r.lithology);
    EXPECT_TRUE(l.filter("<rect").isEmpty());
    EXPECT_TRUE(l.filter("<circle").isEmpty());
    // On the bitmap the first bed (level 0 to 10, y 305.5 to 335) is light
    // grey with sandstone dots.
    QImage bitmap(chartwidthof(s, one), s.chartheight, QImage::Format_RGB32);
    Tchartscale scale;
    drawchart(bitmap, s, one, cols.get(), true, scale, nullptr);
    int grey = 0, black = 0;
    for (int y = 307; y < 334; ++y)
        for (int x = 51; x < 129; ++x) {
            const QRgb c = bitmap.pixel(x, y);
            grey += c == qRgb(240, 240, 240);
            black += qGray(c) < 128;
        }
    EXPECT_GT(grey, 1000);
    EXPECT_GT(black, 10);
}

TEST_F(ChartKinds, PdfContentLinesFollowTheTemplates) {
    const QStringList l = pdf();
    // Bar of the second row: lower edge at 375 - 307.5.
    EXPECT_TRUE(l.contains("q 0 0 0 RG 0 0 0 rg /GS1 gs 1 w 450 67.5 80 4 re b Q "));
    // Zone "Jurassic": 52, 178, 201 in thirds of 255 to 3 digits.
    EXPECT_TRUE(l.contains("q 0 0 0 RG 0.204 0.698 0.788 rg 1 w 750 40 80 29.5 re b Q "));
    // The first band's grey (128) as 0.502; the colour comes once.
    EXPECT_TRUE(l.contains("0.502 0.502 0.502 rg 550 40 m "));
    // A polyline: colour and width with the move-to, then one line per point.
    const qsizetype m = l.indexOf("0 0 0 RG 1 w 50 40 m ");
    ASSERT_GE(m, 0);
    EXPECT_EQ(l.mid(m + 1, 4), QStringList({"130 69.5 l ", "50 99 l ", "110 128.5 l ", "S "}));
    // The silhouette in the 25 % fill state.
    EXPECT_TRUE(l.contains("q 0 0 0 rg /GS1 gs 350 40 m "));
    EXPECT_TRUE(l.contains("f Q "));
    // A dot: the ellipse of four curves at radius 2 (0.551784 x 2 = 1.103568).
    EXPECT_TRUE(
        l.contains("q 0 0 0 rg 228 69.5 m 228 70.603568 228.896432 71.5 230 71.5 c 231.103568 71.5 232 "
                   "70.603568 232 69.5 c 232 68.396432 231.103568 67.5 230 67.5 c 228.896432 67.5 228 "
                   "68.396432 228 69.5 c f Q "));
    // A zone name turned upwards: the text matrix of -90 degrees.
    EXPECT_EQ(
        l.filter(QRegularExpression("^0 0 0 rg BT /F1 9 Tf 0 1 -1 0 [0-9.]+ [0-9.]+ Tm 0 0 Td \\(Jurassic\\)Tj ET $"))
            .size(),
        1);
}

TEST_F(ChartKinds, DescendingRowsDrawTheSameChart) {
    const QByteArray ascending = chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), true);
    const TcolumnsP reversed = chartcolumns({{"level", {30, 20, 10, 0}, {}},
                                             {"p", {4, 1, 5, 1}, {}},
                                             {"q", {1, 1, 1, 1}, {}},
                                             {"r", {2, 2, 2, 2}, {}},
                                             {"zone", {}, {"Jurassic", "Triassic", "jurassic", "Jurassic"}},
                                             {"litho", {}, {"MIS", "IGN", "LST", "sst"}}});
    EXPECT_EQ(chartfile(Tchartwriter::Kind::Svg, s, panels, reversed.get(), true), ascending);
}

// ---- Axes and labels ------------------------------------------------------------------

TEST(StratchartAxes, LevelTicksStopBeforeTheEndOfTheScaleAndXTicksFollowTheData) {
    Tchartsettings s;
    s.bottomlevel = 0;
    s.toplevel = 100;
    const TcolumnsP cols = chartcolumns({{"level", {0, 50, 100}, {}}, {"v", {0, 1, 2}, {}}});
    std::vector<Tchartpanel> panels = {chartpanel(Tpanelkind::Line, 0, 1, 1)};
    panels[0].levelsleft = panels[0].levelsright = true;
    panels[0].title = "Title";
    const QStringList l = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), true));
    auto label = [](const QString& x, const QString& y, const char* anchor, const QString& t) {
        return QString("<text x=\"%1\" y=\"%2\" font-size=\"9\"%3 fill=\"black\" font-family=\"Arial\">%4</text>")
            .arg(x, y, anchor, t);
    };
    EXPECT_TRUE(l.contains(label("90", "12", " text-anchor=\"middle\"", "Title")));
    EXPECT_TRUE(l.contains("<line x1=\"50\" y1=\"40\" x2=\"50\" y2=\"335\" stroke-width=\"1\" stroke=\"black\"/>"));
    // Levels 0, 10, ..., 90 at y = 335 - 2.95 t; 100 is never drawn.
    EXPECT_TRUE(l.contains(label("43", "339", " text-anchor=\"end\"", "0")));
    EXPECT_TRUE(l.contains(label("137", "73.5", "", "90")));
    EXPECT_TRUE(l.filter(">100</text>").isEmpty());
    EXPECT_EQ(l.filter(QRegularExpression("text-anchor=\"end\"")).size(), 10);
    // X from 0 to 2: ticks 0, 0.5, 1, 1.5 (one decimal) every 20 pixels.
    EXPECT_TRUE(l.contains(label("70", "349", " text-anchor=\"middle\"", "0.5")));
    EXPECT_TRUE(l.contains("<line x1=\"70\" y1=\"335\" x2=\"70\" y2=\"340\" stroke-width=\"1\" stroke=\"black\"/>"));
    EXPECT_TRUE(l.filter(">2.0</text>").isEmpty());
}

TEST(StratchartAxes, DegenerateRangesDrawNoDataAndAMissingCopyOnlyTheFrame) {
    Tchartsettings s;
    s.bottomlevel = 0;
    s.toplevel = 100;
    const TcolumnsP cols = chartcolumns({{"level", {0, 50}, {}}, {"v", {3, 3}, {}}});
    std::vector<Tchartpanel> panels = {chartpanel(Tpanelkind::Dots, 0, 1, 1)};
    // The data range of equal values: no ticks, no dots.
    QStringList l = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), true));
    EXPECT_TRUE(l.filter("<circle").isEmpty());
    // X start above X end: no ticks.
    panels[0].xstart = 5;
    panels[0].xend = 1;
    l = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), false));
    EXPECT_EQ(l.filter("<line").size(), 1);
    // No data copy: title and the horizontal axis.
    l = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, nullptr, true));
    EXPECT_EQ(l.filter("<line").size(), 1);
    EXPECT_EQ(l.filter("<text").size(), 1);
}

TEST(StratchartAxes, ColumnsBeyondTheSelectionAreAMismatch) {
    Tchartsettings s;
    s.bottomlevel = 0;
    s.toplevel = 100;
    const TcolumnsP cols = chartcolumns({{"level", {0, 50}, {}}, {"v", {1, 2}, {}}});
    for (auto [level, data, data2] :
         {std::tuple{2, 1, 1}, std::tuple{0, 2, 2}, std::tuple{0, 1, 3}, std::tuple{-1, 1, 1}}) {
        std::vector<Tchartpanel> panels = {chartpanel(Tpanelkind::Line, 0, 1, 1),
                                           chartpanel(Tpanelkind::Line, level, data, data2)};
        Tchartpassreport r;
        const QStringList l = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), true, &r));
        EXPECT_EQ(r.mismatched, std::vector<int>{2});
        EXPECT_EQ(l.filter("<path").size(), 1);  // the first panel still draws
    }
}

TEST(StratchartAxes, ValuesPairWithTheLevelOfTheirSheetRow) {
    // The value column begins one row below the levels: its first value
    // belongs to level 10.
    Tchartsettings s;
    s.bottomlevel = 0;
    s.toplevel = 100;
    TcolumnsP cols = chartcolumns({{"level", {0, 10, 20}, {}}, {"v", {4, 8}, {}}});
    cols->columnlist[1]->firstrow = 4;
    std::vector<Tchartpanel> panels = {chartpanel(Tpanelkind::Dots, 0, 1, 1, 0, 8)};
    const QStringList l = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), false));
    EXPECT_EQ(l.filter("<circle").size(), 2);
    EXPECT_TRUE(l.contains("<circle cx=\"90\" cy=\"305.5\" r=\"2\" fill=\"rgb(0,0,0)\" stroke=\"none\"/>"));
    EXPECT_TRUE(l.contains("<circle cx=\"130\" cy=\"276\" r=\"2\" fill=\"rgb(0,0,0)\" stroke=\"none\"/>"));
}

// ---- Writers ---------------------------------------------------------------------------

TEST(StratchartWriters, PathCoordinatesPassThroughSinglePrecision) {
    QImage page(100, 100, QImage::Format_RGB32);
    Tchartwriter w(Tchartwriter::Kind::Svg, page, "Arial");
    w.path(Tchartwriter::Path::Polyline, {12.1, 20, 30, 40.5}, 0xFF000000u);
    w.line(12.1, 0, 1, 1);
    const QStringList l = filelines(w.finish());
    EXPECT_EQ(l[1],
              "<path d=\"M 12.1000003814697 20 L 30 40.5\" stroke=\"rgb(0,0,0)\" fill=\"none\" stroke-width=\"1\"/>");
    EXPECT_EQ(l[2], "<line x1=\"12.1\" y1=\"0\" x2=\"1\" y2=\"1\" stroke-width=\"1\" stroke=\"black\"/>");
}

TEST(StratchartWriters, NumbersAreWrittenInTheGeneralFormatWithFifteenDigits) {
    const std::pair<double, const char*> cases[] = {{0, "0"},
                                                    {-0.5, "-0.5"},
                                                    {0.001, "0.001"},
                                                    {0.000123, "0.000123"},
                                                    {0.0000123, "1.23E-5"},
                                                    {1e20, "1E20"},
                                                    {1234567.891, "1234567.891"},
                                                    {123456789012345678.0, "1.23456789012346E17"},
                                                    {2.0 / 3, "0.666666666666667"},
                                                    {-1e-300, "-1E-300"},
                                                    {375 - 307.5, "67.5"}};
    QImage page(10, 10, QImage::Format_RGB32);
    for (const auto& [v, text] : cases) {
        Tchartwriter w(Tchartwriter::Kind::Svg, page, "Arial");
        w.line(v, 0, 0, 0);
        EXPECT_EQ(
            filelines(w.finish())[1],
            QString("<line x1=\"%1\" y1=\"0\" x2=\"0\" y2=\"0\" stroke-width=\"1\" stroke=\"black\"/>").arg(text));
    }
    // And as the graph engine writes them, over many magnitudes.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-8, 20);
    for (int i = 0; i < 2000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        Tchartwriter w(Tchartwriter::Kind::Pdf, page, "Arial");
        w.line(v, 10, 0, 10);
        ASSERT_TRUE(w.finish().contains(("0 0 0 RG 1 w " + grnum(v) + " 0 m 0 0 l S ").toLatin1())) << v;
    }
}

TEST(StratchartWriters, ALongLineIsWrittenInPartsThatShareTheirEnds) {
    std::vector<double> xy;
    for (int i = 0; i < 30002; ++i) {
        xy.push_back(i);
        xy.push_back(1);
    }
    QImage page(100, 100, QImage::Format_RGB32);
    Tchartwriter svg(Tchartwriter::Kind::Svg, page, "Arial");
    svg.path(Tchartwriter::Path::Polyline, xy, 0xFF000000u);
    const QStringList l = filelines(svg.finish());
    ASSERT_EQ(l.size(), 4);
    EXPECT_TRUE(l[1].startsWith("<path d=\"M 0 1 L 1 1 2 1 "));
    EXPECT_TRUE(l[1].contains(" 30000 1\" stroke="));
    EXPECT_FALSE(l[1].contains(" 30001 1"));
    EXPECT_EQ(l[2], "<path d=\"M 30000 1 L 30001 1\" stroke=\"rgb(0,0,0)\" fill=\"none\" stroke-width=\"1\"/>");

    // In PDF a band repeats no colour in its second part.
    Tchartwriter pdf(Tchartwriter::Kind::Pdf, page, "Arial");
    pdf.path(Tchartwriter::Path::Band, xy, 0xFF808080u);
    const QStringList p = filelines(pdf.finish());
    EXPECT_EQ(p.filter(" rg ").size(), 1);
    EXPECT_TRUE(p.contains("0.502 0.502 0.502 rg 0 99 m "));
    EXPECT_TRUE(p.contains("30000 99 m "));
    EXPECT_EQ(p.filter(QRegularExpression("^f $")).size(), 2);
}

TEST(StratchartWriters, AnEmptyChartHasTheFrameOnly) {
    Tchartsettings s;
    std::vector<Tchartpanel> none;
    const QStringList svg = filelines(chartfile(Tchartwriter::Kind::Svg, s, none, nullptr, false));
    ASSERT_EQ(svg.size(), 2);
    EXPECT_EQ(svg[1], "</svg>");

    const QByteArray pdf = chartfile(Tchartwriter::Kind::Pdf, s, none, nullptr, false);
    const QStringList l = filelines(pdf);
    const QStringList head = {"%PDF-1.4",
                              "1 0 obj <</Type /Catalog /Pages 2 0 R>>",
                              "endobj",
                              "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>>",
                              "endobj",
                              "3 0 obj<</Type /Page /Parent 2 0 R /Resources 4 0 R /MediaBox [0 0 60 375] /Contents 6 "
                              "0 R>>",
                              "endobj",
                              "4 0 obj<</Font <</F1 5 0 R>> /ExtGState << /GS1 <</ca 0.25>> >>",
                              ">>",
                              "endobj",
                              "5 0 obj<</Type /Font /Subtype /TrueType /BaseFont /Arial>>",
                              "endobj",
                              "6 0 obj",
                              "<< /Length 0>>",
                              "stream",
                              "",
                              "endstream",
                              "endobj",
                              "xref",
                              "0 7",
                              "0000000000 65535 f"};
    EXPECT_EQ(l.mid(0, head.size()), head);
    // Each offset is the byte where its object begins.
    for (int obj = 1; obj <= 6; ++obj) {
        const QString entry = l[head.size() + obj - 1];
        EXPECT_EQ(entry.left(10).toLongLong(), pdf.indexOf(QByteArray::number(obj) + " 0 obj")) << obj;
    }
    EXPECT_EQ(l.mid(head.size() + 6), QStringList({"trailer <</Size 7/Root 1 0 R>>", "startxref",
                                                   QString::number(pdf.indexOf("xref")), "%%EOF"}));
}

TEST(StratchartWriters, TextsAreEscapedForEachFile) {
    Tchartsettings s;
    s.font = "Times New Roman";
    std::vector<Tchartpanel> panels = {chartpanel(Tpanelkind::Line, 0, 0, 0)};
    panels[0].title = "Ca & <Mg> \xC3\xA9 (\xC2\xB0) \\";
    const QStringList svg = filelines(chartfile(Tchartwriter::Kind::Svg, s, panels, nullptr, false));
    EXPECT_TRUE(
        svg.contains("<text x=\"90\" y=\"12\" font-size=\"9\" text-anchor=\"middle\" fill=\"black\" "
                     "font-family=\"Times New Roman\">Ca &#38; &#60;Mg&#62; &#233; (&#176;) \\</text>"));
    const QByteArray pdf = chartfile(Tchartwriter::Kind::Pdf, s, panels, nullptr, false);
    EXPECT_TRUE(pdf.contains("/BaseFont /TimesNewRoman /Encoding /WinAnsiEncoding>>"));
    // Windows-1252 bytes, parentheses and backslash escaped.
    EXPECT_TRUE(pdf.contains("(Ca & <Mg> \xE9 \\(\xB0\\) \\\\)Tj ET "));
}

// ---- The files as other programs read them ---------------------------------------------

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Runs a tool; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& args, int* exitcode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return std::nullopt;
    if (exitcode) *exitcode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ChartFilesForTools : public ChartKinds {
protected:
    void SetUp() override {
        ChartKinds::SetUp();
        panels[0].title = "Ca & <Mg> (\xC3\xA9) \xC2\xB0";
        panels[0].levelsleft = true;
        ASSERT_TRUE(dir.isValid());
    }
    QString write(const char* name, const QByteArray& bytes) { return writefile(QDir(dir.path()), name, bytes); }
    QTemporaryDir dir;
};

TEST_F(ChartFilesForTools, QpdfChecksThePdfAndPdftotextFindsTheTitle) {
    const QString qpdf = tool("qpdf"), pdftotext = tool("pdftotext");
    if (qpdf.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "qpdf or pdftotext is not installed";
    const QString file = write("chart.pdf", chartfile(Tchartwriter::Kind::Pdf, s, panels, cols.get(), true));
    int code = -1;
    const auto check = run(qpdf, {"--check", file}, &code);
    ASSERT_TRUE(check);
    EXPECT_EQ(code, 0) << check->toStdString();
    EXPECT_TRUE(check->contains("No syntax or stream encoding errors")) << check->toStdString();
    const auto text = run(pdftotext, {file, "-"});
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains("Ca & <Mg> (\xC3\xA9) \xC2\xB0")) << text->toStdString();
    EXPECT_TRUE(text->contains("Jurassic"));
}

TEST_F(ChartFilesForTools, XmllintReadsTheSvgAndGivesTheTitleBack) {
    const QString xmllint = tool("xmllint");
    if (xmllint.isEmpty()) GTEST_SKIP() << "xmllint is not installed";
    const QByteArray bytes = chartfile(Tchartwriter::Kind::Svg, s, panels, cols.get(), true);
    for (char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80);  // pure ASCII
    const QString file = write("chart.svg", bytes);
    int code = -1;
    run(xmllint, {"--noout", file}, &code);
    EXPECT_EQ(code, 0);
    const auto title = run(xmllint, {"--xpath", "string(//*[local-name()='text'][1])", file});
    ASSERT_TRUE(title);
    EXPECT_EQ(title->trimmed(), "Ca & <Mg> (\xC3\xA9) \xC2\xB0");
}

TEST_F(ChartFilesForTools, GreekLettersReachThePdfThroughAnEmbeddedFont) {
    const QString pdftotext = tool("pdftotext"), qpdf = tool("qpdf");
    if (qpdf.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "qpdf or pdftotext is not installed";
    panels[0].title = "\xCE\xB4\xC2\xB9\xE2\x81\xB8O";  // delta, superscript 1, superscript 8, O
    const QByteArray pdf = chartfile(Tchartwriter::Kind::Pdf, s, panels, cols.get(), true);
    if (!pdf.contains("/Type0")) GTEST_SKIP() << "no Unicode TrueType font on this machine";
    const QString file = write("greek.pdf", pdf);
    int code = -1;
    run(qpdf, {"--check", file}, &code);
    EXPECT_EQ(code, 0);
    const auto text = run(pdftotext, {file, "-"});
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains("\xCE\xB4\xC2\xB9\xE2\x81\xB8O")) << text->toStdString();
}

}  // namespace
