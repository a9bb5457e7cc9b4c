// The constrained optimisation window: sections in rows and taxa in pairs
// of columns (FAD level, LAD level) are fitted with one composite sequence
// by simulated annealing when the user presses Compute. The search runs in
// the background: the temperature and best penalty follow it, the window's
// Stop (or Esc, or Close) ends it within a trial, and a stopped search
// leaves the earlier results on view. Tabs show the optimisation history, the composite ranges as a table
// and a plot, and the best sequence placed into any one section.
#pragma once

#include <memory>

#include "analyses/stratigraphy/conopCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace stelk {

class grpaintbox;

class TconopForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TconopForm(QWidget* owner);

    QSpinBox* coolstepsNumber = nullptr;
    QSpinBox* trialsNumber = nullptr;
    QDoubleSpinBox* tempNumber = nullptr;
    QDoubleSpinBox* coolNumber = nullptr;
    QRadioButton* firstRadio = nullptr;
    QRadioButton* randomRadio = nullptr;
    QPushButton* goButton = nullptr;
    QLabel* tempLabel = nullptr;
    QLabel* penaltyLabel = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QTableWidget* rangeGrid = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    QComboBox* sectionCombo = nullptr;

    // True once a search has finished since the last execute.
    bool computed = false;

    void execute();
    // Starts the search (nothing while one runs).
    void goButtonClick();
    void optimplot();
    void fillrangegrid();
    void sectionsplot();
    // The temperature and penalty labels for the search whose results are
    // shown (its last temperature and best penalty; "-" before the first):
    // during a search they follow it, after a stopped or failed one they
    // come back to these.
    void showlabels();

    const Tmyarray* data() const { return arr.get(); }
    // The last finished search (null before the first).
    const Tconop* result() const { return res.get(); }

    // The random draws of the search (the run-time generator unless a test
    // sets its own).
    Tconoprandom random = rtlconoprandom();

private:
    TmyarrayP arr;
    // The checked tables of arr, built once when it was taken; each search
    // starts from a copy.
    std::shared_ptr<const Tconop> prepared;
    std::shared_ptr<Tconop> res;
    // The temperature at which res's search ended.
    double resT = 0;
};

}  // namespace stelk
