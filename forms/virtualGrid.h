// A result grid for large tables (the time-frequency tables of the
// evolutive Fourier and wavelet windows, up to millions of cells): the
// window hands over a function that formats one cell, and the grid asks for
// the cells it shows, so no cell text is stored. Its look is that of the
// item result grids (makeResultGrid): no headers of its own, row 0 and
// column 0 hold the captions in bold, no editing, no selection. Copy takes
// gridtotext of model(), which formats every cell once.
#pragma once

#include <QFont>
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
    // The fill of cell (col, row) as ARGB (significantFill, plainFill); 0
    // leaves the grid's own background.
    using CellFill = std::function<unsigned(int col, int row)>;

    explicit TvirtualGrid(const char* name, QWidget* parent = nullptr);

    // Whether row 0 and column 0 are captions (bold, the default); a plain
    // list of values has none, a table of values under a caption row has
    // its values in column 0.
    void setcaptions(bool captions) { setcaptions(captions, captions); }
    void setcaptions(bool rowzero, bool columnzero);
    // Replaces the whole table; fill may be empty.
    void setcells(int cols, int rows, CellText text, CellFill fill = {});
    int columnCount() const;
    int rowCount() const;
    QString cell(int col, int row) const;
    unsigned fill(int col, int row) const;
    // Widens every column that is narrower than its widest entry, as the
    // item result grids do, so that no entry is cut. It asks for every
    // cell's text once: for tables whose texts are at hand.
    void fitcolumns();

private:
    // The type cell (col, row) is drawn in.
    QFont celltype(int col, int row) const;
    // Widens a column that is narrower than a text of this width needs.
    void widento(int col, double textwidth);
    TvirtualGridModel* model_;
};

// Cell access in the sheet's (column, row) order, as for the item result
// grids.
inline QString gridcell(const TvirtualGrid* grid, int col, int row) { return grid->cell(col, row); }
inline unsigned gridfill(const TvirtualGrid* grid, int col, int row) { return grid->fill(col, row); }

// Copy of a window whose shown output is a virtual grid: puts every cell on
// the clipboard as text and tells true; false for any other output.
bool copyvirtualgrid(QWidget* output);

}  // namespace stelk
