// Pieces of layout that the ordination windows repeat: the Summary page
// with its options column, the Recompute button, and a captioned combo box
// (the axis choosers of the score plots).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace stelk {

class TtabbedForm;
class TvirtualGrid;

// Adds the "Summary" page to form: the result grid summaryGrid (copied by
// Copy) fills the left; the column returned stands at the right for the
// window's options (the caller ends it with a stretch).
QVBoxLayout* addsummarypage(TtabbedForm& form, QTableWidget*& grid);
// The "Recompute" button (recomputeButton) at the end of options.
QPushButton* addrecompute(QVBoxLayout* options);
// A caption above a named, empty combo box at the end of panel.
QComboBox* addcaptionedcombo(QVBoxLayout* panel, const char* caption, const char* name);

// Shows a table of scores (one row per object, thousands of them) in a
// virtual grid, which formats only the cells on view: the captions of the
// columns in row 0, the names of the objects in column 0, and the text of
// object i (from 1) in column k (from 1) from cell(i, k). cell may read
// results that stay in place until the grid is filled again.
void setscoretable(TvirtualGrid* grid, const QStringList& captions, const QStringList& names,
                   std::function<QString(int i, int k)> cell);

}  // namespace stelk
