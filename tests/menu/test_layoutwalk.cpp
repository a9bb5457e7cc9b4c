// Every window of the menu shows its options and results whole at any size
// it can take: each command runs from its menu row on the small table that
// fits it (the sweep's layouts, support/sweeplayouts.h), and a window that
// reads a table of measurements runs again on seventy named rows of long
// column names, as a user's own table would be. Before its Compute button
// is pressed, an empty graph area must be the blank page of its graph; then
// every tab page of every window it opened is looked at at the window's
// own size (where its graphs must show whole if the screen has room), at
// 130 % of it, at 500 x 380 (or its least size) and at its own size again,
// after which its least size must not have grown (support/layoutcheck.h).
// A window added to the menu is walked by itself; one whose data need a
// layout of their own gets it where the sweep gets it.
// STELK_LAYOUT_PICTURES=folder saves what the walk saw.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "forms/optionpanel.h"
#include "graph/grprefwindow.h"
#include "menu/menuTable.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/menuwalk.h"
#include "support/sweeplayouts.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;
using namespace stelk::test::sheets;

namespace {

constexpr int shards = 8;

// Calls `showing` once for every combination of pages the window's tabs
// show: each page of the outer tabs in turn, and within it each page of the
// tabs it holds.
void visitpages(QWidget* within, const std::function<void(const QString& pages)>& showing, const QString& path = {}) {
    QTabWidget* tabs = nullptr;
    for (QTabWidget* t : within->findChildren<QTabWidget*>())
        if (t->window() == within->window() && t->isVisible() && t != within) {
            // The outermost: no visible tab widget of the window holds it
            // below `within`.
            bool outer = true;
            for (QWidget* p = t->parentWidget(); p && p != within; p = p->parentWidget())
                if (qobject_cast<QTabWidget*>(p)) outer = false;
            if (outer) {
                tabs = t;
                break;
            }
        }
    if (!tabs) return showing(path);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        for (int k = 0; k < 3; ++k) QApplication::processEvents();
        const QString here = path.isEmpty() ? tabs->tabText(i) : path + QLatin1Char('/') + tabs->tabText(i);
        visitpages(tabs->widget(i), showing, here);
    }
    tabs->setCurrentIndex(0);
}

// The button that starts a window's computation, when it has one.
QPushButton* computebutton(QWidget* w) {
    for (const char* name : {"computeButton", "goButton", "tcomputeButton", "recomputeButton", "computeButton2"})
        if (auto* b = w->findChild<QPushButton*>(name); b && b->window() == w && b->isEnabled() && b->isVisible()) return b;
    return nullptr;
}

class LayoutWalk : public ::testing::TestWithParam<int> {};

// The object names of the controls the faults name.
std::set<std::string> faultnames(const std::vector<layoutfault>& faults) {
    std::set<std::string> names;
    for (const layoutfault& f : faults) names.insert(f.control.substr(0, f.control.find(' ')));
    return names;
}

// The settings window of the first graph the window offers settings for,
// shown; nullptr where it offers none.
QWidget* graphsettings(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->window() != window || !b->isVisible() || !b->isEnabled() || !b->objectName().startsWith("graphsetButton"))
            continue;
        const QSet<QWidget*> before = shownwindows();
        b->click();
        QCoreApplication::processEvents();
        for (QWidget* w : shownwindows() - before)
            if (dynamic_cast<grprefwindow*>(w)) return w;
    }
    return nullptr;
}

// Seventy specimens with four measurements of long names, positive and
// varied, as a user's own table would be.
const Tmenurerun& namedmeasurements() {
    static const Tmenurerun t = [] {
        Tmenurerun n;
        const char* names[] = {"Sepal length", "Sepal width", "Petal length", "Petal width"};
        const double centres[] = {5.8, 3.0, 3.8, 1.2};
        for (int j = 0; j < 4; ++j)
            n.columns.push_back(num(names[j], cellsof(70, [&](int i) {
                return fixed(centres[j] * (1 + 0.5 * jitter(i, j + 1)) + 0.02 * (i % 7), 1);
            })));
        for (int i = 1; i <= 70; ++i) n.rownames.push_back("Specimen " + std::to_string(i));
        return n;
    }();
    return t;
}

// Whether a command's layout is the table of measurements of the sweep,
// with nothing besides that the named table would not fit (a tree of its
// rows, typed column names, a file).
bool readsmeasurements(const Tlayout& layout) {
    if (layout.prepare || !layout.typed.empty() || layout.openfile || layout.columns.size() != generic.size())
        return false;
    for (std::size_t j = 0; j < generic.size(); ++j)
        if (layout.columns[j].name != generic[j].name) return false;
    return true;
}

}  // namespace

TEST_P(LayoutWalk, EveryWindowShowsItsControlsWholeAtAnySize) {
    // STELK_LAYOUT_PICTURES names a folder for a picture of every view the
    // walk checks, for looking at them.
    const QString pictures = qEnvironmentVariable("STELK_LAYOUT_PICTURES");
    std::map<std::string, std::string> faults;
    int walked = 0;
    const TmenuRow* previous = nullptr;
    // A window that reads a table of measurements opens again on one as a
    // user's own data would be: seventy named rows, columns of long names.
    auto named = [](const Tlayout& layout) { return readsmeasurements(layout) ? &namedmeasurements() : nullptr; };
    walkmenu(GetParam(), shards, [&](const TmenuRow& r, const Tlayout& layout, const std::vector<QPointer<QWidget>>& opened) {
        // The second run of a row is the one on named rows.
        const std::string run = std::string(r.caption) + (&r == previous ? " [named rows]" : "");
        previous = &r;
        auto where = [&](QWidget* w, const QString& pages, const char* label) {
            return run + " [" + w->windowTitle().toStdString() + "] " +
                   (pages.isEmpty() ? "" : "tab " + pages.toStdString() + ", ") + label + " " +
                   std::to_string(w->width()) + " x " + std::to_string(w->height());
        };
        auto keep = [&](const std::string& at, const std::vector<layoutfault>& found) {
            if (!found.empty()) faults[at] += describe(found);
        };
        for (QWidget* w : opened) {
            if (!w || !w->isVisible()) continue;
            // Before Compute, an empty graph area is the blank page of the
            // graph to come, at the window's size and larger.
            if (QPushButton* b = computebutton(w)) {
                const QSize was = w->size();
                for (const auto& [size, label] : {std::pair{was, "before Compute"}, std::pair{was * 1.3, "before Compute, 130 %"}}) {
                    resizewindow(w, size);
                    visitpages(w, [&](const QString& pages) { keep(where(w, pages, label), emptygraphfaults(w)); });
                }
                resizewindow(w, was);
                for (const auto& [name, text] : layout.typed)
                    if (auto* e = w->findChild<QLineEdit*>(name)) e->setText(text);
                b->click();
            }
        }
        waitallidle();
        QCoreApplication::processEvents();
        // The round of sizes of a window: what it shows at each size, and
        // its least size after.
        auto roundofsizes = [&](QWidget* w) {
            keep(where(w, QString(), "round of sizes"), sizeround(w, [&](const char* label) {
                visitpages(w, [&](const QString& pages) {
                    if (!pictures.isEmpty())
                        w->grab().save(QStringLiteral("%1/%2 [%3] %4 %5.png")
                                           .arg(pictures, QString::fromStdString(run).replace('/', '-'),
                                                w->windowTitle().replace('/', '-'), QString(pages).replace('/', '-'),
                                                QString(label).remove(' ').remove('%')));
                    std::vector<layoutfault> found = layoutfaults(w);
                    // At its own size a window shows its whole graph where
                    // the screen has room for it.
                    if (label == std::string("default") || label == std::string("back"))
                        for (layoutfault& f : croppedgraphs(w)) found.push_back(std::move(f));
                    keep(where(w, pages, label), found);
                });
            }));
        };
        for (const QPointer<QWidget>& w : opened) {
            if (!w || !w->isVisible()) continue;
            ++walked;
            roundofsizes(w);
            // Its graph's settings window, with the graph's range in it.
            if (QWidget* settings = graphsettings(w)) {
                roundofsizes(settings);
                settings->hide();
            }
        }
    }, named);

    EXPECT_GT(walked, 0) << "the shard opened no window";
    std::string all;
    for (const auto& [where, what] : faults) all += where + ":\n" + what;
    EXPECT_TRUE(faults.empty()) << faults.size() << " views do not show their controls whole:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Shards, LayoutWalk, ::testing::Range(0, shards));

// The check on a small window: a graph's stand-in beside a column of
// options, the column as a scroll area (as the analysis windows have it) or
// as a plain panel, given its room or squeezed.
TEST(LayoutCheck, FindsWhatASqueezedColumnHidesAndPassesAColumnWithItsRoom) {
    struct Tcase {
        const char* name;
        bool scrolls;
        int columnwidth;  // 0: what the column asks for
        std::function<void(QWidget& column)> squeeze;
        std::set<std::string> faulty;  // object names
    };
    const std::set<std::string> everycontrol = {"caption", "computeButton", "mcCheck", "stepRadio", "pulseRadio",
                                                "intervention", "indexCombo", "radiusEdit"};
    auto withcolumn = [](std::set<std::string> s) {
        s.insert("column");
        return s;
    };
    const Tcase cases[] = {
        {"scrolling column with its room", true, 0, {}, {}},
        {"plain column with its room", false, 0, {}, {}},
        {"scrolling column squeezed to a strip", true, 50, {}, withcolumn(everycontrol)},
        {"plain column squeezed to a strip", false, 50, {}, everycontrol},
        {"one label given a fixed width", false, 0,
         [](QWidget& c) { c.findChild<QLabel*>("caption")->setFixedWidth(30); }, {"caption"}},
        {"a group narrower than its title", false, 0,
         [](QWidget& c) { c.findChild<QGroupBox*>("intervention")->setFixedWidth(40); },
         {"intervention", "stepRadio", "pulseRadio"}},
        {"a button narrower than its text", false, 0,
         [](QWidget& c) { c.findChild<QPushButton*>("computeButton")->setFixedWidth(24); }, {"computeButton"}},
        {"a box narrower than its number", false, 0,
         [](QWidget& c) { c.findChild<QLineEdit*>("radiusEdit")->setFixedWidth(20); }, {"radiusEdit"}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* graph = new QWidget;
        graph->setMinimumSize(200, 200);
        row->addWidget(graph, 1);
        auto* column = new QWidget;
        auto* box = new QVBoxLayout(column);
        auto add = [&](QWidget* w, const char* name) {
            w->setObjectName(name);
            box->addWidget(w);
            return w;
        };
        add(new QLabel("Similarity index"), "caption");
        add(new QPushButton("Compute"), "computeButton");
        add(new QCheckBox("Monte Carlo simulation"), "mcCheck");
        auto* group = static_cast<QGroupBox*>(add(new QGroupBox("Intervention"), "intervention"));
        auto* radios = new QVBoxLayout(group);
        for (const char* name : {"stepRadio", "pulseRadio"}) {
            auto* r = new QRadioButton(name == std::string("stepRadio") ? "Step change" : "Pulse");
            r->setObjectName(name);
            radios->addWidget(r);
        }
        auto* combo = static_cast<QComboBox*>(add(new QComboBox, "indexCombo"));
        combo->addItems({"Bray-Curtis", "Euclidean"});
        add(new QLineEdit("0.0123456789"), "radiusEdit");
        box->addStretch();
        if (c.squeeze) c.squeeze(*column);
        QWidget* side = column;
        if (c.scrolls) {
            auto* area = new QScrollArea;
            area->setWidgetResizable(true);
            area->setWidget(column);
            side = area;
        }
        side->setObjectName("column");
        if (c.columnwidth) side->setFixedWidth(c.columnwidth);
        row->addWidget(side);
        window.show();
        resizewindow(&window, window.sizeHint());

        std::set<std::string> found;
        for (const layoutfault& f : layoutfaults(&window)) found.insert(f.control.substr(0, f.control.find(' ')));
        EXPECT_EQ(found, c.faulty) << describe(layoutfaults(&window));
    }
}

// A report whose table is wider than its view hides a column: a fault,
// and none once the view has the room (or the report fits).
TEST(LayoutCheck, FindsAReportWiderThanItsView) {
    for (const int width : {220, 0}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* report = new TreportView;
        report->setObjectName("report");
        report->setReport("<b>Test</b><br>Between groups:\t0.163066\t1\t0.163066\t0.06255\t0.805<br>");
        row->addWidget(report);
        if (width)
            report->setFixedWidth(width);
        else
            report->fitcontent(true);
        window.show();
        resizewindow(&window, window.sizeHint());
        std::set<std::string> found;
        for (const layoutfault& f : layoutfaults(&window)) found.insert(f.control.substr(0, f.control.find(' ')));
        EXPECT_EQ(found, width ? std::set<std::string>{"report"} : std::set<std::string>{}) << width << ": " << describe(layoutfaults(&window));
    }
}

// A list of choices narrower than its widest item cuts that choice: a
// fault; none once the list is fitted to its items.
TEST(LayoutCheck, FindsAListThatCutsAChoiceAndPassesOneFittedToItsItems) {
    for (const bool fitted : {false, true}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* list = new QListWidget;
        list->setObjectName("formats");
        list->addItems({"Years", "Hours:mins:secs: 16:45:32.76"});
        if (fitted)
            fitlisttoitems(list);
        else
            list->setFixedWidth(80);
        row->addWidget(list);
        window.show();
        resizewindow(&window, window.sizeHint());
        std::set<std::string> found;
        for (const layoutfault& f : layoutfaults(&window)) found.insert(f.control.substr(0, f.control.find(' ')));
        EXPECT_EQ(found, fitted ? std::set<std::string>{} : std::set<std::string>{"formats"}) << describe(layoutfaults(&window));
    }
}

// A tab bar too narrow for its tabs scrolls them out of view: a fault,
// also in a window wider than the offscreen platform's own 800-pixel screen
// (the tests' screen has a usual desktop's room); none once the window
// gives the bar its tabs' room, nor where the tabs are wider than any
// window the screen holds and the bar must scroll.
TEST(LayoutCheck, FindsATabBarThatHidesTabs) {
    struct Tcase {
        const char* name;
        int pages;
        int width;  // 0: the bar's tabs' room; -1: the screen's room
        bool fault;
    };
    constexpr int wide = 820;
    const Tcase cases[] = {
        {"small window", 5, 200, true},
        {"window with the tabs' room", 5, 0, false},
        {"window wider than 800 px, narrower than its tabs", 9, wide, true},
        {"wide window with the tabs' room", 9, 0, false},
        {"tabs wider than the screen's room", 40, -1, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* tabs = new QTabWidget;
        for (int i = 0; i < c.pages; ++i) tabs->addTab(new QWidget, QStringLiteral("Results page %1").arg(i + 1));
        row->addWidget(tabs);
        window.show();
        const int room = screenroom(window.screen()).width();
        const int tabsneed = tabs->tabBar()->sizeHint().width() + 40;
        if (c.pages == 9) {
            ASSERT_TRUE(tabsneed > wide && tabsneed <= room) << tabsneed << " px: the case must fit the test's screen";
        }
        resizewindow(&window, QSize(c.width > 0 ? c.width : c.width == 0 ? tabsneed : room, 200));
        EXPECT_EQ(faultnames(layoutfaults(&window)), c.fault ? std::set<std::string>{"qt_tabwidget_tabbar"} : std::set<std::string>{})
            << describe(layoutfaults(&window));
    }
}

// A table whose column is narrower than an entry cuts it ("0.12…" reads as
// another number): a fault; none once the column has the entry's room.
TEST(LayoutCheck, FindsATableThatCutsAnEntry) {
    for (const bool widened : {false, true}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* table = new QTableWidget(3, 3);
        table->setObjectName("results");
        table->horizontalHeader()->setDefaultSectionSize(60);
        table->setItem(1, 1, new QTableWidgetItem("0.123456789012"));
        if (widened) table->resizeColumnToContents(1);
        row->addWidget(table);
        window.show();
        resizewindow(&window, QSize(400, 200));
        std::set<std::string> found;
        for (const layoutfault& f : layoutfaults(&window)) found.insert(f.control.substr(0, f.control.find(' ')));
        EXPECT_EQ(found, widened ? std::set<std::string>{} : std::set<std::string>{"results"}) << describe(layoutfaults(&window));
    }
}

// Buttons are measured as a layout measures them: one placed by hand or
// fixed narrower than its style draws it for its caption ("Save as..." in
// 68 px, a "+" picture button of 12 px) is a fault, as is a grid of
// buttons fixed at 74 px; the same buttons in a layout are not.
TEST(LayoutCheck, FindsButtonsNarrowerThanTheirStyleDrawsThem) {
    for (const bool laidout : {false, true}) {
        SCOPED_TRACE(laidout ? "laid out" : "placed by hand");
        QWidget window;
        auto* save = new QPushButton("Save as...", &window);
        save->setObjectName("expImageButton");
        auto* plus = new QToolButton(&window);
        plus->setText("+");
        plus->setObjectName("zoominButton");
        auto* close = new QPushButton("Close", &window);
        close->setObjectName("closeButton");
        if (laidout) {
            auto* row = new QHBoxLayout(&window);
            for (QWidget* b : std::initializer_list<QWidget*>{save, plus, close}) row->addWidget(b);
            row->addStretch();
        } else {
            save->setGeometry(8, 8, 68, 22);
            plus->setGeometry(80, 8, 12, 12);
            close->setGeometry(100, 8, 74, 22);
        }
        window.show();
        resizewindow(&window, QSize(400, 100));
        const std::set<std::string> cut = {"expImageButton", "zoominButton", "closeButton"};
        EXPECT_EQ(faultnames(layoutfaults(&window)), laidout ? std::set<std::string>{} : cut) << describe(layoutfaults(&window));
    }
}

// A table header whose section is narrower than its caption cuts it
// ("Sepal leng"): a fault; none once the columns have their captions' room.
TEST(LayoutCheck, FindsATableHeaderThatCutsACaption) {
    for (const bool widened : {false, true}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* table = new QTableWidget(3, 2);
        table->setObjectName("results");
        table->setHorizontalHeaderLabels({"Sepal length", "Sepal width"});
        table->horizontalHeader()->setDefaultSectionSize(40);
        table->horizontalHeader()->resizeSection(0, 40);
        table->horizontalHeader()->resizeSection(1, 40);
        if (widened) table->resizeColumnsToContents();
        row->addWidget(table);
        window.show();
        resizewindow(&window, QSize(400, 200));
        EXPECT_EQ(faultnames(layoutfaults(&window)), widened ? std::set<std::string>{} : std::set<std::string>{"results"})
            << describe(layoutfaults(&window));
    }
}

namespace {

// A round figure's box kept square the broken way: fixed at the largest
// square of its window on every resize, which holds the window's least
// size up once it was made larger.
class fixedsquare final : public QObject {
public:
    fixedsquare(QWidget* window, QWidget* box) : QObject(window), box_(box) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(watched);
            const int side = std::max(1, std::min(w->width(), w->height()) - 40);
            box_->setFixedSize(side, side);
        }
        return false;
    }

private:
    QWidget* box_;
};

// An empty graph area painted the broken way: a white page of its start
// size in a corner, the window's ground around it.
class startsizedbox final : public grpaintbox {
public:
    using grpaintbox::grpaintbox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.fillRect(QRect(QPoint(0, 0), sizeHint()), Qt::white);
    }
};

}  // namespace

// A window whose least size follows it once it was made larger cannot be
// made small again: the round of sizes finds it; a box kept square within
// a place of its own lets the window shrink.
TEST(LayoutCheck, FindsAWindowThatCannotBeMadeSmallAgain) {
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "fixed at its place's size" : "placed by its rule");
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* box = new grpaintbox(QSize(300, 300), &window);
        row->addWidget(box, 1);
        auto* options = new QVBoxLayout;
        options->addWidget(new QCheckBox("Kernel density"));
        row->addLayout(options);
        if (broken)
            new fixedsquare(&window, box);
        else
            placebyrule(box, squareinplace);
        window.resize(460, 360);
        window.show();
        resizewindow(&window, QSize(460, 360));
        const std::vector<layoutfault> grown = sizeround(&window, [](const char*) {});
        EXPECT_EQ(grown.empty(), !broken) << describe(grown);
    }
}

// Before Compute an empty graph area is the blank page its graph will fill,
// over all of its place: one that paints a page of its start size in a
// corner (a white box that keeps its size at 130 %) is a fault.
TEST(LayoutCheck, FindsAnEmptyGraphAreaThatDoesNotFillItsPlace) {
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "start-size page" : "graph box");
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        grpaintbox* box = broken ? new startsizedbox(QSize(200, 150)) : new grpaintbox(QSize(200, 150));
        box->setObjectName("PaintBox1");
        row->addWidget(box, 1);
        window.show();
        resizewindow(&window, QSize(420, 330));
        EXPECT_EQ(faultnames(emptygraphfaults(&window)), broken ? std::set<std::string>{"PaintBox1"} : std::set<std::string>{});
    }
}

// At its own size a window shows its whole graph where the screen has room:
// a graph scrolled in a window that could be larger is a fault; one too
// large for any window the screen holds may scroll.
TEST(LayoutCheck, FindsAGraphScrolledInAWindowTheScreenHasRoomFor) {
    struct Tcase {
        const char* name;
        QSize graph;
        bool roomy;  // the window as large as the screen's room
        bool fault;
    };
    const Tcase cases[] = {
        {"graph larger than its window", {600, 500}, false, true},
        {"graph whole", {300, 200}, false, false},
        {"graph larger than the screen's room", {3000, 300}, true, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* area = new QScrollArea;
        auto* box = new grpaintbox(c.graph);
        box->setObjectName("PaintBox1");
        box->setFixedSize(c.graph);
        area->setWidget(box);
        row->addWidget(area);
        window.show();
        resizewindow(&window, c.roomy ? screenroom(window.screen()) : QSize(420, 330));
        EXPECT_EQ(faultnames(croppedgraphs(&window)), c.fault ? std::set<std::string>{"PaintBox1"} : std::set<std::string>{});
    }
}
