#include "forms/numbertable.h"

#include <QFont>
#include <QHeaderView>
#include <QTableView>

namespace stelk {

TnumberTable::TnumberTable(QObject* parent) : QAbstractTableModel(parent) {}

void TnumberTable::settable(QStringList rownames, QStringList colnames, TarrayDD values, Format format) {
    beginResetModel();
    rownames_ = std::move(rownames);
    colnames_ = std::move(colnames);
    values_ = std::move(values);
    format_ = std::move(format);
    endResetModel();
}

int TnumberTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rownames_.size()) + 1;
}

int TnumberTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(colnames_.size()) + 1;
}

QVariant TnumberTable::data(const QModelIndex& index, int role) const {
    const int r = index.row(), c = index.column();
    if (role == Qt::FontRole && (r == 0 || c == 0)) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (role != Qt::DisplayRole) return QVariant();
    if (r == 0) return c == 0 ? QString() : colnames_.value(c - 1);
    if (c == 0) return rownames_.value(r - 1);
    if (static_cast<std::size_t>(r) > values_.rows() || static_cast<std::size_t>(c) > values_.cols()) return QString();
    const double v = values_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    return ismissing(v) || !format_ ? QString() : format_(v);
}

QTableView* makeResultView(const char* name, TnumberTable* table, QWidget* parent) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setModel(table);
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->horizontalHeader()->setDefaultSectionSize(100);
    v->verticalHeader()->setDefaultSectionSize(20);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    return v;
}

}  // namespace stelk
