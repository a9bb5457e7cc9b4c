#include "menu/mainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/mainUnit.h"
#include "menu/menuTable.h"
#include "scripting/scriptmenu.h"

namespace stelk {

namespace {

// The submenu of parent titled title, created at the end when missing.
QMenu* submenu(QWidget* parent, const QString& title) {
    for (QAction* a : parent->actions())
        if (a->menu() && a->menu()->title() == title) return a->menu();
    if (auto* bar = qobject_cast<QMenuBar*>(parent)) return bar->addMenu(title);
    return static_cast<QMenu*>(parent)->addMenu(title);
}

// Only the letters a to z change, as the script language compares names.
QString asciiUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// The row whose script name equals name in capitals, or null.
const TmenuRow* findcommand(const QString& name) {
    const QString wanted = asciiUpper(name);
    for (const TmenuRow& row : menuTable())
        if (*row.name && wanted == QLatin1String(row.name)) return &row;
    return nullptr;
}

}  // namespace

void buildMainMenu(TmainForm& form) {
    // Scripts run commands by name through the table, without knowing the
    // menu.
    setscriptmenulookup([](const QString& name) {
        TscriptMenuCommand cmd;
        if (const TmenuRow* row = findcommand(name)) {
            cmd.known = true;
            if (row->run) cmd.run = row->run;
        }
        return cmd;
    });

    QMenuBar* bar = form.menuBar();
    bar->setObjectName("MainMenu");
    bar->clear();
    for (const TmenuRow& row : menuTable()) {
        QWidget* parent = bar;
        for (const QString& title : QString::fromUtf8(row.path).split(" > "))
            parent = submenu(parent, title);
        QAction* action = static_cast<QMenu*>(parent)->addAction(QString::fromUtf8(row.caption));
        if (*row.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setEnabled(row.command && row.run);
        if (row.command && row.run) {
            const TmenuHandler run = row.run;
            QObject::connect(action, &QAction::triggered, &form, [run] { run(); });
        }
    }
}

bool runMenuCommand(const QString& name) {
    const TmenuRow* row = findcommand(name);
    if (!row || !row->run) return false;
    row->run();
    return true;
}

}  // namespace stelk
