// The keys and focus of windows (platform/windowkeys.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/windowkeys.h"
#include "support/keycheck.h"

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
    // A group of radio buttons is entered at its checked button; the
    // others are the arrow keys' (which check them).
    EXPECT_EQ(d.window.focusWidget(), d.second);
    const std::vector<QWidget*> expected = {d.second, d.name, d.notes, d.ok, d.cancel, d.results};
    EXPECT_EQ(tabround(d.window), expected);

    // Called again (a window set up once more), the order stays.
    focusfirstoption(&d.window);
    EXPECT_EQ(tabround(d.window), expected);

    // The window checks the other button: Tab follows it.
    d.first->setChecked(true);
    d.results->setFocus();
    QTest::keyClick(d.results, Qt::Key_Tab);
    EXPECT_EQ(d.window.focusWidget(), d.first);
    QTest::keyClick(d.first, Qt::Key_Tab);
    EXPECT_EQ(d.window.focusWidget(), d.name);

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
    EXPECT_EQ(again.window.focusWidget(), again.second);
    again.name->setFocus();
    again.window.hide();
    again.window.show();
    EXPECT_EQ(again.window.focusWidget(), again.second);
}

// Typing into the box that has the focus as its window opens replaces what
// it holds, as after Tab: also when the window fills the box after it was
// shown and when the window is activated later, and in number boxes with a
// suffix. What the user has typed is kept when the window puts the focus
// back after a computation.
TEST(WindowKeys, TypingIntoTheBoxFocusedAtOpeningReplacesItsContent) {
    struct Tcase {
        const char* name;
        std::function<QWidget*(QWidget&)> make;
        std::function<void(QWidget*)> fill;  // after the window was shown (its values from the data)
        QString typed;                       // the box's text after "7" is typed
    };
    const Tcase cases[] = {
        {"text box", [](QWidget& w) { return new QLineEdit("0", &w); }, nullptr, "7"},
        {"text box filled after showing", [](QWidget& w) { return new QLineEdit("0", &w); },
         [](QWidget* b) { static_cast<QLineEdit*>(b)->setText("0.949"); }, "7"},
        {"whole number box",
         [](QWidget& w) {
             auto* b = new QSpinBox(&w);
             b->setRange(1, 99999);
             b->setValue(9999);
             return b;
         },
         nullptr, "7"},
        {"number box with a suffix, filled after showing",
         [](QWidget& w) {
             auto* b = new QSpinBox(&w);
             b->setRange(1, 100);
             b->setSuffix(" bins");
             b->setValue(2);
             return b;
         },
         [](QWidget* b) { static_cast<QSpinBox*>(b)->setValue(20); }, "7 bins"},
        {"real number box",
         [](QWidget& w) {
             auto* b = new QDoubleSpinBox(&w);
             b->setRange(0, 100);
             b->setValue(0.5);
             return b;
         },
         nullptr, "7"},
        {"list one can type into",
         [](QWidget& w) {
             auto* b = new QComboBox(&w);
             b->setEditable(true);
             b->addItems({"Euclidean", "Gower"});
             return b;
         },
         nullptr, "7"},
    };
    auto textof = [](QWidget* b) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(b)) return spin->text();
        if (auto* combo = qobject_cast<QComboBox*>(b)) return combo->currentText();
        return static_cast<QLineEdit*>(b)->text();
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* box = c.make(window);
        layout->addWidget(box);
        auto* close = new QPushButton("Close", &window);
        layout->addWidget(close);
        setbuttonrow({close});
        focusfirstoption(&window);
        window.show();
        if (c.fill) c.fill(box);
        window.activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_7);
        EXPECT_EQ(textof(box), c.typed);
        // A computation's end puts the focus where it was: the typing goes on.
        focusfirstoption(&window);
        QTest::keyClick(box, Qt::Key_3);
        EXPECT_TRUE(textof(box).startsWith("73")) << textof(box).toStdString();
    }
}

// A window asked for again while it is open behind another comes forward
// with the keyboard.
TEST(WindowKeys, AWindowAskedForAgainComesForwardWithTheKeyboard) {
    Tdialog first, other;
    makedialoglike(&first.window);
    showinfront(&first.window);
    showinfront(&other.window);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &other.window);
    showinfront(&first.window);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &first.window);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(first.window.isVisible());
}

// What the key walk (support/keycheck.h) finds in a window: the keyboard
// elsewhere, the focus on an unchecked radio button, Tab landing on one, a
// box whose text typing would add to, the focus on a frame that shows none.
// The same windows set up by focusfirstoption pass.
TEST(WindowKeys, TheKeyCheckFindsWhatAUserMeetsFirst) {
    using test::keyfaults;
    auto starts = [](const std::vector<std::string>& faults, const std::string& begin) {
        for (const std::string& f : faults)
            if (f.rfind(begin, 0) == 0) return true;
        return false;
    };
    {
        Tdialog d, other;
        other.window.setWindowTitle("Other");
        test::showactive(d.window);
        test::showactive(other.window);
        const std::vector<std::string> f = keyfaults(&d.window);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], "the window does not have the keyboard: the keys go to \"Other\"");
    }
    {
        Tdialog d;
        test::showactive(d.window);
        d.first->setFocus();
        EXPECT_TRUE(starts(keyfaults(&d.window), "the focus at opening is on the unchecked QRadioButton"));
        d.results->setFocus();
        EXPECT_TRUE(starts(keyfaults(&d.window), "Tab lands on the unchecked QRadioButton"));
    }
    {
        Tdialog d;
        d.name->setText("0");
        test::showactive(d.window);
        d.name->setFocus(Qt::OtherFocusReason);
        d.name->deselect();
        EXPECT_TRUE(starts(keyfaults(&d.window), "the text \"0\" of QLineEdit is not selected"));
    }
    {
        // A window of a button and a frame around nothing to choose.
        QWidget w;
        auto* layout = new QVBoxLayout(&w);
        auto* frame = new QScrollArea(&w);
        layout->addWidget(frame);
        auto* close = new QPushButton("Close", &w);
        layout->addWidget(close);
        test::showactive(w);
        frame->setFocus();
        EXPECT_TRUE(starts(keyfaults(&w), "the focus at opening is on QScrollArea, which shows no focus"));
        setbuttonrow({close});
        focusfirstoption(&w);
        EXPECT_EQ(w.focusWidget(), close);
    }
    for (const bool boxfirst : {false, true}) {
        Tdialog d;
        d.name->setText("0");
        if (boxfirst) {
            d.results->hide();
            d.first->parentWidget()->hide();
        }
        focusfirstoption(&d.window);
        test::showactive(d.window);
        EXPECT_EQ(d.window.focusWidget(), boxfirst ? static_cast<QWidget*>(d.name) : d.second);
        EXPECT_TRUE(keyfaults(&d.window).empty()) << keyfaults(&d.window).front();
    }
}
