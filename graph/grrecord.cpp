#include "graph/grrecord.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graph/grmapping.h"
#include "graph/grtexts.h"

namespace stelk {

grrecordscope::grrecordscope(grcontext& g, grtextrole role, int source)
    : g_(g), texts_(g.drawntexts.size()), marks_(g.drawnmarks.size()), role_(role), source_(source) {}

grrecordscope::~grrecordscope() {
    // A scope opened inside this one (a note drawn by an object's drawer)
    // has given its texts and marks their own role and source already.
    for (std::size_t i = texts_; i < g_.drawntexts.size(); ++i) {
        grtextbox& t = g_.drawntexts[i];
        if (t.role != grtextrole::Object || t.source != -1) continue;
        t.role = role_;
        t.source = source_;
    }
    if (marks_ == g_.drawnmarks.size()) return;
    const bool guide = source_ >= 0 && static_cast<std::size_t>(source_) < g_.grobjects.size() &&
                       g_.grobjects[static_cast<std::size_t>(source_)].guide;
    for (std::size_t i = marks_; i < g_.drawnmarks.size(); ++i) {
        grmarkbox& m = g_.drawnmarks[i];
        if (m.source != -1) continue;
        m.source = source_;
        // Lines the render draws for the reader's eye (axes, frame, grid,
        // leader lines) are guides whoever draws them.
        m.guide = m.guide || guide;
    }
}

grlegendentryscope::grlegendentryscope(grcontext& g, int entry)
    : g_(g), texts_(g.drawntexts.size()), marks_(g.drawnmarks.size()), entry_(entry) {}

grlegendentryscope::~grlegendentryscope() {
    for (std::size_t i = texts_; i < g_.drawntexts.size(); ++i) g_.drawntexts[i].legendentry = entry_;
    for (std::size_t i = marks_; i < g_.drawnmarks.size(); ++i) g_.drawnmarks[i].legendentry = entry_;
}

void markguides(grcontext& g, std::size_t from) {
    for (std::size_t i = from; i < g.grobjects.size(); ++i) {
        grobject& o = g.grobjects[i];
        const otype k = o.otyp;
        o.guide = k != otype::Txt && k != otype::TxtRight && k != otype::TxtCenter && k != otype::TxtRot &&
                  k != otype::Toplabel && k != otype::Rightlabel;
    }
}

void recordguide(grcontext& g, grmarkkind kind, const QPolygonF& shape, bool closed, double stroke, TColor colour) {
    if (!recordingmarks(g) || shape.isEmpty()) return;
    recordmark(g, kind, shape, closed, stroke, grmarklook{otype::Line, colour, 0, dashstyle::Solid});
    g.drawnmarks.back().guide = true;
}

void recordmark(grcontext& g, grmarkkind kind, const QPolygonF& shape, bool closed, double stroke,
                const grmarklook& look, int cuts, int part) {
    if (!recordingmarks(g) || shape.isEmpty()) return;
    grmarkbox m;
    m.kind = kind;
    m.part = part;
    m.closed = closed;
    m.stroke = stroke;
    m.look = look;
    m.cuts = cuts;
    m.shape = shape;
    m.box = shape.boundingRect();
    m.area = g.textarea;
    g.drawnmarks.push_back(std::move(m));
}

namespace {

// Chords of at most 5 degrees, at least 4.
int chords(double degrees) { return std::clamp(static_cast<int>(std::ceil(std::fabs(degrees) / 5)), 4, 720); }

// Chords of an arc of this radius (pixels) that stray from it by at most a
// quarter of a pixel, and of at most 5 degrees: an arc of a circle many
// times the box's size (a network's edge between nearly opposite nodes)
// bulges by pixels between chords of 5 degrees, and its outline would
// cut the corner its stroke takes.
int chords(double degrees, double radius) {
    constexpr double stray = 0.25;
    const int even = chords(degrees);
    if (!(radius > stray) || !std::isfinite(radius)) return even;
    const double step = 2 * std::acos(1 - stray / radius) * 180 / std::numbers::pi;
    const double fine = std::ceil(std::fabs(degrees) / step);
    return std::max(even, static_cast<int>(std::min(fine, 4096.0)));
}

}  // namespace

double polygonarea(const QPolygonF& p) {
    double a = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QPointF& u = p[i];
        const QPointF& v = p[(i + 1) % p.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return std::fabs(a) / 2;
}

QPolygonF ellipseoutline(QPointF centre, double rx, double ry, double turn) {
    const int n = chords(360);
    const double c = std::cos(turn), s = std::sin(turn);
    QPolygonF p;
    p.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        const double u = rx * std::cos(t), v = ry * std::sin(t);
        // Counterclockwise on screen, where y grows downward.
        p << QPointF(centre.x() + u * c + v * s, centre.y() - u * s + v * c);
    }
    return p;
}

QPolygonF arcoutline(QPointF centre, double rx, double ry, double from, double sweep) {
    const int n = chords(sweep, std::max(std::fabs(rx), std::fabs(ry)));
    QPolygonF p;
    p.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = (from + sweep * i / n) * std::numbers::pi / 180;
        p << QPointF(centre.x() + rx * std::cos(t), centre.y() - ry * std::sin(t));
    }
    return p;
}

namespace {

bool pointlike(grmarkkind k) { return k == grmarkkind::Symbol || k == grmarkkind::Bubble; }

bool stroke(grmarkkind k) {
    return k == grmarkkind::Segment || k == grmarkkind::Polyline || k == grmarkkind::Arc || k == grmarkkind::Arrow;
}

// The pixel a text object is tied to, as its drawer maps it; false for
// other kinds and anchors that do not map.
bool anchorof(const grcontext& g, const grobject& o, QPointF& p) {
    double x = 0, y = 0;
    switch (o.otyp) {
        case otype::Txt:
            // Repulsion moves the text; the anchor stays. A label sought
            // from beside its mark is tied to the mark.
            x = txtmark(o).x();
            y = txtmark(o).y();
            if (g.logx) x = safelog10(x);
            if (g.logy) y = safelog10(y);
            break;
        case otype::TxtRight:
        case otype::TxtCenter:
        case otype::TxtRot:
            x = o.x1;
            y = o.y1;
            break;
        default:
            return false;
    }
    topixel(g, x, y);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    p = QPointF(x, y);
    return true;
}

bool finitebox(const QRectF& b) {
    return b.width() >= 0 && b.height() >= 0 && std::isfinite(b.left()) && std::isfinite(b.right()) && std::isfinite(b.top()) &&
           std::isfinite(b.bottom());
}

}  // namespace

long long grmarkindex::key(double v) { return static_cast<long long>(std::floor(std::clamp(v, -1e9, 1e9) / cell)); }

grmarkindex::grmarkindex(const std::vector<grmarkbox>& marks, double margin, bool guides) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const grmarkbox& m = marks[i];
        // A point or a horizontal line has an empty box that is still a place.
        const QRectF b = QRectF(m.box.topLeft(), m.box.size().expandedTo(QSizeF(0, 0))).adjusted(-margin, -margin, margin, margin);
        if ((m.guide && !guides) || !finitebox(b)) continue;
        const long long x0 = key(b.left()), x1 = key(b.right()), y0 = key(b.top()), y1 = key(b.bottom());
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > 64) {
            wide_.push_back(i);
            continue;
        }
        for (long long x = x0; x <= x1; ++x)
            for (long long y = y0; y <= y1; ++y) cells_[pack(x, y)].push_back(i);
    }
}

std::vector<std::size_t> grmarkindex::near(const QRectF& box) const {
    std::vector<std::size_t> out = wide_;
    if (finitebox(box)) {
        const long long x0 = key(box.left()), x1 = key(box.right()), y0 = key(box.top()), y1 = key(box.bottom());
        for (long long x = x0; x <= x1 && x - x0 < 4096; ++x)
            for (long long y = y0; y <= y1 && y - y0 < 4096; ++y)
                if (const auto it = cells_.find(pack(x, y)); it != cells_.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void resolveowners(grcontext& g) {
    const grmarkindex index(g.drawnmarks);
    constexpr double reach = 1.5;
    for (grtextbox& t : g.drawntexts) {
        t.owner = -1;
        t.ownerpart = -1;
        if (t.source < 0 || static_cast<std::size_t>(t.source) >= g.grobjects.size()) continue;
        QPointF p;
        if (!anchorof(g, g.grobjects[static_cast<std::size_t>(t.source)], p)) continue;
        const grmarkbox* point = nullptr;
        const grmarkbox* inside = nullptr;
        const grmarkbox* end = nullptr;
        double pointd = reach, insidearea = HUGE_VAL, endd = reach;
        for (const std::size_t i : index.near(QRectF(p, QSizeF(0, 0)))) {
            const grmarkbox& m = g.drawnmarks[i];
            if (m.source < 0) continue;
            if (pointlike(m.kind)) {
                const QPointF c = m.box.center();
                const double d = std::hypot(c.x() - p.x(), c.y() - p.y());
                if (d <= pointd) {
                    pointd = d;
                    point = &m;
                }
            }
            if (m.closed && m.kind != grmarkkind::Symbol && m.shape.containsPoint(p, Qt::OddEvenFill)) {
                const double a = polygonarea(m.shape);
                if (a < insidearea) {
                    insidearea = a;
                    inside = &m;
                }
            }
            if (stroke(m.kind) && !m.closed && m.shape.size() >= 2)
                for (const QPointF& e : {m.shape.front(), m.shape.back()}) {
                    const double d = std::hypot(e.x() - p.x(), e.y() - p.y());
                    if (d <= endd) {
                        endd = d;
                        end = &m;
                    }
                }
        }
        const grmarkbox* owner = point ? point : inside ? inside : end;
        if (owner) {
            t.owner = owner->source;
            t.ownerpart = owner->part;
        }
    }
}

}  // namespace stelk
