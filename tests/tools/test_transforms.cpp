// The six sheet transforms of the Transform menu, run through their menu
// handlers on a filled sheet: values against R, missing cells, refusals
// that leave everything as it was, the number format, rows picked one by
// one, and one undo step per command.
#include <cmath>
#include <functional>

#include "numlib/parallel.h"
#include "support/workstop.h"
#include "tools/toolfixture.h"
#include "tools/writeback.h"

using namespace stelk;
using stelk::test::ToolTest;

namespace {

constexpr double NA = MISSING;

// Texts of a column with empty cells for NA (and one "?", which is missing
// too).
std::vector<std::string> texts(const std::vector<double>& v, int questionAt = -1) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == NA)
            out.push_back(static_cast<int>(i) == questionAt ? "?" : "");
        else
            out.push_back(formatShortest(v[i]));
    }
    return out;
}

class Transforms : public ToolTest {
public:
    // Reads rows first.. of a column back: NA where the cell is empty or "?".
    std::vector<double> readColumn(int col, int first, int n) {
        std::vector<double> out;
        for (int r = first; r < first + n; ++r)
            out.push_back(cell(col, r).empty() || cell(col, r) == "?" ? NA : number(col, r));
        return out;
    }
    void expectValues(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (want[i] == NA)
                EXPECT_EQ(got[i], NA) << "entry " << i;
            else
                EXPECT_NEAR(got[i], want[i], 1e-13 * std::max(1.0, std::fabs(want[i]))) << "entry " << i;
        }
    }
};

// x <- c(3.2, NA, 7.5, 1.1, NA, 12.8, 7.5, 0.4)
const std::vector<double> kX = {3.2, NA, 7.5, 1.1, NA, 12.8, 7.5, 0.4};

TEST_F(Transforms, ColumnCommandsMatchR) {
    struct Case {
        const char* name;
        void (TmainForm::*handler)();
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        // log10(x)
        {"Log 10", &TmainForm::MenuItemLogtransClick,
         {0.50514997831990605, NA, 0.87506126339170009, 0.04139268515822507, NA, 1.10720996964786833,
          0.87506126339170009, -0.39794000867203760}},
        // x - mean(x, na.rm = TRUE)
        {"Subtract mean", &TmainForm::MenuItemSubtractmeanClick,
         {-2.2166666666666668, NA, 2.0833333333333330, -4.3166666666666664, NA, 7.3833333333333337,
          2.0833333333333330, -5.0166666666666666}},
        // rank(x, ties.method = "average", na.last = "keep")
        {"Convert to ranks", &TmainForm::MenuItemRankClick, {3.0, NA, 4.5, 2.0, NA, 6.0, 4.5, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        column(4, 3, texts(kX, 4));
        // A text column in the selection is left alone.
        type(5, "String");
        column(5, 3, {"a", "b", "", "c"});
        select(4, 3, 5, 10);
        settle();
        (form.get()->*c.handler)();
        EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        expectValues(readColumn(4, 3, 8), c.want);
        EXPECT_EQ(cell(4, 4), "");
        EXPECT_EQ(cell(4, 7), "?");
        EXPECT_EQ(cell(5, 4), "b");
        // One undo step takes the whole change back, Redo repeats it.
        const std::string after = dump();
        form->undo();
        expectValues(readColumn(4, 3, 8), kX);
        form->redo();
        EXPECT_EQ(dump(), after);
    }
}

TEST_F(Transforms, TheEdgeCasesOfTheColumnCommands) {
    struct Case {
        void (TmainForm::*handler)();
        std::vector<std::string> in, out;
    };
    const std::vector<Case> cases = {
        {&TmainForm::MenuItemLogtransClick, {"1", "", "10", "100"}, {"0", "", "1", "2"}},
        {&TmainForm::MenuItemSubtractmeanClick, {"4", "4", "4"}, {"0", "0", "0"}},
        {&TmainForm::MenuItemSubtractmeanClick, {"1", "2", "?", "3"}, {"-1", "0", "?", "1"}},
        {&TmainForm::MenuItemRankClick, {"5", "3", "3", "9"}, {"3", "1.5", "1.5", "4"}},
        {&TmainForm::MenuItemRankClick, {"5", "3", "3", "", "9"}, {"3", "1.5", "1.5", "", "4"}},
        {&TmainForm::MenuItemRemovetrendClick, {"2", "4", "6", "8"}, {"0", "0", "0", "0"}},
        {&TmainForm::MenuItemRemovetrendClick, {"1", "2", "", "4"}, {"0", "0", "?", "0"}},
    };
    for (const Case& c : cases) {
        SetUp();
        column(4, 3, c.in);
        select(4, 3, 4, 2 + static_cast<int>(c.in.size()));
        (form.get()->*c.handler)();
        std::vector<std::string> got;
        for (int r = 3; r < 3 + static_cast<int>(c.in.size()); ++r) got.push_back(cell(4, r));
        EXPECT_EQ(got, c.out);
        EXPECT_TRUE(form->sheetchanged[0]);
    }
}

TEST_F(Transforms, RemoveTrendMatchesR) {
    // xx <- c(1.5, 2.0, NA, 4.1, 5.3, 6.0, 7.7)
    // yy <- c(2.1, 3.9, 5.0, NA, 10.2, 12.5, 14.1)
    // residuals(lm(yy ~ xx, na.action = na.exclude))
    column(4, 3, texts({1.5, 2.0, NA, 4.1, 5.3, 6.0, 7.7}));
    column(5, 3, texts({2.1, 3.9, 5.0, NA, 10.2, 12.5, 14.1}));
    select(4, 3, 5, 9);
    form->MenuItemRemovetrendClick();
    expectValues(readColumn(5, 3, 7), {-0.542452431289639492, 0.271289640591964698, NA, NA, 0.061987315010570948,
                                       0.981226215644821265, -0.772050739957717225});
    // A row where only x is missing, or only y, is marked unknown.
    EXPECT_EQ(cell(5, 5), "?");
    EXPECT_EQ(cell(5, 6), "?");
    EXPECT_EQ(cell(4, 5), "");

    // y1 <- c(2.0, 3.5, NA, 9.0, 7.25)
    // residuals(lm(y1 ~ seq_along(y1), na.action = na.exclude))
    SetUp();
    column(4, 3, texts({2.0, 3.5, NA, 9.0, 7.25}));
    select(4, 3, 4, 7);
    form->MenuItemRemovetrendClick();
    expectValues(readColumn(4, 3, 5),
                 {-0.23750000000000071, -0.33749999999999930, NA, 1.96250000000000013, -1.38749999999999996});
}

TEST_F(Transforms, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> columns;  // from column 4, row 3
        void (TmainForm::*handler)();
        QString message;
    };
    const std::vector<Case> cases = {
        // The bad value stands in the second column: the first must not
        // have been written either.
        {"log of zero", {{"1", "10"}, {"5", "0"}}, &TmainForm::MenuItemLogtransClick,
         "Can not log-transform zero or negative values"},
        {"three columns", {{"1", "2", "3"}, {"1", "2", "4"}, {"2", "3", "4"}}, &TmainForm::MenuItemRemovetrendClick,
         "Must select one or two columns"},
        {"two rows", {{"1", "2"}}, &TmainForm::MenuItemRemovetrendClick, "More than two values must be given"},
        {"x constant", {{"2", "2", "2"}, {"1", "2", "3"}}, &TmainForm::MenuItemRemovetrendClick,
         "Zero variation on X"},
        {"y constant", {{"1", "2", "3"}, {"5", "5", "5"}}, &TmainForm::MenuItemRemovetrendClick,
         "Zero variance on Y"},
        // The x values spread, but not those of the complete pairs: there
        // is no line, and the sheet must stay unchanged and unmarked.
        {"x constant among pairs", {{"1", "2", "2"}, {"", "4", "7"}}, &TmainForm::MenuItemRemovetrendClick,
         "Zero variation on X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (std::size_t k = 0; k < c.columns.size(); ++k) column(4 + static_cast<int>(k), 3, c.columns[k]);
        select(4, 3, 3 + static_cast<int>(c.columns.size()), 2 + static_cast<int>(c.columns[0].size()));
        settle();
        expectRefused([&] { (form.get()->*c.handler)(); }, c.message);
    }

    SetUp();
    type(5, "String");
    column(4, 3, {"1", "2", "3"});
    column(5, 3, {"a", "b", "c"});
    select(4, 3, 5, 5);
    settle();
    expectRefused([&] { form->MenuItemRemovetrendClick(); }, "Can not remove trend from a String column");
}

TEST_F(Transforms, RowCommandsMatchR) {
    // r1 <- c(1.5, NA, 4.0, 2.5); r2 <- c(3, 7, 0.25, NA)
    column(4, 3, {"1.5", "3"});
    column(5, 3, {"", "7"});
    column(6, 3, {"4", "0.25"});
    column(7, 3, {"2.5", "?"});
    // A row of zeros stays as it is.
    column(4, 5, {"0"});
    column(5, 5, {"0"});
    select(4, 3, 7, 5);
    settle();
    const std::string before = dump();
    form->MenuItemRowpercClick();
    auto row = [&](int r) {
        std::vector<double> v;
        for (int c = 4; c <= 7; ++c) v.push_back(cell(c, r).empty() || cell(c, r) == "?" ? NA : number(c, r));
        return v;
    };
    // 100 * r1 / sum(r1, na.rm = TRUE), likewise r2
    expectValues(row(3), {18.75, NA, 50.00, 31.25});
    expectValues(row(4), {29.2682926829268304, 68.2926829268292721, 2.4390243902439024, NA});
    EXPECT_EQ(cell(7, 4), "?");
    EXPECT_EQ(cell(4, 5), "0");

    form->undo();
    EXPECT_EQ(dump(), before);
    form->MenuItemRownormalizeClick();
    // r1 / sqrt(sum(r1^2, na.rm = TRUE)), likewise r2
    expectValues(row(3), {0.30304576336566325, NA, 0.80812203564176854, 0.50507627227610541});
    expectValues(row(4), {0.393707228954871979, 0.918650200894701285, 0.032808935746239332, NA});

    // The edge cases: 1, 1, 2 -> 25, 25, 50; 3, 4 -> 0.6, 0.8.
    SetUp();
    column(4, 3, {"1", "3"});
    column(5, 3, {"1", "4"});
    column(6, 3, {"2", ""});
    select(4, 3, 6, 3);
    form->MenuItemRowpercClick();
    EXPECT_EQ((std::vector<std::string>{cell(4, 3), cell(5, 3), cell(6, 3)}),
              (std::vector<std::string>{"25", "25", "50"}));
    select(4, 4, 6, 4);
    form->MenuItemRownormalizeClick();
    EXPECT_EQ(cell(4, 4), "0.6");
    EXPECT_EQ(cell(5, 4), "0.8");
}

// Rows whose squares overflow (beyond about 1e154) or vanish (below about
// 1e-154) were divided by an infinite or zero length: the large ones became
// zeros without a word. Their lengths are those of the rows scaled back.
TEST_F(Transforms, RowNormalizeLengthKeepsVeryLargeAndVerySmallRows) {
    struct Case {
        std::vector<std::string> row;
        // R, on the row scaled to magnitudes near 1: x / sqrt(sum(x^2))
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        // x <- c(3, 4)
        {{"3E200", "4E200"}, {0.6, 0.8}},
        {{"-3E-200", "4E-200"}, {-0.6, 0.8}},
        // x <- c(1, 1)
        {{"1E308", "1E308"}, {0.70710678118654746, 0.70710678118654746}},
        // x <- c(1.7, 2e-300); x / sqrt(sum(x^2))
        {{"1.7E300", "2"}, {1.0, 1.1764705882352941e-300}},
        // x <- c(2, 3e-10); x / sqrt(sum(x^2))
        {{"2E-160", "3E-170"}, {1.0, 1.5e-10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row[0] + " " + c.row[1]);
        SetUp();
        column(4, 3, {c.row[0]});
        column(5, 3, {c.row[1]});
        select(4, 3, 5, 3);
        form->MenuItemRownormalizeClick();
        EXPECT_EQ(messages(), QStringList());
        // Relative: the written texts carry 15 significant digits.
        EXPECT_NEAR(number(4, 3), c.want[0], 1e-14 * std::fabs(c.want[0]));
        EXPECT_NEAR(number(5, 3), c.want[1], 1e-14 * std::fabs(c.want[1]));
    }
}

TEST_F(Transforms, NumbersAreWrittenWithFifteenDigitsAndTheLocalesMark) {
    for (char mark : {'.', ','}) {
        SetUp();
        setLocaleDecimalSeparator(mark);
        // Row percentage of (1, 299): 1/3 and 99 2/3.
        column(4, 3, {"1"});
        column(5, 3, {"299"});
        select(4, 3, 5, 3);
        form->MenuItemRowpercClick();
        const std::string third = mark == '.' ? "0.333333333333333" : "0,333333333333333";
        EXPECT_EQ(cell(4, 3), third);
        EXPECT_EQ(cell(5, 3), mark == '.' ? "99.6666666666667" : "99,6666666666667");
        // And the sheet reads them back as numbers.
        form->MenuItemSubtractmeanClick();
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_NEAR(number(4, 3), 0, 1e-15);
    }
    setLocaleDecimalSeparator('.');
    struct Case {
        double x;
        const char* text;
    };
    for (const Case& c : {Case{1e-7, "1E-7"}, Case{1e20, "1E20"}, Case{-2.5e-12, "-2.5E-12"}, Case{1.0 / 3, "0.333333333333333"}}) {
        EXPECT_EQ(numbertext(c.x), c.text);
        double back = 0;
        EXPECT_TRUE(parseNumber(numbertext(c.x), back));
        EXPECT_NEAR(back, c.x, 1e-14 * std::fabs(c.x));
    }
}

TEST_F(Transforms, ValuesGoBackToTheRowsTheyCameFromWhenRowsArePicked) {
    // Whole rows 3, 5 and 8 picked one by one: the rows between are not
    // part of the selection and keep their values.
    column(4, 3, {"1", "100", "2", "100", "100", "6"});
    column(5, 3, {"", "", "", "", "", ""});
    pickRows({3, 5, 8});
    form->MenuItemSubtractmeanClick();
    EXPECT_EQ(cell(4, 3), "-2");
    EXPECT_EQ(cell(4, 5), "-1");
    EXPECT_EQ(cell(4, 8), "3");
    for (int r : {4, 6, 7}) EXPECT_EQ(cell(4, r), "100");

    form->MenuItemRankClick();
    EXPECT_EQ(cell(4, 3), "1");
    EXPECT_EQ(cell(4, 5), "2");
    EXPECT_EQ(cell(4, 8), "3");

    column(5, 3, {"1", "", "3", "", "", "1"});
    pickRows({3, 5, 8});
    form->MenuItemRowpercClick();
    EXPECT_EQ(cell(4, 8), "75");
    EXPECT_EQ(cell(5, 8), "25");
    EXPECT_EQ(cell(4, 4), "100");
}

}  // namespace

namespace {

// Where two sheets differ first (size, a cell's text, colour or picture),
// or an empty text when they hold the same; quick on sheets of many rows.
std::string firstDifference(const TSheet& a, const TSheet& b) {
    if (a.rowCount() != b.rowCount() || a.colCount() != b.colCount())
        return "size " + std::to_string(a.colCount()) + "x" + std::to_string(a.rowCount()) + " against " +
               std::to_string(b.colCount()) + "x" + std::to_string(b.rowCount());
    for (int r = 0; r < a.rowCount(); ++r)
        for (int c = 0; c < a.colCount(); ++c)
            if (a.cell(c, r) != b.cell(c, r) || a.color(c, r) != b.color(c, r) || a.picture(c, r) != b.picture(c, r))
                return "cell (" + std::to_string(c) + "," + std::to_string(r) + ") \"" + a.cell(c, r) + "\" against \"" +
                       b.cell(c, r) + "\"";
    return std::string();
}

}  // namespace

// Sheets beyond a thousand rows kept no undo at all: Log 10 of a column of
// 2,000 rows, then a sort, are each one step that Undo takes back exactly
// and Redo makes again.
TEST_F(Transforms, Log10AndSortOfLargeSheetsAreUndoneExactly) {
    for (const int rows : {2000, 200000}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        SetUp();
        TSheet& s = sheet();
        // Few columns, so that the copies the test compares with stay small.
        s.setSize(7, rows + 3);
        for (int r = 3; r < rows + 3; ++r) {
            s.setCell(1, r, r % 7 ? "Black" : "Red");
            s.setColor(1, r, r % 7 ? 0xFF000000u : 0xFFFF0000u);
            s.setCell(2, r, "Dot");
            s.setCell(3, r, "s" + std::to_string(r - 2));
            s.setCell(4, r, std::to_string((r - 3) % 1000 + 1));
            s.setCell(5, r, std::to_string((r * 7919) % 100003));
        }
        type(6, "Group");
        settle();
        const TSheet original = s;
        select(4, 3, 4, rows + 2);
        form->MenuItemLogtransClick();
        ASSERT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        // log10(2) and log10(1000) in R: 0.301029995663981, 3
        EXPECT_NEAR(number(4, 4), 0.30102999566398120, 1e-14);
        EXPECT_EQ(cell(4, 1002), "3");
        const TSheet logged = s;
        select(5, 3, 5, rows + 2);
        form->MenuItemSortdescClick();
        const TSheet sorted = s;
        ASSERT_NE(firstDifference(sorted, logged), "");

        form->undo();
        EXPECT_EQ(firstDifference(s, logged), "");
        form->undo();
        EXPECT_EQ(firstDifference(s, original), "");
        form->redo();
        EXPECT_EQ(firstDifference(s, logged), "");
        form->redo();
        EXPECT_EQ(firstDifference(s, sorted), "");
        EXPECT_EQ(messages(), QStringList());
    }
}

// Undo of a transform over a large block of numbers keeps the cells it
// replaced as numbers, about 8 bytes a cell (a text object each took six
// times that, and a sheet of 40 million cells ran out of memory), before
// and after Undo; every cell comes back exactly: numbers in any form, texts,
// "?", empty cells, names and colours. Redo makes the change again.
TEST_F(Transforms, UndoOfATransformKeepsItsCellsCompactlyAndExactly) {
    constexpr int kRows = 20000, kCols = 5;
    const struct Case {
        const char* what;
        void (TmainForm::*command)();
    } cases[] = {
        {"Log 10", &TmainForm::MenuItemLogtransClick},
        {"Row percentage", &TmainForm::MenuItemRowpercClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TSheet& s = sheet();
        s.setSize(kCols + 4, kRows + 3);
        for (int r = 3; r < kRows + 3; ++r) {
            s.setCell(1, r, r % 5 ? "Black" : "Red");
            s.setColor(1, r, r % 5 ? 0xFF000000u : 0xFFFF0000u);
            s.setCell(2, r, "Dot");
            s.setCell(3, r, "s" + std::to_string(r - 2));
            for (int col = 4; col < kCols + 4; ++col)
                s.setCell(col, r, std::to_string(((r * 37 + col * 101) % 10000 + 1) / 7.0));
        }
        // Numbers written as no number writer writes them, which only
        // their texts give back; missing cells, which stay as they are.
        const struct {
            int col, row;
            const char* text;
        } odd[] = {{4, 3, "1.50"}, {5, 4, "0.30102999566398120"}, {6, 5, "?"}, {7, 6, ""},
                   {8, 7, "2.5E+01"}, {4, kRows + 2, "007"}};
        for (const auto& o : odd) s.setCell(o.col, o.row, o.text);
        s.setColor(5, 9, 0xFF00FF00u);
        settle();
        const TSheet original = s;
        const std::size_t before = form->undobytes();
        select(4, 3, kCols + 3, kRows + 2);
        (form.get()->*c.command)();
        ASSERT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        ASSERT_NE(cell(4, 3), "1.50");
        ASSERT_NE(cell(5, 4), "0.30102999566398120");
        const TSheet changed = s;
        const double cells = static_cast<double>(kRows) * kCols;
        EXPECT_LT(static_cast<double>(form->undobytes() - before), 8.5 * cells + 65536);
        form->undo();
        EXPECT_EQ(firstDifference(s, original), "");
        // The record now holds the transform's texts, as compactly.
        EXPECT_LT(static_cast<double>(form->undobytes() - before), 8.5 * cells + 65536);
        form->redo();
        EXPECT_EQ(firstDifference(s, changed), "");
        form->undo();
        EXPECT_EQ(firstDifference(s, original), "");
        EXPECT_EQ(messages(), QStringList());
    }
}

// A transform too large for Undo's memory asks first; No leaves the sheet,
// its mark and its history as they were.
TEST_F(Transforms, ATransformTooLargeForUndoAsksFirst) {
    std::vector<std::string> values;
    for (int i = 1; i <= 60; ++i) values.push_back(std::to_string(i));
    column(4, 3, values);
    select(4, 3, 4, 62);
    settle();
    form->undobudget = TSheetChanges::blockBytes(30);
    expectRefused(
        [&] {
            stelk::test::answerNext(false);
            form->MenuItemLogtransClick();
        },
        "This change cannot be undone. Continue?");
    stelk::test::answerNext(true);
    form->MenuItemLogtransClick();
    EXPECT_EQ(cell(4, 12), "1");
    stelk::test::dialogs().clear();
    form->undo();
    EXPECT_EQ(messages(), QStringList({"Cannot undo"}));
    EXPECT_EQ(cell(4, 12), "1");
}

// Stop in a transform or a sort, whether asked while the selection is read
// or halfway through writing the change, leaves the sheet, its changed mark
// and its history as they were, without a word; Undo then takes back the
// change before, and the command run again makes the whole change.
TEST_F(Transforms, StopLeavesTheSheetAndItsHistoryAsTheyWere) {
    // Rows enough that writing reports several times (every 65,536 cells).
    constexpr int kRows = 60000;
    TSheet& s = sheet();
    s.setSize(7, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        s.setCell(3, r, "s" + std::to_string(r - 2));
        for (int c = 4; c <= 6; ++c) s.setCell(c, r, std::to_string((r * 7 + c * 13) % 997 + 1));
    }
    settle();
    const auto value = [](int c, int r) { return (r * 7 + c * 13) % 997 + 1; };
    // One change before, for Undo to take back afterwards.
    select(6, 3, 6, 3);
    form->MenuItemRankClick();
    ASSERT_EQ(cell(6, 3), "1");
    const TSheet before = s;
    const std::vector<int> hist = history();
    const struct Case {
        const char* what;
        void (TmainForm::*command)();
        int stopat;  // the bar's percentage at which Stop is clicked
    } cases[] = {
        {"Log 10, reading", &TmainForm::MenuItemLogtransClick, 0},
        {"Log 10, writing", &TmainForm::MenuItemLogtransClick, 60},
        {"Row percentage, writing", &TmainForm::MenuItemRowpercClick, 60},
        {"Sort, at once", &TmainForm::MenuItemSortdescClick, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(4, 3, 6, kRows + 2);
        stelk::test::dialogs().clear();
        // Stopped where the case says: past half way, values were written
        // and had to be taken back.
        stelk::test::runstopped([&] { (form.get()->*c.command)(); }, c.stopat);
        EXPECT_EQ(messages(), QStringList());
        EXPECT_EQ(firstDifference(s, before), "");
        EXPECT_EQ(history(), hist);
        EXPECT_FALSE(sheet().pendingChanges());
    }
    // The history goes on as if nothing had been tried.
    form->MenuItemLogtransClick();
    EXPECT_EQ(cell(4, 1002), numbertext(std::log10(value(4, 1002))));
    EXPECT_EQ(cell(6, kRows + 2), numbertext(std::log10(value(6, kRows + 2))));
    form->undo();
    EXPECT_EQ(firstDifference(s, before), "");
    form->undo();
    EXPECT_EQ(cell(6, 3), std::to_string(value(6, 3)));
    EXPECT_EQ(messages(), QStringList());
}

// The progress window of a transform follows the whole work from its first
// step: reading the selection, computing and writing each tell how far
// they are, so that no stretch of the work goes by without a word (the
// window used to show only once the writing began, halfway).
TEST_F(Transforms, ProgressIsToldFromTheStartOfTheWork) {
    constexpr int kRows = 60000;
    TSheet& s = sheet();
    s.setSize(8, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r)
        for (int c = 4; c <= 7; ++c) s.setCell(c, r, std::to_string((r * 7 + c * 13) % 997 + 1));
    settle();
    // The loops on all cores tell how far they are on the interface thread
    // only: on one thread every step of theirs is heard.
    const int threads = parallelthreads();
    setparallelthreads(1);
    for (void (TmainForm::*command)() : {&TmainForm::MenuItemLogtransClick, &TmainForm::MenuItemRowpercClick}) {
        select(4, 3, 7, kRows + 2);
        stelk::test::ProgressSeen seen;
        (form.get()->*command)();
        ASSERT_FALSE(seen.values.empty());
        EXPECT_LE(seen.values.front(), 5);
        EXPECT_LE(seen.largeststep(), 20) << ::testing::PrintToString(seen.values);
    }
    setparallelthreads(threads);
    EXPECT_EQ(messages(), QStringList());
}
