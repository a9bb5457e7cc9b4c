#include "graph/grtexts.h"

#include <QFontMetricsF>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "graph/grtextfit.h"

namespace stelk {

namespace {

void addtextkind(grcontext& g, otype kind, double x, double y, int tag, TColor colour, const QString& text,
                 bool visible) {
    if (ismissing(x) || ismissing(y)) return;
    // Made in its place in the list (a label per row of a large table); the
    // text is taken first, as it may be an object's of the same list.
    QString held = text;
    grobject& o = g.grobjects.emplace_back();
    o.x1 = o.x2 = o.x1r = x;
    o.y1 = o.y2 = o.y1r = y;
    o.tag = tag;
    o.Color = colour;
    o.text = std::move(held);
    o.visible = visible;
    o.otyp = kind;
}

void addedgelabel(grcontext& g, otype kind, double position, double lastslot, int tag, TColor colour,
                  const QString& text) {
    if (ismissing(position) || ismissing(lastslot)) return;
    grobject o;
    o.x1 = position;
    o.x2 = lastslot;
    o.tag = tag;
    o.Color = colour;
    o.text = text;
    o.otyp = kind;
    g.grobjects.push_back(std::move(o));
}

}  // namespace

void addtxt(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible) {
    addtextkind(g, otype::Txt, x, y, tag, colour, text, visible);
}
void addtxtname(grcontext& g, double x, double y, int tag, TColor colour, const QString& text) {
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::Txt, x, y, tag, colour, text, true);
    if (g.grobjects.size() > before) g.grobjects.back().pin = 1;
}
void addheading(grcontext& g, double left, double right, double y, int tag, TColor colour, const QString& text) {
    if (ismissing(right)) return;
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::Txt, left, y, tag, colour, text, true);
    if (g.grobjects.size() == before) return;
    g.grobjects.back().pin = 4;
    g.grobjects.back().x2 = right;
}
bool heading(const grobject& o) { return o.otyp == otype::Txt && o.pin == 4; }
double headingpitch(const QFontMetricsF& fm) { return fm.height() + textinkgap; }

headingset setheading(const QFontMetricsF& fm, const QString& text, double width, double most, const grnames* siblings) {
    headingset s;
    if (text.trimmed().isEmpty()) return s;
    const double h = fm.height(), w = fm.horizontalAdvance(text);
    if (w <= width && h <= most) {
        s.lines = {text};
        s.up = h;
        return s;
    }
    // Wrapped at its blanks, each line within the column.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    bool wraps = words.size() > 1;
    for (qsizetype i = 0; wraps && i < words.size(); ++i) {
        const QString longer = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        if (fm.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        wraps = !line.isEmpty() && fm.horizontalAdvance(words[i]) <= width;
        lines << line;
        line = words[i];
    }
    lines << line;
    const double n = static_cast<double>(lines.size());
    if (wraps && lines.size() <= headinglines && n * headingpitch(fm) <= most) {
        s.lines = lines;
        s.up = n * headingpitch(fm);
        return s;
    }
    // Turned: as long as the room above, its line as wide as the column.
    if (h <= width && w <= most) {
        s.lines = {text};
        s.turned = true;
        s.up = w;
        return s;
    }
    // Shortened, level or turned, whichever keeps more of the name.
    s.shortened = true;
    const grnames none;
    const grnames& names = siblings ? *siblings : none;
    const QString level = h <= most ? fittedtext(fm, text, width, names) : QString();
    const QString turned = h <= width ? fittedtext(fm, text, most, names) : QString();
    if (turned.size() > level.size()) {
        s.lines = {turned};
        s.turned = true;
        s.up = fm.horizontalAdvance(turned);
    } else if (!level.isEmpty()) {
        s.lines = {level};
        s.up = h;
    }
    return s;
}

// pin 1: a name; 2: an arrow's name; 3: a point label with a mark of its
// own apart from its anchor (a label, not a name); 4: a heading.
bool txtname(const grobject& o) { return o.otyp == otype::Txt && (o.pin == 1 || o.pin == 2); }
namespace {
// A Txt with a second point of its own (x2r, y2r) beside its anchor, of
// the kind `pin`.
void addtxtwithpoint(grcontext& g, int pin, double px, double py, double x, double y, int tag, TColor colour,
                     const QString& text, bool visible) {
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::Txt, x, y, tag, colour, text, visible);
    if (g.grobjects.size() == before) return;
    grobject& o = g.grobjects.back();
    o.pin = pin;
    o.x2r = px;
    o.y2r = py;
}
}  // namespace
void addtxtarrowname(grcontext& g, double footx, double footy, double x, double y, int tag, TColor colour,
                     const QString& text) {
    addtxtwithpoint(g, 2, footx, footy, x, y, tag, colour, text, true);
}
bool txtarrowname(const grobject& o) { return o.otyp == otype::Txt && o.pin == 2; }
void addtxtlabelof(grcontext& g, double markx, double marky, double x, double y, int tag, TColor colour,
                   const QString& text, bool visible) {
    addtxtwithpoint(g, 3, markx, marky, x, y, tag, colour, text, visible);
}
bool txtlabelof(const grobject& o) { return o.otyp == otype::Txt && o.pin == 3; }
QPointF txtmark(const grobject& o) { return txtlabelof(o) ? QPointF(o.x2r, o.y2r) : QPointF(o.x1r, o.y1r); }
void addtxtright(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible) {
    addtextkind(g, otype::TxtRight, x, y, tag, colour, text, visible);
}
void addsidename(grcontext& g, double x, double y, int tag, TColor colour, const QString& text) {
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::TxtRight, x, y, tag, colour, text, true);
    if (g.grobjects.size() > before) g.grobjects.back().pin = 1;
}

void addtxtcenter(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible) {
    addtextkind(g, otype::TxtCenter, x, y, tag, colour, text, visible);
}

void addtxtvalue(grcontext& g, double x, double y, const std::vector<QPointF>& places, int tag, TColor colour,
                 const QString& text, std::optional<QPointF> centre) {
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::TxtCenter, x, y, tag, colour, text, true);
    if (g.grobjects.size() == before || places.empty()) return;
    // The symbol, which no text draws, marks a ring's value.
    if (centre) {
        g.grobjects.back().x2r = centre->x();
        g.grobjects.back().y2r = centre->y();
        g.grobjects.back().symbol = 1;
    }
    std::vector<double> px, py;
    for (const QPointF& p : places) {
        px.push_back(p.x());
        py.push_back(p.y());
    }
    g.grobjects.back().pointlistx = makepointlist(std::move(px));
    g.grobjects.back().pointlisty = makepointlist(std::move(py));
}

bool scalevalue(const grobject& o) {
    return o.otyp == otype::TxtCenter && o.pin == 0 && o.x2 == o.x1 && o.y2 == o.y1 && o.pointcount() > 0;
}
bool ringvalue(const grobject& o) { return scalevalue(o) && o.symbol == 1; }

void addtxtoutward(grcontext& g, double x, double y, double angle, int tag, TColor colour, const QString& text) {
    if (!std::isfinite(angle)) return;
    // A point without coordinates adds no text: nothing to turn outward.
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::TxtCenter, x, y, tag, colour, text, true);
    if (g.grobjects.size() == before) return;
    g.grobjects.back().pin = 1;
    g.grobjects.back().a1 = angle;
}

QPointF outwardoffset(const grobject& o, double w, double h) {
    if (o.otyp != otype::TxtCenter || o.pin == 0 || !std::isfinite(o.a1)) return {};
    // The corner of the box nearest the centre stands a few pixels out
    // along the direction (further where the text asked for more room, r):
    // the whole box then lies beyond the line across it. A name straight
    // above, below or beside its point is centred on the direction.
    const double gap = o.r > 3 ? o.r : 3;
    const double c = std::cos(o.a1), s = std::sin(o.a1);
    auto side = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v > 0 ? 1.0 : -1.0; };
    return {gap * c + w / 2 * side(c), -(gap * s + h / 2 * side(s))};
}

void addtxtin(grcontext& g, double left, double bottom, double right, double top, int tag, TColor colour,
              const QString& text) {
    if (ismissing(left) || ismissing(bottom) || ismissing(right) || ismissing(top)) return;
    addtextkind(g, otype::TxtCenter, (left + right) / 2, (bottom + top) / 2, tag, colour, text, true);
    g.grobjects.back().x2 = right;
    g.grobjects.back().y2 = top;
}

void addtxtrot(grcontext& g, double x, double y, int tag, int pin, TColor colour, const QString& text) {
    if (ismissing(x) || ismissing(y)) return;
    grobject o;
    o.x1 = o.x2 = x;
    o.y1 = o.y2 = y;
    o.tag = tag;
    o.pin = pin;
    o.Color = colour;
    o.text = text;
    o.otyp = otype::TxtRot;
    g.grobjects.push_back(std::move(o));
}

void addtoplabel(grcontext& g, double position, double lastslot, int tag, TColor colour, const QString& text) {
    addedgelabel(g, otype::Toplabel, position, lastslot, tag, colour, text);
}
void addrightlabel(grcontext& g, double position, double lastslot, int tag, TColor colour, const QString& text) {
    addedgelabel(g, otype::Rightlabel, position, lastslot, tag, colour, text);
}

void addcolumnname(grcontext& g, double x, double y, TColor colour, const QString& text) {
    const std::size_t before = g.grobjects.size();
    addtextkind(g, otype::Rightlabel, x, y, 10, colour, text, true);
    if (g.grobjects.size() > before) g.grobjects.back().pin = 1;
}
bool columnname(const grobject& o) { return o.otyp == otype::Rightlabel && o.pin != 0; }

std::array<double, 4> turnedreach(const grcontext& g, const grobject& o, const QFontMetricsF& fm) {
    const double w = fm.horizontalAdvance(o.text), h = fm.height();
    const double v = g.vertfontrotation * std::numbers::pi / 180, sn = std::sin(v), cs = std::cos(v);
    const QPointF c0(-(h / 2) * sn - 2, -(o.pin == 0 ? h : w / 2) * cs - 2);
    const QPointF u(w * cs, -w * sn), n(h * sn, h * cs);
    double left = 0, right = 0, up = 0, down = 0;
    for (const QPointF& p : {c0, c0 + u, c0 + u + n, c0 + n}) {
        left = std::max(left, -p.x());
        right = std::max(right, p.x());
        up = std::max(up, -p.y());
        down = std::max(down, p.y());
    }
    return {left, right, up, down};
}

}  // namespace stelk
