#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

class UndoEdit : public ::testing::Test {
protected:
    void SetUp() override { dialogs().clear(); }
    TmainForm form;
    TSheet& s() { return form.currentSheet(); }
    // A user typing into a cell: the text, then its single-cell state.
    void type(int c, int r, const std::string& text) {
        s().setCell(c, r, text);
        form.undosavecell(c, r);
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

TEST_F(UndoEdit, TenSnapshotsAtMostSoNineUndosAfterTenInserts) {
    for (int i = 0; i < 10; ++i) {
        answerNext(true, "1");
        form.MenuItemInsertrowsClick();
    }
    EXPECT_EQ(form.undostatelist1.size(), 10u);
    EXPECT_EQ(s().rowCount(), 112);
    dialogs().clear();
    for (int i = 0; i < 9; ++i) form.undo();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(s().rowCount(), 103);
    form.undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
}

TEST_F(UndoEdit, RemovedRowsComeBackWithTheirAttributes) {
    s().setCell(4, 5, "x");
    s().setCell(1, 5, "Red");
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

    // In range mode nothing goes, but the command still counts as a change.
    form.dirtyflag = false;
    s().selectRange(4, 3, 5, 4);
    const auto before = form.undostatelist1.size();
    form.MenuItemRemoveClick();
    EXPECT_EQ(s().colCount(), 28);
    EXPECT_TRUE(form.dirtyflag);
    EXPECT_EQ(form.undostatelist1.size(), before + 1);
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
    EXPECT_EQ(s().cell(30, 2), "30");
    EXPECT_EQ(s().cell(31, 2), "31");
    EXPECT_EQ(s().cell(3, 3), "1");
    EXPECT_TRUE(form.dirtyflag);
    EXPECT_FALSE(form.pasting);
    form.undo();
    EXPECT_EQ(s().colCount(), 30);
    EXPECT_EQ(s().cell(4, 3), "");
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
