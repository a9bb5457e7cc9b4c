// The layout a render makes before it draws: margins that hold the texts,
// tick rows coarse enough for their labels, category labels thinned and
// shortened, legends and keys that fit, equal scales where asked for, and
// ranges too wide or too narrow for a scale drawn without ticks.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "graph/grarcs.h"
#include "graph/grbuilders.h"
#include "graph/graxes.h"
#include "graph/grcategories.h"
#include "graph/grcolorscale.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grlayout.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grsettingsfile.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "grtesthelp.h"
#include "platform/graphtype.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::setrange;
using stelk::test::testgraph;
using stelk::test::textsclear;

namespace {

// The drawn texts whose text is one of the axis's tick labels, by the
// labels axisticks gives for the graph as it was last laid out.
QStringList ticklabels(grcontext& g, bool horizontal) {
    QPainter p(g.bitmap);
    p.setFont(grfont(g));
    QStringList out;
    for (const axistick& t : axisticks(g, horizontal, QFontMetricsF(p.font(), p.device()))) out << t.label;
    return out;
}

}  // namespace

TEST(GraphLayout, TickRowsTakeCoarserStepsUntilTheirLabelsFit) {
    // Each case: a range, the bitmap's size, and the step the labels fit
    // at (the wanted 11 ticks would crowd them). The steps are 1, 2 or 5
    // times a power of ten.
    struct {
        double lo, hi;
        int w, h;
        QStringList xlabels;
    } cases[] = {
        // The vector plot's axis: 0.75 apart, "-0.75" and "0.00" would touch.
        {-0.75, 3.3, 300, 300, {"0", "1", "2", "3"}},
        {0, 100000, 280, 300, {"0", "50000", "100000"}},
        // Labels that would all read "0" are written with exponents.
        {-1e-5, 1e-5, 300, 300, {"-1.0E-05", "0.0E+00", "1.0E-05"}},
        // Room enough: the row of the wanted count stays.
        {0, 10, 480, 414, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " on " << c.w);
        testgraph t(c.w, c.h);
        grcontext& g = *t;
        g.xlabeltext = QStringLiteral("x");
        g.ylabeltext = QStringLiteral("y");
        stelk::test::askmargins(g);
        setrange(g, c.lo, c.hi, c.lo, c.hi);
        ASSERT_TRUE(drawgraph(g));
        EXPECT_TRUE(textsclear(g));
        EXPECT_EQ(ticklabels(g, true), c.xlabels);
        // The vertical axis has the room of the plot area's height.
        const QStringList y = ticklabels(g, false);
        EXPECT_GE(y.size(), 2);
        for (const QString& label : y) EXPECT_TRUE(stelk::test::drawntexts(g).contains(label)) << label.toStdString();
    }
}

TEST(GraphLayout, RangesWithoutAScaleAreDrawnWithoutTicks) {
    // Ends near the largest numbers (their span overflows), a span of a few
    // denormal units, and a span the numbers cannot step through: each is
    // drawn without ticks and with its titles (a tick loop that never ends
    // runs into the test's time limit).
    struct {
        double lo, hi;
        bool norow;  // niceticks lays no row at all
    } cases[] = {{-1e308, 1e308, true}, {-1.7e308, 1.7e308, true}, {0, 5e-324, true}, {0, 1e-320, true},
                 // Widened to reach zero, the row has no tick inside the range.
                 {1e15, 1e15 + 0.25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const tickrow r = niceticks(c.lo, c.hi, 11);
        EXPECT_EQ(r.err, c.norow ? 1 : 0);
        testgraph t;
        grcontext& g = *t;
        g.xlabeltext = QStringLiteral("x title");
        g.ylabeltext = QStringLiteral("y title");
        addline(g, c.lo, c.lo, c.hi, c.hi, 1, colBlack, dashstyle::Solid, -1);
        autoscale(g, true, true);
        setrange(g, c.lo, c.hi, c.lo, c.hi);
        drawgraph(g);
        const QStringList drawn = stelk::test::drawntexts(g);
        EXPECT_FALSE(drawn.contains(QStringLiteral("0")));
        EXPECT_TRUE(ticklabels(g, true).isEmpty());
        EXPECT_TRUE(ticklabels(g, false).isEmpty());
        EXPECT_TRUE(textsclear(g));
    }
    // Data that span the whole range of the numbers autoscale to a range
    // that is finite, and draw.
    testgraph t;
    addline(*t, -1e308, -1e308, 1e308, 1e308, 1, colBlack, dashstyle::Solid, -1);
    autoscale(*t, true, true);
    EXPECT_TRUE(std::isfinite(t->xscalestart) && std::isfinite(t->xscaleend));
    EXPECT_TRUE(std::isfinite(t->scalex) && t->scalex > 0);
    EXPECT_TRUE(drawgraph(*t));
    // Values a few denormal units apart are opened up like equal values.
    testgraph d;
    addline(*d, 0, 0, 5e-324, 5e-324, 1, colBlack, dashstyle::Solid, -1);
    autoscale(*d, true, true);
    EXPECT_TRUE(drawablerange(d->xscalestart, d->xscaleend));
    EXPECT_TRUE(drawgraph(*d));
}

TEST(GraphLayout, MarginsGrowToHoldTheTextsAroundThePlot) {
    testgraph t;
    grcontext& g = *t;
    g.xlabeltext = QStringLiteral("Depth below the sea floor in metres");
    g.ylabeltext = QStringLiteral("Counts");
    g.fontsize = 18;
    setrange(g, 0, 1, -123456.5, 987654.25);  // wide y labels
    g.mintick2 = 4;
    ASSERT_TRUE(drawgraph(g));
    EXPECT_GT(g.xmargin, 80);
    EXPECT_TRUE(textsclear(g));
    // Shorter labels: each margin holds what its own texts need and no
    // more, so that the frame fills the bitmap: the left one the tick
    // labels, the bottom one a line of tick labels, the right one half the
    // last of them, the top one half the top tick label.
    g.fontsize = 11;
    g.xlabeltext.clear();
    g.ylabeltext.clear();
    setrange(g, 0, 1, 0, 1);
    ASSERT_TRUE(drawgraph(g));
    QPainter p(g.bitmap);
    p.setFont(grfont(g));
    const QFontMetricsF fm(p.font(), p.device());
    p.end();
    EXPECT_GE(g.xmargin, fm.horizontalAdvance(QStringLiteral("0.0")) + 7);
    EXPECT_LT(g.xmargin, 40);
    EXPECT_LT(rightmargin(g), g.xmargin);
    EXPECT_LT(g.ymargin, fm.height());
    EXPECT_GE(bottommargin(g), 5 + fm.height());
    EXPECT_LT(bottommargin(g), 5 + 2 * fm.height());
    EXPECT_GE(g.width, 0.85 * 480);
    EXPECT_GE(g.height, 0.85 * 414);
    EXPECT_TRUE(textsclear(g));

    // A colour scale with a long title and wide labels widens the right
    // margin alone.
    const int left = g.xmargin;
    g.colorscale = true;
    g.colorscalemin = -1234567;
    g.colorscalemax = 7654321;
    g.colorscaletitle = QStringLiteral("Density of points");
    ASSERT_TRUE(drawgraph(g));
    EXPECT_GT(rightmargin(g), 80);
    EXPECT_EQ(g.xmargin, left);
    EXPECT_TRUE(stelk::test::drawntexts(g).contains(QStringLiteral("Density of points")));
    EXPECT_TRUE(textsclear(g));

    // Margins asked for are kept as the least margins, on both sides.
    g.colorscale = false;
    g.xmargin = 120;
    g.ymargin = 100;
    ASSERT_TRUE(drawgraph(g));
    EXPECT_EQ(g.xmargin, 120);
    EXPECT_EQ(g.ymargin, 100);
    EXPECT_EQ(rightmargin(g), 120);
    EXPECT_EQ(bottommargin(g), 100);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_EQ(g.xmargin, 120);
}

TEST(GraphLayout, ATitleKeepsApartFromTheTopNumberOfTheAxis) {
    // The range ends on a tick, whose number stands half over the top
    // margin where the title stands: on a small graph as on a large one,
    // at the default type size and a larger one, the two keep apart.
    struct sizecase {
        int w, h;
        float points;
    };
    for (const sizecase c : {sizecase{320, 211, 11}, sizecase{480, 414, 11}, sizecase{320, 211, 16}}) {
        testgraph t(c.w, c.h);
        grcontext& g = *t;
        g.title = QStringLiteral("Observed and expected nearest neighbour distances");
        g.ylabeltext = QStringLiteral("Frequency");
        g.fontsize = c.points;
        setrange(g, 0, 13.5, 0, 40);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        ASSERT_TRUE(stelk::test::drawntexts(g).contains(QStringLiteral("40")));
        EXPECT_TRUE(stelk::test::figureclear(g)) << c.w << " x " << c.h << " at " << c.points << " pt";
    }
}

TEST(GraphLayout, TheFilesDrawOnTheMarginsTheScreenHas) {
    // Unequal margins: a wide left margin for the tick labels and title, a
    // narrow right one. The frame, the clip and the grid of both files stand
    // where the screen has them.
    testgraph t;
    grcontext& g = *t;
    g.ylabeltext = QStringLiteral("Counts");
    g.grid = true;
    setrange(g, 0, 10, 0, 1000);
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    const int l = g.xmargin, top = g.ymargin, r = rightmargin(g), b = bottommargin(g);
    ASSERT_GT(l, r);
    ASSERT_GT(b, top);
    const int PW = 480 - l - r, PH = 414 - top - b;
    EXPECT_TRUE(svg.contains(QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" />").arg(l).arg(top).arg(PW).arg(PH)));
    EXPECT_TRUE(svg.contains(QStringLiteral("<rect width=\"%3\" height=\"%4\" x=\"%1\" y=\"%2\" stroke=\"black\"").arg(l).arg(top).arg(PW).arg(PH)));
    // The vertical grid line at x = 5 runs from the top to the bottom edge.
    EXPECT_TRUE(svg.contains(QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke-width=\"0.5\"")
                                 .arg(grnum(l + PW / 2.0), grnum(top), grnum(414 - b))));
    const QString pdf = QString::fromLatin1(stelk::test::renderpdf(g));
    // PDF counts from the bottom: the frame starts at the bottom margin.
    EXPECT_TRUE(pdf.contains(QStringLiteral("1 w 0 0 0 RG %1 %2 %3 %4 re S ").arg(l).arg(b).arg(PW).arg(PH)));
    EXPECT_TRUE(pdf.contains(QStringLiteral("q %1 %2 %3 %4 re W n ").arg(l).arg(b).arg(PW).arg(PH)));
    EXPECT_TRUE(pdf.contains(QStringLiteral("RG %1 %2 m %1 %3 l S ").arg(grnum(l + PW / 2.0), grnum(414 - top), grnum(b))));
}

TEST(GraphLayout, ASmallBitmapShrinksTheDefaultMarginsNotTheAskedOnes) {
    testgraph t(200, 160);
    grcontext& g = *t;
    g.xlabeltext = QStringLiteral("x");
    g.ylabeltext = QStringLiteral("y");
    setrange(g, 0, 10, 0, 10);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_LT(g.xmargin, 80);
    EXPECT_LT(g.ymargin, 80);
    EXPECT_GT(g.width, 60);
    EXPECT_TRUE(textsclear(g));
    // A margin the graph cannot hold is still a white graph.
    g.xmargin = 150;
    EXPECT_FALSE(drawgraph(g));
}

namespace {

// A shortening of `whole`: its first (at least 8) characters, an ellipsis
// and its last ones.
bool shorteningof(const QString& shown, const QString& whole) {
    const QStringList parts = shown.split(QChar(0x2026));
    return parts.size() == 2 && parts[0].size() >= shortnamestart && !parts[1].isEmpty() &&
           whole.startsWith(parts[0]) && whole.endsWith(parts[1]) && shown.size() < whole.size();
}

// The metrics of the graph's default font (8.25 pt of the program's own
// type) on a bitmap.
struct namemetrics {
    QImage image{10, 10, QImage::Format_ARGB32_Premultiplied};
    QFontMetricsF fm = [this] {
        QPainter p(&image);
        QFont f = graphfont(owntypename());
        f.setPointSizeF(8.25);
        p.setFont(f);
        return QFontMetricsF(p.font(), p.device());
    }();
};

}  // namespace

TEST(GraphLayout, NamesAreShortenedInTheirMiddleAndStayApart) {
    // Names as a graph lists them, each given a room narrower than itself:
    // shortened to the room, each keeps its first 8 characters and its end
    // (the last word where it fits), and no two come out alike.
    const namemetrics m;
    const QFontMetricsF& fm = m.fm;
    const QStringList forams = {QStringLiteral("Neogloboquadrina pachyderma"), QStringLiteral("Neogloboquadrina incompta"),
                                QStringLiteral("Globigerinoides ruber"), QStringLiteral("Globigerinoides ruber pink")};
    const grnames siblings(forams);
    struct {
        QString name, room, shown;  // room: the width of this text
    } cases[] = {
        {forams[0], QStringLiteral("Neoglobo\u2026pachyderma"), QStringLiteral("Neoglobo\u2026pachyderma")},
        {forams[1], QStringLiteral("Neoglobo\u2026pachyderma"), QString()},
        {forams[2], QStringLiteral("Globigerinoides"), QString()},
        {forams[3], QStringLiteral("Globigerinoides ruber"), QString()},
        {QStringLiteral("A title much too long to stand in one line"), QStringLiteral("A title much too long"), QString()},
        // Too short to shorten, too long for the room: nothing fits.
        {QStringLiteral("Orbulina"), QStringLiteral("Orb"), QStringLiteral("")},
        {forams[0], QStringLiteral("Neo"), QStringLiteral("")},
    };
    QStringList shown;
    for (const auto& c : cases) {
        const double room = fm.horizontalAdvance(c.room);
        const QString t = fittedtext(fm, c.name, room, siblings);
        SCOPED_TRACE(c.name.toStdString() + " -> " + t.toStdString());
        if (!c.shown.isNull()) {
            EXPECT_EQ(t, c.shown);
        }
        if (c.shown.isNull() || !c.shown.isEmpty()) {
            EXPECT_TRUE(shorteningof(t, c.name));
            EXPECT_LE(fm.horizontalAdvance(t), room);
            shown << t;
        }
    }
    // The two Neogloboquadrina keep their species apart, as do the two
    // ruber, whose last word alone would be the same end.
    EXPECT_EQ(shown.size(), 5);
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("incompta")));
    EXPECT_TRUE(shown[4].endsWith(QStringLiteral("line")));
    EXPECT_NE(shown[2], shown[3]);
    QStringList distinct = shown;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), shown.size());
    // Blanks that pad a label stay around the shortened name.
    const QString padded = fittedtext(fm, QStringLiteral(" ") + forams[0] + QStringLiteral("  "),
                                      fm.horizontalAdvance(QStringLiteral(" Neoglobo\u2026pachyderma  ")), siblings);
    EXPECT_EQ(padded, QStringLiteral(" Neoglobo\u2026pachyderma  "));
    // A name that fits is shown whole.
    EXPECT_EQ(fittedtext(fm, forams[2], 1000, siblings), forams[2]);
}

namespace {

// The shortening as it was first written: every candidate tried, each
// measured as a whole. It measured the whole name again for each of them,
// which froze a window on a title of thousands of characters, but on the
// names a graph shows it is the reference the shortening must still give.
QString wholesearch(const QFontMetricsF& fm, const QString& name, double width, const grnames& siblings) {
    const QChar ellipsis(0x2026);
    if (fm.horizontalAdvance(name) <= width) return name;
    const int n = static_cast<int>(name.size());
    if (n <= shortnamestart || width <= 0) return QString();
    const std::vector<std::pair<int, int>> shared = siblings.sharing(name, shortnamestart);
    auto leastend = [&](int p) {
        int s = 0;
        for (const auto& [front, back] : shared)
            if (front >= p) s = std::max(s, back + 1);
        return s;
    };
    auto text = [&](int p, int s) { return name.left(p).trimmed() + ellipsis + name.right(s).trimmed(); };
    auto startok = [&](int p) { return name.left(p).trimmed().size() >= shortnamestart; };
    auto fits = [&](int p, int s) { return fm.horizontalAdvance(text(p, s)) <= width; };
    for (int j = n - 1; j > shortnamestart; --j) {
        if (!(name[j - 1].isSpace() && !name[j].isSpace())) continue;
        const int s = n - j;
        int lo = shortnamestart - 1, hi = j - 1;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fits(mid, s))
                lo = mid;
            else
                hi = mid - 1;
        }
        if (startok(lo) && leastend(lo) <= s) return text(lo, s);
    }
    int backupp = -1, backups = 0;
    for (int p = n - 2; p >= shortnamestart && startok(p); --p) {
        const int least = leastend(p);
        if (least > n - 1 - p) continue;
        const int s = std::max(least, std::min(n - 1 - p, p / 3));
        if (fits(p, s)) return text(p, s);
        const int some = std::max(least, std::min(n - 1 - p, 1));
        if (backupp < 0 && fits(p, some)) {
            backupp = p;
            backups = some;
        }
    }
    if (backupp < 0 && leastend(shortnamestart) == 0 && startok(shortnamestart) && fits(shortnamestart, 0)) {
        backupp = shortnamestart;
        backups = 0;
    }
    return backupp >= 0 ? text(backupp, backups) : QString();
}

}  // namespace

TEST(GraphLayout, ShorteningGivesWhatTryingEveryCandidateGives) {
    // Names of taxa, samples and titles, among siblings that share their
    // starts and ends, each in rooms from a few characters to nearly its
    // whole width: the shortening that measures only what can fit gives the
    // text that trying every candidate gives.
    const namemetrics m;
    const QFontMetricsF& fm = m.fm;
    const QStringList names = {
        QStringLiteral("Neogloboquadrina pachyderma"),
        QStringLiteral("Neogloboquadrina pachyderma sinistral"),
        QStringLiteral("Neogloboquadrina incompta"),
        QStringLiteral("Globigerinoides ruber"),
        QStringLiteral("Globigerinoides ruber pink"),
        QStringLiteral("Globorotaloides hexagonus"),
        QStringLiteral("Sample 0001 core GeoB 1023 depth 12.5 cm"),
        QStringLiteral("Sample 0002 core GeoB 1023 depth 12.5 cm"),
        QStringLiteral("Sample 0001 core GeoB 1028 depth 112.5 cm"),
        QStringLiteral("Relative abundance of planktonic foraminifera in the South Atlantic"),
        QStringLiteral("Orbulinauniversaslongwordwithoutanyblanksatall"),
        QStringLiteral("A  title   with    runs of     blanks"),
        QStringLiteral("\u00c5ngstr\u00f6m-scale d\u00e9bris on T\u00fcbingen plates"),
    };
    const grnames siblings(names);
    int shortened = 0;
    for (const QString& name : names) {
        const double whole = fm.horizontalAdvance(name);
        for (double room = 10; room < whole + 12; room += 7) {
            for (const grnames* among : {&siblings, static_cast<const grnames*>(nullptr)}) {
                const grnames none;
                const grnames& sib = among ? *among : none;
                const QString got = fittedtext(fm, name, room, sib);
                EXPECT_EQ(got, wholesearch(fm, name, room, sib)) << name.toStdString() << " in " << room;
                if (!got.isEmpty() && got != name) ++shortened;
            }
        }
    }
    // The rooms reach the cases where a shortening is found.
    EXPECT_GT(shortened, 100);
}

TEST(GraphLayout, TitlesOfAnyLengthAreShortenedToTheirRoom) {
    // A title of 100,000 characters (a settings file can carry one) is cut
    // to its start and end, with its last word kept whole, as a short one is.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QFontMetricsF fm(p.font(), p.device());
    QString title;
    for (int k = 0; title.size() < 100000; ++k) title += QStringLiteral("layer %1 of the core ").arg(k);
    title += QStringLiteral("bottom");
    const QString shown = fittedtext(fm, title, 400);
    EXPECT_TRUE(shorteningof(shown, title)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026bottom"))) << shown.toStdString();
    EXPECT_LE(fm.horizontalAdvance(shown), 400);
    EXPECT_GT(fm.horizontalAdvance(shown), 300);  // the start takes what room there is
    // A word of 100,000 characters keeps a third as much end as start.
    const QString word(100000, QChar('m'));
    const QString cut = fittedtext(fm, word, 400);
    EXPECT_TRUE(shorteningof(cut, word)) << cut.toStdString();
    EXPECT_EQ(cut.section(QChar(0x2026), 1).size(), cut.section(QChar(0x2026), 0, 0).size() / 3);
    EXPECT_LE(fm.horizontalAdvance(cut), 400);
}

TEST(GraphLayout, TextsThatCannotFitAreShortenedInTheirMiddle) {
    testgraph t(300, 260);
    grcontext& g = *t;
    setrange(g, 0, 4, 0, 10);
    const QString title = QStringLiteral("A title much too long to stand on a graph of this width in one line");
    g.title = title;
    g.xlabels = true;
    g.M = 3;
    g.xlabelstringlist = {QStringLiteral("Neogloboquadrina pachyderma"), QStringLiteral("b"), QStringLiteral("c")};
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    const QStringList drawn = stelk::test::drawntexts(g);
    bool titleshown = false, category = false;
    for (const QString& s : drawn) {
        titleshown = titleshown || shorteningof(s, title);
        category = category || s == g.xlabelstringlist[0] || shorteningof(s, g.xlabelstringlist[0]);
    }
    EXPECT_TRUE(titleshown) << drawn.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(category) << drawn.join(QStringLiteral("|")).toStdString();
}

TEST(GraphLayout, CategoryLabelsAreThinnedWhenTheyWouldTouch) {
    testgraph t(300, 300);
    grcontext& g = *t;
    const int n = 60;
    setrange(g, 0, n + 1, 0, 10);
    g.xlabels = true;
    g.M = n;
    for (int i = 1; i <= n; ++i) g.xlabelstringlist << QStringLiteral("c%1").arg(i);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    const QStringList drawn = stelk::test::drawntexts(g);
    EXPECT_TRUE(drawn.contains(QStringLiteral("c1")));
    const auto shown = std::count_if(drawn.begin(), drawn.end(), [](const QString& s) { return s.startsWith('c'); });
    EXPECT_GT(shown, 5);
    EXPECT_LT(shown, n);
    // Every k-th label is shown, from the first, and a note says how many
    // are not, off the plot area.
    int k = 1;
    while (k < n && !drawn.contains(QStringLiteral("c%1").arg(k + 1))) ++k;
    ASSERT_GT(k, 1) << drawn.join(QStringLiteral("|")).toStdString();
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(drawn.contains(QStringLiteral("c%1").arg(i)), (i - 1) % k == 0) << i;
    EXPECT_EQ(g.textsleftout, n - shown);
    const QString note = QStringLiteral("%1 labels not shown").arg(n - shown);
    ASSERT_TRUE(drawn.contains(note));
    for (const grtextbox& b : g.drawntexts)
        if (b.text == note) {
            EXPECT_FALSE(b.box.intersects(QRectF(g.xmargin, g.ymargin, g.width, g.height)));
        }
    // Row labels of a matrix the same way.
    g.xlabels = false;
    g.ylabels = true;
    g.N = n;
    g.ylabelstringlist = g.xlabelstringlist;
    setrange(g, 0, 3, -n, 0);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
}

namespace {

// The faults of these rules the render of g at its bitmap's size shows.
std::vector<stelk::test::figurefault> faultsof(grcontext& g, std::initializer_list<int> rules) {
    std::vector<stelk::test::figurefault> out;
    if (!stelk::test::renderrecorded(g)) return out;
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
        if (std::find(rules.begin(), rules.end(), f.rule) != rules.end()) out.push_back(f);
    return out;
}

// A graph of n turned category names, one under each of n bars.
void categorygraph(grcontext& g, const QStringList& names) {
    const int n = static_cast<int>(names.size());
    TarrayD h(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) h[i] = 1 + i % 7;
    plotbars(g, h, 1, 1, 1, TarrayCol(static_cast<std::size_t>(n) + 1, 0xFF00FFFFu), false);
    g.xlabels = true;
    g.M = n;
    g.xlabelstringlist = names;
    setrange(g, 0, n + 1, 0, 8);
}

}  // namespace

// 45 turned names under a plot of 480 pixels stood 1.4 pixels apart, which
// read as one; kept apart, half of them were left out. They keep the gap
// between inks, and the render asks for the width at which every one of
// them keeps it at the least type: there all 45 stand, none left out.
TEST(GraphLayout, CategoryNamesKeepTheInkGapAndAskTheWidthThatShowsThemAll) {
    testgraph t(480, 414);
    grcontext& g = *t;
    QStringList names;
    for (int i = 1; i <= 45; ++i) names << QStringLiteral("Ammonia sp%1 ").arg(i) + QString(i % 15, QLatin1Char('a'));
    categorygraph(g, names);
    for (const stelk::test::figurefault& f : faultsof(g, {1})) ADD_FAILURE() << "at 480: " << f.what;
    const QSizeF room = categoryroom(g);
    ASSERT_GT(room.width(), 480);
    EXPECT_LT(room.width(), 45 * 20) << "a line of the least type and the gap per name, and the margins";
    t.bitmap = QImage(static_cast<int>(std::ceil(room.width())), 414, QImage::Format_ARGB32_Premultiplied);
    for (const stelk::test::figurefault& f : faultsof(g, {1, 9})) ADD_FAILURE() << "at the width asked: " << f.what;
    EXPECT_EQ(g.textsleftout, 0);
    // Drawn at the width asked, the names ask no more (the margins of the
    // least type are narrower): a box that keeps it never grows again.
    EXPECT_LE(categoryroom(g).width(), room.width() + 0.5);
}

// Past the longest axis the names may ask, they are thinned rather than
// the graph growing without bound: every k-th shows, apart, and the note
// counts the others.
TEST(GraphLayout, VeryManyCategoryNamesAreThinnedPastTheLongestAxis) {
    testgraph t(480, 414);
    grcontext& g = *t;
    const int n = 1000;
    QStringList names;
    for (int i = 1; i <= n; ++i) names << QStringLiteral("Taxon %1").arg(i);
    categorygraph(g, names);
    ASSERT_TRUE(drawgraph(g));
    const double margins = 480 - g.width;
    const QSizeF room = categoryroom(g);
    EXPECT_LE(room.width(), largestcategoryaxis + margins + 1);
    EXPECT_GE(room.width(), largestcategoryaxis);
    t.bitmap = QImage(static_cast<int>(std::ceil(room.width())), 414, QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(faultsof(g, {1}).empty());
    const QStringList drawn = stelk::test::drawntexts(g);
    const auto shown = std::count_if(drawn.begin(), drawn.end(), [&names](const QString& s) { return names.contains(s); });
    EXPECT_GT(shown, n / 3);
    EXPECT_LT(shown, n);
    EXPECT_EQ(g.textsleftout, n - shown);
    EXPECT_TRUE(drawn.contains(QStringLiteral("%1 labels not shown").arg(n - shown))) << drawn.join('|').toStdString();
}

TEST(GraphLayout, LegendEntriesFitTheirColumns) {
    testgraph t(320, 360);
    grcontext& g = *t;
    setrange(g, 0, 1, 0, 1);
    g.legend = true;
    g.grouplegend = false;
    for (int i = 1; i <= 7; ++i)
        g.legendstringlist << QStringLiteral("Globorotalia truncatulinoides sample %1").arg(i);
    g.legendcolors = TarrayCol(8, 0xFFFF0000u);
    // Columns of four would cut the names: the legend takes one column of
    // seven rows, and every name shows whole.
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    QStringList drawn = stelk::test::drawntexts(g);
    for (const QString& name : g.legendstringlist) EXPECT_TRUE(drawn.contains(name)) << name.toStdString();
    EXPECT_GT(g.ymargin, 7 * 12);
    // On a bitmap too narrow even for one column, the names are shortened
    // in their middle, each keeping the end that tells it from the others.
    t.bitmap = QImage(180, 360, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    drawn = stelk::test::drawntexts(g);
    for (int i = 1; i <= 7; ++i) {
        bool found = false;
        for (const QString& s : drawn) found = found || (shorteningof(s, g.legendstringlist[i - 1]) && s.endsWith(QString::number(i)));
        EXPECT_TRUE(found) << i << " in " << drawn.join(QStringLiteral("|")).toStdString();
    }
    // A larger font spaces the rows by its own height.
    g.fontsize = 20;
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
}

TEST(GraphLayout, ColourScaleLabelsOnAShortBar) {
    // A plot area this low gives the bar its least length, on which the
    // numbers of 0..1 keep clear of each other, both ends numbered.
    testgraph t(400, 170);
    grcontext& g = *t;
    g.ymargin = 40;
    setrange(g, 0, 1, 0, 1);
    g.colorscale = true;
    g.colorscalemin = 0;
    g.colorscalemax = 1;
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    QStringList key;
    for (const grtextbox& t : g.drawntexts)
        if (t.role == grtextrole::Key) key << t.text;
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(key.front(), "0");
    EXPECT_EQ(key.back().toDouble(), 1.0) << key.join(' ').toStdString();
    EXPECT_GE(key.size(), 3);
}

TEST(GraphLayout, SizeKeyShowsRoundValuesAtTheBubblesScale) {
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 100, 0, 100);
    g.sizekeymax = 9;
    g.sizekeyfactor = 1;  // a bubble of value 9 has a radius of 9 x units
    g.sizekeytitle = QStringLiteral("Abundance");
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    const QStringList drawn = stelk::test::drawntexts(g);
    EXPECT_TRUE(drawn.contains(QStringLiteral("Abundance")));
    EXPECT_TRUE(drawn.contains(QStringLiteral("5")));
    EXPECT_TRUE(drawn.contains(QStringLiteral("2")));
    EXPECT_TRUE(drawn.contains(QStringLiteral("1")));
    // The key's circles have a bubble's radius: value x factor x scale.
    g.svgfile.clear();
    g.svg = true;
    drawgraph(g);
    g.svg = false;
    const QString svg = QString::fromLatin1(g.svgfile.bytes());
    EXPECT_TRUE(svg.contains(QStringLiteral("r=\"%1\"").arg(grnum(5 * g.scalex)))) << svg.toStdString();
    // A key whose largest value would be drawn too large shows smaller
    // round values.
    g.sizekeyfactor = 10;
    ASSERT_TRUE(drawgraph(g));
    EXPECT_FALSE(stelk::test::drawntexts(g).contains(QStringLiteral("5")));
    EXPECT_TRUE(textsclear(g));
    // Bubbles drawn far below a pixel per unit (the smallest bubble size)
    // still get a key that spans their values, each circle as small as the
    // bubbles of its value.
    g.sizekeyfactor = 0.01;
    g.svgfile.clear();
    g.svg = true;
    ASSERT_TRUE(drawgraph(g));
    g.svg = false;
    const QStringList tiny = stelk::test::drawntexts(g);
    for (const char* v : {"5", "2", "1"}) EXPECT_TRUE(tiny.contains(QString::fromLatin1(v))) << v;
    const QString tinysvg = QString::fromLatin1(g.svgfile.bytes());
    EXPECT_TRUE(tinysvg.contains(QStringLiteral("r=\"%1\"").arg(grnum(0.01 * g.scalex)))) << tinysvg.toStdString();
    EXPECT_TRUE(textsclear(g));
    // Values in the thousands (depths in metres) are written as the axes
    // write them, "1000" beside "500", not "1E03".
    g.sizekeymax = 1400;
    g.sizekeyfactor = 0.001;
    ASSERT_TRUE(drawgraph(g));
    const QStringList deep = stelk::test::drawntexts(g);
    for (const char* v : {"1000", "500", "200"}) EXPECT_TRUE(deep.contains(QString::fromLatin1(v))) << deep.join(' ').toStdString();
    cleargraph(g);
    EXPECT_EQ(g.sizekeymax, 0);
}

TEST(GraphLayout, AKeysTitleKeepsItsRoomOnASmallGraph) {
    // The bubble plot's small size: the usual share of the width would
    // leave the key's title out and the margin half empty.
    testgraph t(196, 221);
    grcontext& g = *t;
    setrange(g, 0, 100, 0, 100);
    addbubble(g, 50, 50, 5, colBlack, 0, false, 0, 1, true);
    g.sizekeymax = 20;
    g.sizekeyfactor = 0.1;
    g.sizekeytitle = QStringLiteral("Chlorophyll");
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(stelk::test::drawntexts(g).contains(QStringLiteral("Chlorophyll")));
    EXPECT_TRUE(textsclear(g));
}

TEST(GraphLayout, ARangeAWindowChoosesKeepsTheSymbolsAtItsEndsWhole) {
    // Ranks 1 to 150 on an axis from 0 to 151 in a small graph: less than
    // two pixels per rank, and the first and last symbols half cut.
    testgraph t(226, 226);
    grcontext& g = *t;
    g.frame = true;
    g.axes = true;
    TarrayD x(151), y(151);
    for (int r = 1; r <= 150; ++r) {
        x[r] = r;
        y[r] = 10 - r * 0.05;
    }
    plotxy(g, x, y, colBlack, false);
    autoscale(g, true, true);
    fitrange(g, 0, 151, g.autofit[2], g.autofit[3]);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_LT(g.xscalestart, 0);
    EXPECT_GT(g.xscaleend, 151);
    const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g, {});
    for (const auto& f : faults) EXPECT_NE(f.rule, 3) << f.what;
}

TEST(GraphLayout, ThinRowsAreNamedLevelWithTheirBandsOrCounted) {
    // Twelve rows of a mosaic's first column, most far thinner than a
    // line, named widest first as the window names them. Every name shown
    // stands level with its own band, never led from elsewhere; the two
    // widest bands are named; the names that find no room there are left
    // out and counted in the note.
    testgraph t(431, 361);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.fixedlabels = true;
    const double counts[] = {9, 1, 7, 23, 19, 32, 3, 170, 1, 0, 2, 114};
    double total = 0;
    for (double c : counts) total += c;
    struct band {
        double top, bottom;
        QString name;
    };
    std::vector<band> bands;
    double top = 100;
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        const double h = 100 * counts[i] / total;
        addrec(g, 0, top, 40, top - h, 1, colBlack, false, false);
        bands.push_back({top, top - h, QStringLiteral("Taxon number %1 of the column").arg(i + 1)});
        top -= h;
    }
    std::vector<std::size_t> widest(bands.size());
    std::iota(widest.begin(), widest.end(), 0);
    std::stable_sort(widest.begin(), widest.end(),
                     [&](std::size_t a, std::size_t b) { return bands[a].top - bands[a].bottom > bands[b].top - bands[b].bottom; });
    for (const std::size_t i : widest) addsidename(g, -2, (bands[i].top + bands[i].bottom) / 2, 2, colBlack, bands[i].name);
    fitrange(g, -2, 42, -2, 102);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    int shown = 0;
    for (const band& b : bands) {
        const auto it = std::find_if(g.drawntexts.begin(), g.drawntexts.end(),
                                     [&](const grtextbox& d) { return d.text.trimmed() == b.name; });
        if (it == g.drawntexts.end()) continue;
        ++shown;
        double x = 0, upper = b.top, lower = b.bottom;
        topixel(g, x, upper);
        topixel(g, x, lower);
        // Ink is centred on its line within a pixel or two.
        EXPECT_GE(it->box.center().y(), upper - 2) << b.name.toStdString();
        EXPECT_LE(it->box.center().y(), lower + 2) << b.name.toStdString();
    }
    for (const std::size_t i : {std::size_t{7}, std::size_t{11}})
        EXPECT_TRUE(stelk::test::drawntexts(g).contains(bands[i].name)) << bands[i].name.toStdString();
    EXPECT_LT(shown, 12);
    EXPECT_EQ(g.textsleftout, 12 - shown);
    for (const grmarkbox& m : g.drawnmarks) EXPECT_NE(m.kind, grmarkkind::Leader);
    for (const auto& f : stelk::test::figurefaults(g, {}))
        EXPECT_TRUE(f.rule != 1 && f.rule != 2 && f.rule != 3 && f.rule != 9 && f.rule != 10 && f.rule != 11) << f.rule << ": " << f.what;
}

TEST(GraphLayout, EqualScalesCentreThePlotArea) {
    testgraph t(600, 300);
    grcontext& g = *t;
    g.keepaspect = true;
    setrange(g, 0, 1, 0, 1);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
    // The square plot, with its tick labels, stands in the middle of the
    // wide bitmap.
    double left = g.xmargin, right = g.xmargin + g.width;
    for (const grtextbox& b : g.drawntexts) {
        left = std::min(left, b.box.left());
        right = std::max(right, b.box.right());
    }
    EXPECT_NEAR((left + right) / 2, 300, 6);
    EXPECT_GT(g.xmargin, g.ymargin);
    // The next render starts again from the margins asked for.
    t.bitmap = QImage(300, 600, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
    EXPECT_GT(g.ymargin, g.xmargin);
}

TEST(GraphLayout, TextsThatWouldOverlapAreLeftOut) {
    // Two centred texts at one place: the first is drawn, the second not.
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 10, 0, 10);
    addtxtcenter(g, 5, 5, 1, colBlack, QStringLiteral("first"), true);
    addtxtcenter(g, 5.1, 5, 1, colBlack, QStringLiteral("second"), true);
    addtxtcenter(g, 5, 8, 1, colBlack, QStringLiteral("apart"), true);
    addtxtrot(g, 2, 2, 1, 0, colBlack, QStringLiteral("turned"));
    addtxtrot(g, 2.05, 2, 1, 0, colBlack, QStringLiteral("turned too"));
    g.svgfile.clear();
    g.svg = true;
    drawgraph(g);
    g.svg = false;
    const QString svg = QString::fromLatin1(g.svgfile.bytes());
    EXPECT_TRUE(svg.contains(QStringLiteral(">first</text>")));
    EXPECT_FALSE(svg.contains(QStringLiteral(">second</text>")));
    EXPECT_TRUE(svg.contains(QStringLiteral(">apart</text>")));
    EXPECT_TRUE(svg.contains(QStringLiteral(">turned</text>")));
    EXPECT_FALSE(svg.contains(QStringLiteral(">turned too</text>")));
    EXPECT_TRUE(textsclear(g));
}

TEST(GraphLayout, TextsKeepOffPiesTheyDoNotStandIn) {
    // Two pies of two slices each, side by side: a long label beside the
    // left one, running toward the right one, is shortened before it
    // reaches that pie; a value standing inside a pie is drawn
    // whole over its slices.
    testgraph t(480, 300);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.keepaspect = true;
    setrange(g, -180, 580, -180, 180);
    for (double cx : {0.0, 400.0}) {
        addsector(g, -90, 90, 100, cx, 0, 1, 0xFFFF0000u, dashstyle::Solid, false, false);
        addsector(g, 90, 270, 100, cx, 0, 1, 0xFF0000FFu, dashstyle::Solid, false, false);
    }
    const QString name = QStringLiteral("Pulleniatina obliquiloculata, a long row name");
    addtxt(g, 120, 0, 2, colBlack, name, true);
    addtxtcenter(g, 400, 0, 2, colBlack, QStringLiteral("inside"), true);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(textsclear(g));
    const QStringList drawn = stelk::test::drawntexts(g);
    ASSERT_EQ(drawn.size(), 2) << drawn.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(shorteningof(drawn[0], name)) << drawn[0].toStdString();
    EXPECT_EQ(drawn[1], QStringLiteral("inside"));
    // The shortened label ends left of the right pie's edge (x 300).
    double x = 300, y = 0;
    topixel(g, x, y);
    EXPECT_LE(g.drawntexts[0].box.right(), x + 0.5);
    // The check sees a label drawn over a pie it does not stand in: the
    // label moved onto the right pie's edge, clear of the other texts.
    grtextbox over = g.drawntexts[0];
    over.shape = over.shape.translated(x - over.box.right() + 20, -16);
    over.box = over.shape.boundingRect();
    EXPECT_TRUE(crossessectors(g, over.shape));
    g.drawntexts.push_back(over);
    EXPECT_FALSE(textsclear(g));
}

TEST(GraphLayout, TurnedTextsOverlapByTheirOwnShapes) {
    // Two texts turned by 45 degrees, side by side: their upright boxes
    // overlap, the texts themselves do not.
    QTransform t45;
    t45.rotate(-45);
    const QRectF ink(0, -10, 120, 12);
    const QPolygonF a = t45.map(QPolygonF(ink));
    const QPolygonF b = a.translated(30, 0);
    const QPolygonF c = a.translated(3, 0);
    struct {
        const char* what;
        QPolygonF p, q;
        bool overlap;
    } cases[] = {
        {"parallel, 21 pixels apart across", a, b, false},
        {"parallel, 2 pixels apart across", a, c, true},
        {"upright, touching", QPolygonF(QRectF(0, 0, 10, 10)), QPolygonF(QRectF(10, 0, 10, 10)), false},
        {"upright, half a pixel in", QPolygonF(QRectF(0, 0, 10, 10)), QPolygonF(QRectF(9.5, 0, 10, 10)), false},
        {"upright, two pixels in", QPolygonF(QRectF(0, 0, 10, 10)), QPolygonF(QRectF(8, 2, 10, 10)), true},
        {"one inside the other", QPolygonF(QRectF(0, 0, 100, 100)), QPolygonF(QRectF(40, 40, 5, 5)), true},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(a.boundingRect().intersects(b.boundingRect()));
        EXPECT_EQ(shapesoverlap(c.p, c.q), c.overlap) << c.what;
        EXPECT_EQ(shapesoverlap(c.q, c.p), c.overlap) << c.what;
    }
}

TEST(GraphLayout, NarrowGraphsKeepTheirAxisTextsApart) {
    // Tall, narrow graphs (a window's plot beside its options, shrunk): the
    // tick labels of the vertical axis and its title beside them need more
    // than the usual share of the width; they take it from the right side.
    struct {
        int w, h;
        double top;
        const char* title;
    } cases[] = {{125, 377, 30, "Reconstructed"}, {155, 377, 150, "Variance"}, {110, 300, 1000, "Depth"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        testgraph t(c.w, c.h);
        grcontext& g = *t;
        g.xlabeltext = QStringLiteral("Summer SST");
        g.ylabeltext = QString::fromLatin1(c.title);
        setrange(g, 0, 30, 0, c.top);
        ASSERT_TRUE(drawgraph(g));
        const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g);
        EXPECT_FALSE(stelk::test::brokenrules(faults).count(1)) << stelk::test::listfaults(faults);
        EXPECT_GT(g.width, c.w * 0.35);
    }
}

TEST(GraphLayout, TextsTwoPixelsApartReadAsOneAndAreLeftOut) {
    // A text whose ink would end 1.5 pixels before another's: the two
    // would read as one, and the later is left out; 4 pixels apart both show.
    // (Values: names would be drawn smaller to keep them both.)
    for (const double gap : {1.5, 4.0}) {
        testgraph t;
        grcontext& g = *t;
        setrange(g, 0, 10, 0, 10);
        addtxtcenter(g, 5, 5, 1, colBlack, QStringLiteral("0.55"), true);
        ASSERT_TRUE(drawgraph(g));  // lays out the scale
        QPainter p(g.bitmap);
        p.setFont(grfont(g));
        const QFontMetricsF fm(p.font(), p.device());
        const QString first = QStringLiteral("0.55"), second = QStringLiteral("0.77");
        const QRectF a = textinkshape(p, first, 0, 0).boundingRect();
        const QRectF b = textinkshape(p, second, 0, 0).boundingRect();
        p.end();
        // Centred on their points: the ink of the second starts `gap`
        // pixels after the first's ends.
        const double shift = a.right() - fm.horizontalAdvance(first) / 2 + gap + fm.horizontalAdvance(second) / 2 - b.left();
        addtxtcenter(g, 5 + shift / g.scalex, 5, 1, colBlack, second, true);
        ASSERT_TRUE(drawgraph(g));
        EXPECT_EQ(stelk::test::drawntexts(g).contains(second), gap > 2) << gap;
        EXPECT_TRUE(stelk::test::drawntexts(g).contains(first));
    }
}

TEST(GraphLayout, TurnedNamesAtTheEndOfAFittedRangeGetTheirRoom) {
    // A tree's tip name at the top right of the fitted range: the range
    // widens on the side the name is turned to, so that it shows whole
    // where the plot can spare the room, and shortened in its middle (not
    // dropped) where it cannot.
    const QString name = QStringLiteral("Neogloboquadrina pachyderma");
    struct {
        int w, h, rotation;
        bool whole;
    } cases[] = {
        {480, 414, 90, true},
        {480, 414, 45, true},
        {250, 200, 90, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.rotation));
        testgraph t(c.w, c.h);
        grcontext& g = *t;
        g.axes = false;
        g.frame = false;
        g.vertfontrotation = c.rotation;
        addline(g, 0, 0, 1, 1, 1, colBlack, dashstyle::Solid, -1);
        addtxtrot(g, 1, 1, 1, 0, colBlack, name);
        autoscale(g, false, false);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        int shown = 0;
        for (const grtextbox& tb : g.drawntexts) {
            if (!stelk::test::figure::showsname(tb.text, name)) continue;
            ++shown;
            EXPECT_EQ(tb.text == name, c.whole) << tb.text.toStdString();
            EXPECT_GE(tb.text.indexOf(QChar(0x2026)), c.whole ? -1 : 8) << tb.text.toStdString();
        }
        EXPECT_EQ(shown, 1);
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            if (f.rule != 7) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
    }
}

TEST(GraphLayout, NamesWithoutRoomAreDrawnSmallerDownToSevenPoints) {
    // Two titles of eight characters (too short to be shortened) centred
    // d pixels apart on a 400 x 100 graph whose world unit is a pixel.
    const QString a = QStringLiteral("Sample 1"), b = QStringLiteral("Sample 2");
    testgraph t(400, 100);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.xmargin = g.ymargin = 0;
    QImage raster = makegraphbitmap(1, 1);
    auto ink = [&](float size) {
        grcontext f;
        f.font = g.font;
        f.fontsize = size;
        return QFontMetricsF(grfont(f), &raster).tightBoundingRect(a).width();
    };
    const double asked = ink(11), least = ink(leastfontsize);
    ASSERT_GT(asked - least, 4);
    const struct {
        const char* what;
        double apart;
        float size;        // asked for
        bool smaller;      // drawn smaller than asked
        bool both;         // both names drawn
    } cases[] = {
        {"room at the size asked for", asked + 20, 11, false, true},
        {"room at a smaller size", (asked + least) / 2 + 4, 11, true, true},
        {"no room even at seven points: the size asked for", least - 10, 11, false, false},
        {"a larger size set since, with room", 60 + asked, 14, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.grobjects.clear();
        g.fontsize = c.size;
        setrange(g, 0, 400, 0, 100);
        addtxtcenter(g, 200 - c.apart / 2, 50, 1, colBlack, a, true);
        addtxtcenter(g, 200 + c.apart / 2, 50, 1, colBlack, b, true);
        ASSERT_TRUE(drawgraph(g));
        const QStringList drawn = stelk::test::drawntexts(g);
        EXPECT_EQ(drawn.contains(a) && drawn.contains(b), c.both) << drawn.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(g.fontsize < c.size, c.smaller) << g.fontsize;
        EXPECT_GE(g.fontsize, leastfontsize);
    }
    // The size asked for comes back where the names have room again.
    g.grobjects.clear();
    g.fontsize = 11;
    const double apart = (asked + least) / 2 + 4;
    addtxtcenter(g, 200 - apart / 2, 50, 1, colBlack, a, true);
    addtxtcenter(g, 200 + apart / 2, 50, 1, colBlack, b, true);
    ASSERT_TRUE(drawgraph(g));
    ASSERT_LT(g.fontsize, 11);
    // A settings file written meanwhile keeps the size asked for.
    EXPECT_EQ(graphsettingsof(g, 100, 400).fontsize, 11);
    g.grobjects[1].x1 = g.grobjects[1].x2 = g.grobjects[1].x1r = 350;
    ASSERT_TRUE(drawgraph(g));
    EXPECT_EQ(g.fontsize, 11);
}

TEST(GraphLayout, NamesAWindowTiesToTheEndOfAFittedRangeShowWhole) {
    // A radar's spoke name at the right end of the fitted range, drawn from
    // its anchor on, and one ending at the left end: the range widens so
    // that both show whole.
    const QString right = QStringLiteral("Stephanodiscus hantzschii"), left = QStringLiteral("Synedra ulna");
    testgraph t(400, 300);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.fixedlabels = true;
    addline(g, -1, 0, 1, 0, 1, colBlack, dashstyle::Solid, -1);
    addtxt(g, 1, 0, 1, colBlack, right, true);
    addtxtright(g, -1, 0, 1, colBlack, left, true);
    autoscale(g, false, false);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    const QStringList drawn = stelk::test::drawntexts(g);
    EXPECT_TRUE(drawn.contains(right)) << drawn.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(drawn.contains(left)) << drawn.join(QStringLiteral("|")).toStdString();
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
        if (f.rule != 7) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
}

TEST(GraphLayout, TheLastNamesAboveThePlotGetRoomOnTheRight) {
    // Names turned by 45 degrees above the eight slots of a tree: the last
    // ones reach past the plot's right edge, and the right margin holds
    // them, so that every name shows whole.
    const QStringList names = {"Archaeopteryx lithographica", "Confuciusornis sanctus", "Hesperornis regalis",
                               "Struthio camelus",            "Gallus gallus",          "Columba livia",
                               "Anas platyrhynchos",          "Ichthyornis dispar"};
    testgraph t(483, 329);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.vertfontrotation = 45;
    for (int k = 1; k <= 8; ++k) addline(g, k, 0, 4.5, -4, 1, colBlack, dashstyle::Solid, -1);
    for (int k = 1; k <= 8; ++k) addtoplabel(g, k, 8, 10, colBlack, names[k - 1]);
    setrange(g, 0, 9, -4, 0);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    for (const QString& n : names) EXPECT_TRUE(stelk::test::drawntexts(g).contains(n)) << n.toStdString();
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
        if (f.rule != 7) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
}

TEST(GraphLayout, AGraphLaysOutAlikeAtASizeWhateverSizeItWasDrawnAtBefore) {
    // Named points whose names stand at the ends of the fitted range pad
    // it at each size; the margins hold the tick labels of the range. A
    // size drawn again after other sizes (a search for the least size a
    // figure's labels need, a window made larger and smaller) lays out as
    // it did the first time: the labels the search judged are those the
    // window shows there.
    struct {
        const char* what;
        std::vector<QPointF> points;
    } cases[] = {
        {"names at both ends", {{-2.1, 0.3}, {-1.2, -1.8}, {0.1, 0.2}, {0.3, -0.1}, {1.4, 2.9}, {2.8, 0.7}}},
        {"a crowd and a far point", {{-0.2, 0.1}, {0.1, -0.1}, {0.15, 0.05}, {-0.1, -0.2}, {9.5, 3.2}}},
        {"a long row", {{-40, 1}, {-20, 2}, {0, 1.5}, {20, 3}, {45, 2.5}}},
    };
    const QSize sizes[] = {{300, 260}, {700, 520}, {330, 300}, {300, 260}, {520, 700}, {330, 300}};
    for (const auto& c : cases) {
        testgraph t(300, 260);
        grcontext& g = *t;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            adddot(g, c.points[i].x(), c.points[i].y(), 1, colBlack);
            addtxt(g, c.points[i].x(), c.points[i].y(), 2, colBlack,
                   QStringLiteral("Station number %1 of the transect").arg(i + 1), true);
        }
        autoscale(g, false, false);
        std::map<std::pair<int, int>, std::vector<double>> first;
        for (const QSize size : sizes) {
            t.bitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
            setscale(g);
            ASSERT_TRUE(drawgraph(g));
            const std::vector<double> laid = {double(g.xmargin), double(g.ymargin), double(rightmargin(g)),
                                              double(bottommargin(g)), g.xscalestart, g.xscaleend,
                                              g.yscalestart, g.yscaleend};
            const auto [was, fresh] = first.try_emplace({size.width(), size.height()}, laid);
            if (fresh) continue;
            for (std::size_t k = 0; k < laid.size(); ++k)
                EXPECT_EQ(laid[k], was->second[k]) << c.what << " at " << size.width() << " x " << size.height() << ", value " << k;
        }
    }
}
