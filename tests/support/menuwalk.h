// Walking every window of the menu as a user opens it: each command runs
// from its menu row on the small table that fits it (the sweep's layouts,
// support/sweeplayouts.h), with the dialog layer answering (the layout's
// typed answers and file, other file dialogs cancelled, every other
// question taken as offered), and the windows it opened are handed over
// while they show; they are closed after. A window added to the menu is
// walked by itself. The walks are split into shards of every shards-th
// command, so that each stays within its time.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/commandrun.h"
#include "support/modalwatch.h"
#include "support/sweeplayouts.h"
#include "support/testdialogs.h"

namespace stelk::test {

// Runs the commands of one shard; visit(row, layout, windows) gets the
// windows each opened (some may have gone since). Returns how many windows
// were handed over.
inline int walkmenu(int shard, int shards,
                    const std::function<void(const TmenuRow&, const sheets::Tlayout&, const std::vector<QPointer<QWidget>>&)>& visit) {
    static std::deque<QString> typedanswers;
    static const char* (*openfile)() = nullptr;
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
    int handed = 0;
    {
        TmainForm form;
        buildMainMenu(form);
        form.show();
        int index = 0;
        for (const TmenuRow& r : menuTable()) {
            if (index++ % shards != shard || !r.command || !r.run || std::strcmp(r.caption, "Exit") == 0) continue;
            const sheets::Tlayout& layout = sheets::layoutof(r.caption);
            sheets::fillsheet(form, layout.columns, layout.select);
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
            for (const QPointer<QWidget>& w : opened)
                if (w) ++handed;
            visit(r, layout, opened);
            for (const QPointer<QWidget>& w : opened)
                if (w) w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            dialogs().clear();
            EXPECT_TRUE(watch.blocked.isEmpty()) << r.caption << ": a modal window would block: " << watch.blocked.join(", ").toStdString();
        }
    }
    qunsetenv("STELK_MANUAL_URL");
    setMixedDialogHook(oldhook);
    setDialogHandler(recorder);
    return handed;
}

}  // namespace stelk::test
