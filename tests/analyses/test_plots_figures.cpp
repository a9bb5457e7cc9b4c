// The windows whose figures read badly, each run from its menu row on
// ordinary data: at the window's size and at a small one no drawn text
// overlaps another or runs past the region it must stay in, every encoded
// variable has its key, and graphs and reports fill their windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <functional>
#include <map>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/mixeddistForm.h"
#include "graph/grbounds.h"
#include "graph/grcolors.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "menu/menuTable.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"
#include "support/figurecheck.h"
#include "support/plotwalkdata.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::drawntexts;
using stelk::test::figureclear;
using stelk::test::renderrecorded;
using stelk::test::textsclear;
using stelk::test::windowtextsclear;

namespace {

void check(QWidget* w, const char* name, bool on = true) {
    auto* c = w->findChild<QAbstractButton*>(name);
    ASSERT_NE(c, nullptr) << name;
    c->setChecked(on);
}

void idle(QWidget* w) {
    QCoreApplication::processEvents();
    if (auto* f = qobject_cast<TanalysisForm*>(w)) {
        EXPECT_TRUE(stelk::test::waitidle(f)) << "still computing";
    }
}

void click(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
    idle(w);
}

void tab(QWidget* w, const QString& caption) {
    auto* t = w->findChild<QTabWidget*>();
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < t->count(); ++i)
        if (t->tabText(i) == caption) return t->setCurrentIndex(i);
    FAIL() << "no tab " << caption.toStdString();
}

// The graph shown (the visible paint box's).
grcontext& shown(QWidget* w) {
    for (grpaintbox* b : w->findChildren<grpaintbox*>())
        if (b->isVisible() && b->grc()) return *b->grc();
    throw std::runtime_error("no graph shown");
}

int occurrences(const QStringList& list, const QString& s) { return static_cast<int>(list.count(s)); }

// A name as a graph shows it: whole, or shortened in its middle, keeping
// its first (at least 8) characters and its end around an ellipsis.
bool shownas(const QString& shown, const QString& whole) {
    if (shown == whole) return true;
    const QStringList parts = shown.split(QChar(0x2026));
    return parts.size() == 2 && parts[0].size() >= 8 && whole.startsWith(parts[0]) && whole.endsWith(parts[1]);
}

bool startswith(const QStringList& list, const QString& s) {
    for (const QString& t : list)
        if (t.startsWith(s)) return true;
    return false;
}

const std::vector<std::string> species = {"Globigerina bulloides",  "Neogloboquadrina pachyderma",
                                          "Orbulina universa",      "Globorotalia menardii",
                                          "Turborotalita quinqueloba", "Globigerinoides ruber",
                                          "Pulleniatina obliquiloculata", "Hastigerina pelagica"};

// The score plot of an ordination window with the rows' labels on; every
// label drawn whole at the window's size.
void scatterlabels(QWidget* w) {
    tab(w, "Scatter plot");
    check(w, "labelsCheck");
}
void everylabel(QWidget* w) {
    const QStringList drawn = drawntexts(shown(w));
    for (const std::string& s : species) EXPECT_TRUE(drawn.contains(QString::fromStdString(s))) << s;
}

// At the smallest bubble size (the one the bubble plot opens with) the
// bubbles are drawn tiny, and the size key still spans the values they
// encode, not its largest one alone.
void sizekeyspansvalues(QWidget* w) {
    auto* size = w->findChild<QSpinBox*>("bubbleComboTrackBar");
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->value(), size->minimum());
    grcontext& g = shown(w);
    const double right = g.bitmap->width() - rightmargin(g);
    QStringList key;
    for (const grtextbox& t : g.drawntexts)
        if (t.box.left() > right) key << t.text;
    EXPECT_TRUE(key.contains("Abundance")) << key.join("|").toStdString();
    QSet<double> values;
    for (const QString& t : key) {
        bool number = false;
        const double v = t.toDouble(&number);
        if (number) {
            EXPECT_GT(v, 0);
            EXPECT_LE(v, 9);
            values.insert(v);
        }
    }
    EXPECT_GE(values.size(), 3) << key.join("|").toStdString();
}

struct Tfigurecase {
    const char* caption;
    std::vector<std::vector<std::string>> columns;  // first entry the name; "g:" names a group column
    std::vector<std::string> rownames;
    std::function<void(QWidget*)> setup;  // options, Compute, the tab to look at
    std::function<void(QWidget*)> keys;   // the keys and legends it must show
};

const Tfigurecase figurecases[] = {
    {"Vector plot",
     {{"x", "0", "0.5", "1", "1.5", "2", "2.5"},
      {"y", "0", "1", "0", "1", "0", "1"},
      {"u", "0.4", "0.3", "-0.5", "0.5", "0.6", "0.2"},
      {"v", "0.5", "0.2", "0.5", "0.4", "0.3", "0.1"}},
     species,
     [](QWidget* w) { check(w, "labelsCheck"); },
     {}},
    {"Pie chart",
     {{"Site A", "3", "1", "2", "5", "4"}, {"Site B", "1", "2", "4", "2", "3"}, {"Site C", "2", "2", "1", "3", "1"}},
     species,
     [](QWidget* w) { check(w, "rowlabelsCheck"); },
     [](QWidget* w) {
         grcontext& g = shown(w);
         EXPECT_TRUE(g.legend);
         EXPECT_EQ(g.legendstringlist.mid(0, 5), QStringList({"Globigerina bulloides", "Neogloboquadrina pachyderma",
                                                              "Orbulina universa", "Globorotalia menardii",
                                                              "Turborotalita quinqueloba"}));
         // Round pies that fill the box: equal scales, the bitmap as large
         // as the box, and pies no smaller than the 60 pixels across the
         // window keeps them at (stacked in one column, they leave the
         // species' names whole beside them).
         EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
         auto* box = w->findChild<grpaintbox*>();
         EXPECT_EQ(box->bitmap().size(), box->size());
         EXPECT_GE(200 * g.scalex, 60);
         EXPECT_TRUE(drawntexts(g).contains("Site B"));
         // A label shortened at a neighbouring pie (the check above saw
         // none cross one) keeps its start and end around an ellipsis;
         // labels left out are counted in the note.
         for (const QString& t : drawntexts(g)) {
             const QString name = t.trimmed();
             if (name.isEmpty() || name.startsWith("Site") || name.endsWith("not shown")) continue;
             bool ok = false;
             for (const std::string& s : species) ok = ok || shownas(name, QString::fromStdString(s));
             EXPECT_TRUE(ok) << t.toStdString();
         }
     }},
    {"Mosaic plot",
     {{"Spring", "40", "30", "2", "1", "25"}, {"Autumn", "30", "10", "1", "2", "30"}},
     species,
     {},
     [](QWidget* w) {
         grcontext& g = shown(w);
         const QStringList drawn = drawntexts(g);
         EXPECT_TRUE(drawn.contains("Spring") && drawn.contains("Autumn"));
         EXPECT_TRUE(startswith(drawn, "Globigerina"));
         // The tiles' colours are keyed: every row's name in the colour of
         // its tiles, those too thin for a name beside them included.
         EXPECT_TRUE(g.legend);
         EXPECT_EQ(g.legendstringlist, QStringList({"Globigerina bulloides", "Neogloboquadrina pachyderma",
                                                    "Orbulina universa", "Globorotalia menardii",
                                                    "Turborotalita quinqueloba"}));
         std::size_t tiles = 0;
         for (const grobject& o : g.grobjects)
             if (o.otyp == otype::Rec) {
                 const std::size_t row = tiles++ % 5 + 1;  // each column's tiles run down the rows
                 EXPECT_EQ(o.Color, g.legendcolors[row]) << "row " << row;
             }
         EXPECT_EQ(tiles, 10u);
         // Without axes the tiles and their names take the box's width.
         EXPECT_GE(g.bitmap->width() - 2.0 * g.xmargin, 0.85 * g.bitmap->width());
     }},
    {"Stacked chart",
     {{"Spring", "3", "1", "2", "5"}, {"Summer", "1", "3", "4", "2"}, {"Autumn", "2", "2", "1", "3"}},
     species,
     {},
     [](QWidget* w) {
         grcontext& g = shown(w);
         EXPECT_EQ(g.legendstringlist, QStringList({"Spring", "Summer", "Autumn"}));
         // Long category names show whole, or keep their start and end
         // around an ellipsis.
         const QStringList drawn = drawntexts(g);
         EXPECT_TRUE(startswith(drawn, "Neoglob"));
         for (std::size_t r = 0; r < 4; ++r) {
             const QString whole = QString::fromStdString(species[r]);
             bool shown = false;
             for (const QString& t : drawn) shown = shown || shownas(t, whole);
             EXPECT_TRUE(shown) << whole.toStdString() << " in " << drawn.join("|").toStdString();
         }
     }},
    {"Ternary plot",
     {{"Sand", "1", "0", "0", "1", "2", "3", "1"},
      {"Silt", "0", "1", "0", "1", "2", "1", "4"},
      {"Clay", "0", "0", "1", "1", "2", "2", "1"}},
     species,
     [](QWidget* w) {
         check(w, "finegridCheck");
         check(w, "labelsCheck");
     },
     [](QWidget* w) {
         grcontext& g = shown(w);
         const QStringList drawn = drawntexts(g);
         // All three scales, the base's too.
         for (const char* v : {"20", "40", "60", "80"}) EXPECT_EQ(occurrences(drawn, v), 3) << v;
         for (const char* corner : {"Sand", "Silt", "Clay"}) EXPECT_TRUE(drawn.contains(corner)) << corner;
         EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
     }},
    {"Venn diagram",
     {{"Lake Geneva", "1", "1", "0", "1", "0", "1", "1"},
      {"Lake Zurich", "0", "1", "1", "1", "0", "1", "0"},
      {"Lake Constance", "1", "0", "1", "1", "0", "0", "1"}},
     {},
     {},
     [](QWidget* w) {
         grcontext& g = shown(w);
         EXPECT_TRUE(g.legend);
         EXPECT_EQ(g.legendstringlist, QStringList({"Lake Geneva", "Lake Zurich", "Lake Constance"}));
         const QStringList drawn = drawntexts(g);
         for (const QString& name : g.legendstringlist) EXPECT_TRUE(drawn.contains(name)) << name.toStdString();
         EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
     }},
    {"Bubble plot",
     {{"x", "1", "2", "3", "4", "5", "6"}, {"y", "2", "1", "4", "3", "5", "2"}, {"Abundance", "5", "1", "3", "9", "2", "7"}},
     species,
     [](QWidget* w) {
         sizekeyspansvalues(w);
         auto* size = w->findChild<QSpinBox*>("bubbleComboTrackBar");
         ASSERT_NE(size, nullptr);
         size->setValue(40);
         check(w, "labelsCheck");
     },
     [](QWidget* w) {
         // Every bubble whole inside the range the plot fits at the
         // window's size (a plot made at another size keeps its range).
         auto* size = w->findChild<QSpinBox*>("bubbleComboTrackBar");
         size->setValue(41);
         size->setValue(40);
         grcontext& g = shown(w);
         EXPECT_EQ(g.sizekeymax, 9);
         EXPECT_TRUE(drawntexts(g).contains("Abundance"));
         for (const grobject& o : g.grobjects)
             if (o.otyp == otype::Bubble) {
                 EXPECT_GE(o.x1 - o.r, g.xscalestart);
                 EXPECT_LE(o.x1 + o.r, g.xscaleend);
                 EXPECT_GE(o.y1 - o.r * g.scalex / g.scaley, g.yscalestart - 1e-9);
                 EXPECT_LE(o.y1 + o.r * g.scalex / g.scaley, g.yscaleend + 1e-9);
             }
         // On a colour map the colour scale is the key.
         check(w, "colorCheck");
         grcontext& c = shown(w);
         EXPECT_TRUE(c.colorscale);
         EXPECT_EQ(c.sizekeymax, 0);
         EXPECT_TRUE(drawntexts(c).contains("Abundance"));
         EXPECT_TRUE(textsclear(c));
     }},
    {"Kernel density",
     {{"x", "1", "2", "3", "4", "5", "2.5", "3.5", "1.5"}, {"y", "2", "1", "4", "3", "5", "2.2", "3.1", "4.4"}},
     {},
     [](QWidget* w) { click(w, "computeButton"); },
     [](QWidget* w) {
         grcontext& g = shown(w);
         EXPECT_TRUE(g.colorscale);
         EXPECT_TRUE(drawntexts(g).contains("Density"));
         auto* box = w->findChild<grpaintbox*>();
         EXPECT_EQ(box->bitmap().size(), box->size());
     }},
    {"Parsimony (cladistic)",
     {{"c1", "0", "0", "1", "0", "0", "3", "0", "0"},
      {"c2", "2", "1", "0", "1", "3", "2", "2", "1"},
      {"c3", "0", "0", "0", "0", "0", "0", "1", "0"},
      {"c4", "0", "1", "0", "0", "0", "0", "1", "0"},
      {"c5", "0", "0", "1", "1", "0", "2", "1", "0"},
      {"c6", "1", "2", "0", "1", "0", "2", "0", "1"}},
     species,
     [](QWidget* w) {
         check(w, "branchboundRadio");
         auto* boot = w->findChild<QSpinBox*>("bootNumber");
         ASSERT_NE(boot, nullptr);
         boot->setValue(20);
         click(w, "computeButton");
         tab(w, "Trees");
         check(w, "branchCheck");
         check(w, "phyloCheck");
     },
     [](QWidget* w) {
         // The support at the root's child is drawn (clear of its branch
         // length, which the texts' check saw), on the cladogram too.
         EXPECT_TRUE(drawntexts(shown(w)).contains("100")) << drawntexts(shown(w)).join("|").toStdString();
         check(w, "phyloCheck", false);
         EXPECT_TRUE(textsclear(shown(w)));
     }},
    {"Normal probability plot",
     {{"Globigerina bulloides", "4.2", "1.5", "9.8", "7.1", "2.6", "5.9"}, {"Orbulina universa", "3", "4", "5", "6", "7", "8"}},
     {},
     {},
     [](QWidget* w) {
         EXPECT_EQ(shown(w).legendstringlist, QStringList({"Globigerina bulloides", "Orbulina universa"}));
         // The report is shown whole beside the graph.
         auto* report = w->findChild<TreportView*>("TMSFNCHTMLText1");
         ASSERT_NE(report, nullptr);
         EXPECT_GE(report->viewport()->width(), report->contentwidth() - 2 * report->frameWidth() - 4);
     }},
    {"Principal components (PCA)",
     {{"a", "2.1", "3.4", "1.9", "5.6", "4.4", "3.3", "6.1", "2.8"},
      {"b", "5.3", "4.1", "6.8", "2.2", "3.9", "5.0", "1.8", "4.6"},
      {"c", "0.4", "1.9", "0.8", "3.1", "2.6", "1.2", "3.9", "1.1"},
      {"d", "7.7", "6.2", "8.1", "4.4", "5.0", "6.9", "3.1", "7.4"}},
     species, scatterlabels, everylabel},
    {"Detrended correspondence (DCA)",
     {{"a", "12", "3", "0", "5", "8", "1", "0", "2"},
      {"b", "5", "14", "2", "0", "3", "6", "1", "0"},
      {"c", "0", "2", "9", "11", "1", "0", "4", "3"},
      {"d", "1", "0", "3", "6", "10", "12", "2", "0"},
      {"e", "3", "1", "0", "2", "4", "7", "9", "8"}},
     species, scatterlabels, everylabel},
};

const TmenuRow& menurow(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (QString(r.caption) == caption) return r;
    throw std::runtime_error(caption);
}

class FigureWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        oldhook = setMixedDialogHook([](TmixeddistForm&) {});
        form = std::make_unique<TmainForm>();
        form->show();
    }
    void TearDown() override {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMixedDialogHook(oldhook);
    }
    // Fills the sheet from grid column 4 and selects it; runs the menu row
    // and returns the window it opened.
    QWidget* run(const char* caption, const std::vector<std::vector<std::string>>& columns,
                 const std::vector<std::string>& rownames) {
        TSheet& s = form->currentSheet();
        // A fresh block: no names, groups or values of an earlier run.
        for (int c = 1; c < std::min(s.colCount(), 30); ++c)
            for (int r = 1; r < std::min(s.rowCount(), 60); ++r) s.setCell(c, r, "");
        std::size_t rows = 0;
        int col = 4;
        // A sheet holds more columns where the table asks for them.
        if (s.colCount() < col + static_cast<int>(columns.size()) + 1) s.setColCount(col + static_cast<int>(columns.size()) + 1);
        for (const auto& cells : columns) {
            std::string name = cells[0];
            if (name.rfind("g:", 0) == 0) {
                s.setCell(col, 1, "Group");
                name = name.substr(2);
            }
            s.setCell(col, 2, name);
            for (std::size_t i = 1; i < cells.size(); ++i) s.setCell(col, 2 + static_cast<int>(i), cells[i]);
            rows = std::max(rows, cells.size() - 1);
            ++col;
        }
        for (std::size_t i = 0; i < rownames.size() && i < rows; ++i)
            s.setCell(3, 3 + static_cast<int>(i), rownames[i]);
        s.selectRange(4, 3, col - 1, 2 + static_cast<int>(rows));
        QSet<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before.insert(w);
        menurow(caption).run();
        idle(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w)) {
                idle(w);
                return w;
            }
        return nullptr;
    }
    static void closewindow(QWidget* w) {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs().clear();
    }
    std::unique_ptr<TmainForm> form;
    MixedDialogHook oldhook;
};

}  // namespace

TEST_F(FigureWindows, TextsClearAndKeysShownAtTheDefaultAndASmallSize) {
    for (const Tfigurecase& c : figurecases) {
        SCOPED_TRACE(c.caption);
        QWidget* w = run(c.caption, c.columns, c.rownames);
        ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        if (c.setup) c.setup(w);
        idle(w);
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        const QSize small(w->width() * 7 / 10, w->height() * 3 / 4);
        EXPECT_TRUE(windowtextsclear(w, small));
        if (c.keys) c.keys(w);
        closewindow(w);
    }
}

TEST_F(FigureWindows, ReportsAndTablesShowEveryColumnWhole) {
    // Windows open wide enough for the columns of their first report.
    struct {
        const char* caption;
        std::vector<std::vector<std::string>> columns;
        const char* compute;
    } reports[] = {
        {"Two-way PERMANOVA",
         {{"g:A", "x", "x", "x", "x", "y", "y", "y", "y"},
          {"g:B", "p", "p", "q", "q", "p", "p", "q", "q"},
          {"a", "2.1", "3.4", "1.9", "5.6", "4.4", "3.3", "6.1", "2.8"},
          {"b", "5.3", "4.1", "6.8", "2.2", "3.9", "5.0", "1.8", "4.6"}},
         "recomputeButton"},
        {"Several-sample repeated measures tests",
         {{"a", "4.2", "1.5", "9.8", "7.1", "2.6"}, {"b", "3", "4", "5", "6", "7"}, {"c", "2", "3", "2.5", "4", "3.5"}},
         nullptr},
        {"Two-way repeated measures ANOVA",
         {{"g:A", "x", "x", "y", "y", "x", "x", "y", "y", "x", "x", "y", "y"},
          {"g:B", "p", "q", "p", "q", "p", "q", "p", "q", "p", "q", "p", "q"},
          {"g:S", "1", "1", "1", "1", "2", "2", "2", "2", "3", "3", "3", "3"},
          {"v", "2.1", "3.4", "1.9", "5.6", "4.4", "3.3", "6.1", "2.8", "3.9", "4.2", "5.1", "3.0"}},
         nullptr},
    };
    for (const auto& c : reports) {
        SCOPED_TRACE(c.caption);
        QWidget* w = run(c.caption, c.columns, {});
        ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        if (c.compute) click(w, c.compute);
        // The report shown first, on the window's first page.
        TreportView* report = nullptr;
        for (TreportView* r : w->findChildren<TreportView*>())
            if (r->isVisible() && !report) report = r;
        ASSERT_NE(report, nullptr);
        ASSERT_FALSE(report->report().isEmpty()) << dialogs().texts().join("|").toStdString();
        EXPECT_LE(report->contentwidth(), report->width()) << report->toPlainText().toStdString();
        closewindow(w);
    }

    // A table's columns are as wide as their longest entry, captions too,
    // with room for the cell's padding on both sides and its grid line.
    QWidget* w = run("Normality tests", {{"Globigerina bulloides", "4.2", "1.5", "9.8", "7.1", "2.6", "5.9", "3.3", "4.1"}}, {});
    ASSERT_NE(w, nullptr);
    auto* grid = w->findChild<QTableWidget*>("normGrid");
    ASSERT_NE(grid, nullptr);
    for (int c = 0; c < grid->columnCount(); ++c)
        for (int r = 0; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* it = grid->item(r, c)) {
                QFont f = grid->font();
                if (it->font().bold()) f.setBold(true);
                EXPECT_GE(grid->columnWidth(c), QFontMetrics(f).horizontalAdvance(it->text()) + 8)
                    << it->text().toStdString();
            }
    closewindow(w);
}

TEST_F(FigureWindows, AGraphMadeAfterItsBoxWasShownFillsTheBox) {
    // The periodogram computes after its window is shown: its bitmap once
    // kept its start size, leaving a grey strip beside the graph.
    std::vector<std::string> v = {"a"};
    for (int i = 0; i < 40; ++i) v.push_back(std::to_string(std::sin(i * 0.7) * 3 + std::cos(i * 0.21)));
    QWidget* w = run("Simple periodogram", {v}, {});
    ASSERT_NE(w, nullptr);
    idle(w);
    auto* box = w->findChild<grpaintbox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->grc(), nullptr);
    EXPECT_EQ(box->bitmap().size(), box->size());
    closewindow(w);
}

TEST_F(FigureWindows, RangesTooWideOrTooNarrowForTicksAreDrawnWithoutThem) {
    // Once the tick layout looped for good on these ranges. They draw now,
    // without ticks, and every text stays clear.
    const std::vector<std::vector<std::string>> sets[] = {
        {{"x", "1e308", "-1e308", "0"}, {"y", "-1e308", "1e308", "1"}},
        {{"x", "0", "5e-324", "0"}, {"y", "5e-324", "0", "0"}},
    };
    for (const char* caption : {"XY graph", "Point alignments"})
        for (const auto& data : sets) {
            SCOPED_TRACE(testing::Message() << caption << " " << data[0][1]);
            QWidget* w = run(caption, data, {});
            if (!w) continue;  // a window may refuse such data with its message
            grcontext& g = shown(w);
            EXPECT_TRUE(textsclear(g));
            for (const QString& t : drawntexts(g)) EXPECT_FALSE(t.contains("E+3") || t.contains("E-3")) << t.toStdString();
            closewindow(w);
        }
}

TEST_F(FigureWindows, EveryPlotAndScorePlotKeepsItsTextsClear) {
    // Every window of the Plot menu that draws a graph, on the small sheets
    // its option walk uses (and the four plain graphs on sheets of their
    // own), and every ordination window's score plot, each with row names
    // and its row labels on: at the window's size and at a small one no
    // text overlaps another, crosses a pie or runs past its region.
    struct Tcase {
        const char* caption;
        std::vector<std::vector<std::string>> columns;
        const char* page = nullptr;     // the tab that shows the graph
        const char* compute = nullptr;  // the button that computes it, when opening does not
        const char* answer = nullptr;   // what the window asks for (a number of columns)
    };
    std::vector<Tcase> cases = {
        {"Graph", {{"a", "3", "5", "4", "8", "6", "9", "7", "10"}, {"b", "1", "2", "4", "3", "5", "4", "6", "5"}}},
        {"XY graph", {{"x", "1.2", "2.5", "3.1", "4.8", "5.0", "6.3"}, {"y", "2", "4.1", "3.3", "6", "5.5", "7.9"}}},
        {"XY with error bars",
         {{"x", "1", "2", "3", "4", "5"}, {"y", "2", "3", "5", "4", "6"}, {"ex", "0.2", "0.3", "0.1", "0.4", "0.2"},
          {"ey", "0.5", "0.4", "0.6", "0.3", "0.5"}}},
        {"Histogram", {{"a", "4.2", "1.5", "9.8", "7.1", "2.6", "5.9", "3.0", "4.4", "5.1", "6.0", "3.9", "5.5"}}},
    };
    for (const stelk::test::Twalkcase& c : stelk::test::plotwalkcases)
        if (QString(menurow(c.caption).path) == "Plot") cases.push_back({c.caption, c.columns});
    const std::vector<std::vector<std::string>> counts = {
        {"a", "12", "3", "0", "5", "8", "1", "0", "2"}, {"b", "5", "14", "2", "0", "3", "6", "1", "0"},
        {"c", "0", "2", "9", "11", "1", "0", "4", "3"}, {"d", "1", "0", "3", "6", "10", "12", "2", "0"},
        {"e", "3", "1", "0", "2", "4", "7", "9", "8"}};
    std::vector<std::vector<std::string>> grouped = counts;
    grouped.insert(grouped.begin(), {"g:Site", "A", "A", "A", "A", "B", "B", "B", "B"});
    for (const char* caption : {"Principal components (PCA)", "Principal coordinates (PCoA)", "Correspondence (CA)",
                                "Detrended correspondence (DCA)", "Factor analysis (CABFAC)"})
        cases.push_back({caption, counts, "Scatter plot"});
    for (const char* caption : {"Non-metric MDS", "Nonlinear ordination (UMAP)", "Nonlinear ordination (ISOMAP)"})
        cases.push_back({caption, counts, "Scatter plot", "recomputeButton"});
    // Two environmental or explanatory columns, or a first block of two.
    for (const char* caption : {"Canonical correspondence (CCA)", "Redundancy Analysis (RDA)", "Partial Least Squares (PLS)"})
        cases.push_back({caption, counts, "Scatter plot", nullptr, "2"});
    cases.push_back({"Discriminant analysis (LDA)", grouped, "Plot"});

    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.caption);
        if (c.answer) stelk::test::answerNext(true, c.answer);
        QWidget* w = run(c.caption, c.columns, species);
        EXPECT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        if (!w) continue;
        if (c.compute) click(w, c.compute);
        if (c.page) tab(w, c.page);
        for (const char* labels : {"labelsCheck", "rowlabelsCheck"})
            if (auto* b = w->findChild<QAbstractButton*>(labels)) b->setChecked(true);
        idle(w);
        bool drawn = false;
        for (grpaintbox* b : w->findChildren<grpaintbox*>())
            drawn = drawn || (b->isVisible() && b->grc() && !b->grc()->grobjects.empty());
        EXPECT_TRUE(drawn) << dialogs().texts().join("|").toStdString();
        const QSize small(w->width() * 7 / 10, w->height() * 3 / 4);
        EXPECT_TRUE(windowtextsclear(w, small));
        closewindow(w);
    }
}

// Twenty-five foraminifera with binomial names of up to 37 characters,
// counted in 18 samples, many of them rare (a few counts among zeros),
// in the non-metric scaling window: at its own size every name is shown
// as its point's own, the rare species' points crowded near the middle
// by the abundant ones, the graph keeping the size the names need (and
// scrolling where the screen has not that room), as the other score
// plots keep theirs.
TEST_F(FigureWindows, NonMetricScalingShowsEveryRowNameAtItsOwnSize) {
    const std::vector<std::string> species = {
        "Globorotalia truncatulinoides", "Globorotalia inflata", "Globorotalia menardii", "Globorotalia scitula",
        "Globorotalia crassaformis", "Globigerina bulloides", "Globigerina falconensis",
        "Globigerinoides ruber albus", "Globigerinoides ruber ruber", "Globigerinoides sacculifer",
        "Globigerinoides conglobatus", "Globigerinita glutinata", "Globigerinita uvula",
        "Neogloboquadrina pachyderma sinistral", "Neogloboquadrina pachyderma dextral", "Neogloboquadrina dutertrei",
        "Orbulina universa", "Pulleniatina obliquiloculata", "Sphaeroidinella dehiscens",
        "Turborotalita quinqueloba", "Beella digitata", "Hastigerina pelagica", "Candeina nitida", "Tenuitella iota",
        "Globoturborotalita rubescens"};
    const std::vector<std::vector<int>> counts = {
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 7, 4, 3, 0, 4, 1, 0},
        {37, 0, 4, 26, 13, 6, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {53, 232, 0, 16, 0, 19, 25, 49, 0, 24, 0, 0, 46, 5, 8, 0, 0, 0},
        {2, 0, 0, 92, 53, 27, 0, 725, 121, 26, 13, 81, 0, 0, 142, 34, 7, 14},
        {2, 5, 16, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, 0, 1, 0, 0, 6, 1, 0, 3, 4, 10, 0, 3, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 20, 216, 219, 117, 35, 116, 19, 224},
        {0, 0, 0, 0, 15, 0, 2, 9, 5, 0, 0, 14, 0, 19, 9, 0, 20, 5},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 10, 0, 2, 24, 48, 0, 17},
        {0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 2, 0, 7, 0, 1, 6, 0, 2},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 5, 6, 1},
        {0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 1, 0, 1, 0, 0, 0, 0, 0},
        {0, 1, 3, 0, 1, 0, 0, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 4, 0, 0, 14, 256, 200, 35, 76, 37, 322, 6, 116, 0, 0, 0, 23, 27},
        {0, 0, 1, 0, 0, 0, 13, 4, 31, 10, 35, 14, 4, 0, 0, 0, 12, 5},
        {0, 3, 0, 0, 2, 0, 0, 0, 3, 1, 3, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 199, 1, 14, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 23, 32, 0, 97},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 7, 2, 64, 10, 0, 61, 15, 63},
        {0, 0, 0, 0, 1, 0, 0, 9, 1, 2, 2, 0, 2, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 1, 34, 42, 18, 23, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {4, 0, 0, 4, 0, 24, 0, 17, 6, 0, 1, 11, 11, 3, 20, 1, 0, 2},
        {37, 4, 68, 32, 120, 27, 44, 36, 78, 11, 66, 19, 3, 5, 1, 8, 0, 0},
        {0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 7, 0, 2, 1, 1},
    };
    std::vector<std::vector<std::string>> columns;
    for (std::size_t j = 0; j < counts.front().size(); ++j) {
        std::vector<std::string> cells{"Sample " + std::to_string(j + 1)};
        for (const std::vector<int>& row : counts) cells.push_back(std::to_string(row[j]));
        columns.push_back(cells);
    }
    // Each seed its own random starts, and so its own configuration.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rtlRandSeed(seed);
        QWidget* w = run("Non-metric MDS", columns, species);
        ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        click(w, "recomputeButton");
        tab(w, "Scatter plot");
        auto* labels = w->findChild<QAbstractButton*>("labelsCheck");
        ASSERT_NE(labels, nullptr);
        labels->setChecked(true);
        idle(w);
        stelk::test::resizewindow(w, w->size());
        idle(w);
        grcontext& g = shown(w);
        ASSERT_TRUE(renderrecorded(g));
        EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " of " << species.size() << " names left out";
        const QStringList drawn = drawntexts(g);
        for (const std::string& name : species) {
            const QString whole = QString::fromStdString(name);
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&whole](const QString& d) { return shownas(d, whole); }))
                << name;
        }
        stelk::test::figureneeds own;
        own.ownsize = true;
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g, own)) EXPECT_NE(f.rule, 10) << f.what;
        closewindow(w);
    }
}

// Five samples drawn as curves, each window opened as a user opens it: the
// curves take five clearly different hues, never five shades of the
// blue-green scale that read as one colour (the least difference between
// two of them at least twice the figure check's least distinction), and a
// curve named at its end is named in its own colour.
TEST_F(FigureWindows, FiveSampleCurvesTakeClearlyDifferentHues) {
    std::vector<std::vector<std::string>> samples;
    for (int j = 1; j <= 5; ++j) {
        std::vector<std::string> cells{"Sample " + std::to_string(j)};
        for (int i = 0; i < 24; ++i) cells.push_back(std::to_string(1 + (i * (j + 3) + 7 * j) % 19));
        samples.push_back(cells);
    }
    std::vector<std::string> taxa;
    for (int i = 1; i <= 24; ++i) taxa.push_back("Taxon " + std::to_string(i));
    for (const char* caption : {"Percentiles", "Diversity profiles", "Individual rarefaction"}) {
        SCOPED_TRACE(caption);
        QWidget* w = run(caption, samples, taxa);
        ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        idle(w);
        grcontext& g = shown(w);
        // The curves' colours: the legend's, or those of the names at the
        // curves' ends.
        std::vector<TColor> colours;
        for (std::size_t k = 1; k < g.legendcolors.length(); ++k) colours.push_back(g.legendcolors[k]);
        std::map<QString, TColor> named;
        for (const grobject& o : g.grobjects)
            if (o.text.startsWith("Sample ")) named[o.text.trimmed()] = o.Color;
        if (colours.empty())
            for (const auto& [name, colour] : named) colours.push_back(colour);
        ASSERT_EQ(colours.size(), 5u);
        for (std::size_t i = 0; i < colours.size(); ++i)
            for (std::size_t j = i + 1; j < colours.size(); ++j)
                EXPECT_GE(colourdifference(colours[i], colours[j]), 2 * distinctcolours) << i + 1 << " and " << j + 1;
        // A name at a curve's end is in the colour of the curve it names.
        for (const auto& [name, colour] : named) {
            bool drawn = false;
            for (const grobject& o : g.grobjects)
                drawn = drawn || (o.otyp == otype::Polyline && o.Color == colour);
            EXPECT_TRUE(drawn) << name.toStdString();
        }
        closewindow(w);
    }
}

namespace {

// The pixels between the lowest (highest) value the graph's lines and bars
// reach along y and the bottom (top) of the plot frame: a line at the
// frame's edge is drawn on the frame and cannot be seen.
std::pair<double, double> roomtoframe(const grcontext& g) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::Polyline && o.pointlisty)
            for (double y : *o.pointlisty) lo = std::min(lo, y), hi = std::max(hi, y);
        if (o.otyp == otype::Rec) lo = std::min({lo, o.y1, o.y2}), hi = std::max({hi, o.y1, o.y2});
    }
    auto pixel = [&g](double y) {
        double x = g.xscalestart;
        topixel(g, x, y);
        return y;
    };
    return {pixel(g.yscalestart) - pixel(lo), pixel(hi) - pixel(g.yscaleend)};
}

// Samples as columns of counts of 40 taxa: three of some thousands of
// specimens and `small` of a few dozen, whose curves all end in one crowd
// near the foot of the specimens axis.
std::vector<std::vector<std::string>> crowdedsamples(int small) {
    std::vector<std::vector<std::string>> samples;
    for (int j = 1; j <= small + 3; ++j) {
        const bool large = j % 10 == 2 && j <= 22;
        std::vector<std::string> cells{"Sample " + std::string(j < 10 ? "0" : "") + std::to_string(j) + " core GC-" +
                                       std::to_string(10 + j)};
        for (int i = 0; i < 40; ++i) {
            // At least 25 specimens, more than the step between the
            // points of the curves: every sample draws its curve.
            const int c = ((3 * i + j) % 4 == 0 ? 1 + (i * j) % 9 : 0) + (i < 5 ? 5 : 0);
            cells.push_back(std::to_string(large ? 40 * c + (i % 5) * 30 : c));
        }
        samples.push_back(cells);
    }
    return samples;
}

std::vector<std::string> taxanames(int n) {
    std::vector<std::string> taxa;
    for (int i = 1; i <= n; ++i) taxa.push_back("Taxon " + std::to_string(i));
    return taxa;
}

}  // namespace

// Specimens and taxa are counts: the rarefaction axes are numbered from 0,
// never from a negative count, even where the names of a crowd of curves
// ending near the foot of the specimens axis ask for room to their left,
// at the window's own size and in a window made small. Every curve is
// named, none left out with a note, at both sizes: a dozen (with their
// twelve confidence bands over one another), 30 and 45 curves whose names
// stand in a column beside the plot, each tied by a leader line from its
// curve's end, the figure breaking no rule; and a dozen curves with their
// bands keep a graph that fits a window of 430 x 340 without scrolling.
TEST_F(FigureWindows, RarefactionCountsFromZeroAndNamesEveryCurve) {
    for (const int small : {9, 27, 42}) {
        SCOPED_TRACE(small + 3);
        const auto samples = crowdedsamples(small);
        QWidget* w = run("Individual rarefaction", samples, taxanames(40));
        ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        idle(w);
        grpaintbox* box = w->findChild<grpaintbox*>("PaintBox1");
        ASSERT_NE(box, nullptr);
        for (const QSize size : {w->size(), QSize(430, 340)}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            stelk::test::resizewindow(w, size);
            idle(w);
            grcontext& g = shown(w);
            int numbers = 0;
            for (const grtextbox& t : g.drawntexts) {
                if (t.role != grtextrole::Axis) continue;
                bool number = false;
                const double v = t.text.toDouble(&number);
                numbers += number;
                if (number) {
                    EXPECT_GE(v, 0.0) << t.text.toStdString();
                }
            }
            EXPECT_GT(numbers, 4);
            EXPECT_GE(tickspan(g, true).first, 0.0);
            EXPECT_GE(tickspan(g, false).first, 0.0);
            ASSERT_TRUE(renderrecorded(g));
            const QStringList drawn = drawntexts(g);
            for (const auto& s : samples) EXPECT_TRUE(drawn.contains(QString::fromStdString(s[0]))) << s[0];
            EXPECT_TRUE(g.labelsleftout.empty());
            EXPECT_EQ(g.textsleftout, 0);
            EXPECT_TRUE(figureclear(g));
            // Each name's leader starts at the end of its own curve (the
            // line the window drew before the name) and ends left of it.
            int led = 0;
            for (const grtextbox& t : g.drawntexts) {
                if (t.role != grtextrole::Object || t.source < 0) continue;
                QPointF end(HUGE_VAL, HUGE_VAL);
                for (int k = t.source; k-- > 0 && !std::isfinite(end.x());) {
                    const grobject& c = g.grobjects[static_cast<std::size_t>(k)];
                    if (c.otyp != otype::Polyline || !c.pointlistx || c.pointlistx->empty()) continue;
                    double x = c.pointlistx->back(), y = c.pointlisty->back();
                    topixel(g, x, y);
                    end = QPointF(x, y);
                }
                for (const grmarkbox& m : g.drawnmarks)
                    if (m.kind == grmarkkind::Leader && m.source == t.source && m.shape.size() >= 2) {
                        ++led;
                        EXPECT_LE(QLineF(m.shape.front(), end).length(), 2.0) << t.text.toStdString();
                        EXPECT_LE(m.shape.back().x(), t.box.left()) << t.text.toStdString();
                    }
            }
            EXPECT_EQ(led, static_cast<int>(samples.size()));
            if (small == 9 && size == QSize(430, 340)) {
                EXPECT_TRUE(std::any_of(g.grobjects.begin(), g.grobjects.end(),
                                        [](const grobject& o) { return o.otyp == otype::Polygon; }));
                EXPECT_LE(box->minimumWidth(), 430);
                EXPECT_LE(box->minimumHeight(), 340);
            }
        }
        closewindow(w);
    }
}

// Samples far smaller than the largest (3, 40 and 150 specimens beside
// 20,000, whose size sets a step of 100 between the curves' points):
// the two smallest drew no curve and were not named at all, the third
// ended at one specimen. Every sample is named now and its curve ends at
// its own total.
TEST_F(FigureWindows, RarefactionNamesSamplesSmallerThanTheStep) {
    const std::vector<std::vector<std::string>> samples = {{"Tiny", "2", "1", "0", "0"},
                                                           {"Small", "20", "12", "6", "2"},
                                                           {"Middle", "100", "40", "9", "1"},
                                                           {"Census", "12000", "5000", "2000", "1000"}};
    QWidget* w = run("Individual rarefaction", samples, taxanames(4));
    ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
    idle(w);
    grcontext& g = shown(w);
    ASSERT_TRUE(renderrecorded(g));
    const QStringList drawn = drawntexts(g);
    for (const auto& s : samples) EXPECT_TRUE(drawn.contains(QString::fromStdString(s[0]))) << s[0];
    std::vector<double> ends;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Polyline && o.pointlistx && !o.pointlistx->empty()) ends.push_back(o.pointlistx->back());
    EXPECT_EQ(ends, (std::vector<double>{3, 40, 150, 20000}));
    closewindow(w);
}

// A curve or bar at the lowest or highest value of its axis stands clear of
// the frame, where it would be drawn on the frame's line: a profile flat at
// 1 (a sample of a single specimen), rarefaction curves that level off at
// a round number of taxa, and the top silhouette bar, whose axis is then
// numbered up to it.
TEST_F(FigureWindows, CurvesAndBarsStandClearOfTheFrame) {
    const std::vector<std::vector<std::string>> tiny = {{"Quartz", "12", "4"}, {"Feldspar", "3", "9"}, {"Lithics", "1", "0"}};
    const std::vector<std::vector<std::string>> levelled = {
        {"A", "30", "20", "10", "5", "5", "3", "2", "1", "1", "1"}, {"B", "12", "9", "7", "5", "0", "0", "0", "0", "0", "0"}};
    const std::vector<std::vector<std::string>> points = {
        {"x", "1.0", "1.2", "0.9", "5.1", "5.3", "4.8", "9.9", "10.2", "1.1", "5.0"},
        {"y", "2.0", "2.1", "1.8", "7.2", "7.0", "6.9", "1.0", "1.3", "2.2", "7.1"}};
    const struct {
        const char* caption;
        const std::vector<std::vector<std::string>>& columns;
        const char* page;
    } cases[] = {{"Diversity profiles", tiny, nullptr},
                 {"Individual rarefaction", levelled, nullptr},
                 {"K-means", points, "Silhouette"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        QWidget* w = run(c.caption, c.columns, taxanames(10));
        ASSERT_NE(w, nullptr) << dialogs().texts().join("|").toStdString();
        if (c.page) tab(w, c.page);
        idle(w);
        const grcontext& g = shown(w);
        const auto [below, above] = roomtoframe(g);
        EXPECT_GE(below, 3.0);
        EXPECT_GE(above, 3.0);
        closewindow(w);
    }
}
