// What the elliptic Fourier windows show alike: one outline drawn from its
// coefficients (the coefficients window's Shapes tab and the Deformations
// tabs of the EFA PCA and common allometric component windows: 100 points
// of the rebuilt outline as a blue polygon, the world spans made equal so
// that the shape is not stretched, no axes), the names of the coefficients,
// and the options panel and outline state of the PCA and CAC windows.
#pragma once

#include <QStringList>

#include "analyses/morphometrics/efaCompute.h"
#include "graph/grcontext.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace stelk {

class TordinationForm;
class grpaintbox;

// "cosx 1", "sinx 1", "cosy 1", "siny 1", "cosx 2", ... for KM coefficients.
QStringList efacoeffnames(int KM);

// "Modes:" (`modesSpin`, 4 to 40, default 20) and "Invariant to
// rotation+start" (`rotCheck`, unchecked) at the end of panel.
void addmodeoptions(QVBoxLayout* panel, QSpinBox*& modesSpin, QCheckBox*& rotCheck);
// The end of the options panel of the EFA PCA and CAC windows: "Compute"
// (`recomputeButton`, returned); their spinning busy indicator; and their
// Help, which does nothing, as they have no manual page.
QPushButton* finishefaoptions(TordinationForm& window, QVBoxLayout* panel);

// What the EFA PCA and CAC windows keep of the outlines of the computation
// shown: its harmonics and the constant terms of the last outline computed,
// around which they draw every shape, and the size of its selection.
struct EfaShapes {
    int kmax = 0;  // harmonics
    int KM = 0;    // coefficients, 4 kmax
    double ea0 = 0, ec0 = 0;
    int M = 0, N = 0, N2 = 0;  // rows, columns and points per outline

    // The end of a computation on coeffs, the coefficients of `harmonics`
    // harmonics of the outlines in rows x columns: "Error in EFA" when the
    // coefficients failed; when the computation did not complete (ok false)
    // err becomes 1 and the state shown stays, else the new computation's is
    // kept. Returns ok.
    bool finish(const EfaMatrix& coeffs, bool ok, int harmonics, int rows, int columns, int& err);
    QStringList names() const { return efacoeffnames(KM); }
    // The outline of coefficient vector shape (1..KM) into box.
    void draw(grpaintbox* box, const Tprocedure& replot, const TarrayD& shape) const;
};

// The flags of an outline graph, set when it is made: no axes, polygons
// filled, one world unit as many pixels across as up.
void setoutlinegraph(grcontext& g);

// Adds the outline of harmonics 1..H of o to g, which the caller has begun
// and scaled, then fits the world range with equal spans (setscale done);
// the caller ends the plot.
void plotefaoutline(grcontext& g, int H, const EfaOutline& o);

// The whole drawing into a paint box: begin (replot as the graph's
// callback), the outline, end.
void drawefaoutline(grpaintbox* box, const Tprocedure& replot, int H, const EfaOutline& o);

}  // namespace stelk
