// The EFA common allometric component window: from the normalised elliptic
// Fourier coefficients of the selected outlines and their sizes (the
// semi-major axis of the first harmonic's ellipse), the direction along
// which outline shape changes with the logarithm of size within groups, and
// the residual shape components; scores, loadings, the scree plot and the
// mean outline moved along the CAC or a residual component.
#pragma once

#include "analyses/morphometrics/efaplot.h"
#include "analyses/morphometrics/shapeResultForms.h"

class QSpinBox;

namespace stelk {

class TefacacForm : public TcacShapeForm {
    Q_OBJECT
public:
    explicit TefacacForm(QWidget* owner);

    QSpinBox* modesSpin = nullptr;
    QCheckBox* rotCheck = nullptr;
    QCheckBox* centerCheck = nullptr;
    QPushButton* recomputeButton = nullptr;
    QComboBox*& shapeCombo = compoCombo;

    // 0, or 1 after the last computation failed. Cleared at each computation.
    int err = 0;
    // The size E of each outline (the CAC is computed from ln E).
    TarrayD sizevec;
    EfaShapes efa;

    void execute();
    // The whole computation in the busy state; false when it ended early
    // (the earlier results stay).
    bool recompute();

protected:
    double sizeaxis(int i) const override { return sizevec[i]; }
    QStringList variablenames() const override { return efa.names(); }
    void plotoutline(grpaintbox* box, const TarrayD& shape) override;
};

}  // namespace stelk
