// A main window with a sheet to fill, select and read back, shared by the
// tests of the Transform and Rearrange commands and the editing tools: what
// a command leaves in the sheet, in its changed mark and in its undo
// history.
#pragma once

#include <gtest/gtest.h>

#include <QTabWidget>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "app/sheetdump.h"
#include "app/test_selection_fixture.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

namespace stelk::test {

class ToolTest : public SelectionTest {
public:
    using SelectionTest::sheet;
    // Sheet 1 or 2, whichever is shown.
    TSheet& sheet(int no) { return form->gridOf(no)->sheet(); }
    // A column type with the picture its header shows.
    void type(int col, const std::string& t) {
        SelectionTest::type(col, t);
        TmainForm::settypepicture(sheet(), col, t);
    }
    // The history starts from the sheet as filled, unchanged.
    void settle() {
        form->resethistory();
        form->sheetchanged = {false, false};
    }
    const std::string& cell(int col, int row, int no = 0) { return no ? sheet(no).cell(col, row) : sheet().cell(col, row); }
    // A written cell read as a number with the locale's mark; NaN when it
    // does not read.
    double number(int col, int row, int no = 0) {
        double v = 0;
        return parseNumber(cell(col, row, no), v) ? v : std::nan("");
    }
    std::string dump(int no = 0) { return sheetdump(no ? sheet(no) : sheet()); }
    // Where each sheet's history stands: its length and position.
    std::vector<int> history() {
        return {static_cast<int>(form->undostatelist1.size()), form->undopt1,
                static_cast<int>(form->undostatelist2.size()), form->undopt2};
    }
    QStringList messages() { return dialogs().texts(); }
    void showSheet(int no) { form->setTabIndex(no - 1); }

    // Runs a command that must refuse with the message: afterwards the
    // sheet, its changed mark and its history are as before.
    template <class F>
    void expectRefused(F command, const QString& message) {
        const std::string before = dump();
        const std::vector<int> hist = history();
        const auto marks = form->sheetchanged;
        dialogs().clear();
        command();
        EXPECT_EQ(messages(), QStringList{message});
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(history(), hist);
        EXPECT_EQ(form->sheetchanged, marks);
    }
};

}  // namespace stelk::test
