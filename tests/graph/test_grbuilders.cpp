#include <gtest/gtest.h>

#include "graph/grbuilders.h"
#include "graph/grtexts.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
constexpr TColor red = 0xFFFF0000u;
const double M = MISSING;

struct segment {
    double x1, y1, x2, y2;
};

std::vector<segment> linesof(const grcontext& g) {
    std::vector<segment> s;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Line) s.push_back({o.x1, o.y1, o.x2, o.y2});
    return s;
}

void expectsegments(const grcontext& g, const std::vector<segment>& want) {
    const auto got = linesof(g);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x1, want[i].x1) << i;
        EXPECT_EQ(got[i].y1, want[i].y1) << i;
        EXPECT_EQ(got[i].x2, want[i].x2) << i;
        EXPECT_EQ(got[i].y2, want[i].y2) << i;
    }
}
}  // namespace

TEST(GraphBuilders, AddsymbolByName) {
    testgraph t;
    grcontext& g = *t;
    addsymbol(g, 1, 2, 1, QStringLiteral("Fill inv. tri"), QString(), red);
    addsymbol(g, 1, 2, 1, QStringLiteral("Label text"), QString(), red);
    addsymbol(g, 1, 2, 1, QStringLiteral("Image 8"), QString(), red);
    ASSERT_EQ(g.grobjects.size(), 3u);
    EXPECT_EQ(g.grobjects[0].otyp, otype::Fillinvtri);
    EXPECT_EQ(g.grobjects[1].otyp, otype::TxtCenter);
    EXPECT_TRUE(g.grobjects[1].text.isEmpty());
    EXPECT_TRUE(g.grobjects[1].visible);
    EXPECT_EQ(g.grobjects[2].otyp, otype::Image);
    EXPECT_EQ(g.grobjects[2].symbol, 8);
    for (const char* none : {"dot", "Dot ", "Image 9", "Image 0", ""})
        addsymbol(g, 1, 2, 1, QString::fromLatin1(none), QStringLiteral("x"), red);
    EXPECT_EQ(g.grobjects.size(), 3u);
}

// Rows repeat their symbols in runs and switch back and forth; each point
// gets its own row's symbol, and its own row's name where the symbol is the
// name, whatever the point before drew.
TEST(GraphBuilders, AddsymbolFollowsEveryChangeOfName) {
    testgraph t;
    grcontext& g = *t;
    const struct {
        const char* symbol;
        const char* label;
        otype kind;  // Line: nothing drawn
    } rows[] = {{"Dot", "", otype::Dot},           {"Dot", "", otype::Dot},
                {"Square", "", otype::Square},     {"", "", otype::Line},
                {"Dot", "", otype::Dot},           {"Label text", "a", otype::TxtCenter},
                {"Label text", "b", otype::TxtCenter}, {"dot", "", otype::Line},
                {"Image 2", "", otype::Image},     {"Square", "", otype::Square}};
    std::vector<otype> want;
    std::vector<QString> texts;
    for (const auto& r : rows) {
        addsymbol(g, 1, 2, 1, QString::fromLatin1(r.symbol), QString::fromLatin1(r.label), red);
        if (r.kind == otype::Line) continue;
        want.push_back(r.kind);
        texts.push_back(QString::fromLatin1(r.label));
    }
    ASSERT_EQ(g.grobjects.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g.grobjects[i].otyp, want[i]) << i;
        if (want[i] == otype::TxtCenter) {
            EXPECT_EQ(g.grobjects[i].text, texts[i]) << i;
        }
    }
}

TEST(GraphBuilders, RowsKeepTheirListEntries) {
    testgraph t;
    grcontext& g = *t;
    const TarrayD x = TarrayD::fromValues({1, 2, M, 4});
    const TarrayD y = TarrayD::fromValues({10, 20, 30, 40});
    const QStringList symbols = {"Dot", "Square", "Star", "Label text"};
    const QStringList labels = {"a", "b", "c", "d"};
    const TarrayCol colours = TarrayCol::fromValues({1u, 2u, 3u, 4u});
    plotsymbols(g, x, y, 1, symbols, labels, colours, false);
    ASSERT_EQ(g.grobjects.size(), 3u);
    EXPECT_EQ(g.grobjects[1].otyp, otype::Square);
    EXPECT_EQ(g.grobjects[1].Color, 2u);
    EXPECT_EQ(g.grobjects[2].otyp, otype::TxtCenter);  // row 4 takes entry 3
    EXPECT_EQ(g.grobjects[2].text, QStringLiteral("d"));
    EXPECT_EQ(g.grobjects[2].Color, 4u);
    EXPECT_EQ(g.grobjects[2].x1, 4);

    g.grobjects.clear();
    plotsymbols(g, x, y, 1, symbols, labels, colours, true);  // swapped
    EXPECT_EQ(g.grobjects[0].x1, 10);
    EXPECT_EQ(g.grobjects[0].y1, 1);

    g.grobjects.clear();
    plotrowsymbols(g, TarrayD::fromValues({5, M, 7}), symbols, labels, 0, red, false);
    ASSERT_EQ(g.grobjects.size(), 2u);
    EXPECT_EQ(g.grobjects[1].otyp, otype::Star);
    EXPECT_EQ(g.grobjects[1].x1, 2);  // value 3 at start + 2
    EXPECT_EQ(g.grobjects[1].tag, 2);

    g.grobjects.clear();
    plotseries(g, TarrayD::fromValues({5, M, 7}), 1, red, true);
    ASSERT_EQ(g.grobjects.size(), 2u);
    EXPECT_EQ(g.grobjects[1].otyp, otype::Dot);
    EXPECT_EQ(g.grobjects[1].x1, 7);
    EXPECT_EQ(g.grobjects[1].y1, 3);

    g.grobjects.clear();
    plotxy(g, x, y, red, false);
    EXPECT_EQ(g.grobjects.size(), 3u);
}

TEST(GraphBuilders, SheetTextsDrawAsTheNamedSymbols) {
    // The rows' symbols as the sheet's texts, resolved once per run of rows,
    // draw what the same names draw one by one: every change of name, on
    // and off the edges of the runs the rows are resolved in (16384 rows),
    // names only where their symbol shows them, and lists that stop short.
    const char* names[] = {"Dot", "Square", "", "Label text", "dot", "Image 2", "Star"};
    const std::size_t rows = 40000;
    std::vector<std::string> symbols(rows - 7), labels(rows - 3);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // Runs of varying length, and single rows at each run edge.
        const std::size_t edge = i % 16384;
        symbols[i] = edge == 0 || edge == 16383 ? "Label text" : names[(i / 37 + i / 1001) % 7];
    }
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = "r" + std::to_string(i + 1);
    QStringList qsymbols, qlabels;
    for (const std::string& t : symbols) qsymbols << QString::fromStdString(t);
    for (const std::string& t : labels) qlabels << QString::fromStdString(t);
    TarrayD x(rows + 1), y(rows + 1);
    TarrayCol colours(rows + 1);
    for (std::size_t i = 1; i <= rows; ++i) {
        x[i] = i % 11 == 0 ? M : static_cast<double>(i);
        y[i] = static_cast<double>(i % 97);
        colours[i] = 0xFF000000u + static_cast<TColor>(i);
    }
    const std::vector<symboluse> uses = resolvesymbols(symbols);
    ASSERT_EQ(uses.size(), symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const symboluse one = resolvesymbol(QString::fromStdString(symbols[i]));
        ASSERT_TRUE(uses[i].what == one.what && uses[i].index == one.index) << i;
    }
    auto same = [](const grcontext& a, const grcontext& b) {
        ASSERT_EQ(a.grobjects.size(), b.grobjects.size());
        for (std::size_t i = 0; i < a.grobjects.size(); ++i) {
            const grobject &p = a.grobjects[i], &q = b.grobjects[i];
            ASSERT_TRUE(p.otyp == q.otyp && p.x1 == q.x1 && p.y1 == q.y1 && p.text == q.text && p.Color == q.Color &&
                        p.tag == q.tag && p.symbol == q.symbol)
                << i;
        }
    };
    for (const bool swap : {false, true}) {
        testgraph a, b;
        plotsymbols(*a, x, y, 1, uses, labels, colours, swap);
        plotsymbols(*b, x, y, 1, qsymbols, qlabels, colours, swap);
        same(*a, *b);
        EXPECT_GT(a->grobjects.size(), rows / 2);
        testgraph c, d;
        plotrowsymbols(*c, y, uses, labels, 3, red, swap);
        plotrowsymbols(*d, y, qsymbols, qlabels, 3, red, swap);
        same(*c, *d);
    }
}

TEST(GraphBuilders, LabelsAreStoredWhateverTheirVisibility) {
    testgraph t;
    grcontext& g = *t;
    const TarrayD x = TarrayD::fromValues({1, 2});
    const TarrayD y = TarrayD::fromValues({3, 4});
    plotlabels(g, x, y, red, {"a", "b"}, false, false);
    ASSERT_EQ(g.grobjects.size(), 2u);
    EXPECT_EQ(g.grobjects[0].otyp, otype::Txt);
    EXPECT_FALSE(g.grobjects[0].visible);
    EXPECT_EQ(g.grobjects[1].text, QStringLiteral("b"));
    g.grobjects.clear();
    plotlabelsoffset(g, x, y, red, {"r1", "r2", "c1", "c2"}, 2, true, false);
    EXPECT_EQ(g.grobjects[0].text, QStringLiteral("c1"));
    EXPECT_EQ(g.grobjects[1].text, QStringLiteral("c2"));
}

TEST(GraphBuilders, LinesStepsStems) {
    testgraph t;
    grcontext& g = *t;
    plotlines(g, TarrayD::fromValues({5, M, M, 7}), 1, red, dashstyle::Dash, false, -1);
    expectsegments(g, {{1, 5, 4, 7}});
    EXPECT_EQ(g.grobjects[0].style, dashstyle::Dash);
    EXPECT_EQ(g.grobjects[0].tag, 1);

    g.grobjects.clear();
    plotsteps(g, TarrayD::fromValues({1, 3}), 1, red, false);
    expectsegments(g, {{1, 1, 2, 1}, {2, 1, 2, 3}, {2, 3, 3, 3}});
    g.grobjects.clear();
    plotsteps(g, TarrayD::fromValues({1, M, 3}), 1, red, false);
    expectsegments(g, {{1, 1, 2, 1}, {3, 3, 4, 3}});
    g.grobjects.clear();
    plotsteps(g, TarrayD::fromValues({1, 3}), 1, red, true);
    expectsegments(g, {{1, 1, 1, 2}, {1, 2, 3, 2}, {3, 2, 3, 3}});

    g.grobjects.clear();
    plotstems(g, TarrayD::fromValues({4, M, -2}), 0, red, false);
    expectsegments(g, {{0, 0, 0, 4}, {2, 0, 2, -2}});
    g.grobjects.clear();
    plotstems(g, TarrayD::fromValues({4}), 0, red, true);
    expectsegments(g, {{0, 0, 4, 0}});
}

TEST(GraphBuilders, BarsShareTheBand) {
    testgraph t;
    grcontext& g = *t;
    const TarrayCol colours = TarrayCol::fromValues({red, 0xFF00FF00u});
    plotbars(g, TarrayD::fromValues({3, -2}), 1, 2, 3, colours, false);
    ASSERT_EQ(g.grobjects.size(), 2u);
    const grobject& a = g.grobjects[0];
    EXPECT_EQ(a.otyp, otype::Rec);
    EXPECT_NEAR(a.x1, 0.916667, 1e-6);
    EXPECT_NEAR(a.x2, 1.083333, 1e-6);
    EXPECT_EQ(a.y1, 0);
    EXPECT_EQ(a.y2, 3);
    EXPECT_EQ(a.Color, red);
    EXPECT_FALSE(a.transparent || a.nostroke);
    EXPECT_EQ(g.grobjects[1].y2, -2);
    EXPECT_EQ(g.grobjects[1].Color, 0xFF00FF00u);

    g.grobjects.clear();
    plotbars(g, TarrayD::fromValues({3}), 1, 1, 1, colours, true);
    EXPECT_EQ(g.grobjects[0].x1, 0);
    EXPECT_EQ(g.grobjects[0].x2, 3);
    EXPECT_EQ(g.grobjects[0].y1, 0.75);
    EXPECT_EQ(g.grobjects[0].y2, 1.25);
    plotbars(g, TarrayD::fromValues({3}), 1, 1, 0, colours, true);  // no slices: nothing
    EXPECT_EQ(g.grobjects.size(), 1u);
}

// A curve kept to a rectangle ends where it crosses the edge, at the
// point interpolated there, in one line per run inside; pairs with a
// missing value are bridged as addpolyline bridges them.
TEST(GraphBuilders, PolylineWithinARectangleEndsAtItsEdges) {
    testgraph t;
    grcontext& g = *t;
    // A V from (0, 4) down to (2, 0) and up to (4, 4), kept to y <= 2: two
    // runs, from (1, 2) to the bottom and back up to (3, 2).
    addpolylinewithin(g, TarrayD::fromValues({0, 2, 4}), TarrayD::fromValues({4, 0, 4}), 0, 4, 0, 2, 1, red,
                      dashstyle::Dash, -1);
    ASSERT_EQ(g.grobjects.size(), 1u);
    const grobject& v = g.grobjects[0];
    EXPECT_EQ(v.otyp, otype::Polyline);
    EXPECT_EQ(v.tag, 1);
    EXPECT_EQ(v.style, dashstyle::Dash);
    EXPECT_EQ(*v.pointlistx, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(*v.pointlisty, (std::vector<double>{2, 0, 2}));

    // An arch that leaves through the top and comes back: two pieces.
    g.grobjects.clear();
    addpolylinewithin(g, TarrayD::fromValues({0, 1, M, 2, 3}), TarrayD::fromValues({0, 2, 7, 2, 0}), 0, 3, 0, 1, 0, red,
                      dashstyle::Solid, -1);
    ASSERT_EQ(g.grobjects.size(), 2u);
    EXPECT_EQ(*g.grobjects[0].pointlistx, (std::vector<double>{0, 0.5}));
    EXPECT_EQ(*g.grobjects[0].pointlisty, (std::vector<double>{0, 1}));
    EXPECT_EQ(*g.grobjects[1].pointlistx, (std::vector<double>{2.5, 3}));
    EXPECT_EQ(*g.grobjects[1].pointlisty, (std::vector<double>{1, 0}));

    // Cut at the right end of the x range, as a spectrum at its axis' end.
    g.grobjects.clear();
    addpolylinewithin(g, TarrayD::fromValues({0, 1, 2, 3}), TarrayD::fromValues({1, 3, 1, 3}), 0, 1.5, 0, 3, 0, red,
                      dashstyle::Solid, -1);
    ASSERT_EQ(g.grobjects.size(), 1u);
    EXPECT_EQ(*g.grobjects[0].pointlistx, (std::vector<double>{0, 1, 1.5}));
    EXPECT_EQ(*g.grobjects[0].pointlisty, (std::vector<double>{1, 3, 2}));

    // Wholly outside, or a single point: nothing.
    g.grobjects.clear();
    addpolylinewithin(g, TarrayD::fromValues({0, 1}), TarrayD::fromValues({5, 6}), 0, 1, 0, 1, 0, red, dashstyle::Solid, -1);
    addpolylinewithin(g, TarrayD::fromValues({0.5}), TarrayD::fromValues({0.5}), 0, 1, 0, 1, 0, red, dashstyle::Solid, -1);
    EXPECT_TRUE(g.grobjects.empty());
}

TEST(GraphBuilders, PolylinesAndSilhouettes) {
    testgraph t;
    grcontext& g = *t;
    addpolyline(g, TarrayD::fromValues({1, M, 3}), TarrayD::fromValues({10, 20, 30}), 2, red, dashstyle::Solid, true, 0.707);
    const grobject& p = g.grobjects.back();
    EXPECT_EQ(p.otyp, otype::Polyline);
    EXPECT_EQ(*p.pointlistx, (std::vector<double>{10, 30}));
    EXPECT_EQ(*p.pointlisty, (std::vector<double>{1, 3}));
    EXPECT_EQ(p.width, 0.707);
    addpolyline(g, TarrayD::fromValues({M}), TarrayD::fromValues({1}), 2, red, dashstyle::Solid, false, -1);
    EXPECT_EQ(g.grobjects.size(), 2u);
    EXPECT_EQ(g.grobjects.back().pointcount(), 0u);

    g.grobjects.clear();
    addsilhouette(g, TarrayD::fromValues({2, 4}), 0, red, false);
    const grobject& s = g.grobjects.back();
    EXPECT_EQ(s.otyp, otype::Polygon);
    EXPECT_EQ(*s.pointlistx, (std::vector<double>{1, 2, 2, 1}));
    EXPECT_EQ(*s.pointlisty, (std::vector<double>{2, 4, 0, 0}));
    EXPECT_TRUE(s.transparent && s.nostroke);
    EXPECT_EQ(s.fillColor, red);
    EXPECT_FALSE(s.colormapped || s.force_nofill);

    addsilhouettexy(g, TarrayD::fromValues({5, 6}), TarrayD::fromValues({7, 8}), 0, red, true);
    EXPECT_EQ(*g.grobjects.back().pointlistx, (std::vector<double>{7, 8, 0, 0}));
    EXPECT_EQ(*g.grobjects.back().pointlisty, (std::vector<double>{5, 6, 6, 5}));
    addsilhouette(g, TarrayD::fromValues({M, M}), 0, red, false);
    EXPECT_EQ(g.grobjects.size(), 2u);
}

TEST(GraphBuilders, BiplotArrowsFillThePointsReach) {
    // References from R with vegan 2.6-4, the points plotted with
    // plot(x, xaxs = "i", yaxs = "i") so that the plot spans them exactly:
    //   x <- cbind(c(-2.1, -1.3, -0.4, 0.2, 0.9, 1.7, 2.6, -0.8, 1.1, 0.3),
    //              c(0.5, -1.9, 1.2, -0.3, 2.2, -0.7, 0.1, -1.1, 1.5, -2.4))
    //   ordiArrowMul(a); ordiArrowMul(a, fill = 0.5); ordiArrowMul(b)
    const TarrayD x = TarrayD::fromValues({-2.1, -1.3, -0.4, 0.2, 0.9, 1.7, 2.6, -0.8, 1.1, 0.3});
    const TarrayD y = TarrayD::fromValues({0.5, -1.9, 1.2, -0.3, 2.2, -0.7, 0.1, -1.1, 1.5, -2.4});
    const std::vector<QPointF> a = {{0.8, 0.3}, {-0.5, 0.6}, {0.1, -0.9}, {-0.3, -0.2}};
    const std::vector<QPointF> b = {{0.05, 0.7}, {0.4, -0.02}, {0.9, 0.3}};  // none to the left
    struct {
        const std::vector<QPointF>* arrows;
        double fill, expected;
    } cases[] = {{&a, 0.75, 2}, {&a, 0.5, 1.33333333333333}, {&b, 0.75, 2.16666666666667}};
    for (const auto& c : cases) EXPECT_NEAR(arrowfill(x, y, *c.arrows, c.fill), c.expected, 1e-12);
    // Missing rows are left out; without points or arrows on any side the
    // arrows stay as they are.
    TarrayD withgap = x;
    withgap[7] = MISSING;  // the rightmost point: the next reaches 1.7
    EXPECT_NEAR(arrowfill(withgap, y, a), 0.75 * std::min(1.7 / 0.8, 2.4 / 0.9), 1e-12);
    EXPECT_EQ(arrowfill(TarrayD::fromValues({0}), TarrayD::fromValues({0}), a), 1);
    EXPECT_EQ(arrowfill(x, y, {}), 1);
    // Into a plot whose range reaches past the points, the arrows fill that
    // range, as R draws them into its plot region:
    //   plot(0, type = "n", xlim = c(-3, 4), ylim = c(-2.5, 2), xaxs = "i", yaxs = "i")
    //   ordiArrowMul(a); ordiArrowMul(a, fill = 0.5); ordiArrowMul(b)
    struct {
        const std::vector<QPointF>* arrows;
        double fill, expected;
    } plotted[] = {{&a, 0.75, 2.08333333333333}, {&a, 0.5, 1.38888888888889}, {&b, 0.75, 2.14285714285714}};
    for (const auto& c : plotted) EXPECT_NEAR(arrowfillrange(-3, 4, -2.5, 2, *c.arrows, c.fill), c.expected, 1e-12);
    EXPECT_EQ(arrowfillrange(-3, 4, -2.5, 2, {}), 1);
    // Drawn with equal units along both axes, the axis with room to spare
    // widens and the arrows lean into it:
    //   par(pin = c(4, 3)); plot(0, type = "n", xlim = c(-2, 2.3), ylim = c(-3.2, 5),
    //                            asp = 1, xaxs = "i", yaxs = "i"); ordiArrowMul(a); ordiArrowMul(b)
    //   par(pin = c(3, 5)); plot(0, type = "n", xlim = c(-2, 2.3), ylim = c(-1, 1.5),
    //                            asp = 1, xaxs = "i", yaxs = "i"); ordiArrowMul(a); ordiArrowMul(b)
    struct {
        const std::vector<QPointF>* arrows;
        double ylo, yhi, width, height, expected;
    } isometric[] = {{&a, -3.2, 5, 400, 300, 2.66666666666667}, {&b, -3.2, 5, 400, 300, 4.68055555555556},
                     {&a, -1, 1.5, 300, 500, 2.15625}, {&b, -1, 1.5, 300, 500, 1.91666666666667}};
    for (const auto& c : isometric)
        EXPECT_NEAR(arrowfillisometric(-2, 2.3, c.ylo, c.yhi, c.width, c.height, *c.arrows), c.expected, 1e-12);
    EXPECT_NEAR(arrowfillisometric(-3, 4, -2.5, 2, 0, 300, a), 2.08333333333333, 1e-12);
    // The arrow and its name: a line from the origin, the name at its tip.
    testgraph t;
    addbiplotarrow(*t, 0.4, -0.2, 1, 0xFF008000u, 0xFF0000FFu, QStringLiteral("pH"));
    ASSERT_EQ(t->grobjects.size(), 2u);
    EXPECT_EQ(t->grobjects[0].otyp, otype::Line);
    EXPECT_EQ(t->grobjects[0].x2, 0.4);
    EXPECT_TRUE(txtname(t->grobjects[1]));
    EXPECT_EQ(t->grobjects[1].x1r, 0.4);
    EXPECT_EQ(t->grobjects[1].y1r, -0.2);
}
