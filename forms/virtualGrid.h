// A result grid for large tables (the time-frequency tables of the
// evolutive Fourier and wavelet windows, up to millions of cells): the
// window hands over a function that formats one cell, and the grid asks for
// the cells it shows, so no cell text is stored. Its look is that of the
// item result grids (makeResultGrid): no headers of its own, row 0 and
// column 0 hold the captions in bold, no editing, no selection. Copy takes
// gridtotext of model(), which formats every cell once.
#pragma once

#include <QString>
#include <QTableView>
#include <functional>

namespace stelk {

class TvirtualGridModel;

class TvirtualGrid : public QTableView {
    Q_OBJECT
public:
    // The text of cell (col, row), both from 0.
    using CellText = std::function<QString(int col, int row)>;

    explicit TvirtualGrid(const char* name, QWidget* parent = nullptr);

    // Replaces the whole table.
    void setcells(int cols, int rows, CellText text);
    int columnCount() const;
    int rowCount() const;
    QString cell(int col, int row) const;

private:
    TvirtualGridModel* model_;
};

// The text of a cell, as gridcell gives it for an item grid.
QString gridcell(const TvirtualGrid* grid, int col, int row);

// Copy of a window whose shown output is a virtual grid: puts every cell on
// the clipboard as text and tells true; false for any other output.
bool copyvirtualgrid(QWidget* output);

}  // namespace stelk
