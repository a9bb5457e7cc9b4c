// The Hangle Fourier shape analysis window: the tangent-angle Fourier
// coefficients of frequencies 2 to 24 of each selected outline row, with the
// starting points normalised on one harmonic or matched across all outlines,
// in a table, and any outline drawn back from its first harmonics.
#pragma once

#include "analyses/morphometrics/hangleCompute.h"
#include "forms/tabbedForm.h"

class QComboBox;
class QProgressBar;
class QSpinBox;
class QTableWidget;

namespace stelk {

class ThangleForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit ThangleForm(QWidget* owner);

    QWidget* TabItemCoeff = nullptr;
    QTableWidget* coeffGrid = nullptr;
    QComboBox* startCombo = nullptr;
    QComboBox* smoothCombo = nullptr;
    QWidget* TabItemShapes = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* shapeCombo = nullptr;
    QSpinBox* modeSpin = nullptr;
    QPushButton* graphsetButton = nullptr;
    QProgressBar* AniIndicator1 = nullptr;

    // The packed outlines and their coefficients (valid once computed).
    HangleData packed;
    HangleResult res;
    // A computation has finished: the Shapes tab draws only then.
    bool computed = false;

    void execute();
    // The full computation on the current outlines; the earlier table stays
    // when it fails.
    void compute();
    void drawshape();

private:
    HangleOptions options() const;
    // Computes the outlines d into r; false after a refusal (shown).
    bool run(const HangleData& d, HangleResult& r);
    void fillgrid();
};

}  // namespace stelk
