// The common allometric component window for two-dimensional landmarks
// (and, through its setup, for three-dimensional ones): column 1 of the
// selection holds each specimen's size, the following columns its
// landmarks. The CAC (the direction of shape change with size,
// within groups when asked) and the residual shape components, with their
// scores, loadings, scree plot and the mean shape deformed along the CAC or
// a residual component.
#pragma once

#include "analyses/morphometrics/shapeResultForms.h"

class QLabel;

namespace stelk {

// What the 2D and 3D common allometric component windows share: everything
// but their checks, their deformation view and a few settings. The menu
// finds each window by its own class, so neither is derived from the other.
class TlandmarkcacForm : public TcacShapeForm {
    Q_OBJECT
public:
    // What the 2D and 3D windows differ in.
    struct Setup {
        QString helppage = "land2dcac.html";
        Style style;
        int dims = 2;              // coordinates per landmark
        int minshape = 6;          // shape columns required (with at least 2 rows): three landmarks
        QString sizemessage = "At least 2 rows and 7 columns required";
        QString columnsmessage = "Odd number of columns required (size plus x-y landmarks)";
        int numcompless = 3;       // the residual components offered: N - numcompless
        bool centerbox = true;     // "Center group means" (else always centred)
        int summarycolumns = 7;
    };

    QCheckBox* logCheck = nullptr;
    QCheckBox* centerCheck = nullptr;
    QPushButton* recomputeButton = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* R2Label = nullptr;

    int err = 0;
    int M = 0, N = 0, N2 = 0;

    void execute();
    // The whole computation; false when it ended early (the earlier results
    // stay).
    bool recompute();

protected:
    TlandmarkcacForm(QWidget* owner, const Setup& setup);

    QStringList variablenames() const override;

private:
    Setup setup_;
};

class Tland2dcacForm : public TlandmarkcacForm {
    Q_OBJECT
public:
    explicit Tland2dcacForm(QWidget* owner);
};

}  // namespace stelk
