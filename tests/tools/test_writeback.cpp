// The write-back unit on its own: a change goes to the sheet it names and
// is undone there, a refused change leaves both sheets and their histories
// as they were, and the layout steps keep their order among the cells.
#include <cmath>
#include <limits>

#include "tools/toolfixture.h"
#include "tools/writeback.h"

using namespace stelk;
using stelk::test::ToolTest;
using stelk::test::dialogs;

namespace {

class WriteBack : public ToolTest {};

TEST_F(WriteBack, AChangeToAnotherSheetIsRecordedAndUndoneThere) {
    column(4, 3, {"1", "2"});
    sheet(2).setCell(4, 3, "two");
    showSheet(2);
    settle();
    showSheet(1);
    settle();
    const std::string sheet1 = dump(1), sheet2 = dump(2);

    // A tool that took its data from sheet 1 writes while sheet 2 is shown.
    showSheet(2);
    TSheetChange change(1);
    change.setnumber(4, 3, 10);
    change.setnumber(4, 4, 1.0 / 3);
    ASSERT_TRUE(applychange(*form, change, true));
    EXPECT_EQ(cell(4, 3, 1), "10");
    EXPECT_EQ(cell(4, 4, 1), "0.333333333333333");
    EXPECT_EQ(dump(2), sheet2);
    EXPECT_EQ(form->sheetchanged, (std::array<bool, 2>{true, false}));
    EXPECT_TRUE(form->doundo);

    // Undo on sheet 2 has nothing of it; on sheet 1 it takes it back.
    dialogs().clear();
    form->undo();
    EXPECT_EQ(messages(), QStringList{"Cannot undo"});
    EXPECT_EQ(dump(2), sheet2);
    showSheet(1);
    form->undo();
    EXPECT_EQ(dump(1), sheet1);
    form->redo();
    EXPECT_EQ(cell(4, 4, 1), "0.333333333333333");
}

TEST_F(WriteBack, ARefusedChangeWritesNothing) {
    column(4, 3, {"1", "2"});
    settle();
    struct Case {
        const char* what;
        std::function<void(TSheetChange&)> build;
    };
    const std::vector<Case> cases = {
        {"a result that is not a number",
         [](TSheetChange& c) {
             c.setnumber(4, 3, 5);
             c.setnumber(4, 4, std::numeric_limits<double>::quiet_NaN());
         }},
        {"an infinite result",
         [](TSheetChange& c) {
             c.setnumber(4, 3, 5);
             c.setnumber(4, 4, std::numeric_limits<double>::infinity());
         }},
        {"a cell past the sheet",
         [](TSheetChange& c) {
             c.settext(4, 3, "x");
             c.settext(30, 3, "y");
         }},
        {"a cell past a shrunk sheet",
         [](TSheetChange& c) {
             c.setsize(10, 10);
             c.settext(4, 12, "x");
         }},
        {"a sheet beyond its size limit",
         [](TSheetChange& c) {
             c.settext(4, 3, "x");
             c.setsize(100000, 1000);
         }},
    };
    // The limit follows the machine's memory; held here at 10,000,000 cells.
    TSheet::setMaxCells(10'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSheetChange change(1);
        c.build(change);
        const std::string before = dump();
        const std::vector<int> hist = history();
        dialogs().clear();
        EXPECT_FALSE(applychange(*form, change, true));
        EXPECT_EQ(messages().size(), 1);
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(history(), hist);
        EXPECT_FALSE(form->sheetchanged[0]);
        EXPECT_TRUE(form->doundo);
    }
    TSheet::setMaxCells(0);
}

TEST_F(WriteBack, StepsAndCellsKeepTheirOrder) {
    column(4, 3, {"a", "b", "c", "d", "e", "f"});
    column(5, 3, {"1", "2", "3", "4", "5", "6"});
    column(6, 3, {"x", "x", "x", "x", "x", "x"});
    settle();
    const int rows = sheet().rowCount();
    TSheetChange change(1);
    // Written before the removal, so it moves up with its row.
    change.settext(5, 8, "six");
    change.deleterows({7, 4, 5});
    change.deletecols({6});
    // Written after it, into the rows as they are then.
    change.settext(4, 3, "A");
    ASSERT_TRUE(applychange(*form, change, false));
    EXPECT_EQ(sheet().rowCount(), rows - 3);
    std::vector<std::string> col4, col5;
    for (int r = 3; r <= 5; ++r) {
        col4.push_back(cell(4, r));
        col5.push_back(cell(5, r));
    }
    EXPECT_EQ(col4, (std::vector<std::string>{"A", "d", "f"}));
    EXPECT_EQ(col5, (std::vector<std::string>{"1", "4", "six"}));
    EXPECT_EQ(cell(6, 3), "");
    // Row names travel with their rows.
    EXPECT_EQ(cell(3, 5), "6");
    form->undo();
    EXPECT_EQ(sheet().rowCount(), rows);
    EXPECT_EQ(cell(4, 4), "b");
}

TEST_F(WriteBack, ALargeBatchEndsAsWrittenInItsOwnOrder) {
    // Large enough to be written row by row: two columns over 3,000 rows,
    // gathered column by column, where later writes to a cell must still
    // win and a type must still bring its picture.
    sheet().setRowCount(3003);
    settle();
    TSheetChange change(1);
    change.settype(5, "Group");
    change.settext(5, 1, "Ordinal");
    for (int col : {4, 5})
        for (int r = 3; r < 3003; ++r) change.setnumber(col, r, r * 10 + col);
    for (int r = 3; r < 3003; r += 1000) change.settext(4, r, "later");
    change.setrowcolor(3000, 0xFFFF0000u);
    change.setfill(1, 3000, 0xFF00FF00u);
    ASSERT_TRUE(applychange(*form, change, true));
    EXPECT_EQ(cell(4, 3), "later");
    EXPECT_EQ(cell(4, 4), "44");
    EXPECT_EQ(cell(4, 1003), "later");
    EXPECT_EQ(cell(5, 3002), "30025");
    EXPECT_EQ(cell(5, 1), "Ordinal");
    EXPECT_EQ(sheet().picture(5, 0), "g_blue.png");
    EXPECT_EQ(cell(1, 3000), "Red");
    EXPECT_EQ(sheet().color(1, 3000), 0xFF00FF00u);
}

TEST_F(WriteBack, ColumnEntriesMapToTheRowsTheyWereReadFrom) {
    column(4, 3, {"1", "9", "", "9", "3"});
    column(5, 3, {"", "9", "4", "9", "5"});
    pickRows({3, 5, 7});
    TcolumnsP cols;
    ASSERT_TRUE(form->getcolumns(cols));
    ASSERT_EQ(cols->numcolumns, 2);
    EXPECT_EQ(columnrows(*cols, *cols->columnlist[0]), (std::vector<int>{0, 3, 5, 7}));
    EXPECT_EQ(columnrows(*cols, *cols->columnlist[1]), (std::vector<int>{0, 5, 7}));
    EXPECT_EQ(columnblockstart(*cols, *cols->columnlist[1]), 2);
}

}  // namespace
