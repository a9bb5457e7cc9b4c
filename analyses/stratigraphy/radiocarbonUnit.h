// The radiocarbon calibration window: two columns (conventional 14C age,
// its 1-sigma) calibrated against IntCal20 or Marine20 (with a reservoir
// correction), with mode, median and a 95 % interval per sample in one of
// three calendar scales, and all samples' distributions in one graph.
// Computes on execute and on Recompute (in the background, with the bar
// and Stop); option changes alone do not.
#pragma once

#include "analyses/stratigraphy/radiocarbonCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace stelk {

class TreportView;
class grpaintbox;

class TradiocarbonForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TradiocarbonForm(QWidget* owner);

    QRadioButton* intcal20Radio = nullptr;
    QRadioButton* marinecal20Radio = nullptr;
    QLineEdit* deltaREdit = nullptr;
    QLineEdit* sigma_deltaREdit = nullptr;
    QRadioButton* bp1950Radio = nullptr;
    QRadioButton* bp2kRadio = nullptr;
    QRadioButton* bceRadio = nullptr;
    QRadioButton* percentileRadio = nullptr;
    QRadioButton* levelsetRadio = nullptr;
    QPushButton* computeButton = nullptr;
    TreportView* refText = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;

    void execute();
    void recompute();
    void intcal20RadioChange();
    // The reservoir correction and its error from the edits; MISSING after
    // the message for a text that is not a number.
    double get_deltaR();
    double get_sigma_deltaR();

    const Tmyarray* data() const { return arr.get(); }

private:
    struct Trun;
    // The table, the graph and the reference of a finished run.
    void showrun(Trun& run, bool marine, Tc14scale scale, bool levelset);

    TmyarrayP arr;
};

}  // namespace stelk
