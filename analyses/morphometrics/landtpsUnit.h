// The thin-plate spline window ("Thin-plate spline deformation"): the
// deformation of a reference shape (the mean shape or one specimen) into a
// target specimen as a warped grid, optionally coloured by expansion, with
// displacement vectors, landmark links and principal strains; one component
// of it (the affine part or a partial warp) amplified and drawn the same
// way; and the uniform and partial-warp scores of every specimen.
#pragma once

#include "analyses/morphometrics/shapeFrame.h"
#include "numlib/tps.h"

class QComboBox;
class QDoubleSpinBox;

namespace stelk {

class TlandtpsForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TlandtpsForm(QWidget* owner);

    // Deformation tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* fromCombo = nullptr;
    QComboBox* toCombo = nullptr;
    TdeformationPanel deformation;
    QCheckBox* strainCheck = nullptr;
    QCheckBox* extendxCheck = nullptr;
    QCheckBox* extendyCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Partial warps tab.
    grpaintbox* PaintBox2 = nullptr;
    QComboBox* compoCombo = nullptr;
    QDoubleSpinBox* scoreSpin = nullptr;
    TdeformationPanel deformation2;
    QPushButton* graphsetButton2 = nullptr;
    // Warp scores tab.
    TvirtualGrid* tmsfncGrid1 = nullptr;

    int M = 0, k = 0;
    TarrayD fx, fy;      // the reference
    int shapenum = 1;    // the target's row
    bool splineok = false;
    TpsSpline spline;    // reference to target
    bool warpsok = false;
    TarrayD lambdaprin;
    TarrayDD gammaprin;
    double xstart = 0, xend = 0, ystart = 0, yend = 0;  // the landmark range of the grid

    void execute();
    // The deformation graph; it also fits the spline and finds the
    // principal warps of the reference.
    void columnsplot();
    void columnsplot2();
    void warpscores();

private:
    // The lattice's bounds around a range, widened as the "Extend grid"
    // boxes say.
    DeformationRegion lattice(double x0, double y0, double x1, double y1) const;
    // The reference and target whose spline or warps failed (-1: none), so
    // that a redraw does not report the failure again.
    int failedfrom_ = -1, failedto_ = -1;
};

}  // namespace stelk
