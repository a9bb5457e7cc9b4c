// The landmark regression window ("Landmarks linear regression"): every
// coordinate of two-dimensional (or, through its setup, three-dimensional)
// landmark configurations regressed on one variable in column 1 (size, age,
// depth ...), with the overall R^2, mean
// square error and Wilks' test of the whole shape on the variable; one
// coordinate's plot, the tables, and the shape the regressions predict for
// a chosen value of the variable, deformed from the shape at the middle of
// its range.
#pragma once

#include "analyses/morphometrics/shapeFrame.h"
#include "forms/linmultivar.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace stelk {

// What the 2D and 3D landmark regression windows share: everything but
// their checks and their deformation view. The menu finds each window by
// its own class, so neither is derived from the other.
class TlandmarkregForm : public TordinationForm {
    Q_OBJECT
public:
    // What the 2D and 3D windows differ in.
    struct Setup {
        QString helppage = "landlinreg.html";
        bool view3d = false;   // the predicted shape in the 3D landmark view
        int mincolumns = 3;    // with at least 3 rows
        QString sizemessage = "At least 3 rows and 3 columns required";
        bool xypairs = true;   // an odd number of columns (the variable and x-y pairs)
    };

    grpaintbox* PaintBox1 = nullptr;
    TlinmultivarPanel plotpanel;
    QPushButton* graphsetButton = nullptr;
    TreportView* stat_HTMLText = nullptr;
    QComboBox* gridCombo = nullptr;
    QTableWidget* tmsfncGrid1 = nullptr;
    grpaintbox* PaintBox2 = nullptr;  // 2D
    TdeformationPanel deformation;    // 2D
    Tlandmark3dView* view3d = nullptr;  // 3D
    QLabel* indvarLabel = nullptr;
    QDoubleSpinBox* scoreSpin = nullptr;
    QPushButton* graphsetButton2 = nullptr;

    int M = 0, N = 0;
    TarrayDD values;     // the selection's values with missing cells filled by column means
    LinmultivarResult result;
    TarrayD meanshape;   // 1..N - 1: the coordinates predicted at the middle of the variable's range
    double minsco = 0, maxsco = 0, score = 0;
    DeformationRegion region;
    bool computed = false;
    bool first = false;
    int error = 0;       // 1 after "Zero variance on X"

    void execute();
    void filltable();
    // made: the plot's objects, made in the background for the dependent on
    // view; else they are made here.
    void columnsplot(grobjectlist* made = nullptr);
    void columnsplot2();

    // The step of the score box for a range of width w (four times the
    // variable's range).
    static double scorestep(double w);

protected:
    TlandmarkregForm(QWidget* owner, const Setup& setup);

private:
    // A finished computation's results replace those shown.
    void showresults(LinmultivarResult r, grobjectlist* points);
    Setup setup_;
};

class TlandlinregForm : public TlandmarkregForm {
    Q_OBJECT
public:
    explicit TlandlinregForm(QWidget* owner);
};

}  // namespace stelk
