#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <functional>

#include "analyses/diversity/divttestUnit.h"
#include "analyses/univariate/intraclassUnit.h"
#include "analyses/univariate/normalityUnit.h"
#include "analyses/univariate/twowaynorepUnit.h"
#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "forms/analysisForm.h"
#include "forms/analysiscommon.h"
#include "forms/tabbedForm.h"
#include "platform/reportview.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// A frame window whose content a test builds.
class Frame : public TanalysisForm {
public:
    Frame() : TanalysisForm(nullptr, "Test", "test.html", QSize(300, 200)) {}
    using TanalysisForm::contentLayout;
};

QString copied(TanalysisForm* w) {
    QApplication::clipboard()->clear();
    w->copyButton->click();
    return QApplication::clipboard()->text();
}

const QString markup = "<b>F:</b><ind x=\"100\">3.5<br><b>p:</b><ind x=\"100\">0.04";

}  // namespace

// The rows' names of a large table become texts on all cores: each name
// stays in its own row, across the runs the rows are cut into, and names
// in UTF-8 keep their characters.
TEST(AnalysisFrame, RowNamesKeepTheirRowsInALargeTable) {
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(16384), std::size_t(40001)}) {
        std::vector<std::string> names(n);
        for (std::size_t i = 0; i < n; ++i)
            names[i] = i % 7 == 3   ? std::string()
                       : i % 5 == 0 ? "\xc3\xa9" + std::to_string(i)
                                    : "r" + std::to_string(i);
        const QStringList texts = qlist(names);
        ASSERT_EQ(static_cast<std::size_t>(texts.size()), n);
        for (std::size_t i = 0; i < n; ++i) {
            const QString lead = i % 5 == 0 ? QStringLiteral("\u00e9") : QStringLiteral("r");
            const QString want = i % 7 == 3 ? QString() : lead + QString::number(i);
            ASSERT_EQ(texts[static_cast<qsizetype>(i)], want) << i;
        }
    }
    // Symbols and groups repeat down the rows: a text equal to the one
    // above shares its copy, and each run ends where its text does, also
    // on the edges of the runs of rows converted apart.
    std::vector<std::string> symbols(40001);
    for (std::size_t i = 0; i < symbols.size(); ++i) symbols[i] = i < 16380 ? "Dot" : i < 16390 ? "Square" : i % 3 ? "Dot" : "";
    const QStringList texts = qlist(symbols);
    ASSERT_EQ(static_cast<std::size_t>(texts.size()), symbols.size());
    std::size_t shared = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const auto k = static_cast<qsizetype>(i);
        ASSERT_EQ(texts[k], QString::fromStdString(symbols[i])) << i;
        if (i > 0 && !symbols[i].empty() && symbols[i] == symbols[i - 1])
            shared += texts[k].constData() == texts[k - 1].constData();
    }
    EXPECT_GT(shared, 16000u);
}

TEST(AnalysisFrame, CopyTakesWhatTheWindowShows) {
    const QString reportText = htmltotext(markup);
    // A report alone, a grid beside a report, and tabs: the grid when one is
    // on view, else the report.
    {
        Frame w;
        auto* view = new TreportView;
        view->setReport(markup);
        w.contentLayout()->addWidget(view);
        EXPECT_EQ(copied(&w), reportText);
        auto* grid = makeResultGrid("grid");
        setgridsize(grid, 2, 1);
        setgridcell(grid, 0, 0, "a");
        setgridcell(grid, 1, 0, "b");
        w.contentLayout()->addWidget(grid);
        EXPECT_EQ(copied(&w), "a\tb\r\n");
    }
    {
        Frame w;
        auto* tabs = new QTabWidget;
        auto* view = new TreportView;
        view->setReport(markup);
        tabs->addTab(view, "Report");
        auto* grid = makeResultGrid("grid");
        setgridsize(grid, 1, 1);
        setgridcell(grid, 0, 0, "cell");
        tabs->addTab(grid, "Grid");
        w.contentLayout()->addWidget(tabs);
        EXPECT_EQ(copied(&w), reportText);
        tabs->setCurrentIndex(1);
        EXPECT_EQ(copied(&w), "cell\r\n");
    }
    {
        // A tabbed window's page added without saying what it copies.
        TtabbedForm w(nullptr, "Test", "test.html", QSize(300, 200));
        w.addtab(new QWidget, "Empty", nullptr);
        auto* view = new TreportView;
        view->setReport(markup);
        w.TabControl1->addTab(view, "Report");
        EXPECT_EQ(copied(&w), "");
        w.TabControl1->setCurrentIndex(1);
        EXPECT_EQ(copied(&w), reportText);
    }
}

TEST(AnalysisFrame, ReportOnlyWindowsCopyTheirReport) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    auto fill = [&](const std::vector<std::vector<const char*>>& rows) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                form->currentSheet().setCell(4 + static_cast<int>(c), 3 + static_cast<int>(r), rows[r][c]);
        form->currentSheet().selectRange(4, 3, 3 + static_cast<int>(rows[0].size()), 2 + static_cast<int>(rows.size()));
    };
    const std::vector<std::vector<const char*>> table = {
        {"4.1", "5.3", "6.0"}, {"3.2", "4.9", "5.1"}, {"5.0", "6.2", "7.4"}, {"2.8", "3.9", "4.4"}};
    const std::vector<std::vector<const char*>> counts = {{"10", "2"}, {"5", "4"}, {"3", "0"}, {"1", "6"}, {"1", "1"}};
    struct Case {
        const char* name;
        std::vector<std::vector<const char*>> cells;
        std::function<TanalysisForm*(QWidget*)> open;
        std::function<TreportView*(TanalysisForm*)> report;
    } const cases[] = {
        {"Intraclass correlation", table, [](QWidget* o) { return openAndExecute<TintraclassForm>(o); },
         [](TanalysisForm* w) { return static_cast<TintraclassForm*>(w)->anova_HTMLText; }},
        {"Two-way ANOVA without replication", table, [](QWidget* o) { return openAndExecute<TtwowaynorepForm>(o); },
         [](TanalysisForm* w) { return static_cast<TtwowaynorepForm*>(w)->anova_HTMLText; }},
        {"Diversity t test", counts, [](QWidget* o) { return openAndExecute<TdivttestForm>(o); },
         [](TanalysisForm* w) { return static_cast<TdivttestForm*>(w)->TMSFNCHTMLText1; }},
    };
    for (const Case& c : cases) {
        fill(c.cells);
        TanalysisForm* w = c.open(form.get());
        ASSERT_TRUE(dialogs().requests.empty()) << c.name << dialogs().texts().join("|").toStdString();
        const QString report = c.report(w)->report();
        ASSERT_TRUE(report.contains("<ind")) << c.name;
        EXPECT_EQ(copied(w), htmltotext(report)) << c.name;
        // The tables are shown as laid out: the intraclass table once glued
        // a sum of squares to its degrees of freedom ("97.45833").
        EXPECT_EQ(stelk::test::reportlayoutfaults(*c.report(w)), "") << c.name;
        w->close();
    }
}

TEST(AnalysisFrame, HelpWindowsBelongToTheWindowThatOpensThem) {
    QTemporaryDir dir;
    qputenv("STELK_MANUAL_URL", dir.path().toUtf8());
    auto* w = new Frame;
    w->helpButton->click();
    w->helpButton->click();
    const QList<ThelpForm*> helps = w->findChildren<ThelpForm*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(helps.size(), 2);
    QPointer<ThelpForm> first = helps[0], second = helps[1];
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->WebBrowser1->toPlainText().contains("test.html"));
    // Closing one help window leaves the other; the window takes the rest
    // with it when it goes.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    delete w;
    EXPECT_TRUE(second.isNull());
    qunsetenv("STELK_MANUAL_URL");
}

TEST(AnalysisFrame, RowCaptionsAreNeverCut) {
    // The normality window's grid has 120-pixel columns; its caption
    // "Anderson-Darling A" used to be shown as "Anderson-...".
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    const char* values[] = {"2.1", "3.4", "1.9", "5.0", "4.2", "3.3", "2.8", "3.9"};
    for (int i = 0; i < 8; ++i) form->currentSheet().setCell(4, 3 + i, values[i]);
    form->currentSheet().selectRange(4, 3, 4, 10);
    auto* w = openAndExecute<TnormalityForm>(form.get());
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* grid = w->normGrid;
    // Also a caption far wider than any default column, set on a plain grid.
    QTableWidget* plain = makeResultGrid("plain");
    setgridsize(plain, 2, 2);
    setgridcell(plain, 0, 1, "A row caption much wider than one hundred pixels");
    for (QTableWidget* g : {grid, plain})
        for (int row = 0; row < g->rowCount(); ++row) {
            if (gridcell(g, 0, row).isEmpty()) continue;
            QStyleOptionViewItem option;
            option.initFrom(g);
            option.widget = g;
            const int need = g->itemDelegate()->sizeHint(option, g->model()->index(row, 0)).width();
            EXPECT_GE(g->columnWidth(0), need) << gridcell(g, 0, row).toStdString();
        }
    delete plain;
    w->close();
}

// The tests' windows open on a usual desktop's screen (support/testscreen.h),
// so that a window that opens as wide as such a screen lets it is laid out
// and checked as the user sees it, not squeezed to the offscreen platform's
// own 800 pixels.
TEST(AnalysisFrame, TestsRunOnAUsualDesktopScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->availableSize(), QSize(1280, 800));
    EXPECT_EQ(screenroom(screen), QSize(1264, 752));
}

// A window of many pages opens wide enough to show every tab (a tab widget
// asks for little of its bar once the bar may scroll); more tabs than a
// screen holds widen it to the screen's room, no further, the bar scrolling.
TEST(AnalysisFrame, OpensWideEnoughForEveryTab) {
    for (const int pages : {5, 60}) {
        SCOPED_TRACE(pages);
        Frame w;
        auto* tabs = new QTabWidget;
        for (int i = 0; i < pages; ++i) tabs->addTab(new QWidget, QStringLiteral("Results page %1").arg(i + 1));
        w.contentLayout()->addWidget(tabs);
        w.show();
        QTabBar* bar = tabs->tabBar();
        const int room = std::min(1280 - 16, w.screen()->availableSize().width() - 16);
        if (pages == 5) {
            ASSERT_LT(bar->sizeHint().width(), room - 40) << "the case must fit the test's screen";
            const QRect all = bar->tabRect(0).united(bar->tabRect(bar->count() - 1));
            EXPECT_GE(all.left(), 0);
            EXPECT_LT(all.right(), bar->width()) << "tabs " << all.width() << " px in a bar of " << bar->width();
        } else {
            EXPECT_EQ(w.width(), room);
        }
        EXPECT_EQ(w.ownsize(), w.size());
    }
}

// A result table of a few columns shows whole when the window opens (and
// when a computation's results arrive later); one wider than any usual
// screen leaves the window as it was, to scroll.
TEST(AnalysisFrame, OpensWideEnoughForATableThatFits) {
    for (const int columns : {6, 40}) {
        SCOPED_TRACE(columns);
        Frame w;
        QTableWidget* grid = makeResultGrid("grid");
        setgridsize(grid, columns, 5);
        w.contentLayout()->addWidget(grid);
        w.show();
        const int room = std::min(1280 - 16, w.screen()->availableSize().width() - 16);
        const int needs = grid->horizontalHeader()->length() + 2 * grid->frameWidth();
        if (columns == 6) {
            ASSERT_LT(needs + 40, room) << "the case must fit the test's screen";
            EXPECT_GE(grid->viewport()->width(), grid->horizontalHeader()->length());
        } else {
            EXPECT_LT(w.width(), room) << "no growth to the screen for a table that cannot show whole";
        }
        EXPECT_EQ(w.ownsize(), w.size());
    }
}

// Tabs and tables on pages that are not on view when the window opens (a
// page of results behind the first, tabs nested in it) show whole when the
// user turns to them; measuring them turns no page for the window, which
// hears of no page change and still shows its first page.
TEST(AnalysisFrame, OpensWideEnoughForTabsAndTablesOnPagesNotOnView) {
    for (const char* page : {"nested tabs", "table"}) {
        SCOPED_TRACE(page);
        Frame w;
        auto* tabs = new QTabWidget;
        tabs->addTab(new QWidget, "Summary");
        auto* behind = new QWidget;
        auto* box = new QVBoxLayout(behind);
        QTabWidget* nested = nullptr;
        QTableWidget* grid = nullptr;
        if (page == std::string("nested tabs")) {
            nested = new QTabWidget;
            for (int i = 0; i < 6; ++i) nested->addTab(new QWidget, QStringLiteral("Results page %1").arg(i + 1));
            box->addWidget(nested);
        } else {
            grid = makeResultGrid("grid");
            setgridsize(grid, 7, 5);
            box->addWidget(grid);
        }
        tabs->addTab(behind, "Details");
        w.contentLayout()->addWidget(tabs);
        int changes = 0;
        QObject::connect(tabs, &QTabWidget::currentChanged, [&] { ++changes; });
        w.show();
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(w.ownsize(), w.size());
        const QSize opened = w.size();

        tabs->setCurrentIndex(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int room = std::min(1280 - 16, w.screen()->availableSize().width() - 16);
        if (nested) {
            QTabBar* bar = nested->tabBar();
            ASSERT_LT(bar->sizeHint().width() + 60, room) << "the case must fit the test's screen";
            const QRect all = bar->tabRect(0).united(bar->tabRect(bar->count() - 1));
            EXPECT_GE(all.left(), 0);
            EXPECT_LT(all.right(), bar->width()) << "tabs " << all.width() << " px in a bar of " << bar->width();
        } else {
            ASSERT_LT(grid->horizontalHeader()->length() + 60, room) << "the case must fit the test's screen";
            EXPECT_GE(grid->viewport()->width(), grid->horizontalHeader()->length());
        }
        EXPECT_EQ(w.size(), opened) << "turning to the page grows nothing more";
    }
}
