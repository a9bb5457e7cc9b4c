// Every window of the menu is ready for the keyboard as it opens (the walk
// of support/menuwalk.h): each window a command opened must have the focus
// on an option control (where it has any), reach every option with Tab
// before the row of buttons at its bottom, and, where it works as a
// dialog, go at Esc; an analysis window stays at Esc (there it only stops
// a running computation).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <set>
#include <string>

#include "forms/analysisForm.h"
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

class KeyWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(KeyWalk, EveryWindowOpensReadyForTheKeyboard) {
    std::map<std::string, std::string> faults;
    int walked = 0, dialoglike = 0;
    walkmenu(GetParam(), shards, [&](const TmenuRow& r, const sheets::Tlayout&, const std::vector<QPointer<QWidget>>& opened) {
        for (const QPointer<QWidget>& w : opened) {
            if (!w || !w->isVisible()) continue;
            ++walked;
            std::string found;
            for (const std::string& f : keyfaults(w)) found += "  " + f + "\n";
            const std::string kind = w->metaObject()->className();
            if (qobject_cast<TanalysisForm*>(w)) {
                if (escapecloses(w)) found += "  Esc closes the analysis window\n";
            } else if (!documentwindows.count(kind)) {
                ++dialoglike;
                if (!escapecloses(w)) found += "  Esc leaves the window (" + kind + ") open\n";
            }
            if (!found.empty()) faults[std::string(r.caption) + " [" + w->windowTitle().toStdString() + "]"] = found;
        }
    });
    EXPECT_GT(walked, 0) << "the shard opened no window";
    std::string all;
    for (const auto& [where, what] : faults) all += where + ":\n" + what;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << walked << " windows (" << dialoglike
                                << " of them dialogs) do not take the keyboard as they should:\n"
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
        w.window.show();
        const std::vector<std::string> f = keyfaults(&w.window);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].substr(0, 38), "the focus at opening is on nothing, no");
    }
    {
        // The focus on an option, but Tab goes to Close before the list.
        Twindow w(true);
        w.window.show();
        w.check->setFocus();
        const std::vector<std::string> f = keyfaults(&w.window);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], "Tab reaches QPushButton \"Close\" of the button row before the option QComboBox");
    }
    {
        // The focus on the button.
        Twindow w(false);
        w.window.show();
        w.close->setFocus();
        EXPECT_EQ(keyfaults(&w.window).size(), 2u);
    }
    for (const bool buttonsbetween : {false, true}) {
        Twindow w(buttonsbetween);
        setbuttonrow({w.close});
        focusfirstoption(&w.window);
        w.window.show();
        EXPECT_EQ(w.window.focusWidget(), w.check);
        EXPECT_TRUE(keyfaults(&w.window).empty());
    }
}

TEST(KeyCheck, FindsADialogThatStaysAtEsc) {
    for (const bool keys : {false, true}) {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        if (keys) makedialoglike(&window);
        window.show();
        edit->setFocus();
        EXPECT_EQ(escapecloses(&window), keys);
    }
}
