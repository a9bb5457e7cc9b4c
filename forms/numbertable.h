// A result table of numbers shown without an item per cell: the view asks
// for a cell's text when it paints it, so that a matrix of thousands of rows
// and columns (the similarities of 2,000 samples) opens at once and takes
// the memory of its numbers only. Row 0 and column 0 hold the names, in
// bold, as in the other result grids.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

#include "numlib/arrays.h"

class QTableView;
class QWidget;

namespace stelk {

class TnumberTable : public QAbstractTableModel {
public:
    using Format = std::function<QString(double)>;
    explicit TnumberTable(QObject* parent = nullptr);

    // values[1..rows][1..cols] under the given names; a MISSING value shows
    // an empty cell. An empty values matrix shows the names alone.
    void settable(QStringList rownames, QStringList colnames, TarrayDD values, Format format);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList rownames_, colnames_;
    TarrayDD values_;
    Format format_;
};

// A read-only view over a TnumberTable with the look of makeResultGrid.
QTableView* makeResultView(const char* name, TnumberTable* table, QWidget* parent = nullptr);

}  // namespace stelk
