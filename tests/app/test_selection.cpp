// getarray, freearray and boundselected on small sheets. Grid coordinates:
// data rows from 3, data columns from 4 (A = 4, B = 5, ...); row 1 holds the
// column types, row 2 the column names, columns 1..3 the row colour, symbol
// and name.
#include <functional>

#include "numlib/parallel.h"
#include "support/workstop.h"
#include "test_selection_fixture.h"

using namespace stelk;
using stelk::test::SelectionTest;

namespace {

using ArrayTest = SelectionTest;

struct FailureCase {
    const char* what;
    std::function<void(ArrayTest&)> setup;
    const char* message;
};

TEST_F(ArrayTest, EachFailureShowsItsMessageAndLeavesNoRecord) {
    const std::vector<FailureCase> cases = {
        {"empty cells only", [](ArrayTest& t) { t.select(4, 3, 6, 10); }, "No data selected"},
        {"no selection at all",
         [](ArrayTest& t) {
             t.column(4, 3, {"1"});
             TSelection none;
             none.mode = TSelectionMode::None;
             t.sheet().setSelection(none);
         },
         "No data selected"},
        {"a word",
         [](ArrayTest& t) {
             t.name(5, "Len");
             t.sheet().setCell(3, 4, "r2");
             t.column(5, 3, {"1", "abc", "3"});
             t.select(5, 3, 5, 5);
         },
         "Invalid value \"abc\" in row r2 column Len"},
        {"nan is no number",
         [](ArrayTest& t) {
             t.column(4, 3, {"2", " nan"});
             t.select(4, 3, 4, 4);
         },
         "Invalid value \" nan\" in row 2 column A (missing values are empty cells or \"?\")"},
        {"inf is no number",
         [](ArrayTest& t) {
             t.column(4, 3, {"-inf"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"-inf\" in row 1 column A"},
        {"hexadecimal float",
         [](ArrayTest& t) {
             t.column(4, 3, {"0x1p3"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"0x1p3\" in row 1 column A"},
        {"trailing text",
         [](ArrayTest& t) {
             t.column(4, 3, {"1.5kg"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"1.5kg\" in row 1 column A"},
        {"digits and points that make no number",
         [](ArrayTest& t) {
             t.column(4, 3, {"1", "1.2.3"});
             t.select(4, 3, 4, 4);
         },
         "Invalid value \"1.2.3\" in row 2 column A"},
        {"an exponent mark without its exponent",
         [](ArrayTest& t) {
             t.column(4, 3, {"2e"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"2e\" in row 1 column A"},
        {"a blank inside",
         [](ArrayTest& t) {
             t.column(4, 3, {"1 5"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"1 5\" in row 1 column A"},
        // The cell is quoted as it stands: reading it upper-cases a copy
        // and makes its commas points.
        {"a name in a data column",
         [](ArrayTest& t) {
             t.column(4, 3, {"Ammonites costata"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"Ammonites costata\" in row 1 column A"},
        {"a note with a comma",
         [](ArrayTest& t) {
             t.column(4, 3, {"found at 3 m, in shale"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"found at 3 m, in shale\" in row 1 column A"},
        {"R's missing value",
         [](ArrayTest& t) {
             t.column(4, 3, {"1", "NA"});
             t.select(4, 3, 4, 4);
         },
         "Invalid value \"NA\" in row 2 column A (missing values are empty cells or \"?\")"},
        {"a sign alone",
         [](ArrayTest& t) {
             t.column(4, 3, {"-"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"-\" in row 1 column A"},
        {"thousands separator",
         [](ArrayTest& t) {
             t.column(4, 3, {"1,000.5"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"1,000.5\" in row 1 column A"},
        {"empty row and column names",
         [](ArrayTest& t) {
             t.name(4, "");
             t.sheet().setCell(3, 3, "");
             t.column(4, 3, {"x1"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"x1\" in row  column "},
        {"the first invalid cell column by column is named",
         [](ArrayTest& t) {
             t.column(4, 3, {"1", "2", "3", "bad"});
             t.column(5, 3, {"worse", "2"});
             t.select(4, 3, 5, 6);
         },
         "Invalid value \"bad\" in row 4 column A"},
        {"only question marks",
         [](ArrayTest& t) {
             t.column(4, 3, {"?", "?"});
             t.select(4, 3, 4, 4);
         },
         "No valid data in array"},
        {"only a group column",
         [](ArrayTest& t) {
             t.type(4, "Group");
             t.column(4, 3, {"a", "b"});
             t.select(4, 3, 4, 4);
         },
         "No valid data in array"},
        {"seven group columns",
         [](ArrayTest& t) {
             t.column(4, 3, {"1", "2"});
             for (int c = 5; c <= 11; ++c) {
                 t.type(c, "Group");
                 t.column(c, 3, {"g", "h"});
             }
             t.select(4, 3, 11, 4);
         },
         "Maximum six group columns allowed"},
        {"an invalid cell is reported before a seventh group column",
         [](ArrayTest& t) {
             t.column(4, 3, {"1", "?x"});
             for (int c = 5; c <= 11; ++c) {
                 t.type(c, "Group");
                 t.column(c, 3, {"g", "h"});
             }
             t.select(4, 3, 11, 4);
         },
         "Invalid value \"?x\" in row 2 column A"},
    };
    for (const FailureCase& fc : cases) {
        SCOPED_TRACE(fc.what);
        SetUp();
        fc.setup(*this);
        TmyarrayP arr = std::make_unique<Tmyarray>();  // a stale record is cleared
        EXPECT_FALSE(form->getarray(arr, false));
        EXPECT_EQ(arr, nullptr);
        EXPECT_EQ(onlyError(), fc.message);
    }
}

TEST_F(ArrayTest, ShorterColumnIsPaddedToTheRowsOfTheLongest) {
    column(4, 3, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    column(5, 3, {"0.5", "1,5", "2.5", "?", ""});
    name(4, "Length");
    type(5, "Ordinal");
    select(4, 3, 5, 60);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_TRUE(noMessages());
    EXPECT_EQ(a->firstrow, 3);
    EXPECT_EQ(a->firstcol, 4);
    EXPECT_EQ(a->numrows, 10);
    EXPECT_EQ(a->numcolumns, 2);
    EXPECT_EQ(a->arr.rows(), 10u);
    EXPECT_EQ(a->arr.cols(), 2u);
    EXPECT_EQ(a->arr[10][1], 10.0);
    EXPECT_EQ(a->arr[2][2], 1.5);  // "1,5" with the period locale
    EXPECT_EQ(a->arr[4][2], MISSING);
    EXPECT_EQ(a->arr[5][2], MISSING);
    EXPECT_EQ(a->arr[10][2], MISSING);
    EXPECT_EQ(a->colnames, (TStringList{"Length", "B"}));
    EXPECT_EQ(a->datatypes, (TStringList{"-", "Ordinal"}));
    EXPECT_EQ(a->datacolnums, TarrayI::fromValues({4, 5}));
    EXPECT_EQ(a->gridrows[1], 3);
    EXPECT_EQ(a->gridrows[10], 12);
    form->freearray(a);
    EXPECT_EQ(a, nullptr);
    form->freearray(a);  // nothing to release
}

TEST_F(ArrayTest, GroupAndStringCellsWidenTheBoundingBox) {
    type(4, "Group");
    column(4, 4, {"g1", "g1", "g2", "g2", "g1", "g2"});  // rows 4..9
    column(5, 5, {"1", "2", "3"});                         // rows 5..7
    type(6, "String");
    column(6, 3, {"note"});  // row 3
    select(4, 3, 6, 20);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->firstrow, 3);
    EXPECT_EQ(a->firstcol, 4);
    EXPECT_EQ(a->numrows, 7);
    EXPECT_EQ(a->numcolumns, 1);
    EXPECT_EQ(a->datacolnums, TarrayI::fromValues({5}));
    const double M = MISSING;
    for (int i = 1; i <= 7; ++i) {
        const double expected[] = {0, M, M, 1, 2, 3, M, M};
        EXPECT_EQ(a->arr[i][1], expected[i]) << i;
    }
    EXPECT_EQ(a->numgroups, 1);
    EXPECT_EQ(a->group1name, "A");
    // Row 3 is an empty group cell inside the box: a group of its own.
    EXPECT_EQ(a->group1names, (TStringList{"", "g1", "g2"}));
    EXPECT_EQ(a->group1nums, TarrayI::fromValues({1, 2, 2, 3, 3, 2, 3}));
}

TEST_F(ArrayTest, CommaLocaleReadsBothMarks) {
    setLocaleDecimalSeparator(',');
    column(4, 3, {"3.25", "3,5", "-1E-3", "g"});
    select(4, 3, 4, 6);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->arr[1][1], 3.25);
    EXPECT_EQ(a->arr[2][1], 3.5);
    EXPECT_EQ(a->arr[3][1], -0.001);
    EXPECT_EQ(a->arr[4][1], 4.0);  // nucleotide G
}

// A cell of digits, signs, points and exponent marks is read as it stands,
// any other after it was normalised: in either locale, each reads as its
// normalised text does.
TEST_F(ArrayTest, PlainAndNormalisedCellsReadAlikeInEitherLocale) {
    struct Case {
        const char* text;
        double value;
    };
    const std::vector<Case> cases = {
        {"12.5", 12.5}, {"+3e2", 300},   {"-1E-3", -0.001}, {"7", 7},     {"0.5e-1", 0.05}, {"-0", 0},
        {" 4.5 ", 4.5}, {"4,5", 4.5},    {"2.5E+1", 25},    {"a", 1},     {"u", 2},         {"?", MISSING},
        {"1e-400", 0},  {"1e5", 100000}, {"00012", 12},     {"-.25", -0.25}, {" ? ", MISSING}, {"G ", 4}};
    for (const char sep : {'.', ','}) {
        setLocaleDecimalSeparator(sep);
        std::vector<std::string> texts;
        for (const Case& c : cases) texts.push_back(c.text);
        column(4, 3, texts);
        select(4, 3, 4, 2 + static_cast<int>(cases.size()));
        TmyarrayP a;
        ASSERT_TRUE(form->getarray(a, false)) << sep;
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(a->arr[i + 1][1], cases[i].value) << sep << " " << cases[i].text;
    }
}

TEST_F(ArrayTest, GroupLabelsIgnoreCaseAndBlanksAndKeepTheFirstSpelling) {
    column(4, 3, {"1", "2", "3", "4", "5", "6", "7", "8"});
    type(5, "Group");
    name(5, "Site");
    column(5, 3, {"A", "a", " a\t", "?", "", "b", "\xC3\x84rt", "\xC3\xA4RT"});  // Ärt, äRT
    type(6, "Group");
    column(6, 3, {"x", "x", "x", "x", "x", "x", "x", " ?"});
    select(4, 3, 6, 10);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->numgroups, 2);
    EXPECT_EQ(a->group1name, "Site");
    EXPECT_EQ(a->group1names, (TStringList{"A", "", "b", "\xC3\x84rt"}));
    EXPECT_EQ(a->numgroups1, 4);
    EXPECT_EQ(a->group1nums, TarrayI::fromValues({1, 1, 1, MISSING_INT, 2, 3, 4, 4}));
    // Only the bare "?" is missing; with blanks around it it is a label.
    EXPECT_EQ(a->group2names, (TStringList{"x", "?"}));
    EXPECT_EQ(a->numgroups3, 0);
    EXPECT_TRUE(a->group3names.empty());
    EXPECT_EQ(a->group3nums, TarrayI(9, 0));
}

TEST_F(ArrayTest, WithoutGroupColumnsGroupsOneAndTwoAreAll) {
    column(4, 3, {"1", "2", "3"});
    select(4, 3, 4, 5);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->numgroups, 0);
    for (int m : {1, 2}) {
        EXPECT_EQ(a->groupnames(m), TStringList{"All"});
        EXPECT_EQ(a->numgroupsof(m), 1);
        EXPECT_EQ(a->groupnums(m), TarrayI::fromValues({1, 1, 1}));
    }
    for (int m = 3; m <= 6; ++m) {
        EXPECT_EQ(a->numgroupsof(m), 0);
        EXPECT_EQ(a->groupnums(m), TarrayI(4, 0));
    }
}

TEST_F(ArrayTest, SixGroupColumnsAreAccepted) {
    column(4, 3, {"1", "2"});
    for (int c = 5; c <= 10; ++c) {
        type(c, "Group");
        column(c, 3, {"g", std::string(1, static_cast<char>('a' + c))});
    }
    select(4, 3, 10, 4);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->numgroups, 6);
    EXPECT_EQ(a->group6name, "G");
    EXPECT_EQ(a->group6names, (TStringList{"g", "k"}));
    EXPECT_EQ(a->numgroups6, 2);
    EXPECT_EQ(a->group1names, (TStringList{"g", "f"}));
    EXPECT_EQ(a->group2names, TStringList{"g"});  // "g" twice is one label
    EXPECT_EQ(a->numgroups2, 1);
}

TEST_F(ArrayTest, OnlyAGroupColumnWhenEmptyIsAccepted) {
    type(6, "Group");
    column(6, 3, {"a", "b", "a"});
    select(4, 3, 8, 9);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, true));
    EXPECT_EQ(a->numcolumns, 0);
    EXPECT_EQ(a->numrows, 3);
    EXPECT_EQ(a->firstcol, 6);
    EXPECT_EQ(a->arr.length(), 4u);
    EXPECT_EQ(a->arr.rowlength(), 1u);
    EXPECT_EQ(a->datacolnums.length(), 1u);
    EXPECT_EQ(a->numgroups, 1);
    EXPECT_EQ(a->group1nums, TarrayI::fromValues({1, 2, 1}));
    EXPECT_EQ(a->group2names, TStringList{"All"});
}

TEST_F(ArrayTest, AQuestionMarkColumnCountsAndIsAllMissing) {
    column(4, 3, {"1", "2"});
    column(5, 3, {"?", "?"});
    select(4, 3, 5, 4);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->numcolumns, 2);
    EXPECT_EQ(a->arr[1][2], MISSING);
    EXPECT_EQ(a->arr[2][2], MISSING);

    select(5, 3, 5, 4);
    ASSERT_TRUE(form->getarray(a, true));
    EXPECT_EQ(a->numcolumns, 1);
}

TEST_F(ArrayTest, RowNamesSymbolsAndColours) {
    column(4, 3, {"1", "2", "3", "4"});
    TSheet& s = sheet();
    s.setCell(3, 3, "first");
    s.setCell(2, 3, "Fill inv. tri");
    s.setCell(1, 3, "Red");
    s.setCell(2, 4, "Circle");
    s.setCell(1, 4, "Reddish");
    s.setCell(2, 5, "");
    s.setCell(1, 5, "");
    s.setCell(2, 6, "dot");
    s.setCell(1, 6, "#FF00FF00");
    select(4, 3, 4, 6);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->rownames, (TStringList{"first", "2", "3", "4"}));
    EXPECT_EQ(a->rowsymbols, (TStringList{"Fill inv. tri", "Dot", "Dot", "Dot"}));
    EXPECT_EQ(a->rowcolors, TarrayCol::fromValues({0xFFFF0000u, 0xFF000000u, 0xFF000000u, 0xFF00FF00u}));
}

// A long selection is read in runs on all cores, each run remembering the
// last symbol, colour and group label it read: every record still goes with
// its own sheet row where the texts change on and off the runs' edges.
TEST_F(ArrayTest, RowRecordsOfALongSelectionGoWithTheirRows) {
    constexpr int kRows = 70000;
    TSheet& s = sheet();
    s.setRowCount(kRows + 3);
    type(5, "Group");
    const char* symbols[] = {"Square", "Fill inv. tri", "Circle", ""};  // "Circle" is no symbol
    const char* shownsymbols[] = {"Square", "Fill inv. tri", "Dot", "Dot"};
    const char* colours[] = {"Red", "", "#FF00FF00"};
    const TColor showncolours[] = {0xFFFF0000u, 0xFF000000u, 0xFF00FF00u};
    const char* labels[] = {" A", "a", "b"};
    const char* groups[] = {"A", "A", "b"};
    for (int r = 3; r < kRows + 3; ++r) {
        s.setCell(3, r, "n" + std::to_string(r));
        s.setCell(2, r, symbols[r * 7 / 5000 % 4]);
        s.setCell(1, r, colours[r / 997 % 3]);
        s.setCell(4, r, std::to_string(r));
        s.setCell(5, r, labels[r / 1301 % 3]);
    }
    select(4, 3, 5, kRows + 2);
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    ASSERT_EQ(a->numrows, kRows);
    int wrong = 0;
    for (int i = 1; i <= kRows && wrong < 5; ++i) {
        const int r = i + 2;
        const std::size_t k = static_cast<std::size_t>(i - 1);
        const bool right = a->gridrows[i] == r && a->arr[i][1] == r && a->rownames.at(k) == "n" + std::to_string(r) &&
                           a->rowsymbols.at(k) == shownsymbols[r * 7 / 5000 % 4] && a->rowcolors[i] == showncolours[r / 997 % 3] &&
                           a->group1names.at(static_cast<std::size_t>(a->group1nums[i] - 1)) == groups[r / 1301 % 3];
        if (!right) {
            ++wrong;
            ADD_FAILURE() << "sheet row " << r << ": " << a->rownames.at(k) << " " << a->rowsymbols.at(k) << " " << a->rowcolors[i];
        }
    }
    EXPECT_EQ(a->group1names, (TStringList{"A", "b"}));
}

TEST_F(ArrayTest, PickedColumnsLeaveTheColumnsBetweenThemOut) {
    for (int c = 5; c <= 8; ++c) column(c, 3, {"1", "2", "3"});
    column(6, 30, {"99"});  // below the picked columns' data
    column(7, 3, {"junk"});
    pickColumns({5, 8});
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->numcolumns, 2);
    EXPECT_EQ(a->datacolnums, TarrayI::fromValues({5, 8}));
    EXPECT_EQ(a->numrows, 3);
    EXPECT_EQ(a->firstcol, 5);

    int top, bottom, left, right;
    EXPECT_EQ(form->boundselected(1, top, bottom, left, right), 2);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(bottom, 5);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(right, 8);
}

TEST_F(ArrayTest, PickedRowsLeaveTheRowsBetweenThemOut) {
    column(4, 3, {"1", "2", "3", "4", "5"});
    column(5, 3, {"10", "x", "30", "40", "50"});  // row 4 is not picked
    type(6, "Group");
    column(6, 3, {"a", "b", "c", "a", "b"});
    pickRows({3, 5, 6});
    TmyarrayP a;
    ASSERT_TRUE(form->getarray(a, false));
    EXPECT_EQ(a->firstrow, 3);
    EXPECT_EQ(a->numrows, 3);
    EXPECT_EQ(a->gridrows, TarrayI::fromValues({3, 5, 6}));
    EXPECT_EQ(a->rownames, (TStringList{"1", "3", "4"}));
    EXPECT_EQ(a->arr[2][1], 3.0);
    EXPECT_EQ(a->arr[3][2], 40.0);
    EXPECT_EQ(a->group1names, (TStringList{"a", "c"}));
    EXPECT_EQ(a->group1nums, TarrayI::fromValues({1, 2, 1}));
}

// A window that reads the columns and draws rows too makes the block from
// them: it must be the block getarray reads, cell for cell, wherever the
// columns start and end and whichever rows were picked.
TEST_F(ArrayTest, TheBlockMadeFromTheColumnsIsTheBlockReadFromTheSheet) {
    struct Case {
        const char* what;
        std::function<void(ArrayTest&)> setup;
    };
    const std::vector<Case> cases = {
        {"columns of different spans",
         [](ArrayTest& t) {
             t.column(4, 5, {"1", "?", "3"});        // rows 5..7
             t.column(5, 3, {"10", "", "30", "40"});  // rows 3..6
             t.column(6, 8, {"-2.5"});                // row 8
             t.sheet().setCell(3, 4, "r2");
             t.sheet().setCell(2, 6, "Square");
             t.select(4, 3, 6, 20);
         }},
        {"text and group columns among them",
         [](ArrayTest& t) {
             t.type(4, "String");
             t.column(4, 3, {"a", "b", "c", "d"});
             t.column(5, 4, {"1", "2", "3"});
             t.type(6, "Group");
             t.column(6, 3, {"g", "h", "g", "h"});
             t.column(7, 3, {"7", "8"});
             t.name(7, "Depth");
             t.type(7, "Ordinal");
             t.select(4, 3, 7, 6);
         }},
        {"picked rows",
         [](ArrayTest& t) {
             t.column(4, 3, {"1", "2", "3", "4", "5", "6"});
             t.column(5, 6, {"60", "70", "80"});  // starts at a row not picked first
             t.pickRows({3, 5, 7, 8});
         }},
        {"picked columns",
         [](ArrayTest& t) {
             for (int c = 4; c <= 7; ++c) t.column(c, 2 + c, {"1", "2"});
             t.pickColumns({5, 7});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        k.setup(*this);
        TcolumnsP c;
        TmyarrayP read;
        ASSERT_TRUE(form->getcolumns(c));
        ASSERT_TRUE(form->getarray(read, true));
        const TmyarrayP made = numericblock(*c);
        EXPECT_EQ(made->firstrow, read->firstrow);
        EXPECT_EQ(made->firstcol, read->firstcol);
        ASSERT_EQ(made->numrows, read->numrows);
        ASSERT_EQ(made->numcolumns, read->numcolumns);
        EXPECT_EQ(made->colnames, read->colnames);
        EXPECT_EQ(made->datatypes, read->datatypes);
        EXPECT_EQ(made->datacolnums, read->datacolnums);
        EXPECT_EQ(made->rownames, read->rownames);
        EXPECT_EQ(made->rowsymbols, read->rowsymbols);
        EXPECT_EQ(made->rowcolors, read->rowcolors);
        EXPECT_EQ(made->gridrows, read->gridrows);
        for (int i = 1; i <= read->numrows; ++i)
            for (int j = 1; j <= read->numcolumns; ++j) EXPECT_EQ(made->arr[i][j], read->arr[i][j]) << i << "," << j;
    }
}

TEST_F(ArrayTest, BoundSelectedReadsTheNamedSheet) {
    int top, bottom, left, right;
    EXPECT_EQ(form->boundselected(2, top, bottom, left, right), 0);
    EXPECT_EQ(top, 2147483647);
    EXPECT_EQ(bottom, -2147483647);
    EXPECT_EQ(left, 2147483647);
    EXPECT_EQ(right, -2147483647);

    TSheet& s2 = form->gridOf(2)->sheet();
    s2.setCell(6, 9, "x");
    s2.setCell(9, 4, "?");
    s2.setCell(12, 40, "1");  // outside the range
    s2.selectRange(5, 1, 10, 20);
    EXPECT_EQ(form->boundselected(2, top, bottom, left, right), 2);
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 9);
    EXPECT_EQ(left, 6);
    EXPECT_EQ(right, 9);
    EXPECT_EQ(form->boundselected(1, top, bottom, left, right), 0);
}

// Reading a selection of a hundred thousand rows (what an analysis window
// does first) shows its own progress window when nobody else does, from its
// first rows on; Stop there ends the reading as a refusal does, without a
// word and without a record, so that the window does not open.
TEST_F(ArrayTest, ReadingALargeSelectionShowsItsProgressAndStopEndsIt) {
    constexpr int kRows = 100000;
    sheet().setRowCount(kRows + 3);
    for (int r = 3; r < kRows + 3; ++r)
        for (int c = 4; c <= 7; ++c) sheet().setCell(c, r, std::to_string((r * 13 + c) % 977));
    select(4, 3, 7, kRows + 2);
    const int threads = parallelthreads();
    // On one thread every run of rows read is told.
    setparallelthreads(1);
    const std::function<bool()> reads[] = {
        [&] {
            TmyarrayP arr;
            const bool got = form->getarray(arr, false);
            EXPECT_EQ(got, arr != nullptr);
            return got;
        },
        [&] {
            TcolumnsP cols;
            const bool got = form->getcolumns(cols);
            EXPECT_EQ(got, cols != nullptr);
            return got;
        },
    };
    for (const auto& read : reads) {
        {
            stelk::test::ProgressSeen seen;
            EXPECT_TRUE(read());
            ASSERT_FALSE(seen.values.empty());
            EXPECT_LE(seen.values.front(), 5);
            EXPECT_LE(seen.largeststep(), 20) << ::testing::PrintToString(seen.values);
        }
        {
            stelk::test::StopWhenShown stop;
            EXPECT_FALSE(read());
            EXPECT_EQ(stop.clicks, 1);
        }
        EXPECT_TRUE(noMessages()) << stelk::test::dialogs().texts().join("|").toStdString();
    }
    setparallelthreads(threads);
}

// The text and group columns of a large selection are read after its
// numbers, and they too are where Stop is heard: stopped there, the reading
// ends as a refusal does, without a word and without a record.
TEST_F(ArrayTest, StopWhileReadingTextOrGroupColumnsEndsTheReading) {
    constexpr int kRows = 100000;
    sheet().setRowCount(kRows + 3);
    type(4, "String");
    type(5, "Group");
    for (int r = 3; r < kRows + 3; ++r) {
        sheet().setCell(4, r, "t" + std::to_string(r % 1013));
        sheet().setCell(5, r, r % 3 == 0 ? " A" : r % 3 == 1 ? "b" : "a");
    }
    const struct Case {
        const char* what;
        int left, right;
        std::function<bool()> read;
    } cases[] = {
        {"a text column", 4, 4,
         [&] {
             TcolumnsP cols;
             const bool got = form->getcolumns(cols);
             if (got) {
                 EXPECT_EQ(cols->columnlist.at(0)->strings.size(), std::size_t(kRows));
             }
             return got;
         }},
        {"a group column, as columns", 5, 5,
         [&] {
             TcolumnsP cols;
             const bool got = form->getcolumns(cols);
             if (got) {
                 EXPECT_EQ(cols->group1names, (TStringList{"A", "b"}));
             }
             return got;
         }},
        {"a group column, as an array", 4, 5,
         [&] {
             TmyarrayP arr;
             const bool got = form->getarray(arr, true);
             if (got) {
                 EXPECT_EQ(arr->group1names, (TStringList{"A", "b"}));
                 EXPECT_EQ(arr->group1nums[1], 1);  // " A"
                 EXPECT_EQ(arr->group1nums[2], 2);  // "b"
                 EXPECT_EQ(arr->group1nums[3], 1);  // "a"
                 EXPECT_EQ(arr->group1nums[4], 1);  // " A" again
             }
             return got;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.left, 3, c.right, kRows + 2);
        EXPECT_TRUE(c.read());
        {
            // Past the row attributes: only the text and group columns are
            // read after them.
            stelk::test::StopWhenShown stop(31);
            EXPECT_FALSE(c.read());
            ASSERT_EQ(stop.clicks, 1);
            EXPECT_GE(stop.stoppedat.front(), 31);
        }
        EXPECT_TRUE(noMessages()) << stelk::test::dialogs().texts().join("|").toStdString();
    }
}

}  // namespace
