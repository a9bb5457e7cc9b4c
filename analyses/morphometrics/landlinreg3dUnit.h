// The 3D landmark regression window ("Landmarks linear regression", from
// Geometry > Landmarks (3D)): every coordinate of three-dimensional landmark
// configurations regressed on one variable in column 1, with the overall
// R^2, mean square error and Wilks' test, one coordinate's plot, the tables
// of coefficients, residuals and predictions, and in the 3D landmark view the
// configuration the regressions predict for a chosen value of the variable,
// with arrows from the prediction at the middle of its range.
#pragma once

#include "analyses/morphometrics/landlinregUnit.h"

namespace stelk {

class Tlandlinreg3dForm : public TlandmarkregForm {
    Q_OBJECT
public:
    explicit Tlandlinreg3dForm(QWidget* owner);
};

}  // namespace stelk
