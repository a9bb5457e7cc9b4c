// Where the windows put their graphs and options: the column of options
// beside a graph shows whole at any size the window can take, a round
// figure's box stays within its place and lets the window be made small
// again, a graph that keeps a least size for its names opens whole where
// the screen has room, and a computation leaves the window's least size as
// it was; a figure's least size is the same however often its names are
// switched off and on, searched on a worker or at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/graphplace.h"
#include "forms/optioncolumn.h"
#include "graph/grpaintbox.h"
#include "graph/grplacekept.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::resizewindow;

namespace {

// A frame window whose content a test builds: a graph's page with the
// graph at its left.
class Frame : public TanalysisForm {
public:
    explicit Frame(bool graph = true) : TanalysisForm(nullptr, "Test", "test.html", QSize(520, 400)) {
        if (!graph) return;
        page = new QWidget;
        row = new QHBoxLayout(page);
        box = new grpaintbox(QSize(380, 340), page);
        row->addWidget(box, 1);
        contentLayout()->addWidget(page, 1);
    }
    using TanalysisForm::contentLayout;
    using TanalysisForm::runbusy;
    QWidget* page = nullptr;
    QHBoxLayout* row = nullptr;
    grpaintbox* box = nullptr;
};

}  // namespace

// Options with long captions beside a graph show whole at the window's own
// size, larger, and at the least size a window made small takes; the graph
// gives way. A column that scrolled sideways showed "Quadratic (2nd order
// polynomi" with its results cut.
TEST(OptionColumn, ShowsItsOptionsWholeAtAnySizeTheWindowTakes) {
    Frame w;
    auto* column = new Toptioncolumn(148);
    QStringList captions = {"Linear (slope and intercept)", "Quadratic (2nd order polynomial)", "Exponential (increase or decay)"};
    std::vector<QRadioButton*> radios;
    for (const QString& c : captions) {
        radios.push_back(new QRadioButton(c));
        column->column()->addWidget(radios.back());
    }
    auto* result = new QLabel("0.5");
    column->column()->addWidget(result);
    w.row->addWidget(column);
    w.show();
    const QSize own = w.size();
    for (const QSize size : {own, own * 1.3, QSize(500, 380), QSize(200, 150)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        resizewindow(&w, size);
        EXPECT_FALSE(column->horizontalScrollBar()->isVisible());
        EXPECT_GE(column->viewport()->width(), column->widget()->sizeHint().width());
        for (QRadioButton* r : radios) EXPECT_GE(r->width(), r->sizeHint().width()) << r->text().toStdString();
        EXPECT_LE(column->width(), column->sizeHint().width()) << "the graph takes what the options leave";
    }
    // A result that arrives wider widens the column, not the window's
    // least width beyond what it shows.
    result->setText("0.123456789012345678901234567890123");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    resizewindow(&w, own);
    EXPECT_GE(result->width(), result->sizeHint().width());
}

// A round figure's box is as large as the rule asks within its place, never
// larger (a polar plot sized to its width lost its lower rim at 130 %),
// and the window can be made small again after it was made large (a box
// fixed at its place's size held the window's least size up).
TEST(RuledPlace, KeepsTheBoxWithinItsPlaceAndTheWindowFreeToShrink) {
    struct Tcase {
        const char* name;
        boxsizerule rule;
    };
    const Tcase cases[] = {
        {"square", squareinplace},
        {"as tall as the place is wide", [](QSize place) { return QSize(place.width(), place.width()); }},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Frame w;
        QWidget* place = placebyrule(w.box, c.rule);
        ASSERT_NE(place, nullptr);
        w.show();
        const QSize own = w.size();
        const QSize least = w.minimumSize();
        for (const QSize size : {own, own * 1.3, QSize(900, 420), own}) {
            resizewindow(&w, size);
            EXPECT_TRUE(place->rect().contains(w.box->geometry()))
                << "box " << w.box->width() << " x " << w.box->height() << " in a place of " << place->width() << " x "
                << place->height();
            const QSize ruled = c.rule(place->size()).boundedTo(place->size());
            EXPECT_EQ(w.box->size(), ruled);
        }
        EXPECT_EQ(w.minimumSize(), least);
        resizewindow(&w, QSize(300, 200));
        EXPECT_LT(w.width(), own.width());
    }
}

// A graph that keeps a least size for its names opens whole where the
// screen has room, and scrolls only in a window made smaller.
TEST(GraphPlace, AWindowOpensShowingAGraphsLeastSize) {
    Frame w;
    const QSize least(520, 420);
    const QSize room = screenroom(w.screen());
    ASSERT_LT(least.width() + 200, room.width()) << "the case must fit the test's screen";
    ASSERT_LT(least.height() + 100, room.height()) << "the case must fit the test's screen";
    keepleastsize(w.box, least);
    w.show();
    auto* place = qobject_cast<QScrollArea*>(w.box->parentWidget()->parentWidget());
    ASSERT_NE(place, nullptr);
    EXPECT_FALSE(place->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(place->verticalScrollBar()->isVisible());
    EXPECT_GE(w.box->width(), least.width());
    resizewindow(&w, QSize(400, 300));
    EXPECT_TRUE(place->horizontalScrollBar()->isVisible());
}

// The bar and Stop of a computation take room the window keeps for them:
// the window's least size does not grow while it computes, and a window
// at its own size grows for the results that arrive (a table of four
// samples' results opened in a window too narrow for it, which scrolled).
TEST(AnalysisFrame, AComputationLeavesTheLeastSizeAndGrowsForItsResults) {
    Frame w(false);
    QTableWidget* grid = makeResultGrid("grid");
    setgridsize(grid, 2, 5);
    w.contentLayout()->addWidget(grid);
    w.show();
    const QSize least = w.minimumSize();
    QSize during;
    ASSERT_TRUE(w.runbusy([&](const TanalysisForm::BusyProgress& progress) {
        progress(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        during = w.minimumSize();
        setgridsize(grid, 6, 5);
    }));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(during, least);
    EXPECT_GE(grid->viewport()->width(), grid->horizontalHeader()->length());
}

// A canvas larger than its view (a tree of many leaves) keeps the point it
// was given in the middle of its view, also as the window changes its size,
// until the user scrolls; it asks for its whole canvas and for little at
// the least. A tree of 150 rows opened on its first leaves, its root out of
// view.
TEST(CanvasScroll, KeepsItsPointInViewUntilTheUserScrolls) {
    Frame w(false);
    auto* canvas = new QWidget;
    canvas->resize(3000, 2000);
    auto* scroll = new Tcanvasscroll(canvas);
    w.contentLayout()->addWidget(scroll, 1);
    EXPECT_EQ(scroll->sizeHint(), canvas->size() + QSize(2 * scroll->frameWidth(), 2 * scroll->frameWidth()));
    EXPECT_LT(scroll->minimumSizeHint().width(), 100);
    w.show();
    const QPointF share(0.25, 0.9);
    const QPoint root(750, 1800);
    scroll->keepinview(share);
    auto inview = [&] {
        const QRect shown(QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()),
                          scroll->viewport()->size());
        return shown.contains(root);
    };
    for (const QSize size : {QSize(400, 300), QSize(700, 500), QSize(300, 250)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        resizewindow(&w, size);
        EXPECT_TRUE(inview());
    }
    // The user's own scrolling is kept.
    scroll->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    scroll->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    resizewindow(&w, QSize(420, 320));
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// A round figure that keeps a least size larger than its place scrolls
// from its middle both ways, so that a small window shows the middle of its
// ring rather than a quarter of it, until the user scrolls.
TEST(GraphPlace, ARoundFigureThatScrollsShowsItsMiddle) {
    Frame w;
    placebyrule(w.box, squareinplace);
    keepleastsize(w.box, QSize(900, 900));
    w.show();
    resizewindow(&w, QSize(420, 320));
    QScrollArea* place = nullptr;
    for (QWidget* p = w.box->parentWidget(); p && !place; p = p->parentWidget()) place = qobject_cast<QScrollArea*>(p);
    ASSERT_NE(place, nullptr);
    for (QScrollBar* bar : {place->horizontalScrollBar(), place->verticalScrollBar()}) {
        ASSERT_GT(bar->maximum(), bar->minimum());
        EXPECT_NEAR(bar->value(), (bar->minimum() + bar->maximum()) / 2, 1);
    }
    place->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    resizewindow(&w, QSize(440, 330));
    EXPECT_EQ(place->verticalScrollBar()->value(), 0);
}

namespace {

// Runs the events until the window computes nothing, its scores plot is
// drawn and no search for its least size is under way, and the size found
// has been taken and drawn.
void settlescores(TanalysisForm* w, grpaintbox* box) {
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(stelk::test::waitallidle());
        box->finishpicture();
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    ASSERT_FALSE(w->processing || box->rendering() || searchesroom(box));
}

}  // namespace

// The principal components scores plot of named rows: with Biplot
// ticked, the variables' names are all shown among the rows' labels, at
// whatever size the search keeps; Biplot unticked gives any size kept up,
// and the window stays as large as it grew. Over rounds of ticks and
// unticks the least size is the one the first tick found in the window's
// own room, not one of the shape of the room an earlier tick grew the
// window to (40 rows of long names: 572 x 458 at the first tick, then none
// in the grown room); and the search on a worker finds, round by round,
// the size the search on the interface thread finds. 2,000 rows of short
// names ask for no size; 40 rows of long names ask for one.
TEST(GraphPlace, ANamedFigureTickedAndUntickedFindsTheSameSizesOnAWorker) {
    struct namedrows {
        int rows;
        std::string name;  // each row's name, before its number
        bool asks;         // whether the labels ask for a least size
    };
    for (const namedrows& table : {namedrows{2000, "Site ", false}, namedrows{40, "Long station name Site ", true}}) {
        SCOPED_TRACE(std::to_string(table.rows) + " rows");
        stelk::test::dialogs().clear();
        auto text = [](QSize size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); };
        std::vector<std::string> found[2];
        std::string windows[2];
        for (const bool apart : {false, true}) {
            SCOPED_TRACE(apart ? "searched on a worker" : "searched at once");
            const searchapartscope scope(apart ? 0 : SIZE_MAX);
            TmainForm form;
            form.show();
            TSheet& s = form.currentSheet();
            const int rows = table.rows;
            s.beginUpdate();
            s.setSize(14, rows + 10);
            std::uint32_t x = 99;
            for (int i = 0; i < rows; ++i) {
                for (int j = 0; j < 4; ++j) {
                    x = 1664525u * x + 1013904223u;
                    s.setCell(4 + j, 3 + i, std::to_string(x % 100000 / 1000.0 + j));
                }
                s.setCell(3, 3 + i, table.name + std::to_string(i + 1));
            }
            s.endUpdate();
            s.selectRange(4, 3, 7, 2 + rows);
            const QSet<QWidget*> opened = stelk::test::runcommand("Principal components (PCA)");
            ASSERT_EQ(opened.size(), 1);
            auto* w = qobject_cast<TanalysisForm*>(*opened.begin());
            ASSERT_NE(w, nullptr);
            auto* box = w->findChild<grpaintbox*>("PaintBox1");
            auto* labels = w->findChild<QCheckBox*>("labelsCheck");
            auto* biplot = w->findChild<QCheckBox*>("biplotCheck");
            ASSERT_TRUE(box && labels && biplot);
            if (auto* tabs = w->findChild<QTabWidget*>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(box)) tabs->setCurrentIndex(i);
            labels->setChecked(true);
            settlescores(w, box);
            for (int round = 1; round <= 3; ++round) {
                SCOPED_TRACE("tick " + std::to_string(round));
                biplot->setChecked(true);
                settlescores(w, box);
                // The names have their room, in the window's size or the
                // size kept.
                EXPECT_FALSE(namesneedroom(*box->grc()));
                EXPECT_EQ(box->minimumWidth() > 1, table.asks);
                found[apart].push_back(text(box->minimumSize()));
                biplot->setChecked(false);
                settlescores(w, box);
                // No least size kept: the box's own minimum of a pixel at most.
                EXPECT_LE(box->minimumWidth(), 1);
                EXPECT_LE(box->minimumHeight(), 1);
            }
            windows[apart] = text(w->size());
            for (const std::string& least : found[apart]) EXPECT_EQ(least, found[apart].front());
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(found[true], found[false]);
        EXPECT_EQ(windows[true], windows[false]);
        EXPECT_TRUE(stelk::test::dialogs().texts().isEmpty()) << stelk::test::dialogs().texts().join(" | ").toStdString();
    }
}
