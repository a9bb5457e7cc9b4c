// Every window of the menu shows its options and results whole: each command
// runs from its menu row on the small table that fits it (the sweep's
// layouts, support/sweeplayouts.h), its Compute button is pressed, and every
// tab page of every window it opened is looked at at the window's own size
// and at 130 % of it (support/layoutcheck.h). A window added to the menu is
// walked by itself; one whose data need a layout of their own gets it where
// the sweep gets it. STELK_LAYOUT_PICTURES=folder saves what the walk saw.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "forms/optionpanel.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/modalwatch.h"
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

// The answers of the walk's dialog layer for the command that runs.
std::deque<QString> typedanswers;
const char* (*openfile)() = nullptr;

// The button that starts a window's computation, when it has one.
QPushButton* computebutton(QWidget* w) {
    for (const char* name : {"computeButton", "goButton", "tcomputeButton", "recomputeButton", "computeButton2"})
        if (auto* b = w->findChild<QPushButton*>(name); b && b->window() == w && b->isEnabled() && b->isVisible()) return b;
    return nullptr;
}

class LayoutWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(LayoutWalk, EveryWindowShowsItsControlsWholeAtItsSizeAndLarger) {
    DialogHandler recorder = setDialogHandler({});
    setDialogHandler([](const DialogRequest& q) {
        dialogs().requests.push_back(q);
        if (q.kind == DialogKind::OpenFile && openfile) return DialogAnswer{true, QString::fromUtf8(openfile()), QString()};
        if (q.kind == DialogKind::OpenFile || q.kind == DialogKind::SaveFile) return DialogAnswer{false, QString(), QString()};
        if (q.kind == DialogKind::Input && !typedanswers.empty()) {
            const QString typed = typedanswers.front();
            typedanswers.pop_front();
            return DialogAnswer{true, typed, QString()};
        }
        return DialogAnswer{true, q.value, QString()};
    });
    const MixedDialogHook oldhook = setMixedDialogHook([](TmixeddistForm&) {});
    // Help pages are looked up in an empty folder: never on the network.
    QTemporaryDir manual;
    qputenv("STELK_MANUAL_URL", manual.path().toUtf8());

    // STELK_LAYOUT_PICTURES names a folder for a picture of every view the
    // walk checks, for looking at them.
    const QString pictures = qEnvironmentVariable("STELK_LAYOUT_PICTURES");
    std::map<std::string, std::string> faults;
    int walked = 0;
    {
        TmainForm form;
        buildMainMenu(form);
        form.show();
        int index = 0;
        for (const TmenuRow& r : menuTable()) {
            if (index++ % shards != GetParam() || !r.command || !r.run || std::strcmp(r.caption, "Exit") == 0) continue;
            const Tlayout& layout = layoutof(r.caption);
            fillsheet(form, layout.columns, layout.select);
            form.mainForest.clear();
            if (layout.prepare) layout.prepare(form);
            typedanswers.assign(layout.answers.begin(), layout.answers.end());
            openfile = layout.openfile;
            // A modal window outside the dialog layer would hold the walk
            // until its time limit: it is dismissed and fails the walk.
            ModalWatch watch;
            // A window may close another it opened (a dialog its own).
            std::vector<QPointer<QWidget>> opened;
            for (QWidget* w : runcommand(r.caption)) opened.emplace_back(w);
            for (QWidget* w : opened) {
                if (!w) continue;
                for (const auto& [name, text] : layout.typed)
                    if (auto* e = w->findChild<QLineEdit*>(name)) e->setText(text);
                if (QPushButton* b = computebutton(w)) b->click();
            }
            waitallidle();
            QCoreApplication::processEvents();
            for (QWidget* w : opened) {
                if (!w || !w->isVisible()) continue;
                ++walked;
                const QSize was = w->size();
                for (const auto& [size, label] : {std::pair{was, "default"}, std::pair{was * 1.3, "130 %"}}) {
                    resizewindow(w, size);
                    visitpages(w, [&](const QString& pages) {
                        if (!pictures.isEmpty())
                            w->grab().save(QStringLiteral("%1/%2 %3 %4.png")
                                               .arg(pictures, QString(r.caption).replace('/', '-'),
                                                    QString(pages).replace('/', '-'), label == std::string("default") ? "default" : "130"));
                        const std::vector<layoutfault> found = layoutfaults(w);
                        if (found.empty()) return;
                        const std::string where = std::string(r.caption) + " [" + w->windowTitle().toStdString() + "] " +
                                                  (pages.isEmpty() ? "" : "tab " + pages.toStdString() + ", ") + label +
                                                  " " + std::to_string(w->width()) + " x " + std::to_string(w->height());
                        faults[where] = describe(found);
                    });
                }
                resizewindow(w, was);
            }
            for (QWidget* w : opened)
                if (w) w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            dialogs().clear();
            EXPECT_TRUE(watch.blocked.isEmpty()) << r.caption << ": a modal window would block: " << watch.blocked.join(", ").toStdString();
        }
    }
    qunsetenv("STELK_MANUAL_URL");
    setMixedDialogHook(oldhook);
    setDialogHandler(recorder);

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

// A tab bar too narrow for its tabs scrolls them out of view: a fault; none
// once the window gives it their room.
TEST(LayoutCheck, FindsATabBarThatHidesTabs) {
    for (const bool roomy : {false, true}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* tabs = new QTabWidget;
        for (const char* page : {"Summary", "Scatter plot", "Loadings", "Scores", "Reconstruction"}) tabs->addTab(new QWidget, page);
        row->addWidget(tabs);
        window.show();
        resizewindow(&window, QSize(roomy ? tabs->tabBar()->sizeHint().width() + 40 : 200, 200));
        std::set<std::string> found;
        for (const layoutfault& f : layoutfaults(&window)) found.insert(f.control.substr(0, f.control.find(' ')));
        EXPECT_EQ(found, roomy ? std::set<std::string>{} : std::set<std::string>{"qt_tabwidget_tabbar"}) << describe(layoutfaults(&window));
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
