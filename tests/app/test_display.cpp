// The data sheet as the user sees and handles it: what the cells show, the
// editors and what an edit leaves behind, selecting by clicking headers, the
// attribute check boxes, dragging rows and columns, and dropped files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Fixture that gives each test its own form. The helpers take sheet coordinates as (column, row),
// where row 0 and column 0 are the headers, rows 1 and 2 and columns 1 to 3 hold attributes and
// names, and data starts at column 4, row 3. Model and header sections count from zero without the
// headers, so sheet column 5 is section 4.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        // The separator is set outside the form and outlives it, so it is pinned here. Without
        // that, expected texts such as "3.14" would depend on the machine's settings.
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
        grid = form->mainGrid;
    }
    // Several cases switch the separator to a comma, so it is reset here to keep the choice from
    // reaching the next test. The form is still alive at this point and goes away with the fixture
    // object.
    void TearDown() override { setLocaleDecimalSeparator('\0'); }

    // Writing through this reference skips the model's edit path, which suits preparing cells. A
    // test that needs the undo entry or the type picture has to go through edit() instead.
    TSheet& sheet() { return grid->sheet(); }
    // Asks the model for the display role, so the result is the formatted text and may differ from
    // what sheet().cell() returns for the same cell.
    QString shown(int col, int row) {
        return grid->sheetModel()->data(grid->sheetModel()->cellIndex(col, row), Qt::DisplayRole).toString();
    }
    bool editable(int col, int row) {
        return grid->sheetModel()->flags(grid->sheetModel()->cellIndex(col, row)) & Qt::ItemIsEditable;
    }
    // Types a text into a cell as the grid's editor commits it.
    void edit(int col, int row, const QString& text) {
        // The result of setData is dropped; tests judge an edit by the cell, the picture and the
        // undo list it leaves.
        grid->sheetModel()->setData(grid->sheetModel()->cellIndex(col, row), text, Qt::EditRole);
    }
    // Row n is header section n - 1. The row must be showing, because Qt leaves the viewport
    // position of a hidden section undefined.
    QPoint rowHeaderPoint(int row) {
        return {5, grid->verticalHeader()->sectionViewportPosition(row - 1) + 10};
    }
    // Aims 40 pixels into the section, away from its borders, where a press would start a resize
    // instead of a click.
    QPoint colHeaderPoint(int col) {
        return {grid->horizontalHeader()->sectionViewportPosition(col - 1) + 40, 10};
    }
    void clickRowHeader(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, mods, rowHeaderPoint(row));
    }
    void clickColHeader(int col, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, mods, colHeaderPoint(col));
    }
    // The cell must lie inside the visible part of the grid, since the click goes to the centre of
    // its rectangle in viewport coordinates.
    void clickCell(int col, int row) {
        const QRect r = grid->visualRect(grid->sheetModel()->cellIndex(col, row));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Keys go where the user's would: into the open editor, else the grid.
    QWidget* keyTarget() {
        // Visibility is what marks the open editor, as a closed one may still exist as a hidden
        // child. It also means the form has to be shown first: in a hidden window no child counts
        // as visible, and every key would go to the grid.
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return grid;
    }
    void key(Qt::Key k) {
        QTest::keyClick(keyTarget(), k);
        QCoreApplication::processEvents();  // the editor commits after the key
    }
    // The target is looked up again for each character. The first one reaches the grid and opens
    // the editor, and the following ones must then go to that editor.
    void typeText(const QString& text) {
        for (QChar ch : text) QTest::keyClicks(keyTarget(), QString(ch));
    }

    // The form owns the grid, so the plain pointer below is borrowed and valid just as long as the
    // form lives.
    std::unique_ptr<TmainForm> form;
    TDataGrid* grid = nullptr;
};

}  // namespace

// Formatting depends on the type in row 1 of the same column, the decimals setting and the locale
// separator. Each case writes the type to (6, 1) and the value to (6, 5), then compares the shown
// text and checks that the stored text is untouched.
TEST_F(DisplayTest, DisplayTextFollowsTheDecimalsTheLocaleAndTheColumnType) {
    // Stored numbers may use either separator, and the locale decides the one shown: "3,14159"
    // with 2 decimals and '.' gives "3.14". With -1 decimals the number shows as stored, while 7
    // decimals end up as four, "3.1416". A value that rounds to zero loses its minus sign. Group
    // and String columns and texts that aren't numbers pass through unchanged.
    struct Case {
        const char* type;
        const char* stored;
        int decimals;
        char locale;
        const char* expected;
    } cases[] = {
        {"-", "3,14159", 2, '.', "3.14"},
        {"-", "3.14159", 2, '.', "3.14"},
        {"-", "3.14159", 2, ',', "3,14"},
        {"-", "3,14159", 2, ',', "3,14"},
        {"Ordinal", "12", 3, '.', "12.000"},
        {"-", "1e3", 1, '.', "1000.0"},
        {"-", "-0.001", 2, '.', "0.00"},
        {"-", "3.14159", -1, '.', "3.14159"},
        // A data file may ask for more decimals than the settings offer.
        {"-", "3.14159265", 7, '.', "3.1416"},
        {"Group", "3.14159", 2, '.', "3.14159"},
        {"String", "3.14159", 2, '.', "3.14159"},
        {"-", "?", 2, '.', "?"},
        {"-", "abc", 2, '.', "abc"},
        {"-", "", 2, '.', ""},
        // No trimming and no letter codes, unlike the readers.
        {"-", " 2.5", 2, '.', " 2.5"},
        {"-", "A", 2, '.', "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.stored + " " + std::to_string(c.decimals) + " " + c.locale);
        setLocaleDecimalSeparator(c.locale);
        form->decimalsindex = c.decimals;
        sheet().setCell(6, 1, c.type);
        sheet().setCell(6, 5, c.stored);
        EXPECT_EQ(shown(6, 5).toStdString(), c.expected);
        // Display must not write back: rounding to "3.14" may not cost the sheet the digits in
        // "3.14159".
        EXPECT_EQ(sheet().cell(6, 5), c.stored);
    }
}

// A row's header text comes from column 3 and a column's from row 2, while the column's icon is
// the picture kept in row 0.
TEST_F(DisplayTest, HeadersShowTheRowAndColumnNames) {
    sheet().setCell(3, 9, "Oslo");
    sheet().setCell(5, 2, "Length");
    sheet().setPicture(5, 0, "g_blue.png");
    TSheetTableModel* m = grid->sheetModel();
    EXPECT_EQ(m->headerData(9 - 1, Qt::Vertical, Qt::DisplayRole).toString(), "Oslo");
    EXPECT_EQ(m->headerData(5 - 1, Qt::Horizontal, Qt::DisplayRole).toString(), "Length");
    EXPECT_FALSE(m->headerData(5 - 1, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().isNull());
    // Column 6 was given no picture, so its icon role must be empty rather than hold a blank
    // pixmap.
    EXPECT_TRUE(m->headerData(6 - 1, Qt::Horizontal, Qt::DecorationRole).isNull());
    // The captions of the attribute cells show as stored.
    EXPECT_EQ(m->headerData(2 - 1, Qt::Horizontal, Qt::DisplayRole).toString(), "Symbol");
    EXPECT_EQ(m->headerData(1 - 1, Qt::Vertical, Qt::DisplayRole).toString(), "Type");
}

// The editor depends on the place in the sheet: colours in column 1 from row 3 down, symbols in
// column 2, types in row 1 from column 4 on, plain text elsewhere. Cell (2, 2) is a list cell
// without choices, because it lies above the first data row.
TEST_F(DisplayTest, EditorsOfTheAttributeCells) {
    struct Case {
        int col, row;
        TCellEditorKind kind;
        int items;
    } cases[] = {
        {1, 3, TCellEditorKind::Color, 0}, {1, 2, TCellEditorKind::Text, 0}, {2, 2, TCellEditorKind::List, 0},
        {2, 7, TCellEditorKind::List, 25},  {5, 1, TCellEditorKind::List, 6}, {3, 1, TCellEditorKind::Text, 0},
        {3, 7, TCellEditorKind::Text, 0},   {5, 5, TCellEditorKind::Text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        EXPECT_EQ(form->mainGridGetCellEditorType(grid, c.col, c.row), c.kind);
        // The list starts with a stale entry to show that the call clears it. Text and colour
        // cells must come back with 0 items, not 1.
        QStringList items{"left over"};
        form->mainGridGetCellEditorProperties(grid, c.col, c.row, items);
        EXPECT_EQ(items.size(), c.items);
    }
    QStringList symbols;
    form->mainGridGetCellEditorProperties(grid, 2, 3, symbols);
    EXPECT_EQ(symbols.first(), "Dot");
    EXPECT_EQ(symbols.last(), "Image 8");
    QStringList types;
    form->mainGridGetCellEditorProperties(grid, 4, 1, types);
    EXPECT_EQ(types, (QStringList{"-", "Group", "Ordinal", "Nominal", "Binary", "String"}));
}

// A committed edit does more than store text: it picks the column's picture from the type, appends
// one undo state and marks the form as changed.
TEST_F(DisplayTest, AfterAnEditTheTypePictureColourTextUndoStateAndChangedMark) {
    const std::size_t states = form->undostatelist1.size();
    edit(5, 1, "Group");
    EXPECT_EQ(sheet().picture(5, 0), "g_blue.png");
    // Must stop the test on failure, since the next line dereferences the newest entry.
    ASSERT_EQ(form->undostatelist1.size(), states + 1);
    const undostateT& st = *form->undostatelist1.back();
    // A single-cell edit is recorded as its position and new text, not as a copy of the whole
    // grid.
    EXPECT_FALSE(st.wholegrid);
    EXPECT_EQ(st.cellcol, 5);
    EXPECT_EQ(st.cellrow, 1);
    EXPECT_EQ(st.cellstring, "Group");
    // The undo position is an index into the list, so after an edit it points at the last entry,
    // size - 1.
    EXPECT_EQ(form->undopt1, static_cast<int>(form->undostatelist1.size()) - 1);
    EXPECT_TRUE(form->dirtyflag);

    edit(5, 1, "String");
    EXPECT_EQ(sheet().picture(5, 0), "s_blue.png");
    // Type names are matched with their case, so the lower-case word is stored as ordinary text
    // and the earlier picture is removed.
    edit(5, 1, "group");  // not a type: no picture
    EXPECT_EQ(sheet().picture(5, 0), "");

    // The colour picker stores a colour; the cell's text follows it.
    TSheetTableModel* m = grid->sheetModel();
    m->setData(m->cellIndex(1, 6), QColor(255, 0, 0), Qt::BackgroundRole);
    // A colour with a known name is written as that name, any other as '#' with alpha, red, green
    // and blue in hex. Opaque red therefore gives "Red" in the text and 0xFFFF0000 as the colour
    // value.
    EXPECT_EQ(sheet().cell(1, 6), "Red");
    EXPECT_EQ(sheet().color(1, 6), 0xFFFF0000u);
    m->setData(m->cellIndex(1, 6), QColor::fromRgba(0xFF123456), Qt::BackgroundRole);
    EXPECT_EQ(sheet().cell(1, 6), "#FF123456");

    // Committing the text a cell already holds is no edit.
    const std::size_t before = form->undostatelist1.size();
    // Cell (5, 5) is still empty here, so committing an empty text changes nothing and must add no
    // undo step.
    edit(5, 5, "");
    EXPECT_EQ(form->undostatelist1.size(), before);
}

// Starting at row 3, each Return commits and moves the focus one row down, so three values fill
// rows 3 to 5 and leave the focus on row 6.
TEST_F(DisplayTest, EnterCommitsAndMovesDownSoAColumnCanBeTyped) {
    form->resize(800, 600);
    form->show();
    clickCell(4, 3);
    auto typeLine = [&](const QString& text) {
        typeText(text);
        key(Qt::Key_Return);
    };
    typeLine("1.5");
    typeLine("2.5");
    typeLine("3.5");
    EXPECT_EQ(sheet().cell(4, 3), "1.5");
    EXPECT_EQ(sheet().cell(4, 4), "2.5");
    EXPECT_EQ(sheet().cell(4, 5), "3.5");
    EXPECT_EQ(sheet().focusRow(), 6);
    // The selection has to follow the focus, because Delete and Backspace act on the selected
    // cells.
    EXPECT_EQ(sheet().selection().top, 6);
    // Enter without an edit moves down too; Tab still moves right.
    key(Qt::Key_Return);
    EXPECT_EQ(sheet().focusRow(), 7);
    key(Qt::Key_Tab);
    EXPECT_EQ(sheet().focusCol(), 5);

    // Delete empties the selected data cells as one step; Undo brings all
    // three back.
    sheet().selectRange(4, 3, 4, 5);
    key(Qt::Key_Delete);
    EXPECT_EQ(sheet().cell(4, 4), "");
    EXPECT_EQ(sheet().cell(4, 5), "");
    form->undo();
    EXPECT_EQ(sheet().cell(4, 3), "1.5");
    EXPECT_EQ(sheet().cell(4, 5), "3.5");
    // Backspace works like Delete on the selection. With one cell selected, the "2.5" below it
    // must survive.
    sheet().selectRange(4, 3, 4, 3);
    key(Qt::Key_Backspace);
    EXPECT_EQ(sheet().cell(4, 3), "");
    EXPECT_EQ(sheet().cell(4, 4), "2.5");
}

// Enter returns to the column where the run of Tabs began. Typing at (5, 3), Tab to (6, 3) and
// Enter lead to (5, 4), which is where "3" lands.
TEST_F(DisplayTest, AfterTypingAlongARowWithTabEnterGoesOnBelowWhereTheRowBegan) {
    form->resize(800, 600);
    form->show();
    clickCell(5, 3);
    typeText("1");
    key(Qt::Key_Tab);
    typeText("2");
    key(Qt::Key_Return);
    typeText("3");
    key(Qt::Key_Return);
    EXPECT_EQ(sheet().cell(5, 3), "1");
    EXPECT_EQ(sheet().cell(6, 3), "2");
    EXPECT_EQ(sheet().cell(5, 4), "3");
    // Had Enter gone straight down from the last cell typed, "3" would be here.
    EXPECT_EQ(sheet().cell(6, 4), "");
    // Without Tab, Enter went straight down.
    EXPECT_EQ(sheet().focusCol(), 5);
    EXPECT_EQ(sheet().focusRow(), 5);

    // Several Tabs, the last cell committed by Enter, and Tab past a cell
    // without typing in it.
    typeText("4");
    // The first Tab commits "4" and moves to column 6, the second passes that cell untouched, so
    // "6" goes into column 7. Enter still goes back to column 5, one row down.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    typeText("6");
    key(Qt::Key_Return);
    EXPECT_EQ(sheet().cell(5, 5), "4");
    EXPECT_EQ(sheet().cell(7, 5), "6");
    EXPECT_EQ(sheet().focusCol(), 5);
    EXPECT_EQ(sheet().focusRow(), 6);

    // A click elsewhere starts a new row's typing: Enter goes down from
    // where the click put the user.
    typeText("7");
    key(Qt::Key_Tab);
    // The click has to discard the remembered start column. Otherwise the Enter below would jump
    // back to column 5 instead of going to (8, 9).
    clickCell(8, 8);
    typeText("9");
    key(Qt::Key_Return);
    EXPECT_EQ(sheet().cell(8, 8), "9");
    EXPECT_EQ(sheet().focusCol(), 8);
    EXPECT_EQ(sheet().focusRow(), 9);
}

TEST_F(DisplayTest, TheTypeListEditorCommitsTheChoice) {
    // The type row is fixed and not editable until the column attributes are shown, so without
    // this no editor would open.
    form->colAttribCheck->setChecked(true);
    form->show();
    const QModelIndex at = grid->sheetModel()->cellIndex(5, 1);
    grid->setCurrentIndex(at);
    grid->edit(at);
    auto* combo = grid->viewport()->findChild<QComboBox*>("listEditor");
    // Both checks on the combo box stop the test, since the lines after them use the pointer and
    // index 4.
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 6);
    combo->setCurrentIndex(4);
    // Changing the index from code doesn't emit activated(), which Qt keeps for a choice by the
    // user, so the test emits it by hand. Index 4 of "-", "Group", "Ordinal", "Nominal", "Binary",
    // "String" is "Binary".
    emit combo->activated(4);
    // Lets queued work from the choice finish before the sheet is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet().cell(5, 1), "Binary");
    EXPECT_EQ(sheet().picture(5, 0), "b_blue.png");
}

// One selection is in force at a time, and its mode says whether the row set, the column set or
// the cell range counts. Clicks on row headers, column headers and cells switch between them.
TEST_F(DisplayTest, ClickingHeadersSwitchesBetweenRowsColumnsAndRanges) {
    form->resize(800, 600);
    form->show();
    // From the start (a range), a row header selects that whole row.
    clickRowHeader(7);
    EXPECT_EQ(sheet().selection().mode, TSelectionMode::Rows);
    EXPECT_EQ(sheet().selection().rows, (std::set<int>{7}));
    // Then a column header switches to that whole column.
    clickColHeader(5);
    EXPECT_EQ(sheet().selection().mode, TSelectionMode::Columns);
    EXPECT_EQ(sheet().selection().cols, (std::set<int>{5}));
    // Further columns join the set with Ctrl and Shift.
    clickColHeader(8, Qt::ControlModifier);
    EXPECT_EQ(sheet().selection().cols, (std::set<int>{5, 8}));
    // Shift extends from the last clicked column, 8, up to 10, and Ctrl keeps what was selected
    // before, so column 5 stays in the set.
    clickColHeader(10, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(sheet().selection().cols, (std::set<int>{5, 8, 9, 10}));
    // Ctrl on a column already in the set takes it out again.
    clickColHeader(5, Qt::ControlModifier);
    EXPECT_EQ(sheet().selection().cols, (std::set<int>{8, 9, 10}));
    // A plain click starts a new set.
    clickColHeader(6);
    EXPECT_EQ(sheet().selection().cols, (std::set<int>{6}));
    // A data cell returns to a range holding only that cell.
    clickCell(6, 10);
    const TSelection& sel = sheet().selection();
    EXPECT_EQ(sel.mode, TSelectionMode::CellRange);
    EXPECT_EQ(std::vector<int>({sel.left, sel.top, sel.right, sel.bottom}), std::vector<int>({6, 10, 6, 10}));
    // The view shows what the sheet holds.
    EXPECT_TRUE(grid->selectionModel()->isSelected(grid->sheetModel()->cellIndex(6, 10)));
    EXPECT_FALSE(grid->selectionModel()->isSelected(grid->sheetModel()->cellIndex(6, 11)));

    clickRowHeader(4);
    clickRowHeader(9, Qt::ShiftModifier);
    EXPECT_EQ(sheet().selection().rows, (std::set<int>{4, 5, 6, 7, 8, 9}));
    // Column 20 was never clicked; it is selected because row mode covers the full width of rows 4
    // to 9.
    EXPECT_TRUE(grid->selectionModel()->isSelected(grid->sheetModel()->cellIndex(20, 6)));
}

// The two radio buttons act on both sheets: drag mode clears the selection, and select mode turns
// it into whole columns.
TEST_F(DisplayTest, ClickModesDragAndSelect) {
    sheet().selectRange(5, 3, 6, 8);
    form->dragRadio->setChecked(true);
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) {
        EXPECT_TRUE(g->dragging());
        EXPECT_EQ(g->sheet().selection().mode, TSelectionMode::None);
    }
    // The selection mode is none, so a data cell click makes a range again.
    form->mainGridCellClick(grid, 7, 9);
    EXPECT_EQ(sheet().selection().mode, TSelectionMode::CellRange);

    sheet().selectRange(5, 3, 6, 8);
    form->selectRadio->setChecked(true);
    EXPECT_FALSE(grid->dragging());
    EXPECT_EQ(sheet().selection().mode, TSelectionMode::Columns);
    // The range spanned columns 5 to 6, and these become the column set; its rows 3 to 8 no longer
    // matter.
    EXPECT_EQ(sheet().selection().cols, (std::set<int>{5, 6}));
    EXPECT_EQ(form->mainGrid2->sheet().selection().mode, TSelectionMode::Columns);
}

// A move succeeds when both its source and its target lie in the movable part: rows from 2,
// columns from 4. A refused move returns false.
TEST_F(DisplayTest, DraggingMovesRowsFromTheNameRowAndColumnsFromTheFirstDataColumn) {
    form->dragRadio->setChecked(true);
    sheet().setCell(4, 5, "x");
    // The "x" was written straight into the sheet, so it needs a saved state of its own. Without
    // it, undoing the drag would return to a sheet that never held it.
    form->undosave(false);
    const std::size_t states = form->undostatelist1.size();
    EXPECT_TRUE(grid->dragRow(5, 8));
    EXPECT_EQ(sheet().cell(4, 8), "x");
    // Default names count data rows from row 3, so row 5 is named "3", and that name must arrive
    // at row 8 with the data.
    EXPECT_EQ(sheet().cell(3, 8), "3");  // the row's name travels with it
    EXPECT_TRUE(form->dirtyflag);
    EXPECT_EQ(form->undostatelist1.size(), states + 1);
    form->undo();
    EXPECT_EQ(sheet().cell(4, 5), "x");

    EXPECT_FALSE(grid->dragRow(1, 5));
    EXPECT_FALSE(grid->dragRow(6, 1));
    EXPECT_TRUE(grid->dragRow(2, 4));
    EXPECT_FALSE(grid->dragColumn(3, 6));
    EXPECT_FALSE(grid->dragColumn(6, 3));
    sheet().setCell(5, 2, "B-name");
    EXPECT_TRUE(grid->dragColumn(5, 7));
    EXPECT_EQ(sheet().cell(7, 2), "B-name");
    for (auto [row, allowed] : {std::pair{1, false}, {2, true}, {3, true}})
        EXPECT_EQ(TmainForm::mainGridCanDragRow(row), allowed);
    // Deleting and inserting are stricter than dragging: the name row, 2, may be dragged but
    // neither removed nor pushed down.
    for (auto [row, allowed] : {std::pair{2, false}, {3, true}}) {
        EXPECT_EQ(TmainForm::mainGridCanDeleteRow(row), allowed);
        EXPECT_EQ(TmainForm::mainGridCanInsertRow(row), allowed);
    }
}

// Runs the whole gesture through the header's viewport: press on row 5, move with the button held,
// release on row 8.
TEST_F(DisplayTest, DraggingAHeaderWithTheMouseMovesTheRow) {
    form->resize(800, 600);
    form->show();
    form->dragRadio->setChecked(true);
    sheet().setCell(4, 5, "x");
    QWidget* vp = grid->verticalHeader()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, rowHeaderPoint(5));
    // Down to the lower half of row 8's header: the row lands there.
    const QPoint target = rowHeaderPoint(8) + QPoint(0, 7);
    for (int y = rowHeaderPoint(5).y(); y <= target.y(); y += 5) {
        const QPoint at(target.x(), y);
        // A move event names no button as its cause but lists the left one as held, and that is
        // how the header tells a drag from plain hovering.
        QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, target);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet().cell(4, 8), "x");
    EXPECT_EQ(sheet().cell(4, 5), "");
    // The data moves inside the sheet while the header's own order stays put. If Qt's section
    // order changed as well, the row would appear moved twice and section numbers would no longer
    // match sheet rows.
    EXPECT_EQ(grid->verticalHeader()->visualIndex(8 - 1), 8 - 1);
}

// Each box widens or hides its attribute cells, shifts the fixed area and sets where a search
// starts. The fixed counts include the header, so 4 fixed columns are 0 to 3 and 3 fixed rows are
// 0 to 2.
TEST_F(DisplayTest, AttributeCheckBoxesShowTheAttributesOnBothSheets) {
    form->rowAttribCheck->setChecked(true);
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) {
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(g->sheet().colWidth(c), 100);
        EXPECT_EQ(g->sheet().fixedCols(), 1);
        EXPECT_EQ(g->sheet().fixedRows(), 3);
        // The view's section must follow the width held in the sheet, not just the sheet's own
        // number.
        EXPECT_EQ(g->horizontalHeader()->sectionSize(2 - 1), 100);
    }
    EXPECT_EQ(form->findstartcol, 1);
    EXPECT_TRUE(editable(2, 5));
    // The two boxes are independent: freeing columns 1 to 3 leaves the top rows fixed.
    EXPECT_FALSE(editable(5, 1));  // the type row is still fixed

    form->colAttribCheck->setChecked(true);
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) {
        EXPECT_EQ(g->sheet().rowHeight(1), 20);
        EXPECT_EQ(g->sheet().rowHeight(2), 20);
        EXPECT_EQ(g->sheet().fixedRows(), 1);
        EXPECT_FALSE(g->verticalHeader()->isSectionHidden(1 - 1));
    }
    EXPECT_EQ(form->findstartrow, 1);
    EXPECT_TRUE(editable(5, 1));

    form->rowAttribCheck->setChecked(false);
    form->colAttribCheck->setChecked(false);
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) {
        EXPECT_EQ(g->sheet().colWidth(2), 0);
        EXPECT_EQ(g->sheet().rowHeight(1), 0);
        EXPECT_EQ(g->sheet().fixedCols(), 4);
        EXPECT_EQ(g->sheet().fixedRows(), 3);
        EXPECT_TRUE(g->horizontalHeader()->isSectionHidden(2 - 1));
    }
    EXPECT_EQ(form->findstartcol, 4);
    EXPECT_EQ(form->findstartrow, 3);
    EXPECT_FALSE(editable(2, 5));

    // A new sheet hides them again.
    form->rowAttribCheck->setChecked(true);
    // Starting a new sheet must uncheck the box itself, or it would claim attributes are shown
    // while their columns have zero width.
    form->initializeGrid(1);
    EXPECT_FALSE(form->rowAttribCheck->isChecked());
    EXPECT_EQ(form->mainGrid2->sheet().colWidth(1), 0);
    EXPECT_EQ(form->findstartcol, 4);
}

// A row header toggles the row attributes and a column header the column attributes. The last two
// calls go straight to the handler, where column 0 counts as a row header even in the corner, and
// column 2 of row 0 as a column header.
TEST_F(DisplayTest, DoubleClickOnAHeaderTogglesTheAttributes) {
    form->resize(800, 600);
    form->show();
    QTest::mouseDClick(grid->verticalHeader()->viewport(), Qt::LeftButton, {}, rowHeaderPoint(6));
    EXPECT_TRUE(form->rowAttribCheck->isChecked());
    EXPECT_FALSE(form->colAttribCheck->isChecked());
    QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, colHeaderPoint(6));
    EXPECT_TRUE(form->colAttribCheck->isChecked());
    form->mainGridFixedCellDblClick(grid, 0, 0);
    EXPECT_FALSE(form->rowAttribCheck->isChecked());
    form->mainGridFixedCellDblClick(grid, 2, 0);
    EXPECT_FALSE(form->colAttribCheck->isChecked());
}

// Sizes set on the header views must reach the sheet, which also keeps the thickness of the row
// header as the width of its column 0.
TEST_F(DisplayTest, ResizingWithTheMouseIsKeptInTheSheet) {
    grid->horizontalHeader()->resizeSection(6 - 1, 133);
    grid->verticalHeader()->resizeSection(9 - 1, 31);
    EXPECT_EQ(sheet().colWidth(6), 133);
    EXPECT_EQ(sheet().rowHeight(9), 31);
    grid->setHeaderThickness(Qt::Vertical, 120);
    EXPECT_EQ(sheet().colWidth(0), 120);
    EXPECT_EQ(grid->verticalHeader()->sizeHint().width(), 120);
}

// Draws into a small image and reads single pixels. R is the right edge and m the middle of the
// 20-pixel height; the row symbol is centred 7 pixels in from the right.
TEST_F(DisplayTest, RowSymbolsAndBinarySquaresAreDrawnAtTheirPlaces) {
    QImage img(80, 20, QImage::Format_ARGB32);
    const QRect rect(0, 0, 80, 20);
    const int R = 80, m = 10;
    auto symbolPixel = [&](const char* colour, const char* symbol, int x, int y) {
        // Starting from white makes any pixel the drawing didn't touch come out as white.
        img.fill(Qt::white);
        QPainter p(&img);
        form->drawrowsymbol(p, rect, colour, symbol);
        // The painter has to be finished before the image is read, and before the next call opens
        // another one on it.
        p.end();
        return img.pixel(x, y);
    };
    EXPECT_EQ(symbolPixel("Red", "Fill diamond", R - 7, m), qRgb(255, 0, 0));
    EXPECT_EQ(symbolPixel("Red", "Diamond", R - 7, m), qRgb(255, 255, 255));  // outline only
    EXPECT_EQ(symbolPixel("Red", "Circle", R - 7, m), qRgb(255, 0, 0));        // drawn as a dot
    EXPECT_EQ(symbolPixel("", "Dot", R - 7, m), qRgb(0, 0, 0));
    // An unknown colour name falls back to black, just as an empty one does.
    EXPECT_EQ(symbolPixel("Reddish", "Fill square", R - 7, m), qRgb(0, 0, 0));
    EXPECT_EQ(symbolPixel("Blue", "Dash", R - 7, m), qRgb(0, 0, 255));
    EXPECT_EQ(symbolPixel("Blue", "Dash", R - 7, m - 3), qRgb(255, 255, 255));
    // A user picture fills a square of the row's height at the right edge.
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    form->symbitmaps[3] = picture;
    // The picture is scaled from 16 to 20 pixels and fills x 60 to 79, so x = 65 is green and x =
    // 55 stays white.
    EXPECT_EQ(symbolPixel("Red", "Image 3", R - 15, m), QColor(Qt::green).rgb());
    EXPECT_EQ(symbolPixel("Red", "Image 3", R - 25, m), qRgb(255, 255, 255));
    EXPECT_EQ(symbolPixel("Red", "Image 4", R - 7, m), qRgb(255, 255, 255));  // no picture loaded

    form->squareCheck->setChecked(true);
    // Uses a grey background so that three results can be told apart: a white square for zero, a
    // black one for any other number, and grey where no square is drawn.
    auto cellCentre = [&](const char* type, const char* text) {
        sheet().setCell(6, 1, type);
        sheet().setCell(6, 5, text);
        img.fill(Qt::gray);
        QPainter p(&img);
        form->mainGridCellAfterDraw(grid, p, rect, 6, 5);
        p.end();
        return img.pixel(40, 10);
    };
    EXPECT_EQ(cellCentre("-", "0"), qRgb(255, 255, 255));
    EXPECT_EQ(cellCentre("-", "0.5"), qRgb(0, 0, 0));
    EXPECT_EQ(cellCentre("Binary", "-1"), qRgb(0, 0, 0));
    EXPECT_EQ(cellCentre("-", "?"), QColor(Qt::gray).rgb());
    EXPECT_EQ(cellCentre("-", "abc"), QColor(Qt::gray).rgb());
    // A Group column holds labels, so even a numeric text there gets no square.
    EXPECT_EQ(cellCentre("Group", "1"), QColor(Qt::gray).rgb());
    form->squareCheck->setChecked(false);
    EXPECT_EQ(cellCentre("-", "1"), QColor(Qt::gray).rgb());
}

// Sends the drag and drop as events to the grid's viewport, with two file addresses in one drop.
// The path kept by the form shows which of them was opened.
TEST_F(DisplayTest, DroppedFilesOpenTheFirstOnly) {
    const QString first = QStringLiteral(STELK_TEST_DATA "/native_full.dat");
    const QString second = QStringLiteral(STELK_TEST_DATA "/native_old.dat");
    // Has to outlive both events below, which hold a pointer to it and don't own it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    EXPECT_TRUE(TmainForm::mainGridDragOver(&data));
    QMimeData text;
    text.setText("abc");
    EXPECT_FALSE(TmainForm::mainGridDragOver(&text));

    // The application hands a drop only to the widget that took the drag.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Both actions were offered, and the grid settles on move.
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    EXPECT_EQ(form->PathName, first);
}

TEST_F(DisplayTest, ScrollingToACellAndReloadingKeepTheView) {
    form->resize(800, 600);
    form->show();
    // Puts column 6 and row 40 first after the fixed cells. The window has to be shown at a set
    // size, so that there is a laid-out view to scroll.
    grid->scrollToTopLeft(6, 40);
    EXPECT_EQ(grid->firstVisibleRow(), 40);
    EXPECT_EQ(grid->firstVisibleCol(), 6);
    // A command that rewrites the sheet, or a sort, leaves the view where
    // the user was.
    sheet().beginUpdate();
    sheet().setCell(5, 5, "1");
    sheet().endUpdate();
    grid->sortRows(4, 3, 100, true);
    EXPECT_EQ(grid->firstVisibleRow(), 40);
    EXPECT_EQ(grid->firstVisibleCol(), 6);
    // With the attributes shown, rows 1 and 2 scroll with the data.
    form->colAttribCheck->setChecked(true);
    // Row 1 can be the first visible row here because showing the column attributes cuts the fixed
    // rows from 3 to 1, the header alone.
    grid->scrollToTopLeft(4, 1);
    EXPECT_EQ(grid->firstVisibleRow(), 1);
}
