/*
 * Checks the life cycle of a graph context: the fixed numbers of the object kinds, the values a
 * new context starts with, and what clearing, copying, merging and freeing keep, drop or share.
 * The tests take a context from testgraph, except the last, which builds one with creategraph
 * around its own bitmap. Objects come from makeobject and go into grobjects, the list these calls
 * act on. Each test that calls copygraph then clears the source or its list, so that wrongly
 * shared storage shows up in the copy, and ends by handing the copy to freegraph.
 */
#include <gtest/gtest.h>

#include "graph/grcontext.h"
#include "grtesthelp.h"

namespace stelk::test {

// Sets only the kind, the two corners and the tag; the other fields keep what a new grobject
// holds. Calls with five arguments take the tag's default from the declaration in the header, so
// it is not repeated here.
grobject makeobject(otype kind, double x1, double y1, double x2, double y2, int tag) {
    grobject o;
    o.otyp = kind;
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    o.tag = tag;
    return o;
}

}  // namespace stelk::test

using namespace stelk;
using stelk::test::makeobject;
using stelk::test::testgraph;

// Samples the numbering instead of listing it. A kind inserted between Toplabel and Filldiamond
// without explicit numbers would move Filldiamond from 27 to 28 and fail the later number checks
// as well.
TEST(GraphContext, KindNumberingIsTheStoredOne) {
    // Basket files store these numbers.
    EXPECT_EQ(static_cast<int>(otype::Line), 0);
    EXPECT_EQ(static_cast<int>(otype::Toplabel), 18);
    EXPECT_EQ(static_cast<int>(otype::Filldiamond), 27);
    EXPECT_EQ(static_cast<int>(otype::Filldiamond3D), 45);
    EXPECT_EQ(static_cast<int>(otype::Matrix), 51);
    EXPECT_EQ(static_cast<int>(otype::Arrow), 56);
    // Numbers start at 0, so the count is the highest number plus one: Arrow is 56, which gives
    // 57.
    EXPECT_EQ(otypecount, 57);
    EXPECT_STREQ(otypename(otype::TxtCenter), "TxtCenter");
    EXPECT_STREQ(otypename(otype::Linesymbol3D), "Linesymbol3D");
    EXPECT_TRUE(is3dkind(otype::Line3D));
    EXPECT_TRUE(is3dkind(otype::Filldiamond3D));
    EXPECT_FALSE(is3dkind(otype::Polybez));
    EXPECT_TRUE(ispolykind(otype::PolyCard));
    EXPECT_FALSE(ispolykind(otype::Matrix));
}

TEST(GraphContext, DefaultsOfANewGraph) {
    testgraph t;
    grcontext& g = *t;
    EXPECT_EQ(g.bitmap, &t.bitmap);
    EXPECT_EQ(g.xscalestart, 0);
    EXPECT_EQ(g.xscaleend, 1);
    EXPECT_EQ(g.yscalestart, 0);
    EXPECT_EQ(g.yscaleend, 1);
    EXPECT_EQ(g.xmargin, 80);
    EXPECT_EQ(g.ymargin, 80);
    EXPECT_EQ(g.font, QStringLiteral("Arial"));
    EXPECT_EQ(g.fontsize, 11.0f);
    EXPECT_EQ(g.ellipselevel, 95);
    EXPECT_EQ(g.symbolsize, 1.5);
    EXPECT_EQ(g.repel, 10);
    EXPECT_EQ(g.vertfontrotation, 90);
    EXPECT_EQ(g.mintick, 11);
    EXPECT_EQ(g.mintick2, 11);
    EXPECT_EQ(g.penwidth, 1);
    EXPECT_EQ(g.colorscalemax, 1);
    EXPECT_EQ(g.framecol, 0xFFADD8E6u);
    EXPECT_TRUE(g.frame);
    EXPECT_TRUE(g.axes);
    EXPECT_TRUE(g.colors);
    // The flags are joined into one condition, so a failure says that one of them is set but not
    // which.
    EXPECT_FALSE(g.grid || g.legend || g.svg || g.pdf || g.logx || g.reversex || g.filledpoly || g.truetypes);
    EXPECT_TRUE(g.grobjects.empty());
    EXPECT_TRUE(g.thumbnail.isNull());
    EXPECT_FALSE(g.plotcallback);
    EXPECT_EQ(g.scalex, 0);
    // The width starts at 0 although a bitmap is already attached.
    EXPECT_EQ(g.width, 0);
}

TEST(GraphContext, ClearKeepsSettingsAndLeavesBasketCopyIntact) {
    testgraph t;
    grcontext& g = *t;
    g.title = QStringLiteral("Counts");
    g.xscalestart = -3;
    g.xscaleend = 7;
    g.legend = true;
    g.legendstringlist = {QStringLiteral("a"), QStringLiteral("b")};
    g.symbolstringlist = {QStringLiteral("Dot"), QStringLiteral("Plus")};
    g.legendcolors = TarrayCol::fromValues({0xFF0000FFu, 0xFFFF0000u});
    g.xlabelpos = TarrayD::fromValues({1.5});
    g.grobjects.push_back(makeobject(otype::Dot, 1, 2, 1, 2));

    // The copy must be made before the clear: only then do the checks at the end show that
    // emptying the source's lists leaves the copy's alone.
    grcontextP copy = copygraph(g);
    cleargraph(g);

    EXPECT_FALSE(g.legend);
    EXPECT_TRUE(g.grobjects.empty());
    EXPECT_TRUE(g.legendstringlist.isEmpty());
    EXPECT_TRUE(g.symbolstringlist.isEmpty());
    EXPECT_TRUE(g.legendcolors.empty());
    EXPECT_TRUE(g.xlabelpos.empty());
    EXPECT_EQ(g.title, QStringLiteral("Counts"));
    EXPECT_EQ(g.xscalestart, -3);
    EXPECT_EQ(g.xscaleend, 7);

    // The basket's copy keeps the legend it was made with.
    EXPECT_TRUE(copy->legend);
    EXPECT_EQ(copy->legendstringlist, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(copy->grobjects.size(), 1u);
    freegraph(copy);
}

// A plot of a large table takes room for its points first and adds its
// grid and texts after them: those few must not move the whole list into
// new memory. A re-plot builds in the memory the list already holds, and a
// basket copy made before keeps its own objects.
TEST(GraphContext, LargePlotsKeepTheirObjectsInPlace) {
    testgraph t;
    grcontext& g = *t;
    constexpr std::size_t points = 100000;  // some 28 MB of objects
    auto build = [&] {
        // Room is asked for the points only, yet 40 lines follow them. The address check below
        // therefore holds only if reserveobjects leaves space for at least 40 more.
        reserveobjects(g, points);
        for (std::size_t i = 0; i < points; ++i) g.grobjects.push_back(makeobject(otype::Dot, static_cast<double>(i), 1, static_cast<double>(i), 1));
        const grobject* first = g.grobjects.data();
        for (int k = 0; k < 40; ++k) g.grobjects.push_back(makeobject(otype::Line, 0, k, 1, k));
        EXPECT_EQ(g.grobjects.data(), first);
        // Marks the last object, so that the copy and the later re-plot can be told apart by its
        // text.
        g.grobjects.back().text = QStringLiteral("grid");
        return first;
    };
    const grobject* before = build();
    grcontextP copy = copygraph(g);
    cleargraph(g);
    EXPECT_TRUE(g.grobjects.empty());
    // An equal address means that cleargraph emptied the list without giving up its memory, and
    // that the second reserve did not move it.
    EXPECT_EQ(build(), before);
    g.grobjects.back().text = QStringLiteral("changed");
    ASSERT_EQ(copy->grobjects.size(), points + 40);
    EXPECT_EQ(copy->grobjects.back().text, QStringLiteral("grid"));
    // Index 99999 is the last dot, just before the 40 lines, and its x is its own index.
    EXPECT_EQ(copy->grobjects[points - 1].x1, static_cast<double>(points - 1));
    freegraph(copy);
}

TEST(GraphContext, CopyTakesRangeFlagsAndObjectsButNotTransientFields) {
    testgraph t;
    grcontext& g = *t;
    g.framecol = 0xFF123456u;
    g.xscalestart = 2;
    g.yscaleend = 9;
    g.grid = true;
    g.logy = true;
    g.colorscheme = 3;
    g.colorscalemax = 40;
    g.ternarylabel1 = QStringLiteral("A");
    g.truetypes = true;
    g.name = QStringLiteral("pca");
    g.thumbnail = QImage(80, 80, QImage::Format_ARGB32_Premultiplied);
    int called = 0;
    // The lambda refers to the local counter, so the copied callback has to be called while this
    // test is still running.
    g.plotcallback = [&called] { ++called; };
    grobject poly = makeobject(otype::Polygon, 0, 0, 0, 0, 2);
    poly.pointlistx = makepointlist({1, 2, 3});
    poly.pointlisty = makepointlist({4, 5, 6});
    poly.pin = 1;
    // These flags and the pin are set so that their reset in the copy can be seen; left at their
    // defaults, the checks would prove nothing.
    poly.transparent = poly.nostroke = poly.force_nofill = poly.halfway = true;
    poly.colormapped = true;
    poly.text = QStringLiteral("hull");
    g.grobjects.push_back(poly);
    grobject bm = makeobject(otype::Bbitmap, 0, 0, 1, 1);
    bm.bitmap = QImage(3, 3, QImage::Format_RGB32);
    g.grobjects.push_back(bm);

    grcontextP c = copygraph(g);
    // The source's frame colour was changed above, so the default light blue here shows that the
    // copy does not take it over.
    EXPECT_EQ(c->framecol, 0xFFADD8E6u);
    EXPECT_EQ(c->xscalestart, 2);
    EXPECT_EQ(c->yscaleend, 9);
    EXPECT_TRUE(c->grid);
    EXPECT_TRUE(c->logy);
    // The colour range and scheme go with the copy (the basket's merge
    // window shows a graph with them).
    EXPECT_EQ(c->colorscheme, 3);
    EXPECT_EQ(c->colorscalemax, 40);
    EXPECT_TRUE(c->ternarylabel1.isEmpty());
    EXPECT_FALSE(c->truetypes);
    EXPECT_EQ(c->name, QStringLiteral("pca"));
    EXPECT_EQ(c->thumbnail.size(), QSize(80, 80));
    EXPECT_EQ(c->bitmap, nullptr);
    EXPECT_TRUE(c->prefForm.isNull());
    c->plotcallback();
    EXPECT_EQ(called, 1);

    ASSERT_EQ(c->grobjects.size(), 2u);
    const grobject& p = c->grobjects[0];
    EXPECT_EQ(p.otyp, otype::Polygon);
    EXPECT_EQ(p.tag, 2);
    EXPECT_EQ(p.text, QStringLiteral("hull"));
    EXPECT_TRUE(p.colormapped);
    EXPECT_EQ(p.pointlistx.get(), poly.pointlistx.get());  // shared, not duplicated
    // copygraph drops the pin, while mergeobjects keeps it.
    EXPECT_EQ(p.pin, 0);
    EXPECT_FALSE(p.transparent || p.nostroke || p.force_nofill || p.halfway);
    EXPECT_EQ(c->grobjects[1].bitmap.size(), QSize(3, 3));

    // Its own object list: the source can change without reaching the copy.
    g.grobjects.clear();
    EXPECT_EQ(c->grobjects.size(), 2u);
    freegraph(c);
}

TEST(GraphContext, MergeAppendsCopiesWithPin) {
    testgraph t;
    grcontext& g = *t;
    g.grobjects.push_back(makeobject(otype::Dot, 1, 1, 1, 1));
    mergeobjects(g, {});
    EXPECT_EQ(g.grobjects.size(), 1u);

    grobject txt = makeobject(otype::TxtRot, 5, 6, 5, 6, 1);
    txt.pin = 3;
    txt.halfway = true;
    txt.bitmap = QImage(2, 2, QImage::Format_RGB32);
    mergeobjects(g, {txt});
    ASSERT_EQ(g.grobjects.size(), 2u);
    EXPECT_EQ(g.grobjects[1].pin, 3);
    EXPECT_FALSE(g.grobjects[1].halfway);
    EXPECT_EQ(g.grobjects[1].bitmap.size(), QSize(2, 2));

    // Merging a graph's own list doubles it.
    mergeobjects(g, g.grobjects);
    // The source is the list being appended to, so growing it must not disturb the objects still
    // to be read. Two become four, and index 3 is the copy of index 1, the TxtRot.
    EXPECT_EQ(g.grobjects.size(), 4u);
    EXPECT_EQ(g.grobjects[3].otyp, otype::TxtRot);
}

// The context only points at the caller's bitmap. Filling it and reading a pixel after freegraph
// shows that the image outlives the context.
TEST(GraphContext, FreeLeavesTheWindowsBitmapUsable) {
    QImage bitmap(100, 80, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    g->grobjects.push_back(makeobject(otype::Line, 0, 0, 1, 1));
    freegraph(g);
    bitmap.fill(Qt::red);
    EXPECT_EQ(bitmap.pixel(5, 5), 0xFFFF0000u);
}
