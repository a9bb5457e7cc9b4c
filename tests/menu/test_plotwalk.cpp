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
#include "support/plotwalkdata.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ModalWatch;
using stelk::test::Twalkcase;

namespace {

// Column col (grid column, from 4): name in row 2, cells from row 3.
void column(TSheet& s, int col, const std::string& name, const std::vector<std::string>& cells) {
    s.setCell(col, 2, name);
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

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

    for (const Twalkcase& c : stelk::test::plotwalkcases) {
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
