// Walks the menu table and runs every command that has a function on a small
// sheet. No command may block on a modal dialog: the dialog layer answers
// every message, and any other modal window that appears is recorded and
// dismissed so that the test fails instead of hanging. A command of a window
// must open the window or give a message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/modalwatch.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ModalWatch;

namespace {

QSet<QWidget*> visibleWindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

void fillSmallSheet(TSheet& s) {
    // Three numeric columns of six rows, the first data cells of the sheet.
    const double values[6][3] = {{1, 4.5, 10}, {2, 3.1, 12}, {3, 5.2, 9}, {4, 4.8, 15}, {5, 6.0, 11}, {6, 5.5, 14}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c) s.setCell(4 + c, 3 + r, QString::number(values[r][c]).toStdString());
    s.selectRange(4, 3, 6, 8);
}

bool isWindowCommand(const TmenuRow& r) {
    const QString target = r.target;
    return target.startsWith('T') && !target.startsWith("TmainForm::");
}

}  // namespace

TEST(MenuSmoke, TheWatchCatchesAModalWindowInsteadOfHanging) {
    ModalWatch watch;
    QDialog dialog;
    dialog.setWindowTitle("Blocking");
    dialog.exec();
    EXPECT_EQ(watch.blocked, QStringList{"Blocking"});
}

TEST(MenuSmoke, EveryBuiltCommandRunsOnASmallSheetWithoutBlocking) {
    dialogs().clear();
    // File dialogs are cancelled, so that no command writes or reads a file
    // here; every other message gets the recorder's default answer.
    DialogHandler recorder = setDialogHandler({});
    setDialogHandler([recorder](const DialogRequest& r) {
        if (r.kind != DialogKind::OpenFile && r.kind != DialogKind::SaveFile) return recorder(r);
        dialogs().requests.push_back(r);
        return DialogAnswer{false, QString(), QString()};
    });
    TmainForm form;
    buildMainMenu(form);
    form.show();
    // Help pages are looked up in an empty folder: never on the network.
    QTemporaryDir manual;
    qputenv("STELK_MANUAL_URL", manual.path().toUtf8());

    int ran = 0;
    for (const TmenuRow& r : menuTable()) {
        // Exit ends the program; its own test covers it.
        if (!r.command || !r.run || QString(r.caption) == "Exit") continue;
        SCOPED_TRACE(r.caption);
        fillSmallSheet(form.currentSheet());
        dialogs().clear();
        const QSet<QWidget*> before = visibleWindows();

        ModalWatch watch;
        EXPECT_NO_THROW(r.run());
        EXPECT_TRUE(watch.blocked.isEmpty()) << watch.blocked.join(", ").toStdString();
        ++ran;

        const QSet<QWidget*> opened = visibleWindows() - before;
        if (isWindowCommand(r)) {
            EXPECT_TRUE(!opened.isEmpty() || !dialogs().requests.empty()) << "no window and no message";
        }
        EXPECT_TRUE(form.isVisible());

        // A window's Help button opens a help window that belongs to that
        // window, not to the main window, and so closes with it.
        for (QWidget* w : opened) {
            auto* help = w->findChild<QPushButton*>("helpButton");
            if (!help || help->window() != w || !help->isEnabled()) continue;
            const auto owned = [w] { return w->findChildren<ThelpForm*>(Qt::FindDirectChildrenOnly).size(); };
            const auto before = owned();
            help->click();
            EXPECT_EQ(owned(), before + 1) << "help window of " << w->metaObject()->className();
            for (ThelpForm* h : w->findChildren<ThelpForm*>(Qt::FindDirectChildrenOnly)) h->close();
        }

        for (QWidget* w : opened) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setDialogHandler(recorder);
    qunsetenv("STELK_MANUAL_URL");
    EXPECT_GE(ran, 2);
}
