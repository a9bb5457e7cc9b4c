#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

#include "graph/grbuilders.h"
#include "graph/grdrawers.h"
#include "graph/grhandover.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grprefwindow.h"
#include "graph/grscale.h"
#include "platform/eventloop.h"
#include "platform/workprogress.h"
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

namespace {

// A plot of n dots on a line whose slope tells plots apart.
void plotdots(grcontext& g, int n, double slope) {
    for (int i = 0; i < n; ++i) {
        grobject o = stelk::test::makeobject(otype::Dot, i % 173, slope * (i % 173) + i % 7, i % 173,
                                             slope * (i % 173) + i % 7);
        o.Color = colBlack;
        g.grobjects.push_back(std::move(o));
    }
    autoscale(g, true, true);
}

// Holds the render that draws a dot at its first dot until opened, so
// that a test sees the box while its picture is under way; counts the dots
// drawn.
struct dotgate {
    QSemaphore gate{0};
    std::atomic<bool> shut{true};
    std::atomic<int> drawn{0};
    stelk::test::drawerswap swap;
    dotgate()
        : swap(otype::Dot, [this, old = drawerfor(otype::Dot)](grcontext& g, int i, QPainter& canvas) {
              if (shut.load()) {
                  gate.acquire();
                  gate.release();
              }
              ++drawn;
              old(g, i, canvas);
          }) {}
    void open() {
        if (shut.exchange(false)) gate.release();
    }
    ~dotgate() { open(); }
};

QImage shownof(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
QImage rgb(const QImage& i) { return i.convertToFormat(QImage::Format_RGB32); }

// A shown box of 400 x 300 with a small plot drawn (`small`, its picture).
struct shownbox {
    QWidget window;
    grpaintbox* box;
    grcontext* g;
    QImage small;
    shownbox() {
        window.resize(600, 400);
        box = new grpaintbox(QSize(400, 300), &window);
        box->setGeometry(0, 0, 400, 300);
        window.show();
        QApplication::processEvents();
        g = &box->beginplot({});
        plotdots(*g, 50, 1.0);
        box->endplot();
        small = rgb(box->bitmap());
    }
};

constexpr int manydots = static_cast<int>(grpaintbox::backgroundfrom) + 10000;

}  // namespace

// A graph of tens of thousands of objects is drawn on a worker: endplot
// returns before the picture is made, the last picture stays on view, and
// the finished picture, taken in as the event loop hands it over, is the
// one a render at once draws.
TEST(GraphPaintBox, ALargeGraphIsDrawnOnAWorkerWhileTheLastPictureStays) {
    shownbox s;
    grpaintbox* box = s.box;
    grcontext& g = *s.g;
    const QImage& small = s.small;
    ASSERT_FALSE(box->rendering());  // a small graph is drawn at once
    int afters = 0;
    {
        dotgate gate;
        box->beginplot({});
        plotdots(g, manydots, -1.0);
        box->endplot();
        ASSERT_TRUE(box->rendering());
        box->afterpicture([&afters] { ++afters; });
        EXPECT_EQ(afters, 0);
        EXPECT_EQ(shownof(box), small);
        EXPECT_EQ(box->sizeHint(), QSize(400, 300));
        gate.open();
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(box->rendering());  // until the event loop hands the picture over
        QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
        EXPECT_GE(gate.drawn.load(), manydots);
    }
    EXPECT_FALSE(box->rendering());
    EXPECT_EQ(afters, 1);
    const QImage drawn = rgb(box->bitmap());
    EXPECT_NE(drawn, small);
    EXPECT_EQ(shownof(box), drawn);
    EXPECT_EQ(g.thumbnail.size(), QSize(80, 80));
    // The same graph drawn at once, on this thread's wait.
    drawgraph(*box->grc());
    EXPECT_EQ(rgb(box->bitmap()), drawn);
    box->afterpicture([&afters] { ++afters; });  // no picture under way: at once
    EXPECT_EQ(afters, 2);
}

// Objects made elsewhere (by a window's background work) replace those of
// a large graph whose picture is under way: the render stops before they
// move, the graph keeps its settings and holds exactly the objects handed
// over, and its picture is the one drawn at once from them.
TEST(GraphPaintBox, ObjectsMadeElsewhereReplaceTheGraphsInOneStep) {
    shownbox s;
    grpaintbox* box = s.box;
    grcontext& g = *s.g;
    g.grid = true;
    dotgate gate;
    box->beginplot({});
    plotdots(g, manydots, -1.0);
    box->endplot();
    ASSERT_TRUE(box->rendering());
    grcontext elsewhere;
    plotdots(elsewhere, manydots, 2.0);
    const std::size_t made = elsewhere.grobjects.size();
    const double lasty = elsewhere.grobjects.back().y1;
    gate.open();
    grcontext& h = beginplotwith(*box, {}, std::move(elsewhere.grobjects));
    EXPECT_FALSE(box->rendering());
    EXPECT_EQ(&h, &g);
    EXPECT_TRUE(h.grid);
    EXPECT_TRUE(elsewhere.grobjects.empty());
    ASSERT_EQ(h.grobjects.size(), made);
    EXPECT_EQ(h.grobjects.back().y1, lasty);
    autoscale(h, true, true);
    box->endplot();
    const QImage drawn = rgb(box->bitmap());
    EXPECT_NE(drawn, s.small);
    drawgraph(*box->grc());
    EXPECT_EQ(rgb(box->bitmap()), drawn);
}

// A line through tens of thousands of points in their sheet order crosses
// the plot as often as that many objects would: it is drawn on a worker
// too, and a shorter one at once.
TEST(GraphPaintBox, ALineThroughManyPointsIsDrawnOnAWorkerToo) {
    shownbox s;
    for (const int n : {1000, manydots}) {
        SCOPED_TRACE(n);
        TarrayD x(n), y(n);
        for (int i = 0; i < n; ++i) x[i] = (i * 7919) % 1009, y[i] = i % 113;
        grcontext& g = s.box->beginplot({});
        addpolyline(g, x, y, 2, colBlack, dashstyle::Solid, false, -1);
        autoscale(g, true, true);
        s.box->endplot();
        EXPECT_EQ(s.box->rendering(), n == manydots);
        const QImage drawn = rgb(s.box->bitmap());  // waits for the worker
        EXPECT_FALSE(s.box->rendering());
        EXPECT_NE(drawn, s.small);
        drawgraph(*s.box->grc());
        EXPECT_EQ(rgb(s.box->bitmap()), drawn);
    }
}

// A box made larger while its picture is drawn gives that picture up at the
// render's next step and draws one at its new size; a new plot meanwhile
// waits for no more than that step, and neither the picture given up nor
// the older plot shows afterwards. Closing the box during a render ends it.
TEST(GraphPaintBox, AResizeOrReplotDuringTheRenderStopsItAtItsNextStep) {
    shownbox s;
    grpaintbox* box = s.box;
    grcontext& g = *s.g;
    const QImage& small = s.small;
    {
        dotgate gate;
        box->beginplot({});
        plotdots(g, manydots, -1.0);
        box->endplot();
        ASSERT_TRUE(box->rendering());
        box->setGeometry(0, 0, 500, 350);
        const QImage onview = shownof(box);  // asks for the new size
        EXPECT_EQ(onview.copy(0, 0, 400, 300), small);
        gate.open();
        box->beginplot({});
        EXPECT_FALSE(box->rendering());
        EXPECT_LT(gate.drawn.load(), manydots / 2);  // stopped, not finished
        EXPECT_EQ(rgb(box->bitmap()), small);        // the last finished picture
        plotdots(g, manydots, 2.0);
        box->endplot();
        EXPECT_TRUE(box->rendering());
        // Finished while the gate's drawer is still in place.
        box->finishpicture();
    }
    EXPECT_FALSE(box->rendering());
    ASSERT_EQ(box->bitmap().size(), QSize(500, 350));
    const QImage drawn = rgb(box->bitmap());
    drawgraph(*box->grc());
    EXPECT_EQ(rgb(box->bitmap()), drawn);
    EXPECT_EQ(shownof(box), drawn);

    // Closing the window while a render runs: the worker ends and its
    // picture goes nowhere.
    {
        dotgate gate;
        box->beginplot({});
        plotdots(g, manydots, 3.0);
        box->redraw();
        ASSERT_TRUE(box->rendering());
        gate.open();
        delete box;
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

// A print waits for the picture under a progress window: the wait reports
// to it, so that the window shows and offers Stop, and a Stop gives the
// picture up, leaving the last finished one.
TEST(GraphPaintBox, WaitingForThePictureUnderAProgressWindowHearsStop) {
    struct stoplistener final : TProgressListener {
        void progressed(int) override {}
        bool stopasked() const override { return true; }
    };
    shownbox s;
    grpaintbox* box = s.box;
    dotgate gate;
    box->beginplot({});
    plotdots(*s.g, manydots, -1.0);
    box->endplot();
    ASSERT_TRUE(box->rendering());
    gate.open();
    {
        stoplistener listener;
        EXPECT_THROW(box->finishpicture(), ComputationStopped);
    }
    EXPECT_FALSE(box->rendering());
    EXPECT_LT(gate.drawn.load(), manydots);  // given up, not finished
    EXPECT_EQ(rgb(box->bitmap()), s.small);
    // Without a listener the wait is a plain one to the end.
    box->redraw();
    box->finishpicture();
    EXPECT_FALSE(box->rendering());
    EXPECT_NE(rgb(box->bitmap()), s.small);
}

// A copy and a print take the finished picture of the graph as it is.
TEST(GraphPaintBox, WhatReadsTheGraphWaitsForThePictureUnderWay) {
    shownbox s;
    grpaintbox* box = s.box;
    grcontext& g = *s.g;
    dotgate gate;
    box->beginplot({});
    plotdots(g, manydots, -1.0);
    box->endplot();
    ASSERT_TRUE(box->rendering());
    gate.open();
    box->copytoclipboard();
    EXPECT_FALSE(box->rendering());
    EXPECT_EQ(rgb(QApplication::clipboard()->image()), rgb(box->bitmap()));
    EXPECT_NE(rgb(box->bitmap()), s.small);

    // Printing a window whose box was made larger meanwhile: the page shows
    // the graph at the box's size.
    box->setGeometry(0, 0, 450, 320);
    ASSERT_EQ(box->bitmap().size(), QSize(400, 300));  // left to the next paint
    grpaintbox::finishpictures(&s.window);
    EXPECT_FALSE(box->rendering());
    EXPECT_EQ(box->bitmap().size(), QSize(450, 320));
}
