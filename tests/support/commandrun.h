// Running a menu command as a user does, for the tests of what windows do
// with awkward data: typed columns written into the current sheet and
// selected, the command run from its menu row, the background work waited
// for, and what the windows it opened show.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/graphplace.h"
#include "graph/grpaintbox.h"
#include "menu/menuTable.h"

namespace stelk::test {

// One sheet column: its type cell ("-" for numbers, "Group", "String",
// ...), its name and its cells from the first data row on.
struct Tcolumnspec {
    std::string type;
    std::string name;
    std::vector<std::string> cells;
};

// Writes the columns from grid column 4 and row 3 on (types in row 1, names
// in row 2) into a fresh current sheet, growing it as needed, and selects
// their block.
inline void writecolumns(TmainForm& form, const std::vector<Tcolumnspec>& cols) {
    form.initializeGrid(form.currentsheetno());
    TSheet& s = form.currentSheet();
    std::size_t rows = 1;
    for (const Tcolumnspec& c : cols) rows = std::max(rows, c.cells.size());
    s.beginUpdate();
    s.setSize(std::max(s.colCount(), 4 + static_cast<int>(cols.size()) + 1),
              std::max(s.rowCount(), 3 + static_cast<int>(rows) + 1));
    for (std::size_t j = 0; j < cols.size(); ++j) {
        const int col = 4 + static_cast<int>(j);
        s.setCell(col, 1, cols[j].type);
        s.setCell(col, 2, cols[j].name);
        for (std::size_t i = 0; i < cols[j].cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cols[j].cells[i]);
    }
    s.endUpdate();
    s.selectRange(4, 3, 3 + static_cast<int>(cols.size()), 2 + static_cast<int>(rows));
}

inline const TmenuRow& menucommand(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (std::strcmp(r.caption, caption) == 0) return r;
    throw std::invalid_argument(caption);
}

inline QSet<QWidget*> shownwindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

// Waits (letting the event loop run) until no analysis window computes
// and no graph searches its least size on a worker (keeproomforlabels).
// Work on the small tables of these tests ends in seconds; a window still
// busy after a minute (ten under the sanitizers) fails the test by name
// instead of letting the next step read half-made results.
inline bool waitallidle() {
#ifdef STELK_SANITIZED
    constexpr qint64 limit = 600000;
#else
    constexpr qint64 limit = 60000;
#endif
    QElapsedTimer t;
    t.start();
    auto busy = [] {
        QStringList titles;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TanalysisForm*>(w); f && f->processing) titles << f->windowTitle();
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<grpaintbox*>(w); b && searchesroom(b)) titles << b->window()->windowTitle();
        return titles;
    };
    while (!busy().isEmpty() && t.elapsed() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QStringList still = busy();
    if (still.isEmpty()) return true;
    ADD_FAILURE() << "still computing after " << limit / 1000 << " s: " << still.join(", ").toStdString();
    return false;
}

// Runs the command of the menu row with this caption and waits for its
// work; returns the windows it showed.
inline QSet<QWidget*> runcommand(const char* caption) {
    const QSet<QWidget*> before = shownwindows();
    menucommand(caption).run();
    waitallidle();
    QCoreApplication::processEvents();
    return shownwindows() - before;
}

}  // namespace stelk::test
