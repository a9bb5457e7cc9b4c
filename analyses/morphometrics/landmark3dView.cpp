/*
 * Draws three-dimensional landmarks as spheres, with arrows from a reference shape, links between
 * them and three box edges, and moves them as the controls change. A full plot asks the owner's
 * callbacks for the reference, the target and the number of values, then builds the objects and
 * stores the centre, scale and reference. Later changes of score, component or check boxes only
 * move, show or hide those objects, found again by shape and tag, so a build has to come before an
 * update. Camera and light are set separately from the panel.
 */
#include "analyses/morphometrics/landmark3dView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/scatter3d.h"
#include "forms/view3dpanel.h"
#include "graph/grformat.h"

namespace stelk {

namespace {

constexpr double degrees = 57.29577951308232;

// Colours of the four materials, ambient then diffuse.
constexpr Tcolor3d sphereambient = 0xFF000000u, spherediffuse = 0xFF808080u;
constexpr Tcolor3d arrowambient = 0x0000007Fu, arrowdiffuse = 0xFF0000FFu;
constexpr Tcolor3d linkambient = 0x007F0000u, linkdiffuse = 0xFFFF0000u;
constexpr Tcolor3d axisambient = 0x00000000u, axisdiffuse = 0x00000000u;

}  // namespace

// Centres on the box and divides by its largest half side, so the box fits within -1 to 1. The
// data's z becomes the scene's y with its sign turned, and the data's y the scene's z: with centre
// 0 and radius 2, (2, 1, 2) becomes (1, -1, 0.5).
Tvec3 Tlandmark3dscene::scenepoint(double x, double y, double z) const {
    const double R = boundsphere_radius;
    return {(x - cx) / R, (cz - z) / R, (y - cy) / R};
}

// The angles, in degrees, for a stick that lies along the scene's y axis when unturned: the tilt
// from the data's z, then the heading in its x-y plane. For (0, 2, 0), acos(0) and atan2(2, 0) are
// both 90 degrees, which gives (-90, 0, 0).
Tvec3 Tlandmark3dscene::stickangles(double dx, double dy, double dz) {
    const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(L > 0)) return {};
    // Rounding can carry the quotient just past 1, where acos would give NaN.
    return {-std::acos(std::clamp(dz / L, -1.0, 1.0)) * degrees, 90 - std::atan2(dy, dx) * degrees, 0};
}

// Centres the object between the two ends, given in data coordinates, and turns it along them. A
// cylinder is stretched to the distance; a cone keeps its size and so marks the direction at the
// middle of the arrow.
void Tlandmark3dscene::placestick(Tobject3d& o, double x1, double y1, double z1, double x2, double y2, double z2,
                                  bool shown, bool cone) const {
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
    o.position = scenepoint((x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2);
    if (!cone) o.size.y = L / boundsphere_radius;
    o.angles = stickangles(dx, dy, dz);
    // A stick without length has no direction to be drawn along.
    o.visible = shown && L > 0;
}

void Tlandmark3dscene::setspheresize(TViewport3D& view) {
    for (const auto& o : view.objects())
        if (o->shape == Tshape3d::Sphere) o->size = {0.05, 0.05, 0.05};
}

void Tlandmark3dscene::build(TViewport3D& view, const TarrayD& reference, const TarrayD& target, int landmarks,
                             const std::vector<std::vector<int>>& links, bool showlinks, bool showvectors,
                             bool bluespheres) {
    // Objects of an earlier build would name landmarks the new data may not
    // have, and the update would move them too.
    view.clear();
    // The list belongs to the objects just cleared and is filled again below.
    materials.clear();
    k = std::max(0, landmarks);
    const std::size_t n = static_cast<std::size_t>(k) + 1;
    vecx = TarrayD(n, 0.0), vecy = TarrayD(n, 0.0), vecz = TarrayD(n, 0.0);
    // Without landmarks the box would keep its reversed start values, and the link ends, limited
    // to k, would index outside the target.
    if (k == 0) return;
    double lo[3] = {2147483647, 2147483647, 2147483647}, hi[3] = {-2147483647, -2147483647, -2147483647};
    for (int a = 1; a <= k; ++a) {
        // Coordinates lie in triplets from element 1, so landmark 2 is elements 4, 5 and 6. This
        // copy of the reference is what update() draws the arrows from.
        vecx[a] = reference[3 * a - 2];
        vecy[a] = reference[3 * a - 1];
        vecz[a] = reference[3 * a];
        const double v[3] = {vecx[a], vecy[a], vecz[a]};
        for (int e = 0; e < 3; ++e) {
            lo[e] = std::min(lo[e], v[e]);
            hi[e] = std::max(hi[e], v[e]);
        }
    }
    cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2, cz = (lo[2] + hi[2]) / 2;
    // Half sides with a tenth of room: x from 2 to 6 gives centre 4, half side 2.2 and a box from
    // 1.8 to 6.2. The target takes no part, so its landmarks may lie outside the box.
    const double hx = 1.1 * (hi[0] - lo[0]) / 2, hy = 1.1 * (hi[1] - lo[1]) / 2, hz = 1.1 * (hi[2] - lo[2]) / 2;
    minx2 = cx - hx, maxx2 = cx + hx;
    miny2 = cy - hy, maxy2 = cy + hy;
    minz2 = cz - hz, maxz2 = cz + hz;
    boundsphere_radius = std::max({hx, hy, hz});
    // Landmarks that all coincide have no extent to scale by.
    if (!(boundsphere_radius > 0)) boundsphere_radius = 1;
    const double R = boundsphere_radius;
    def_size = 0.04;

    const Tmaterial3dP arrowmat = litmaterial(arrowdiffuse, arrowambient);
    const Tmaterial3dP spheremat = bluespheres ? arrowmat : litmaterial(spherediffuse, sphereambient);
    const Tmaterial3dP linkmat = litmaterial(linkdiffuse, linkambient);
    const Tmaterial3dP axismat = litmaterial(axisdiffuse, axisambient);
    // Blue spheres use the arrows' material itself, which is then listed once.
    if (!bluespheres) materials.push_back(spheremat);
    materials.insert(materials.end(), {arrowmat, linkmat, axismat});

    auto tx = [&](int a) { return target[static_cast<std::size_t>(3 * a - 2)]; };
    auto ty = [&](int a) { return target[static_cast<std::size_t>(3 * a - 1)]; };
    auto tz = [&](int a) { return target[static_cast<std::size_t>(3 * a)]; };
    for (int a = 1; a <= k; ++a) view.add(Tshape3d::Sphere, spheremat, a)->position = scenepoint(tx(a), ty(a), tz(a));
    setspheresize(view);

    const double shaft = 0.3 * def_size, head = 1.5 * def_size;
    // An arrow is made even for a landmark that has not moved; it starts hidden, and update()
    // shows it once the target gives it a length.
    for (int a = 1; a <= k; ++a) {
        Tobject3d* s = view.add(Tshape3d::Cylinder, arrowmat, -a);
        // The 1 only holds the place of the length, which placestick() sets, so the size has to be
        // assigned first.
        s->size = {shaft, 1, shaft};
        placestick(*s, vecx[a], vecy[a], vecz[a], tx(a), ty(a), tz(a), showvectors, false);
        Tobject3d* c = view.add(Tshape3d::Cone, arrowmat, -a);
        c->size = {head, head, head};
        placestick(*c, vecx[a], vecy[a], vecz[a], tx(a), ty(a), tz(a), showvectors, true);
    }

    for (const std::vector<int>& link : links) {
        // Numbers start at 1, so an entry with a smaller one is left out whole.
        if (link.size() < 2 || *std::min_element(link.begin(), link.end()) < 1) continue;
        const std::size_t m = link.size();
        // Two landmarks make one line; more make a closed outline.
        const std::size_t segments = m == 2 ? 1 : m;
        for (std::size_t e = 0; e < segments; ++e) {
            // The remainder leads the last segment back to the start: {2, 5, 7} gives 2-5, 5-7 and
            // 7-2. Numbers above k become k, and a segment with both ends there has no length and
            // stays hidden.
            const int a = std::min(link[e], k), b = std::min(link[(e + 1) % m], k);
            Tobject3d* o = view.add(Tshape3d::Cylinder, linkmat, landmarklinktag(a, b));
            o->size = {shaft, 1, shaft};
            placestick(*o, tx(a), ty(a), tz(a), tx(b), ty(b), tz(b), showlinks, false);
        }
    }

    // The three edges meet at the box corner of smallest x, largest y and smallest z. Their tag 0
    // matches no landmark or link, so update() leaves them in place.
    const double axis = 0.2 * def_size;
    Tobject3d* xa = view.add(Tshape3d::Cylinder, axismat, 0);
    xa->size = {axis, (maxx2 - minx2) / R, axis};
    xa->position = {(minx2 + maxx2 - 2 * cx) / (2 * R), (cz - minz2) / R, (maxy2 - cy) / R};
    xa->angles = {0, 0, 90};
    Tobject3d* ya = view.add(Tshape3d::Cylinder, axismat, 0);
    ya->size = {axis, (maxy2 - miny2) / R, axis};
    ya->position = {(minx2 - cx) / R, (cz - minz2) / R, (miny2 + maxy2 - 2 * cy) / (2 * R)};
    ya->angles = {90, 0, 0};
    Tobject3d* za = view.add(Tshape3d::Cylinder, axismat, 0);
    za->size = {axis, (maxz2 - minz2) / R, axis};
    za->position = {(minx2 - cx) / R, (2 * cz - minz2 - maxz2) / (2 * R), (maxy2 - cy) / R};
}

// Moves the objects of the last build to a new target within the same centre and scale. Nothing is
// added or removed, so changed link lists or a new reference need a new build.
void Tlandmark3dscene::update(TViewport3D& view, const TarrayD& target, bool showlinks, bool showvectors) const {
    auto tx = [&](int a) { return target[static_cast<std::size_t>(3 * a - 2)]; };
    auto ty = [&](int a) { return target[static_cast<std::size_t>(3 * a - 1)]; };
    auto tz = [&](int a) { return target[static_cast<std::size_t>(3 * a)]; };
    auto landmark = [this](int a) { return a >= 1 && a <= k; };
    for (const auto& up : view.objects()) {
        Tobject3d& o = *up;
        const int tag = o.tag;
        if (o.shape == Tshape3d::Sphere && landmark(tag)) {
            o.position = scenepoint(tx(tag), ty(tag), tz(tag));
        } else if (o.shape == Tshape3d::Cylinder && tag > 100000) {
            // Undoes the link tag: 130007 gives landmarks 3 and 7. The second number has only four
            // digits to itself, so it has to stay below 10000.
            const int a = (tag - 100000) / 10000, b = tag % 10000;
            if (landmark(a) && landmark(b)) placestick(o, tx(a), ty(a), tz(a), tx(b), ty(b), tz(b), showlinks, false);
        } else if ((o.shape == Tshape3d::Cylinder || o.shape == Tshape3d::Cone) && landmark(-tag)) {
            // Arrow parts carry the negative landmark number, which keeps them apart from links;
            // the cone is again placed without changing its size.
            const int a = -tag;
            placestick(o, vecx[a], vecy[a], vecz[a], tx(a), ty(a), tz(a), showvectors, o.shape == Tshape3d::Cone);
        }
    }
}

// ---- The view with its controls -------------------------------------------------

Tlandmark3dView::Tlandmark3dView(const Tlandmark3dsetup& setup, QWidget* parent) : QWidget(parent) {
    setObjectName("landmark3dView");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    Viewport3D1 = new TViewport3D(this);
    Viewport3D1->setObjectName("Viewport3D1");
    row->addWidget(Viewport3D1, 1);

    auto* side = new QVBoxLayout;
    row->addLayout(side);
    T3dpanelsetup ps;
    ps.size = false;
    // The main window is looked up at each call, so the text can also be made when there is none.
    ps.zoomtext = [](double v) { return mainForm ? mainForm->myfloat(v, 3, 2) : generalformat(v, 3); };
    panel = new T3dpanel(ps, this);
    side->addWidget(panel, 1);

    auto check = [&](const QString& caption, const char* name) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(name);
        c->setChecked(true);
        side->addWidget(c);
        return c;
    };
    linkCheck = check("Links", "linkCheck");
    vectorCheck = check("Vectors", "vectorCheck");
    scoreLabel = new QLabel(setup.scorecaption, this);
    scoreLabel->setObjectName(setup.scorelabelname);
    side->addWidget(scoreLabel);
    scoreSpin = new QDoubleSpinBox(this);
    scoreSpin->setObjectName("scoreSpin");
    scoreSpin->setDecimals(setup.scoredecimals);
    // Starting values only; the regression window replaces range, step and value with ones from
    // its data.
    scoreSpin->setRange(-10, 10);
    scoreSpin->setSingleStep(0.1);
    scoreSpin->setValue(0.1);
    side->addWidget(scoreSpin);
    // Without components neither control is made, and currenttarget() tests both pointers before
    // using them.
    if (setup.components) {
        side->addWidget(new QLabel("Component", this));
        compoCombo = new QComboBox(this);
        compoCombo->setObjectName("compoCombo");
        side->addWidget(compoCombo);
        eigenvalCheck = check("Eigenvalue scale", "eigenvalCheck");
        eigenvalCheck->setChecked(false);
    }
    bluespheres_ = setup.bluespheres;

    // Connected after the controls have their first values, so setting those runs no handler; the
    // two calls at the end place camera and light instead.
    connect(panel->AziDial, &QDial::valueChanged, this, &Tlandmark3dView::setcamera);
    connect(panel->eleTrack, &QSlider::valueChanged, this, &Tlandmark3dView::setcamera);
    connect(panel->zoomTrack, &QSlider::valueChanged, this, &Tlandmark3dView::setcamera);
    connect(panel->lightelTrack, &QSlider::valueChanged, this, &Tlandmark3dView::setlight);
    connect(panel->savejpgButton, &QPushButton::clicked, this, &Tlandmark3dView::savejpgButtonClick);
    for (QCheckBox* c : {linkCheck, vectorCheck}) connect(c, &QCheckBox::toggled, this, &Tlandmark3dView::setsticksize);
    connect(scoreSpin, &QDoubleSpinBox::valueChanged, this, &Tlandmark3dView::setsticksize);
    if (setup.components) {
        connect(eigenvalCheck, &QCheckBox::toggled, this, &Tlandmark3dView::setsticksize);
        // The index also changes when the box is filled or emptied, and the scene is left alone
        // while the owner reports that it is computing.
        connect(compoCombo, &QComboBox::currentIndexChanged, this, [this] {
            if (!(computing && computing())) setsticksize();
        });
    }
    setcamera();
    setlight();
}

TarrayD Tlandmark3dView::currenttarget() const {
    // A view without a component box passes item 0; an empty box has index -1.
    const int item = compoCombo ? compoCombo->currentIndex() : 0;
    // Without a component there is nothing to move along.
    if (item < 0) return reference();
    return target(scoreSpin->value(), item, eigenvalCheck && eigenvalCheck->isChecked());
}

void Tlandmark3dView::plotpoints() {
    static const std::vector<std::vector<int>> nolinks;
    // The whole-number division drops an unfinished triplet: 8 values give 2 landmarks. The links
    // are read from the main window at this moment.
    scene.build(*Viewport3D1, reference(), currenttarget(), values() / 3, mainForm ? mainForm->landmarkpolygons : nolinks,
                linkCheck->isChecked(), vectorCheck->isChecked(), bluespheres_);
    // From here on setsticksize() has a scene to move. The two calls below also invalidate the
    // viewport, so the new objects get painted.
    built = true;
    setcamera();
    setlight();
}

void Tlandmark3dView::setsticksize() {
    // The controls can change before the first plot, when the scene holds no reference and the
    // owner's callbacks may have no results to give.
    if (!built) return;
    scene.update(*Viewport3D1, currenttarget(), linkCheck->isChecked(), vectorCheck->isChecked());
    Viewport3D1->invalidate();
}

void Tlandmark3dView::setspheresize() {
    Tlandmark3dscene::setspheresize(*Viewport3D1);
    Viewport3D1->invalidate();
}

void Tlandmark3dView::setcamera() {
    placescattercamera(*Viewport3D1, panel->azimuth(), panel->elevation(), panel->zoom());
    Viewport3D1->invalidate();
}

void Tlandmark3dView::setlight() {
    placescatterlight(*Viewport3D1, panel->lightelevation());
    Viewport3D1->invalidate();
}

void Tlandmark3dView::savejpgButtonClick() { savejpgimage(*Viewport3D1); }

}  // namespace stelk
