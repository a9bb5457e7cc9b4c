#include <gtest/gtest.h>

#include "app/formats/exchange.h"
#include "app/mainUnit.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

class SheetLayout : public ::testing::Test {
protected:
    TmainForm form;
    TSheet& sheet() { return form.currentSheet(); }
};

}  // namespace

TEST_F(SheetLayout, NewSheetHasAttributesHiddenAndFirstDataCellSelected) {
    const TSheet& s = sheet();
    EXPECT_EQ(s.cell(1, 0), "Color");
    EXPECT_EQ(s.cell(2, 0), "Symbol");
    EXPECT_EQ(s.cell(3, 0), "Name");
    EXPECT_EQ(s.cell(0, 1), "Type");
    EXPECT_EQ(s.cell(0, 2), "Name");
    EXPECT_EQ(s.cell(5, 1), "-");
    EXPECT_EQ(s.cell(1, 50), "Black");
    EXPECT_EQ(s.color(1, 50), 0xFF000000u);
    EXPECT_EQ(s.cell(2, 50), "Dot");
    EXPECT_EQ(s.cell(3, 50), "48");
    EXPECT_EQ(s.color(3, 50), 0xFFFAEBD7u);
    EXPECT_EQ(s.color(6, 2), 0xFFFAEBD7u);
    EXPECT_EQ(s.color(6, 5), 0u);
    EXPECT_EQ(s.rowHeight(1), 0);
    EXPECT_EQ(s.rowHeight(2), 0);
    EXPECT_EQ(s.colWidth(2), 0);
    EXPECT_EQ(s.colWidth(4), 80);
    EXPECT_EQ(s.fixedRows(), 3);
    EXPECT_EQ(s.fixedCols(), 4);
    EXPECT_EQ(s.selection().left, 4);
    EXPECT_EQ(s.selection().top, 3);
    EXPECT_EQ(s.selection().right, 4);
    EXPECT_EQ(s.selection().bottom, 3);
}

TEST_F(SheetLayout, InitializeResetsSizeTextsAndPictures) {
    TSheet& s = sheet();
    s.setSize(40, 200);
    s.setCell(7, 150, "x");
    s.setCell(5, 1, "Group");
    s.setPicture(5, 0, "g_blue.png");
    form.initializeGrid(1);
    EXPECT_EQ(s.rowCount(), 102);
    EXPECT_EQ(s.colCount(), 30);
    EXPECT_EQ(s.cell(5, 1), "-");
    EXPECT_EQ(s.picture(5, 0), "");
}

TEST_F(SheetLayout, BoundgridFindsTheLastRowAndColumnIndependently) {
    struct Case {
        std::vector<std::pair<int, int>> cells;  // (col, row)
        int maxrow, maxcol;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{{5, 10}}, 10, 5},
        {{{9, 3}, {4, 20}}, 20, 9},
        {{{4, 3}}, 3, 4},
    };
    for (const Case& c : cases) {
        form.initializeGrid(1);
        for (auto [col, row] : c.cells) sheet().setCell(col, row, "1");
        int maxrow = -1, maxcol = -1;
        form.boundgrid(1, maxrow, maxcol);
        EXPECT_EQ(maxrow, c.maxrow);
        EXPECT_EQ(maxcol, c.maxcol);
    }
}

TEST_F(SheetLayout, ASaveKeepsTheRowsAndColumnsBeyondTheDataThatHoldWhatTheUserGaveThem) {
    using formats::TKeptAttributes;
    struct Case {
        int col, row;
        const char* text;
        TKeptAttributes kept;
        int maxrow, maxcol;  // with one data cell at (4, 3)
    };
    const Case cases[] = {
        {3, 20, "holotype", TKeptAttributes::All, 20, 4},
        {3, 20, "holotype", TKeptAttributes::Names, 20, 4},
        {3, 20, "57", TKeptAttributes::All, 3, 4},     // a number: the sheet's own kind of name
        {3, 20, "r7", TKeptAttributes::All, 3, 4},     // the name Insert rows gives
        {3, 20, "r7b", TKeptAttributes::All, 20, 4},
        {1, 20, "Red", TKeptAttributes::All, 20, 4},
        {1, 20, "#FF000000", TKeptAttributes::All, 3, 4},  // black, written another way
        {1, 20, "Red", TKeptAttributes::Names, 3, 4},
        {2, 20, "Star", TKeptAttributes::All, 20, 4},
        {2, 20, "Dot", TKeptAttributes::All, 3, 4},
        {2, 20, "Star", TKeptAttributes::Names, 3, 4},
        {12, 2, "Depth", TKeptAttributes::All, 3, 12},
        {12, 2, "Depth", TKeptAttributes::Names, 3, 12},
        {12, 2, "Q", TKeptAttributes::All, 3, 4},   // another column's letter, as after a removal
        {12, 2, "c9", TKeptAttributes::All, 3, 4},  // the name Insert columns gives
        {12, 2, "7", TKeptAttributes::All, 3, 4},   // the number an import gives
        {12, 1, "Group", TKeptAttributes::All, 3, 12},
        {12, 1, "Group", TKeptAttributes::Names, 3, 4},
        {12, 1, "-", TKeptAttributes::All, 3, 4},
    };
    for (const Case& c : cases) {
        form.initializeGrid(1);
        sheet().setCell(4, 3, "1");
        sheet().setCell(c.col, c.row, c.text);
        int maxrow = -1, maxcol = -1;
        formats::keptArea(sheet(), c.kept, maxrow, maxcol);
        const std::string what = std::string(c.text) + " at " + std::to_string(c.col) + "," + std::to_string(c.row);
        EXPECT_EQ(maxrow, c.maxrow) << what;
        EXPECT_EQ(maxcol, c.maxcol) << what;
    }
    // Nothing at all: nothing to keep.
    form.initializeGrid(1);
    int maxrow = -1, maxcol = -1;
    formats::keptArea(sheet(), TKeptAttributes::All, maxrow, maxcol);
    EXPECT_EQ(maxrow, 0);
    EXPECT_EQ(maxcol, 0);
}

TEST_F(SheetLayout, FixgridRepairsColoursSymbolsNamesAndTypes) {
    TSheet& s = sheet();
    s.setCell(1, 3, "Reddish");
    s.setCell(1, 4, "#FF00FF00");
    s.setCell(1, 5, "");
    s.setCell(1, 6, "clared");
    s.setCell(2, 3, "dot");
    s.setCell(2, 4, "Fill inv. tri");
    s.setCell(3, 12, "");
    s.setCell(4, 1, "group");
    s.setCell(5, 1, "Ordinal");
    s.setCell(6, 2, "");
    form.fixgrid();
    EXPECT_EQ(s.cell(1, 3), "Black");
    EXPECT_EQ(s.color(1, 3), 0xFF000000u);
    EXPECT_EQ(s.cell(1, 4), "#FF00FF00");
    EXPECT_EQ(s.color(1, 4), 0xFF00FF00u);
    EXPECT_EQ(s.cell(1, 5), "Black");
    EXPECT_EQ(s.color(1, 6), 0xFFFF0000u);
    EXPECT_EQ(s.cell(2, 3), "Dot");
    EXPECT_EQ(s.cell(2, 4), "Fill inv. tri");
    EXPECT_EQ(s.cell(3, 12), "10");
    EXPECT_EQ(s.cell(4, 1), "-");
    EXPECT_EQ(s.cell(5, 1), "Ordinal");
    EXPECT_EQ(s.cell(6, 2), "");
}

TEST(SheetVocabulary, ValidsymbolKeepsOnlyTheExactNames) {
    EXPECT_EQ(TmainForm::validsymbol("Fill inv. tri"), "Fill inv. tri");
    EXPECT_EQ(TmainForm::validsymbol("Image 8"), "Image 8");
    EXPECT_EQ(TmainForm::validsymbol("Circle"), "Dot");
    EXPECT_EQ(TmainForm::validsymbol(""), "Dot");
    EXPECT_EQ(TmainForm::validsymbol("star"), "Dot");
}

TEST(SheetVocabulary, ChangecommasUnderBothLocales) {
    struct Case {
        char locale;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {'.', " 3,14 ", "3.14"}, {'.', "1,000.5", "1.000.5"}, {'.', "1e-3", "1E-3"}, {'.', "a", "1"},
        {'.', " u", "2"},        {'.', "acgt", "ACGT"},       {'.', "?", "?"},       {'.', "", ""},
        {'.', "t", "2"},         {'.', "g\t", "4"},           {'.', "c", "3"},       {'.', "b", "B"},
        {',', "3.14", "3,14"},   {',', "3,14", "3,14"},
    };
    for (const Case& c : cases) {
        setLocaleDecimalSeparator(c.locale);
        std::string s = c.in;
        TmainForm::changecommas(s);
        EXPECT_EQ(s, c.out) << "input '" << c.in << "' locale " << c.locale;
    }
    setLocaleDecimalSeparator('\0');
}

TEST(SheetVocabulary, ColourTextUsesKeywordsWithInitialCapitalElseHex) {
    EXPECT_EQ(colorToText(0xFF000000), "Black");
    EXPECT_EQ(colorToText(0xFFFAEBD7), "Antiquewhite");
    EXPECT_EQ(colorToText(0xFF00FFFF), "Aqua");     // not Cyan
    EXPECT_EQ(colorToText(0xFFFF00FF), "Fuchsia");  // not Magenta
    EXPECT_EQ(colorToText(0xFF808080), "Gray");     // not Grey
    EXPECT_EQ(colorToText(0xFF123456), "#FF123456");
    EXPECT_EQ(colorToText(0x80FF0000), "#80FF0000");
    EXPECT_EQ(colorFromText("RED"), std::optional<TColor>(0xFFFF0000));
    EXPECT_EQ(colorFromText("claBlue"), std::optional<TColor>(0xFF0000FF));
    EXPECT_EQ(colorFromText("xFF00FF00"), std::optional<TColor>(0xFF00FF00));
    EXPECT_FALSE(colorFromText("Reddish"));
    EXPECT_FALSE(colorFromText("#GG000000"));
}

TEST(SheetVocabulary, ColourTableMatchesQtsSvgKeywords) {
    // Qt's own table of SVG colour names is an independent reference for
    // the 147 keywords and their values.
    int n = 0;
    const TNamedColor* table = namedColors(&n);
    EXPECT_EQ(n, 147);
    for (int i = 0; i < n; ++i) {
        QColor q = QColor::fromString(QString::fromLatin1(table[i].name));
        ASSERT_TRUE(q.isValid()) << table[i].name;
        EXPECT_EQ(q.rgba(), table[i].argb) << table[i].name;
        if (i > 0) {
            EXPECT_LT(std::string(table[i - 1].name), std::string(table[i].name));
        }
    }
}

TEST(NumberText, StrictParsingRefusesWhatIsNotANumber) {
    struct Case {
        const char* text;
        char mark;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"3.14", '.', true, 3.14}, {"-2", '.', true, -2},        {"+5.", '.', true, 5},
        {".5", '.', true, 0.5},    {"1E-3", '.', true, 1e-3},    {"3,14", ',', true, 3.14},
        {"1e-400", '.', true, 0},  {"NAN", '.', false, 0},       {"INF", '.', false, 0},
        {"0x1p3", '.', false, 0},  {"1.5x", '.', false, 0},      {"1.000.5", '.', false, 0},
        {"", '.', false, 0},       {"?", '.', false, 0},         {"1e", '.', false, 0},
        {"3.14", ',', false, 0},   {" 1", '.', false, 0},        {"1e400", '.', false, 0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(parseNumber(c.text, c.mark, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}
