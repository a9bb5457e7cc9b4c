// Every window of the menu is ready for the keyboard as it opens (the walk
// of support/menuwalk.h), and so are the windows opened from them: the
// graph preferences of every window with "Graph settings", the export
// window they open for a PDF, and the text import that File > Open of a
// text file opens. Each window must have the keyboard when it opens, also
// when it is asked for again while it is open behind its owner; the focus
// on an option control (where it has any, on the checked button of a group
// of radio buttons, with a box's text selected) or else on a control that
// shows it; every option reached with Tab before the row of buttons at
// its bottom; and, where it works as a dialog, Enter pressing the focused
// button and Esc closing it. An analysis window stays at Esc (there it
// only stops a running computation).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <map>
#include <set>
#include <string>

#include "forms/analysisForm.h"
#include "platform/dialogs.h"
#include "support/commandrun.h"
#include "support/keycheck.h"
#include "support/menuwalk.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr int shards = 4;

// Windows that hold work of their own (a script, a chart, a collection of
// graphs, landmark links being drawn, a manual page): Esc is no way out of
// them.
const std::set<std::string> documentwindows = {"stelk::TscriptForm",    "stelk::TscriptoutputForm",
                                               "stelk::TstratchartForm", "stelk::TbasketForm",
                                               "stelk::Tlandlink3DForm", "stelk::ThelpForm"};

using Tfaults = std::map<std::string, std::string>;

bool isdialog(const QWidget* w) {
    return !qobject_cast<const TanalysisForm*>(w) && !documentwindows.count(w->metaObject()->className());
}

// What is wrong with how a window that has just opened takes the keyboard,
// up to Esc.
std::string openingfaults(QWidget* window) {
    const QPointer<QWidget> w(window);
    std::string found;
    for (const std::string& f : keyfaults(w)) found += "  " + f + "\n";
    if (!w) return found + "  the key check closed the window\n";
    if (isdialog(w) && !enterpressesfocusedbutton(w)) found += "  Enter on a focused button does not press it\n";
    return found;
}

// What is wrong with what Esc does to the window (which may be gone
// afterwards): a dialog goes, an analysis window stays.
std::string escapefaults(QWidget* window) {
    const std::string kind = window->metaObject()->className();
    if (qobject_cast<TanalysisForm*>(window)) return escapecloses(window) ? "  Esc closes the analysis window\n" : "";
    if (isdialog(window) && !escapecloses(window)) return "  Esc leaves the window (" + kind + ") open\n";
    return "";
}

// Clicks the button and hands over the window it showed (null when none,
// or when it showed none anew).
QWidget* openedby(QAbstractButton* button) {
    const QSet<QWidget*> before = shownwindows();
    button->click();
    waitallidle();
    QApplication::processEvents();
    const QSet<QWidget*> opened = shownwindows() - before;
    return opened.size() == 1 ? *opened.begin() : nullptr;
}

// Activates a window as a click into it would.
void clickinto(QWidget* window) {
    window->activateWindow();
    QApplication::processEvents();
}

// Asks for the window again while it is open, as a user does: a click into
// the window behind it, then on the button that opened it; what is wrong
// when it stays behind.
std::string askagain(QWidget* from, QAbstractButton* button, const QPointer<QWidget>& window, const std::string& behind) {
    clickinto(from);
    button->click();
    QApplication::processEvents();
    if (window && QApplication::activeWindow() != window) return "  asked for again, the window stays behind " + behind + "\n";
    return "";
}

// The export window of the graph preferences for a PDF, opened with the
// save dialog answered, then asked for again from the preferences while it
// waits for its OK.
void walkexport(QWidget* prefs, const std::string& where, Tfaults& faults) {
    auto* format = prefs->findChild<QComboBox*>("ComboBox1");
    auto* save = prefs->findChild<QPushButton*>("expImageButton");
    if (!format || !save || format->findText("PDF") < 0) {
        faults[where] += "  the graph preferences offer no export to PDF\n";
        return;
    }
    format->setCurrentIndex(format->findText("PDF"));
    QTemporaryDir dir;
    const QString target = dir.filePath("graph.pdf");
    const DialogHandler walking = setDialogHandler([target](const DialogRequest& q) {
        if (q.kind == DialogKind::SaveFile) return DialogAnswer{true, target, QString()};
        return DialogAnswer{true, q.value, QString()};
    });
    QPointer<QWidget> exporter = openedby(save);
    std::string found;
    if (!exporter) {
        found += "  Save as... for a PDF opened no window\n";
    } else {
        found += openingfaults(exporter);
        found += askagain(prefs, save, exporter, "the graph preferences");
        if (exporter) found += escapefaults(exporter);
    }
    if (exporter) exporter->close();
    setDialogHandler(walking);
    if (!found.empty()) faults[where + " > Save as PDF"] += found;
}

// The graph preferences of each "Graph settings" of the window, opened and
// then asked for again from the window while they are open; true when any
// opened.
bool walkgraphsettings(QWidget* owner, const std::string& where, Tfaults& faults) {
    bool any = false;
    for (QPushButton* settings : owner->findChildren<QPushButton*>("graphsetButton")) {
        if (!settings->isVisible() || !settings->isEnabled()) continue;
        QPointer<QWidget> prefs = openedby(settings);
        if (!prefs) continue;  // a window without a graph yet
        any = true;
        const std::string here = where + " > Graph preferences";
        std::string found = openingfaults(prefs);
        if (prefs) walkexport(prefs, here, faults);
        if (prefs) {
            // Open behind the graph (the export's Esc may have closed them),
            // then asked for again.
            if (!prefs->isVisible()) settings->click();
            found += askagain(owner, settings, prefs, "the graph");
            if (prefs) found += escapefaults(prefs);
        }
        if (prefs) prefs->close();
        if (!found.empty()) faults[here] += found;
    }
    return any;
}

class KeyWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(KeyWalk, EveryWindowOpensReadyForTheKeyboard) {
    Tfaults faults;
    int walked = 0, dialoglike = 0;
    walkmenu(GetParam(), shards, [&](const TmenuRow& r, const sheets::Tlayout&, const std::vector<QPointer<QWidget>>& opened) {
        for (const QPointer<QWidget>& w : opened) {
            if (!w || !w->isVisible()) continue;
            ++walked;
            // Esc may close the window and delete it: keep what the report names.
            const std::string where = std::string(r.caption) + " [" + w->windowTitle().toStdString() + "]";
            if (isdialog(w)) ++dialoglike;
            std::string found = openingfaults(w);
            // The windows a graph window opens are looked at while it is open.
            // Esc is pressed as the user would, after a click back into the
            // window.
            if (w && walkgraphsettings(w, where, faults) && w) clickinto(w);
            if (w) found += escapefaults(w);
            if (!found.empty()) faults[where] += found;
        }
    });
    EXPECT_GT(walked, 0) << "the shard opened no window";
    std::string all;
    for (const auto& [where, what] : faults) all += where + ":\n" + what;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << walked << " windows (" << dialoglike
                                << " of them dialogs) and the windows they open do not take the keyboard as they should:\n"
                                << all;
}

INSTANTIATE_TEST_SUITE_P(Shards, KeyWalk, ::testing::Range(0, shards));

// The checks on small windows: one built as the frames build theirs (the
// button row made first, the options below it afterwards), as it is and
// once its keys are set up.
TEST(KeyCheck, FindsAWindowWithoutFocusOrWithItsButtonsBeforeItsOptions) {
    struct Twindow {
        QWidget window;
        QPushButton* close = nullptr;
        QCheckBox* check = nullptr;
        QComboBox* combo = nullptr;
        explicit Twindow(bool buttonsbetween) {
            auto* layout = new QVBoxLayout(&window);
            if (!buttonsbetween) close = new QPushButton("Close", &window);
            check = new QCheckBox("Log scale", &window);
            layout->addWidget(check);
            if (buttonsbetween) close = new QPushButton("Close", &window);
            combo = new QComboBox(&window);
            combo->addItems({"Euclidean", "Bray-Curtis"});
            layout->addWidget(combo);
            layout->addWidget(close);
        }
    };
    {
        // Nothing has the focus: a key does nothing until a click.
        Twindow w(false);
        showactive(w.window);
        if (QWidget* focus = w.window.focusWidget()) focus->clearFocus();
        const std::vector<std::string> f = keyfaults(&w.window);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].substr(0, 38), "the focus at opening is on nothing, no");
    }
    {
        // The focus on an option, but Tab goes to Close before the list.
        Twindow w(true);
        showactive(w.window);
        w.check->setFocus();
        const std::vector<std::string> f = keyfaults(&w.window);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], "Tab reaches QPushButton \"Close\" of the button row before the option QComboBox");
    }
    {
        // The focus on the button.
        Twindow w(false);
        showactive(w.window);
        w.close->setFocus();
        EXPECT_EQ(keyfaults(&w.window).size(), 2u);
    }
    for (const bool buttonsbetween : {false, true}) {
        Twindow w(buttonsbetween);
        setbuttonrow({w.close});
        focusfirstoption(&w.window);
        showactive(w.window);
        EXPECT_EQ(w.window.focusWidget(), w.check);
        EXPECT_TRUE(keyfaults(&w.window).empty());
    }
}

TEST(KeyCheck, FindsADialogThatStaysAtEscOrLeavesEnterOnAButtonUnanswered) {
    for (const bool keys : {false, true}) {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        if (keys) makedialoglike(&window);
        showactive(window);
        edit->setFocus();
        EXPECT_EQ(enterpressesfocusedbutton(&window), keys);
        EXPECT_EQ(escapecloses(&window), keys);
    }
}
