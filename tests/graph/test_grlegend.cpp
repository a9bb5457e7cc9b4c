#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <set>

#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grlegend.h"
#include "graph/grlines.h"
#include "graph/grrecord.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtextfit.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::renderpdf;
using stelk::test::rendersvg;
using stelk::test::testgraph;

namespace {

// A drawable graph (480 x 414, margins 80) showing a legend only.
void legendonly(grcontext& g) {
    g.axes = false;
    g.frame = false;
    g.xscaleend = 1;
    g.yscaleend = 1;
    stelk::test::askmargins(g);
    g.legend = true;
}

// The baseline of an entry's text whose anchor is `y` pixels from the top:
// the text's box, a line high, is centred 6 pixels below the anchor.
double baseline(double y) {
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    testgraph t;
    p.setFont(grfont(*t));
    const QFontMetricsF fm(p.font(), p.device());
    return y + 6 - fm.height() / 2 + fm.ascent();
}

void seriesentries(grcontext& g, int n, TColor colour = 0xFFFF0000u) {
    g.grouplegend = false;
    g.legendstringlist = QStringList();
    g.legendcolors = TarrayCol(static_cast<std::size_t>(n) + 1, colour);
    for (int i = 1; i <= n; ++i) g.legendstringlist.append(QStringLiteral("S%1").arg(i));
}

// The SVG line of an entry's text whose anchor is (x - 15, y).
QString textline(double x, double y, const QString& text) {
    return QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"start\" fill=\"black\" "
                          "font-family=\"Arial\">%3</text>")
        .arg(grnum(x), grnum(baseline(y)), text);
}

}  // namespace

TEST(GraphLegend, LayoutInColumnsOfFour) {
    testgraph t;
    legendonly(*t);
    seriesentries(*t, 9);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setFont(grfont(*t));
    const QFontMetricsF fm(p.font(), p.device());
    // Each column as wide as its longest name, the gap before the next.
    const double column = 15 + std::ceil(fm.horizontalAdvance(QStringLiteral("S1"))) + legendcolumngap;
    struct {
        int n, i;
        double x, y;
    } cases[] = {
        {1, 1, 80, 10},
        {4, 1, 80, 10},
        {4, 4, 80, 46},
        {5, 4, 80, 46},
        {5, 5, 80 + column, 10},
        {9, 8, 80 + column, 46},
        {9, 9, 80 + 2 * column, 10},
    };
    for (const auto& c : cases) {
        t->legendstringlist = QStringList();
        for (int i = 1; i <= c.n; ++i) t->legendstringlist.append(QStringLiteral("S%1").arg(i));
        const QPointF at = legendanchor(*t, c.n, c.i, laylegend(*t, fm));
        EXPECT_NEAR(at.x(), c.x, 1e-9) << c.n << " entries, entry " << c.i;
        EXPECT_NEAR(at.y(), c.y, 1e-9) << c.n << " entries, entry " << c.i;
    }

    // The same places in the drawn SVG: text 15 right of the anchor.
    const QString svg = QString::fromLatin1(rendersvg(*t));
    EXPECT_TRUE(svg.contains(textline(95, 10, QStringLiteral("S1"))));
    EXPECT_TRUE(svg.contains(textline(95, 46, QStringLiteral("S4"))));
    EXPECT_TRUE(svg.contains(textline(95 + 2 * column, 10, QStringLiteral("S9")))) << svg.toStdString();
    // Texts start at their x: the SVG value "start" (not "leading", which
    // is no SVG value).
    EXPECT_EQ(svg.count(QStringLiteral("text-anchor=\"start\"")), 9);
    EXPECT_FALSE(svg.contains(QStringLiteral("leading")));
}

TEST(GraphLegend, ColumnsStandTogetherWithinTheRoomGiven) {
    // A legend's columns stand side by side from the left margin, each as
    // wide as its names and a gap: over a graph grown wide for its names
    // (a mosaic of long column headings) the second column does not stand
    // half-way across it, where the window shows it only once scrolled.
    // Where the names do not fit whole, every entry still stands within
    // the bitmap, named, its column apart from the next.
    const QStringList layers = {QStringLiteral("Lower laminated marl"),      QStringLiteral("Grey bioturbated mudstone"),
                                QStringLiteral("Shell hash bed"),            QStringLiteral("Red nodular limestone"),
                                QStringLiteral("Upper silty clay (unit A)"), QStringLiteral("Glauconitic sandstone"),
                                QStringLiteral("Condensed phosphatic horizon"), QStringLiteral("Black shale")};
    const QStringList mixed = {QStringLiteral("Chalk"),
                               QStringLiteral("Marl"),
                               QStringLiteral("Clay"),
                               QStringLiteral("Sand"),
                               QStringLiteral("Neogloboquadrina pachyderma"),
                               QStringLiteral("Globigerinoides sacculifer"),
                               QStringLiteral("Globorotalia truncatulinoides"),
                               QStringLiteral("Turborotalita quinqueloba")};
    QStringList many;
    for (int i = 1; i <= 14; ++i) many << QStringLiteral("Borehole sample %1 (upper core)").arg(i);
    struct {
        const char* what;
        int w, h;
        QStringList names;
        bool whole;  // every name fits whole
    } cases[] = {
        {"long names over a wide graph", 1164, 375, layers, true},
        {"short names beside long ones", 420, 300, mixed, true},
        {"long names over a narrow graph", 300, 300, layers, false},
        {"many long names", 520, 300, many, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(c.w, c.h);
        grcontext& g = *t;
        legendonly(g);
        stelk::test::askmargins(g, 8);
        seriesentries(g, static_cast<int>(c.names.size()));
        g.legendstringlist = c.names;
        g.recordmarks = true;
        ASSERT_TRUE(drawgraph(g));
        g.recordmarks = false;
        std::vector<const grtextbox*> texts(static_cast<std::size_t>(c.names.size()) + 1, nullptr);
        for (const grtextbox& b : g.drawntexts)
            if (b.role == grtextrole::Legend && b.legendentry >= 1 && b.legendentry <= c.names.size())
                texts[static_cast<std::size_t>(b.legendentry)] = &b;
        QRectF legend;
        for (const grmarkbox& m : g.drawnmarks)
            if (m.legendentry > 0) legend = legend.isNull() ? m.box : legend.united(m.box);
        bool shortened = false;
        for (qsizetype i = 1; i <= c.names.size(); ++i) {
            const grtextbox* b = texts[static_cast<std::size_t>(i)];
            ASSERT_NE(b, nullptr) << "entry " << i << " is not drawn";
            EXPECT_FALSE(b->text.trimmed().isEmpty()) << "entry " << i;
            shortened = shortened || b->text != c.names[i - 1];
            legend = legend.united(b->box);
        }
        EXPECT_EQ(g.textsleftout, 0);
        EXPECT_EQ(shortened, !c.whole);
        // Every entry within the room given: the bitmap less 4 pixels.
        EXPECT_GE(legend.left(), 0);
        EXPECT_LE(legend.right(), c.w - 4 + 1);
        // Columns: the entries whose texts start at one place; from each
        // column's longest text to the next column's texts only the next
        // sample and the gap between columns.
        std::vector<std::pair<double, double>> columns;  // text start, farthest text end
        for (qsizetype i = 1; i <= c.names.size(); ++i) {
            const QRectF& box = texts[static_cast<std::size_t>(i)]->box;
            if (columns.empty() || box.left() > columns.back().second)
                columns.emplace_back(box.left(), box.right());
            else
                columns.back().second = std::max(columns.back().second, box.right());
        }
        ASSERT_GE(columns.size(), 2u);
        for (std::size_t k = 0; k + 1 < columns.size(); ++k) {
            const double between = columns[k + 1].first - columns[k].second;
            EXPECT_GE(between, 15 + legendcolumngap - 2) << "column " << k + 2 << " stands on column " << k + 1;
            // The ink of a shortened name may end a character's width
            // short of its room.
            EXPECT_LE(between, 15 + legendcolumngap + (c.whole ? 3 : 8)) << "column " << k + 2 << " stands apart";
        }
    }
}

TEST(GraphLegend, GroupEntryDotAndSeriesEntryLines) {
    testgraph t;
    grcontext& g = *t;
    legendonly(g);
    g.grouplegend = true;
    g.legendstringlist = {QStringLiteral("A&B")};
    g.symbolstringlist = {QStringLiteral("Dot")};
    g.legendcolors = TarrayCol::fromValues({0xFFFF0000u});
    g.symbolsize = 0;  // plotted symbols vanish; the glyph keeps half-size 4
    const QString svg = QString::fromLatin1(rendersvg(g));
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<circle cx=\"80\" cy=\"16\" r=\"4\" fill=\"rgb(255,0,0)\" stroke=\"none\"/>\r\n") +
                             textline(95, 10, QStringLiteral("A&#38;B"))))
        << svg.toStdString();
    EXPECT_EQ(g.symbolsize, 0);

    seriesentries(g, 1);
    const QString pdf = QString::fromLatin1(renderpdf(g));
    EXPECT_TRUE(pdf.contains(QStringLiteral("1 0 0 RG 5 w 80 398 m 90 398 l S \r\n")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("0 0 0 rg BT /F1 11 Tf 95 %1 Td (S1)Tj ET \r\n").arg(grnum(414 - baseline(10)))));
    EXPECT_TRUE(QString::fromLatin1(rendersvg(g)).contains(QStringLiteral(
        "<line x1=\"80\" y1=\"16\" x2=\"90\" y2=\"16\" stroke-width=\"5\" stroke=\"rgb(255,0,0)\"/>")));
}

TEST(GraphLegend, ColoursAndPointSymbols) {
    testgraph t;
    grcontext& g = *t;
    legendonly(g);
    g.grouplegend = true;
    g.legendstringlist = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    g.symbolstringlist = {QStringLiteral("Square"), QStringLiteral("Label text"), QStringLiteral("fill square")};
    g.legendcolors = TarrayCol::fromValues({0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
    QString svg = QString::fromLatin1(rendersvg(g));
    // Square at half-size 4 around (80, 16); names outside the sixteen
    // (letter case counts) give the text alone.
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<rect width=\"8\" height=\"8\" x=\"76\" y=\"12\" stroke=\"rgb(0,0,255)\" fill=\"none\"/>")));
    EXPECT_EQ(svg.count(QStringLiteral("<rect width")), 1);
    EXPECT_EQ(svg.count(QStringLiteral("text-anchor=\"start\"")), 3);

    g.colors = false;
    svg = QString::fromLatin1(rendersvg(g));
    EXPECT_FALSE(svg.contains(QStringLiteral("rgb(0,0,255)")));
    EXPECT_TRUE(svg.contains(QStringLiteral("stroke=\"rgb(0,0,0)\" fill=\"none\"")));

    g.pointsymbols = true;
    svg = QString::fromLatin1(rendersvg(g));
    EXPECT_EQ(svg.count(QStringLiteral("<circle cx=\"80\" ")), 3);

    // An empty list writes nothing.
    g.legendstringlist = QStringList();
    EXPECT_FALSE(QString::fromLatin1(rendersvg(g)).contains(QStringLiteral("<text")));
}

TEST(GraphLegend, GroupLegendFromRows) {
    testgraph t;
    grcontext& g = *t;
    // Group 1: row 1 has no x, row 2 is a red Square, row 4 a blue Dot.
    // Group 2: no row with both coordinates. Group 3: row 6. Row 7: no group.
    const TarrayD x = TarrayD::fromValues({MISSING, 1, 2, 3, MISSING, 5, 6});
    const TarrayD y = TarrayD::fromValues({1, 1, MISSING, 3, 4, 5, 6});
    const TarrayI groups = TarrayI::fromValues({1, 1, 2, 1, 2, 3, MISSING_INT});
    const TarrayCol colours =
        TarrayCol::fromValues({0xFF00FF00u, 0xFFFF0000u, 0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF123456u, 0xFF000000u});
    const QStringList symbols = {QStringLiteral("Star"), QStringLiteral("Square"), QStringLiteral("Dot"),
                                 QStringLiteral("Dot"),  QStringLiteral("Dot"),    QStringLiteral("Oval"),
                                 QStringLiteral("Dot")};
    const QStringList names = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    g.legendstringlist = {QStringLiteral("old")};
    setgrouplegend(g, x, y, groups, names, colours, symbols);
    EXPECT_TRUE(g.grouplegend);
    EXPECT_FALSE(g.legend);  // the window switches it on
    EXPECT_EQ(g.legendstringlist, (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    EXPECT_EQ(g.symbolstringlist, (QStringList{QStringLiteral("Square"), QStringLiteral("Oval")}));
    ASSERT_EQ(g.legendcolors.length(), groups.length());
    EXPECT_EQ(g.legendcolors[1], 0xFFFF0000u);
    EXPECT_EQ(g.legendcolors[2], 0xFF123456u);
    EXPECT_EQ(g.legendcolors[3], 0u);
    // Group three's entry stands in the second row.
    legendonly(g);
    EXPECT_TRUE(QString::fromLatin1(rendersvg(g)).contains(textline(95, 22, QStringLiteral("three"))));

    // Codes all 0 or missing: no entries.
    const TarrayI none = TarrayI::fromValues({0, 0, MISSING_INT, 0, 0, 0, 0});
    setgrouplegend(g, x, y, none, names, colours, symbols);
    EXPECT_TRUE(g.legendstringlist.isEmpty());
    EXPECT_TRUE(g.symbolstringlist.isEmpty());
}

TEST(GraphLegend, SeriesSamplesAreDrawnAsTheirSeries) {
    // Each entry's sample is drawn by its series' own drawer, shaped to a
    // 10 x 10 box at the entry's anchor: bars as their filled, outlined
    // rectangles, a dashed curve as its dashed line, points as their
    // symbol; a series the graph does not draw keeps the thick line.
    testgraph t;
    grcontext& g = *t;
    legendonly(g);
    g.grouplegend = false;
    const TColor red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, grey = 0xFF808080u;
    g.legendstringlist = {QStringLiteral("bars"), QStringLiteral("curve"), QStringLiteral("points"), QStringLiteral("none")};
    g.legendcolors = TarrayCol::fromValues({red, green, blue, grey});
    addrec(g, 0.1, 0.1, 0.2, 0.5, 1, red, false, false);
    addline(g, 0.1, 0.1, 0.9, 0.9, 1, green, dashstyle::Dash, 2);
    addsquare(g, 0.5, 0.5, 1, blue);
    // A red line too: the filled rectangle is the sample a colour prefers.
    addline(g, 0.1, 0.9, 0.9, 0.1, 1, red, dashstyle::Solid, -1);
    const QString svg = QString::fromLatin1(rendersvg(g));
    EXPECT_TRUE(svg.contains(QStringLiteral("<rect width=\"10\" height=\"10\" x=\"80\" y=\"11\" fill=\"rgb(255,0,0)\" "
                                            "stroke=\"rgb(0,0,0)\" stroke-width=\"1\" fill-opacity=\"1\"/>")))
        << svg.toStdString();
    const QString curve = QStringLiteral("<line x1=\"80\" y1=\"28\" x2=\"90\" y2=\"28\" stroke-width=\"2\" stroke=\"rgb(0,255,0)\"");
    ASSERT_TRUE(svg.contains(curve)) << svg.toStdString();
    // Dashed as the curve is.
    EXPECT_TRUE(svg.mid(svg.indexOf(curve) + curve.size()).startsWith(QStringLiteral("\r\n stroke-dasharray=\"8,4\"")));
    // The glyph of the points' symbol, at the legend's glyph size.
    EXPECT_TRUE(svg.contains(QStringLiteral("<rect width=\"8\" height=\"8\" x=\"81\" y=\"36\" stroke=\"rgb(0,0,255)\" fill=\"none\"/>")))
        << svg.toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<line x1=\"80\" y1=\"52\" x2=\"90\" y2=\"52\" stroke-width=\"5\" stroke=\"rgb(128,128,128)\"/>")));
    // The samples are in the PDF too.
    const QString pdf = QString::fromLatin1(renderpdf(g));
    EXPECT_TRUE(pdf.contains(QStringLiteral("80 386 m 90 386 l"))) << pdf.toStdString();

    // Every row in one colour (a radar chart's default): each entry shows
    // the polygon its row gets, filled translucent under filledpoly, not
    // the spokes of the same colour.
    cleargraph(g);
    legendonly(g);
    g.filledpoly = true;
    g.legendstringlist = {QStringLiteral("a"), QStringLiteral("b")};
    g.legendcolors = TarrayCol::fromValues({colBlack, colBlack});
    addline(g, 0, 0, 1, 1, 1, colBlack, dashstyle::Solid, -1);  // a spoke
    for (int i = 0; i < 2; ++i) {
        grobject o;
        o.otyp = otype::Polygon;
        o.Color = colBlack;
        o.style = i == 0 ? dashstyle::Solid : dashstyle::Dot;
        o.pointlistx = makepointlist({0.1, 0.5, 0.9});
        o.pointlisty = makepointlist({0.1, 0.9, 0.1});
        g.grobjects.push_back(o);
    }
    const QString radar = QString::fromLatin1(rendersvg(g));
    EXPECT_TRUE(radar.contains(QStringLiteral("<path d=\"M 80 21 L 90 21 90 11 80 11 80 21\" stroke=\"rgb(0,0,0)\" "
                                              "fill=\"rgb(0,0,0)\" stroke-width=\"1\" fill-opacity=\"0.25\"/>")))
        << radar.toStdString();
    EXPECT_TRUE(radar.contains(QStringLiteral("<path d=\"M 80 33 L 90 33 90 23 80 23 80 33\"")));
    // The legend's samples leave the graph as it was.
    EXPECT_EQ(g.grobjects.size(), 3u);
    EXPECT_EQ(g.xscaleend, 1);
    EXPECT_EQ(g.xmargin, 80);
}

TEST(GraphLegend, SeriesOfOneColourInManyPiecesShowTheirOwnLook) {
    // Two curves of one colour, each drawn in several pieces, the second
    // dashed (lines) or in squares (dots): the second entry's sample is
    // dashed or a square, not another piece of the first series.
    for (const bool dots : {false, true}) {
        SCOPED_TRACE(dots ? "dots" : "lines");
        testgraph t;
        grcontext& g = *t;
        legendonly(g);
        g.legendstringlist = {QStringLiteral("a"), QStringLiteral("b")};
        g.legendcolors = TarrayCol::fromValues({colBlack, colBlack});
        for (int series = 0; series < 2; ++series)
            for (int k = 0; k < 4; ++k) {
                const double x = 0.1 + 0.2 * k, y = 0.3 + 0.4 * series;
                if (dots)
                    addsymbolkind(g, series == 0 ? otype::Dot : otype::Square, x, y, 2, colBlack);
                else
                    addline(g, x, y, x + 0.2, y, 1, colBlack, series == 0 ? dashstyle::Solid : dashstyle::Dash, -1);
            }
        g.recordmarks = true;
        ASSERT_TRUE(drawgraph(g));
        g.recordmarks = false;
        std::set<std::pair<otype, dashstyle>> looks[3];
        for (const grmarkbox& m : g.drawnmarks)
            if (m.legendentry >= 1 && m.legendentry <= 2) looks[m.legendentry].insert({m.look.symbol, m.look.dash});
        ASSERT_FALSE(looks[1].empty());
        ASSERT_FALSE(looks[2].empty());
        if (dots) {
            EXPECT_EQ(looks[1].begin()->first, otype::Dot);
            EXPECT_EQ(looks[2].begin()->first, otype::Square);
        } else {
            EXPECT_EQ(looks[1].begin()->second, dashstyle::Solid);
            EXPECT_EQ(looks[2].begin()->second, dashstyle::Dash);
        }
    }
}

TEST(GraphLegend, OverAFixedAspectGraphTheLegendStandsCentredAndKeepsItsNames) {
    // Without a frame, over a graph of a fixed aspect: a short legend stands
    // centred on the box; a legend of long names on a small box takes more
    // rows rather than lose a name.
    struct {
        int w, h;
        QStringList names;
    } cases[] = {
        {480, 414, {QStringLiteral("Core 1"), QStringLiteral("Core 2")}},
        {226, 200,
         {QStringLiteral("Neogloboquadrina pachyderma"), QStringLiteral("Neogloboquadrina incompta"),
          QStringLiteral("Neogloboquadrina dutertrei"), QStringLiteral("Globigerinoides ruber"),
          QStringLiteral("Globigerinoides sacculifer"), QStringLiteral("Globigerinoides conglobatus"),
          QStringLiteral("Globorotalia truncatulinoides"), QStringLiteral("Globorotalia inflata"),
          QStringLiteral("Globigerina bulloides"), QStringLiteral("Orbulina universa")}},
    };
    for (const auto& c : cases) {
        testgraph t(c.w, c.h);
        grcontext& g = *t;
        legendonly(g);
        g.keepaspect = true;
        seriesentries(g, static_cast<int>(c.names.size()));
        g.legendstringlist = c.names;
        ASSERT_TRUE(drawgraph(g));
        QRectF legend;
        int entries = 0;
        for (const grtextbox& b : g.drawntexts)
            if (b.role == grtextrole::Legend) {
                legend = legend.isNull() ? b.box : legend.united(b.box);
                ++entries;
            }
        EXPECT_EQ(entries, c.names.size()) << c.w;
        EXPECT_EQ(g.textsleftout, 0) << c.w;
        if (c.names.size() == 2) {
            EXPECT_NEAR(legend.center().x() - 7.5, c.w / 2.0, 3);  // the samples stand left of the texts
        }
    }
}

TEST(GraphLegend, RowsKeepTheirInksApartAndTwelvePixelsWhereTheyCan) {
    // Names that reach from an accented capital or a parenthesis down to a
    // descender stand a whole gap apart; short plain names keep rows 12
    // pixels apart.
    struct {
        QStringList names;
        bool twelve;  // rows 12 pixels apart
    } cases[] = {
        {{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3"), QStringLiteral("S4")}, true},
        {{QStringLiteral("Air temperature Falun (degrees C)"), QStringLiteral("Air temperature Umeå (degrees C)"),
          QStringLiteral("Air temperature Göteborg (degrees C)"), QStringLiteral("Air temperature Östersund (degrees C)")},
         false},
        {{QStringLiteral("Ångström (jg)"), QStringLiteral("Équipe [yq]"), QStringLiteral("Øresund {gp}"),
          QStringLiteral("ÅÉÖ (gjpqy)")},
         false},
    };
    for (const auto& c : cases) {
        testgraph t(640, 414);
        grcontext& g = *t;
        legendonly(g);
        seriesentries(g, static_cast<int>(c.names.size()));
        g.legendstringlist = c.names;
        ASSERT_TRUE(drawgraph(g));
        std::vector<QRectF> inks;
        for (const grtextbox& b : g.drawntexts)
            if (b.role == grtextrole::Legend) inks.push_back(b.box);
        ASSERT_EQ(inks.size(), static_cast<std::size_t>(c.names.size())) << c.names.join(", ").toStdString();
        for (std::size_t i = 0; i + 1 < inks.size(); ++i)
            EXPECT_GE(inks[i + 1].top() - inks[i].bottom(), textinkgap)
                << c.names[static_cast<int>(i)].toStdString() << " over " << c.names[static_cast<int>(i) + 1].toStdString();
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setFont(grfont(g));
        const double pitch = laylegend(g, QFontMetricsF(p.font(), p.device())).pitch;
        if (c.twelve) EXPECT_EQ(pitch, 12);
        else EXPECT_GT(pitch, 12);
    }
}

TEST(GraphLegend, AThinCurvesSampleShowsTheCurvesOwnColour) {
    // A 1 px curve's sample lay on a whole pixel row, shared half and half
    // by two rows: it read as a tint half-way to white (#1B9E77 as
    // #8DCFBB) beside the curve it names. Odd widths stand on a row's
    // middle, even widths on its edge; the files are not raster.
    const TColor teal = 0xFF1B9E77u;
    for (const double width : {1.0, 2.0, 3.0}) {
        testgraph t;
        grcontext& g = *t;
        legendonly(g);
        seriesentries(g, 1, teal);
        grobject o;
        o.otyp = otype::Polyline;
        o.Color = teal;
        o.width = width;
        o.pointlistx = makepointlist({0.1, 0.9});
        o.pointlisty = makepointlist({0.3, 0.7});
        g.grobjects.push_back(o);
        // Column 85 crosses the sample only: the curve stands in the plot.
        t.bitmap.fill(Qt::white);
        ASSERT_TRUE(drawgraph(g));
        // The sample's rows within its 10 px box at the first entry.
        int full = 0, tinted = 0;
        for (int y = 0; y < 40; ++y) {
            const QColor c = t.bitmap.pixelColor(85, y);
            if (c == QColor::fromRgba(teal)) ++full;
            else if (c != Qt::white) ++tinted;
        }
        EXPECT_EQ(full, static_cast<int>(width)) << "width " << width;
        EXPECT_EQ(tinted, 0) << "width " << width;
    }
}
