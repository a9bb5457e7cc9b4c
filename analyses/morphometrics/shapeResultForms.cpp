/*
 * Supplies the frame's hooks for two kinds of result, a shape PCA and a common allometric
 * component with its residual components. Both read their scores, directions and tables from the
 * result `res` and leave the drawing to the frame. After a computation listresults fills the
 * component lists and the eigenvalue table. Much of the code translates between list items counted
 * from 0 and components counted from 1.
 */
#include "analyses/morphometrics/shapeResultForms.h"

#include <QComboBox>

#include "analyses/morphometrics/eigenscale.h"
#include "app/mainUnit.h"

namespace stelk {

// ---- Shape PCA ----------------------------------------------------------------------

double TpcaShapeForm::axisvalue(int item, int i, bool scaled) const { return shapescore(res, i, item + 1, scaled); }

QString TpcaShapeForm::axistitle(int item) const { return QString("Component %1").arg(item + 1); }

// Scaling uses inverseroot of the eigenvalue here, whereas direction multiplies by its root.
double TpcaShapeForm::axisloading(int item, int j, bool scaled) const {
    return res.V[j][item + 1] * (scaled ? inverseroot(res.d[item + 1]) : 1);
}

// The result is never null, so the tree uses these distances and not those in the plot plane.
const TarrayDD* TpcaShapeForm::treedistances() { return &shapedistances(res); }

TarrayD TpcaShapeForm::direction(int item, bool scaled) const {
    const int c = item + 1;
    TarrayD e(static_cast<std::size_t>(res.N) + 1, 0.0);
    for (int j = 1; j <= res.N; ++j) e[j] = res.V[j][c] * (scaled ? root(res.d[c]) : 1);
    return e;
}

// Hands out pointers into `res`, valid only as long as it is. The limits are meant to be read only
// when bars is true.
void TpcaShapeForm::scree(const TarrayD*& d, int& n, bool& bars, const TarrayD*& lo, const TarrayD*& hi) const {
    d = &res.d;
    n = res.numcomp;
    bars = res.bootdone;
    lo = &res.booteiglo;
    hi = &res.booteighi;
}

QStringList TpcaShapeForm::tableheads() const {
    QStringList h;
    for (int c = 1; c <= res.numcomp; ++c) h << QString("PC %1").arg(c);
    return h;
}

double TpcaShapeForm::tablescore(int i, int c, bool scaled) const { return shapescore(res, i, c, scaled); }

double TpcaShapeForm::tableloading(int j, int c) const { return res.V[j][c]; }

// The scatter axes offer all naxes components, the deformation list just the first maxcomponents:
// with 10 and 5 it ends at PC 5. The extra table row is for the heads.
void TpcaShapeForm::listresults(int maxcomponents, int columns) {
    QStringList axes;
    for (int k = 1; k <= res.naxes; ++k) axes << QString("PC %1").arg(k);
    setcomponentlists(axes, axes.mid(0, maxcomponents));
    filleigenvalues("PC", res.d, res.numcomp, res.total, columns, res.numcomp + 1);
}

// Must run after listresults, which empties and sizes the table; that needs at least five columns
// to hold these two.
void TpcaShapeForm::filllimits() {
    if (!res.bootdone) return;
    setgridcell(summaryGrid, 3, 0, "Eig 2.5%");
    setgridcell(summaryGrid, 4, 0, "Eig 97.5%");
    for (int k = 1; k <= res.numcomp; ++k) {
        setgridcell(summaryGrid, 3, k, mainForm->myfloat(res.booteiglo[k], 5, 2));
        setgridcell(summaryGrid, 4, k, mainForm->myfloat(res.booteighi[k], 5, 2));
    }
}

// ---- Common allometric component ----------------------------------------------------

double TcacShapeForm::axisvalue(int item, int i, bool scaled) const {
    // Scatter items 0 and 1 are size and the allometric score, so residual components start at
    // item 2: item 4 is residual component 3.
    if (item == 0) return sizeaxis(i);
    if (item == 1) return cacscore(res, i);
    return rscscore(res, i, item - 1, scaled);
}

QString TcacShapeForm::axistitle(int item) const {
    if (item == 0) return "Size";
    if (item == 1) return "Commmon Allometric Component";
    return QString("Residual Shape Component %1").arg(item - 1);
}

// The deformation list has no "Size", so items are one lower than on the scatter axes: RSC 1 is
// item 1 here and item 2 there. Item 0 ignores the eigenvalue scale.
TarrayD TcacShapeForm::direction(int item, bool scaled) const {
    TarrayD e(static_cast<std::size_t>(res.N) + 1, 0.0);
    for (int j = 1; j <= res.N; ++j) e[j] = item == 0 ? res.a[j] : res.v[j][item] * (scaled ? root(res.d[item]) : 1);
    return e;
}

void TcacShapeForm::scree(const TarrayD*& d, int& n, bool& bars, const TarrayD*& lo, const TarrayD*& hi) const {
    d = &res.d;
    // One of the numcomp components is the allometric one, which has no eigenvalue in this list.
    n = res.numcomp - 1;
    bars = false;
    lo = hi = nullptr;
}

QStringList TcacShapeForm::tableheads() const {
    QStringList h{"CAC"};
    for (int c = 2; c <= res.numcomp; ++c) h << QString("RSC %1").arg(c - 1);
    return h;
}

// Column 1 is the allometric score, so column c shows residual component c - 1.
double TcacShapeForm::tablescore(int i, int c, bool scaled) const {
    return c == 1 ? cacscore(res, i) : rscscore(res, i, c - 1, scaled);
}

double TcacShapeForm::tableloading(int j, int c) const { return c == 1 ? res.a[j] : res.v[j][c - 1]; }

void TcacShapeForm::listresults(int columns) {
    QStringList rsc;
    for (int k = 1; k <= res.naxes; ++k) rsc << QString("RSC %1").arg(k);
    // Both lists share the residual names; the leading "Size" is what shifts the items between
    // axisvalue and direction.
    setcomponentlists(QStringList{"Size", "CAC"} + rsc, QStringList{"CAC"} + rsc);
    // The table keeps the columns of its layout; three are filled.
    filleigenvalues("RSC", res.d, res.numcomp - 1, res.total, columns, res.numcomp);
}

}  // namespace stelk
