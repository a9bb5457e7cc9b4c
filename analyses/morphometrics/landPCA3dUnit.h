// The 3D landmarks PCA window ("3D landmarks PCA"): principal components of
// three-dimensional landmark configurations (x1, y1, z1, x2, ... of each
// specimen in a row) with the group and missing-value treatments and the
// bootstrap of the shape PCA engine, the scatter plot, scores, loadings and
// scree plot of the relative warps window, and the mean shape deformed along
// a component in the 3D landmark view.
#pragma once

#include "analyses/morphometrics/landpcaUnit.h"

namespace stelk {

class TlandPCA3dForm : public TlandmarkpcaForm {
    Q_OBJECT
public:
    explicit TlandPCA3dForm(QWidget* owner);
};

}  // namespace stelk
