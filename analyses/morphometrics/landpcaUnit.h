// The relative warps window ("Landmarks PCA"): principal components of
// two-dimensional landmark configurations, one specimen per row, with the
// group and missing-value treatments and the bootstrap of the shape PCA
// engine; scores, loadings, the scree plot and the mean shape deformed
// along a component.
#pragma once

#include "analyses/morphometrics/shapeResultForms.h"

class QSpinBox;

namespace stelk {

// What the 2D and 3D relative warps windows share: everything but their
// checks, their deformation view and a few limits. The menu finds each
// window by its own class, so neither is derived from the other.
class TlandmarkpcaForm : public TpcaShapeForm {
    Q_OBJECT
public:
    QComboBox* groupsCombo = nullptr;
    QComboBox* missingCombo = nullptr;
    QSpinBox* bootNumber = nullptr;
    QPushButton* recomputeButton = nullptr;

    // 0, or 1 after the last computation failed (a decomposition, the
    // distance matrix or a zero total variance). Cleared at each computation.
    int err = 0;
    int M = 0, N = 0, nmiss = 0;

    void execute();
    // The whole computation on the window's data, in the background; one
    // that fails or is stopped leaves the earlier results.
    void recompute();
    ShapePcaOptions options() const;

    // What the 2D and 3D windows differ in.
    struct Setup {
        QString caption = "Landmarks PCA";
        QString helppage = "landpca.html";
        Style style;
        int mincolumns = 2;  // with at least 2 rows
        QString sizemessage = "At least two rows and two columns must be selected";
        int maxboot = 100000;  // "Bootstrap N:" upper limit
    };

protected:
    TlandmarkpcaForm(QWidget* owner, const Setup& setup);

private:
    // Computes on fresh (a new selection) or on a copy of the window's data.
    void startcompute(TmyarrayP fresh);
    // The results of a finished computation replace those shown.
    void showresults(ShapePcaResult r, const ShapePcaOptions& o, bool booted);
    int mincolumns_ = 2;
    QString sizemessage_;
};

class TlandpcaForm : public TlandmarkpcaForm {
    Q_OBJECT
public:
    explicit TlandpcaForm(QWidget* owner);
};

}  // namespace stelk
