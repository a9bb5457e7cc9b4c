#include "datagrid.h"

#include <QColor>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace stelk {

TSheetTableModel::TSheetTableModel(TSheet* sheet, QObject* parent) : QAbstractTableModel(parent), sheet_(sheet) {
    shownRows_ = sheet_->rowCount();
    shownCols_ = sheet_->colCount();
    sheet_->addObserver(this);
}

TSheetTableModel::~TSheetTableModel() { sheet_->removeObserver(this); }

int TSheetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int TSheetTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownCols_; }

QVariant TSheetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column(), row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            if (displayText) return displayText(col, row);
            return QString::fromStdString(sheet_->cell(col, row));
        case Qt::EditRole:
            return QString::fromStdString(sheet_->cell(col, row));
        case Qt::BackgroundRole: {
            TColor c = sheet_->color(col, row);
            if (c == 0) {
                if (row < sheet_->fixedRows() || col < sheet_->fixedCols()) return QColor(0xF0, 0xF0, 0xF0);
                return {};
            }
            return QColor::fromRgba(c);
        }
        default:
            return {};
    }
}

bool TSheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    sheet_->setCell(index.column(), index.row(), value.toString().toStdString());
    if (afterEdit) afterEdit(index.column(), index.row());
    return true;
}

Qt::ItemFlags TSheetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() >= 1 && index.column() >= 1) f |= Qt::ItemIsEditable;
    return f;
}

void TSheetTableModel::cellsChanged(int left, int top, int right, int bottom) {
    if (right >= shownCols_ || bottom >= shownRows_) return;
    emit dataChanged(index(top, left), index(bottom, right));
}

void TSheetTableModel::layoutChanged() {
    beginResetModel();
    shownRows_ = sheet_->rowCount();
    shownCols_ = sheet_->colCount();
    endResetModel();
}

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent), model_(std::make_unique<TSheetTableModel>(&sheet_)) {
    setModel(model_.get());
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sheet_.addObserver(this);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelectionToSheet(); });
    syncLayout();
}

TDataGrid::~TDataGrid() { sheet_.removeObserver(this); }

void TDataGrid::layoutChanged() {
    // The model observer resets first (it registered first), then this lays
    // out sizes again.
    syncLayout();
}

void TDataGrid::syncLayout() {
    // After a model reset every section is visible at its default size, so
    // only the rows and columns that differ from the default need a call:
    // a sheet of 100,000 rows costs one pass over its heights.
    syncing_ = true;
    QHeaderView* vh = verticalHeader();
    QHeaderView* hh = horizontalHeader();
    if (vh->defaultSectionSize() != TSheet::defaultRowHeight) vh->setDefaultSectionSize(TSheet::defaultRowHeight);
    if (hh->defaultSectionSize() != TSheet::defaultColWidth) hh->setDefaultSectionSize(TSheet::defaultColWidth);
    auto apply = [](QHeaderView* h, int i, int size) {
        if (size == 0) {
            if (!h->isSectionHidden(i)) h->hideSection(i);
            return;
        }
        if (h->isSectionHidden(i)) h->showSection(i);
        if (h->sectionSize(i) != size) h->resizeSection(i, size);
    };
    const int rows = std::min(sheet_.rowCount(), vh->count()), cols = std::min(sheet_.colCount(), hh->count());
    for (int r = 0; r < rows; ++r) {
        const int h = sheet_.rowHeight(r);
        if (h != TSheet::defaultRowHeight || vh->isSectionHidden(r) || vh->sectionSize(r) != h) apply(vh, r, h);
    }
    for (int c = 0; c < cols; ++c) {
        const int w = sheet_.colWidth(c);
        if (w != TSheet::defaultColWidth || hh->isSectionHidden(c) || hh->sectionSize(c) != w) apply(hh, c, w);
    }
    syncing_ = false;
    selectionChanged();
}

void TDataGrid::selectionChanged() {
    if (syncing_ || !selectionModel()) return;
    syncing_ = true;
    const TSelection& s = sheet_.selection();
    QItemSelection qs;
    const int lastRow = sheet_.rowCount() - 1, lastCol = sheet_.colCount() - 1;
    if (lastRow >= 0 && lastCol >= 0) {
        switch (s.mode) {
            case TSelectionMode::CellRange:
                if (s.right <= lastCol && s.bottom <= lastRow)
                    qs.select(model_->index(s.top, s.left), model_->index(s.bottom, s.right));
                break;
            case TSelectionMode::Rows:
                for (int r : s.rows)
                    if (r <= lastRow) qs.select(model_->index(r, 0), model_->index(r, lastCol));
                break;
            case TSelectionMode::Columns:
                for (int c : s.cols)
                    if (c <= lastCol) qs.select(model_->index(0, c), model_->index(lastRow, c));
                break;
            case TSelectionMode::None:
                break;
        }
    }
    selectionModel()->select(qs, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void TDataGrid::syncSelectionToSheet() {
    if (syncing_) return;
    // A user's range selection becomes the sheet's bounding range of the
    // selected cells.
    const QModelIndexList idx = selectionModel()->selectedIndexes();
    if (idx.isEmpty()) return;
    int l = idx.first().column(), r = l, t = idx.first().row(), b = t;
    for (const QModelIndex& i : idx) {
        l = std::min(l, i.column());
        r = std::max(r, i.column());
        t = std::min(t, i.row());
        b = std::max(b, i.row());
    }
    syncing_ = true;
    sheet_.selectRange(l, t, r, b);
    syncing_ = false;
}

}  // namespace stelk

namespace stelk {

int TDataGrid::firstVisibleRow() const {
    int r = rowAt(0);
    return std::max(r < 0 ? 0 : r, sheet_.fixedRows());
}

int TDataGrid::firstVisibleCol() const {
    int c = columnAt(0);
    return std::max(c < 0 ? 0 : c, sheet_.fixedCols());
}

void TDataGrid::scrollToTopLeft(int col, int row) {
    if (row < 0 || col < 0 || row >= sheet_.rowCount() || col >= sheet_.colCount()) return;
    scrollTo(model_->index(row, col), QAbstractItemView::PositionAtTop);
}

}  // namespace stelk
