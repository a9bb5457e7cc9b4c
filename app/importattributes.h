// What the two import windows (text files and workbooks) share: the choice
// of which leading fields of a row and which leading lines of a column hold
// attributes rather than data, and the layout of the window around it.
#pragma once

class QHBoxLayout;
class QLayout;
class QPushButton;
class QRadioButton;
class QWidget;

namespace stelk {

class TimportAttributeChoice {
public:
    QRadioButton* norowRadio = nullptr;
    QRadioButton* rownameRadio = nullptr;
    QRadioButton* rowsymRadio = nullptr;
    QRadioButton* rowcolorRadio = nullptr;
    QRadioButton* nocolumnRadio = nullptr;
    QRadioButton* columnnameRadio = nullptr;
    QRadioButton* columntypeRadio = nullptr;

    // The sheet column and row that receive the first data cell: the
    // attribute columns (colours, symbols, names) and rows (types, names)
    // chosen take the places before them.
    int firstColumn() const;
    int firstRow() const;

protected:
    // The "Rows contain" and "Columns contain" groups (names and columns of
    // names chosen), side by side in the row returned.
    QHBoxLayout* addattributegroups();
    // The groups above, the buttons at the right below.
    static void layoutwindow(QWidget* window, QHBoxLayout* groups, QPushButton* ok, QPushButton* cancel);
    // A named radio button at the end of into.
    static QRadioButton* radio(const char* name, const char* text, QLayout* into);
};

}  // namespace stelk
