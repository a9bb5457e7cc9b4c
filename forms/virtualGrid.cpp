#include "forms/virtualGrid.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>

#include "app/output.h"

namespace stelk {

class TvirtualGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void reset(int cols, int rows, TvirtualGrid::CellText text) {
        beginResetModel();
        cols_ = cols;
        rows_ = rows;
        text_ = std::move(text);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : cols_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !text_) return {};
        if (role == Qt::DisplayRole) return text_(index.column(), index.row());
        if (role == Qt::FontRole && (index.row() == 0 || index.column() == 0)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    QString text(int col, int row) const {
        if (!text_ || col < 0 || row < 0 || col >= cols_ || row >= rows_) return {};
        return text_(col, row);
    }

private:
    int cols_ = 0, rows_ = 0;
    TvirtualGrid::CellText text_;
};

TvirtualGrid::TvirtualGrid(const char* name, QWidget* parent) : QTableView(parent) {
    setObjectName(name);
    model_ = new TvirtualGridModel(this);
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(100);
    verticalHeader()->setDefaultSectionSize(20);
    // Every section keeps the default size, so the views never measure
    // the cells of a large table.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
}

void TvirtualGrid::setcells(int cols, int rows, CellText text) {
    model_->reset(cols, rows, std::move(text));
    // The captions are measured, in bold as they are shown, the way an item
    // grid measures every entry.
    if (rows <= 0) return;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    for (int c = 0; c < cols; ++c) {
        const QString caption = model_->text(c, 0);
        if (caption.isEmpty()) continue;
        const int need = metrics.horizontalAdvance(caption) + 2 * margin + 8;
        if (need > columnWidth(c)) setColumnWidth(c, need);
    }
}

int TvirtualGrid::columnCount() const { return model_->columnCount(); }

int TvirtualGrid::rowCount() const { return model_->rowCount(); }

QString TvirtualGrid::cell(int col, int row) const { return model_->text(col, row); }

QString gridcell(const TvirtualGrid* grid, int col, int row) { return grid->cell(col, row); }

bool copyvirtualgrid(QWidget* output) {
    auto* grid = qobject_cast<TvirtualGrid*>(output);
    if (!grid) return false;
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(gridtotext(grid->model()));
    return true;
}

}  // namespace stelk
