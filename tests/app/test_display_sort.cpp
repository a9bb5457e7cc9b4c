// The order in which the sheet sorts: numbers by value before texts, texts
// (letters included) by character codes, empty cells last, equal cells in
// their old order.
#include <gtest/gtest.h>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;

namespace {

class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        stelk::test::dialogs().clear();
        setLocaleDecimalSeparator('.');
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
};

}  // namespace

TEST_F(SortTest, ComparisonTable) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"9", "10", -1},     {"2,5", "9", -1},  {"10", "9", 1},     {"1.0", "1", 0},  {"-3", "2", -1},
        // Letters are texts, the nucleotide letters too: they sort as what
        // the cells say, among the words.
        {"A", "2", 1},       {"g", "3", 1},     {"A", "C", -1},     {"C", "B", 1},    {"t", "T", 1},
        {"10", "X", -1},     {"X", "abc", -1},  {"abc", "abc", 0},  {"abc", "ABC", 1},
        // Numbers before texts, whatever their characters.
        {"10", "1a", -1},    {"1a", "2", 1},    {"?", "1", 1},      {"?", "abc", -1}, {"B", "A", 1},
        {"", "5", 1},        {"5", "", -1},     {"", "abc", 1},     {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(TmainForm::mainGridCustomCompare(c.a, c.b), c.expected);
        EXPECT_EQ(TmainForm::mainGridCustomCompare(c.b, c.a), -c.expected);
    }
}

TEST_F(SortTest, ComparisonIsATotalOrderOnMixedCells) {
    // Comparing numbers and texts by characters would give 2 < 10 < 1a < 2.
    const std::vector<std::string> v = {"2", "10", "1a", "?", "", "A", "t", "2,5", "-1", "abc", "X", "1e2", "0"};
    for (const std::string& a : v)
        for (const std::string& b : v)
            for (const std::string& c : v) {
                if (TmainForm::mainGridCustomCompare(a, b) < 0 && TmainForm::mainGridCustomCompare(b, c) < 0) {
                    EXPECT_LT(TmainForm::mainGridCustomCompare(a, c), 0) << a << " " << b << " " << c;
                }
            }
}

TEST_F(SortTest, CommaLocaleReadsCommasAsTheMark) {
    setLocaleDecimalSeparator(',');
    EXPECT_EQ(TmainForm::mainGridCustomCompare("2,5", "10"), -1);
    EXPECT_EQ(TmainForm::mainGridCustomCompare("2.5", "2,4"), 1);
}

TEST_F(SortTest, SortingTheSheetIsStableWithEmptyCellsLast) {
    TmainForm form;
    TDataGrid* grid = form.mainGrid;
    TSheet& s = grid->sheet();
    const std::vector<std::string> values = {"10", "abc", "", "2", "X", "2,5", "?", "2", "", "A"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.setCell(4, 3 + static_cast<int>(i), values[i]);
        s.setCell(5, 3 + static_cast<int>(i), "m" + std::to_string(i));
    }
    auto column = [&](int col) {
        std::vector<std::string> out;
        for (int r = 3; r < 3 + static_cast<int>(values.size()); ++r) out.push_back(s.cell(col, r));
        return out;
    };
    grid->sortRows(4, 3, 12, true);
    EXPECT_EQ(column(4), (std::vector<std::string>{"2", "2", "2,5", "10", "?", "A", "X", "abc", "", ""}));
    // Equal cells keep their order; whole rows move, names included.
    EXPECT_EQ(column(5), (std::vector<std::string>{"m3", "m7", "m5", "m0", "m6", "m9", "m4", "m1", "m2", "m8"}));
    EXPECT_EQ(s.cell(3, 3), "4");

    grid->sortRows(4, 3, 12, false);
    EXPECT_EQ(column(4), (std::vector<std::string>{"abc", "X", "A", "?", "10", "2,5", "2", "2", "", ""}));
    EXPECT_EQ(column(5)[6], "m3");
    EXPECT_EQ(column(5)[7], "m7");
    // Rows outside the range stay.
    EXPECT_EQ(s.cell(3, 13), "11");
}
