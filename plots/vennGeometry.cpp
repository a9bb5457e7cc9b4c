#include "plots/vennGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace stelk::venn {

namespace {
constexpr double pi = std::numbers::pi;
constexpr double absent = 2147483647.0;
double rad(double deg) { return deg * pi / 180; }
}  // namespace

// ---- Area-proportional circles ----

std::array<double, 7> compute_venn3_areas(const Tcounts7& counts, bool proportional) {
    static const Tcounts7 fixed = {1, 1, 0.5, 1, 0.5, 0.5, 0.25};
    Tcounts7 w = proportional ? counts : fixed;
    double S = 0;
    for (double v : w) S += v;
    if (S < 1e-6) return {1e-6, 1e-6, 1e-6, 0, 0, 0, 0};
    for (double& v : w) v /= S;
    const double w100 = w[0], w010 = w[1], w110 = w[2], w001 = w[3], w101 = w[4], w011 = w[5], w111 = w[6];
    return {std::max(w100 + w110 + w101 + w111, 1e-6),
            std::max(w010 + w110 + w011 + w111, 1e-6),
            std::max(w001 + w101 + w011 + w111, 1e-6),
            w110 + w111,
            w011 + w111,
            w101 + w111,
            w111};
}

double fx(double d, double r1, double r2, double AB) {
    double area;
    if (d >= r1 + r2)
        area = 0;
    else if (d <= std::abs(r2 - r1))
        area = pi * std::min(r1, r2) * std::min(r1, r2);
    else
        area = r2 * r2 * std::acos((d * d + r2 * r2 - r1 * r1) / (2 * d * r2)) +
               r1 * r1 * std::acos((d * d + r1 * r1 - r2 * r2) / (2 * d * r1)) -
               0.5 * std::sqrt((-d + r1 + r2) * (d + r2 - r1) * (d - r2 + r1) * (d + r1 + r2));
    return area - AB;
}

double rtbis(double x1, double x2, double xacc, double r1, double r2, double AB) {
    const double f2 = fx(x2, r1, r2, AB), f1 = fx(x1, r1, r2, AB);
    if (f1 * f2 >= 0) return 0;
    double est, dx;
    if (f1 < 0) {
        est = x1;
        dx = x2 - x1;
    } else {
        est = x2;
        dx = x1 - x2;
    }
    for (int j = 1; j <= 100; ++j) {
        dx /= 2;
        const double mid = est + dx;
        const double fm = fx(mid, r1, r2, AB);
        if (fm < 0) est = mid;
        if (std::abs(dx) < xacc || fm == 0) break;
    }
    return est;
}

double find_distance_by_area(double r, double rr, double a) {
    const double b = std::min(r, rr), c = std::max(r, rr);
    if (std::abs(a) < 1e-10) return c + b;
    if (std::abs(pi * b * b - a) < 1e-10 || std::abs(pi * c * c - a) < 1e-10) return std::abs(c - b + 0.0001);
    return rtbis(c - b, c + b, 0.0001, b, c, a);
}

void position_venn3_circles_generic(Tcircles3& c, const std::array<double, 3>& dists) {
    const double dab = dists[0], dbc = dists[1], dca = dists[2];
    c.centersx = {0, dab, 0};
    c.centersy = {0, 0, 0};
    const double cx = std::abs(dab) > 1e-10 ? (dca * dca - dbc * dbc + dab * dab) / (2 * dab) : 0;
    c.centersx[2] = cx;
    c.centersy[2] = -std::sqrt(std::max(0.0, dca * dca - cx * cx));
}

void normalize_by_center_of_mass(Tcircles3& c) {
    double W = 0, mx = 0, my = 0;
    for (int k = 0; k < 3; ++k) {
        const double w = c.radii[k] * c.radii[k];
        W += w;
        mx += w * c.centersx[k];
        my += w * c.centersy[k];
    }
    if (W < 1e-10) return;
    for (int k = 0; k < 3; ++k) {
        c.centersx[k] -= mx / W;
        c.centersy[k] -= my / W;
    }
}

Tcircles3 solve_venn3_circles(const std::array<double, 7>& areas) {
    Tcircles3 c;
    for (int k = 0; k < 3; ++k) c.radii[k] = std::sqrt(areas[k] / pi);
    std::array<double, 3> dists = {find_distance_by_area(c.radii[0], c.radii[1], areas[3]),
                                   find_distance_by_area(c.radii[1], c.radii[2], areas[4]),
                                   find_distance_by_area(c.radii[2], c.radii[0], areas[5])};
    const std::array<double, 3> pair = {areas[3], areas[4], areas[5]};
    int N = 0;
    for (double p : pair) N += p > 1e-10;
    auto at = [](int i) { return static_cast<std::size_t>(i % 3); };
    c.centersx = {0, 0, 0};
    c.centersy = {0, 0, 0};
    if (N == 3) {
        for (int i = 0; i < 3; ++i) {
            const double dj = dists[at(i + 1)], dk = dists[at(i + 2)];
            if (dists[at(i)] > dj + dk) dists[at(i)] = std::max(dj, dk) + 0.8 * std::min(dj, dk);
        }
        position_venn3_circles_generic(c, dists);
    } else if (N == 2) {
        int i = 0;
        while (!(pair[at(i)] < 1e-10)) ++i;
        const std::size_t left = at(i), right = at(i + 1), middle = at(i + 2);
        c.centersx[middle] = dists[middle];
        c.centersx[right] = dists[middle] + dists[right];
        if (c.centersx[left] + c.radii[left] > c.centersx[right] - c.radii[right]) {
            const double mid = (c.centersx[left] + c.radii[left] + c.centersx[right] - c.radii[right]) / 2;
            c.centersx[left] = mid - c.radii[left] - 0.00001;
            c.centersx[right] = mid + c.radii[right] + 0.00001;
        }
    } else if (N == 1) {
        int i = 0;
        while (!(pair[at(i)] > 1e-10)) ++i;
        c.centersx[at(i + 1)] = dists[at(i)];
        c.centersx[at(i + 2)] = dists[at(i)] + c.radii[at(i + 1)] + 1.1 * c.radii[at(i + 2)];
    } else {
        c.centersx[1] = c.radii[0] + 1.1 * c.radii[1];
        c.centersx[2] = c.radii[0] + 1.1 * c.radii[1] + c.radii[1] + 1.1 * c.radii[2];
    }
    normalize_by_center_of_mass(c);
    return c;
}

// ---- Regions bounded by arcs ----

Tarc& arcof(Tregion& s, int i) {
    switch (i) {
        case 1:
            return s.arc1;
        case 2:
            return s.arc2;
        case 3:
            return s.arc3;
        default:
            return s.arc4;
    }
}
const Tarc& arcof(const Tregion& s, int i) { return arcof(const_cast<Tregion&>(s), i); }

void init_VennCircleRegion(Tregion& region, double centerx, double centery, double radius) {
    region = Tregion();
    region.regtype = Tregiontype::Circle;
    region.centerx = centerx;
    region.centery = centery;
    region.radius = std::abs(radius);
}

void init_VennEmptyRegion(Tregion& region, double labelx, double labely) {
    region = Tregion();
    region.label_x = labelx;
    region.label_y = labely;
}

void init_VennMultipieceRegion(Tregion& region, double labelx, double labely) {
    init_VennEmptyRegion(region, labelx, labely);
}

void init_VennArcgonRegion(Tregion& region, int numarcs) {
    region = Tregion();
    region.regtype = Tregiontype::Arcgon;
    region.numarcs = numarcs;
}

void init_Arc(Tarc& arc, double centerx, double centery, double radius, double from_angle, double to_angle,
              bool direction) {
    arc.centerx = centerx;
    arc.centery = centery;
    arc.radius = radius;
    arc.from_angle = from_angle;
    arc.to_angle = to_angle;
    arc.direction = direction;
    arc.sign = direction ? 1 : -1;
}

double arc_length_degrees(const Tarc& arc) {
    double d = arc.sign * (arc.to_angle - arc.from_angle);
    if (d > 360) return 360;
    if (d >= 0) return d;
    while (d < 0) d += 360;
    return d;
}

double arc_length_radians(const Tarc& arc) { return rad(arc_length_degrees(arc)); }

void arc_angle_as_point(double& x, double& y, const Tarc& arc, double angle) {
    x = arc.centerx + arc.radius * std::cos(rad(angle));
    y = arc.centery + arc.radius * std::sin(rad(angle));
}

void arc_start_point(const Tarc& arc, double& x, double& y) { arc_angle_as_point(x, y, arc, arc.from_angle); }
void arc_end_point(const Tarc& arc, double& x, double& y) { arc_angle_as_point(x, y, arc, arc.to_angle); }

void arc_mid_point(double& midx, double& midy, const Tarc& arc) {
    arc_angle_as_point(midx, midy, arc, arc.from_angle + arc.sign * arc_length_degrees(arc) / 2);
}

double vector_angle_in_degrees(double vx, double vy) { return std::atan2(vy, vx) * 180 / pi; }

double arc_point_as_angle(const Tarc& arc, double ptx, double pty) {
    return vector_angle_in_degrees(ptx - arc.centerx, pty - arc.centery);
}

bool arc_lies_on_circle(const Tarc& arc, double centerx, double centery, double radius) {
    return std::abs(arc.centerx - centerx) < 1e-10 && std::abs(arc.centery - centery) < 1e-10 &&
           std::abs(arc.radius - radius) < 1e-10;
}

double arc_segment_area(const Tarc& arc) {
    const double t = arc_length_radians(arc);
    return arc.radius * arc.radius / 2 * (t - std::sin(t));
}

void arc_subarc(Tarc& newarc, const Tarc& arc, double from_angle, double to_angle) {
    if (from_angle == absent) from_angle = arc.from_angle;
    if (to_angle == absent) to_angle = arc.to_angle;
    auto wrap = [](double o) {
        if (o == 360) return o;
        while (o < 0) o += 360;
        while (o > 360) o -= 360;
        return o;
    };
    double f = wrap(arc.sign * (from_angle - arc.from_angle));
    const double t = wrap(arc.sign * (to_angle - arc.from_angle));
    if (std::abs(f - t) < 1e-10) f = t;
    init_Arc(newarc, arc.centerx, arc.centery, arc.radius, arc.from_angle + arc.sign * f, arc.from_angle + arc.sign * t,
             arc.direction);
}

void arc_subarc_between_points(Tarc& newarc, const Tarc& arc, double p_fromx, double p_fromy, double p_tox,
                               double p_toy) {
    const double from = p_fromx == absent ? absent : arc_point_as_angle(arc, p_fromx, p_fromy);
    const double to = p_tox == absent ? absent : arc_point_as_angle(arc, p_tox, p_toy);
    arc_subarc(newarc, arc, from, to);
}

void arc_fix_360_to_0(Tarc& arc) {
    if (std::abs(arc.from_angle - arc.to_angle) < 1e-10) arc.from_angle = arc.to_angle;
}

void arc_reversed(Tarc& newarc, const Tarc& arc) {
    init_Arc(newarc, arc.centerx, arc.centery, arc.radius, arc.to_angle, arc.from_angle, !arc.direction);
}

void circle_circle_intersection(double& inter1x, double& inter1y, double& inter2x, double& inter2y, double C_ax,
                                double C_ay, double r_a, double C_bx, double C_by, double r_b) {
    inter1x = absent;
    const double vx = C_bx - C_ax, vy = C_by - C_ay;
    const double d = std::hypot(vx, vy);
    if (std::abs(d) < 1e-10) return;
    double c = (d * d + r_a * r_a - r_b * r_b) / (2 * d * r_a);
    if (std::abs(c) > 1.00000000001) return;
    c = std::clamp(c, -1.0, 1.0);
    const double s = std::sqrt(1 - c * c);
    const double ux = vx / d, uy = vy / d, wx = -uy, wy = ux;
    inter1x = C_ax + r_a * c * ux - r_a * s * wx;
    inter1y = C_ay + r_a * c * uy - r_a * s * wy;
    inter2x = C_ax + r_a * c * ux + r_a * s * wx;
    inter2y = C_ay + r_a * c * uy + r_a * s * wy;
}

void arc_intersect_circle(const Tarc& arc, double centerx, double centery, double radius, std::array<double, 2>& ipx,
                          std::array<double, 2>& ipy, int& numip) {
    numip = 0;
    double p[2][2];
    circle_circle_intersection(p[0][0], p[0][1], p[1][0], p[1][1], arc.centerx, arc.centery, arc.radius, centerx,
                               centery, radius);
    if (p[0][0] == absent) return;
    const double L = arc_length_degrees(arc);
    double offset[2];
    for (int k = 0; k < 2; ++k) {
        double o = arc.sign * (arc_point_as_angle(arc, p[k][0], p[k][1]) - arc.from_angle);
        while (o < 0) o += 360;
        if (L < 359.9999999999 && o > 359.9999999999) o = 0;
        if (o < L + 1e-10 || o > 359.9999999999) {
            ipx[static_cast<std::size_t>(numip)] = p[k][0];
            ipy[static_cast<std::size_t>(numip)] = p[k][1];
            offset[numip] = o;
            ++numip;
        }
    }
    if (numip == 2 && !(offset[1] > offset[0])) {
        std::swap(ipx[0], ipx[1]);
        std::swap(ipy[0], ipy[1]);
    }
}

bool point_in_circle(double ptx, double pty, double centerx, double centery, double radius) {
    return std::hypot(ptx - centerx, pty - centery) <= radius;
}

double box_product(double x1, double y1, double x2, double y2) { return x1 * y2 - y1 * x2; }

double regionsize(const Tregion& s) {
    switch (s.regtype) {
        case Tregiontype::Circle:
            return pi * s.radius * s.radius;
        case Tregiontype::Arcgon: {
            double polygon = 0, segments = 0;
            for (int i = 1; i <= s.numarcs; ++i) {
                const Tarc& a = arcof(s, i);
                double x1, y1, x2, y2;
                arc_start_point(a, x1, y1);
                arc_end_point(a, x2, y2);
                polygon += box_product(x1, y1, x2, y2);
                segments += a.sign * arc_segment_area(a);
            }
            return polygon / 2 + segments;
        }
        default:
            return 0;
    }
}

void label_position(double& x, double& y, const Tregion& s) {
    switch (s.regtype) {
        case Tregiontype::Circle:
            x = s.centerx;
            y = s.centery;
            return;
        case Tregiontype::Arcgon: {
            double sx = 0, sy = 0, sw = 0, ux = 0, uy = 0;
            for (int i = 1; i <= s.numarcs; ++i) {
                double mx, my;
                arc_mid_point(mx, my, arcof(s, i));
                const double w = s.numarcs == 2 ? 1 : arc_length_degrees(arcof(s, i));
                sx += w * mx;
                sy += w * my;
                sw += w;
                ux += mx;
                uy += my;
            }
            // Arcs all of length 0 have no weights: their plain mean.
            if (sw > 0) {
                x = sx / sw;
                y = sy / sw;
            } else {
                x = ux / s.numarcs;
                y = uy / s.numarcs;
            }
            return;
        }
        default:
            x = s.label_x;
            y = s.label_y;
    }
}

void multipiece_label_position(const Tregion& piece1, const Tregion& piece2, double& labelx, double& labely) {
    if (regionsize(piece1) > regionsize(piece2))
        label_position(labelx, labely, piece1);
    else
        label_position(labelx, labely, piece2);
}

namespace {

void setarcs(Tregion& r, std::initializer_list<Tarc> arcs) {
    init_VennArcgonRegion(r, static_cast<int>(arcs.size()));
    int i = 1;
    for (const Tarc& a : arcs) arcof(r, i++) = a;
}

Tarc sub(const Tarc& a, double px1, double py1, double px2, double py2) {
    Tarc out;
    arc_subarc_between_points(out, a, px1, py1, px2, py2);
    return out;
}

Tarc subangles(const Tarc& a, double from, double to) {
    Tarc out;
    arc_subarc(out, a, from, to);
    return out;
}

Tarc reversed(const Tarc& a) {
    Tarc out;
    arc_reversed(out, a);
    return out;
}

Tarc circlearc(double cx, double cy, double r, double from, double to, bool direction) {
    Tarc out;
    init_Arc(out, cx, cy, r, from, to, direction);
    return out;
}

}  // namespace

void subtract_and_intersect_circle(Tregion& subr, Tregion& inter, const Tregion& s, double cx, double cy, double r) {
    subr = Tregion();
    inter = Tregion();
    if (s.regtype == Tregiontype::Empty) {
        subr = s;
        inter = s;
        return;
    }
    if (s.regtype == Tregiontype::Circle) {
        const double Sx = s.centerx, Sy = s.centery, R = s.radius;
        const double d = std::hypot(cx - Sx, cy - Sy);
        if (d > r + R - 1e-10) {
            subr = s;
            return;
        }
        if (d < 1e-10) {
            if (r > R - 1e-10) inter = s;
            return;
        }
        double p1x, p1y, p2x, p2y;
        circle_circle_intersection(p1x, p1y, p2x, p2y, Sx, Sy, R, cx, cy, r);
        if (p1x == absent) return;
        if (std::abs(p1x - p2x) < 1e-10 && std::abs(p1y - p2y) < 1e-10 && r > R) {
            inter = s;
            return;
        }
        double a1 = vector_angle_in_degrees(p1x - Sx, p1y - Sy), a2 = vector_angle_in_degrees(p2x - Sx, p2y - Sy);
        double b1 = vector_angle_in_degrees(p1x - cx, p1y - cy);
        const double b2 = vector_angle_in_degrees(p2x - cx, p2y - cy);
        if (std::abs(b1 - b2) < 1e-10) b1 = b2 - 5e-11;
        if (std::abs(a1 - a2) < 1e-10) a2 = a1 + 5e-11;
        setarcs(subr, {circlearc(cx, cy, r, b1, b2, false), circlearc(Sx, Sy, R, a2, a1, true)});
        setarcs(inter, {circlearc(Sx, Sy, R, a1, a2, true), circlearc(cx, cy, r, b2, b1, true)});
        return;
    }
    if (s.regtype != Tregiontype::Arcgon || s.numarcs != 2) return;

    const Tarc& A1 = s.arc1;
    const Tarc& A2 = s.arc2;
    if (arc_lies_on_circle(A1, cx, cy, r)) {
        (A1.direction ? inter : subr) = s;
        return;
    }
    if (arc_lies_on_circle(A2, cx, cy, r)) {
        (A2.direction ? inter : subr) = s;
        return;
    }
    double V1x, V1y, V2x, V2y;
    arc_start_point(A1, V1x, V1y);
    arc_start_point(A2, V2x, V2y);
    std::array<double, 2> Px{}, Py{}, Qx{}, Qy{};
    int k1 = 0, k2 = 0;
    auto atvertex = [&](double x, double y) {
        return (std::abs(x - V1x) < 1e-10 && std::abs(y - V1y) < 1e-10) ||
               (std::abs(x - V2x) < 1e-10 && std::abs(y - V2y) < 1e-10);
    };
    // A crossing exactly at a vertex is moved off it by growing the circle
    // a little; a thousand rounds are far more than rounding ever needs.
    for (int round = 0; round <= 1000; ++round) {
        if (round > 0) r += 1e-10;
        arc_intersect_circle(A1, cx, cy, r, Px, Py, k1);
        arc_intersect_circle(A2, cx, cy, r, Qx, Qy, k2);
        bool onvertex = false;
        for (int i = 0; i < k1; ++i)
            onvertex = onvertex || atvertex(Px[static_cast<std::size_t>(i)], Py[static_cast<std::size_t>(i)]);
        for (int i = 0; i < k2; ++i)
            onvertex = onvertex || atvertex(Qx[static_cast<std::size_t>(i)], Qy[static_cast<std::size_t>(i)]);
        if (!onvertex) break;
    }
    const bool e = point_in_circle(V1x, V1y, cx, cy, r);
    auto angleon = [&](double x, double y) { return vector_angle_in_degrees(x - cx, y - cy); };

    if (k1 == 0 && k2 == 0) {
        (e ? inter : subr) = s;
        return;
    }
    if (k1 == 2 && k2 == 2) {
        Tarc C1 = circlearc(cx, cy, r, angleon(Px[0], Py[0]), angleon(Qx[1], Qy[1]), e);
        Tarc C2 = circlearc(cx, cy, r, angleon(Qx[0], Qy[0]), angleon(Px[1], Py[1]), e);
        arc_fix_360_to_0(C1);
        arc_fix_360_to_0(C2);
        Tregion piece1, piece2, twopiece, middle;
        setarcs(piece1, {sub(A1, absent, 0, Px[0], Py[0]), C1, sub(A2, Qx[1], Qy[1], absent, 0)});
        setarcs(piece2, {sub(A2, absent, 0, Qx[0], Qy[0]), C2, sub(A1, Px[1], Py[1], absent, 0)});
        double lx, ly;
        multipiece_label_position(piece1, piece2, lx, ly);
        init_VennMultipieceRegion(twopiece, lx, ly);
        setarcs(middle, {subangles(A1, piece1.arc1.to_angle, piece2.arc3.from_angle), reversed(C2),
                         subangles(A2, piece2.arc1.to_angle, piece1.arc3.from_angle), reversed(C1)});
        subr = e ? middle : twopiece;
        inter = e ? twopiece : middle;
        return;
    }
    if (k1 >= 1 && k2 >= 1) {
        const Tarc& X = e ? A2 : A1;
        const Tarc& Y = e ? A1 : A2;
        const double px = e ? Qx[0] : Px[0], py = e ? Qy[0] : Py[0];
        const double qx = e ? Px[0] : Qx[0], qy = e ? Py[0] : Qy[0];
        const Tarc C = circlearc(cx, cy, r, angleon(px, py), angleon(qx, qy), false);
        setarcs(subr, {sub(X, absent, 0, px, py), C, sub(Y, qx, qy, absent, 0)});
        setarcs(inter,
                {subangles(X, subr.arc1.to_angle, absent), subangles(Y, absent, subr.arc3.from_angle), reversed(C)});
        return;
    }
    // One arc alone is crossed.
    const bool firstcrossed = k1 > 0;
    const Tarc& F = firstcrossed ? A1 : A2;
    const Tarc& G = firstcrossed ? A2 : A1;
    const std::array<double, 2>& Fx = firstcrossed ? Px : Qx;
    const std::array<double, 2>& Fy = firstcrossed ? Py : Qy;
    const int k = firstcrossed ? k1 : k2;
    const double px = Fx[0], py = Fy[0];
    const double qx = k > 1 ? Fx[1] : px, qy = k > 1 ? Fy[1] : py;
    if (e) {
        const Tarc C = circlearc(cx, cy, r, angleon(qx, qy), angleon(px, py), false);
        setarcs(subr, {sub(F, px, py, qx, qy), C});
        setarcs(inter,
                {subangles(F, absent, subr.arc1.from_angle), reversed(C), subangles(F, subr.arc1.to_angle, absent), G});
    } else {
        const Tarc C = circlearc(cx, cy, r, angleon(px, py), angleon(qx, qy), false);
        setarcs(subr, {sub(F, absent, 0, px, py), C, sub(F, qx, qy, absent, 0), G});
        setarcs(inter, {subangles(F, subr.arc1.to_angle, subr.arc3.from_angle), reversed(C)});
    }
}

std::array<Tregion, 7> compute_venn3_regions(const Tcircles3& c) {
    Tregion A, B, C;
    init_VennCircleRegion(A, c.centersx[0], c.centersy[0], c.radii[0]);
    init_VennCircleRegion(B, c.centersx[1], c.centersy[1], c.radii[1]);
    init_VennCircleRegion(C, c.centersx[2], c.centersy[2], c.radii[2]);
    Tregion Ab, AB, aB, aBinA, aC, aCinA, unused;
    Tregion regaabc, regabbc, regaabbc, regabcc, regaabcc, regabbcc, regaabbcc;
    subtract_and_intersect_circle(Ab, AB, A, B.centerx, B.centery, B.radius);
    subtract_and_intersect_circle(regaabbc, regaabbcc, AB, C.centerx, C.centery, C.radius);
    subtract_and_intersect_circle(regaabc, regaabcc, Ab, C.centerx, C.centery, C.radius);
    subtract_and_intersect_circle(aB, aBinA, B, A.centerx, A.centery, A.radius);
    subtract_and_intersect_circle(regabbc, regabbcc, aB, C.centerx, C.centery, C.radius);
    subtract_and_intersect_circle(aC, aCinA, C, A.centerx, A.centery, A.radius);
    subtract_and_intersect_circle(regabcc, unused, aC, B.centerx, B.centery, B.radius);
    return {regaabc, regabbc, regaabbc, regabcc, regaabcc, regabbcc, regaabbcc};
}

void widest_point(const Tcircles3& c, int index, double& x, double& y, double& room) {
    widest_point(c, 3, index, x, y, room);
}

void widest_point(const Tcircles3& c, int sets, int index, double& x, double& y, double& room) {
    x = y = absent;
    room = 0;
    if (sets < 2 || sets > 3 || index < 0 || index > (1 << sets) - 2) return;
    const int pattern = index + 1;  // bit k: inside circle k
    // Inside the region, the distance to its edge is the distance to the
    // nearest outline; outside, none counts.
    auto clearance = [&](double px, double py) {
        double d = HUGE_VAL;
        for (int k = 0; k < sets; ++k) {
            const double off = std::hypot(px - c.centersx[k], py - c.centersy[k]) - c.radii[k];
            if (((pattern >> k) & 1) ? off >= 0 : off <= 0) return -1.0;
            d = std::min(d, std::fabs(off));
        }
        return d;
    };
    // The search covers the box of the circles the region lies in.
    double left = -HUGE_VAL, right = HUGE_VAL, bottom = -HUGE_VAL, top = HUGE_VAL;
    for (int k = 0; k < sets; ++k) {
        if (!((pattern >> k) & 1)) continue;
        left = std::max(left, c.centersx[k] - c.radii[k]);
        right = std::min(right, c.centersx[k] + c.radii[k]);
        bottom = std::max(bottom, c.centersy[k] - c.radii[k]);
        top = std::min(top, c.centersy[k] + c.radii[k]);
    }
    if (!(right > left) || !(top > bottom) || !std::isfinite(right - left) || !std::isfinite(top - bottom)) return;
    // A grid fine enough to meet every piece of a region a hundredth of the
    // box wide gives a start.
    constexpr int steps = 100;
    const double dx = (right - left) / steps, dy = (top - bottom) / steps;
    double best = 0, bx = 0, by = 0;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const double px = left + i * dx, py = bottom + j * dy, d = clearance(px, py);
            if (d > best) {
                best = d;
                bx = px;
                by = py;
            }
        }
    if (!(best > 0)) return;
    // The widest disc touches two outlines (or lies about a circle's
    // centre): the points at least t inside the region are bounded by the
    // outlines moved t inward, and shrink, as t grows, to where two of them
    // meet. Bisection on t finds that point; a grid search could only creep
    // along the ridge between the two outlines.
    auto widestat = [&](double t, double& px, double& py) {
        double r[3] = {};
        for (int k = 0; k < sets; ++k) {
            r[k] = ((pattern >> k) & 1) ? c.radii[k] - t : c.radii[k] + t;
            if (!(r[k] > 0)) return false;
        }
        double found = -1;
        auto consider = [&](double qx, double qy) {
            const double d = clearance(qx, qy);
            if (d >= t * (1 - 1e-12) && d > found) {
                found = d;
                px = qx;
                py = qy;
            }
        };
        for (int k = 0; k < sets; ++k) {
            if ((pattern >> k) & 1) consider(c.centersx[k], c.centersy[k]);
            for (int l = k + 1; l < sets; ++l) {
                double x1, y1, x2, y2;
                circle_circle_intersection(x1, y1, x2, y2, c.centersx[k], c.centersy[k], r[k], c.centersx[l],
                                           c.centersy[l], r[l]);
                if (x1 == absent) continue;
                consider(x1, y1);
                consider(x2, y2);
            }
        }
        return found >= 0;
    };
    double lo = best, hi = *std::max_element(c.radii.begin(), c.radii.begin() + sets), px = bx, py = by;
    if (widestat(lo, px, py)) {
        for (int round = 0; round < 100 && hi - lo > 1e-12 * hi; ++round) {
            const double mid = (lo + hi) / 2;
            double qx, qy;
            if (widestat(mid, qx, qy)) {
                lo = mid;
                px = qx;
                py = qy;
            } else {
                hi = mid;
            }
        }
        const double d = clearance(px, py);
        if (d > best) {
            best = d;
            bx = px;
            by = py;
        }
    }
    x = bx;
    y = by;
    room = best;
}

}  // namespace stelk::venn
