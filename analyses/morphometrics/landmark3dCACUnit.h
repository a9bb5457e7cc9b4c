// The common allometric component window for three-dimensional landmarks
// ("Landmark Common Allometric Component"): column 1 of the selection holds
// each specimen's size, the following columns the x, y, z coordinates of
// its landmarks. The CAC (the direction of shape change with size within
// the groups of the first group column) and the residual shape components,
// with their scores, loadings, scree plot and the mean shape deformed along
// the CAC or a residual component in the 3D landmark view.
#pragma once

#include "analyses/morphometrics/land2dcacUnit.h"

namespace stelk {

class Tlandmark3dCACForm : public TlandmarkcacForm {
    Q_OBJECT
public:
    explicit Tlandmark3dCACForm(QWidget* owner);
};

}  // namespace stelk
