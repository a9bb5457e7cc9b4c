// The Plot menu's windows as a user meets them: each command runs from its
// menu row on a sheet laid out for it, every option control is switched
// through its values (check boxes both ways, each radio button, each list
// item, sliders and number boxes to their ends), and Copy puts the graph or
// the table on the clipboard. No switch may throw, block, close the window,
// lose the graph or bring a message other than those the window gives for
// its data.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <functional>

#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "graph/grpaintbox.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "platform/viewport3d.h"
#include "support/modalwatch.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ModalWatch;

namespace {

// Column col (grid column, from 4): name in row 2, cells from row 3.
void column(TSheet& s, int col, const std::string& name, const std::vector<std::string>& cells) {
    s.setCell(col, 2, name);
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

struct Twalkcase {
    const char* caption;
    std::vector<std::vector<std::string>> columns;  // from grid column 4, first entry the name
    // Messages the window may give for these data while options change.
    QStringList allowed;
};

const Twalkcase walkcases[] = {
    {"Barchart/Boxplot",
     {{"a", "4.2", "1.5", "9.8", "", "7.1", "2.6", "5.9", "30"}, {"b", "3", "4", "5", "6", "7", "8", "9", "10"}},
     {}},
    {"Pie chart", {{"a", "3", "1", "2", "5"}, {"b", "1", "", "4", "2"}}, {}},
    {"Stacked chart", {{"x", "1", "2", "4", "7"}, {"a", "3", "1", "2", "5"}, {"b", "-1", "", "4", "2"}}, {}},
    {"Percentiles", {{"a", "4.2", "1.5", "9.8", "", "7.1"}, {"b", "3", "4", "5", "6", "7"}}, {}},
    {"Normal probability plot", {{"a", "4.2", "1.5", "9.8", "", "7.1"}, {"b", "3", "4", "5", "6", "7"}}, {}},
    {"Ternary plot",
     {{"a", "1", "0", "0", "1", "2", "3", "1"},
      {"b", "0", "1", "0", "1", "2", "1", "4"},
      {"c", "0", "0", "1", "1", "2", "2", "1"},
      {"v", "5", "7", "9", "4", "6", "", "8"}},
     {}},
    {"Bubble plot", {{"x", "1", "2", "3", "4", "5"}, {"y", "2", "1", "4", "3", "5"}, {"z", "5", "0", "-1", "9", ""}},
     {}},
    {"Matrix plot", {{"a", "1", "2", "", "4"}, {"b", "5", "1e7", "3", "2"}, {"c", "0", "2", "8", "1"}}, {}},
    {"Mosaic plot", {{"a", "10", "30", "0"}, {"b", "30", "10", "5"}}, {}},
    {"Venn diagram", {{"A", "1", "1", "0", "1", "0"}, {"B", "0", "1", "1", "1", "0"}, {"C", "1", "0", "1", "1", "0"}},
     {}},
    {"Radar chart", {{"a", "3", "1", "2", "5"}, {"b", "1", "", "4", "2"}, {"c", "2", "2", "2", "2"}}, {}},
    {"Polar plot", {{"angle", "0", "90", "200", "", "300"}, {"radius", "1", "2", "-1", "3", "0.5"}}, {}},
    {"Vector plot",
     {{"x", "0", "1", "2", "3"}, {"y", "0", "1", "0", "1"}, {"u", "1", "90", "-1", "45"}, {"v", "1", "2", "0.5", "1"}},
     {}},
    {"Network plot",
     {{"a", "5", "4", "0", "1", "9", "3"},
      {"b", "3", "2", "6", "5", "1", "2"},
      {"c", "0", "1", "7", "6", "0", "3"},
      {"d", "2", "3", "1", "0", "4", "4"}},
     // Indices that these counts do not suit say so.
     {"*"}},
    {"Scatter/bubble/line",
     {{"x", "1", "2", "3", "4", "5"}, {"y", "2", "1", "4", "3", "5"}, {"z", "5", "0", "1", "9", "2"},
      {"w", "1", "2", "3", "4", "5"}},
     {}},
    {"Surface plot", {{"a", "1", "2", "3"}, {"b", "2", "", "4"}, {"c", "3", "4", "6"}}, {}},
    {"Parametric surface",
     {{"x1", "0", "0", "0"}, {"y1", "0", "1", "2"}, {"z1", "1", "2", "1"}, {"x2", "1", "1", "1"}, {"y2", "0", "1", "2"},
      {"z2", "2", "3", "2"}},
     {}},
};

const TmenuRow& row(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (QString(r.caption) == caption) return r;
    throw std::runtime_error(caption);
}

QSet<QWidget*> visibleWindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

// Something drawn: a graph with objects, or a 3D scene with objects.
bool drawn(QWidget* w) {
    for (grpaintbox* box : w->findChildren<grpaintbox*>())
        if (box->grc() && !box->grc()->grobjects.empty()) return true;
    for (TViewport3D* v : w->findChildren<TViewport3D*>())
        if (!v->objects().empty()) return true;
    return false;
}

// Every option control of the window through its values, those of its
// graph settings window included; `after` runs after each switch.
void switchoptions(QWidget* w, const std::function<void(const QString&)>& after) {
    auto name = [](QObject* o) {
        return o->objectName().isEmpty() ? QString(o->metaObject()->className()) : o->objectName();
    };
    for (QCheckBox* c : w->findChildren<QCheckBox*>()) {
        if (!c->isEnabled()) continue;
        c->toggle();
        after(name(c));
        c->toggle();
        after(name(c));
    }
    for (QRadioButton* r : w->findChildren<QRadioButton*>()) {
        if (!r->isEnabled()) continue;
        r->setChecked(true);
        after(name(r));
    }
    for (QComboBox* c : w->findChildren<QComboBox*>()) {
        if (!c->isEnabled() || c->count() > 40) continue;  // font lists and the like
        const int was = c->currentIndex();
        for (int i = 0; i < c->count(); ++i) {
            c->setCurrentIndex(i);
            after(name(c) + " " + c->itemText(i));
        }
        c->setCurrentIndex(was);
        after(name(c));
    }
    for (QAbstractSlider* s : w->findChildren<QAbstractSlider*>()) {
        if (!s->isEnabled() || s->inherits("QScrollBar")) continue;
        const int was = s->value();
        for (int v : {s->minimum(), s->maximum(), was}) {
            s->setValue(v);
            after(name(s) + " " + QString::number(v));
        }
    }
    for (QSpinBox* s : w->findChildren<QSpinBox*>()) {
        if (!s->isEnabled()) continue;
        const int was = s->value();
        for (int v : {s->minimum(), s->maximum(), was}) {
            s->setValue(v);
            after(name(s) + " " + QString::number(v));
        }
    }
    for (QDoubleSpinBox* s : w->findChildren<QDoubleSpinBox*>()) {
        if (!s->isEnabled()) continue;
        const double was = s->value();
        for (double v : {s->minimum(), s->maximum(), was}) {
            s->setValue(v);
            after(name(s) + " " + QString::number(v));
        }
    }
}

}  // namespace

TEST(PlotWalk, EveryOptionOfEveryPlotWindowSwitchesAndCopies) {
    // File dialogs are cancelled (Save JPG and the like write nothing);
    // the mixed-index choice keeps its defaults.
    DialogHandler recorder = setDialogHandler({});
    setDialogHandler([recorder](const DialogRequest& r) {
        if (r.kind != DialogKind::OpenFile && r.kind != DialogKind::SaveFile) return recorder(r);
        dialogs().requests.push_back(r);
        return DialogAnswer{false, QString(), QString()};
    });
    const MixedDialogHook oldhook = setMixedDialogHook([](TmixeddistForm&) {});
    TmainForm form;
    buildMainMenu(form);
    form.show();

    for (const Twalkcase& c : walkcases) {
        SCOPED_TRACE(c.caption);
        TSheet& s = form.currentSheet();
        s.setSize(20, 20);
        for (int col = 4; col < 20; ++col)
            for (int r = 2; r < 20; ++r) s.setCell(col, r, "");
        std::size_t rows = 0;
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            const auto& cells = c.columns[k];
            column(s, 4 + static_cast<int>(k), cells[0], std::vector<std::string>(cells.begin() + 1, cells.end()));
            rows = std::max(rows, cells.size() - 1);
        }
        s.selectRange(4, 3, 3 + static_cast<int>(c.columns.size()), 2 + static_cast<int>(rows));
        dialogs().clear();
        const QSet<QWidget*> before = visibleWindows();
        ModalWatch watch;
        ASSERT_NO_THROW(row(c.caption).run());
        const QSet<QWidget*> opened = visibleWindows() - before;
        ASSERT_EQ(opened.size(), 1) << dialogs().texts().join("|").toStdString();
        QWidget* w = *opened.begin();
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(drawn(w));

        auto check = [&](const QString& what) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(w->isVisible()) << what.toStdString();
            EXPECT_TRUE(drawn(w)) << what.toStdString();
            for (const QString& t : dialogs().texts())
                EXPECT_TRUE(c.allowed.contains(t) || c.allowed.contains("*"))
                    << what.toStdString() << ": " << t.toStdString();
            dialogs().clear();
        };
        ASSERT_NO_THROW(switchoptions(w, check));
        EXPECT_TRUE(watch.blocked.isEmpty()) << watch.blocked.join(", ").toStdString();

        // Copy, from every tab: a picture of the graph or view, or a table
        // or report as text.
        auto* tabs = w->findChild<QTabWidget*>();
        for (int t = 0; t < (tabs ? tabs->count() : 1); ++t) {
            if (tabs) tabs->setCurrentIndex(t);
            QApplication::clipboard()->clear();
            auto* copy = w->findChild<QPushButton*>("copyButton");
            ASSERT_NE(copy, nullptr);
            copy->click();
            const bool image = !QApplication::clipboard()->image().isNull();
            const bool text = !QApplication::clipboard()->text().isEmpty();
            EXPECT_TRUE(image || text) << "tab " << t;
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setMixedDialogHook(oldhook);
    setDialogHandler(recorder);
}
