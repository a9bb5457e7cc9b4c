// The grid widget that shows a TSheet: a Qt table view over a thin model
// adapter. The sheet owns the content; the widget holds no texts of its own,
// so a sheet of millions of cells costs the widget nothing.
//
// Row 0 and column 0 of the sheet are its headers: they are drawn by the
// view's horizontal and vertical header, so they stay in view while the rest
// scrolls, and the model shows sheet cell (c, r) at model index (r - 1,
// c - 1). Further fixed rows and columns (the attribute rows and columns of a
// data sheet while they are hidden) cannot be edited and are drawn as fixed.
//
// What the sheet's owner decides (the text shown, what is drawn over a cell,
// the editors, the reaction to clicks, which rows may be dragged, the sort
// keys, dropped files) comes in through the hooks below, all in sheet
// coordinates (column, row) from 0.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/sheetmodel.h"

class QMimeData;
class QPainter;

namespace stelk {

// The editor a cell offers when editing starts.
enum class TCellEditorKind : int { Text, List, Color };

// How one non-empty cell text takes part in a sort. A number key whose value
// is not a number (NaN) has no place among numbers and sorts as a text.
struct TSortKey {
    bool number = false;
    double value = 0.0;
};
// The sort order of two non-empty cells: numbers before texts, numbers by
// value, texts by character codes of the stored text. -1, 0 or 1. This is a
// total order, so sorting with it is well defined.
int compareSortKeys(const TSortKey& a, const std::string& texta, const TSortKey& b, const std::string& textb);

// True when text, drawn in the painter's font, is narrower than width beyond
// doubt, found without shaping it; false for any text it cannot judge so
// (characters beyond printable ASCII, or too close to the width). A cell
// whose text surely fits is drawn without eliding it.
bool textSurelyFits(const QPainter& p, const QString& text, int width);

class TSheetTableModel : public QAbstractTableModel, public TSheetObserver {
    Q_OBJECT
public:
    explicit TSheetTableModel(TSheet* sheet, QObject* parent = nullptr);
    ~TSheetTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // EditRole: a new text; BackgroundRole: a colour picked for the cell.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The model index of a sheet cell; invalid for row 0, column 0 (the
    // headers) and cells outside the sheet.
    QModelIndex cellIndex(int col, int row) const;
    // The text shown for a cell as the grid draws it.
    QString shownText(int col, int row) const;

    // The text shown for a cell when it differs from the stored text (names
    // in the headers, fixed decimals); empty function: the stored text.
    std::function<QString(int col, int row)> displayText;
    // Called after the user has changed a cell's text or colour in the grid.
    std::function<void(int col, int row)> afterEdit;
    // The image of a picture name attached to a cell.
    std::function<QPixmap(const std::string& name)> pictureImage;
    // Called after afterEdit: the user changed cells.
    std::function<void()> userChangedCells;

    TSheet* sheet() const { return sheet_; }

    void cellsChanged(int left, int top, int right, int bottom) override;
    void layoutChanged() override;
    void sizesChanged() override {}

private:
    TSheet* sheet_;
    int shownRows_ = 0, shownCols_ = 0;
};

class TSheetDelegate;

class TDataGrid : public QTableView, public TSheetObserver {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    TSheet& sheet() { return sheet_; }
    const TSheet& sheet() const { return sheet_; }
    TSheetTableModel* sheetModel() const { return model_.get(); }

    // Applies row heights, column widths and the sheet's selection to the
    // view. Only rows and columns that differ from the defaults cost a call.
    void syncLayout();

    // The first scrolling (non-fixed) row and column in view, and scrolling
    // so that a given cell is the first one in view.
    int firstVisibleRow() const;
    int firstVisibleCol() const;
    void scrollToTopLeft(int col, int row);

    // ---- Hooks (sheet coordinates) -----------------------------------------
    // Drawn over a cell after its background and text.
    std::function<void(QPainter& p, const QRect& rect, int col, int row)> cellAfterDraw;
    std::function<TCellEditorKind(int col, int row)> cellEditorType;
    // The choices of a list editor (the list arrives empty).
    std::function<void(int col, int row, QStringList& items)> cellEditorProperties;
    // A cell (header cells included) was clicked; then, for header cells,
    // fixedCellClick. When either is set, it decides how a click on a header
    // changes the selection mode; the grid itself only adds rows or columns
    // to a set that is already of that kind.
    std::function<void(int col, int row)> cellClick;
    std::function<void(int col, int row)> fixedCellClick;
    std::function<void(int col, int row)> fixedCellDblClick;
    // Whether a row or column may be dragged (from and to).
    std::function<bool(int row)> canDragRow;
    std::function<bool(int col)> canDragColumn;
    // After a row or a column was moved by dragging.
    std::function<void()> movedByDrag;
    // After the user changed a column's width with the mouse.
    std::function<void(int col)> columnResized;
    // Delete or Backspace pressed while no cell is being edited.
    std::function<void()> deletePressed;
    // The sort key of a non-empty cell text; unset: every cell is a text. A
    // sort asks for the keys of many cells on several threads at once, so
    // the function must not change anything that another call reads.
    std::function<TSortKey(const std::string& text)> sortKey;
    // Whether dragged data is accepted, and the local files dropped.
    std::function<bool(const QMimeData* data)> dragOver;
    std::function<void(const QStringList& files)> filesDropped;

    // ---- Display options ------------------------------------------------------
    void setBands(bool on);
    bool bands() const { return bands_; }
    // Rows and columns are moved by dragging their headers.
    void setDragging(bool on);
    bool dragging() const { return dragging_; }
    // Draws every cell and header again.
    void redraw();

    // ---- Selection ----------------------------------------------------------------
    void selectCell(int col, int row);
    // A set of whole rows (columns 0 to the last), or of whole columns.
    void selectRows(const std::set<int>& rows);
    void selectColumns(const std::set<int>& cols);
    // Commits and closes an open editor.
    void stopEditing();

    // ---- Sorting and moving ---------------------------------------------------
    // Sorts rows firstRow..lastRow by the texts of column col, stably, with
    // empty cells last in either direction.
    void sortRows(int col, int firstRow, int lastRow, bool ascending);
    // Moves a row or a column as a drag of its header does; false when the
    // drag limits refuse it.
    bool dragRow(int from, int to);
    bool dragColumn(int from, int to);

    // Used by the headers and the delegate.
    void paintFixedCell(QPainter& p, const QRect& rect, int col, int row) const;
    void paintCell(QPainter& p, const QRect& rect, int col, int row, bool selected, bool focused) const;
    void headerPressed(Qt::Orientation o, int index, Qt::KeyboardModifiers mods);
    void headerDragged(Qt::Orientation o, int index);
    // Row 0's height or column 0's width changed by the mouse.
    void setHeaderThickness(Qt::Orientation o, int size);

    void cellsChanged(int left, int top, int right, int bottom) override;
    void layoutChanged() override;
    void sizesChanged() override;
    void selectionChanged() override;

public slots:
    void selectAll() override;

protected:
    // Enter commits an edit and moves down, as in a spreadsheet; Tab moves
    // right, and Enter after it goes on below where the row began.
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void syncSelectionToSheet();
    void sectionResized(Qt::Orientation o, int logical, int newSize);
    void sectionMoved(Qt::Orientation o, int logical, int oldVisual, int newVisual);
    bool headerSelected(Qt::Orientation o, int index) const;
    bool acceptsDrag(const QMimeData* data) const;
    // The cell below the current one becomes the current cell, alone
    // selected; after Tab along the row, the one below the cell where the
    // row's typing began.
    void moveDown();
    // Tab or Shift+Tab is about to leave the current cell along its row.
    void tabAlongRow();

    TSheet sheet_;
    std::unique_ptr<TSheetTableModel> model_;
    TSheetDelegate* delegate_ = nullptr;
    bool syncing_ = false;
    bool writingBack_ = false;
    bool bands_ = false;
    bool dragging_ = false;
    // Where the typing of a row began (model column and row): the column
    // Enter returns to after Tab has moved along the row; -1 when the row's
    // typing did not move along it.
    int entryCol_ = -1, entryRow_ = -1;
    // The current cell moves by Tab, which keeps entryCol_.
    bool tabbing_ = false;
    // Header clicking: where a set of rows or columns was anchored, and the
    // set as it was when the mouse went down.
    int anchor_ = -1;
    std::set<int> pressSet_;
};

}  // namespace stelk
