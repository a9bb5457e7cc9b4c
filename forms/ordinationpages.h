// Pieces of layout that the ordination windows repeat: the Summary page
// with its options column, the Recompute button, and a captioned combo box
// (the axis choosers of the score plots).
#pragma once

class QComboBox;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace stelk {

class TtabbedForm;

// Adds the "Summary" page to form: the result grid summaryGrid (copied by
// Copy) fills the left; the column returned stands at the right for the
// window's options (the caller ends it with a stretch).
QVBoxLayout* addsummarypage(TtabbedForm& form, QTableWidget*& grid);
// The "Recompute" button (recomputeButton) at the end of options.
QPushButton* addrecompute(QVBoxLayout* options);
// A caption above a named, empty combo box at the end of panel.
QComboBox* addcaptionedcombo(QVBoxLayout* panel, const char* caption, const char* name);

}  // namespace stelk
