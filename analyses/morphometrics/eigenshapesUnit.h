// The eigenshapes window: principal components of the turning angles of
// outlines (eigenshapesCompute.h), with the eigenvalue table, a scatter plot
// and a table of scores, the outline at any score on one of the first ten
// components, and the scree plot.
#pragma once

#include "analyses/morphometrics/eigenshapesCompute.h"
#include "forms/ordinationFrame.h"
#include "forms/virtualGrid.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

namespace stelk {

class TeigenshapesForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TeigenshapesForm(QWidget* owner);

    // Summary tab.
    QTableWidget* summaryGrid = nullptr;
    QCheckBox* closedCheck = nullptr;
    QComboBox* groupsCombo = nullptr;
    QPushButton* recomputeButton = nullptr;
    QLabel* pointNLabel = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* scaleCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Scores tab.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    // Deformations tab.
    grpaintbox* PaintBox2 = nullptr;
    QComboBox* shapeCombo = nullptr;
    QDoubleSpinBox* scoreSpin = nullptr;
    QCheckBox* eigenvalCheck = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // Scree plot tab.
    grpaintbox* PaintBox3 = nullptr;
    QCheckBox* brstickCheck = nullptr;
    QPushButton* graphsetButton3 = nullptr;

    // 0, or 1 after the last computation failed (its message was shown).
    int err = 0;
    // The results on screen (valid once computed).
    EigenshapesResult res;
    bool computed = false;

    void execute();
    // The computation with all outputs, in the background; one that fails
    // or is stopped leaves the earlier results on screen.
    void recompute();
    void fillscoretable();
    void columnsplot1();
    void columnsplot2();
    void columnsplot3();

private:
    // Computes on fresh (a new selection) or on a copy of the window's data.
    void startcompute(TmyarrayP fresh);
    // The new selection becomes the window's data.
    void takeselection(TmyarrayP fresh);
    // The results of a finished computation replace those shown.
    void showresults(EigenshapesResult r);
};

}  // namespace stelk
