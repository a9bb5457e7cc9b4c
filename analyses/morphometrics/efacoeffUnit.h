// The "Elliptic Fourier shape coefficients" window: for every selected row
// (one closed outline as x/y pairs) its size and the first 30 normalised
// elliptic Fourier harmonics, and the outline of a chosen row rebuilt from a
// chosen number of harmonics.
#pragma once

#include "analyses/morphometrics/efaCompute.h"
#include "forms/tabbedForm.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

class TefacoeffForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TefacoeffForm(QWidget* owner);

    static constexpr int harmonics = 30;

    TvirtualGrid* coeffGrid = nullptr;
    QCheckBox* rotCheck = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* shapeCombo = nullptr;
    QSpinBox* modesSpin = nullptr;
    QPushButton* graphsetButton = nullptr;

    // Rows of the selection and points per outline.
    int M = 0, N2 = 0;
    // 0, or 1 after the last pass met an outline that failed.
    int err = 0;
    // The constant terms of the last outline computed.
    double ea0 = 0, ec0 = 0;

    void execute();
    void rotCheckChange();
    void drawshape();

private:
    // Every row of a new selection (fresh), or of the window's data copy
    // (fresh null), into fresh values in the background; `err` is set after
    // an outline that failed (its message shown), and a failed or stopped
    // run leaves what the window shows.
    void startcompute(TmyarrayP fresh);
    // The values of a pass that succeeded, from the window's data copy,
    // replace those shown.
    void takeresults(const EfaMatrix& r);

    // The table's numbers as it shows them (6 significant digits): the
    // sizes [1..M] and the coefficients [1..M][1..120]; the drawing reads
    // them, so it draws what the table says.
    TarrayD sizes_;
    TarrayDD coeffs_;
};

}  // namespace stelk
