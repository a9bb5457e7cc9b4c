// The grid widget that shows a TSheet: a Qt table view over a thin model
// adapter. The sheet owns the content; the widget holds no texts of its own,
// so a sheet of millions of cells costs the widget nothing.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <memory>

#include "platform/sheetmodel.h"

namespace stelk {

class TSheetTableModel : public QAbstractTableModel, public TSheetObserver {
    Q_OBJECT
public:
    explicit TSheetTableModel(TSheet* sheet, QObject* parent = nullptr);
    ~TSheetTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text shown for a cell when it differs from the stored text (names
    // in the headers, fixed decimals); empty function: the stored text.
    std::function<QString(int col, int row)> displayText;
    // Called after the user has typed a new text into a cell.
    std::function<void(int col, int row)> afterEdit;

    TSheet* sheet() const { return sheet_; }

    void cellsChanged(int left, int top, int right, int bottom) override;
    void layoutChanged() override;

private:
    TSheet* sheet_;
    int shownRows_ = 0, shownCols_ = 0;
};

class TDataGrid : public QTableView, public TSheetObserver {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    TSheet& sheet() { return sheet_; }
    const TSheet& sheet() const { return sheet_; }
    TSheetTableModel* sheetModel() const { return model_.get(); }

    // Applies row heights, column widths and the sheet's selection to the view.
    void syncLayout();

    // The first scrolling (non-fixed) row and column in view, and scrolling
    // so that a given cell is the first one in view.
    int firstVisibleRow() const;
    int firstVisibleCol() const;
    void scrollToTopLeft(int col, int row);

    void cellsChanged(int, int, int, int) override {}
    void layoutChanged() override;
    void selectionChanged() override;

private:
    void syncSelectionToSheet();
    TSheet sheet_;
    std::unique_ptr<TSheetTableModel> model_;
    bool syncing_ = false;
};

}  // namespace stelk
