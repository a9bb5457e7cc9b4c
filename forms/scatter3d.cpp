#include "forms/scatter3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "forms/view3dpanel.h"

namespace stelk {

namespace {

constexpr int linetag = 1000000;
constexpr Tcolor3d black = 0xFF000000u;

// The ambient colour of a point: its colour with red, green and blue halved
// and alpha 0.
Tcolor3d halved(Tcolor3d c) { return (c >> 1) & 0x007F7F7Fu; }

struct Tmarkername {
    const char* name;
    Tmarker3d marker;
};
const Tmarkername markernames[] = {
    {"Dot", Tmarker3d::Sphere},        {"O", Tmarker3d::Sphere},           {"Oval", Tmarker3d::Oval},
    {"Square", Tmarker3d::Cube},       {"Fill square", Tmarker3d::Cube},   {"Diamond", Tmarker3d::Diamond},
    {"Fill diamond", Tmarker3d::Diamond}, {"Triangle", Tmarker3d::Cone},   {"Fill triang", Tmarker3d::Cone},
    {"Inv. triang", Tmarker3d::InvCone}, {"Fill inv. tri", Tmarker3d::InvCone}, {"Bar", Tmarker3d::Bar},
    {"Dash", Tmarker3d::Dash},         {"Plus", Tmarker3d::Plus},          {"X", Tmarker3d::X},
    {"Star", Tmarker3d::Star},
};

// The ticks of an axis strictly inside its widened bounds (and, for the
// upright axis, `droplowest`, not within a step of its floor); `first` and
// `last` of the row for the labels. The count asked for follows the axis's
// share of the scene, and an axis far shorter than the longest (a third
// principal component, a thin layer) would get no tick inside it: it is
// asked for more until two show, so that every axis can be read.
std::vector<double> axisticks(double lo, double hi, double r, bool droplowest, double& first, double& step,
                              double& last) {
    // Tick counts are limited before the casts: a range that is not finite,
    // or one far wider than r, makes no int.
    const double ratio = 6 * (hi - lo) / r;
    const int wanted = ratio >= 1 ? static_cast<int>(std::min(ratio, 1000.0)) : 1;
    std::vector<double> out;
    for (int asked = wanted; asked <= std::max(wanted, 10); ++asked) {
        const tickrow row = niceticks(lo, hi, asked);
        first = row.first;
        last = row.last;
        step = row.step == 0 ? 1 : row.step;
        out.clear();
        const double steps = std::floor((last - first) / step + 1e-9);
        const int n = steps >= 0 ? static_cast<int>(std::min(steps, 1000.0)) : -1;
        for (int k = 0; k <= n && k < 1000; ++k) {
            const double t = first + k * step;
            if (t > lo && t < hi && !(droplowest && t < lo + step)) out.push_back(t);
        }
        if (out.size() >= 2) break;
    }
    return out;
}

}  // namespace

Tmarker3d markerofsymbol(const QString& symbol) {
    for (const Tmarkername& m : markernames)
        if (symbol == QLatin1String(m.name)) return m.marker;
    return Tmarker3d::None;
}

Tvec3 Tscatter3dscene::scenepoint(double x, double y, double z) const {
    const double r = boundsphere_radius;
    return {(x - cx) / r, (cz - z) / r, (y - cy) / r};
}

void Tscatter3dscene::build(TViewport3D& view, const Tscatter3dinput& in) {
    // Built in the room of the view's last scene.
    Tscene3d objects = view.release();
    build(objects, in);
    view.adopt(std::move(objects));
    attach(view);
}

void Tscatter3dscene::attach(TViewport3D& view) { list_ = &view.objects(); }

void Tscatter3dscene::build(Tscene3d& into, const Tscatter3dinput& in, const std::function<void(int)>& progress) {
    list_ = &into.objects();
    into.clear();
    materials_.assign(1, nullptr);
    hasbubble = in.hasbubble;
    num = in.x.length() > 0 ? static_cast<int>(in.x.length()) - 1 : 0;
    w_ = in.w;
    colours_ = in.colours;
    if (num <= 0) {
        num = 0;
        return;
    }

    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    minw = 2147483647.0;
    maxw = -2147483647.0;
    for (int i = 1; i <= num; ++i) {
        const double p[3] = {in.x[i], in.y[i], in.z[i]};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        if (hasbubble) minw = std::min(minw, in.w[i]), maxw = std::max(maxw, in.w[i]);
    }
    // Points that all coincide have no extent: each axis then spans one
    // unit about them.
    if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2])
        for (int k = 0; k < 3; ++k) lo[k] -= 0.5, hi[k] += 0.5;
    double c[3], lo2[3], hi2[3], r = 0;
    for (int k = 0; k < 3; ++k) {
        c[k] = (lo[k] + hi[k]) / 2;
        const double h = 1.1 * (hi[k] - lo[k]) / 2;
        lo2[k] = c[k] - h;
        hi2[k] = c[k] + h;
        r = std::max({r, c[k] - lo2[k], hi2[k] - c[k]});
    }
    // A side far shorter than the longest is widened about its middle, at
    // the same scale: the points stay where they are, in a box that does
    // not fold to a line over them.
    const double leastside = std::clamp(in.leastside, 0.0, 1.0) * r;
    for (int k = 0; k < 3; ++k)
        if (hi2[k] - c[k] < leastside) lo2[k] = c[k] - leastside, hi2[k] = c[k] + leastside;
    cx = c[0], cy = c[1], cz = c[2];
    minx2 = lo2[0], maxx2 = hi2[0], miny2 = lo2[1], maxy2 = hi2[1], minz2 = lo2[2], maxz2 = hi2[2];
    boundsphere_radius = r;
    def_size = 0.04;
    const double D = def_size;

    // The marker of each point; a long selection has the same symbol on
    // row after row, which is looked up once.
    std::vector<Tmarker3d> markers(static_cast<std::size_t>(num) + 1, Tmarker3d::None);
    std::size_t objects = 64 + 3 * in.vectors.size();
    {
        QString last;
        Tmarker3d lastmarker = Tmarker3d::None;
        for (int i = 1; i <= num; ++i) {
            const QString symbol = i - 1 < in.symbols.size() ? in.symbols[i - 1] : QString();
            if (i == 1 || symbol != last) last = symbol, lastmarker = markerofsymbol(symbol);
            markers[static_cast<std::size_t>(i)] = lastmarker;
            const int solids = lastmarker == Tmarker3d::Star                                     ? 4
                               : lastmarker == Tmarker3d::Plus || lastmarker == Tmarker3d::X ? 2
                               : lastmarker == Tmarker3d::None                               ? 0
                                                                                             : 1;
            objects += static_cast<std::size_t>(solids) + 2;
        }
    }
    into.reserve(objects);
    // The points' materials in one block, each point holding its own (the
    // colour map colours them one by one).
    auto block = std::make_shared<std::vector<Tmaterial3d>>(static_cast<std::size_t>(num) + 1);
    materials_.reserve(static_cast<std::size_t>(num) + 1);

    // Points: solid, stick and the segment that ends at the point.
    for (int i = 1; i <= num; ++i) {
        if (progress && (i & 4095) == 0) progress(static_cast<int>(100.0 * i / num));
        const Tvec3 p = scenepoint(in.x[i], in.y[i], in.z[i]);
        const Tcolor3d colour = in.colours[i];
        Tmaterial3d& m = (*block)[static_cast<std::size_t>(i)];
        m.kind = Tmaterialkind::Lit;
        m.diffuse = colour;
        m.ambient = halved(colour);
        const Tmaterial3dP mat(block, &m);
        materials_.push_back(mat);
        auto solid = [&](Tshape3d shape, int tag, Tvec3 angles = {}) {
            Tobject3d* o = into.add(shape, mat, tag);
            o->position = p;
            o->angles = angles;
            o->mark = true;
        };
        switch (markers[static_cast<std::size_t>(i)]) {
            case Tmarker3d::Sphere: solid(Tshape3d::Sphere, i); break;
            case Tmarker3d::Oval: solid(Tshape3d::Sphere, i + linetag); break;
            case Tmarker3d::Cube: solid(Tshape3d::Cube, i); break;
            case Tmarker3d::Diamond: solid(Tshape3d::Cube, i, {45, 0, 0}); break;
            case Tmarker3d::Cone: solid(Tshape3d::Cone, i); break;
            case Tmarker3d::InvCone: solid(Tshape3d::Cone, i, {180, 0, 0}); break;
            case Tmarker3d::Bar: solid(Tshape3d::Cylinder, i); break;
            case Tmarker3d::Dash: solid(Tshape3d::Cylinder, i, {90, 0, 0}); break;
            case Tmarker3d::Plus:
                solid(Tshape3d::Cylinder, i);
                solid(Tshape3d::Cylinder, i, {0, 0, 90});
                break;
            case Tmarker3d::X:
                solid(Tshape3d::Cylinder, i, {0, 0, -45});
                solid(Tshape3d::Cylinder, i, {0, 0, 45});
                break;
            case Tmarker3d::Star:
                solid(Tshape3d::Cylinder, i);
                solid(Tshape3d::Cylinder, i, {0, 0, 90});
                solid(Tshape3d::Cylinder, i, {0, 0, -45});
                solid(Tshape3d::Cylinder, i, {0, 0, 45});
                break;
            case Tmarker3d::None: break;
        }
        // The points, their sticks and the line through them are the data:
        // no name covers them.
        Tobject3d* stick = into.add(Tshape3d::Cylinder, mat, -i);
        stick->mark = true;
        stick->size.y = (in.z[i] - minz2) / r;
        stick->position = {p.x, ((cz - in.z[i]) + (cz - minz2)) / (2 * r), p.z};
        if (in.lines && i >= 2) {
            const Tvec3 q = scenepoint(in.x[i - 1], in.y[i - 1], in.z[i - 1]);
            // Two coinciding points have no segment between them.
            if (length(p - q) > 0) into.addstick(q, p, 0.2 * D, mat, linetag)->mark = true;
        }
    }

    // The open box: floor edges and uprights.
    Tmaterial3dP axes = litmaterial(0, 0);
    const Tvec3 c000 = scenepoint(minx2, miny2, minz2), c100 = scenepoint(maxx2, miny2, minz2);
    const Tvec3 c010 = scenepoint(minx2, maxy2, minz2), c110 = scenepoint(maxx2, maxy2, minz2);
    const double top = (cz - maxz2) / r;
    const double thin = 0.2 * D;
    // The box and its tick marks are what a reader follows to read the
    // points off: no name crosses them (platform/viewport3d.h).
    into.addstick(c000, c100, thin, axes, 0)->guide = true;
    into.addstick(c010, c110, thin, axes, 0)->guide = true;
    into.addstick(c000, c010, thin, axes, 0)->guide = true;
    into.addstick(c100, c110, thin, axes, 0)->guide = true;
    for (const Tvec3& corner : {c010, c000, c110, c100})
        into.addstick(corner, {corner.x, top, corner.z}, thin, axes, 0)->guide = true;

    // Ticks, labels and titles.
    Tmaterial3dP text = flatmaterial(black);
    // The tick labels (the texts set from their leading edge) are numbers
    // that may be thinned where they clash; the centred texts, titles and
    // vectors' names, say what the axes and vectors are and are moved clear
    // instead (platform/viewport3d.h).
    auto addtext = [&](Tvec3 at, Tvec3 angles, const QString& s, Ttextalign3d align) {
        Tobject3d* t = into.add(Tshape3d::Text, text, 0);
        t->position = at;
        t->angles = angles;
        t->text = s;
        t->align = align;
        t->place = align == Ttextalign3d::Leading ? Ttextplace3d::Value : Ttextplace3d::Name;
        t->size = {100, 10, 0};
        t->scale = {0.23 * D, 0.23 * D, 0.23 * D};
        return t;
    };
    auto tickmark = [&](Tvec3 at, Tvec3 angles) {
        Tobject3d* m = into.add(Tshape3d::Cylinder, axes, 0);
        m->position = at;
        m->angles = angles;
        m->size = {thin, D, thin};
        m->guide = true;
    };
    auto label = [&](double t, double first, double last) {
        return in.ticklabel ? in.ticklabel(t, first, last) : QString::number(t);
    };
    const double floor = (cz - minz2) / r;
    const double front = (miny2 - cy) / r, back = (maxy2 - cy) / r, right = (maxx2 - cx) / r;
    double first, step, last;
    for (double t : axisticks(minx2, maxx2, r, false, first, step, last)) {
        const double X = (t - cx) / r;
        addtext({X, floor, front - 13 * D}, {0, 90, 90}, label(t, first, last), Ttextalign3d::Leading);
        tickmark({X, floor, front - 0.5 * D}, {90, 0, 0});
    }
    addtext({0, floor, front - 10 * D}, {-90, 0, 0}, in.titles[0], Ttextalign3d::Center);
    for (double t : axisticks(miny2, maxy2, r, false, first, step, last)) {
        const double Z = (t - cy) / r;
        addtext({right + 13 * D, floor, Z}, {-90, 0, 0}, label(t, first, last), Ttextalign3d::Leading);
        tickmark({right + 0.5 * D, floor, Z}, {0, 0, 90});
    }
    addtext({right + 9 * D, floor, 0}, {0, 90, 90}, in.titles[1], Ttextalign3d::Center);
    // The lowest tick of the upright axis is left out.
    for (double t : axisticks(minz2, maxz2, r, true, first, step, last)) {
        const double Y = (cz - t) / r;
        addtext({right + 13 * D, Y, back}, {0, 0, 0}, label(t, first, last), Ttextalign3d::Leading);
        tickmark({right + 0.5 * D, Y, back}, {0, 0, 90});
    }
    addtext({right + 9 * D, 0, back}, {0, 0, 90}, in.titles[2], Ttextalign3d::Center);

    // Vectors from the origin of the data, with their names.
    if (!in.vectors.empty()) {
        Tmaterial3dP vec = litmaterial(black, black);
        const Tvec3 origin = scenepoint(0, 0, 0);
        const double L = in.vectorspan * (maxy2 - miny2);
        for (const auto& e : in.vectors) {
            const Tvec3 tip = scenepoint(L * e.x, L * e.y, L * e.z);
            if (length(tip - origin) > 0) into.addstick(origin, tip, thin, vec, linetag);
            addtext(tip, {0, 0, 0}, e.name, Ttextalign3d::Center)->tag = linetag;
        }
    }
}

double Tscatter3dscene::pointsize(int i, double s, Tscatter3dtype type) const {
    if (hasbubble && type != Tscatter3dtype::Colors && i >= 1 && static_cast<std::size_t>(i) < w_.length()) {
        // Equal bubble values all take the smallest size.
        const double frac = maxw > minw ? (w_[i] - minw) / (maxw - minw) : 0.0;
        return (0.2 + frac) * 0.1 * s / 100;
    }
    return 0.04 * s / 100;
}

void Tscatter3dscene::setsizes(double s, Tscatter3dtype type) {
    if (!list_) return;
    for (const auto& up : *list_) {
        Tobject3d& o = *up;
        const int tag = o.tag;
        if (tag == 0 || tag == linetag) continue;
        if (tag < 0) {
            const double w = type == Tscatter3dtype::Bars ? pointsize(-tag, s, type) : 0.2 * def_size;
            o.size.x = o.size.z = w;
        } else if (tag > linetag) {
            const double b = pointsize(tag - linetag, s, type);
            o.size = {0.7 * b, 1.2 * b, 0.7 * b};
        } else {
            const double b = pointsize(tag, s, type);
            o.size = o.shape == Tshape3d::Cylinder ? Tvec3{0.5 * b, 1.1 * b, 0.5 * b} : Tvec3{b, b, b};
        }
    }
}

Tcolor3d Tscatter3dscene::colourmap(double value, int scheme) const {
    return gradientcolour(value, minw, maxw, scheme);
}

void Tscatter3dscene::setcolours(Tscatter3dtype type, int scheme) {
    const bool mapped = type == Tscatter3dtype::Colors && hasbubble;
    for (int i = 1; i < static_cast<int>(materials_.size()); ++i) {
        const Tcolor3d c = mapped ? colourmap(w_[i], scheme) : colours_[i];
        materials_[i]->diffuse = c;
        materials_[i]->ambient = halved(c);
    }
}

void Tscatter3dscene::setvisibility(Tscatter3dtype type, bool lines) {
    if (!list_) return;
    const bool solids = type != Tscatter3dtype::Bars;
    const bool symbols = type == Tscatter3dtype::Bubbles || type == Tscatter3dtype::BubblesSticks;
    const bool sticks = type == Tscatter3dtype::BubblesSticks || type == Tscatter3dtype::Bars;
    for (const auto& up : *list_) {
        Tobject3d& o = *up;
        if (o.tag == 0) continue;
        if (o.tag == linetag)
            o.visible = lines;
        else if (o.tag < 0)
            o.visible = sticks;
        else if (o.tag > linetag)
            o.visible = solids;
        else
            o.visible = o.shape == Tshape3d::Cylinder ? symbols : solids;
    }
}

void placescattercamera(TViewport3D& view, double azimuth, double elevation, double zoom) {
    const double d = 11 - zoom;
    const double a = azimuth * std::numbers::pi / 180, e = elevation * std::numbers::pi / 180;
    view.cameraposition = {-d * std::cos(e) * std::cos(a), -d * std::sin(e), d * std::cos(e) * std::sin(a)};
    view.cameratarget = {0, 0, 0};
    view.angleofview = 45;
}

void placescatterlight(TViewport3D& view, double elevation) { view.lightangles = {elevation + 90, 180, 0}; }

}  // namespace stelk
