#include "plots/surfaceUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "numlib/bigadvise.h"
#include "platform/dialogs.h"
#include "plots/surfacesteps.h"

namespace stelk {

namespace {

T3dpanelsetup surfacesetup() {
    T3dpanelsetup s;
    s.azimuth = 0;
    s.elevationlow = -10, s.elevationhigh = 90, s.elevation = 45;
    s.zoom = false;
    s.exaggeration = true;
    s.style = true;
    s.lightlow = 0, s.lighthigh = 90, s.light = 30;
    s.size = false;
    s.colourmap = true;
    return s;
}

Tobject3d* wall(TViewport3D& v, Tobject3d* parent, Tvec3 position, Tvec3 angles, Tvec3 scale) {
    Tobject3d* g = v.add(Tshape3d::Grid, nullptr, 0, parent);
    g->position = position;
    g->angles = angles;
    g->scale = scale;
    g->size = {1, 1, 0.001};
    g->frequency = 0.1;
    g->opacity = 0.5;
    g->linecolour = 0xFF000000u;
    return g;
}

}  // namespace

TsurfaceForm::TsurfaceForm(QWidget* owner) : TsurfaceviewForm(owner, "Surface plot", surfacesetup(), 80) {
    connect(panel->exaTrack, &QSlider::valueChanged, this, [this] {
        setexaggeration();
        Viewport3D1->invalidate();
    });
    auto recolour = [this] {
        colorscheme = panel->colorCombo->currentIndex();
        generatetexture();
        setstyle();
        Viewport3D1->invalidate();
    };
    connect(panel->colorCombo, &QComboBox::currentIndexChanged, this, recolour);
    connect(panel->invertCheck, &QCheckBox::toggled, this, recolour);
}

namespace {

// Where v lies from lo (0) to hi (1); by halves where the range itself
// overflows (heights spanning the doubles).
double rangefraction(double v, double lo, double hi) {
    const double range = hi - lo;
    return std::isfinite(range) ? (v - lo) / range : (v / 2 - lo / 2) / (hi / 2 - lo / 2);
}

// The surface of the block: a node per cell, its height and colour place
// from the block's range, and a face per cell between four known nodes.
Tmesh3dP surfacemesh(const Tmyarray& a) {
    const int nr = a.numrows, nc = a.numcolumns;
    // The height range leaves unknown cells out; all cells equal give a flat
    // surface at mid height in the middle colour.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nc; ++j)
            if (a.arr[i][j] != MISSING) lo = std::min(lo, a.arr[i][j]), hi = std::max(hi, a.arr[i][j]);
    const bool flat = !(hi > lo);
    const double f = std::min(40.0 / nr, 40.0 / nc);
    Tgridnodes g;
    g.rows = nr, g.cols = nc;
    const auto nodes = static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc);
    bigreserve(g.position, nodes);
    bigreserve(g.texcoord, nodes);
    g.known.reserve(nodes);
    for (int i = 1; i <= nr; ++i)
        for (int j = 1; j <= nc; ++j) {
            const double v = a.arr[i][j];
            const bool known = v != MISSING;
            const double frac = known && !flat ? rangefraction(v, lo, hi) : 0.5;
            g.position.push_back({f * (i - nr / 2.0 - 0.5), 10 - 20 * frac, f * (j - nc / 2.0 - 0.5)});
            g.texcoord.push_back(frac);
            g.known.push_back(known);
        }
    return cellmesh(g);
}

}  // namespace

void TsurfaceForm::execute() {
    TmyarrayP fresh = takesurfaceblock();
    if (!fresh) return;
    // The mesh of a block of hundreds of thousands of cells takes a while:
    // it is made on the pool, the window answering; a stop leaves the
    // window as it was.
    Tmesh3dP mesh;
    if (!runbusy([&](const BusyProgress& progress) { runpooled([&] { mesh = surfacemesh(*fresh); }, progress); }))
        return;
    arr = std::move(fresh);
    colorscheme = panel->colorCombo->currentIndex();
    {
        const QSignalBlocker b(panel->exaTrack);
        panel->exaTrack->setfvalue(1);
    }
    GenerateMesh(std::move(mesh));
    showsurface(*this);
}

void TsurfaceForm::GenerateMesh(Tmesh3dP mesh) {
    makescene();
    const int nr = arr->numrows, nc = arr->numcolumns;
    Mesh1->mesh = std::move(mesh);
    if (nr > nc)
        Mesh1->scale = {40, 19, 40.0 * nc / nr};
    else
        Mesh1->scale = {40.0 * nr / nc, 19, 40};
    Grid3D1 = wall(*Viewport3D1, Dummy1, {0, 0, -20}, {0, 0, 0}, {40, 20, 40});
    Grid3D2 = wall(*Viewport3D1, Dummy1, {-20, 0, 0}, {0, 90, 0}, {40, 20, 40});
    Grid3D3 = wall(*Viewport3D1, Dummy1, {0, 10, 0}, {90, 0, 0}, {40, 40, 40});
    setexaggeration();
}

void TsurfaceForm::setexaggeration() {
    exag = panel->exaggeration();
    if (!Mesh1) return;
    Mesh1->scale.y = 19 * exag;
    Grid3D1->scale.y = 20 * exag;
    Grid3D2->scale.y = 20 * exag;
    Grid3D3->position.y = 10 * exag;
}

Tcolor3d TsurfaceForm::color_map(double val) const {
    if (!(val >= 0 && val <= 1)) return 0xFFFFFFFFu;
    if (panel->invertCheck->isChecked()) val = 1 - val;
    // The grey scale runs from dark at the lowest to light at the highest.
    if (colorscheme == 1) {
        const Tcolor3d c = static_cast<Tcolor3d>(std::trunc(val * 255.9));
        return 0xFF000000u | (c << 16) | (c << 8) | c;
    }
    return gradientcolour(val, 0, 1, colorscheme);
}

}  // namespace stelk
