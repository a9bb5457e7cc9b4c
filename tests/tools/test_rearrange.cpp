// The Rearrange commands through their menu handlers: sorting, transposing,
// the two folds, stacking groups and the two table commands, each one undo
// step of the whole sheet, and their refusals and unusable answers.
#include <QCheckBox>

#include "support/workstop.h"
#include "tools/toolfixture.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::ToolTest;

namespace {

class Rearrange : public ToolTest {
public:
    std::vector<std::string> columnTexts(int col, int first, int last) {
        std::vector<std::string> out;
        for (int r = first; r <= last; ++r) out.push_back(cell(col, r));
        return out;
    }
    std::vector<std::string> rowTexts(int row, int first, int last) {
        std::vector<std::string> out;
        for (int c = first; c <= last; ++c) out.push_back(cell(c, row));
        return out;
    }
    // One Undo gives back the sheet before, Redo the sheet after.
    void expectOneUndoStep(const std::string& before) {
        const std::string after = dump();
        form->undo();
        EXPECT_EQ(dump(), before);
        form->redo();
        EXPECT_EQ(dump(), after);
    }
};

TEST_F(Rearrange, SortOrdersRowsByTheKeyRule) {
    using V = std::vector<std::string>;
    struct Case {
        V keys;
        bool ascending;
        V want;
    };
    const std::vector<Case> cases = {
        {{"10", "9", "100"}, true, {"9", "10", "100"}},
        // Texts by character codes, case-sensitive.
        {{"b", "B", "Z"}, true, {"B", "Z", "b"}},
        {{"b", "B", "a"}, true, {"B", "a", "b"}},
        // A label column of single letters sorts as letters: the letters
        // that sequences read as nucleotide codes are no numbers here.
        {{"D", "C", "B", "A", "E"}, true, {"A", "B", "C", "D", "E"}},
        {{"G", "t", "A", "U", "c"}, false, {"t", "c", "U", "G", "A"}},
        {{"T", "2", "A"}, true, {"2", "A", "T"}},
        {{"2", "", "1"}, false, {"2", "1", ""}},
        {{"2", "", "1"}, true, {"1", "2", ""}},
        {{"1,5", "1.25", "-3"}, true, {"-3", "1.25", "1,5"}},
    };
    for (const Case& c : cases) {
        SetUp();
        const int n = static_cast<int>(c.keys.size());
        // Every data row takes part in a sort: only the keyed rows, so
        // that the names of further rows do not mix in.
        sheet().setRowCount(3 + n);
        column(4, 3, c.keys);
        // The row with the empty key holds data elsewhere; it moves whole.
        std::vector<std::string> labels;
        for (int i = 1; i <= n; ++i) labels.push_back("r" + std::to_string(i));
        column(5, 3, labels);
        select(4, 3, 4, 2 + n);
        settle();
        const std::string before = dump();
        c.ascending ? form->sortascMenuItemClick() : form->MenuItemSortdescClick();
        EXPECT_EQ(columnTexts(4, 3, 2 + n), c.want);
        for (int r = 3; r < 3 + n; ++r) {
            const int from = static_cast<int>(std::find(c.keys.begin(), c.keys.end(), cell(4, r)) - c.keys.begin());
            EXPECT_EQ(cell(5, r), "r" + std::to_string(from + 1));
            EXPECT_EQ(cell(3, r), std::to_string(from + 1));
        }
        EXPECT_EQ(cell(4, 2), "A");
        expectOneUndoStep(before);
    }
}

TEST_F(Rearrange, EqualKeysKeepTheirOrderAndRowNamesCanBeTheKey) {
    column(4, 3, {"2", "1", "2", "1"});
    column(5, 3, {"a", "b", "c", "d"});
    select(4, 3, 5, 6);
    form->sortascMenuItemClick();
    EXPECT_EQ(columnTexts(5, 3, 6), (std::vector<std::string>{"b", "d", "a", "c"}));

    // With the row attributes shown and the name column selected, the
    // names are the key; hidden, the leftmost data column is.
    SetUp();
    // Every data row takes part in a sort: three rows only, so that the
    // row names 4, 5, ... of further rows do not mix in.
    sheet().setRowCount(6);
    column(4, 3, {"1", "2", "3"});
    for (int r = 3; r <= 5; ++r) sheet().setCell(3, r, std::string(1, static_cast<char>('z' - r)));
    form->rowAttribCheck->setChecked(true);
    select(1, 3, 4, 5);
    form->sortascMenuItemClick();
    EXPECT_EQ(columnTexts(4, 3, 5), (std::vector<std::string>{"3", "2", "1"}));
    form->rowAttribCheck->setChecked(false);
    form->sortascMenuItemClick();
    EXPECT_EQ(columnTexts(4, 3, 5), (std::vector<std::string>{"1", "2", "3"}));

    // The name column alone, with no data cell selected, is still a key.
    form->rowAttribCheck->setChecked(true);
    select(3, 3, 3, 5);
    form->MenuItemSortdescClick();
    EXPECT_EQ(columnTexts(3, 3, 5), (std::vector<std::string>{"w", "v", "u"}));
    EXPECT_TRUE(messages().isEmpty());

    form->rowAttribCheck->setChecked(false);
    settle();
    expectRefused([&] { form->sortascMenuItemClick(); }, "No sort columns selected");
}

TEST_F(Rearrange, TransposeIsTheTransposedTable) {
    // t(matrix(c(1, 2, 3, 4, 5, 6), 2, byrow = TRUE)) is 1 4 / 2 5 / 3 6.
    column(4, 3, {"1", "4"});
    column(5, 3, {"2", "5"});
    column(6, 3, {"3", "6"});
    name(4, "x");
    name(5, "y");
    name(6, "z");
    sheet().setCell(3, 3, "p");
    sheet().setCell(3, 4, "q");
    type(5, "Group");
    sheet().setCell(1, 4, "Red");
    settle();
    const std::string before = dump();
    form->MenuItemTransposeClick();
    EXPECT_EQ(sheet().rowCount(), 7);
    EXPECT_EQ(sheet().colCount(), 7);
    EXPECT_EQ(rowTexts(3, 4, 5), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(rowTexts(4, 4, 5), (std::vector<std::string>{"2", "5"}));
    EXPECT_EQ(rowTexts(5, 4, 5), (std::vector<std::string>{"3", "6"}));
    EXPECT_EQ(columnTexts(3, 3, 6), (std::vector<std::string>{"x", "y", "z", "4"}));
    EXPECT_EQ(rowTexts(2, 4, 5), (std::vector<std::string>{"p", "q"}));
    for (int c = 4; c <= 6; ++c) {
        EXPECT_EQ(cell(c, 1), "-");
        EXPECT_EQ(sheet().picture(c, 0), "");
    }
    for (int r = 3; r <= 6; ++r) {
        EXPECT_EQ(cell(1, r), "Black");
        EXPECT_EQ(cell(2, r), "Dot");
        EXPECT_EQ(cell(6, r), "");
    }
    expectOneUndoStep(before);

    // Twice gives the data and names back, as plain columns.
    form->MenuItemTransposeClick();
    EXPECT_EQ(rowTexts(3, 4, 6), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(rowTexts(4, 4, 6), (std::vector<std::string>{"4", "5", "6"}));
    EXPECT_EQ(rowTexts(2, 4, 6), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(columnTexts(3, 3, 4), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(cell(5, 1), "-");
    EXPECT_EQ(cell(1, 4), "Black");

    // A sheet without data stays as it is, silently.
    SetUp();
    settle();
    const std::string empty = dump();
    const std::vector<int> hist = history();
    form->MenuItemTransposeClick();
    EXPECT_EQ(dump(), empty);
    EXPECT_EQ(history(), hist);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Rearrange, GroupedColumnsAndRowsFoldIntoOneRowPerGroup) {
    // 3 data rows by 4 data columns, values "rc".
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) sheet().setCell(3 + c, 2 + r, std::to_string(10 * r + c));
    settle();
    const std::string before = dump();
    answerNext(true, "2");
    form->MenuItemGroupcolMultiClick();
    EXPECT_EQ(dialogs().requests.at(0).caption, "Enter number of columns per group");
    EXPECT_EQ(dialogs().requests.at(0).text, "Cols/group:");
    EXPECT_EQ(rowTexts(3, 4, 9), (std::vector<std::string>{"11", "12", "21", "22", "31", "32"}));
    EXPECT_EQ(rowTexts(4, 4, 9), (std::vector<std::string>{"13", "14", "23", "24", "33", "34"}));
    EXPECT_EQ(rowTexts(5, 4, 9), std::vector<std::string>(6, ""));
    expectOneUndoStep(before);

    form->undo();
    answerNext(true, "3");
    form->MenuItemGroupcolMultiClick();
    EXPECT_EQ(rowTexts(3, 4, 13),
              (std::vector<std::string>{"11", "12", "13", "21", "22", "23", "31", "32", "33", ""}));
    EXPECT_EQ(rowTexts(4, 4, 7), std::vector<std::string>(4, ""));

    // Unusable answers, a cancelled dialog and a group wider than the data
    // change nothing, silently.
    form->undo();
    for (const char* answer : {"0", "-2", "x", "", "5"}) {
        for (auto handler : {&TmainForm::MenuItemGroupcolMultiClick, &TmainForm::MenuItemGrouprowMultivarClick}) {
            dialogs().clear();
            answerNext(true, answer);
            (form.get()->*handler)();
            EXPECT_EQ(dump(), before) << answer;
            EXPECT_EQ(dialogs().requests.size(), 1u);
        }
    }
    answerNext(false, "2");
    form->MenuItemGrouprowMultivarClick();
    EXPECT_EQ(dump(), before);

    // 4 data rows by 2 data columns, two rows per group.
    SetUp();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 2; ++c) sheet().setCell(3 + c, 2 + r, std::to_string(10 * r + c));
    answerNext(true, "2");
    form->MenuItemGrouprowMultivarClick();
    EXPECT_EQ(dialogs().requests.at(0).caption, "Enter number of rows per group");
    EXPECT_EQ(rowTexts(3, 4, 7), (std::vector<std::string>{"11", "12", "21", "22"}));
    EXPECT_EQ(rowTexts(4, 4, 7), (std::vector<std::string>{"31", "32", "41", "42"}));
    EXPECT_EQ(rowTexts(5, 4, 7), std::vector<std::string>(4, ""));
    EXPECT_EQ(cell(3, 6), "4");
}

TEST_F(Rearrange, FoldsNameTheColumnsTheyAddByTheirDataNumber) {
    // 10 data rows by 6 data columns folded three columns to a group make
    // rows of 30 values: the sheet's 26 columns grow by four, the data
    // columns 27 to 30, named so.
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 6; ++c) sheet().setCell(3 + c, 2 + r, std::to_string(100 * r + c));
    settle();
    answerNext(true, "3");
    form->MenuItemGroupcolMultiClick();
    ASSERT_EQ(sheet().colCount(), 34);
    EXPECT_EQ(rowTexts(2, 29, 33), (std::vector<std::string>{"Z", "27", "28", "29", "30"}));
    EXPECT_EQ(cell(33, 3), "1003");
    EXPECT_EQ(cell(33, 4), "1006");
    // Grouped rows: 2 data rows of 26 columns side by side make 52.
    SetUp();
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 26; ++c) sheet().setCell(3 + c, 2 + r, std::to_string(100 * r + c));
    settle();
    answerNext(true, "2");
    form->MenuItemGrouprowMultivarClick();
    ASSERT_EQ(sheet().colCount(), 56);
    EXPECT_EQ(rowTexts(2, 29, 31), (std::vector<std::string>{"Z", "27", "28"}));
    EXPECT_EQ(cell(55, 2), "52");
    EXPECT_EQ(cell(55, 3), "226");
}

TEST_F(Rearrange, StackGroupedRowsIntoColumns) {
    type(4, "Group");
    name(5, "x");
    column(4, 3, {"A", "B", "A"});
    column(5, 3, {"1.5", "2", "3"});
    select(4, 3, 5, 5);
    settle();
    const std::string before = dump();
    form->MenuItemStackGroupsClick();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(columnTexts(4, 3, 5), (std::vector<std::string>{"1.5", "3", ""}));
    EXPECT_EQ(columnTexts(5, 3, 5), (std::vector<std::string>{"2", "", ""}));
    EXPECT_EQ(cell(4, 2), "x");
    EXPECT_EQ(cell(5, 2), "x");
    EXPECT_EQ(cell(4, 1), "-");
    EXPECT_EQ(sheet().picture(4, 0), "");
    expectOneUndoStep(before);

    // Without a group column, or with a row outside every group, the
    // destination is undefined: refused before anything changes.
    SetUp();
    column(5, 3, {"1", "2"});
    select(5, 3, 5, 4);
    settle();
    expectRefused([&] { form->MenuItemStackGroupsClick(); }, "A Group column must be selected");
    for (const char* unknown : {"?", ""}) {
        SetUp();
        type(4, "Group");
        column(4, 3, {"A", unknown, "B"});
        column(5, 3, {"1", "2", "3"});
        select(4, 3, 5, 5);
        settle();
        expectRefused([&] { form->MenuItemStackGroupsClick(); }, "Group column can not contain unknown values");
    }
}

// The old data cells that the stacked blocks do not cover are emptied, a
// cell whose value is missing included, and those they cover hold the new
// values alone: worked out by hand for groups A (rows 1, 3, 4) and B
// (row 2) of x and y.
TEST_F(Rearrange, StackingEmptiesEveryOldCellItDoesNotWrite) {
    type(4, "Group");
    name(5, "x");
    name(6, "y");
    column(4, 3, {"A", "B", "A", "A"});
    column(5, 3, {"1", "2", "", "4"});
    column(6, 3, {"5", "6", "7", "8"});
    select(4, 3, 6, 6);
    settle();
    const std::string before = dump();
    form->MenuItemStackGroupsClick();
    EXPECT_TRUE(messages().isEmpty());
    const std::vector<std::vector<std::string>> expected = {
        {"1", "5", "2", "6"},
        {"", "7", "", ""},
        {"4", "8", "", ""},
        {"", "", "", ""},
    };
    for (int r = 0; r < 4; ++r) EXPECT_EQ(rowTexts(3 + r, 4, 7), expected[static_cast<std::size_t>(r)]) << "row " << 3 + r;
    EXPECT_EQ(rowTexts(2, 4, 7), (std::vector<std::string>{"x", "y", "x", "y"}));
    expectOneUndoStep(before);
}

TEST_F(Rearrange, ObservationsBecomeATableAndPairsACountMatrix) {
    column(4, 3, {"a", "a", "b"});
    column(5, 3, {"u", "v", "u"});
    column(6, 3, {"1", "2", "3"});
    settle();
    const std::string before = dump();
    form->MenuItemNomtoContingClick();
    EXPECT_EQ(sheet().rowCount(), 5);
    EXPECT_EQ(sheet().colCount(), 6);
    EXPECT_EQ(rowTexts(2, 4, 5), (std::vector<std::string>{"u", "v"}));
    EXPECT_EQ(columnTexts(3, 3, 4), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rowTexts(3, 4, 5), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(rowTexts(4, 4, 5), (std::vector<std::string>{"3", "?"}));
    expectOneUndoStep(before);

    // a <- c("oak","ash","oak","elm","ash","oak","elm","oak")
    // b <- c("x","y","y","x","y","z","x","x")
    // table(factor(a, levels = unique(a)), factor(b, levels = unique(b)))
    SetUp();
    column(4, 3, {"oak", "ash", "oak", "elm", "ash", "oak", "elm", "oak"});
    column(5, 3, {"x", "y", "y", "x", "y", "z", "x", "x"});
    form->MenuItemValuePairsClick();
    EXPECT_EQ(rowTexts(2, 4, 6), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(columnTexts(3, 3, 5), (std::vector<std::string>{"oak", "ash", "elm"}));
    EXPECT_EQ(rowTexts(3, 4, 6), (std::vector<std::string>{"2", "1", "1"}));
    EXPECT_EQ(rowTexts(4, 4, 6), (std::vector<std::string>{"0", "2", "0"}));
    EXPECT_EQ(rowTexts(5, 4, 6), (std::vector<std::string>{"2", "0", "0"}));
    EXPECT_EQ(cell(1, 5), "Black");
    EXPECT_EQ(cell(2, 5), "Dot");

    // On a sheet without data both leave the attribute rows and columns,
    // and Undo brings the sheet back.
    for (auto handler : {&TmainForm::MenuItemNomtoContingClick, &TmainForm::MenuItemValuePairsClick}) {
        SetUp();
        settle();
        const std::string empty = dump();
        (form.get()->*handler)();
        EXPECT_EQ(sheet().rowCount(), 3);
        EXPECT_EQ(sheet().colCount(), 4);
        form->undo();
        EXPECT_EQ(dump(), empty);
    }
}

}  // namespace

// A table of many rows takes its rearranged layout a while to build and
// write: the progress window shows from the look for the data's extent on,
// and
// Stop, whether while building or writing, leaves the sheet and its history
// as they were, without a word; the command run again makes the whole
// change.
TEST_F(Rearrange, StopWhileBuildingOrWritingLeavesTheSheetAsItWas) {
    constexpr int kRows = 4000;
    TSheet& s = sheet();
    s.setSize(7, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        s.setCell(4, r, "r" + std::to_string(r % 300));
        s.setCell(5, r, "c" + std::to_string(r * 7 % 200));
        s.setCell(6, r, std::to_string(r));
    }
    settle();
    const std::string before = dump();
    const std::vector<int> hist = history();
    const struct Case {
        const char* what;
        void (TmainForm::*command)();
        int stopat;  // the bar's percentage at which Stop is clicked
        const char* answer = nullptr;  // a fold's group size
    } cases[] = {
        {"Transpose, finding the data", &TmainForm::MenuItemTransposeClick, 0},
        {"Transpose, building", &TmainForm::MenuItemTransposeClick, 10},
        {"Transpose, writing", &TmainForm::MenuItemTransposeClick, 50},
        {"Observations to table, building", &TmainForm::MenuItemNomtoContingClick, 0},
        {"Value pairs to matrix, building", &TmainForm::MenuItemValuePairsClick, 0},
        {"Grouped rows, building", &TmainForm::MenuItemGrouprowMultivarClick, 20, "2"},
        {"Grouped columns, writing", &TmainForm::MenuItemGroupcolMultiClick, 70, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs().clear();
        if (c.answer) answerNext(true, c.answer);
        stelk::test::runstopped([&] { (form.get()->*c.command)(); }, c.stopat);
        EXPECT_EQ(messages().size(), c.answer ? 1 : 0);  // only the fold's question
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(history(), hist);
    }
    dialogs().clear();
    form->MenuItemTransposeClick();
    EXPECT_EQ(sheet().colCount(), kRows + 5);
    EXPECT_EQ(cell(kRows + 3, 5), std::to_string(kRows + 2));
    EXPECT_EQ(messages(), QStringList());
}

// Sorting a long table tells how far it is at every step (reading the
// keys, grouping them, sorting numbers and texts) and Stop at any of them,
// up to the moment the rows move, leaves the sheet and its history as they
// were, without a word; so does Stop in Undo of the sort, after which Undo
// still takes the sort back.
TEST_F(Rearrange, StopWhileSortingOrUndoingTheSortLeavesTheSheetAsItWas) {
    // Enough texts (40,000) for them to be sorted in several pieces and
    // merged, so that the Stop at 90 lands in a merge.
    constexpr int kRows = 100000;
    TSheet& s = sheet();
    s.setSize(6, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        const int k = (r * 7919) % 1009;
        s.setCell(4, r, r % 5 == 0 ? std::string() : r % 2 == 0 ? "t" + std::to_string(k) : std::to_string(k / 8.0));
        s.setCell(5, r, std::to_string(r));
    }
    s.selectRange(4, 3, 4, kRows + 2);
    settle();
    const std::string before = dump();
    const std::vector<int> hist = history();
    // The bar's percentage at which Stop is clicked: the look at the
    // selection, reading the keys, sorting the numbers, merging the texts,
    // and the last report before the rows move.
    for (const int stopat : {0, 60, 78, 90, 95}) {
        SCOPED_TRACE(stopat);
        dialogs().clear();
        stelk::test::runstopped([&] { form->sortascMenuItemClick(); }, stopat);
        EXPECT_EQ(messages(), QStringList());
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(history(), hist);
    }
    form->sortascMenuItemClick();
    const std::string sorted = dump();
    ASSERT_NE(sorted, before);
    const std::vector<int> afterSort = history();
    {
        stelk::test::StopWhenShown stop;
        form->undo();
        EXPECT_EQ(stop.clicks, 1);
    }
    EXPECT_EQ(dump(), sorted);
    EXPECT_EQ(history(), afterSort);
    form->undo();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(messages(), QStringList());
}

// The progress window of a rearrangement follows the cells its building
// and writing visit, all its loops together: on a long and on a wide table
// it shows from the first steps on, never goes back and never leaves a
// large stretch of the work without a word (it used to count rows, one
// loop at a time: a wide table went by in silence and then jumped, and the
// bar went back to the start with every loop).
TEST_F(Rearrange, ProgressMovesSteadilyOnLongAndWideTables) {
    const struct Case {
        const char* what;
        int rows, cols;
        void (TmainForm::*command)();
        const char* answer;  // the fold's group size, or none
    } cases[] = {
        {"Transpose, long", 6000, 12, &TmainForm::MenuItemTransposeClick, nullptr},
        {"Transpose, wide", 12, 3000, &TmainForm::MenuItemTransposeClick, nullptr},
        {"Grouped columns, wide", 12, 3000, &TmainForm::MenuItemGroupcolMultiClick, "4"},
        {"Grouped rows, wide", 12, 3000, &TmainForm::MenuItemGrouprowMultivarClick, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSheet& s = sheet();
        s.setSize(c.cols + 4, c.rows + 3);
        for (int r = 3; r < c.rows + 3; ++r)
            for (int k = 4; k < c.cols + 4; ++k) s.setCell(k, r, std::to_string(r * 31 + k));
        settle();
        dialogs().clear();
        if (c.answer) answerNext(true, c.answer);
        stelk::test::ProgressSeen seen;
        (form.get()->*c.command)();
        ASSERT_FALSE(seen.values.empty());
        EXPECT_LE(seen.values.front(), 5);
        EXPECT_TRUE(std::is_sorted(seen.values.begin(), seen.values.end())) << ::testing::PrintToString(seen.values);
        EXPECT_LE(seen.largeststep(), 20) << ::testing::PrintToString(seen.values);
        if (!c.answer) {
            EXPECT_EQ(messages(), QStringList());
        }
    }
}
