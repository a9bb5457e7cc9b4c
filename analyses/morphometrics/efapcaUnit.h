// The EFA PCA window: the principal components of the normalised elliptic
// Fourier coefficients of the selected outlines (one closed outline per
// row, x/y pairs), with the group treatments and the bootstrap of the shape
// PCA engine; scores, loadings, the scree plot and the mean outline moved
// along a component.
#pragma once

#include "analyses/morphometrics/efaplot.h"
#include "analyses/morphometrics/shapeResultForms.h"

class QSpinBox;

namespace stelk {

class TefapcaForm : public TpcaShapeForm {
    Q_OBJECT
public:
    explicit TefapcaForm(QWidget* owner);

    QSpinBox* modesSpin = nullptr;
    QCheckBox* rotCheck = nullptr;
    QComboBox* groupsCombo = nullptr;
    QSpinBox* bootNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QComboBox*& shapeCombo = compoCombo;

    // 0, or 1 after the last computation failed (an outline, the
    // decomposition or a zero total variance). Cleared at each computation.
    int err = 0;
    EfaShapes efa;

    void execute();
    // The whole computation in the busy state; false when it ended early
    // (the earlier results stay).
    bool recompute();

protected:
    QStringList variablenames() const override { return efa.names(); }
    void plotoutline(grpaintbox* box, const TarrayD& shape) override;
};

}  // namespace stelk
