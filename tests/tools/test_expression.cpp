// The expression evaluator window driven as a user does: execute, type a
// formula, Compute; the per-cell variables, the write-back into the sheet
// noted at execute, the messages, and the history.
#include <QLineEdit>
#include <QListWidget>

#include "app/openform.h"
#include "tools/expressionUnit.h"
#include "support/workstop.h"
#include "tools/toolfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ToolTest;

namespace {

class Expression : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        window = new TexpressionForm(form.get());
    }
    // Computes the formula on the current selection of the noted sheet.
    void compute(const QString& formula) {
        window->Edit1->setText(formula);
        window->computeButtonClick();
    }
    std::vector<std::string> texts(int col, int first, int last) {
        std::vector<std::string> out;
        for (int r = first; r <= last; ++r) out.push_back(cell(col, r));
        return out;
    }
    TexpressionForm* window = nullptr;
};

using V = std::vector<std::string>;

TEST_F(Expression, EveryKnownCellGetsItsValueAndEmptyCellsStay) {
    column(4, 3, {"1", "", "3"});
    select(4, 3, 4, 5);
    settle();
    window->execute();
    const std::string before = dump();
    compute("x*2");
    EXPECT_EQ(texts(4, 3, 5), (V{"2", "", "6"}));
    EXPECT_TRUE(messages().isEmpty());
    form->undo();
    EXPECT_EQ(dump(), before);
}

TEST_F(Expression, TheColumnStatisticsAndPositions) {
    const std::vector<std::pair<const char*, V>> cases = {
        {"mean", {"2.5", "2.5", "2.5", "2.5"}},  {"median", {"2.5", "2.5", "2.5", "2.5"}},
        {"min", {"1", "1", "1", "1"}},           {"max", {"4", "4", "4", "4"}},
        {"n", {"4", "4", "4", "4"}},             {"sum", {"10", "10", "10", "10"}},
        {"integral", {"4", "5", "8", "10"}},     {"i", {"1", "2", "3", "4"}},
        {"u", {"0", "4", "1", "3"}},             {"d", {"1", "3", "2", "0"}},
        {"j", {"1", "1", "1", "1"}},
        // quantile(c(4, 1, 3, 2), c(0.25, 0.75), type = 6): 1.25 and 3.75;
        // sd(c(4, 1, 3, 2)) = 1.2909944487358056
        {"iqr", {"2.5", "2.5", "2.5", "2.5"}},   {"stdev", V(4, "1.29099444873581")},
    };
    for (const auto& [formula, want] : cases) {
        SetUp();
        column(4, 3, {"4", "1", "3", "2"});
        select(4, 3, 4, 6);
        window->execute();
        compute(formula);
        EXPECT_EQ(texts(4, 3, 6), want) << formula;
    }

    // The neighbours to the left and right are the columns of the selection;
    // u and d come from the values before Compute.
    SetUp();
    column(4, 3, {"1", "2", "3"});
    column(5, 3, {"10", "20", "30"});
    select(4, 3, 5, 5);
    window->execute();
    compute("l*100+r+u");
    EXPECT_EQ(texts(4, 3, 5), (V{"10", "21", "32"}));
    EXPECT_EQ(texts(5, 3, 5), (V{"100", "210", "320"}));
}

// l and r are the cells beside, in the same sheet row. They were taken at
// the same place of each column's own entries, which start at its first
// filled cell: beside a column starting one row lower they read another
// row, and a known value got "?" where its row's neighbour was known.
TEST_F(Expression, NeighboursBesideAreInTheSameRow) {
    column(4, 3, {"1", "2", "3", "4"});
    column(5, 3, {"", "20", "?", "40"});
    select(4, 3, 5, 6);
    window->execute();
    compute("x+l+r");
    // Beside the empty first cell of the right column r is 0 (that column's
    // filled cells start lower); beside its "?" the result is missing.
    EXPECT_EQ(texts(4, 3, 6), (V{"1", "22", "?", "44"}));
    EXPECT_EQ(texts(5, 3, 6), (V{"", "22", "?", "44"}));

    // Rows picked one by one: the neighbour is in the same picked row.
    SetUp();
    column(4, 3, {"1", "x", "3", "y", "5"});
    column(5, 3, {"", "keep", "30", "keep", "50"});
    pickRows({3, 5, 7});
    window->execute();
    compute("x+r");
    EXPECT_EQ(texts(4, 3, 7), (V{"1", "x", "33", "y", "55"}));
    EXPECT_EQ(texts(5, 3, 7), (V{"", "keep", "30", "keep", "50"}));
}

// A formula that reads a missing neighbour has no value at that cell, and
// the cell gets "?": the differences down a column with a gap are not
// defined below the gap. Where every value it reads is known, the cell gets
// its result.
TEST_F(Expression, AMissingNeighbourGivesAMissingResultOnlyWhereItIsRead) {
    const std::vector<std::pair<const char*, V>> cases = {
        {"x-u", {"1", "", "?", "3", "?"}},
        {"x-d", {"?", "", "-3", "?", "9"}},
        {"x*2", {"2", "", "8", "14", "18"}},
    };
    for (const auto& [formula, want] : cases) {
        SetUp();
        column(4, 3, {"1", "", "4", "7", "?", "9"});
        select(4, 3, 4, 8);
        window->execute();
        compute(formula);
        V got = texts(4, 3, 8);
        got.erase(got.begin() + 4);  // the "?" cell, never computed
        EXPECT_EQ(got, want) << formula;
        EXPECT_EQ(cell(4, 7), "?") << formula;
    }
}

TEST_F(Expression, MathErrorsAreMarkedAndWarnedAboutOnce) {
    column(4, 3, {"2", "0", "4", "0"});
    column(5, 3, {"0", "5"});
    select(4, 3, 5, 6);
    window->execute();
    compute("1/x");
    EXPECT_EQ(texts(4, 3, 6), (V{"0.5", "Error", "0.25", "Error"}));
    EXPECT_EQ(texts(5, 3, 4), (V{"Error", "0.2"}));
    EXPECT_EQ(messages(), QStringList{"There were math errors, cells marked with \"Error\""});
    EXPECT_TRUE(form->sheetchanged[0]);
}

// A mistake in the formula is reported once, with its reason, and nothing
// is written. A number that could not be read said only " - aborting", and
// then marked every cell "Error".
TEST_F(Expression, AMistakeInTheFormulaChangesNothingAndIsShownOnceWithItsReason) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"x*", "Expected expression - aborting"},
        {"x+2E", "Can not read the number \"2E\" - aborting"},
        {"x*1.5e+", "Can not read the number \"1.5e+\" - aborting"},
        {"2E-*x", "Can not read the number \"2E-\" - aborting"},
    };
    for (const auto& [formula, message] : cases) {
        SetUp();
        column(4, 3, {"1", "2", "3"});
        select(4, 3, 4, 5);
        settle();
        window->execute();
        compute("x+1");
        const std::string after = dump();
        const std::vector<int> hist = history();
        dialogs().clear();
        compute(formula);
        EXPECT_EQ(messages(), QStringList{message});
        EXPECT_EQ(dump(), after) << formula;
        EXPECT_EQ(history(), hist) << formula;
        EXPECT_EQ(window->history, QStringList{"x+1"}) << formula;
    }
}

TEST_F(Expression, TheHistoryWalksWithTheArrowKeys) {
    column(4, 3, {"1"});
    select(4, 3, 4, 3);
    window->execute();
    compute("x+1");
    compute("x*3");
    window->Edit1KeyDown(Qt::Key_Up);
    EXPECT_EQ(window->Edit1->text(), "x+1");
    window->Edit1KeyDown(Qt::Key_Up);
    EXPECT_EQ(window->Edit1->text(), "x+1");
    window->Edit1KeyDown(Qt::Key_Down);
    EXPECT_EQ(window->Edit1->text(), "x*3");
    window->Edit1KeyDown(Qt::Key_Down);
    EXPECT_EQ(window->Edit1->text(), "");

    // Clicked names go in at the caret, and the caret moves to the end.
    window->Edit1->setText("+2");
    window->Edit1->setCursorPosition(0);
    window->valListBoxItemClick(window->valListBox->item(8));  // "mean (of current column)"
    EXPECT_EQ(window->Edit1->text(), "mean+2");
    window->funListBoxItemClick(window->funListBox->item(0));
    window->opsListBoxItemClick(window->opsListBox->item(5));
    window->valListBoxItemClick(window->valListBox->item(18));
    window->colListBoxItemClick(window->colListBox->item(0));
    EXPECT_EQ(window->Edit1->text(), "mean+2abs ()modpi%A");
    EXPECT_EQ(window->Edit1->cursorPosition(), window->Edit1->text().size());
}

TEST_F(Expression, ColumnReferencesReadTheRowOfTheirCell) {
    name(4, "Depth");
    column(4, 3, {"100", "200", "", "400"});
    column(5, 5, {"1", "2"});
    // The selection starts in sheet row 5, where i is 1: %depth reads rows
    // 5 and 6, the rows of the cells computed (it read rows 3 and 4, the
    // first data rows of the sheet).
    select(5, 5, 5, 6);
    window->execute();
    compute("x+%depth");
    EXPECT_EQ(texts(5, 5, 6), (V{"?", "402"}));
    // A column whose first selected cell is empty: its entries start one
    // row lower, and the reference still reads the cell's own row.
    column(6, 3, {"", "7", "8"});
    select(6, 3, 6, 5);
    compute("x*%depth");
    EXPECT_EQ(texts(6, 3, 5), (V{"", "1400", "?"}));

    // Cells rewritten earlier in the same run are read with their new
    // values.
    SetUp();
    name(4, "A");
    column(4, 3, {"1", "2"});
    column(5, 3, {"10", "20", "30"});
    select(4, 3, 5, 5);
    window->execute();
    compute("x+%A");
    EXPECT_EQ(texts(4, 3, 4), (V{"2", "4"}));
    EXPECT_EQ(texts(5, 3, 5), (V{"12", "24", "?"}));

    // A referenced text reads as missing, without stopping the run.
    name(6, "C");
    column(6, 3, {"text", "5"});
    select(5, 3, 5, 4);
    compute("x+%C");
    EXPECT_EQ(texts(5, 3, 4), (V{"?", "29"}));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Expression, ItWritesIntoTheSheetNotedAtExecute) {
    column(4, 3, {"1", "2"});
    select(4, 3, 4, 4);
    settle();
    const std::string before = dump(1);
    window->execute();
    EXPECT_EQ(window->colListBox->item(0)->text(), "%A");
    EXPECT_EQ(window->colListBox->count(), sheet().colCount() - 4);
    // Sheet 2 is shown, longer than sheet 1, with a selection of its own
    // below sheet 1's last row. Compute reads and writes sheet 1, whose
    // columns the window lists: values computed from sheet 2's cells must
    // never land in sheet 1's cells.
    showSheet(2);
    sheet(2).setRowCount(400);
    sheet(2).setCell(4, 300, "5");
    sheet(2).setCell(4, 301, "6");
    sheet(2).selectRange(4, 300, 4, 301);
    const std::string sheet2 = dump(2);
    compute("x*10");
    EXPECT_EQ(cell(4, 3, 1), "10");
    EXPECT_EQ(cell(4, 4, 1), "20");
    EXPECT_EQ(dump(2), sheet2);
    EXPECT_EQ(form->sheetchanged, (std::array<bool, 2>{true, false}));
    showSheet(1);
    form->undo();
    EXPECT_EQ(dump(1), before);
}

TEST_F(Expression, TextColumnsAreLeftAlone) {
    type(5, "String");
    column(4, 3, {"1", "2"});
    column(5, 3, {"a", "b"});
    select(4, 3, 5, 4);
    window->execute();
    compute("x+l+r");
    EXPECT_EQ(texts(4, 3, 4), (V{"1", "2"}));
    EXPECT_EQ(texts(5, 3, 4), (V{"a", "b"}));
}

TEST_F(Expression, CloseOnlyHidesTheWindow) {
    column(4, 3, {"1"});
    select(4, 3, 4, 3);
    window->execute();
    compute("x+1");
    window->closeButtonClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(findform<TexpressionForm>(), window);
    window->execute();
    EXPECT_EQ(window->history, QStringList{"x+1"});
}

}  // namespace

// On a large selection the evaluation shows how far it is, and Stop, while
// the cells are evaluated or while they are written, leaves the sheet and
// its history as they were.
TEST_F(Expression, StopLeavesTheSheetAsItWas) {
    constexpr int kRows = 40000;
    sheet().setRowCount(kRows + 3);
    for (int r = 3; r < kRows + 3; ++r)
        for (int c = 4; c <= 6; ++c) sheet().setCell(c, r, std::to_string(r % 97 + c));
    select(4, 3, 6, kRows + 2);
    settle();
    window->execute();
    const std::string before = dump();
    const std::vector<int> hist = history();
    for (const int stopat : {20, 70}) {
        SCOPED_TRACE(stopat);
        stelk::test::StopWhenShown stop(stopat);
        compute("x*2+1");
        EXPECT_EQ(stop.clicks, 1);
        EXPECT_TRUE(dump() == before);
        EXPECT_EQ(history(), hist);
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    compute("x*2+1");
    EXPECT_EQ(cell(6, kRows + 2), std::to_string(2 * ((kRows + 2) % 97 + 6) + 1));
}
