#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>

#include "graph/grpaintbox.h"
#include "graph/grprefwindow.h"
#include "graph/grscale.h"
#include "grtesthelp.h"

using namespace stelk;

namespace {

// Stands in for the preferences window: counts what the engine asks of it.
class fakeprefs : public grprefwindow {
public:
    using grprefwindow::grprefwindow;
    int inits = 0, ranges = 0;
    void init() override { ++inits; }
    void showrange() override { ++ranges; }
};

struct factoryswap {
    prefwindowfactory old;
    explicit factoryswap(prefwindowfactory f) : old(setprefwindowfactory(std::move(f))) {}
    ~factoryswap() { setprefwindowfactory(std::move(old)); }
};

}  // namespace

TEST(GraphPaintBox, PlotProtocol) {
    QPointer<fakeprefs> prefs;
    factoryswap swap([&prefs](grcontext&, QWidget* owner) {
        auto* p = new fakeprefs(owner, Qt::Window);
        prefs = p;
        return p;
    });
    QWidget window;
    auto* box = new grpaintbox(QSize(480, 414), &window);
    EXPECT_EQ(box->bitmap().size(), QSize(480, 414));
    EXPECT_EQ(box->grc(), nullptr);

    int replots = 0;
    bool fresh = false;
    grcontext& g = box->beginplot([&replots] { ++replots; }, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(g.bitmap, &box->bitmap());
    EXPECT_EQ(g.paintbox, box);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->parentWidget(), &window);
    g.plotcallback();
    EXPECT_EQ(replots, 1);

    g.grobjects.push_back(stelk::test::makeobject(otype::Dot, 1, 1, 2, 2));
    g.legend = true;
    autoscale(g, true, true);
    EXPECT_EQ(prefs->ranges, 1);  // setscale shows the range
    box->endplot();
    EXPECT_EQ(g.thumbnail.size(), QSize(80, 80));

    grcontext& again = box->beginplot([] {}, &fresh);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(&again, &g);
    EXPECT_TRUE(g.grobjects.empty());
    EXPECT_FALSE(g.legend);
    EXPECT_EQ(replots, 1);
    g.plotcallback();  // the first plot's callback stays
    EXPECT_EQ(replots, 2);

    window.show();  // resize events reach visible widgets
    box->resize(300, 200);  // fits the bitmap and renders again
    EXPECT_EQ(box->bitmap().size(), QSize(300, 200));
    // The margins are laid out for the new size: the plot area fills the
    // bitmap less what the texts around it need.
    EXPECT_EQ(g.width, 300 - g.xmargin - rightmargin(g));
    EXPECT_EQ(g.height, 200 - g.ymargin - bottommargin(g));
    EXPECT_GT(g.width, 0.7 * 300);

    box->showsettings();
    EXPECT_EQ(prefs->inits, 1);
    EXPECT_TRUE(prefs->isVisible());

    box->copytoclipboard();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(300, 200));

    QWidget* printed = nullptr;
    printlayouthook oldprint = setprintlayouthook([&printed](QWidget* w) { printed = w; });
    box->print(&window);
    EXPECT_EQ(printed, &window);
    setprintlayouthook(std::move(oldprint));

    delete box;  // releases the graph and its preferences window
    EXPECT_TRUE(prefs.isNull());
}

TEST(GraphPaintBox, ResizeBeforeTheFirstPlotKeepsTheStartSize) {
    grpaintbox box(QSize(392, 360));
    box.resize(100, 100);
    EXPECT_EQ(box.bitmap().size(), QSize(392, 360));
    box.print(nullptr);  // no printing hook: nothing happens
    box.showsettings();  // no graph yet: nothing happens
}

TEST(GraphPaintBox, AGraphMadeWhileTheBoxIsShownFillsIt) {
    // The box took its size on screen before the first plot: no resize
    // follows, and the bitmap, still at the start size, once filled only
    // part of the box.
    QWidget window;
    window.resize(500, 300);
    auto* box = new grpaintbox(QSize(200, 100), &window);
    box->setGeometry(0, 0, 450, 280);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(box->bitmap().size(), QSize(200, 100));
    grcontext& g = box->beginplot({});
    g.grobjects.push_back(stelk::test::makeobject(otype::Dot, 1, 1, 2, 2));
    autoscale(g, true, true);
    box->endplot();
    EXPECT_EQ(box->bitmap().size(), QSize(450, 280));
    EXPECT_EQ(g.width, 450.0 - g.xmargin - rightmargin(g));
    // Before the box is shown the start size stays.
    QWidget hidden;
    auto* unshown = new grpaintbox(QSize(200, 100), &hidden);
    unshown->setGeometry(0, 0, 450, 280);
    unshown->beginplot({});
    unshown->endplot();
    EXPECT_EQ(unshown->bitmap().size(), QSize(200, 100));
}

// A window being shown resizes its box several times before it paints: a
// graph of many thousands of objects is drawn once, at the size the paint
// finds, rather than at every size on the way.
TEST(GraphPaintBox, ALargeGraphIsDrawnAtTheSizeItIsPaintedAt) {
    QWidget window;
    window.resize(600, 400);
    auto* box = new grpaintbox(QSize(200, 100), &window);
    box->setGeometry(0, 0, 200, 100);
    window.show();
    QApplication::processEvents();
    grcontext& g = box->beginplot({});
    for (int i = 0; i < 30000; ++i) {
        grobject o = stelk::test::makeobject(otype::Dot, i % 173, i % 91, i % 173, i % 91);
        o.Color = colBlack;
        g.grobjects.push_back(std::move(o));
    }
    autoscale(g, true, true);
    box->endplot();
    ASSERT_EQ(box->bitmap().size(), QSize(200, 100));
    const QImage before = box->bitmap();
    for (const QSize s : {QSize(300, 200), QSize(350, 250), QSize(420, 310)}) box->resize(s);
    // Nothing drawn on the way: the last picture stays until the paint.
    EXPECT_EQ(box->bitmap().size(), QSize(200, 100));
    EXPECT_EQ(box->bitmap(), before);
    box->grab();
    EXPECT_EQ(box->bitmap().size(), QSize(420, 310));
    EXPECT_EQ(g.width, 420 - g.xmargin - rightmargin(g));
    EXPECT_EQ(g.height, 310 - g.ymargin - bottommargin(g));
    // The marks are drawn at that size.
    int marked = 0;
    for (int y = g.ymargin + 2; y < g.ymargin + g.height - 2; ++y)
        for (int x = g.xmargin + 2; x < g.xmargin + g.width - 2; ++x) marked += box->bitmap().pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(marked, 1000);
}
