#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "sheetdump.h"
#include "support/testdialogs.h"
#include "support/workstop.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::sheetdump;

namespace {

// One user action in a command sequence.
struct Step {
    const char* name;
    std::function<void()> run;
};

class UndoEdit : public ::testing::Test {
protected:
    void SetUp() override { dialogs().clear(); }
    TmainForm form;
    TSheet& s() { return form.currentSheet(); }
    // A user typing into a cell, as the grid's editor commits it.
    void type(int c, int r, const std::string& text) {
        TSheetTableModel* m = form.currentGrid()->sheetModel();
        m->setData(m->cellIndex(c, r), QString::fromStdString(text), Qt::EditRole);
    }
    void selectRows(std::set<int> rows) {
        TSelection sel;
        sel.mode = TSelectionMode::Rows;
        sel.rows = std::move(rows);
        s().setSelection(sel);
    }
    void selectCols(std::set<int> cols) {
        TSelection sel;
        sel.mode = TSelectionMode::Columns;
        sel.cols = std::move(cols);
        s().setSelection(sel);
    }
    QStringList messages() { return dialogs().texts(); }
    std::string dump() { return sheetdump(s()); }

    // A measured table as a file brings it: names with commas, a group
    // column with its picture, a coloured row. The history starts here.
    void loadTable() {
        const char* names[] = {"Depth, m", "Mass, g", "Site", "Note"};
        for (int c = 4; c <= 7; ++c) s().setCell(c, 2, names[c - 4]);
        s().setCell(6, 1, "Group");
        s().setPicture(6, 0, "g_blue.png");
        for (int r = 3; r <= 8; ++r) {
            s().setCell(3, r, "Site " + std::to_string(r - 2) + ", upper");
            s().setCell(4, r, std::to_string(r) + ",5");
            s().setCell(5, r, std::to_string(10 * r));
            s().setCell(6, r, r % 2 ? "1" : "2");
        }
        s().setCell(7, 5, "a, b");
        s().setCell(1, 4, "Red");
        s().setColor(1, 4, 0xFFFF0000u);
        form.resethistory();
    }

    // Runs the steps one after the other, then undoes them all and redoes
    // them all: each Undo must give back exactly the sheet before its step
    // and each Redo exactly the sheet after it, cells, attributes and names
    // included; past the first step Undo refuses, past the last Redo.
    void checkUndoRedo(const std::vector<Step>& steps) {
        std::vector<std::string> dumps{dump()};
        for (const Step& st : steps) {
            st.run();
            dumps.push_back(dump());
            EXPECT_NE(dumps.back(), dumps[dumps.size() - 2]) << st.name << " changed nothing";
        }
        dialogs().clear();
        for (std::size_t i = steps.size(); i > 0; --i) {
            form.undo();
            EXPECT_EQ(dump(), dumps[i - 1]) << "Undo of " << steps[i - 1].name;
        }
        form.undo();
        EXPECT_EQ(dump(), dumps[0]);
        for (std::size_t i = 1; i <= steps.size(); ++i) {
            form.redo();
            EXPECT_EQ(dump(), dumps[i]) << "Redo of " << steps[i - 1].name;
        }
        form.redo();
        EXPECT_EQ(dump(), dumps.back());
        EXPECT_EQ(messages(), QStringList({"Cannot undo", "Cannot redo"}));
    }
};

}  // namespace

TEST_F(UndoEdit, NothingToUndoOrRedoAtStartOnEitherSheet) {
    for (int tab : {0, 1}) {
        form.setTabIndex(tab);
        form.undo();
        form.redo();
    }
    EXPECT_EQ(messages(), QStringList({"Cannot undo", "Cannot redo", "Cannot undo", "Cannot redo"}));
    EXPECT_FALSE(form.dirtyflag);
}

TEST_F(UndoEdit, CellEditsUndoAndRedoInOrder) {
    type(4, 3, "5");
    EXPECT_TRUE(form.dirtyflag);
    form.undo();
    EXPECT_EQ(s().cell(4, 3), "");
    form.redo();
    EXPECT_EQ(s().cell(4, 3), "5");
    form.redo();
    EXPECT_EQ(messages(), QStringList({"Cannot redo"}));

    type(5, 3, "6");
    type(6, 3, "7");
    form.undo();
    form.undo();
    EXPECT_EQ(s().cell(4, 3), "5");
    EXPECT_EQ(s().cell(5, 3), "");
    EXPECT_EQ(s().cell(6, 3), "");
    // A new edit drops what was undone.
    type(7, 3, "8");
    dialogs().clear();
    form.redo();
    EXPECT_EQ(messages(), QStringList({"Cannot redo"}));
}

TEST_F(UndoEdit, HistoriesArePerSheet) {
    type(4, 3, "1");
    form.setTabIndex(1);
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
    form.setTabIndex(0);
    form.undo();
    EXPECT_EQ(s().cell(4, 3), "");
}

TEST_F(UndoEdit, EveryChangeCanBeUndoneWithNoLimitOnTheirNumber) {
    for (int i = 0; i < 12; ++i) {
        answerNext(true, "1");
        form.MenuItemInsertrowsClick();
    }
    EXPECT_EQ(form.undostatelist1.size(), 13u);
    EXPECT_EQ(s().rowCount(), 114);
    dialogs().clear();
    for (int i = 0; i < 12; ++i) form.undo();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(s().rowCount(), 102);
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
}

TEST_F(UndoEdit, RemovedRowsComeBackWithTheirAttributes) {
    s().setCell(4, 5, "x");
    s().setCell(1, 5, "Red");
    s().setColor(1, 5, 0xFFFF0000u);
    s().setCell(3, 6, "keep");
    form.undosave(false);
    selectRows({5, 6});
    form.MenuItemRemoveClick();
    EXPECT_EQ(s().rowCount(), 100);
    EXPECT_EQ(s().cell(4, 5), "");
    form.undo();
    EXPECT_EQ(s().rowCount(), 102);
    EXPECT_EQ(s().cell(4, 5), "x");
    EXPECT_EQ(s().cell(1, 5), "Red");
    EXPECT_EQ(s().color(1, 5), 0xFFFF0000u);
    EXPECT_EQ(s().cell(3, 6), "keep");
    EXPECT_EQ(s().cell(3, 7), "5");
}

TEST_F(UndoEdit, RemoveDeletesOnlyThePickedRowsAndColumns) {
    for (int r = 3; r <= 9; ++r) s().setCell(4, r, std::to_string(r));
    selectRows({5, 8});
    form.MenuItemRemoveClick();
    EXPECT_EQ(s().cell(4, 5), "6");
    EXPECT_EQ(s().cell(4, 6), "7");
    EXPECT_EQ(s().cell(4, 7), "9");

    s().setCell(5, 3, "B");
    s().setCell(6, 3, "C");
    selectCols({4, 6});
    form.MenuItemRemoveClick();
    EXPECT_EQ(s().cell(4, 3), "B");
    EXPECT_EQ(s().colCount(), 28);

    // A range of cells is neither rows nor columns: nothing goes, and the
    // user is told what to select instead of nothing happening.
    form.dirtyflag = false;
    const auto before = form.undostatelist1.size();
    s().selectRange(4, 3, 5, 4);
    form.MenuItemRemoveClick();
    // Attribute rows and columns are never removed either.
    selectRows({1, 2});
    form.MenuItemRemoveClick();
    EXPECT_EQ(messages(),
              QStringList(2, "To remove rows or columns, select them whole by clicking their names in the sheet's headers."));
    EXPECT_EQ(s().colCount(), 28);
    EXPECT_EQ(s().rowCount(), 100);
    EXPECT_FALSE(form.dirtyflag);
    EXPECT_EQ(form.undostatelist1.size(), before);

    // A set that reaches into the attribute rows removes its data rows.
    selectRows({2, 3});
    form.MenuItemRemoveClick();
    EXPECT_EQ(s().rowCount(), 99);
    EXPECT_EQ(s().cell(0, 2), "Name");  // the column-name row stays
    EXPECT_EQ(s().cell(3, 3), "2");
}

TEST_F(UndoEdit, PasteGrowsTheSheetAndRepairsAttributes) {
    std::string text;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 40; ++c) {
            if (c) text += '\t';
            text += std::to_string(r * 100 + c);
        }
        text += "\r\n";
    }
    s().selectRange(4, 3, 4, 3);
    form.pastetext(text);
    EXPECT_EQ(s().colCount(), 44);
    EXPECT_EQ(s().cell(43, 5), "239");
    EXPECT_EQ(s().cell(30, 1), "-");
    // New columns are named by their number among the data columns: the
    // 27th is "27", whatever the attribute columns before it.
    EXPECT_EQ(s().cell(30, 2), "27");
    EXPECT_EQ(s().cell(31, 2), "28");
    EXPECT_EQ(s().cell(43, 2), "40");
    EXPECT_EQ(s().cell(29, 2), "Z");  // the sheet's own columns keep their letters
    EXPECT_EQ(s().cell(3, 3), "1");
    EXPECT_TRUE(form.dirtyflag);
    EXPECT_FALSE(form.pasting);
    form.undo();
    EXPECT_EQ(s().colCount(), 30);
    EXPECT_EQ(s().cell(4, 3), "");
}

// A header copied from a spreadsheet whose cell over the row names, or
// over a column, is empty keeps it empty; a column the text fills only
// below the names is named by its number, as ever.
TEST_F(UndoEdit, PastedHeadersKeepTheirEmptyNames) {
    ASSERT_EQ(s().colCount(), 30);
    s().selectRange(3, 2, 3, 2);
    form.pastetext("\tCa\t\tK\r\nA\t1\t2\t3\r\n");
    EXPECT_EQ((std::vector<std::string>{s().cell(3, 2), s().cell(4, 2), s().cell(5, 2), s().cell(6, 2)}),
              (std::vector<std::string>{"", "Ca", "", "K"}));
    EXPECT_EQ(s().cell(3, 3), "A");
    EXPECT_EQ(s().cell(5, 1), "-");
    // At the right edge: the new column that the text fills only below the
    // names is named by its number among the data columns (sheet column 30
    // is the 27th).
    s().selectRange(28, 2, 28, 2);
    form.pastetext("Mg\t\r\n1\t2\t3\r\n");
    EXPECT_EQ((std::vector<std::string>{s().cell(28, 2), s().cell(29, 2), s().cell(30, 2)}),
              (std::vector<std::string>{"Mg", "", "27"}));
}

TEST_F(UndoEdit, PastedTypesBringPicturesAndBadColoursBecomeBlack) {
    s().selectRange(5, 1, 5, 1);
    form.pastetext("Group");
    EXPECT_EQ(s().picture(5, 0), "g_blue.png");
    form.pastetext("5");
    EXPECT_EQ(s().picture(5, 0), "");

    s().selectRange(1, 4, 1, 4);
    form.pastetext("Reddish\nBlue");
    EXPECT_EQ(s().cell(1, 4), "Black");
    EXPECT_EQ(s().color(1, 4), 0xFF000000u);
    EXPECT_EQ(s().cell(1, 5), "Blue");
    EXPECT_EQ(s().color(1, 5), 0xFF0000FFu);
}

TEST_F(UndoEdit, CopyAndCutUseTabsAndCrLf) {
    s().setCell(4, 3, "1");
    s().setCell(5, 3, "2");
    s().setCell(4, 4, "3");
    form.undosave(false);
    s().selectRange(4, 3, 5, 4);
    form.MenuItemCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1\t2\r\n3\t");
    form.cutButtonClick();
    EXPECT_EQ(s().cell(4, 3), "");
    EXPECT_TRUE(form.dirtyflag);
    form.undo();
    EXPECT_EQ(s().cell(4, 3), "1");
}

TEST_F(UndoEdit, FillWritesTheDataCellsOfTheSelectionAndCanBeUndone) {
    selectCols({5});
    answerNext(true, "0");
    form.MenuItemFillClick();
    EXPECT_EQ(dialogs().requests[0].caption, "Fill selected area");
    EXPECT_EQ(dialogs().requests[0].text, "Value:");
    EXPECT_EQ(s().cell(5, 3), "0");
    EXPECT_EQ(s().cell(5, 101), "0");
    EXPECT_EQ(s().cell(5, 1), "-");  // the type cell is not data
    EXPECT_EQ(s().cell(5, 2), "B");
    EXPECT_TRUE(form.dirtyflag);
    form.undo();
    EXPECT_EQ(s().cell(5, 3), "");

    answerNext(false);
    form.MenuItemFillClick();
    EXPECT_EQ(s().cell(5, 3), "");
}

TEST_F(UndoEdit, InsertRowsTakesAttributesFromTheRowAbove) {
    s().setCell(1, 9, "Red");
    s().setCell(2, 9, "Star");
    s().selectRange(4, 10, 4, 10);
    answerNext(true, "2");
    form.MenuItemInsertrowsClick();
    EXPECT_EQ(dialogs().requests[0].caption, "Insert more rows");
    EXPECT_EQ(dialogs().requests[0].text, "Number of rows:");
    EXPECT_EQ(dialogs().requests[0].value, "1");
    EXPECT_EQ(s().cell(3, 10), "r8");
    EXPECT_EQ(s().cell(3, 11), "r9");
    EXPECT_EQ(s().cell(1, 11), "Red");
    EXPECT_EQ(s().cell(2, 10), "Star");
    EXPECT_EQ(s().cell(3, 12), "8");

    const int last = s().rowCount() - 1;
    s().selectRange(4, last, 4, last);
    answerNext(true, "2");
    form.MenuItemInsertrowsClick();
    EXPECT_EQ(s().cell(3, last + 1), "r" + std::to_string(last - 1));
    EXPECT_EQ(s().cell(3, last), std::to_string(last - 4));
}

TEST_F(UndoEdit, InsertColumnsRefusesACountThatIsNotAWholeNumber) {
    answerNext(true, "x");
    form.MenuItemInsertcolsClick();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[1], "'x' is not a valid whole number");
    EXPECT_EQ(s().colCount(), 30);
    EXPECT_FALSE(form.dirtyflag);

    s().selectRange(6, 3, 6, 3);
    answerNext(true, "2");
    form.MenuItemInsertcolsClick();
    EXPECT_EQ(s().colCount(), 32);
    EXPECT_EQ(s().cell(6, 2), "c3");
    EXPECT_EQ(s().cell(7, 1), "-");
    EXPECT_EQ(s().cell(8, 2), "C");
}

TEST_F(UndoEdit, FindRunsDownColumnsWrapsAndSaysNotFound) {
    s().setCell(4, 3, "x");
    s().setCell(5, 7, "12");
    s().setCell(6, 3, "2");
    EXPECT_TRUE(form.findnext("empty", {}));
    EXPECT_EQ(s().selection().left, 4);
    EXPECT_EQ(s().selection().top, 4);
    EXPECT_TRUE(form.findnext("2", {}));
    EXPECT_EQ(s().selection().left, 5);
    EXPECT_EQ(s().selection().top, 7);
    EXPECT_TRUE(form.findnext("2", {false, true}));
    EXPECT_EQ(s().selection().left, 6);
    // Wraps round to the start.
    EXPECT_TRUE(form.findnext("X", {}));
    EXPECT_EQ(s().selection().left, 4);
    EXPECT_EQ(s().selection().top, 3);
    EXPECT_FALSE(form.findnext("X", {true, false}));
    EXPECT_FALSE(form.findnext("nothing", {}));
    EXPECT_EQ(messages(), QStringList({"Not found", "Not found"}));
}

TEST_F(UndoEdit, FindStartOutsideAShrunkenSheetStartsAgainAtTheData) {
    form.findstartcol = 29;
    form.findstartrow = 101;
    s().setSize(10, 20);
    s().setCell(4, 3, "hit");
    EXPECT_TRUE(form.findnext("hit", {}));
    EXPECT_EQ(s().selection().top, 3);
}

TEST_F(UndoEdit, ReplaceInsideTheSelection) {
    s().setCell(4, 3, "101");
    s().setCell(4, 4, "1");
    s().setCell(5, 3, "101");
    form.undosave(false);
    s().selectRange(4, 3, 4, 4);
    form.replaceall("1", "9", {});
    EXPECT_EQ(s().cell(4, 3), "909");
    EXPECT_EQ(s().cell(4, 4), "9");
    EXPECT_EQ(s().cell(5, 3), "101");
    form.undo();
    EXPECT_EQ(s().cell(4, 3), "101");

    form.replaceall("1", "9", {false, true});
    EXPECT_EQ(s().cell(4, 3), "101");
    EXPECT_EQ(s().cell(4, 4), "9");

    s().selectRange(6, 3, 6, 5);
    form.replaceall("EMPTY", "0", {});
    EXPECT_EQ(s().cell(6, 5), "0");
    form.replaceall("zzz", "0", {});
    EXPECT_EQ(messages(), QStringList({"Not found"}));
}

TEST_F(UndoEdit, SelectAllCoversAttributesToo) {
    form.MenuItemSelallClick();
    const TSelection& sel = s().selection();
    EXPECT_EQ(sel.left, 1);
    EXPECT_EQ(sel.top, 1);
    EXPECT_EQ(sel.right, 29);
    EXPECT_EQ(sel.bottom, 101);
}

TEST_F(UndoEdit, FillReplacePasteRemoveInsertUndoAndRedoExactly) {
    loadTable();
    checkUndoRedo({
        {"Fill a whole column",
         [&] {
             selectCols({7});
             answerNext(true, "0");
             form.MenuItemFillClick();
             EXPECT_EQ(s().cell(7, 2), "Note");  // the name is not data
         }},
        {"Replace in a range", [&] {
             s().selectRange(4, 3, 7, 8);
             form.replaceall(",", ".", {});
         }},
        // Beside the data, outside the area the earlier states used.
        {"Paste beside the data", [&] {
             s().selectRange(10, 3, 10, 3);
             form.pastetext("p\tq\r\nr\ts");
         }},
        {"Type below the data", [&] { type(11, 12, "typed"); }},
        {"Remove two rows", [&] {
             selectRows({4, 6});
             form.MenuItemRemoveClick();
         }},
        {"Rename a row", [&] { type(3, 3, "renamed"); }},
        {"Insert rows", [&] {
             s().selectRange(4, 5, 4, 5);
             answerNext(true, "2");
             form.MenuItemInsertrowsClick();
         }},
        {"Insert columns", [&] {
             s().selectRange(6, 3, 6, 3);
             answerNext(true, "2");
             form.MenuItemInsertcolsClick();
         }},
    });
}

TEST_F(UndoEdit, SelectAllEditsAttributesKeysAndDragsUndoAndRedoExactly) {
    loadTable();
    checkUndoRedo({
        {"Select all, replace commas",
         [&] {
             form.MenuItemSelallClick();
             form.replaceall(",", ".", {});
             // Only data cells are written: names keep their commas.
             EXPECT_EQ(s().cell(3, 3), "Site 1, upper");
             EXPECT_EQ(s().cell(4, 2), "Depth, m");
             EXPECT_EQ(s().cell(4, 3), "3.5");
         }},
        {"Select all, fill",
         [&] {
             form.MenuItemSelallClick();
             answerNext(true, "x");
             form.MenuItemFillClick();
             EXPECT_EQ(s().cell(1, 3), "Black");
             EXPECT_EQ(s().cell(2, 3), "Dot");
             EXPECT_EQ(s().cell(6, 1), "Group");
             EXPECT_EQ(s().cell(29, 101), "x");
         }},
        {"Pick a colour",
         [&] {
             TSheetTableModel* m = form.mainGrid->sheetModel();
             m->setData(m->cellIndex(1, 5), QColor(0, 0, 255), Qt::BackgroundRole);
             EXPECT_EQ(s().cell(1, 5), "Blue");
         }},
        {"Choose a type", [&] { type(4, 1, "Ordinal"); }},
        {"Delete a block", [&] {
             s().selectRange(4, 3, 5, 5);
             form.clearselection();
         }},
        {"Cut a column", [&] {
             selectCols({5});
             form.MenuItemCutClick();
         }},
        {"Drag a row", [&] { EXPECT_TRUE(form.mainGrid->dragRow(4, 7)); }},
        {"Remove a column", [&] {
             selectCols({4});
             form.MenuItemRemoveClick();
         }},
        {"Paste past the last column", [&] {
             s().selectRange(27, 3, 27, 3);
             form.pastetext("1\t2\t3\t4\t5");
             EXPECT_EQ(s().colCount(), 32);
         }},
    });
}

TEST_F(UndoEdit, OnASheetOfMoreThanAThousandRowsEveryCommandIsUndoneExactly) {
    // Beyond a thousand rows no change used to be kept: a grown sheet must
    // keep its whole history, the change that grew it included.
    loadTable();
    checkUndoRedo({
        {"Insert 899 rows", [&] {
             s().selectRange(4, 5, 4, 5);
             answerNext(true, "899");
             form.MenuItemInsertrowsClick();
             ASSERT_EQ(s().rowCount(), 1001);
         }},
        {"Type a value", [&] { type(5, 500, "typed"); }},
        {"Fill a column", [&] {
             selectCols({6});
             answerNext(true, "0");
             form.MenuItemFillClick();
         }},
        {"Replace", [&] {
             form.MenuItemSelallClick();
             form.replaceall(",", ".", {});
         }},
        {"Paste", [&] {
             s().selectRange(8, 3, 8, 3);
             form.pastetext("p\tq");
         }},
        {"Delete", [&] {
             s().selectRange(8, 3, 8, 3);
             form.clearselection();
         }},
        {"Remove four rows", [&] {
             selectRows({3, 4, 700, 1000});
             form.MenuItemRemoveClick();
             ASSERT_EQ(s().rowCount(), 997);
         }},
    });
}

TEST_F(UndoEdit, UndoAfterOpeningALargeFileKeepsTheDocumentAndSaveWritesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("large.dat");
    s().setRowCount(1201);
    for (int r = 102; r < 1201; ++r) {
        s().setCell(1, r, "Black");
        s().setCell(2, r, "Dot");
        s().setCell(3, r, std::to_string(r - 2));
    }
    for (int r = 3; r < 1201; ++r) s().setCell(4, r, std::to_string(r));
    ASSERT_EQ(form.writeStelk(file), 0);
    answerNext(true);  // New on the changed sheet: delete all
    form.MenuNewClick();
    ASSERT_TRUE(form.openfile(file));

    // The edit on the opened document is undone and redone; Undo stops at
    // the document as it was opened.
    type(5, 600, "typed");
    dialogs().clear();
    form.undo();
    EXPECT_EQ(s().cell(5, 600), "");
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
    form.redo();
    EXPECT_EQ(form.windowTitle(), "large.dat");
    EXPECT_EQ(s().rowCount(), 1201);
    EXPECT_EQ(s().cell(5, 600), "typed");

    form.MenuSaveClick();
    form.setTabIndex(1);
    ASSERT_TRUE(form.openfile(file));
    EXPECT_EQ(form.currentSheet().cell(5, 600), "typed");
    EXPECT_EQ(form.currentSheet().cell(4, 1200), "1200");
    EXPECT_EQ(form.currentSheet().rowCount(), 1201);
}

TEST_F(UndoEdit, NewAndOpenStartTheHistoryOfTheirSheetAgain) {
    type(4, 3, "old document");
    answerNext(true);
    form.MenuNewClick();
    const std::string fresh = dump();
    dialogs().clear();
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
    EXPECT_EQ(dump(), fresh);
    EXPECT_EQ(form.windowTitle(), "Untitled");
    EXPECT_FALSE(form.dirtyflag);

    // Undo stays within the document, under its own caption.
    type(4, 3, "new");
    form.undo();
    EXPECT_EQ(dump(), fresh);
    EXPECT_EQ(form.windowTitle(), "Untitled");
    // Undoing and redoing changes the sheet: it is marked again.
    EXPECT_TRUE(form.dirtyflag);

    answerNext(true);  // replace the changed sheet
    ASSERT_TRUE(form.openfile(QString(STELK_TEST_DATA) + "/native_full.dat"));
    const std::string opened = dump();
    type(5, 4, "edit");
    dialogs().clear();
    form.undo();
    EXPECT_EQ(dump(), opened);
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
    EXPECT_EQ(dump(), opened);
    EXPECT_EQ(form.windowTitle(), "native_full.dat");
}

TEST_F(UndoEdit, CopyTakesTheDataCellsUpToTheLastFilledRowAndColumn) {
    s().setCell(4, 3, "1");
    s().setCell(5, 3, "a");
    s().setCell(6, 4, "z");
    s().setCell(4, 8, "6");
    struct Case {
        const char* what;
        std::function<void()> select;
        const char* text;
    };
    const Case cases[] = {
        {"whole column", [&] { selectCols({4}); }, "1\r\n\r\n\r\n\r\n\r\n6"},
        {"whole row", [&] { selectRows({3}); }, "1\ta"},
        {"select all", [&] { form.MenuItemSelallClick(); },
         "1\ta\t\r\n\t\tz\r\n\t\t\r\n\t\t\r\n\t\t\r\n6\t\t"},
        {"range with empty edges", [&] { s().selectRange(5, 2, 9, 40); }, "a\t\r\n\tz"},
        {"empty range", [&] { s().selectRange(10, 10, 12, 12); }, ""},
    };
    for (const Case& c : cases) {
        c.select();
        form.MenuItemCopyClick();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.text) << c.what;
    }

    // Cut takes what Copy takes: the attribute cells stay.
    form.MenuItemSelallClick();
    form.MenuItemCutClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), cases[2].text);
    EXPECT_EQ(s().cell(4, 3), "");
    EXPECT_EQ(s().cell(1, 3), "Black");
    EXPECT_EQ(s().cell(3, 3), "1");
    EXPECT_EQ(s().cell(4, 2), "A");
}

TEST_F(UndoEdit, InsertRefusesCountsPastTheSheetsSizeLimit) {
    const std::string before = dump();
    const std::size_t states = form.undostatelist1.size();
    // The limit follows the machine's memory; held here at 10,000,000
    // cells, which over 30 columns leave room for 333,333 rows.
    TSheet::setMaxCells(10'000'000);
    answerNext(true, "2147483647");
    form.MenuItemInsertrowsClick();
    EXPECT_EQ(messages().last(),
              "Cannot insert 2147483647 rows: the data sheet holds at most 10,000,000 cells (rows times columns), "
              "so at most 333,231 more rows fit.");
    answerNext(true, "1000000");
    form.MenuItemInsertrowsClick();
    EXPECT_TRUE(messages().last().startsWith("Cannot insert 1000000 rows"));
    answerNext(true, "98010");
    form.MenuItemInsertcolsClick();
    EXPECT_EQ(messages().last(),
              "Cannot insert 98010 columns: the data sheet holds at most 10,000,000 cells (rows times columns), "
              "so at most 98,009 more columns fit.");
    TSheet::setMaxCells(0);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(form.dirtyflag);
    EXPECT_EQ(form.undostatelist1.size(), states);
}

// A change whose record would not fit in the memory Undo may use is made
// only when the user agrees, and then nothing before it can be undone; a
// refusal leaves the sheet, its mark and its history as they were.
TEST_F(UndoEdit, AChangeTooLargeForUndoIsMadeOnlyWhenTheUserAgrees) {
    loadTable();
    type(4, 3, "earlier");
    // Room for a few dozen cells: a whole column of 99 rows is too much.
    form.undobudget = 40 * TSheetChanges::cellBytes();
    struct Case {
        const char* name;
        std::function<void()> run;
        QStringList inputs;  // answers to the command's own questions first
    };
    const std::vector<Case> cases = {
        {"Fill a column", [&] {
             selectCols({5});
             form.MenuItemFillClick();
         }, {"7"}},
        {"Paste a block", [&] {
             s().selectRange(4, 3, 4, 3);
             std::string text;
             for (int r = 0; r < 30; ++r) text += "1\t2\t3\r\n";
             form.pastetext(text);
         }, {}},
        {"Replace in every cell", [&] {
             form.MenuItemSelallClick();
             form.replaceall("EMPTY", "0", {});
         }, {}},
        {"Remove columns", [&] {
             selectCols({4, 5});
             form.MenuItemRemoveClick();
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = dump();
        const std::size_t states = form.undostatelist1.size();
        form.dirtyflag = false;
        dialogs().clear();
        for (const QString& v : c.inputs) answerNext(true, v);
        answerNext(false);
        c.run();
        const auto question = static_cast<std::size_t>(c.inputs.size());
        ASSERT_EQ(dialogs().requests.size(), question + 1);
        EXPECT_EQ(dialogs().requests[question].kind, DialogKind::YesNo);
        EXPECT_EQ(dialogs().requests[question].text, "This change cannot be undone. Continue?");
        EXPECT_EQ(dump(), before);
        EXPECT_FALSE(form.dirtyflag);
        EXPECT_EQ(form.undostatelist1.size(), states);

        dialogs().clear();
        for (const QString& v : c.inputs) answerNext(true, v);
        answerNext(true);
        c.run();
        const std::string after = dump();
        EXPECT_NE(after, before);
        EXPECT_TRUE(form.dirtyflag);
        dialogs().clear();
        form.undo();
        EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
        EXPECT_EQ(dump(), after);
        // What comes after is kept again.
        type(4, 4, "later");
        form.undo();
        EXPECT_EQ(dump(), after);
        form.redo();
        EXPECT_EQ(s().cell(4, 4), "later");
    }
    // Cutting a column records only the cells that held something: six
    // fit, and the cut is undone without a question.
    form.MenuNewClick();
    loadTable();
    const std::string before = dump();
    dialogs().clear();
    selectCols({7});
    form.MenuItemCutClick();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(s().cell(7, 5), "");
    form.undo();
    EXPECT_EQ(dump(), before);
}

// When the states of both sheets together outgrow the memory Undo may use,
// the oldest go, the user is told once, and the newest still undo exactly.
TEST_F(UndoEdit, WhenUndoMemoryRunsShortTheOldestChangesGoAndTheUserIsTold) {
    loadTable();
    // 99 data rows: each column filled records 99 cells; three fit.
    form.undobudget = 99 * TSheetChanges::cellBytes() * 7 / 2;
    std::vector<std::string> dumps{dump()};
    for (int col = 8; col <= 12; ++col) {
        selectCols({col});
        answerNext(true, QString::number(col));
        form.MenuItemFillClick();
        dumps.push_back(dump());
    }
    EXPECT_LE(form.undobytes(), form.undobudget);
    EXPECT_EQ(messages().filter("memory limit"),
              QStringList({"Undo has reached its memory limit: the oldest changes can no longer be undone."}));
    dialogs().clear();
    for (int k = 4; k >= 2; --k) {
        form.undo();
        EXPECT_EQ(dump(), dumps[k]) << "Undo to the state after fill " << k;
    }
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
    EXPECT_EQ(dump(), dumps[2]);
    for (int k = 3; k <= 5; ++k) {
        form.redo();
        EXPECT_EQ(dump(), dumps[k]);
    }
}

namespace {

// What a stopped command must leave as it was: the sheet, where its history
// stands, its changed mark and the clipboard.
struct TEditState {
    explicit TEditState(TmainForm& f)
        : sheet(f.currentSheet()),
          states(f.undostatelist1.size()),
          at(f.undopt1),
          changed(f.sheetchanged[0]),
          clipboard(QGuiApplication::clipboard()->text()) {}
    // Where the sheets first differ, or an empty text; quick on many rows.
    static std::string difference(const TSheet& a, const TSheet& b) {
        if (a.rowCount() != b.rowCount() || a.colCount() != b.colCount()) return "size";
        for (int r = 0; r < a.rowCount(); ++r)
            for (int c = 0; c < a.colCount(); ++c)
                if (a.cell(c, r) != b.cell(c, r) || a.color(c, r) != b.color(c, r) || a.picture(c, r) != b.picture(c, r))
                    return "cell " + std::to_string(c) + "," + std::to_string(r) + ": \"" + a.cell(c, r) + "\"";
        return std::string();
    }
    void expectSame(TmainForm& f) const {
        EXPECT_EQ(difference(f.currentSheet(), sheet), "");
        EXPECT_EQ(f.undostatelist1.size(), states);
        EXPECT_EQ(f.undopt1, at);
        EXPECT_EQ(f.sheetchanged[0], changed);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), clipboard);
        EXPECT_FALSE(f.currentSheet().pendingChanges());
    }
    TSheet sheet;
    std::size_t states;
    int at;
    bool changed;
    QString clipboard;
};

}  // namespace

// Stop in the progress window of an Edit command on a large selection,
// asked halfway through its change (or at its one report), leaves the
// sheet, its history, its changed mark and the clipboard as they were,
// without a word; so does Stop in Undo of a large change.
TEST_F(UndoEdit, StoppedEditCommandsLeaveEverythingAsItWas) {
    constexpr int kRows = 60000;
    s().setSize(9, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        s().setCell(3, r, "r" + std::to_string(r - 2));
        for (int c = 4; c <= 7; ++c) s().setCell(c, r, std::to_string((r * 17 + c) % 1013));
    }
    form.resethistory();
    // One change before, for the history to hold.
    s().selectRange(8, 3, 8, 3);
    form.pastetext("first");
    form.sheetchanged[0] = false;
    QGuiApplication::clipboard()->setText("on the clipboard before");
    std::string pasted;
    for (int r = 0; r < kRows; ++r) pasted += "a\tb\tc\r\n";
    const auto all = [&] { s().selectRange(4, 3, 7, kRows + 2); };
    const struct Case {
        const char* what;
        int stopat;
        std::function<void()> run;
    } cases[] = {
        {"Copy", 50, [&] { all(); form.MenuItemCopyClick(); }},
        {"Copy, handing the text to the clipboard", 85, [&] { all(); form.MenuItemCopyClick(); }},
        {"Cut", 70, [&] { all(); form.MenuItemCutClick(); }},
        {"Cut, handing the text to the clipboard", 45, [&] { all(); form.MenuItemCutClick(); }},
        {"Delete", 60, [&] { all(); form.clearselection(); }},
        {"Fill", 50, [&] { all(); answerNext(true, "0"); form.MenuItemFillClick(); }},
        {"Replace", 50, [&] { all(); form.replaceall("1", "9", {}); }},
        {"Paste", 50, [&] { s().selectRange(4, 3, 4, 3); form.pastetext(pasted); }},
        {"Insert rows", 50, [&] { s().selectRange(4, 5, 4, 5); answerNext(true, "100000"); form.MenuItemInsertrowsClick(); }},
        {"Remove rows", 0, [&] { selectRows([] { std::set<int> rows; for (int r = 10; r < 30000; ++r) rows.insert(r); return rows; }()); form.MenuItemRemoveClick(); }},
        {"Find", 50, [&] { form.findnext("not in the sheet", {}); }},
    };
    // What was said beside the questions the commands ask.
    const auto said = [] {
        QStringList out;
        for (const DialogRequest& r : dialogs().requests)
            if (r.kind == DialogKind::Error) out << r.text;
        return out;
    };
    const TEditState before(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs().clear();
        {
            stelk::test::StopWhenShown stop(c.stopat);
            c.run();
            EXPECT_EQ(stop.clicks, 1);
        }
        EXPECT_EQ(said(), QStringList());
        before.expectSame(form);
    }

    // Undo of a large change, stopped halfway, leaves the change in place
    // and Undo still takes it back afterwards.
    all();
    answerNext(true, "0");
    form.MenuItemFillClick();
    const TEditState filled(form);
    {
        stelk::test::StopWhenShown stop(50);
        form.undo();
        EXPECT_EQ(stop.clicks, 1);
    }
    filled.expectSame(form);
    form.undo();
    EXPECT_EQ(TEditState::difference(s(), before.sheet), "");
    EXPECT_EQ(said(), QStringList());
}
