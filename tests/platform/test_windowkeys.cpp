// The keys and focus of windows (platform/windowkeys.h).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "platform/windowkeys.h"

using namespace stelk;

namespace {

// A window as the frames build one: the button row made first (with the
// window), the options added below it afterwards.
struct Tdialog {
    QWidget window;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QTableWidget* results = nullptr;
    QRadioButton* first = nullptr;
    QRadioButton* second = nullptr;
    QLineEdit* name = nullptr;
    QPlainTextEdit* notes = nullptr;
    int oks = 0, cancels = 0;

    Tdialog() {
        ok = new QPushButton("OK", &window);
        cancel = new QPushButton("Cancel", &window);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++oks; });
        QObject::connect(cancel, &QPushButton::clicked, [this] {
            ++cancels;
            window.close();
        });
        auto* layout = new QVBoxLayout(&window);
        // A result table above the options: Tab passes it, but it is no
        // option to start at.
        results = new QTableWidget(2, 2, &window);
        results->setEditTriggers(QAbstractItemView::NoEditTriggers);
        results->setSelectionMode(QAbstractItemView::NoSelection);
        results->setTabKeyNavigation(false);
        layout->addWidget(results);
        auto* group = new QGroupBox("Method", &window);
        auto* gl = new QVBoxLayout(group);
        first = new QRadioButton("First", group);
        second = new QRadioButton("Second", group);
        second->setChecked(true);
        gl->addWidget(first);
        gl->addWidget(second);
        layout->addWidget(group);
        name = new QLineEdit(&window);
        notes = new QPlainTextEdit(&window);
        notes->setTabChangesFocus(true);
        layout->addWidget(name);
        layout->addWidget(notes);
        auto* row = new QHBoxLayout;
        row->addWidget(ok);
        row->addWidget(cancel);
        layout->addLayout(row);
        setbuttonrow({ok, cancel});
    }
};

// The controls Tab visits from the focus on, once round.
std::vector<QWidget*> tabround(QWidget& window) {
    std::vector<QWidget*> stops{window.focusWidget()};
    for (int k = 0; k < 20; ++k) {
        QTest::keyClick(stops.back(), Qt::Key_Tab);
        if (window.focusWidget() == stops.front() || window.focusWidget() == stops.back()) break;
        stops.push_back(window.focusWidget());
    }
    return stops;
}

}  // namespace

TEST(WindowKeys, TheFocusOpensOnTheFirstOptionAndTabReachesTheButtonsLast) {
    Tdialog d;
    // As made: the buttons come first.
    EXPECT_EQ(d.window.nextInFocusChain(), d.ok);
    focusfirstoption(&d.window);
    d.window.show();
    EXPECT_EQ(d.window.focusWidget(), d.first);
    const std::vector<QWidget*> expected = {d.first, d.second, d.name, d.notes, d.ok, d.cancel, d.results};
    EXPECT_EQ(tabround(d.window), expected);

    // Called again (a window set up once more), the order stays.
    focusfirstoption(&d.window);
    EXPECT_EQ(tabround(d.window), expected);

    // Without options on view the first other control takes the focus.
    QWidget bare;
    auto* close = new QPushButton("Close", &bare);
    auto* table = new QTableWidget(1, 1, &bare);
    auto* layout = new QVBoxLayout(&bare);
    layout->addWidget(table);
    layout->addWidget(close);
    setbuttonrow({close});
    focusfirstoption(&bare);
    EXPECT_EQ(bare.focusWidget(), table);
}

TEST(WindowKeys, ADialogLikeWindowAnswersEnterAndEsc) {
    struct Tcase {
        const char* name;
        bool defaultok;
        bool withcancel;
        std::function<QWidget*(Tdialog&)> focus;
        Qt::Key key;
        int oks, cancels;
        bool open;  // the window after the key
    };
    const Tcase cases[] = {
        {"Enter on an option presses the default button", true, true, [](Tdialog& d) { return d.first; }, Qt::Key_Return, 1, 0, true},
        {"Enter of the keypad alike", true, true, [](Tdialog& d) { return d.name; }, Qt::Key_Enter, 1, 0, true},
        {"Enter on a button presses that button", true, true, [](Tdialog& d) { return d.cancel; }, Qt::Key_Return, 0, 1, false},
        {"Enter without a default button does nothing", false, true, [](Tdialog& d) { return d.name; }, Qt::Key_Return, 0, 0, true},
        {"Enter in a text of several lines stays the text's", true, true, [](Tdialog& d) { return d.notes; }, Qt::Key_Return, 0, 0, true},
        {"Esc presses Cancel", true, true, [](Tdialog& d) { return d.name; }, Qt::Key_Escape, 0, 1, false},
        {"Esc without a cancel button closes the window", true, false, [](Tdialog& d) { return d.first; }, Qt::Key_Escape, 0, 0, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Tdialog d;
        d.ok->setDefault(c.defaultok);
        makedialoglike(&d.window, c.withcancel ? d.cancel : nullptr);
        d.window.show();
        QWidget* at = c.focus(d);
        at->setFocus();
        QTest::keyClick(at, c.key);
        EXPECT_EQ(d.oks, c.oks);
        EXPECT_EQ(d.cancels, c.cancels);
        EXPECT_EQ(d.window.isVisible(), c.open);
        if (at == d.notes) {
            EXPECT_EQ(d.notes->toPlainText(), "\n");
        }
    }

    // Without it, Esc and Enter do nothing in a plain window.
    Tdialog plain;
    plain.ok->setDefault(true);
    plain.window.show();
    plain.name->setFocus();
    QTest::keyClick(plain.name, Qt::Key_Return);
    QTest::keyClick(plain.name, Qt::Key_Escape);
    EXPECT_EQ(plain.oks, 0);
    EXPECT_TRUE(plain.window.isVisible());

    // Each showing puts the focus on the first option again.
    Tdialog again;
    makedialoglike(&again.window);
    again.window.show();
    EXPECT_EQ(again.window.focusWidget(), again.first);
    again.name->setFocus();
    again.window.hide();
    again.window.show();
    EXPECT_EQ(again.window.focusWidget(), again.first);
}
