// getcolumns, freecolumns and getgroups_ascolumns on small sheets (grid
// coordinates: data rows from 3, data columns from 4).
#include <functional>

#include "test_selection_fixture.h"

using namespace stelk;
using stelk::test::SelectionTest;

namespace {

using ColumnsTest = SelectionTest;

std::vector<double> values(const Tcolumn& c) {
    const auto& v = c.vec.storage();
    return v.empty() ? std::vector<double>{} : std::vector<double>(v.begin() + 1, v.end());
}

struct FailureCase {
    const char* what;
    bool silent;
    std::function<void(ColumnsTest&)> setup;
    const char* message;
};

TEST_F(ColumnsTest, EachFailureShowsItsMessageAndLeavesNoRecord) {
    const std::vector<FailureCase> cases = {
        {"empty cells only", false, [](ColumnsTest& t) { t.select(4, 3, 9, 40); }, "No data columns selected"},
        {"a word, flag clear", false,
         [](ColumnsTest& t) {
             t.name(5, "Len");
             t.sheet().setCell(3, 5, "r3");
             t.column(5, 3, {"1", "2", "abc"});
             t.select(4, 3, 5, 5);
         },
         "Invalid value \"abc\" in row r3 column Len"},
        {"nan, flag clear", false,
         [](ColumnsTest& t) {
             t.column(4, 3, {"NaN"});
             t.select(4, 3, 4, 3);
         },
         "Invalid value \"NaN\" in row 1 column A (missing values are empty cells or \"?\")"},
        {"the first invalid cell column by column is named", false,
         [](ColumnsTest& t) {
             t.column(4, 3, {"1", "2", "3", "bad"});
             t.column(5, 3, {"worse", "2"});
             t.select(4, 3, 5, 6);
         },
         "Invalid value \"bad\" in row 4 column A"},
        {"a column without numbers is named before a later invalid cell", false,
         [](ColumnsTest& t) {
             t.column(4, 3, {"?", "?"});
             t.column(5, 3, {"x"});
             t.select(4, 3, 5, 4);
         },
         "No valid data in column A"},
        {"only question marks", false,
         [](ColumnsTest& t) {
             t.column(4, 3, {"1"});
             t.name(5, "Q");
             t.column(5, 3, {"?", "", "?"});
             t.select(4, 3, 5, 5);
         },
         "No valid data in column Q"},
        {"only question marks, even when silent", true,
         [](ColumnsTest& t) {
             t.column(4, 3, {"?"});
             t.select(4, 3, 4, 3);
         },
         "No valid data in column A"},
        {"only words when silent", true,
         [](ColumnsTest& t) {
             t.column(4, 3, {"abc", "def"});
             t.select(4, 3, 4, 4);
         },
         "No valid data in column A"},
        {"third group column", false,
         [](ColumnsTest& t) {
             t.column(4, 3, {"1"});
             for (int c : {5, 6, 7}) {
                 t.type(c, "Group");
                 t.column(c, 3, {"g"});
             }
             t.select(4, 3, 7, 3);
         },
         "Maximum two group columns allowed"},
        {"the leftmost faulty column is told, whatever the columns right of it hold", false,
         [](ColumnsTest& t) {
             t.column(4, 3, {"1", "2"});
             t.column(5, 3, {"3", "x4"});
             t.column(6, 3, {"y", "5"});
             t.column(7, 3, {"?", "?"});
             t.select(4, 3, 7, 4);
         },
         "Invalid value \"x4\" in row 2 column B"},
        {"an invalid cell is reported before a third group column", false,
         [](ColumnsTest& t) {
             for (int c : {4, 5, 6}) {
                 t.type(c, "Group");
                 t.column(c, 3, {"g"});
             }
             t.column(7, 3, {"1e"});
             t.select(4, 3, 7, 3);
         },
         "Invalid value \"1e\" in row 1 column D"},
    };
    for (const FailureCase& fc : cases) {
        SCOPED_TRACE(fc.what);
        SetUp();
        fc.setup(*this);
        form->getcolumns_silent = fc.silent;
        TcolumnsP cols = std::make_unique<Tcolumns>();
        EXPECT_FALSE(form->getcolumns(cols));
        EXPECT_EQ(cols, nullptr);
        EXPECT_EQ(onlyError(), fc.message);
    }
}

TEST_F(ColumnsTest, ColumnsKeepTheirOwnLengths) {
    column(4, 3, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    column(5, 3, {"1", "2", "3", "4", "5"});
    column(6, 5, {"?", "7", "8"});  // first selected cell empty
    name(6, "Late");
    type(6, "Binary");
    select(4, 3, 6, 50);
    TcolumnsP c;
    ASSERT_TRUE(form->getcolumns(c));
    EXPECT_TRUE(noMessages());
    EXPECT_EQ(c->numrows, 10);
    EXPECT_EQ(c->firstrow, 3);
    EXPECT_EQ(c->firstcol, 4);
    ASSERT_EQ(c->numcolumns, 3);
    ASSERT_EQ(c->columnlist.size(), 3u);
    const Tcolumn& a = *c->columnlist[0];
    const Tcolumn& b = *c->columnlist[1];
    const Tcolumn& late = *c->columnlist[2];
    EXPECT_EQ(a.nall, 10);
    EXPECT_EQ(a.n, 10);
    EXPECT_EQ(b.nall, 5);
    EXPECT_EQ(b.vec.length(), 6u);
    EXPECT_EQ(late.name, "Late");
    EXPECT_EQ(late.datatype, "Binary");
    EXPECT_EQ(late.colnum, 6);
    EXPECT_EQ(late.firstrow, 5);
    EXPECT_EQ(late.nall, 3);
    EXPECT_EQ(late.n, 2);
    EXPECT_EQ(values(late), (std::vector<double>{MISSING, 7, 8}));
    EXPECT_EQ(late.name2, "");
    EXPECT_EQ(late.groupnum1, 0);
    EXPECT_TRUE(late.strings.empty());
    EXPECT_EQ(c->numgroups, 0);
    EXPECT_EQ(c->group1names, TStringList{"All"});
    EXPECT_EQ(c->group2names, TStringList{"All"});
    EXPECT_EQ(c->group1nums, TarrayI::fromValues({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(c->rownames.size(), 10u);
    form->freecolumns(c);
    EXPECT_EQ(c, nullptr);
    form->freecolumns(c);
}

TEST_F(ColumnsTest, TextColumnsKeepEveryCellAsText) {
    type(4, "String");
    column(4, 3, {"ab", " c ", "", "1,5"});
    select(4, 3, 4, 9);
    TcolumnsP c;
    ASSERT_TRUE(form->getcolumns(c));
    const Tcolumn& t = *c->columnlist.at(0);
    EXPECT_EQ(t.nall, 4);
    EXPECT_EQ(t.n, 4);
    EXPECT_EQ(t.strings, (TStringList{"ab", " c ", "", "1,5"}));
    EXPECT_TRUE(t.vec.storage().empty());
}

TEST_F(ColumnsTest, SilentFlagTurnsWordsIntoMissingValues) {
    column(4, 3, {"1", "abc", "3"});
    select(4, 3, 4, 5);
    form->getcolumns_silent = true;
    TcolumnsP c;
    ASSERT_TRUE(form->getcolumns(c));
    EXPECT_TRUE(noMessages());
    EXPECT_EQ(values(*c->columnlist[0]), (std::vector<double>{1, MISSING, 3}));
    EXPECT_EQ(c->columnlist[0]->n, 2);
}

TEST_F(ColumnsTest, ALargeBlockReadInRunsOfRowsIsReadAsInOnePass) {
    // 20,000 rows of 11 columns are read in runs of rows on several cores.
    // Column 5 starts late and ends early, column 6 holds two words in
    // different runs, column 7 a "?" in every run; the record and the first
    // fault must be those of one pass over the rows.
    const int rows = 20000;
    sheet().setSize(16, rows + 3);
    for (int c = 4; c <= 14; ++c) {
        std::vector<std::string> cells(rows);
        for (int i = 0; i < rows; ++i) cells[static_cast<std::size_t>(i)] = std::to_string((i * 7 + c) % 1000);
        if (c == 5)
            for (int i = 0; i < rows; ++i)
                if (i < 9000 || i > 17000) cells[static_cast<std::size_t>(i)].clear();
        if (c == 6) cells[12000] = "x1", cells[17500] = "x2";
        if (c == 7)
            for (int i = 0; i < rows; i += 5000) cells[static_cast<std::size_t>(i)] = "?";
        column(c, 3, cells);
    }
    select(4, 3, 14, 3 + rows - 1);
    TcolumnsP c;
    form->getcolumns_silent = true;
    ASSERT_TRUE(form->getcolumns(c));
    ASSERT_EQ(c->columnlist.size(), 11u);
    const Tcolumn& late = *c->columnlist[1];
    EXPECT_EQ(late.firstrow, 3 + 9000);
    EXPECT_EQ(late.nall, 8001);
    EXPECT_EQ(late.n, 8001);
    EXPECT_EQ(late.vec[1], (9000 * 7 + 5) % 1000);
    const Tcolumn& words = *c->columnlist[2];
    EXPECT_EQ(words.n, rows - 2);
    EXPECT_EQ(words.vec[12001], MISSING);
    EXPECT_EQ(words.vec[17501], MISSING);
    EXPECT_EQ(words.vec[17502], (17501 * 7 + 6) % 1000);
    EXPECT_EQ(c->columnlist[3]->n, rows - 4);
    EXPECT_EQ(c->columnlist[10]->vec[rows], ((rows - 1) * 7 + 14) % 1000);
    form->getcolumns_silent = false;
    EXPECT_FALSE(form->getcolumns(c));
    EXPECT_EQ(stelk::test::dialogs().texts(), QStringList{"Invalid value \"x1\" in row " +
                                             QString::fromStdString(sheet().cell(3, 3 + 12000)) + " column " +
                                             QString::fromStdString(sheet().cell(6, 2))});
}

TEST_F(ColumnsTest, OnlyAGroupColumnGivesNoColumnsAndOneGroupColumn) {
    type(5, "Group");
    column(5, 3, {"a", "b"});
    select(4, 3, 6, 4);
    TcolumnsP c;
    ASSERT_TRUE(form->getcolumns(c));
    EXPECT_EQ(c->numcolumns, 0);
    EXPECT_TRUE(c->columnlist.empty());
    EXPECT_EQ(c->numgroups, 1);
    EXPECT_EQ(c->group1names, (TStringList{"a", "b"}));
    EXPECT_EQ(c->group2names, TStringList{"All"});
}

TEST_F(ColumnsTest, PickedColumnsAndPickedRows) {
    for (int col = 5; col <= 8; ++col) column(col, 3, {"1", "2", "3", "4"});
    column(6, 20, {"x"});
    pickColumns({5, 8});
    TcolumnsP c;
    ASSERT_TRUE(form->getcolumns(c));
    ASSERT_EQ(c->numcolumns, 2);
    EXPECT_EQ(c->columnlist[1]->colnum, 8);
    EXPECT_EQ(c->numrows, 4);

    pickRows({4, 6});
    ASSERT_TRUE(form->getcolumns(c));
    EXPECT_EQ(c->numcolumns, 4);
    EXPECT_EQ(c->numrows, 2);
    EXPECT_EQ(c->gridrows, TarrayI::fromValues({4, 6}));
    EXPECT_EQ(c->columnlist[0]->firstrow, 4);
    EXPECT_EQ(values(*c->columnlist[0]), (std::vector<double>{2, 4}));
}

TEST_F(ColumnsTest, SplitByOneGroupColumnInLabelOrder) {
    name(4, "Len");
    column(4, 3, {"1", "2", "3", "4", "5", "6"});
    type(5, "Group");
    column(5, 3, {"x", "y", "z", "X", "?", "z"});
    select(4, 3, 5, 8);
    TcolumnsP src, dst;
    ASSERT_TRUE(form->getcolumns(src));
    form->getgroups_ascolumns(src, dst);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(src->numcolumns, 1);  // left as it was
    EXPECT_EQ(dst->numcolumns, 3);
    EXPECT_EQ(dst->numgroups, 0);
    EXPECT_EQ(dst->firstrow, 3);
    EXPECT_EQ(dst->numrows, 6);
    // The groups' entries are no sheet rows: they are drawn in the
    // default colour, never in a transparent one.
    EXPECT_EQ(dst->rowcolors, TarrayCol::fromValues({0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                                     0xFF000000u}));
    EXPECT_TRUE(dst->rownames.empty());
    ASSERT_EQ(dst->columnlist.size(), 3u);
    const char* names[] = {"x", "y", "z"};
    const std::vector<std::vector<double>> expected = {{1, 4}, {2}, {3, 6}};
    for (int j = 0; j < 3; ++j) {
        const Tcolumn& col = *dst->columnlist[j];
        EXPECT_EQ(col.name, names[j]);
        EXPECT_EQ(col.name2, "All");
        EXPECT_EQ(col.datatype, "-");
        EXPECT_EQ(col.colnum, j + 1);
        EXPECT_EQ(col.groupnum1, j + 1);
        EXPECT_EQ(col.groupnum2, 1);
        EXPECT_EQ(col.firstrow, 3);
        EXPECT_EQ(values(col), expected[j]);
        EXPECT_EQ(col.nall, static_cast<int>(expected[j].size()));
        EXPECT_EQ(col.n, col.nall);
    }
}

TEST_F(ColumnsTest, SplitByTwoGroupColumnsRunsByGroupOneThenGroupTwo) {
    // The data column starts two rows below the groups: its entries must
    // stay with their own rows' groups.
    column(4, 5, {"10", "?", "30", "40"});  // rows 5..8
    type(5, "Group");
    column(5, 3, {"m", "m", "m", "f", "f", "m"});
    type(6, "Group");
    column(6, 3, {"a", "b", "b", "a", "b", "b"});
    select(4, 3, 6, 8);
    TcolumnsP src, dst;
    ASSERT_TRUE(form->getcolumns(src));
    ASSERT_EQ(src->columnlist[0]->firstrow, 5);
    form->getgroups_ascolumns(src, dst);
    ASSERT_EQ(dst->numcolumns, 4);
    // rows 5..8: (m,b) 10, (f,a) ?, (f,b) 30, (m,b) 40
    struct Expect {
        const char* name;
        const char* name2;
        std::vector<double> v;
        int n;
    };
    const Expect e[] = {{"m", "a", {}, 0}, {"m", "b", {10, 40}, 2}, {"f", "a", {MISSING}, 0}, {"f", "b", {30}, 1}};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const Tcolumn& col = *dst->columnlist[j];
        EXPECT_EQ(col.name, e[j].name);
        EXPECT_EQ(col.name2, e[j].name2);
        EXPECT_EQ(values(col), e[j].v);
        EXPECT_EQ(col.nall, static_cast<int>(e[j].v.size()));
        EXPECT_EQ(col.n, e[j].n);
        EXPECT_EQ(col.groupnum1, j / 2 + 1);
        EXPECT_EQ(col.groupnum2, j % 2 + 1);
    }
}

TEST_F(ColumnsTest, SplitBySingleLabelKeepsTheColumnNameAndRowNames) {
    name(4, "Len");
    column(4, 4, {"1", "2", "3"});  // rows 4..6
    type(5, "Group");
    column(5, 3, {"g", "g", "G", "g"});
    sheet().setCell(1, 5, "Red");
    select(4, 3, 5, 6);
    TcolumnsP src, dst;
    ASSERT_TRUE(form->getcolumns(src));
    form->getgroups_ascolumns(src, dst);
    ASSERT_EQ(dst->numcolumns, 1);
    // The rows keep their colours; a row without one has the default.
    EXPECT_EQ(dst->rowcolors[1], 0xFF000000u);
    EXPECT_EQ(dst->rowcolors[2], 0xFFFF0000u);
    EXPECT_EQ(dst->rowcolors[3], 0xFF000000u);
    EXPECT_EQ(dst->columnlist[0]->name, "Len");
    EXPECT_EQ(dst->columnlist[0]->name2, "All");
    EXPECT_EQ(values(*dst->columnlist[0]), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(dst->rownames, (TStringList{"2", "3", "4"}));
    EXPECT_EQ(dst->rowsymbols, (TStringList{"Dot", "Dot", "Dot"}));
}

}  // namespace
