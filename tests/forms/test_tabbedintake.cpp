#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "graph/grrenderstep.h"
#include "platform/eventloop.h"
#include "forms/graphplace.h"
#include "forms/timeseriesFrame.h"
#include "graph/grbuilders.h"
#include "graph/grexport.h"
#include "graph/grpaintbox.h"
#include "graph/grplacekept.h"
#include "graph/grrepel.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// A time-series window that reads the selection as one block, through the
// intake of the tabbed frame.
class BlockWindow : public TtimeseriesForm {
public:
    BlockWindow() : TtimeseriesForm(nullptr, "Block", "block.html", QSize(300, 200)) {}
    bool take(int minrows) {
        TmyarrayP fresh = fetchselection();
        if (!fresh) return false;
        if (fresh->numrows < minrows) {
            refuse(fresh, "Too few rows");
            return false;
        }
        adoptarray(std::move(fresh));
        return true;
    }
    const Tmyarray* block() const { return arr.get(); }
    QString symbol(int i) const { return rowsymbols_.value(i - 1); }
};

}  // namespace

TEST(TabbedIntake, FetchesRefusesAndAdoptsABlock) {
    dialogs().clear();
    TmainForm form;
    TSheet& s = form.currentSheet();
    s.setCell(3, 3, "first");
    s.setCell(3, 4, "second");
    s.setCell(4, 2, "Ca");
    s.setCell(5, 2, "Mg");
    s.setCell(4, 3, "1");
    s.setCell(5, 3, "2");
    s.setCell(4, 4, "3");
    s.setCell(5, 4, "?");
    s.selectRange(4, 3, 5, 4);
    BlockWindow w;
    // A refused block is released and leaves the window's copy alone.
    EXPECT_FALSE(w.take(3));
    EXPECT_EQ(dialogs().texts(), QStringList({"Too few rows"}));
    EXPECT_EQ(w.block(), nullptr);
    dialogs().clear();
    ASSERT_TRUE(w.take(2));
    ASSERT_NE(w.block(), nullptr);
    EXPECT_EQ(w.block()->numcolumns, 2);
    EXPECT_EQ(w.block()->arr[2][2], MISSING);
    EXPECT_EQ(w.rowname(2), "second");
    EXPECT_EQ(w.colname(2), "Mg");
    EXPECT_EQ(w.colname(3), "");
    EXPECT_EQ(w.symbol(1), QString::fromStdString(w.block()->rowsymbols[0]));
    // An empty selection gives getarray's own message.
    s.selectRange(10, 10, 11, 11);
    EXPECT_FALSE(w.take(1));
    EXPECT_EQ(dialogs().texts(), QStringList({"No data selected"}));
}

namespace {

// An option wider than a graph's options usually are.
QComboBox* widecombo(QVBoxLayout* panel) {
    auto* combo = new QComboBox;
    combo->addItem("Squared chord distance of the taxa");
    panel->addWidget(combo);
    return combo;
}

}  // namespace

TEST(TabbedGraphTab, OptionsStayWholeOnASmallWindow) {
    // A graph tab whose options are wide: at the window's own size they
    // show whole beside the graph; made as small as it goes, the window
    // keeps them whole across and down and the graph gives way.
    BlockWindow w;
    QVBoxLayout* panel = nullptr;
    grpaintbox* box = w.addgraphtab("Plot", QSize(480, 414), "PaintBox1", &panel);
    QComboBox* combo = widecombo(panel);
    std::vector<QCheckBox*> checks;
    for (const char* caption : {"Row labels", "95% ellipses", "Convex hulls", "Min. spanning tree", "Group legend"}) {
        checks.push_back(new QCheckBox(caption));
        panel->addWidget(checks.back());
    }
    panel->addStretch();
    w.resize(700, 500);
    w.show();
    QApplication::processEvents();
    const QWidget* page = box->parentWidget();
    const int wide = combo->sizeHint().width();
    EXPECT_GE(combo->width(), wide);
    w.resize(420, 300);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    const QScrollArea* options = page->findChild<QScrollArea*>();
    ASSERT_NE(options, nullptr);
    EXPECT_GE(combo->width(), wide);
    EXPECT_FALSE(options->horizontalScrollBar()->isVisible());
    EXPECT_GT(box->width(), 0);
    EXPECT_TRUE(stelk::test::layoutfaults(&w).empty()) << stelk::test::describe(stelk::test::layoutfaults(&w));
    // Every option is still in view, top to bottom.
    for (QCheckBox* c : checks) {
        const QRect r(c->mapTo(page, QPoint(0, 0)), c->size());
        EXPECT_TRUE(page->rect().contains(r.topLeft()) && r.bottom() <= page->height()) << c->text().toStdString();
    }
    w.close();
}

TEST(TabbedGraphTab, TheWindowHoldsTheGraphBesideItsWholeOptionsAtAnySize) {
    // A window whose given size holds neither its graph nor its options.
    BlockWindow w;
    QVBoxLayout* panel = nullptr;
    grpaintbox* box = w.addgraphtab("Plot", QSize(480, 414), "PaintBox1", &panel);
    widecombo(panel);
    panel->addWidget(new QCheckBox("Monte Carlo simulation"));
    auto* result = new QLabel("-");
    panel->addWidget(result);
    panel->addStretch();
    w.show();
    QApplication::processEvents();
    const QSize own = w.size();
    EXPECT_GE(box->width(), 480);
    EXPECT_GE(box->height(), 414);
    EXPECT_TRUE(stelk::test::layoutfaults(&w).empty()) << stelk::test::describe(stelk::test::layoutfaults(&w));

    // A result wider than the options were: the graph gives way.
    const int graphwas = box->width();
    result->setText("Log likelihood of the fitted model: -123456.789012345");
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_LT(box->width(), graphwas);
    EXPECT_TRUE(stelk::test::layoutfaults(&w).empty()) << stelk::test::describe(stelk::test::layoutfaults(&w));

    // Smaller than its own size, and at its own size again, the options
    // show whole.
    stelk::test::resizewindow(&w, own * 0.6);
    const QScrollArea* options = box->parentWidget()->findChild<QScrollArea*>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->width(), options->sizeHint().width());
    EXPECT_TRUE(stelk::test::layoutfaults(&w).empty()) << stelk::test::describe(stelk::test::layoutfaults(&w));
    stelk::test::resizewindow(&w, own);
    EXPECT_TRUE(stelk::test::layoutfaults(&w).empty()) << stelk::test::describe(stelk::test::layoutfaults(&w));
    w.close();
}

TEST(TabbedGraphTab, AGraphKeepsTheSizeItsNamesNeedAndItsPlaceScrolls) {
    BlockWindow w;
    QVBoxLayout* panel = nullptr;
    grpaintbox* box = w.addgraphtab("Plot", QSize(400, 300), "PaintBox1", &panel);
    QStringList names;
    for (int i = 1; i <= 30; ++i) names << QStringLiteral("Taxon number %1").arg(i);
    // Thirty names stacked need more than 30 lines of 7 points beside their
    // own width; thirty side by side, as much across.
    const QSize least = leastsizefornames(names, names, {}, QSize(60, 60));
    EXPECT_GT(least.height(), 60 + 30 * 9);
    EXPECT_GT(least.width(), 60 + 30 * 9);
    EXPECT_EQ(leastsizefornames({}, {}, {}, QSize(60, 50)), QSize(60, 50));
    // A legend of these names stands above the plot in columns.
    const QSize keyed = leastsizefornames({}, {}, names, QSize(60, 50));
    EXPECT_GT(keyed.height(), 50 + 8 * 9);
    EXPECT_GT(keyed.width(), 2 * 60);
    // Two hundred thousand names would need a bitmap of gigabytes: the box
    // stops at its largest size, as a legend of them (in 25,000 columns of
    // eight) does across.
    QStringList many;
    for (int i = 1; i <= 200000; ++i) many << QStringLiteral("Row %1").arg(i);
    EXPECT_EQ(leastsizefornames(many, many, {}, QSize(60, 60)), QSize(largestnamebox, largestnamebox));
    const QSize manykeyed = leastsizefornames({}, {}, many, QSize(60, 60));
    EXPECT_EQ(manykeyed.width(), largestnamebox);
    EXPECT_EQ(manykeyed.height(), keyed.height() + 10);

    keepleastsize(box, least);
    w.show();
    QApplication::processEvents();
    const QSize own = w.size();
    auto* place = qobject_cast<QScrollArea*>(box->parentWidget()->parentWidget());
    ASSERT_NE(place, nullptr);
    // A large window: the box fills its place, nothing scrolls.
    stelk::test::resizewindow(&w, least + QSize(400, 300));
    EXPECT_EQ(box->size(), place->viewport()->size());
    EXPECT_FALSE(place->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(place->verticalScrollBar()->isVisible());
    // A small one: the box keeps the least size and its place scrolls both
    // ways.
    stelk::test::resizewindow(&w, own * 0.5);
    EXPECT_GE(box->width(), least.width());
    EXPECT_GE(box->height(), least.height());
    EXPECT_TRUE(place->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(place->verticalScrollBar()->isVisible());
    // Without a least size the box follows its place again.
    keepleastsize(box, QSize());
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(box->size(), place->viewport()->size());
    w.close();
}

namespace {

// Plots `count` points in the box, each named with 17 or 18 characters: a
// square crowd at the lower left, and three points that spread the ranges.
void plotcrowd(grpaintbox* box, int count) {
    grcontext& g = box->beginplot({});
    setscale(g);
    TarrayD x(static_cast<std::size_t>(count) + 1), y(static_cast<std::size_t>(count) + 1);
    QStringList names;
    const int side = static_cast<int>(std::ceil(std::sqrt(count - 3.0)));
    for (int i = 1; i <= count; ++i) {
        const int k = i - 1;
        x[i] = k < count - 3 ? k % side : (k == count - 3 ? 12.0 : k == count - 2 ? 0.0 : 12.0);
        y[i] = k < count - 3 ? k / side : (k == count - 3 ? 10.0 : k == count - 2 ? 10.0 : 0.0);
        names << QStringLiteral("Sampling station %1").arg(i);
    }
    plotxy(g, x, y, colBlack, false);
    plotlabels(g, x, y, colBlack, names, true, false);
    autoscale(g, true, true);
    box->endplot();
}

// A window with one graph tab beside options 150 pixels wide, shown.
struct crowdwindow {
    BlockWindow w;
    grpaintbox* box = nullptr;
    crowdwindow() {
        QVBoxLayout* panel = nullptr;
        box = w.addgraphtab("Plot", QSize(300, 240), "PaintBox1", &panel);
        auto* options = new QWidget;
        options->setFixedWidth(150);
        panel->addWidget(options);
        w.show();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(TabbedGraphTab, ACrowdedScatterKeepsTheSizeItsPointLabelsNeedAndItsPlaceScrolls) {
    crowdwindow t;
    BlockWindow& w = t.w;
    grpaintbox* box = t.box;
    auto plot = [&](int count) { plotcrowd(box, count); };
    plot(20);
    // At the place the window gives it, even the least type leaves names out.
    ASSERT_FALSE(box->grc()->labelsleftout.empty());
    const QSize given = box->size(), opened = w.size();
    keeproomforlabels(box);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    auto* place = qobject_cast<QScrollArea*>(box->parentWidget()->parentWidget());
    ASSERT_NE(place, nullptr);
    // The box keeps a larger size, at which every name has its place; the
    // window, at its own size, grew to show the whole box, as the screen
    // has room for it.
    ASSERT_LE(w.width() - place->viewport()->width() + box->minimumWidth(), screenroom(w.screen()).width())
        << "the case must fit the test's screen";
    EXPECT_GT(box->minimumWidth(), given.width());
    EXPECT_LE(box->minimumWidth(), place->viewport()->width());
    EXPECT_LE(box->minimumHeight(), place->viewport()->height());
    EXPECT_GE(box->width(), box->minimumWidth());
    EXPECT_GE(box->height(), box->minimumHeight());
    ASSERT_TRUE(stelk::test::renderrecorded(*box->grc()));
    EXPECT_TRUE(box->grc()->labelsleftout.empty()) << box->grc()->labelsleftout.size() << " left out";
    EXPECT_FALSE(place->horizontalScrollBar()->isVisible() || place->verticalScrollBar()->isVisible());
    // Made as small as it opened, the window keeps every name: the box
    // keeps its size and its place scrolls across.
    stelk::test::resizewindow(&w, opened);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_GT(box->minimumWidth(), place->viewport()->width());
    EXPECT_GE(box->width(), box->minimumWidth());
    EXPECT_TRUE(box->grc()->labelsleftout.empty()) << box->grc()->labelsleftout.size() << " left out";
    EXPECT_TRUE(place->horizontalScrollBar()->isVisible());
    // A few names find room at the window's size: the box gives up the size
    // it kept and fills its place again.
    plot(6);
    keeproomforlabels(box);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(box->minimumSize(), QSize(0, 0));
    EXPECT_EQ(box->size(), place->viewport()->size());
    EXPECT_TRUE(box->grc()->labelsleftout.empty());
    // A least size the window keeps for other names is not the labels' to
    // give up.
    keepleastsize(box, QSize(700, 500));
    plot(6);
    keeproomforlabels(box);
    EXPECT_EQ(box->minimumSize(), QSize(700, 500));
    w.close();
}

TEST(TabbedGraphTab, TheSameCrowdInTheSameRoomIsNotSearchedAgain) {
    crowdwindow t;
    BlockWindow& w = t.w;
    grpaintbox* box = t.box;
    // Every render places the labels once: the placement counts renders.
    const grpasshooks saved = renderhooks();
    struct restore {
        const grpasshooks& hooks;
        ~restore() { renderhooks() = hooks; }
    } restored{saved};
    int renders = 0;
    renderhooks().repellabels = [&](grcontext& g, QPainter& canvas) {
        ++renders;
        saved.repellabels(g, canvas);
    };
    plotcrowd(box, 20);
    const int plotted = renders;
    keeproomforlabels(box);
    // The search draws the crowd at other sizes.
    EXPECT_GT(renders, plotted);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // The window grew to show the box at the size found, as far as the
    // screen lets it: the room it grew to, a picture the search did not
    // draw, is looked at once.
    keeproomforlabels(box);
    const QSize kept = box->minimumSize();
    ASSERT_GT(kept.width(), 0);
    ASSERT_TRUE(box->grc()->labelsleftout.empty());
    // Asked again, and after the same figure was plotted again at the size
    // the box keeps, it keeps what it found without drawing once more.
    renders = 0;
    keeproomforlabels(box);
    EXPECT_EQ(renders, 0);
    plotcrowd(box, 20);
    const int again = renders;
    keeproomforlabels(box);
    EXPECT_EQ(renders, again);
    EXPECT_EQ(box->minimumSize(), kept);
    // Another figure is searched anew and finds its own size.
    plotcrowd(box, 6);
    const int fewer = renders;
    keeproomforlabels(box);
    EXPECT_GT(renders, fewer);
    EXPECT_EQ(box->minimumSize(), QSize(0, 0));
    w.close();
}

namespace {

// A scores plot: `count` points named `stem` 1, 2, ... in a round cloud, and
// four variables drawn as arrows from the origin into it, each named: among
// hundreds of labels the names find no room at a window's size.
void plotscores(grpaintbox* box, int count, const QString& stem = QStringLiteral("Site")) {
    grcontext& g = box->beginplot({});
    setscale(g);
    TarrayD x(static_cast<std::size_t>(count) + 1), y(static_cast<std::size_t>(count) + 1);
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        const double r = std::sqrt(i / static_cast<double>(count)), a = 2.399963 * i;
        x[i] = r * std::cos(a);
        y[i] = r * std::sin(a);
        names << QStringLiteral("%1 %2").arg(stem).arg(i);
    }
    plotxy(g, x, y, colBlack, false);
    plotlabels(g, x, y, colBlack, names, true, false);
    const double arrows[4][2] = {{0.55, 0.2}, {-0.3, 0.5}, {-0.45, -0.3}, {0.25, -0.55}};
    for (int j = 0; j < 4; ++j)
        addbiplotarrow(g, arrows[j][0], arrows[j][1], 1, 0xFF008000u, 0xFF008000u, QStringLiteral("Variable %1").arg(j + 1));
    autoscale(g, true, true);
    box->endplot();
}

}  // namespace

// An export lets the events run while it draws (its progress window), and
// a resize among them asks for the labels' room: the search waits until the
// export ends, leaving the bitmap under the export's canvas as it is, and
// then keeps the size the labels need.
TEST(TabbedGraphTab, ASearchAskedForDuringAnExportWaitsForItsEnd) {
    crowdwindow t;
    grpaintbox* box = t.box;
    plotcrowd(box, 20);
    ASSERT_FALSE(box->grc()->labelsleftout.empty());
    const QSize least = box->minimumSize();
    const grpasshooks saved = renderhooks();
    struct restore {
        const grpasshooks& hooks;
        ~restore() { renderhooks() = hooks; }
    } restored{saved};
    bool asked = false;
    renderhooks().repellabels = [&](grcontext& g, QPainter& canvas) {
        if (exportrenders(g) && !asked) {
            asked = true;
            const uchar* drawnon = box->bitmap().constBits();
            const QSize size = box->bitmap().size();
            keeproomforlabels(box);
            QCoreApplication::processEvents();
            EXPECT_EQ(box->bitmap().constBits(), drawnon) << "the export's bitmap was replaced while it drew";
            EXPECT_EQ(box->bitmap().size(), size);
            EXPECT_EQ(box->minimumSize(), least) << "searched while the export drew";
        }
        saved.repellabels(g, canvas);
    };
    QTemporaryDir dir;
    EXPECT_TRUE(exportgraphfile(*box->grc(), dir.filePath("crowd.svg"), graphfiletype::Svg));
    ASSERT_TRUE(asked);
    EXPECT_GT(QFileInfo(dir.filePath("crowd.svg")).size(), 0);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_GT(box->minimumWidth(), least.width()) << "the search asked for during the export never ran";
    EXPECT_TRUE(box->grc()->labelsleftout.empty()) << box->grc()->labelsleftout.size() << " left out";
    t.w.close();
}

TEST(TabbedGraphTab, ASearchOnAWorkerKeepsTheSizeAndPictureOfASearchAtOnce) {
    for (const bool belowownsize : {false, true}) {
        SCOPED_TRACE(belowownsize ? "labels kept below the window's own size" : "labels thinned below it");
        crowdwindow now, apart;
        QSize least;
        {
            const searchapartscope never(SIZE_MAX);
            plotscores(now.box, 450);
            keeproomforlabels(now.box, belowownsize);
            EXPECT_FALSE(searchesroom(now.box));
            ASSERT_TRUE(stelk::test::searchedwithin(now.box));
            least = now.box->minimumSize();
        }
        // The names asked for more room than the window gives, and have it.
        ASSERT_GT(least.width(), 1);
        ASSERT_FALSE(namesneedroom(*now.box->grc()));
        {
            const searchapartscope always(0);
            const QSize before = apart.box->minimumSize();
            plotscores(apart.box, 450);
            keeproomforlabels(apart.box, belowownsize);
            // The window is not held for the search: nothing is kept yet.
            EXPECT_TRUE(searchesroom(apart.box));
            EXPECT_EQ(apart.box->minimumSize(), before);
            ASSERT_TRUE(stelk::test::searchedwithin(apart.box));
        }
        EXPECT_EQ(apart.box->minimumSize(), least);
        EXPECT_EQ(apart.box->size(), now.box->size());
        EXPECT_TRUE(apart.box->bitmap() == now.box->bitmap());
        EXPECT_EQ(apart.box->grc()->labelsleftout, now.box->grc()->labelsleftout);
        EXPECT_EQ(apart.box->grc()->fontsize, now.box->grc()->fontsize);
    }
}

TEST(TabbedGraphTab, ASearchUnderWayIsGivenUpForANewerFigureOrAClosedWindow) {
    const searchapartscope always(0);
    auto t = std::make_unique<crowdwindow>();
    grpaintbox* box = t->box;
    const QSize before = box->minimumSize();
    // A newer plot whose labels all find room at the window's size: the
    // older figure's size never comes.
    plotscores(box, 600);
    keeproomforlabels(box);
    ASSERT_TRUE(searchesroom(box));
    plotcrowd(box, 6);
    keeproomforlabels(box);
    EXPECT_FALSE(searchesroom(box));
    ASSERT_TRUE(stelk::test::searchedwithin(box));
    EXPECT_EQ(box->minimumSize(), before);
    // A figure drawn anew with other names (the window asks no search for
    // it): what was found for the figure before is not taken.
    plotscores(box, 600);
    keeproomforlabels(box);
    ASSERT_TRUE(searchesroom(box));
    plotscores(box, 600, QStringLiteral("Station"));
    ASSERT_TRUE(stelk::test::searchedwithin(box));
    EXPECT_EQ(box->minimumSize(), before);
    // A window closed while its search runs: the search ends, and its
    // finishing step finds no window.
    plotscores(box, 600);
    keeproomforlabels(box);
    ASSERT_TRUE(searchesroom(box));
    t.reset();
    EXPECT_TRUE(waitcomputations(stelk::test::endwaitms));
    QCoreApplication::processEvents();
}

TEST(TabbedGraphTab, ResultsSetOnAHiddenTabShowWholeWhenItIsShown) {
    BlockWindow w;
    QVBoxLayout* first = nullptr;
    QVBoxLayout* second = nullptr;
    w.addgraphtab("Plot", QSize(400, 300), "PaintBox1", &first);
    first->addWidget(new QLabel("Stress:"));
    w.addgraphtab("Shepard plot", QSize(400, 300), "PaintBox2", &second);
    // A caption and its value side by side, the value empty until computed.
    auto* labels = new QGridLayout;
    labels->addWidget(new QLabel("Stress:"), 0, 0);
    auto* result = new QLabel;
    labels->addWidget(result, 0, 1);
    second->addLayout(labels);
    second->addWidget(new QPushButton("Graph settings"));
    second->addStretch();
    w.show();
    QApplication::processEvents();
    // The result arrives while its tab is hidden, wider than the column was.
    result->setText("0.00798212");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    w.TabControl1->setCurrentIndex(1);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(stelk::test::layoutfaults(&w).empty()) << stelk::test::describe(stelk::test::layoutfaults(&w));
    w.close();
}
