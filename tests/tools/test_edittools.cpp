// The editing tools of the Edit menu: row colours and symbols, the counter
// and the removal of uninformative rows and columns, driven through their
// windows on a filled sheet.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>

#include "forms/analysisForm.h"
#include "platform/colortext.h"
#include "platform/tone.h"
#include "tools/counterUnit.h"
#include "tools/removenodataUnit.h"
#include "tools/rowcolsymUnit.h"
#include "tools/toolfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ToolTest;

namespace {

using V = std::vector<std::string>;

TColor rgb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

class EditTools : public ToolTest {
public:
    V columnTexts(int col, int first, int last) {
        V out;
        for (int r = first; r <= last; ++r) out.push_back(cell(col, r));
        return out;
    }
};

// ---- Row colours and symbols ------------------------------------------------

class RowColSym : public EditTools {
public:
    // Rows 3..9 in groups A, B, A, B, "?", A and an empty group cell; the
    // value column holds 0..6.
    void fillGroups() {
        type(4, "Group");
        column(4, 3, {"A", "B", "A", "B", "?", "A", ""});
        column(5, 3, {"0", "1", "2", "3", "4", "5", "6"});
        for (int r = 3; r <= 9; ++r) {
            sheet().setCell(1, r, r == 4 ? "Blue" : "Red");
            sheet().setColor(1, r, *colorFromText(cell(1, r)));
        }
        sheet().setCell(2, 3, "Star");
        sheet().setCell(2, 5, "Star");
        sheet().setCell(2, 8, "Star");
        select(4, 3, 5, 9);
        settle();
    }
    TrowcolsymForm* open() {
        auto* w = new TrowcolsymForm(form.get());
        w->execute();
        return w;
    }
};

TEST_F(RowColSym, TheTableShowsWhatTheRowsOfEachGroupShare) {
    fillGroups();
    TrowcolsymForm* w = open();
    ASSERT_TRUE(w->isVisible());
    QTableWidget* g = w->symGrid;
    EXPECT_EQ(g->rowCount(), 4);
    EXPECT_EQ((QStringList{gridcell(g, 0, 0), gridcell(g, 1, 0), gridcell(g, 2, 0)}),
              (QStringList{"Group", "Color", "Symbol"}));
    // A: all red, all stars; B: red and blue, dots.
    EXPECT_EQ((QStringList{gridcell(g, 0, 1), gridcell(g, 1, 1), gridcell(g, 2, 1)}), (QStringList{"A", "Red", "Star"}));
    EXPECT_EQ((QStringList{gridcell(g, 0, 2), gridcell(g, 1, 2), gridcell(g, 2, 2)}), (QStringList{"B", "Black", "Dot"}));
    EXPECT_EQ(gridfill(g, 1, 1), 0xFFFF0000u);
}

TEST_F(RowColSym, TableEditsAndAutomaticFillsGoToTheRowsOfTheirGroups) {
    fillGroups();
    TrowcolsymForm* w = open();
    const std::string before = dump();
    // The user picks green for group B.
    setgridfill(w->symGrid, 1, 2, 0xFF00FF00u);
    w->symGridCellEditDone(1, 2);
    EXPECT_EQ(gridcell(w->symGrid, 1, 2), "Lime");
    EXPECT_EQ(columnTexts(1, 3, 9), (V{"Red", "Lime", "Red", "Lime", "Red", "Red", "Red"}));
    EXPECT_EQ(sheet().color(1, 4), 0xFF00FF00u);
    // The rows outside every group keep their colour and symbol.
    setgridfill(w->symGrid, 1, 3, 0xFF00FF00u);
    w->symGridCellEditDone(1, 3);
    EXPECT_EQ(cell(1, 9), "Red");
    form->undo();
    form->undo();
    EXPECT_EQ(dump(), before);

    // Kept colours: a colour edit changes nothing, and Auto colors is off.
    w->keepcolCheck->setChecked(true);
    EXPECT_FALSE(w->autocolorButton->isEnabled());
    setgridfill(w->symGrid, 1, 1, 0xFF0000FFu);
    w->symGridCellEditDone(1, 1);
    EXPECT_EQ(columnTexts(1, 3, 9), (V{"Red", "Blue", "Red", "Red", "Red", "Red", "Red"}));
    // Symbols still go through.
    setgridcell(w->symGrid, 2, 2, "Triangle");
    w->symGridCellEditDone(2, 2);
    EXPECT_EQ(columnTexts(2, 3, 9), (V{"Star", "Triangle", "Star", "Triangle", "Dot", "Star", "Dot"}));
    w->keepcolCheck->setChecked(false);
    EXPECT_TRUE(w->autocolorButton->isEnabled());

    // Auto colors with the "Grays" palette for the three groups A, B and
    // the empty label: 200 - trunc(150 i / 3), that is 200, 150, 100.
    w->schemeCombo->setCurrentIndex(3);
    w->autocolorButtonClick();
    EXPECT_EQ(sheet().color(1, 3), rgb(200, 200, 200));
    EXPECT_EQ(sheet().color(1, 4), rgb(150, 150, 150));
    EXPECT_EQ(cell(1, 7), "Red");
    EXPECT_TRUE(form->sheetchanged[0]);
}

TEST_F(RowColSym, AutoSymbolsCycleThroughSixteen) {
    type(4, "Group");
    for (int i = 0; i < 18; ++i) sheet().setCell(4, 3 + i, "g" + std::to_string(i + 1));
    select(4, 3, 4, 20);
    TrowcolsymForm* w = open();
    w->autosymbolButtonClick();
    EXPECT_EQ(cell(2, 3), "Dot");
    EXPECT_EQ(cell(2, 4), "Plus");
    EXPECT_EQ(cell(2, 5), "Square");
    EXPECT_EQ(cell(2, 19), "Dot");
    EXPECT_EQ(cell(2, 20), "Plus");
}

TEST_F(RowColSym, ValueColorsFollowTheColourScale) {
    struct Case {
        int scale;
        V values;
        std::vector<TColor> want;
    };
    const std::vector<Case> cases = {
        {1, {"0", "5", "10"}, {rgb(255, 255, 255), rgb(127, 127, 127), rgb(0, 0, 0)}},
        {0, {"0", "5", "10"}, {rgb(0, 0, 255), rgb(127, 255, 127), rgb(255, 0, 0)}},
        // All equal: the middle of the scale.
        {0, {"3", "3", "?"}, {rgb(127, 255, 127), rgb(127, 255, 127), 0xFFFF0000u}},
    };
    for (const Case& c : cases) {
        SetUp();
        column(4, 3, c.values);
        sheet().setCell(1, 5, "Red");
        sheet().setColor(1, 5, 0xFFFF0000u);
        select(4, 3, 4, 5);
        TrowcolsymForm* w = open();
        w->keepcolCheck->setChecked(true);
        w->colorCombo->setCurrentIndex(c.scale);
        w->colscaleButtonClick();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sheet().color(1, 3 + i), c.want[i]) << i;
            EXPECT_EQ(cell(1, 3 + i), colorToText(c.want[i]));
        }
    }
}

TEST_F(RowColSym, WritesIntoTheSheetNotedAtExecuteAndLoadsPictures) {
    fillGroups();
    TrowcolsymForm* w = open();
    showSheet(2);
    const std::string sheet2 = dump(2);
    w->autosymbolButtonClick();
    EXPECT_EQ(cell(2, 3, 1), "Dot");
    EXPECT_EQ(cell(2, 4, 1), "Plus");
    EXPECT_EQ(dump(2), sheet2);
    showSheet(1);
    form->undo();
    EXPECT_EQ(cell(2, 3, 1), "Star");

    const auto marks = form->sheetchanged;
    const std::vector<int> hist = history();
    QTemporaryDir dir;
    const QString good = dir.filePath("dot.png");
    QPixmap pm(4, 4);
    pm.fill(Qt::red);
    ASSERT_TRUE(pm.save(good));
    w->openimage(good, 3);
    EXPECT_EQ(form->symbitmapnames[3], good);
    EXPECT_EQ(form->symbitmaps[3].size(), QSize(4, 4));
    EXPECT_FALSE(w->images[3]->pixmap().isNull());
    dialogs().clear();
    w->openimage(dir.filePath("none.png"), 3);
    EXPECT_TRUE(form->symbitmapnames[3].isEmpty());
    EXPECT_TRUE(messages().isEmpty());
    // Pictures are no change of the sheet.
    EXPECT_EQ(form->sheetchanged, marks);
    EXPECT_EQ(history(), hist);
}

// ---- Counter -------------------------------------------------------------------

class Counter : public EditTools {
public:
    void SetUp() override {
        EditTools::SetUp();
        old = setToneHook([this](int hz, int ms) { tones.push_back({hz, ms}); });
    }
    void TearDown() override {
        setToneHook(old);
        EditTools::TearDown();
    }
    TcounterForm* open() {
        auto* w = new TcounterForm(form.get());
        w->execute();
        return w;
    }
    std::vector<int> counts(TcounterForm* w) {
        std::vector<int> out;
        for (int i = 1; i <= w->N; ++i) out.push_back(w->cpanels[i]->count);
        return out;
    }
    std::vector<std::pair<int, int>> tones;
    ToneHook old;
};

TEST_F(Counter, PanelsFollowTheSelectedCellsOfOneRow) {
    select(4, 5, 4, 5);
    TcounterForm* w = open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->N, 1);
    EXPECT_EQ(w->cpanels[1]->plusbutton->text(), "+ 1");
    EXPECT_EQ(w->width(), 400);
    EXPECT_EQ(w->windowTitle(), "Counter, row 3");
    w->close();

    // Twelve columns from the attribute columns on: panels from column 4,
    // two rows of 8 and 4.
    select(1, 3, 15, 3);
    w = open();
    EXPECT_EQ(w->colstart, 4);
    EXPECT_EQ(w->N, 12);
    EXPECT_EQ(w->width(), 1116);
    EXPECT_EQ(w->cpanels[9]->geometry().topLeft(), QPoint(4, 149));
    EXPECT_EQ(w->cpanels[10]->plusbutton->text(), "+ 0");
    EXPECT_EQ(w->cpanels[11]->plusbutton->text(), "+ A");
    EXPECT_EQ(w->cpanels[4]->namelabel->text(), "D");
    w->close();

    for (const auto& [range, message] : std::vector<std::pair<std::array<int, 4>, QString>>{
             {{4, 3, 4, 4}, "Must select one row only"},
             {{4, 2, 6, 2}, "Must select one data row"},
             {{1, 5, 3, 5}, "Must select one row and at least one data column"}}) {
        dialogs().clear();
        select(range[0], range[1], range[2], range[3]);
        auto* refused = new TcounterForm(form.get());
        refused->execute();
        EXPECT_EQ(messages(), QStringList{message});
        EXPECT_FALSE(refused->isVisible());
        delete refused;
    }
}

TEST_F(Counter, TheTitleNamesTheRowAsItsHeaderShowsIt) {
    // Rows the sheet gained beyond its first 99, rows moved by a sort, a
    // named row and a row whose name was emptied.
    const struct {
        const char* what;
        std::function<void()> prepare;
        int row;
        QString title;
    } cases[] = {
        {"a row beyond the first 99",
         [this] {
             std::string text;
             for (int r = 1; r <= 120; ++r) text += std::to_string(r) + "\r\n";
             sheet().selectRange(4, 3, 4, 3);
             form->pastetext(text);
         },
         110, "Counter, row 108"},
        {"a row moved by a sort",
         [this] {
             for (int r = 3; r <= 7; ++r) sheet().setCell(4, r, std::to_string(r));
             sheet().selectRange(4, 3, 4, 7);
             form->MenuItemSortdescClick();
         },
         3, "Counter, row 5"},
        {"a named row", [this] { sheet().setCell(3, 4, "Core 12"); }, 4, "Counter, row Core 12"},
        {"a row without a name", [this] { sheet().setCell(3, 6, ""); }, 6, "Counter, row 4"},
    };
    for (const auto& c : cases) {
        EditTools::SetUp();  // a fresh sheet; the tone hook stays
        c.prepare();
        select(4, c.row, 5, c.row);
        TcounterForm* w = open();
        EXPECT_EQ(w->windowTitle(), c.title) << c.what;
        w->close();
    }
}

TEST_F(Counter, CountsShortcutsBarsAndTones) {
    column(4, 3, {"3"});
    sheet().setCell(5, 3, "2.9");
    sheet().setCell(6, 3, "x");
    select(4, 3, 7, 3);
    TcounterForm* w = open();
    EXPECT_EQ(counts(w), (std::vector<int>{3, 2, 0, 0}));
    EXPECT_EQ(w->totLabel->text(), "5");
    w->close();

    select(4, 4, 16, 4);
    w = open();
    for (const char* key : {"1", "1", "1", "2", "q", "A", "Z"}) w->FormKeyDown(key);
    EXPECT_EQ(counts(w), (std::vector<int>{3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w->totLabel->text(), "4");
    EXPECT_EQ(w->cpanels[1]->progressbar->value(), 75);
    EXPECT_EQ(w->cpanels[2]->progressbar->value(), 25);
    EXPECT_EQ(w->Memo1->toPlainText(), "A\nA\nA\nB");
    EXPECT_TRUE(tones.empty());

    // Minus on a panel at 0 does nothing.
    w->minusbuttonclick(w->cpanels[3]->minusbutton);
    w->minusbuttonclick(w->cpanels[2]->minusbutton);
    EXPECT_EQ(counts(w)[1], 0);
    EXPECT_EQ(w->Memo1->toPlainText(), "A\nA\nA\nB\nB -");

    // Every tenth count sounds, at the pitch of its panel; "c" is panel 13.
    w->beep10Check->setChecked(true);
    for (int k = 0; k < 7; ++k) w->FormKeyDown("2");
    for (int k = 0; k < 10; ++k) w->FormKeyDown("c");
    EXPECT_EQ(w->totalcount, 20);
    EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{466, 130}, {880, 130}}));
    w->beep10Check->setChecked(false);
    w->beepCheck->setChecked(true);
    w->FormKeyDown("1");
    EXPECT_EQ(tones.back(), (std::pair<int, int>{440, 130}));
}

TEST_F(Counter, ClosingWritesTheCountsThatChanged) {
    sheet().setCell(4, 3, "3");
    sheet().setCell(5, 3, "2.9");
    sheet().setCell(6, 3, "x");
    select(4, 3, 7, 3);
    settle();
    const std::string before = dump();
    TcounterForm* w = open();
    w->close();
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(form->sheetchanged[0]);

    w = open();
    w->FormKeyDown("1");
    w->FormKeyDown("4");
    w->closeButtonClick();
    // 2.9 and x were not counted and stay as they were.
    EXPECT_EQ(columnTexts(4, 3, 3), V{"4"});
    EXPECT_EQ(cell(5, 3), "2.9");
    EXPECT_EQ(cell(6, 3), "x");
    EXPECT_EQ(cell(7, 3), "1");
    EXPECT_TRUE(form->sheetchanged[0]);
    form->undo();
    EXPECT_EQ(dump(), before);

    // A second Counter on another row first writes the open counts.
    w = open();
    w->FormKeyDown("2");
    select(4, 6, 4, 6);
    w->execute();
    EXPECT_EQ(cell(5, 3), "3");
    EXPECT_EQ(w->row, 6);
    EXPECT_EQ(w->N, 1);
    w->FormKeyDown("1");
    w->close();
    EXPECT_EQ(cell(4, 6), "1");
}

// ---- Remove uninformative --------------------------------------------------------

class RemoveNoData : public EditTools {
public:
    TremovenodataForm* open() {
        auto* w = new TremovenodataForm(form.get());
        w->execute();
        return w;
    }
};

TEST_F(RemoveNoData, ColumnsByEachCriterion) {
    struct Case {
        V col;
        QCheckBox* TremovenodataForm::*check;
        bool removed;
    };
    const std::vector<Case> cases = {
        {{"0", "0", "?"}, &TremovenodataForm::allzerocolumnCheck, true},
        {{"?", "?", "?"}, &TremovenodataForm::allzerocolumnCheck, true},
        {{"?", "?", "?"}, &TremovenodataForm::allmisscolumnCheck, true},
        {{"0", "0", "?"}, &TremovenodataForm::allmisscolumnCheck, false},
        {{"0", "5", "0"}, &TremovenodataForm::singletoncolumnCheck, true},
        {{"0", "5", "7"}, &TremovenodataForm::singletoncolumnCheck, false},
        {{"3", "3", "?"}, &TremovenodataForm::constantcolumnCheck, true},
        {{"3", "abc", "3"}, &TremovenodataForm::constantcolumnCheck, true},
        {{"ab", "cd", ""}, &TremovenodataForm::constantcolumnCheck, true},
        {{"A", "a", "A"}, &TremovenodataForm::constantcolumnCheck, true},
        {{"A", "C", ""}, &TremovenodataForm::constantcolumnCheck, false},
        {{"1", "2", "3"}, &TremovenodataForm::constantcolumnCheck, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // The column under test stands between two informative ones.
        column(4, 3, {"1", "2", "3"});
        column(5, 3, c.col);
        column(6, 3, {"4", "6", "9"});
        name(5, "tested");
        const int cols = sheet().colCount();
        TremovenodataForm* w = open();
        (w->*c.check)->setChecked(true);
        w->computeButtonClick();
        EXPECT_EQ(sheet().colCount(), cols - (c.removed ? 1 : 0)) << c.col[0] << c.col[1] << c.col[2];
        EXPECT_EQ(cell(5, 2), c.removed ? "C" : "tested");
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(RemoveNoData, RowsAreJudgedAfterTheColumnsWithoutGroupColumns) {
    type(4, "Group");
    column(4, 3, {"a", "a", "b", "b", "c", "", "c"});
    column(5, 3, {"0", "1", "0", "?", "2", "", "7"});
    column(6, 3, {"0", "5", "0", "?", "2", "", "3"});
    column(7, 3, {"0", "0", "0", "0", "0", "", "0"});  // an all-zero column
    sheet().setCell(3, 8, "empty row");
    settle();
    const int rows = sheet().rowCount(), cols = sheet().colCount();
    const std::string before = dump();
    TremovenodataForm* w = open();
    w->allzerocolumnCheck->setChecked(true);
    w->allzerorowCheck->setChecked(true);
    w->constantrowCheck->setChecked(true);
    w->computeButtonClick();
    // The Group column stays; the zero column goes, then rows 3 (zeros),
    // 5 (zeros), 6 (missing only, no number), 7 (2 and 2) go; the empty row
    // 8 stays.
    EXPECT_EQ(sheet().colCount(), cols - 1);
    EXPECT_EQ(sheet().rowCount(), rows - 4);
    EXPECT_EQ(columnTexts(4, 3, 5), (V{"a", "", "c"}));
    EXPECT_EQ(columnTexts(5, 3, 5), (V{"1", "", "7"}));
    EXPECT_EQ(cell(3, 4), "empty row");
    EXPECT_EQ(cell(7, 3), "");
    form->undo();
    EXPECT_EQ(dump(), before);

    // With nothing ticked nothing goes, but the step is recorded.
    const std::vector<int> hist = history();
    w = open();
    w->computeButtonClick();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(history()[0], hist[1] + 2);
    EXPECT_TRUE(form->sheetchanged[0]);
}

}  // namespace
