#include "platform/viewport3d.h"
#include "platform/rasterfill.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QPaintEngine>
#include <QTransform>
#include <algorithm>
#include <cstdint>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "numlib/bigstore.h"
#include "numlib/bigtouch.h"
#include "platform/eventloop.h"
#include "platform/textroom.h"
#include "platform/workprogress.h"

namespace stelk {

double length(Tvec3 a) { return std::sqrt(dot(a, a)); }

namespace {

// Blocks of objects from this size on are taken apart from the heap.
constexpr std::size_t blockfrombig = std::size_t(4) << 20;

}  // namespace

bool boxholdspixelcentre(const QRectF& box) {
    // The rasteriser rounds corners to a fixed-point grid finer than this
    // margin, so a centre this close outside the box still counts as in it.
    constexpr double margin = 1.0 / 32;
    auto holds = [](double lo, double hi) { return std::floor(hi - 0.5 + margin) >= std::ceil(lo - 0.5 - margin); };
    return holds(box.left(), box.right()) && holds(box.top(), box.bottom());
}

Tmaterial3dP litmaterial(Tcolor3d diffuse, Tcolor3d ambient) {
    auto m = std::make_shared<Tmaterial3d>();
    m->kind = Tmaterialkind::Lit;
    m->diffuse = diffuse;
    m->ambient = ambient;
    return m;
}

Tmaterial3dP flatmaterial(Tcolor3d colour) {
    auto m = std::make_shared<Tmaterial3d>();
    m->kind = Tmaterialkind::Flat;
    m->colour = colour;
    return m;
}

Tmaterial3dP texturematerial(const QImage& strip) {
    auto m = std::make_shared<Tmaterial3d>();
    m->kind = Tmaterialkind::Texture;
    m->texture = strip;
    return m;
}

Tvec3 anglesalong(Tvec3 d) {
    const double l = length(d);
    if (l == 0) return {};
    const double cy = std::clamp(d.y / l, -1.0, 1.0);
    const double deg = 180 / std::numbers::pi;
    return {std::acos(cy) * deg, std::atan2(d.x, d.z) * deg, 0};
}

namespace {

// An affine map: x' = m[0] . (x, y, z, 1), and so on.
struct Tmat {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

Tmat mul(const Tmat& a, const Tmat& b) {
    Tmat c;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = j == 3 ? a.m[i][3] : 0.0;
            for (int k = 0; k < 3; ++k) s += a.m[i][k] * b.m[k][j];
            c.m[i][j] = s;
        }
    }
    return c;
}

inline Tvec3 apply(const Tmat& a, Tvec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z + a.m[0][3],
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z + a.m[1][3],
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z + a.m[2][3]};
}

inline Tvec3 applylinear(const Tmat& a, Tvec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

Tmat translation(Tvec3 t) {
    Tmat a;
    a.m[0][3] = t.x;
    a.m[1][3] = t.y;
    a.m[2][3] = t.z;
    return a;
}

Tmat scaling(Tvec3 s) {
    Tmat a;
    a.m[0][0] = s.x;
    a.m[1][1] = s.y;
    a.m[2][2] = s.z;
    return a;
}

// Right-handed turns: X first, then Y, then Z.
Tmat rotation(Tvec3 angles) {
    // Most objects of a scene are not turned at all.
    if (angles.x == 0 && angles.y == 0 && angles.z == 0) return Tmat{};
    const double k = std::numbers::pi / 180;
    const double cx = std::cos(angles.x * k), sx = std::sin(angles.x * k);
    const double cy = std::cos(angles.y * k), sy = std::sin(angles.y * k);
    const double cz = std::cos(angles.z * k), sz = std::sin(angles.z * k);
    Tmat rx, ry, rz;
    rx.m[1][1] = cx, rx.m[1][2] = -sx, rx.m[2][1] = sx, rx.m[2][2] = cx;
    ry.m[0][0] = cy, ry.m[0][2] = sy, ry.m[2][0] = -sy, ry.m[2][2] = cy;
    rz.m[0][0] = cz, rz.m[0][1] = -sz, rz.m[1][0] = sz, rz.m[1][1] = cz;
    return mul(rz, mul(ry, rx));
}

inline Tvec3 normalized(Tvec3 v) {
    const double l = length(v);
    return l > 0 ? (1 / l) * v : v;
}

int channel(Tcolor3d c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

Tcolor3d rgb(double r, double g, double b) {
    auto q = [](double v) { return static_cast<Tcolor3d>(std::clamp(v, 0.0, 255.0)); };
    return 0xFF000000u | (q(r) << 16) | (q(g) << 8) | q(b);
}

// The strip's colour at t (0 top .. 1 bottom).
Tcolor3d stripcolour(const QImage& strip, double t) {
    if (strip.isNull()) return 0xFFFFFFFFu;
    const int h = strip.height();
    int row = std::isfinite(t) ? static_cast<int>(std::floor(t * h)) : 0;
    row = std::clamp(row, 0, h - 1);
    return strip.pixel(0, row);
}

Tcolor3d shade(const Tmaterial3d& m, double intensity, double t) {
    switch (m.kind) {
        case Tmaterialkind::Flat:
            return m.colour;
        case Tmaterialkind::Texture:
            return stripcolour(m.texture, t);
        case Tmaterialkind::Lit:
            break;
    }
    const double i = std::clamp(intensity, 0.0, 1.0);
    if (!m.texture.isNull()) {
        const Tcolor3d c = stripcolour(m.texture, t);
        auto f = [&](int shift) {
            return channel(c, shift) * (channel(m.ambient, shift) + channel(m.diffuse, shift) * i) / 255.0;
        };
        return rgb(f(16), f(8), f(0));
    }
    auto f = [&](int shift) { return channel(m.ambient, shift) + channel(m.diffuse, shift) * i; };
    return rgb(f(16), f(8), f(0));
}

// The unit solids: vertices and faces (vertex index lists).
struct Tsolid {
    std::vector<Tvec3> vertices;
    std::vector<std::vector<int>> faces;
};

constexpr int roundsegments = 16;

const Tsolid& cube() {
    static const Tsolid s = [] {
        Tsolid c;
        for (int i = 0; i < 8; ++i) c.vertices.push_back({i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5});
        c.faces = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        return c;
    }();
    return s;
}

// Cylinder and cone along Y: ring i at angle 2 pi i / n; the cone's apex
// at y = -0.5 (up), its base at +0.5.
Tsolid makeround(bool cone) {
    Tsolid s;
    const int n = roundsegments;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        s.vertices.push_back({0.5 * std::cos(a), 0.5, 0.5 * std::sin(a)});
    }
    std::vector<int> base(n);
    for (int i = 0; i < n; ++i) base[i] = i;
    s.faces.push_back(base);
    if (cone) {
        s.vertices.push_back({0, -0.5, 0});
        for (int i = 0; i < n; ++i) s.faces.push_back({i, (i + 1) % n, n});
    } else {
        for (int i = 0; i < n; ++i) s.vertices.push_back({s.vertices[i].x, -0.5, s.vertices[i].z});
        std::vector<int> top(n);
        for (int i = 0; i < n; ++i) top[i] = n + i;
        s.faces.push_back(top);
        for (int i = 0; i < n; ++i) s.faces.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
    }
    return s;
}

const Tsolid& cylinder() {
    static const Tsolid s = makeround(false);
    return s;
}

const Tsolid& cone() {
    static const Tsolid s = makeround(true);
    return s;
}

enum class Tprimkind : std::uint8_t { Polygon, Disc, Line, Text };

struct Tprim {
    double depth = 0;
    Tprimkind kind = Tprimkind::Polygon;
    bool smooth = false;       // antialiased
    bool guide = false;        // line: of a guide object (Tobject3d::guide)
    Tcolor3d colour = 0;
    Tcolor3d rim = 0;          // disc: colour at its edge
    int first = 0, count = 0;  // points in the point buffer
    double a = 0, b = 0, angle = 0;  // disc semi-axes (pixels) and turn (degrees); line width in a
    double hx = 0, hy = 0;           // disc: highlight offset in its own frame
    const Tobject3d* object = nullptr;  // text, line
    int text = -1;                      // text: its copy in the render's texts
};

// What drawing a text needs of its object, copied when the scene is
// collected, so that the picture can be painted while the scene changes.
struct Ttextcopy {
    QString text;
    double width = 0, height = 0;  // the box's size.x and size.y
    Ttextalign3d align = Ttextalign3d::Leading;
    Ttextplace3d place = Ttextplace3d::Fixed;
};

// The primitives a data mark drew, from first to end (exclusive).
struct Tmarkspan {
    std::size_t first = 0, end = 0;
    const Tobject3d* object = nullptr;
};

// The camera's frame and projection for one canvas.
struct Tview {
    Tmat world;  // scene -> view (x right, y up, z forward)
    double F = 1, cx = 0, cy = 0, nearz = 1e-3;
    QPointF screen(Tvec3 v) const { return {cx + F * v.x / v.z, cy - F * v.y / v.z}; }
};

bool makeview(const Tsight3d& vp, QSize size, Tview& v) {
    const Tvec3 f = normalized(vp.cameratarget - vp.cameraposition);
    if (length(f) == 0) return false;
    const Tvec3 up{0, -1, 0};
    Tvec3 r = cross(f, up);
    if (length(r) < 1e-12) r = cross(f, Tvec3{0, 0, 1});
    r = normalized(r);
    const Tvec3 u = cross(r, f);
    const Tvec3 p = vp.cameraposition;
    const Tvec3 rows[3] = {r, u, f};
    for (int i = 0; i < 3; ++i) {
        v.world.m[i][0] = rows[i].x;
        v.world.m[i][1] = rows[i].y;
        v.world.m[i][2] = rows[i].z;
        v.world.m[i][3] = -dot(rows[i], p);
    }
    const double half = std::clamp(vp.angleofview, 1.0, 179.0) * std::numbers::pi / 360;
    // The angle of view spans the shorter side, so that a view narrower
    // than it is high still shows the whole scene instead of cutting its
    // sides off.
    v.F = std::min(size.width(), size.height()) / 2.0 / std::tan(half);
    v.cx = size.width() / 2.0;
    v.cy = size.height() / 2.0;
    v.nearz = std::max(1e-6, 0.01 * length(vp.cameratarget - vp.cameraposition));
    return true;
}

// Clips a polygon (view coordinates) to z >= nearz.
int clipnear(const Tvec3* in, int n, double nearz, Tvec3* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Tvec3& a = in[i];
        const Tvec3& b = in[(i + 1) % n];
        const bool ain = a.z >= nearz, bin = b.z >= nearz;
        if (ain) out[m++] = a;
        if (ain != bin) {
            const double t = (nearz - a.z) / (b.z - a.z);
            out[m++] = a + t * (b - a);
        }
    }
    return m;
}

// The lists of one render. A height field of a long selection has millions
// of faces, a hundred megabytes and more of them: they are taken in huge
// pages where the system offers them (numlib/bigstore.h), since faulting
// in that much fresh memory page by page costs more than collecting it.
template <class T>
using Trenderlist = std::vector<T, BigAllocator<T, (std::size_t(4) << 20)>>;
using Tprimlist = Trenderlist<Tprim>;
using Tpointlist3d = Trenderlist<QPointF>;

// The convex hull of points, counter-clockwise on the screen (Andrew's
// monotone chain); a single point or a segment for fewer distinct points.
QPolygonF convexhull(std::vector<QPointF> p) {
    std::sort(p.begin(), p.end(), [](QPointF a, QPointF b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return QPolygonF(QList<QPointF>(p.begin(), p.end()));
    auto turn = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    return QPolygonF(QList<QPointF>(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(k - 1)));
}

class Tcollector {
public:
    // pixelgrid: the canvas is a raster whose pixels are the units, where an
    // unsmoothed face whose box holds no pixel centre colours nothing.
    Tcollector(const Tview& v, QSize size, Tvec3 light, bool pixelgrid)
        : view(v), size_(size), light_(light), pixelgrid_(pixelgrid) {
        prims.reserve(4096);
        points.reserve(16384);
    }

    Tprimlist prims;
    Tpointlist3d points;
    std::vector<Ttextcopy> texts;

    // Intensity of a face with normal n (view space; either orientation when twoside).
    double intensity(Tvec3 n, bool twoside) const {
        const double c = -dot(normalized(n), light_);
        return twoside ? std::abs(c) : std::max(0.0, c);
    }

    // A polygon in view coordinates, clipped and kept unless off the canvas.
    void polygon(const Tvec3* pts, int n, Tcolor3d colour, bool smooth) {
        std::array<Tvec3, 2 * roundsegments + 4> clipped;
        bool behind = false;
        for (int i = 0; i < n; ++i) behind |= pts[i].z < view.nearz;
        const Tvec3* use = pts;
        if (behind) {
            n = clipnear(pts, n, view.nearz, clipped.data());
            if (n < 3) return;
            use = clipped.data();
        }
        const int first = static_cast<int>(points.size());
        double depth = 0, minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
        for (int i = 0; i < n; ++i) {
            const QPointF q = view.screen(use[i]);
            minx = std::min(minx, q.x()), maxx = std::max(maxx, q.x());
            miny = std::min(miny, q.y()), maxy = std::max(maxy, q.y());
            points.push_back(q);
            depth += use[i].z;
        }
        if (maxx < 0 || maxy < 0 || minx > size_.width() || miny > size_.height() ||
            (!smooth && coloursnopixel(minx, maxx, miny, maxy))) {
            points.resize(first);
            return;
        }
        Tprim p;
        p.kind = Tprimkind::Polygon;
        p.depth = depth / n;
        p.colour = colour;
        p.smooth = smooth;
        p.first = first;
        p.count = n;
        prims.push_back(p);
    }

    // An unsmoothed triangle in front of the near plane that colours no
    // pixel of this canvas (see polygon()), found before it is lit and
    // shaded: most faces of a dense mesh are such.
    bool coloursnopixel(const Tvec3* tri) const {
        if (!pixelgrid_) return false;
        double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
        for (int i = 0; i < 3; ++i) {
            if (!(tri[i].z >= view.nearz)) return false;
            const QPointF q = view.screen(tri[i]);
            minx = std::min(minx, q.x()), maxx = std::max(maxx, q.x());
            miny = std::min(miny, q.y()), maxy = std::max(maxy, q.y());
        }
        return coloursnopixel(minx, maxx, miny, maxy);
    }
    // Whether an unsmoothed shape within the box colours no pixel.
    bool coloursnopixel(double minx, double maxx, double miny, double maxy) const {
        return pixelgrid_ && !boxholdspixelcentre(QRectF(QPointF(minx, miny), QPointF(maxx, maxy)));
    }

    void line(const Tobject3d& o, Tvec3 a, Tvec3 b, double width, Tcolor3d colour) {
        if (a.z < view.nearz && b.z < view.nearz) return;
        if (a.z < view.nearz) a = b + ((view.nearz - b.z) / (a.z - b.z)) * (a - b);
        if (b.z < view.nearz) b = a + ((view.nearz - a.z) / (b.z - a.z)) * (b - a);
        Tprim p;
        p.kind = Tprimkind::Line;
        p.object = &o;
        p.guide = o.guide;
        p.depth = (a.z + b.z) / 2;
        p.colour = colour;
        p.smooth = true;
        p.a = width;
        p.first = static_cast<int>(points.size());
        p.count = 2;
        points.push_back(view.screen(a));
        points.push_back(view.screen(b));
        prims.push_back(p);
    }

    void solid(const Tsolid& s, const Tmat& m, const Tmaterial3d& material) {
        std::array<Tvec3, 2 * roundsegments + 2> v;
        const std::size_t nv = s.vertices.size();
        for (std::size_t i = 0; i < nv; ++i) v[i] = apply(m, s.vertices[i]);
        const Tvec3 centre = apply(m, Tvec3{});
        std::array<Tvec3, roundsegments + 1> face;
        for (const std::vector<int>& f : s.faces) {
            const int n = static_cast<int>(f.size());
            Tvec3 c{};
            for (int i = 0; i < n; ++i) {
                face[i] = v[f[i]];
                c = c + face[i];
            }
            c = (1.0 / n) * c;
            Tvec3 normal = cross(face[1] - face[0], face[2] - face[0]);
            if (dot(normal, c - centre) < 0) normal = -1.0 * normal;
            if (dot(normal, c) >= 0) continue;  // faces away from the camera
            polygon(face.data(), n, shade(material, intensity(normal, false), 0.5), false);
        }
    }

    // A cylinder or cone seen thinner than three pixels: its axis as a line.
    bool thinline(const Tobject3d& o, const Tmat& m, const Tmaterial3d& material) {
        const Tvec3 c = apply(m, Tvec3{});
        if (c.z < view.nearz) return false;
        const double w = std::max(length(applylinear(m, Tvec3{1, 0, 0})), length(applylinear(m, Tvec3{0, 0, 1})));
        const double pixels = view.F * w / c.z;
        if (pixels >= 3) return false;
        const Tvec3 a = apply(m, Tvec3{0, -0.5, 0}), b = apply(m, Tvec3{0, 0.5, 0});
        const Tvec3 axis = normalized(b - a);
        Tvec3 n = -1.0 * c;
        n = n - dot(n, axis) * axis;
        line(o, a, b, std::max(1.0, pixels), shade(material, intensity(n, false), 0.5));
        return true;
    }

    void sphere(const Tmat& m, const Tmaterial3d& material) {
        const Tvec3 c = apply(m, Tvec3{});
        const Tvec3 ax[3] = {applylinear(m, {0.5, 0, 0}), applylinear(m, {0, 0.5, 0}), applylinear(m, {0, 0, 0.5})};
        const double reach = std::max({length(ax[0]), length(ax[1]), length(ax[2])});
        if (c.z - reach < view.nearz) return;
        // The outline of the projected ellipsoid, from the projection's
        // derivatives at the centre.
        const double k = view.F / c.z;
        double sxx = 0, sxy = 0, syy = 0;
        for (const Tvec3& a : ax) {
            const double px = k * (a.x - c.x / c.z * a.z);
            const double py = -k * (a.y - c.y / c.z * a.z);
            sxx += px * px, sxy += px * py, syy += py * py;
        }
        const double tr = (sxx + syy) / 2, det = sxx * syy - sxy * sxy;
        const double disc = std::sqrt(std::max(0.0, tr * tr - det));
        const double l1 = tr + disc, l2 = std::max(0.0, tr - disc);
        Tprim p;
        p.kind = Tprimkind::Disc;
        p.depth = c.z;
        p.smooth = true;
        p.a = std::sqrt(l1);
        p.b = std::sqrt(l2);
        p.angle = std::atan2(l1 - sxx, sxy) * 180 / std::numbers::pi;
        if (sxy == 0) p.angle = sxx >= syy ? 0 : 90;
        const QPointF q = view.screen(c);
        if (q.x() + p.a < 0 || q.y() + p.a < 0 || q.x() - p.a > size_.width() || q.y() - p.a > size_.height()) return;
        const Tvec3 toviewer = normalized(-1.0 * c);
        p.colour = shade(material, intensity(toviewer, false), 0.5);
        if (p.a >= 2.5) {
            // The brightest visible point sits toward the light.
            const double facing = dot(-1.0 * light_, toviewer);
            const double top = facing >= 0 ? 1.0 : std::sqrt(std::max(0.0, 1 - facing * facing));
            p.colour = shade(material, top, 0.5);
            p.rim = shade(material, 0, 0.5);
            const double rad = p.angle * std::numbers::pi / 180;
            const double hx = -light_.x * 0.45, hy = light_.y * 0.45;
            p.hx = hx * std::cos(rad) + hy * std::sin(rad);
            p.hy = -hx * std::sin(rad) + hy * std::cos(rad);
        } else {
            p.rim = p.colour;
        }
        p.first = static_cast<int>(points.size());
        p.count = 1;
        points.push_back(q);
        prims.push_back(p);
    }

    void text(const Tobject3d& o, const Tmat& m) {
        if (o.text.isEmpty() || o.size.x <= 0 || o.size.y <= 0) return;
        const Tvec3 corners[4] = {apply(m, {-0.5, -0.5, 0}), apply(m, {0.5, -0.5, 0}), apply(m, {0.5, 0.5, 0}),
                                  apply(m, {-0.5, 0.5, 0})};
        for (const Tvec3& c : corners)
            if (c.z < view.nearz) return;
        const Tvec3 centre = apply(m, Tvec3{});
        // The view frame is mirrored (y up, z forward), so the operands of
        // a cross product swap to keep a normal pointing where it did in
        // the scene. The front (the object's -Z side) must face the camera.
        const Tvec3 back = cross(corners[3] - corners[0], corners[1] - corners[0]);
        // A text seen from behind is left out, except a name: the user
        // turning the view must not lose what an axis or a vector is, so a
        // name is mirrored back to read forward (its left and right
        // corners swap).
        const bool behind = dot(back, centre) <= 0;
        if (behind && o.place != Ttextplace3d::Name) return;
        const Tvec3 front = behind ? back : -1.0 * back;
        Tprim p;
        p.kind = Tprimkind::Text;
        p.depth = centre.z;
        p.smooth = true;
        p.object = &o;
        p.text = static_cast<int>(texts.size());
        texts.push_back({o.text, o.size.x, o.size.y, o.align, o.place});
        p.colour = o.material ? shade(*o.material, intensity(front, false), 0.5) : 0xFF000000u;
        p.first = static_cast<int>(points.size());
        p.count = 4;
        for (int k : behind ? std::array{1, 0, 3, 2} : std::array{0, 1, 2, 3}) points.push_back(view.screen(corners[k]));
        prims.push_back(p);
    }

    void mesh(const Tobject3d& o, const Tmat& m, const Tmaterial3d& material) {
        const Tmesh3d& mesh = *o.mesh;
        const std::size_t nv = mesh.vertices.size();
        // A vertex that is not finite has no place in the box: it is left
        // out of the bounds, and the triangles it belongs to are not drawn.
        auto finite = [&mesh](int i) {
            const Tvec3& v = mesh.vertices[static_cast<std::size_t>(i)];
            return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        };
        int first = 0;
        while (first < static_cast<int>(nv) && !finite(first)) ++first;
        if (first == static_cast<int>(nv)) return;
        Tvec3 lo = mesh.vertices[static_cast<std::size_t>(first)], hi = lo;
        for (int i = first + 1; i < static_cast<int>(nv); ++i) {
            if (!finite(i)) continue;
            const Tvec3& v = mesh.vertices[static_cast<std::size_t>(i)];
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        // Stretched to the unit box; an axis without extent stays flat, and
        // so does one too thin to stretch. Halves are taken first: data may
        // reach the ends of the doubles, where the sum and the difference of
        // the bounds overflow and would leave every vertex undefined.
        auto fit = [](double l, double h) {
            const double half = h / 2 - l / 2;
            const double stretch = half > 0 ? 0.5 / half : 0.0;
            return std::isfinite(stretch) ? stretch : 0.0;
        };
        const Tvec3 mid = 0.5 * lo + 0.5 * hi;
        const Tmat unit = mul(scaling({fit(lo.x, hi.x), fit(lo.y, hi.y), fit(lo.z, hi.z)}), translation(-1.0 * mid));
        const Tmat full = mul(m, unit);
        view_.resize(nv);
        for (std::size_t i = 0; i < nv; ++i) view_[i] = apply(full, mesh.vertices[i]);
        const bool hastex = mesh.texcoords.size() == nv;
        const std::size_t nt = mesh.indices.size() / 3;
        Tvec3 tri[3];
        for (std::size_t t = 0; t < nt; ++t) {
            const int i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
            if (i0 < 0 || i1 < 0 || i2 < 0 || static_cast<std::size_t>(std::max({i0, i1, i2})) >= nv) continue;
            if (!finite(i0) || !finite(i1) || !finite(i2)) continue;
            tri[0] = view_[i0], tri[1] = view_[i1], tri[2] = view_[i2];
            if (coloursnopixel(tri)) continue;
            // Operands swapped for the mirrored view frame (see text()).
            const Tvec3 normal = cross(tri[2] - tri[0], tri[1] - tri[0]);
            const Tvec3 c = (1.0 / 3) * (tri[0] + tri[1] + tri[2]);
            if (!o.twoside && dot(normal, c) >= 0) continue;
            const double tex = hastex ? (mesh.texcoords[i0] + mesh.texcoords[i1] + mesh.texcoords[i2]) / 3 : 0.5;
            polygon(tri, 3, shade(material, intensity(normal, o.twoside), tex), false);
        }
    }

    void grid(const Tobject3d& o, const Tmat& m) {
        if (!(o.frequency > 0)) return;
        const int alpha = static_cast<int>(std::clamp(o.opacity, 0.0, 1.0) * channel(o.linecolour, 24));
        const Tcolor3d colour = (o.linecolour & 0x00FFFFFFu) | (static_cast<Tcolor3d>(alpha) << 24);
        const int n = static_cast<int>(std::floor(1 / o.frequency + 1e-9));
        for (int i = 0; i <= n; ++i) {
            const double s = -0.5 + i * o.frequency;
            line(o, apply(m, {s, -0.5, 0}), apply(m, {s, 0.5, 0}), 1, colour);
            line(o, apply(m, {-0.5, s, 0}), apply(m, {0.5, s, 0}), 1, colour);
        }
    }

    const Tview& view;

private:
    QSize size_;
    Tvec3 light_;
    bool pixelgrid_;
    Trenderlist<Tvec3> view_;
};

// The convex outline of what the primitives from `from` to `end` cover on
// the picture: a polygon's corners, a disc's ellipse (an octagon drawn
// around it) and a line with its width. A scatter of many thousand points
// takes an outline of each at every render: a lone disc or line is convex
// as it is and skips the hull. `corners` is room to reuse.
QPolygonF markoutline(const Tprimlist& prims, const Tpointlist3d& points, std::size_t from, std::size_t end,
                      std::vector<QPointF>& corners) {
    corners.clear();
    for (std::size_t i = from; i < end; ++i) {
        const Tprim& p = prims[i];
        switch (p.kind) {
            case Tprimkind::Polygon:
                corners.insert(corners.end(), points.begin() + p.first, points.begin() + p.first + p.count);
                break;
            case Tprimkind::Disc: {
                constexpr int n = 8;
                const double grow = 1 / std::cos(std::numbers::pi / n);
                const double rad = p.angle * std::numbers::pi / 180, c = std::cos(rad), s = std::sin(rad);
                const QPointF at = points[p.first];
                for (int k = 0; k < n; ++k) {
                    const double a = 2 * std::numbers::pi * k / n;
                    const double x = grow * p.a * std::cos(a), y = grow * p.b * std::sin(a);
                    corners.push_back(at + QPointF(c * x - s * y, s * x + c * y));
                }
                break;
            }
            case Tprimkind::Line: {
                const QLineF l(points[p.first], points[p.first + 1]);
                const double len = std::max(l.length(), 1e-9);
                const QPointF side = QPointF(-l.dy(), l.dx()) * (p.a / 2 / len);
                corners.insert(corners.end(), {l.p1() + side, l.p2() + side, l.p2() - side, l.p1() - side});
                break;
            }
            case Tprimkind::Text:
                break;
        }
    }
    const bool convex = end == from + 1 && prims[from].kind != Tprimkind::Polygon;
    return convex ? QPolygonF(QList<QPointF>(corners.begin(), corners.end())) : convexhull(corners);
}

// ---- Texts on the picture ---------------------------------------------------

// How far apart two convex outlines are along the edge normal of either
// that parts them best: negative when they overlap. An outline of two
// points is a segment. For outlines that are apart this never exceeds
// their true distance, so a gap asked of it is kept. Once a normal parts
// them by `enough`, that gap is returned: the caller asks no more. Names
// are laid at every turn of the view, each tried at hundreds of places
// against its neighbours, so the normals are not scaled to unit length:
// each edge's gap is divided by its length once.
double outlinegap(const QPolygonF& a, const QPolygonF& b, double enough = HUGE_VAL) {
    double best = -HUGE_VAL;
    for (const QPolygonF* p : {&a, &b}) {
        const qsizetype n = p->size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF e = p->at((i + 1) % n) - p->at(i);
            const double ee = e.x() * e.x() + e.y() * e.y();
            if (!(ee > 0)) continue;
            auto span = [&e](const QPolygonF& q) {
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                for (const QPointF& v : q) {
                    const double d = e.x() * v.y() - e.y() * v.x();
                    lo = std::min(lo, d), hi = std::max(hi, d);
                }
                return std::pair(lo, hi);
            };
            const auto [alo, ahi] = span(a);
            const auto [blo, bhi] = span(b);
            best = std::max(best, std::max(blo - ahi, alo - bhi) / std::sqrt(ee));
            if (best >= enough) return best;
        }
    }
    return best;
}

// The point of a convex outline's border nearest to p, and whether p lies
// inside it.
QPointF nearestonborder(const QPolygonF& shape, QPointF p, bool& inside) {
    QPointF best = p;
    double bestd = HUGE_VAL;
    const qsizetype n = shape.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = shape[i], b = shape[(i + 1) % n], e = b - a;
        const double ee = QPointF::dotProduct(e, e);
        const double t = ee > 0 ? std::clamp(QPointF::dotProduct(p - a, e) / ee, 0.0, 1.0) : 0.0;
        const QPointF q = a + t * e;
        const double d = QLineF(p, q).length();
        if (d < bestd) bestd = d, best = q;
    }
    inside = shape.containsPoint(p, Qt::OddEvenFill);
    return best;
}

// A text as it will be painted: its glyphs in the box of 100 units high,
// the map of that box onto the canvas, the size it is drawn at (a name
// may be drawn smaller than the scene makes it, about its centre), the
// shift it was given on the picture, and its ink there.
struct Tlaidtext {
    const Tprim* prim = nullptr;
    const Ttextcopy* copy = nullptr;
    QPainterPath path;
    QTransform map;
    QTransform sized;   // on the canvas, about the centre of its ink
    QPointF shift;
    QPolygonF sceneink;   // the glyphs' box where the scene puts it
    QPolygonF ink;        // the glyphs' box at the size it is drawn at, unshifted
    double sceneheight = 0;  // of its ink across the text's line, in pixels
    // The same were the text seen square: its ink's length along its line
    // over the glyphs' width to height.
    double squareheight = 0;
    double height = 0;       // the same at the size it is drawn at
    double scenesize = 0;    // its type's pixels per em as the scene makes it
    double size = 0;         // the same as drawn
    bool drawn = true;
    // Draws it at `size` pixels per em, about the centre of its ink.
    void resize(double to) {
        const double f = scenesize > 0 ? to / scenesize : 1;
        if (f == 1) {
            sized.reset();
            ink = sceneink;
            height = sceneheight;
            size = scenesize;
            return;
        }
        const QPointF c = sceneink.boundingRect().center();
        sized = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(f, f) *
                QTransform::fromTranslate(c.x(), c.y());
        ink = sized.map(sceneink);
        height = f * sceneheight;
        size = scenesize > 0 ? to : 0;
    }
};

// The note that counts the names left out: its text, where its baseline
// begins and its ink.
struct Tnote {
    QString text;
    QPointF at;
    QRectF ink;
};

// The rim of the background's colour that every text is set on, in the
// units of the text's box. It keeps a line that passes by a text from
// touching the glyphs, and is not counted as the text's ink.
constexpr double rimwidth = 16;
// Texts keep this many pixels from each other and from lines.
constexpr double textgap = 2;
// Leader lines are thinner than any line of the scene, so that one is
// never read as a vector or an edge.
constexpr double leaderwidth = 0.5;

QPolygonF shifted(const QPolygonF& p, QPointF by) { return p.translated(by); }

class Tplacer {
public:
    // Every line and every mark but those drawn as a line alone
    // (`marklines`), which count among the lines.
    Tplacer(QSize size, const std::vector<Tdrawnline3d>& lines, const std::vector<Tdrawnmark3d>& marks,
            const std::vector<bool>& marklines)
        : frame_(QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1)), lines_(&lines), marks_(&marks),
          cols_(std::max(1, size.width() / cell + 1)), rows_(std::max(1, size.height() / cell + 1)),
          cells_(static_cast<std::size_t>(cols_ * rows_)), markstamps_(marks.size(), 0) {
        for (std::size_t i = 0; i < lines.size(); ++i) addline(i);
        markboxes_.reserve(marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            markboxes_.push_back(marks[i].outline.boundingRect().adjusted(-textgap, -textgap, textgap, textgap));
            if (!marklines[i]) file(markboxes_.back(), markid + static_cast<int>(i));
        }
    }

    // Files line i of the drawing (a leader just added) among the obstacles.
    void addline(std::size_t i) {
        const Tdrawnline3d& l = (*lines_)[i];
        const double reach = l.width / 2 + textgap;
        const int k = static_cast<int>(i) + 1;
        // In the cells the line passes through, not in all those its box
        // meets: a vector across the picture would else be looked at by
        // every place tried near it. The line is followed in steps of half
        // a cell, each step's cells taken a quarter cell around it; a line
        // running far off the picture is filed by its box.
        const double length = l.line.length();
        const double span = 4.0 * (frame_.width() + frame_.height());
        if (!(length <= span)) {
            file(QRectF(l.line.p1(), l.line.p2()).normalized().adjusted(-reach, -reach, reach, reach), k);
        } else {
            const int steps = std::max(1, static_cast<int>(std::ceil(2 * length / cell)));
            const double around = reach + cell / 4.0;
            for (int s = 0; s <= steps; ++s) {
                const QPointF p = l.line.pointAt(static_cast<double>(s) / steps);
                file(QRectF(p, p).adjusted(-around, -around, around, around), k);
            }
        }
        linestamps_.resize(lines_->size(), 0);
    }

    // Files the place a name is tied to among the obstacles, so that no
    // other name covers it and its leader line, if it needs one, can
    // leave it; its number, for placename.
    int addanchor(QPointF p) {
        anchors_.push_back(p);
        anchorstamps_.push_back(0);
        const int a = static_cast<int>(anchors_.size()) - 1;
        file(QRectF(p, p).adjusted(-anchorroom, -anchorroom, anchorroom, anchorroom), anchorid + a);
        return a;
    }

    // Files the place a number would take were no name laid, which a name
    // keeps `space` pixels off where it can (a name there counts as one
    // line through it, and the number then makes way for it): a name is
    // never left out for a number, yet a number that a name could have let
    // be is not thinned.
    void keepoff(const QPolygonF& ink, double space) {
        numbers_.push_back(ink);
        numberboxes_.push_back(ink.boundingRect());
        numberspaces_.push_back(space);
        numberstamps_.push_back(0);
        file(numberboxes_.back().adjusted(-space, -space, space, space),
             numberid + static_cast<int>(numbers_.size()) - 1);
    }

    // Files a text laid among the obstacles.
    void lay(const QPolygonF& ink) {
        laid_.push_back(ink);
        laidboxes_.push_back(ink.boundingRect());
        textstamps_.push_back(0);
        const QRectF b = ink.boundingRect();
        file(b.adjusted(-textgap, -textgap, textgap, textgap), -static_cast<int>(laid_.size()));
    }

    // Clear of the picture's edge, of the texts laid and of every line:
    // `linegap` pixels from the lines (a number may stand as close to its
    // tick mark as a name may not) and `textspace` from the texts.
    bool clear(const QPolygonF& ink, double linegap, double textspace) const {
        return faults(ink, linegap, 1, -1, false, textspace) == 0;
    }

    // The clashes of an ink (texts nearer than `textspace`, lines through,
    // the anchors of names other than `ownanchor` covered, and data marks
    // covered and numbers' places kept off (keepoff) when `marks`: a name's
    // place or the note's), counted up to `enough`; one past the edge
    // counts as many, a text and a mark as `textclash` and `markclash`
    // lines. Only the obstacles filed in the cells the ink's box (grown by
    // what the space to texts asks beyond their filing) meets are looked
    // at, each once: the texts and marks first, since most places tried
    // in a crowd are over a text, and one such clash is all a name that
    // would be left out needs to know.
    int faults(const QPolygonF& ink, double linegap, int enough, int ownanchor = -1, bool marks = false,
               double textspace = textgap) const {
        const QRectF box = ink.boundingRect();
        if (!frame_.contains(box)) return 1000000;
        ++stamp_;
        int n = 0;
        const double beyond = std::max(0.0, textspace - textgap);
        const QRect c = cellsof(box.adjusted(-beyond, -beyond, beyond, beyond));
        const QRectF spaced = box.adjusted(-textspace, -textspace, textspace, textspace);
        for (const bool first : {true, false}) {
            for (int y = c.top(); y <= c.bottom(); ++y)
                for (int x = c.left(); x <= c.right(); ++x)
                    for (const int k : cells_[static_cast<std::size_t>(y * cols_ + x)]) {
                        if (first != (k < 0 || (k >= markid && k < anchorid))) continue;
                        if (k >= anchorid) {
                            const int a = k - anchorid;
                            if (a == ownanchor || anchorstamps_[static_cast<std::size_t>(a)] == stamp_) continue;
                            anchorstamps_[static_cast<std::size_t>(a)] = stamp_;
                            bool inside = false;
                            const QPointF p = anchors_[static_cast<std::size_t>(a)];
                            // Farther than the room from the ink's box is
                            // farther from the ink: most anchors of a crowd
                            // are, and cost no walk round the outline.
                            if (!box.adjusted(-anchorroom, -anchorroom, anchorroom, anchorroom).contains(p)) continue;
                            const QPointF q = nearestonborder(ink, p, inside);
                            if ((inside || QLineF(p, q).length() < anchorroom) && ++n >= enough) return n;
                        } else if (k >= markid) {
                            const std::size_t m = static_cast<std::size_t>(k - markid);
                            if (!marks || markstamps_[m] == stamp_) continue;
                            markstamps_[m] = stamp_;
                            if (!markboxes_[m].intersects(box)) continue;
                            if (outlinegap((*marks_)[m].outline, ink, textgap) < textgap && (n += markclash) >= enough)
                                return n;
                        } else if (k >= numberid) {
                            const std::size_t v = static_cast<std::size_t>(k - numberid);
                            if (!marks || numberstamps_[v] == stamp_) continue;
                            numberstamps_[v] = stamp_;
                            const double space = std::max(textspace, numberspaces_[v]);
                            if (!numberboxes_[v].adjusted(-space, -space, space, space).intersects(box)) continue;
                            if (outlinegap(numbers_[v], ink, space) < space && ++n >= enough) return n;
                        } else if (k < 0) {
                            const std::size_t t = static_cast<std::size_t>(-k - 1);
                            if (textstamps_[t] == stamp_) continue;
                            textstamps_[t] = stamp_;
                            if (!laidboxes_[t].intersects(spaced)) continue;
                            if (outlinegap(laid_[t], ink, textspace) < textspace && (n += textclash) >= enough)
                                return n;
                        } else {
                            const std::size_t i = static_cast<std::size_t>(k - 1);
                            if (linestamps_[i] == stamp_) continue;
                            linestamps_[i] = stamp_;
                            const Tdrawnline3d& l = (*lines_)[i];
                            const double reach = l.width / 2 + linegap;
                            if (!QRectF(l.line.p1(), l.line.p2())
                                     .normalized()
                                     .adjusted(-reach, -reach, reach, reach)
                                     .intersects(box))
                                continue;
                            // A leader line through a name would read as leading to
                            // it, and an edge of the box through one as striking it
                            // out, as the frame of a 2D graph would.
                            const int weight = l.text >= 0 || l.guide ? markclash : 1;
                            if (outlinegap(QPolygonF({l.line.p1(), l.line.p2()}), ink, reach) < reach &&
                                (n += weight) >= enough)
                                return n;
                        }
                    }
        }
        return n;
    }

    // Inside the picture and clear of the texts laid, whatever lines and
    // marks it covers.
    bool clearoftexts(const QPolygonF& ink) const {
        const QRectF box = ink.boundingRect();
        if (!frame_.contains(box)) return false;
        const QRectF spaced = box.adjusted(-textgap, -textgap, textgap, textgap);
        for (std::size_t t = 0; t < laid_.size(); ++t)
            if (laidboxes_[t].intersects(spaced) && outlinegap(laid_[t], ink, textgap) < textgap) return false;
        return true;
    }

    // A leader line from p to q crosses no text laid.
    bool leaderclear(QPointF p, QPointF q) const {
        const QPolygonF seg({p, q});
        // Widened: the box of an upright or level line has no width, and
        // such a box meets nothing.
        const QRectF box = seg.boundingRect().adjusted(-1, -1, 1, 1);
        for (const QPolygonF& t : laid_)
            if (t.boundingRect().intersects(box) && outlinegap(t, seg, 1) < 1) return false;
        return true;
    }

    // A number's place: where it stands, or clear of what it clashes with a
    // little off it (at most twice its height: an edge of the box seen in
    // front of a row of numbers crosses them by about that much), so that
    // it still reads as its tick's; false when there is none. It keeps half
    // its height from other texts: two numbers of a short axis stepped
    // beside each other a couple of pixels apart read as one ("0" and "0.2"
    // as "00.2"). A number lying on a plane seen at a low angle (the floor
    // of a box, its numbers along the depth) is squashed across its line:
    // it keeps from the others what its squashed height lacks of its
    // height seen square, so that numbers stacked in depth stand a height
    // apart, as on a plane seen square, rather than a few pixels.
    static double numberspace(const Tlaidtext& t) { return std::max({textgap, t.height / 2, t.squareheight - t.height}); }
    bool placevalue(const Tlaidtext& t, QPointF& shift) const {
        const double space = numberspace(t);
        return rings(std::max(1.0, t.height / 4), 2 * t.height, 0, 0, [&](QPointF s) {
            shift = s;
            return clear(shifted(t.ink, s), 0.5, space);
        });
    }

    // A name's place: the nearest shift of its ink, ring by ring around
    // where it stands, that is clear; when it must stand off its anchor, a
    // leader line that crosses no text must reach it. Where no place is
    // clear, the one with the fewest clashes, if they are fewer than
    // `useless`. Returns the shift, sets `lead` when a leader is needed and
    // `clashes` to what it clashes with (`useless`, or a text's worth, where
    // no place would do). A name that will be left out where its place is
    // over a text or a mark gives up on each place at the first such clash,
    // so that a crowd of names without room costs a few box tests a place.
    QPointF placename(const Tlaidtext& t, QPointF anchor, int ownanchor, bool& lead, int& clashes,
                      int useless = INT_MAX) const {
        // Near its place a name is tried on rings a pixel or two apart,
        // out to where it would need a leader line, so that one an edge
        // barely touches steps off it only as far as it must and stays by
        // its place; beyond, up to forty rings reach the farthest corner,
        // so that a name in a crowd costs a bounded number of tries.
        const double far = std::max(frame_.width(), frame_.height());
        const double leadfrom = std::max(4.0, 0.6 * t.height);
        const double fine = std::max(1.0, t.height / 8), near = std::min(t.height / 2 + leadfrom, far);
        const double step = std::max({2.0, t.height / 2, far / 40});
        QPointF best;
        int bestfaults = useless;
        bool bestlead = false;
        auto consider = [&](QPointF shift) {
            const QPolygonF ink = shifted(t.ink, shift);
            // A pixel more than the gap from other texts: the ink of a name
            // laid on a slanted plane is a parallelogram, and grown by half
            // the gap its sharp corners reach further than that along the
            // edges, so that two names the bare gap apart there would
            // still read as touching.
            const int f = faults(ink, textgap, bestfaults, ownanchor, true, textgap + 1);
            if (f >= bestfaults) return false;
            bool inside = false;
            const QPointF end = nearestonborder(ink, anchor, inside);
            const bool needs = !inside && QLineF(anchor, end).length() > leadfrom;
            if (needs && !leaderclear(anchor, end)) return false;
            best = shift, bestfaults = f, bestlead = needs;
            return f == 0;
        };
        rings(fine, near, step, far, consider);
        lead = bestlead;
        const bool none = bestfaults == useless;
        clashes = none ? std::min(useless, textclash) : bestfaults;
        return none ? QPointF() : best;
    }

private:
    // Calls `tryshift` with no shift, then with shifts ring by ring around
    // it: `fine` pixels apart up to `finereach`, then `coarse` pixels apart
    // up to `reach`, until it returns true; whether it did. A ring is tried
    // in sixteen directions, and a wide one in as many as keep its places
    // about a ring's spacing apart (up to 64): far from its place a name
    // led back by a line may have only a narrow wedge of directions that
    // its leader can pass through between the names laid at its place.
    template <class F>
    static bool rings(double fine, double finereach, double coarse, double reach, F&& tryshift) {
        if (tryshift(QPointF())) return true;
        auto ring = [&](double r) {
            const double around = 2 * std::numbers::pi * r / std::max(fine, coarse);
            const int directions = around > 16 ? std::min(64, 16 * static_cast<int>(std::ceil(around / 16))) : 16;
            for (int k = 0; k < directions; ++k) {
                const double a = 2 * std::numbers::pi * k / directions;
                if (tryshift(QPointF(r * std::cos(a), r * std::sin(a)))) return true;
            }
            return false;
        };
        double r = fine;
        for (; r <= finereach; r += fine)
            if (ring(r)) return true;
        for (r = std::max(coarse, r); coarse > 0 && r <= reach; r += coarse)
            if (ring(r)) return true;
        return false;
    }

    // The cells (a square grid of `cell` pixels over the picture) a box
    // meets, held to the grid.
    QRect cellsof(const QRectF& b) const {
        // A line that runs far off the picture (or to no finite place)
        // is filed in the border cells.
        auto at = [](double v, int n) {
            if (!(v >= 0)) return 0;
            return v / cell >= n - 1 ? n - 1 : static_cast<int>(v / cell);
        };
        return QRect(QPoint(at(b.left(), cols_), at(b.top(), rows_)), QPoint(at(b.right(), cols_), at(b.bottom(), rows_)));
    }
    // Files obstacle k (a line from 1, a text from -1 down) in the cells
    // its box meets.
    void file(const QRectF& b, int k) {
        const QRect c = cellsof(b);
        for (int y = c.top(); y <= c.bottom(); ++y)
            for (int x = c.left(); x <= c.right(); ++x) {
                // A line filed step by step meets a cell at several steps.
                std::vector<int>& in = cells_[static_cast<std::size_t>(y * cols_ + x)];
                if (in.empty() || in.back() != k) in.push_back(k);
            }
    }

public:
    // What a text laid over (or too near) another text, and a name over a
    // data mark or crossed by another name's leader line, count for among
    // the clashes of a place; any other line through it counts one.
    static constexpr int textclash = 1000, markclash = 100;

private:
    static constexpr int cell = 32;
    // Obstacles from this number up are anchors; from markid up to it,
    // data marks; from numberid up to markid, numbers' places.
    static constexpr int anchorid = 1 << 28;
    static constexpr int markid = 1 << 27;
    static constexpr int numberid = 1 << 26;
    // How near a name may come to another name's anchor.
    static constexpr double anchorroom = 3;
    QRectF frame_;
    const std::vector<Tdrawnline3d>* lines_;
    const std::vector<Tdrawnmark3d>* marks_;
    std::vector<QRectF> markboxes_;  // grown by the gap a name keeps
    std::vector<QPolygonF> laid_;
    std::vector<QRectF> laidboxes_;
    int cols_, rows_;
    std::vector<std::vector<int>> cells_;
    // Which obstacles the question under way has looked at already.
    mutable unsigned stamp_ = 0;
    std::vector<QPointF> anchors_;
    std::vector<QPolygonF> numbers_;  // numbers' places (keepoff)
    std::vector<QRectF> numberboxes_;
    std::vector<double> numberspaces_;
    mutable std::vector<unsigned> linestamps_, textstamps_, anchorstamps_, markstamps_, numberstamps_;
};

// Follows a render under way: told the thousandths of the work done at
// each step, it answers whether to go on.
using Trenderwatch = std::function<bool(int thousandths)>;

// Thrown out of laying the names when the render's watch says stop.
struct Tlaystopped {};

// Lays the texts on the picture (see the header): Fixed ones where they
// stand, Names at the nearest clear place with a leader line when they had
// to move off, drawn smaller where they do not all find one and left out
// only at the least size, then the note that counts those left out, then
// Values where they are clear or a little off it. Leader lines join the
// drawing's lines. A crowd of names takes a second and more to lay, tried
// at several sizes and orders: `goon` is asked before each name, in the
// thousandths from `from` to `to`, and throws Tlaystopped when it says
// stop, so that a picture given up (the view turned again) ends there.
void laytexts(std::vector<Tlaidtext>& texts, QSize size, Tdrawing3d& drawing, const std::vector<bool>& marklines,
              const QFontMetricsF& fm, double notesize, Tnote& note, const Trenderwatch& goon, int from, int to) {
    // A scene without texts (a surface, landmarks) files no line.
    if (texts.empty()) return;
    Tplacer placer(size, drawing.lines, drawing.marks, marklines);
    auto lay = [&](Tlaidtext& t, int leader) {
        const QPolygonF ink = shifted(t.ink, t.shift);
        placer.lay(ink);
        drawing.texts.push_back({t.prim->object, t.copy->text, ink, t.ink.boundingRect().center(), leader, t.size});
    };
    std::vector<Tlaidtext*> names;
    for (Tlaidtext& t : texts) {
        if (t.copy->place == Ttextplace3d::Fixed) lay(t, -1);
        if (t.copy->place == Ttextplace3d::Name) names.push_back(&t);
    }

    // Names in turn; a name that found no clear place is often hemmed in
    // by those laid before it (the names of short vectors round the
    // origin), so the names are laid again with the ones that clashed
    // first, a few times, and the order that clashed least is kept. With
    // `leaveout`, a name whose best place is over another text or a data
    // mark is not laid, and counts as one over a text.
    std::map<const Tlaidtext*, int> anchorof;
    for (Tlaidtext* t : names) anchorof[t] = placer.addanchor(t->sceneink.boundingRect().center());
    // Where the numbers would stand were no name laid, which the names keep
    // off where they can.
    if (!names.empty()) {
        Tplacer alone = placer;
        for (const Tlaidtext& t : texts) {
            QPointF shift;
            if (t.copy->place != Ttextplace3d::Value || !alone.placevalue(t, shift)) continue;
            alone.lay(shifted(t.ink, shift));
            placer.keepoff(shifted(t.ink, shift), Tplacer::numberspace(t));
        }
    }
    const Tplacer fixed = placer;
    std::size_t tried = 0;  // names placed over all layings
    const std::size_t lines = drawing.lines.size(), laid = drawing.texts.size();
    constexpr int textclash = Tplacer::textclash, hidesdata = Tplacer::markclash;
    // `enough`: a laying is of no use once its names clash this much (a
    // size tried only to see whether it places them all), and stops.
    auto laynames = [&](const std::vector<Tlaidtext*>& order, std::vector<Tlaidtext*>& clashed, bool leaveout,
                        int enough) {
        placer = fixed;
        drawing.lines.resize(lines);
        drawing.texts.resize(laid);
        drawing.namesleftout.clear();
        int total = 0;
        for (Tlaidtext* t : order) {
            if (total >= enough) break;
            // The layings a crowd may take (four orders at each of up to
            // four sizes) share the span, which the first few fill most of.
            ++tried;
            if (goon && !goon(to - static_cast<int>((to - from) * names.size() / (names.size() + tried / 4.0))))
                throw Tlaystopped{};
            const QPointF anchor = t->ink.boundingRect().center();
            bool lead = false;
            int clashes = 0;
            t->shift = placer.placename(*t, anchor, anchorof[t], lead, clashes, leaveout ? hidesdata : INT_MAX);
            t->drawn = !leaveout || clashes < hidesdata;
            if (clashes > 0) clashed.push_back(t), total += t->drawn ? clashes : textclash;
            if (!t->drawn) {
                drawing.namesleftout.push_back(t->prim->object);
                continue;
            }
            int leader = -1;
            if (lead) {
                bool inside = false;
                const QPointF end = nearestonborder(shifted(t->ink, t->shift), anchor, inside);
                leader = static_cast<int>(drawing.lines.size());
                drawing.lines.push_back({QLineF(anchor, end), leaderwidth, nullptr, static_cast<int>(drawing.texts.size())});
                placer.addline(static_cast<std::size_t>(leader));
            }
            lay(*t, leader);
        }
        return total;
    };
    // The names laid at one size in the order that clashed least, which
    // stays laid; how much they clashed. `tries` orders at most, and none
    // after the first where more than a quarter of the names clashed: an
    // order cannot give room to so many.
    auto laybest = [&](bool leaveout, int tries, int enough = INT_MAX) {
        std::vector<Tlaidtext*> order = names, best = names, clashed;
        int fewest = laynames(order, clashed, leaveout, enough);
        for (int again = 1; again < tries && !clashed.empty() && 4 * clashed.size() <= names.size(); ++again) {
            std::vector<Tlaidtext*> next = clashed;
            for (Tlaidtext* t : order)
                if (std::find(clashed.begin(), clashed.end(), t) == clashed.end()) next.push_back(t);
            order = next;
            clashed.clear();
            const int n = laynames(order, clashed, leaveout, enough);
            if (n < fewest) fewest = n, best = order;
        }
        if (best != order) {
            clashed.clear();
            laynames(best, clashed, leaveout, enough);
        }
        return fewest;
    };
    // As the 2D graphs do (graph/grrender.cpp), names that find no clear
    // place at the size the scene gives them are drawn smaller, all by one
    // factor, at the largest of a few steps down to the least size that
    // places them all, and never below it: a name the scene makes smaller
    // (far from the camera, or in a small view) is drawn at it. Where even
    // the least size leaves some over another text, over the data or across
    // a guide, those
    // are left out at it and counted in the note, unless the size the
    // scene gives them clashed no more and put no name over another text
    // nor over the data nor across a guide. Another line may still pass
    // behind a name that found no place clear of every line: the rim it is
    // set on keeps it readable.
    double largest = 0;
    for (const Tlaidtext* t : names) largest = std::max(largest, t->scenesize);
    auto sizeall = [&](double to) {
        const double f = largest > 0 ? to / largest : 1;
        for (Tlaidtext* t : names) t->resize(std::max(double(leastfontsize), f * t->scenesize));
    };
    // A size that puts a name over a text or the data is only tried until
    // it does: a smaller size will be.
    constexpr int orders = 4;
    sizeall(largest);
    const bool shrinks = largest > leastfontsize;
    const int asked = laybest(!shrinks, orders, shrinks ? hidesdata : INT_MAX);
    if (asked > 0 && shrinks) {
        sizeall(leastfontsize);
        const int least = laybest(true, orders);
        if (least == 0) {
            // Some size between places them all, or the least does.
            const double step = (largest - leastfontsize) / 3;
            bool placed = false;
            for (const double to : {largest - step, largest - 2 * step}) {
                sizeall(to);
                if ((placed = laybest(false, orders, 1) == 0)) break;
            }
            if (!placed) sizeall(leastfontsize), laybest(true, orders);
        } else if (asked < hidesdata && asked <= least) {
            sizeall(largest);
            laybest(false, orders);
        }
    }

    // The note that counts the names left out, in a corner of the picture
    // or else along its foot or top, clear of everything laid, before the
    // numbers, which make way for it.
    if (!drawing.namesleftout.empty()) {
        note.text = leftoutnote(static_cast<int>(drawing.namesleftout.size()));
        const QRectF glyphs = fm.tightBoundingRect(note.text);
        const double w = fm.horizontalAdvance(note.text), h = fm.height();
        const double W = size.width(), H = size.height();
        std::vector<QPointF> tops = {{W - w - 3, H - h - 2}, {W - w - 3, 2}, {3, H - h - 2}, {3, 2}};
        for (double x = W - w - 3 - h; x > 3; x -= h) tops.push_back({x, H - h - 2}), tops.push_back({x, 2});
        auto inkat = [&](QPointF top) { return glyphs.translated(top.x(), top.y() + fm.ascent()); };
        std::size_t k = 0;
        while (k < tops.size() && placer.faults(QPolygonF(inkat(tops[k])), textgap, 1, -1, true) > 0) ++k;
        // Where no place is clear of everything, one clear of the texts.
        if (k == tops.size())
            for (k = 0; k < tops.size() && !placer.clearoftexts(QPolygonF(inkat(tops[k])));) ++k;
        if (k < tops.size()) {
            note.at = QPointF(tops[k].x(), tops[k].y() + fm.ascent());
            note.ink = inkat(tops[k]);
            placer.lay(QPolygonF(note.ink));
            drawing.texts.push_back({nullptr, note.text, QPolygonF(note.ink), note.ink.center(), -1, notesize});
        }
    }

    for (Tlaidtext& t : texts) {
        if (t.copy->place != Ttextplace3d::Value) continue;
        if (placer.placevalue(t, t.shift)) {
            lay(t, -1);
        } else {
            t.drawn = false;
            drawing.leftout.push_back(t.prim->object);
        }
    }
}

// A collected scene: what painting its picture needs, and nothing of the
// scene itself (object pointers are only passed on to the drawing).
struct Trenderjob {
    Tprimlist prims;
    Tpointlist3d points;
    std::vector<Ttextcopy> texts;
    std::vector<Tmarkspan> marks;
    std::vector<bool> marklines;  // per mark: drawn as a line alone
    Tcolor3d background = 0xFFFFFFFFu;
    QSize size;
    QFont font;
};

// A text's glyphs in `font`, from the start of its baseline, as every
// picture of the process draws and places them. The outline the font gives
// depends on more than the font and the text: the glyph source is shared by
// all sizes of a typeface on a thread, and a text drawn at part of a pixel
// (the note that counts names left out, any label of the interface) leaves
// that offset on it, which moves the outlines taken after it by a 64th of a
// unit here and there. A picture painted on the worker and one drawn at once
// on the interface thread would then place the same name a few ten
// thousandths of a pixel apart, and their rims would differ. So each
// outline is taken once and kept, and every canvas on every thread lays and
// draws that one. The store keeps the texts of a few busy scenes; when it
// is full it starts anew.
QPainterPath textoutline(const QFont& font, const QString& text) {
    static std::mutex lock;
    static std::unordered_map<QString, QPainterPath> kept;
    constexpr std::size_t most = 2048;
    const QString key = font.key() + QChar(0) + text;
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto k = kept.find(key); k != kept.end()) return k->second;
    if (kept.size() >= most) kept.clear();
    QPainterPath path;
    path.addText(0, 0, font, text);
    return kept.emplace(key, path).first->second;
}

// Paints a collected scene and records what it drew; false when `goon`
// said stop on the way (the picture and the drawing are then unfinished).
// Without `names`, the scene's names are neither laid nor drawn: the
// stand-in a view shows at once while the picture with its names is
// painted on its worker.
bool drawprims(QPainter& canvas, const Trenderjob& job, Tdrawing3d& drawing, const Trenderwatch& goon,
               bool names = true) {
    const Tprimlist& prims = job.prims;
    const Tpointlist3d& points = job.points;
    const Tcolor3d background = job.background;
    const std::vector<bool>& marklines = job.marklines;
    // The outlines, the order and the texts take about a third of the
    // work, the painting the rest.
    auto stopped = [&goon](int thousandths) { return goon && !goon(thousandths); };
    // The outline of every data mark, which names keep clear of.
    {
        std::vector<QPointF> corners;
        drawing.marks.reserve(job.marks.size());
        for (std::size_t i = 0; i < job.marks.size(); ++i) {
            if ((i & 4095) == 0 && stopped(static_cast<int>(100.0 * static_cast<double>(i) /
                                                            static_cast<double>(job.marks.size()))))
                return false;
            const Tmarkspan& m = job.marks[i];
            drawing.marks.push_back({markoutline(prims, points, m.first, m.end, corners), m.object});
        }
    }
    // Texts (names, tick labels, titles) are painted after the solids, so
    // that no point of a dense cloud hides a name; among themselves, and
    // among the solids, the farthest first, in the order collected where
    // depths tie. The order is sorted as small keys: the primitives
    // themselves are large, and a mesh has millions of them.
    struct Tkey {
        bool text;
        double depth;
        std::uint32_t index;
    };
    if (stopped(100)) return false;
    std::vector<Tkey> order(prims.size());
    for (std::size_t i = 0; i < prims.size(); ++i)
        order[i] = {prims[i].kind == Tprimkind::Text, prims[i].depth, static_cast<std::uint32_t>(i)};
    std::sort(order.begin(), order.end(), [](const Tkey& a, const Tkey& b) {
        if (a.text != b.text) return b.text;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.index < b.index;
    });

    // Every line as drawn, then every text laid out on the picture.
    for (const Tkey& key : order) {
        const Tprim& p = prims[key.index];
        if (p.kind == Tprimkind::Line) drawing.lines.push_back({QLineF(points[p.first], points[p.first + 1]), p.a, p.object, -1, p.guide});
    }
    if (stopped(150)) return false;
    QFont font = job.font;
    font.setPixelSize(90);
    const QFontMetricsF fm(font);
    std::vector<Tlaidtext> texts;
    for (const Tkey& key : order) {
        const Tprim& p = prims[key.index];
        if (p.kind != Tprimkind::Text) continue;
        const Ttextcopy& o = job.texts[static_cast<std::size_t>(p.text)];
        if (!names && o.place == Ttextplace3d::Name) continue;
        // Laid out in a box 100 units high, so that the font never falls
        // below a pixel before the box is mapped to the screen.
        const double w = 100 * o.width / o.height;
        QPolygonF quad;
        for (int i = 0; i < 4; ++i) quad << points[p.first + i];
        Tlaidtext t;
        t.prim = &p;
        t.copy = &o;
        const QRectF box(0, 0, w, 100);
        const QPolygonF from{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
        if (!QTransform::quadToQuad(from, quad, t.map)) continue;
        const double left = o.align == Ttextalign3d::Center ? (w - fm.horizontalAdvance(o.text)) / 2 : 0;
        t.path = textoutline(font, o.text).translated(left, (100 - fm.height()) / 2 + fm.ascent());
        const QRectF glyphs = t.path.boundingRect();
        if (glyphs.isEmpty()) continue;
        t.sceneink = t.map.map(QPolygonF({glyphs.topLeft(), glyphs.topRight(), glyphs.bottomRight(), glyphs.bottomLeft()}));
        // A text the projection sends to no finite place (a scale past the
        // doubles, a place on the camera's plane) has nowhere to be drawn,
        // as a point there has not; laying it would search the rings round
        // an unbounded box. A projective map clips what lies behind the
        // eye, so its ink need not even keep four corners.
        const QRectF reach = t.sceneink.boundingRect();
        const bool finite = t.sceneink.size() == 4 &&
                            std::all_of(t.sceneink.begin(), t.sceneink.end(),
                                        [](QPointF c) { return std::isfinite(c.x()) && std::isfinite(c.y()); });
        if (!finite || !std::isfinite(reach.width()) || !std::isfinite(reach.height())) continue;
        t.sceneheight = (QLineF(t.sceneink[0], t.sceneink[3]).length() + QLineF(t.sceneink[1], t.sceneink[2]).length()) / 2;
        // The font's 90 units in the box's 100, as its ink's height is to
        // the glyphs'.
        t.scenesize = font.pixelSize() * t.sceneheight / glyphs.height();
        const double along = (QLineF(t.sceneink[0], t.sceneink[1]).length() + QLineF(t.sceneink[3], t.sceneink[2]).length()) / 2;
        t.squareheight = std::max(t.sceneheight, along * glyphs.height() / glyphs.width());
        t.resize(t.scenesize);
        texts.push_back(std::move(t));
    }
    const std::size_t firstleader = drawing.lines.size();
    if (stopped(250)) return false;
    // The note that counts the names left out is set in the view's font,
    // as a graph's note in the graph's.
    const QFontMetricsF notemetrics(job.font, canvas.device());
    const double notesize = job.font.pixelSize() > 0 ? job.font.pixelSize()
                                                     : job.font.pointSizeF() * canvas.device()->logicalDpiY() / 72;
    Tnote note;
    try {
        laytexts(texts, drawing.size, drawing, marklines, notemetrics, notesize, note, goon, 250, 330);
    } catch (const Tlaystopped&) {
        return false;
    }
    if (stopped(330)) return false;

    canvas.setPen(Qt::NoPen);
    bool smooth = false;
    canvas.setRenderHint(QPainter::Antialiasing, false);
    std::size_t painted = 0;
    for (const Tkey& key : order) {
        const Tprim& p = prims[key.index];
        if (p.kind == Tprimkind::Text) break;
        if ((++painted & 1023) == 0 &&
            stopped(330 + static_cast<int>(670.0 * static_cast<double>(painted) / static_cast<double>(prims.size()))))
            return false;
        if (p.smooth != smooth) {
            smooth = p.smooth;
            canvas.setRenderHint(QPainter::Antialiasing, smooth);
        }
        const QColor colour = QColor::fromRgba(p.colour);
        switch (p.kind) {
            case Tprimkind::Polygon:
                canvas.setBrush(colour);
                canvas.drawConvexPolygon(points.data() + p.first, p.count);
                break;
            case Tprimkind::Line: {
                QPen pen(colour, p.a);
                pen.setCapStyle(Qt::FlatCap);
                canvas.setPen(pen);
                canvas.drawLine(points[p.first], points[p.first + 1]);
                canvas.setPen(Qt::NoPen);
                break;
            }
            case Tprimkind::Disc: {
                canvas.save();
                canvas.translate(points[p.first]);
                canvas.rotate(p.angle);
                const double r = std::max(p.a, p.b);
                if (p.rim != p.colour) {
                    QRadialGradient g(QPointF(p.hx * p.a, p.hy * p.b), 1.45 * r);
                    g.setColorAt(0, colour);
                    g.setColorAt(1, QColor::fromRgba(p.rim));
                    canvas.setBrush(g);
                } else {
                    canvas.setBrush(colour);
                }
                canvas.drawEllipse(QRectF(-p.a, -p.b, 2 * p.a, 2 * p.b));
                canvas.restore();
                break;
            }
            case Tprimkind::Text:
                break;
        }
    }

    // Leader lines over the solids, under the texts they lead to, in their
    // texts' colour.
    canvas.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = firstleader; i < drawing.lines.size(); ++i) {
        const Tdrawnline3d& l = drawing.lines[i];
        const Tobject3d* owner = drawing.texts[static_cast<std::size_t>(l.text)].object;
        Tcolor3d colour = 0xFF000000u;
        for (const Tlaidtext& t : texts)
            if (t.prim->object == owner) colour = t.prim->colour;
        canvas.setPen(QPen(QColor::fromRgba(colour), l.width));
        canvas.drawLine(l.line);
    }
    canvas.setPen(Qt::NoPen);

    // Set on a rim of the background's colour, so that a name over points
    // or lines of its own colour stays readable. Every rim goes down before
    // any glyph, so that one text's rim never wipes the edge of a
    // neighbour standing close to it.
    QPen rim(QColor::fromRgba(background), rimwidth);
    rim.setJoinStyle(Qt::RoundJoin);
    for (const bool glyphs : {false, true})
        for (const Tlaidtext& t : texts) {
            if (!t.drawn) continue;
            canvas.save();
            canvas.setTransform(t.map * t.sized * QTransform::fromTranslate(t.shift.x(), t.shift.y()), true);
            if (glyphs)
                canvas.fillPath(t.path, QColor::fromRgba(t.prim->colour));
            else
                canvas.strokePath(t.path, rim);
            canvas.restore();
        }
    if (!note.ink.isEmpty()) {
        canvas.setFont(job.font);
        canvas.setPen(QColor::fromRgba(leftoutnotecolour));
        canvas.drawText(note.at, note.text);
    }
    return true;
}

// Paints a collected scene into a picture of its size at `ratio` pixels a
// unit, as the view's worker does, recording what it drew; false when
// `goon` said stop on the way.
bool paintjob(const Trenderjob& job, double ratio, QImage& picture, Tdrawing3d& drawing, const Trenderwatch& goon) {
    picture = QImage((QSizeF(job.size) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    drawing = Tdrawing3d{};
    drawing.size = job.size;
    QPainter canvas(&picture);
    canvas.setFont(job.font);
    canvas.fillRect(QRect(QPoint(0, 0), job.size), QColor::fromRgba(job.background));
    return drawprims(canvas, job, drawing, goon);
}

// A view may repaint while a computation on this thread lets the event
// loop run, and a scene built on the pool is painted under its build's
// Stop check; render lists are no part of either, so their memory is taken
// without that check (which would touch every page first and could throw
// out of a paint).
struct Tnotouchcheck {
    BigTouchCheck saved = setbigtouchcheck(nullptr);
    ~Tnotouchcheck() { setbigtouchcheck(saved); }
};

}  // namespace

bool Tsight3d::operator==(const Tsight3d& o) const {
    auto same = [](Tvec3 a, Tvec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return same(cameraposition, o.cameraposition) && same(cameratarget, o.cameratarget) &&
           angleofview == o.angleofview && same(lightangles, o.lightangles) && background == o.background &&
           size == o.size && ratio == o.ratio && font == o.font;
}

TViewport3D::TViewport3D(QWidget* parent) : QWidget(parent), later_(std::make_unique<Tlater>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 50);
}


// ---- Scenes ----------------------------------------------------------------

namespace {

void releaseblock(void* memory, std::size_t bytes) {
    if (bytes >= blockfrombig)
        bigrelease(memory, bytes);
    else
        ::operator delete(memory);
}

}  // namespace

Tscene3d::Tscene3d(Tscene3d&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      filling_(std::exchange(other.filling_, 0)),
      wanted_(std::exchange(other.wanted_, 0)),
      objects_(std::move(other.objects_)) {
    other.blocks_.clear();
    other.objects_.clear();
}

Tscene3d& Tscene3d::operator=(Tscene3d&& other) noexcept {
    if (this != &other) {
        release();
        blocks_ = std::move(other.blocks_);
        filling_ = std::exchange(other.filling_, 0);
        wanted_ = std::exchange(other.wanted_, 0);
        objects_ = std::move(other.objects_);
        other.blocks_.clear();
        other.objects_.clear();
    }
    return *this;
}

Tscene3d::~Tscene3d() { release(); }

void Tscene3d::release() noexcept {
    objects_.clear();
    for (const Tblock& b : blocks_) releaseblock(b.memory, b.bytes);
    blocks_.clear();
    filling_ = 0;
    wanted_ = 0;
}

void Tscene3d::addblock(std::size_t capacity) {
    Tblock b;
    b.capacity = capacity;
    b.bytes = capacity * sizeof(Tobject3d);
    // A large block is faulted in on all cores: the scene is built in it
    // at once, and its first touch page by page would cost more than the
    // building.
    b.memory = b.bytes >= blockfrombig ? bigallocatetouched(b.bytes) : ::operator new(b.bytes);
    blocks_.push_back(b);
}

void Tscene3d::trim() {
    std::size_t total = room();
    while (!blocks_.empty() && blocks_.back().used == 0 && total - blocks_.back().capacity >= wanted_) {
        total -= blocks_.back().capacity;
        releaseblock(blocks_.back().memory, blocks_.back().bytes);
        blocks_.pop_back();
    }
    filling_ = std::min(filling_, blocks_.size());
}

std::size_t Tscene3d::room() const {
    std::size_t n = 0;
    for (const Tblock& b : blocks_) n += b.capacity;
    return n;
}

void Tscene3d::reserve(std::size_t more) {
    std::size_t room = 0;
    for (std::size_t i = filling_; i < blocks_.size(); ++i) room += blocks_[i].capacity - blocks_[i].used;
    if (room < more) addblock(more - room);
    wanted_ = objects_.size() + more;
    objects_.reserve(objects_.size() + more);
}

Tobject3d* Tscene3d::add(Tshape3d shape, Tmaterial3dP material, int tag, Tobject3d* parent) {
    while (filling_ < blocks_.size() && blocks_[filling_].used == blocks_[filling_].capacity) ++filling_;
    if (filling_ == blocks_.size()) addblock(std::max<std::size_t>(64, objects_.size() / 2));
    Tblock& b = blocks_[filling_];
    auto* o = new (static_cast<Tobject3d*>(b.memory) + b.used) Tobject3d;
    ++b.used;
    objects_.emplace_back(o);
    o->shape = shape;
    o->material = std::move(material);
    o->tag = tag;
    o->parent = parent;
    return o;
}

void Tscene3d::clear() {
    objects_.clear();
    for (Tblock& b : blocks_) b.used = 0;
    filling_ = 0;
    wanted_ = 0;
}

std::vector<Tobject3d*> Tscene3d::bytag(int tag) const {
    std::vector<Tobject3d*> out;
    for (const auto& o : objects_)
        if (o->tag == tag) out.push_back(o.get());
    return out;
}

void Tscene3d::placebetween(Tobject3d& o, Tvec3 from, Tvec3 to) {
    const Tvec3 d = to - from;
    o.position = 0.5 * (from + to);
    o.size.y = length(d);
    o.angles = anglesalong(d);
}

Tobject3d* Tscene3d::addstick(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag, Tobject3d* parent) {
    Tobject3d* o = add(Tshape3d::Cylinder, std::move(material), tag, parent);
    o->size = {width, 1, width};
    placebetween(*o, from, to);
    return o;
}

Tobject3d* Tscene3d::addcone(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag, Tobject3d* parent) {
    // The cone's apex is at its local -Y end, so it is placed pointing back
    // along the segment's reverse.
    Tobject3d* o = add(Tshape3d::Cone, std::move(material), tag, parent);
    o->size = {width, 1, width};
    placebetween(*o, to, from);
    return o;
}

// ---- The view's scene ----------------------------------------------------------

Tobject3d* TViewport3D::add(Tshape3d shape, Tmaterial3dP material, int tag, Tobject3d* parent) {
    ++generation_;
    return scene_.add(shape, std::move(material), tag, parent);
}

void TViewport3D::clear() {
    scene_.clear();
    ++generation_;
}

void TViewport3D::reserve(std::size_t more) { scene_.reserve(more); }

Tobject3d* TViewport3D::addstick(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag,
                                 Tobject3d* parent) {
    ++generation_;
    return scene_.addstick(from, to, width, std::move(material), tag, parent);
}

Tobject3d* TViewport3D::addcone(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag,
                                Tobject3d* parent) {
    ++generation_;
    return scene_.addcone(from, to, width, std::move(material), tag, parent);
}

Tscene3d TViewport3D::release() {
    ++generation_;
    return std::move(scene_);
}

void TViewport3D::invalidate() {
    ++generation_;
    update();
}

QImage TViewport3D::snapshot() const { return snapshot(size()); }

QImage TViewport3D::snapshot(QSize s) const {
    QImage img(s.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    render(p, img.size());
    return img;
}

Tsight3d TViewport3D::sightat(QSize size, double ratio, const QFont& font) const {
    return {cameraposition, cameratarget, angleofview, lightangles, background, size, ratio, font};
}

Tsight3d TViewport3D::sight() const { return sightat(size(), devicePixelRatioF(), font()); }

bool TViewport3D::project(Tvec3 point, QSize size, QPointF& pixel) const {
    Tview v;
    if (!makeview(sightat(size, 1, font()), size, v)) return false;
    const Tvec3 q = apply(v.world, point);
    if (q.z < v.nearz) return false;
    pixel = v.screen(q);
    return true;
}

namespace {

// Whether a canvas is a raster drawn pixel for pixel. Faces smaller than a
// pixel are many in a dense mesh; on such a canvas those that colour no
// pixel are left out before they are sorted and painted. Printers, vector
// files and canvases scaled (a screen of more device pixels than units
// fills by rules of its own) or moved by part of a pixel draw every face.
bool pixelgridof(const QPainter& canvas) {
    const QTransform place = canvas.combinedTransform() * canvas.deviceTransform();
    const bool whole = place.type() <= QTransform::TxTranslate && place.dx() == std::round(place.dx()) &&
                       place.dy() == std::round(place.dy());
    const bool raster = canvas.device() && canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Raster;
    return raster && whole;
}

// Projects the objects as seen from `vp` into a render job of its canvas;
// false when the camera sees nothing (it stands on its target).
bool collectscene(const Tobject3dlist& objects, const Tsight3d& vp, bool pixelgrid, Trenderjob& job) {
    const QSize size = vp.size;
    // A job may hold the lists of an earlier render: a camera that sees
    // nothing leaves them empty, never painting the earlier scene.
    job.prims.clear();
    job.points.clear();
    job.marks.clear();
    job.marklines.clear();
    job.texts.clear();
    job.background = vp.background;
    job.size = size;
    job.font = vp.font;
    Tview view;
    if (!makeview(vp, size, view)) return false;
    const Tvec3 travel = applylinear(rotation(vp.lightangles), Tvec3{0, 0, 1});
    const Tvec3 light = normalized(applylinear(view.world, travel));
    Tcollector out(view, size, light, pixelgrid);
    // Lists of an earlier render, with their memory.
    if (job.prims.capacity() > out.prims.capacity()) out.prims = std::move(job.prims), out.prims.clear();
    if (job.points.capacity() > out.points.capacity()) out.points = std::move(job.points), out.points.clear();
    // A height field of a long selection has millions of triangles: room
    // for all of them (and for the other objects) at once, where growing by
    // doubles copied every one several times.
    std::size_t triangles = 0;
    for (const auto& o : objects)
        if (o->shape == Tshape3d::Mesh && o->mesh) triangles += o->mesh->indices.size() / 3;
    if (triangles > 0) {
        out.prims.reserve(triangles + 2 * objects.size() + 4096);
        out.points.reserve(3 * triangles + 8 * objects.size() + 16384);
    } else {
        // Most objects of a large scene (points, sticks) are a primitive of
        // a point or two each.
        out.prims.reserve(objects.size() + 4096);
        out.points.reserve(2 * objects.size() + 16384);
    }

    // Frames of the objects that others hang on (parents come first).
    std::unordered_set<const Tobject3d*> parents;
    for (const auto& o : objects)
        if (o->parent) parents.insert(o->parent);
    struct Tframe {
        Tmat m;
        bool shown;
    };
    std::unordered_map<const Tobject3d*, Tframe> frames;
    static const Tmaterial3d defaultmaterial;
    for (const auto& up : objects) {
        const Tobject3d& o = *up;
        Tmat parentframe = view.world;
        bool shown = o.visible;
        if (o.parent) {
            const auto f = frames.find(o.parent);
            if (f == frames.end()) continue;  // a parent added after its child is not drawn
            parentframe = f->second.m;
            shown = shown && f->second.shown;
        }
        const Tmat frame = mul(parentframe, mul(translation(o.position), mul(rotation(o.angles), scaling(o.scale))));
        if (!parents.empty() && parents.count(&o)) frames[&o] = {frame, shown};
        if (!shown) continue;
        const Tmat m = mul(frame, scaling(o.size));
        const Tmaterial3d& material = o.material ? *o.material : defaultmaterial;
        const std::size_t drawnbefore = out.prims.size();
        switch (o.shape) {
            case Tshape3d::Sphere:
                out.sphere(m, material);
                break;
            case Tshape3d::Cube:
                out.solid(cube(), m, material);
                break;
            case Tshape3d::Cylinder:
                if (!out.thinline(o, m, material)) out.solid(cylinder(), m, material);
                break;
            case Tshape3d::Cone:
                if (!out.thinline(o, m, material)) out.solid(cone(), m, material);
                break;
            case Tshape3d::Text:
                out.text(o, m);
                break;
            case Tshape3d::Mesh:
                if (o.mesh) out.mesh(o, m, material);
                break;
            case Tshape3d::Grid:
                out.grid(o, m);
                break;
            case Tshape3d::Group:
                break;
        }
        if (o.mark && out.prims.size() > drawnbefore) {
            job.marks.push_back({drawnbefore, out.prims.size(), &o});
            job.marklines.push_back(out.prims.size() == drawnbefore + 1 && out.prims[drawnbefore].kind == Tprimkind::Line);
        }
    }
    job.prims = std::move(out.prims);
    job.points = std::move(out.points);
    job.texts = std::move(out.texts);
    return true;
}

// Where a view paints the picture of a scene: at once; on its worker, the
// last picture staying on view meanwhile (a scene of many objects, whose
// projecting alone takes a while); or on its worker with the scene drawn
// at once without its names meanwhile (a scene whose names take long to
// lay, while the rest of it is quickly drawn).
enum class Tpaintway { AtOnce, Worker, Names };

Tpaintway paintway(const Tobject3dlist& objects) {
    if (objects.size() >= TViewport3D::backgroundfrom) return Tpaintway::Worker;
    // Each name is tried at many places, each place against the objects
    // drawn near it, and a crowd of names at several sizes and orders: the
    // work grows with the names times the objects in view.
    auto shown = [](const Tobject3d* o) {
        for (; o; o = o->parent)
            if (!o->visible) return false;
        return true;
    };
    double names = 0, drawn = 0;
    for (const auto& o : objects) {
        if (!shown(o.get())) continue;
        ++drawn;
        names += o->shape == Tshape3d::Text && o->place == Ttextplace3d::Name && !o->text.isEmpty();
    }
    return names * drawn >= TViewport3D::nameworkfrom ? Tpaintway::Names : Tpaintway::AtOnce;
}

}  // namespace

void TViewport3D::render(QPainter& canvas, QSize size) const { drawscene(canvas, size, true); }

void TViewport3D::drawscene(QPainter& canvas, QSize size, bool names) const {
    const Tnotouchcheck nocheck;
    drawing_ = Tdrawing3d{};
    drawing_.size = size;
    canvas.fillRect(QRect(QPoint(0, 0), size), QColor::fromRgba(background));
    Trenderjob job;
    if (!collectscene(objects(), sightat(size, 1, canvas.font()), pixelgridof(canvas), job)) return;
    drawprims(canvas, job, drawing_, {}, names);
}

Tpicture3d TViewport3D::paintahead(const Tscene3d& scene, const Tsight3d& sight,
                                   const std::function<bool(int thousandths)>& goon) {
    Tpicture3d out;
    if (paintway(scene.objects()) == Tpaintway::AtOnce) return out;
    const Tnotouchcheck nocheck;
    Trenderjob job;
    // As startpicture collects it for the worker: an unscaled picture is a
    // raster drawn pixel for pixel.
    collectscene(scene.objects(), sight, sight.ratio == 1, job);
    if (!paintjob(job, sight.ratio, out.image, out.drawing, goon)) return {};
    out.sight = sight;
    return out;
}

// ---- Pictures painted on a worker thread -------------------------------------

// Which scene, seen on which canvas, a picture shows.
struct TViewport3D::Tpicturekey {
    std::uint64_t generation = 0;
    QSize size;
    double ratio = 1;
    bool operator==(const Tpicturekey&) const = default;
};

// One worker a view paints its pictures on, started at the first scene of
// many objects. It takes only the newest job: paints that come quicker than
// pictures (a camera dragged) replace the job waiting, and ask the one under
// way to stop, so that threads and lists never pile up.
struct TViewport3D::Tlater {
    // The interface thread's: the last picture finished and the scene it
    // shows, and the one handed to the worker.
    QImage picture;
    Tpicturekey shown;
    bool ready = false;
    Tpicturekey underway;
    bool running = false;

    // Shared with the worker, under `lock`.
    std::mutex lock;
    std::condition_variable wake;  // a job is waiting, or the view goes
    std::condition_variable idle;  // the worker has nothing in hand
    std::shared_ptr<Trenderjob> next;
    Tpicturekey nextkey;
    std::shared_ptr<std::atomic<bool>> stop;  // of the newest job
    std::atomic<int> share{0};                // thousandths of the job in hand done
    bool busy = false;
    bool quit = false;
    // The lists of the last picture finished, kept with their memory for
    // the next: faulting in tens of megabytes afresh at every paint would
    // cost as much as the projecting.
    std::shared_ptr<Trenderjob> spare;
    std::thread worker;

    // Asks the picture handed over last to stop (its scene is gone or
    // changed).
    void cancel() {
        if (stop) stop->store(true);
        running = false;
    }

    void run(TViewport3D* view) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return quit || next; });
            if (quit) return;
            std::shared_ptr<Trenderjob> job = std::move(next);
            const Tpicturekey key = nextkey;
            const std::shared_ptr<std::atomic<bool>> stopped = stop;
            busy = true;
            share = 0;
            hold.unlock();
            QImage picture;
            auto drawing = std::make_shared<Tdrawing3d>();
            const bool finished = paintjob(*job, key.ratio, picture, *drawing,
                                           [this, &stopped](int thousandths) {
                                               share.store(thousandths, std::memory_order_relaxed);
                                               return !stopped->load(std::memory_order_relaxed);
                                           });
            if (finished && !stopped->load())
                QMetaObject::invokeMethod(
                    view, [view, picture, drawing, key] { view->picturedone(picture, drawing, key); },
                    Qt::QueuedConnection);
            hold.lock();
            // A job given up is dropped, here rather than on the interface
            // thread: the view that gave it up may show a small scene now,
            // which has no use for its memory.
            std::shared_ptr<Trenderjob> dropped;
            if (stopped->load())
                dropped = std::move(job);
            else
                spare = std::move(job);
            if (dropped) {
                hold.unlock();
                dropped.reset();
                hold.lock();
            }
            busy = false;
            if (!next) idle.notify_all();
        }
    }
};

TViewport3D::~TViewport3D() {
    // The worker posts its pictures to this view: it must have ended before
    // the view goes.
    Tlater& l = *later_;
    l.cancel();
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        l.quit = true;
    }
    l.wake.notify_all();
    if (l.worker.joinable()) l.worker.join();
}

void TViewport3D::adopt(Tscene3d&& scene) {
    Tscene3d earlier = std::move(scene_);
    scene_ = std::move(scene);
    ++generation_;
    // A picture under way shows the earlier scene: it is given up (its
    // worker reads no object, so the objects may go while it unwinds). The
    // last one finished is of another plot, not an earlier view of this
    // one, and is not shown while the new one is painted.
    Tlater& l = *later_;
    l.cancel();
    l.picture = QImage();
    l.ready = false;
    if (!earlier.empty()) releaseinbackground(std::make_shared<Tscene3d>(std::move(earlier)));
    update();
}

void TViewport3D::adopt(Tscene3d&& scene, Tpicture3d&& picture) {
    adopt(std::move(scene));
    // A picture of another sight than the view's now is no picture of the
    // scene as it is seen: the first paint hands the scene to the worker.
    if (picture.image.isNull() || paintway(objects()) == Tpaintway::AtOnce || !(picture.sight == sight())) return;
    Tlater& l = *later_;
    l.picture = std::move(picture.image);
    l.shown = {generation_, size(), devicePixelRatioF()};
    l.ready = true;
    // The record of the earlier scene holds an outline for each of its
    // marks, hundreds of thousands of them: it goes on the pool.
    releaseinbackground(std::make_shared<Tdrawing3d>(std::exchange(drawing_, std::move(picture.drawing))));
}

void TViewport3D::finishpicture() {
    Tlater& l = *later_;
    {
        std::unique_lock<std::mutex> hold(l.lock);
        l.idle.wait(hold, [&l] { return !l.busy && !l.next; });
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QImage TViewport3D::picture() {
    if (paintway(objects()) == Tpaintway::AtOnce) return snapshot();
    return waitpicture(1);
}

QImage TViewport3D::waitpicture(double ratio) {
    Tlater& l = *later_;
    struct Twaiting {
        bool& flag;
        ~Twaiting() { flag = false; }
    } waiting{waiting_};
    waiting_ = true;
    for (;;) {
        // A picture the worker finished meanwhile is taken in.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        const Tpicturekey key{generation_, size(), ratio};
        if (l.ready && l.shown == key) return l.picture;
        if (!l.running || !(l.underway == key)) startpicture(key, font());
        // Reported from the first step on, so that the progress window,
        // when one listens, shows with the first report it may.
        reportprogress(l.share.load(std::memory_order_relaxed) / 1000.0);
        std::unique_lock<std::mutex> hold(l.lock);
        l.idle.wait_for(hold, std::chrono::milliseconds(20), [&l] { return !l.busy && !l.next; });
    }
}

QPixmap TViewport3D::grabnow(QWidget* widget) {
    if (!widget) return {};
    QList<TViewport3D*> views = widget->findChildren<TViewport3D*>();
    if (auto* self = qobject_cast<TViewport3D*>(widget)) views.append(self);
    // The pictures of views of many objects are painted on their workers
    // first; the grab then shows them as they are on view.
    for (TViewport3D* v : views)
        if (v->isVisible() && paintway(v->objects()) != Tpaintway::AtOnce) v->waitpicture(v->devicePixelRatioF());
    for (TViewport3D* v : views) v->drawnow_ = true;
    struct Tback {
        QList<TViewport3D*>& views;
        ~Tback() {
            for (TViewport3D* v : views) v->drawnow_ = false;
        }
    } back{views};
    return widget->grab();
}

void TViewport3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    scene_.trim();
    Tlater& l = *later_;
    const Tpicturekey key{generation_, size(), devicePixelRatioF()};
    const Tpaintway way = paintway(objects());
    if (drawnow_) {
        if (way != Tpaintway::AtOnce && l.ready && l.shown == key)
            p.drawImage(QPoint(0, 0), l.picture);
        else
            render(p, size());
        return;
    }
    if (way == Tpaintway::AtOnce) {
        // A picture under way shows an earlier, larger scene, and so does
        // the last one finished: neither is shown again.
        if (l.running) l.cancel();
        {
            const std::lock_guard<std::mutex> hold(l.lock);
            l.spare.reset();
        }
        l.picture = QImage();
        l.ready = false;
        render(p, size());
        ++renders_;
        return;
    }
    if (l.ready && l.shown == key) {
        p.drawImage(QPoint(0, 0), l.picture);
        ++renders_;
        return;
    }
    if (way == Tpaintway::Names) {
        // The scene is drawn as it is now without its names, which takes
        // a few hundredths of a second where laying them would take a
        // second and more, until the picture with them is finished: a
        // view turned follows the mouse, and its names come back once it
        // rests. What the view shows is what drawing() tells; it is no
        // picture of the scene, and is not counted as one.
        drawscene(p, size(), false);
    } else {
        // Until the picture of the scene as it is now is finished, the
        // last one stays on the view.
        p.fillRect(rect(), QColor::fromRgba(background));
        if (!l.picture.isNull()) p.drawImage(QPoint(0, 0), l.picture);
    }
    // While a picture is waited for (Copy, "Save JPG image", Print), that
    // one is painted, and the view shows it once it is done.
    if (waiting_ || (l.running && l.underway == key)) return;
    startpicture(key, p.font());
}

void TViewport3D::startpicture(const Tpicturekey& key, const QFont& font) {
    Tlater& l = *later_;
    l.cancel();
    // The scene is projected here, where it may change between paints; the
    // sorting, the placing of names and the painting, which take most of a
    // render of many objects, go to the worker with all they need. A job
    // still waiting for it is of an older scene: its lists are filled anew.
    std::shared_ptr<Trenderjob> job;
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        job = l.next ? std::move(l.next) : std::move(l.spare);
    }
    if (!job) job = std::make_shared<Trenderjob>();
    {
        const Tnotouchcheck nocheck;
        // An unscaled picture is a raster drawn pixel for pixel.
        collectscene(objects(), sightat(key.size, key.ratio, font), key.ratio == 1, *job);
    }
    {
        const std::lock_guard<std::mutex> hold(l.lock);
        l.next = std::move(job);
        l.nextkey = key;
        l.stop = std::make_shared<std::atomic<bool>>(false);
        if (!l.worker.joinable()) l.worker = std::thread([&l, this] { l.run(this); });
    }
    l.wake.notify_one();
    l.underway = key;
    l.running = true;
}

void TViewport3D::picturedone(const QImage& picture, const std::shared_ptr<Tdrawing3d>& drawing, const Tpicturekey& key) {
    Tlater& l = *later_;
    if (l.underway == key) l.running = false;
    // A picture of a scene since changed is not shown; the paint that
    // changed it has started the one to show. One of another ratio than the
    // screen's (a copy at one pixel a unit) is kept for the one who waits
    // for it; the next paint asks for the view's own.
    if (key.generation != generation_ || key.size != size()) return;
    l.picture = picture;
    l.shown = key;
    l.ready = true;
    drawing_ = std::move(*drawing);
    update();
}

}  // namespace stelk
