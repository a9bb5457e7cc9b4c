#include "platform/viewport3d.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cstdint>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace stelk {

double length(Tvec3 a) { return std::sqrt(dot(a, a)); }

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
    Tcolor3d colour = 0;
    Tcolor3d rim = 0;          // disc: colour at its edge
    int first = 0, count = 0;  // points in the point buffer
    double a = 0, b = 0, angle = 0;  // disc semi-axes (pixels) and turn (degrees); line width in a
    double hx = 0, hy = 0;           // disc: highlight offset in its own frame
    const Tobject3d* object = nullptr;  // text
};

// The camera's frame and projection for one canvas.
struct Tview {
    Tmat world;  // scene -> view (x right, y up, z forward)
    double F = 1, cx = 0, cy = 0, nearz = 1e-3;
    QPointF screen(Tvec3 v) const { return {cx + F * v.x / v.z, cy - F * v.y / v.z}; }
};

bool makeview(const TViewport3D& vp, QSize size, Tview& v) {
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
    v.F = size.height() / 2.0 / std::tan(half);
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

class Tcollector {
public:
    Tcollector(const Tview& v, QSize size, Tvec3 light) : view(v), size_(size), light_(light) {
        prims.reserve(4096);
        points.reserve(16384);
    }

    std::vector<Tprim> prims;
    std::vector<QPointF> points;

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
        if (maxx < 0 || maxy < 0 || minx > size_.width() || miny > size_.height()) {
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

    void line(Tvec3 a, Tvec3 b, double width, Tcolor3d colour) {
        if (a.z < view.nearz && b.z < view.nearz) return;
        if (a.z < view.nearz) a = b + ((view.nearz - b.z) / (a.z - b.z)) * (a - b);
        if (b.z < view.nearz) b = a + ((view.nearz - a.z) / (b.z - a.z)) * (b - a);
        Tprim p;
        p.kind = Tprimkind::Line;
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
    bool thinline(const Tmat& m, const Tmaterial3d& material) {
        const Tvec3 c = apply(m, Tvec3{});
        if (c.z < view.nearz) return false;
        const double w = std::max(length(applylinear(m, Tvec3{1, 0, 0})), length(applylinear(m, Tvec3{0, 0, 1})));
        const double pixels = view.F * w / c.z;
        if (pixels >= 3) return false;
        const Tvec3 a = apply(m, Tvec3{0, -0.5, 0}), b = apply(m, Tvec3{0, 0.5, 0});
        const Tvec3 axis = normalized(b - a);
        Tvec3 n = -1.0 * c;
        n = n - dot(n, axis) * axis;
        line(a, b, std::max(1.0, pixels), shade(material, intensity(n, false), 0.5));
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
        if (dot(back, centre) <= 0) return;
        const Tvec3 front = -1.0 * back;
        Tprim p;
        p.kind = Tprimkind::Text;
        p.depth = centre.z;
        p.smooth = true;
        p.object = &o;
        p.colour = o.material ? shade(*o.material, intensity(front, false), 0.5) : 0xFF000000u;
        p.first = static_cast<int>(points.size());
        p.count = 4;
        for (const Tvec3& c : corners) points.push_back(view.screen(c));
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
            line(apply(m, {s, -0.5, 0}), apply(m, {s, 0.5, 0}), 1, colour);
            line(apply(m, {-0.5, s, 0}), apply(m, {0.5, s, 0}), 1, colour);
        }
    }

    const Tview& view;

private:
    QSize size_;
    Tvec3 light_;
    std::vector<Tvec3> view_;
};

void drawprims(QPainter& canvas, const std::vector<Tprim>& prims, const std::vector<QPointF>& points, Tcolor3d background) {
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
    std::vector<Tkey> order(prims.size());
    for (std::size_t i = 0; i < prims.size(); ++i)
        order[i] = {prims[i].kind == Tprimkind::Text, prims[i].depth, static_cast<std::uint32_t>(i)};
    std::sort(order.begin(), order.end(), [](const Tkey& a, const Tkey& b) {
        if (a.text != b.text) return b.text;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.index < b.index;
    });
    canvas.setPen(Qt::NoPen);
    bool smooth = false;
    canvas.setRenderHint(QPainter::Antialiasing, false);
    for (const Tkey& key : order) {
        const Tprim& p = prims[key.index];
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
            case Tprimkind::Text: {
                const Tobject3d& o = *p.object;
                // Laid out in a box 100 units high, so that the font never
                // falls below a pixel before the box is mapped to the screen.
                const double w = 100 * o.size.x / o.size.y;
                const QRectF box(0, 0, w, 100);
                QPolygonF quad;
                for (int i = 0; i < 4; ++i) quad << points[p.first + i];
                QTransform t;
                const QPolygonF from{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
                if (!QTransform::quadToQuad(from, quad, t)) break;
                canvas.save();
                canvas.setTransform(t, true);
                QFont font = canvas.font();
                font.setPixelSize(90);
                canvas.setFont(font);
                // Set on a rim of the background's colour, so that a name
                // over points or lines of its own colour stays readable.
                const QFontMetricsF fm(font);
                const double left = o.align == Ttextalign3d::Center ? (w - fm.horizontalAdvance(o.text)) / 2 : 0;
                QPainterPath path;
                path.addText(left, (100 - fm.height()) / 2 + fm.ascent(), font, o.text);
                QPen rim(QColor::fromRgba(background), 16);
                rim.setJoinStyle(Qt::RoundJoin);
                canvas.strokePath(path, rim);
                canvas.fillPath(path, colour);
                canvas.restore();
                canvas.setPen(Qt::NoPen);
                break;
            }
        }
    }
}

}  // namespace

TViewport3D::TViewport3D(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 50);
}

TViewport3D::~TViewport3D() = default;

Tobject3d* TViewport3D::add(Tshape3d shape, Tmaterial3dP material, int tag, Tobject3d* parent) {
    auto o = std::make_unique<Tobject3d>();
    o->shape = shape;
    o->material = std::move(material);
    o->tag = tag;
    o->parent = parent;
    objects_.push_back(std::move(o));
    return objects_.back().get();
}

void TViewport3D::clear() { objects_.clear(); }

std::vector<Tobject3d*> TViewport3D::bytag(int tag) const {
    std::vector<Tobject3d*> out;
    for (const auto& o : objects_)
        if (o->tag == tag) out.push_back(o.get());
    return out;
}

void TViewport3D::placebetween(Tobject3d& o, Tvec3 from, Tvec3 to) {
    const Tvec3 d = to - from;
    o.position = 0.5 * (from + to);
    o.size.y = length(d);
    o.angles = anglesalong(d);
}

Tobject3d* TViewport3D::addstick(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag,
                                 Tobject3d* parent) {
    Tobject3d* o = add(Tshape3d::Cylinder, std::move(material), tag, parent);
    o->size = {width, 1, width};
    placebetween(*o, from, to);
    return o;
}

Tobject3d* TViewport3D::addcone(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag,
                                Tobject3d* parent) {
    // The cone's apex is at its local -Y end, so it is placed pointing back
    // along the segment's reverse.
    Tobject3d* o = add(Tshape3d::Cone, std::move(material), tag, parent);
    o->size = {width, 1, width};
    placebetween(*o, to, from);
    return o;
}

void TViewport3D::invalidate() { update(); }

QImage TViewport3D::snapshot() const { return snapshot(size()); }

QImage TViewport3D::snapshot(QSize s) const {
    QImage img(s.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    render(p, img.size());
    return img;
}

bool TViewport3D::project(Tvec3 point, QSize size, QPointF& pixel) const {
    Tview v;
    if (!makeview(*this, size, v)) return false;
    const Tvec3 q = apply(v.world, point);
    if (q.z < v.nearz) return false;
    pixel = v.screen(q);
    return true;
}

void TViewport3D::render(QPainter& canvas, QSize size) const {
    canvas.fillRect(QRect(QPoint(0, 0), size), QColor::fromRgba(background));
    Tview view;
    if (!makeview(*this, size, view)) return;
    const Tvec3 travel = applylinear(rotation(lightangles), Tvec3{0, 0, 1});
    const Tvec3 light = normalized(applylinear(view.world, travel));
    Tcollector out(view, size, light);
    // A height field of a long selection has millions of triangles: room
    // for all of them (and for the other objects) at once, where growing by
    // doubles copied every one several times.
    std::size_t triangles = 0;
    for (const auto& o : objects_)
        if (o->shape == Tshape3d::Mesh && o->mesh) triangles += o->mesh->indices.size() / 3;
    if (triangles > 0) {
        out.prims.reserve(triangles + 2 * objects_.size() + 4096);
        out.points.reserve(3 * triangles + 8 * objects_.size() + 16384);
    }

    // Frames of the objects that others hang on (parents come first).
    std::unordered_set<const Tobject3d*> parents;
    for (const auto& o : objects_)
        if (o->parent) parents.insert(o->parent);
    struct Tframe {
        Tmat m;
        bool shown;
    };
    std::unordered_map<const Tobject3d*, Tframe> frames;
    static const Tmaterial3d defaultmaterial;
    for (const auto& up : objects_) {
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
        if (parents.count(&o)) frames[&o] = {frame, shown};
        if (!shown) continue;
        const Tmat m = mul(frame, scaling(o.size));
        const Tmaterial3d& material = o.material ? *o.material : defaultmaterial;
        switch (o.shape) {
            case Tshape3d::Sphere:
                out.sphere(m, material);
                break;
            case Tshape3d::Cube:
                out.solid(cube(), m, material);
                break;
            case Tshape3d::Cylinder:
                if (!out.thinline(m, material)) out.solid(cylinder(), m, material);
                break;
            case Tshape3d::Cone:
                if (!out.thinline(m, material)) out.solid(cone(), m, material);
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
    }
    drawprims(canvas, out.prims, out.points, background);
}

void TViewport3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    render(p, size());
    ++renders_;
}

}  // namespace stelk
