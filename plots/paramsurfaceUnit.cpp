#include "plots/paramsurfaceUnit.h"

#include <algorithm>

#include "app/mainUnit.h"
#include "platform/dialogs.h"
#include "plots/surfacesteps.h"

namespace stelk {

namespace {

T3dpanelsetup paramsetup() {
    T3dpanelsetup s;
    s.azimuth = 0;
    s.elevationlow = -90, s.elevationhigh = 90, s.elevation = 30;
    s.zoom = false;
    s.style = true;
    s.lightlow = -90, s.lighthigh = 90, s.light = 30;
    s.size = false;
    return s;
}

}  // namespace

TparamsurfaceForm::TparamsurfaceForm(QWidget* owner)
    : TsurfaceviewForm(owner, "Parametric surface", paramsetup(), 1.7) {}

void TparamsurfaceForm::execute() {
    TmyarrayP fresh = takesurfaceblock();
    if (!fresh) return;
    // Each node of the grid is a triplet of columns, and a cell needs two
    // nodes along a row: with fewer than six columns the surface would be
    // an empty scene that looks like a failed drawing, so say why instead.
    if (fresh->numcolumns < 6) {
        showError("Need at least 2 rows and 6 columns: each triplet of columns (x, y, z) is one node of the grid");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    colorscheme = 0;
    generateMesh();
    showsurface(*this);
}

void TparamsurfaceForm::generateMesh() {
    makescene();
    const Tmyarray& a = *arr;
    const int nr = a.numrows, nt = a.numcolumns / 3;
    // Columns beyond the last full triplet are ignored; with fewer than two
    // triplets no cell forms.
    double lo[3] = {2147483647.0, 2147483647.0, 2147483647.0}, hi[3] = {-2147483647.0, -2147483647.0, -2147483647.0};
    auto known = [&](int i, int j) {
        for (int k = 0; k < 3; ++k)
            if (a.arr[i][3 * j - 2 + k] == MISSING) return false;
        return true;
    };
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nt; ++j)
            if (known(i, j))
                for (int k = 0; k < 3; ++k) {
                    const double v = a.arr[i][3 * j - 2 + k];
                    lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
                }
    const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2, cz = (lo[2] + hi[2]) / 2;
    const bool flat = !(hi[2] > lo[2]);
    Tgridnodes g;
    g.rows = nr, g.cols = nt;
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nt; ++j) {
            const bool k = known(i, j);
            const double x = a.arr[i][3 * j - 2], y = a.arr[i][3 * j - 1], z = a.arr[i][3 * j];
            g.position.push_back(k ? Tvec3{x - cx, -(z - cz), y - cy} : Tvec3{});
            // Height along the strip, lowest 0 and highest 1; the middle
            // colour when the shape is flat.
            g.texcoord.push_back(k && !flat ? (z - lo[2]) / (hi[2] - lo[2]) : 0.5);
            g.known.push_back(k);
        }
    Mesh1->mesh = cellmesh(g);
    const double rx = hi[0] - lo[0], ry = hi[1] - lo[1], rz = hi[2] - lo[2];
    const double R = std::max({rx, ry, rz});
    if (R > 0)
        Mesh1->scale = {rx / R, rz / R, ry / R};
    else
        Mesh1->scale = {0, 0, 0};
}

Tcolor3d TparamsurfaceForm::color_map(double val) const {
    if (!(val >= 0 && val <= 1)) return 0xFFFFFFFFu;
    return gradientcolour(val, 0, 1, colorscheme);
}

}  // namespace stelk
