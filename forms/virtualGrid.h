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

    // The fill of cell (col, row) as ARGB; 0 keeps the grid's own look.
    using CellFill = std::function<unsigned(int col, int row)>;

    // Replaces the whole table (fill: none unless given).
    void setcells(int cols, int rows, CellText text, CellFill fill = {});
    int columnCount() const;
    int rowCount() const;
    QString cell(int col, int row) const;
    unsigned cellfill(int col, int row) const;

private:
    TvirtualGridModel* model_;
};

}  // namespace stelk
