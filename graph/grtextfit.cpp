#include "graph/grtextfit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "graph/grmapping.h"

namespace stelk {

grnames::grnames(const QStringList& names) {
    for (const QString& n : names) sorted_ << n.trimmed();
    sorted_.sort();
    sorted_.removeDuplicates();
}

std::vector<std::pair<int, int>> grnames::sharing(const QString& name, int least) const {
    if (least == lastleast_ && name == lastname_) return lastsharing_;
    std::vector<std::pair<int, int>> out;
    lastname_ = name;
    lastleast_ = least;
    if (name.size() < least) {
        lastsharing_.clear();
        return out;
    }
    // The names that share the first `least` characters stand together in
    // sort order.
    const QString start = name.left(least);
    for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), start); it != sorted_.end() && it->startsWith(start);
         ++it) {
        if (*it == name) continue;
        const qsizetype m = std::min(name.size(), it->size());
        int front = 0, back = 0;
        while (front < m && name[front] == (*it)[front]) ++front;
        while (back < m && name[name.size() - 1 - back] == (*it)[it->size() - 1 - back]) ++back;
        out.emplace_back(front, back);
    }
    lastsharing_ = out;
    return out;
}

namespace {

const QChar ellipsis(0x2026);

// A shortened name shows at most this many characters on either side of
// its ellipsis: far more than any graph has room for, so that only a text
// of mostly invisible characters comes near it, and the work of shortening
// stays bounded whatever the length of the name.
constexpr int mostshown = 2048;

// The shortening of a name without blanks around it, too wide for `width`.
// Every candidate is measured as a whole (shaping and kerning included),
// but only candidates that can fit are measured: a start that is wider
// than the room alone rules out every longer start, so the candidates are
// bounded by what fits, never by the length of the name.
QString shortname(const QFontMetricsF& fm, const QString& name, double width, const grnames& siblings) {
    const int n = static_cast<int>(name.size());
    if (n <= shortnamestart || width <= 0) return QString();
    auto text = [&](int p, int s) { return name.left(p).trimmed() + ellipsis + name.right(s).trimmed(); };
    auto fits = [&](int p, int s) { return fm.horizontalAdvance(text(p, s)) <= width; };
    // The longest start worth trying: starts of 16, 32, 64 ... characters
    // until one alone is wider than the room, so that finding it costs
    // about what the start that fits costs to measure.
    int most = std::min(n, mostshown);
    for (int k = 2 * shortnamestart; k < most; k *= 2)
        if (fm.horizontalAdvance(name.left(k).trimmed()) > width) {
            most = k - 1;
            break;
        }
    // The start kept, blanks not counted, for each length of start; the
    // start keeps its least number of characters.
    std::vector<int> kept(static_cast<std::size_t>(most) + 1, 0);
    {
        int first = -1, last = -1;
        for (int p = 1; p <= most; ++p) {
            if (!name[p - 1].isSpace()) {
                if (first < 0) first = p - 1;
                last = p - 1;
            }
            kept[static_cast<std::size_t>(p)] = first < 0 ? 0 : last - first + 1;
        }
    }
    auto startok = [&](int p) { return kept[static_cast<std::size_t>(p)] >= shortnamestart; };
    // With p characters kept at the start, the fewest kept at the end that
    // no other name ends with as well (among those that start alike): the
    // most any name sharing at least p first characters shares at its end,
    // plus one.
    std::vector<int> least(static_cast<std::size_t>(most) + 2, 0);
    for (const auto& [front, back] : siblings.sharing(name, shortnamestart)) {
        const auto f = static_cast<std::size_t>(std::min(front, most + 1));
        least[f] = std::max(least[f], back + 1);
    }
    for (int p = most; p >= 0; --p)
        least[static_cast<std::size_t>(p)] = std::max(least[static_cast<std::size_t>(p)], least[static_cast<std::size_t>(p) + 1]);
    auto leastend = [&](int p) { return least[static_cast<std::size_t>(std::min(p, most + 1))]; };

    // The last word (or, where that does not tell the name apart, the last
    // words) kept whole at the end, with as much of the start as then fits.
    // Once an end does not fit beside the shortest start, no longer end
    // does.
    for (int j = n - 1; j > shortnamestart && n - j <= mostshown; --j) {
        if (!(name[j - 1].isSpace() && !name[j].isSpace())) continue;
        const int s = n - j;
        if (!fits(shortnamestart, s)) break;
        // The most of the start that fits: more start is wider.
        int lo = shortnamestart, hi = std::min(j - 1, most);
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fits(mid, s))
                lo = mid;
            else
                hi = mid - 1;
        }
        const int p = lo;
        if (startok(p) && leastend(p) <= s) return text(p, s);
    }
    // Else the longest start with an end of about a third of it, or with
    // as little end as tells the name apart (a character at least, where
    // that fits).
    int backupp = -1, backups = 0;
    for (int p = std::min(n - 2, most); p >= shortnamestart && startok(p); --p) {
        const int fewest = leastend(p);
        if (fewest > n - 1 - p) continue;
        const int s = std::max(fewest, std::min(n - 1 - p, p / 3));
        if (s <= mostshown && fits(p, s)) return text(p, s);
        const int some = std::max(fewest, std::min(n - 1 - p, 1));
        if (backupp < 0 && some <= mostshown && fits(p, some)) {
            backupp = p;
            backups = some;
        }
    }
    if (backupp < 0 && leastend(shortnamestart) == 0 && startok(shortnamestart) && fits(shortnamestart, 0)) {
        backupp = shortnamestart;
        backups = 0;
    }
    return backupp >= 0 ? text(backupp, backups) : QString();
}

}  // namespace

QString shortenedstart(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && text[a].isSpace()) ++a;
    while (b > a && text[b - 1].isSpace()) --b;
    if (b - a <= shortnamestart) return QString();
    return text.left(a) + text.mid(a, shortnamestart).trimmed() + ellipsis + text.mid(b);
}

QString fittedtext(const QFontMetricsF& fm, const QString& text, double width, const grnames& siblings) {
    // The one measurement of the whole text.
    if (fm.horizontalAdvance(text) <= width) return text;
    // Blanks that pad the text (a label kept off its leader line) stay;
    // the name between them is shortened, unless it fits once they are
    // measured apart.
    qsizetype a = 0, b = text.size();
    while (a < b && text[a].isSpace()) ++a;
    while (b > a && text[b - 1].isSpace()) --b;
    const QString before = text.left(a), after = text.mid(b), name = text.mid(a, b - a);
    const double room = width - fm.horizontalAdvance(before) - fm.horizontalAdvance(after);
    const bool padded = a > 0 || b < text.size();
    const QString core = padded && fm.horizontalAdvance(name) <= room ? name : shortname(fm, name, room, siblings);
    return core.isEmpty() ? QString() : before + core + after;
}

namespace {

// The sectors of one centre (a pie, or a rose): the disc they span, and
// their wedges cut into convex pieces of at most a quarter turn, in pixels.
struct sectorgroup {
    QPointF centre;
    double rx = 0, ry = 0;
    std::vector<QPolygonF> pieces;
};

std::vector<sectorgroup> sectorgroups(const grcontext& g) {
    std::vector<sectorgroup> groups;
    for (const grobject& o : g.grobjects) {
        if (o.otyp != otype::Sector || o.tag < 0 || o.tag > 3) continue;
        double cx = o.x1r, cy = o.y1r;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(o.r) || !std::isfinite(o.a1) ||
            !std::isfinite(o.a2) || !(o.r > 0) || o.a2 == o.a1)
            continue;
        topixel(g, cx, cy);
        const double rx = o.r * g.scalex, ry = o.r * g.scaley;
        if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(cx) || !std::isfinite(cy)) continue;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const sectorgroup& s) {
            return std::fabs(s.centre.x() - cx) < 0.5 && std::fabs(s.centre.y() - cy) < 0.5;
        });
        if (found == groups.end()) {
            groups.push_back(sectorgroup{QPointF(cx, cy), 0, 0, {}});
            found = std::prev(groups.end());
        }
        found->rx = std::max(found->rx, rx);
        found->ry = std::max(found->ry, ry);
        // Angles in degrees, counterclockwise in the world (y up), so
        // clockwise on the screen; each piece a fan of the centre and points
        // on the arc, whose chords an outer factor pushes onto the circle.
        const double lo = std::min(o.a1, o.a2), hi = std::min(std::max(o.a1, o.a2), lo + 360);
        const int n = static_cast<int>(std::ceil((hi - lo) / 90));
        for (int k = 0; k < n; ++k) {
            const double a = lo + (hi - lo) * k / n, b = lo + (hi - lo) * (k + 1) / n;
            constexpr int steps = 8;
            const double out = 1 / std::cos((b - a) / steps / 2 * std::numbers::pi / 180);
            QPolygonF piece;
            piece << QPointF(cx, cy);
            for (int i = 0; i <= steps; ++i) {
                const double t = (a + (b - a) * i / steps) * std::numbers::pi / 180;
                const double f = i == 0 || i == steps ? 1 : out;
                piece << QPointF(cx + f * rx * std::cos(t), cy - f * ry * std::sin(t));
            }
            found->pieces.push_back(piece);
        }
    }
    return groups;
}

bool insidedisc(const sectorgroup& s, const QPolygonF& shape) {
    if (!(s.rx > 0) || !(s.ry > 0)) return false;
    for (const QPointF& p : shape) {
        const double u = (p.x() - s.centre.x()) / s.rx, v = (p.y() - s.centre.y()) / s.ry;
        if (u * u + v * v > 1) return false;
    }
    return true;
}

// The sector groups of the render in progress: every text drawn asks for
// them, and a graph may hold many thousands of objects, so they are laid
// out once per render (laygraph starts each render afresh) and per list.
struct sectorcache {
    const grcontext* g = nullptr;
    const grobject* objects = nullptr;
    std::size_t count = 0;
    std::vector<sectorgroup> groups;
};
thread_local sectorcache sectorsofrender;

const std::vector<sectorgroup>& rendersectors(const grcontext& g) {
    sectorcache& c = sectorsofrender;
    if (c.g != &g || c.objects != g.grobjects.data() || c.count != g.grobjects.size()) {
        c.g = &g;
        c.objects = g.grobjects.data();
        c.count = g.grobjects.size();
        c.groups = sectorgroups(g);
    }
    return c.groups;
}

// The sibling names of the texts of the render in progress, by family.
enum class textfamily { horizontal, turned, top, right, count };

textfamily familyof(otype kind) {
    switch (kind) {
        case otype::TxtRot: return textfamily::turned;
        case otype::Toplabel: return textfamily::top;
        case otype::Rightlabel: return textfamily::right;
        default: return textfamily::horizontal;
    }
}

struct siblingcache {
    const grcontext* g = nullptr;
    const grobject* objects = nullptr;
    std::size_t count = 0;
    std::array<grnames, static_cast<std::size_t>(textfamily::count)> names;
};
thread_local siblingcache siblingsofrender;

// The names the render in progress left out: a render runs on one thread
// from its layout on (laygraph starts the count afresh).
struct namescount {
    const grcontext* g = nullptr;
    int names = 0;
    int shortened = 0;  // names shown shortened that a smaller type may show whole
};
thread_local namescount namesofrender;

// The scale values the render in progress shows, on its thread.
struct scalevaluesof {
    const grcontext* g = nullptr;
    scalevaluechoice choice;
};
thread_local scalevaluesof scalevaluesrender;

}  // namespace

scalevaluechoice& scalevaluesofrender(const grcontext& g) {
    if (scalevaluesrender.g != &g) scalevaluesrender = {&g, {}};
    return scalevaluesrender.choice;
}

const grnames& textsiblings(const grcontext& g, otype kind) {
    siblingcache& c = siblingsofrender;
    if (c.g != &g || c.objects != g.grobjects.data() || c.count != g.grobjects.size()) {
        c.g = &g;
        c.objects = g.grobjects.data();
        c.count = g.grobjects.size();
        std::array<QStringList, static_cast<std::size_t>(textfamily::count)> lists;
        for (const grobject& o : g.grobjects)
            if (o.otyp == otype::Txt || o.otyp == otype::TxtRight || o.otyp == otype::TxtCenter ||
                o.otyp == otype::TxtRot || o.otyp == otype::Toplabel || o.otyp == otype::Rightlabel)
                lists[static_cast<std::size_t>(familyof(o.otyp))] << o.text;
        for (std::size_t f = 0; f < lists.size(); ++f) c.names[f] = grnames(lists[f]);
    }
    return c.names[static_cast<std::size_t>(familyof(kind))];
}

QPolygonF textinkshape(const QPainter& canvas, const QString& text, double x, double y) {
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    return canvas.worldTransform().map(QPolygonF(fm.tightBoundingRect(text).translated(x, y)));
}

bool shapesoverlap(const QPolygonF& a, const QPolygonF& b) {
    if (a.size() < 3 || b.size() < 3 || !a.boundingRect().intersects(b.boundingRect())) return false;
    // Separating axes: the normals of every edge of both shapes. Shapes that
    // overlap by no more than half a pixel along one of them are apart.
    for (const QPolygonF* p : {&a, &b})
        for (qsizetype i = 0; i < p->size(); ++i) {
            const QPointF e = p->at((i + 1) % p->size()) - p->at(i);
            const double len = std::hypot(e.x(), e.y());
            if (len <= 0) continue;
            const QPointF n(-e.y() / len, e.x() / len);
            auto span = [&n](const QPolygonF& q) {
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                for (const QPointF& v : q) {
                    const double d = v.x() * n.x() + v.y() * n.y();
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                return std::pair(lo, hi);
            };
            const auto [alo, ahi] = span(a);
            const auto [blo, bhi] = span(b);
            if (std::min(ahi, bhi) - std::max(alo, blo) <= 0.5) return false;
        }
    return true;
}

// Texts are recorded, and left out for clashing, only during a render
// (drawgraph sets the text area for its length): a drawer called on its own
// draws what it is given.
void recordtext(grcontext& g, const QString& text, const QPolygonF& shape) {
    const QRectF box = shape.boundingRect();
    if (box.isEmpty() || g.textarea.isEmpty()) return;
    g.drawntexts.push_back({text, shape, box, g.textarea});
}

void noteleftout(grcontext& g, int count, bool names) {
    if (g.textarea.isEmpty() || count <= 0) return;
    g.textsleftout += count;
    if (!names) return;
    if (namesofrender.g != &g) namesofrender = {&g, 0, 0};
    namesofrender.names += count;
}

int namesleftout(const grcontext& g) { return namesofrender.g == &g ? namesofrender.names : 0; }

void noteshortened(grcontext& g) {
    if (g.textarea.isEmpty()) return;
    if (namesofrender.g != &g) namesofrender = {&g, 0, 0};
    ++namesofrender.shortened;
}

int namesshortened(const grcontext& g) { return namesofrender.g == &g ? namesofrender.shortened : 0; }

bool crossessectors(const grcontext& g, const QPolygonF& shape) {
    for (const sectorgroup& s : rendersectors(g)) {
        if (insidedisc(s, shape)) continue;
        for (const QPolygonF& piece : s.pieces)
            if (shapesoverlap(piece, shape)) return true;
    }
    return false;
}

namespace {

// A text's box (four corners, upright or turned) moved out by d pixels on
// every side; other shapes as they are.
QPolygonF grownbox(const QPolygonF& shape, double d) {
    QPolygonF q = shape;
    if (q.size() > 1 && q.front() == q.back()) q.removeLast();
    if (q.size() != 4) return shape;
    const QPointF u = q[1] - q[0], v = q[3] - q[0];
    const double lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
    if (lu == 0 || lv == 0) return shape;
    const QPointF du = u / lu * d, dv = v / lv * d;
    return QPolygonF{q[0] - du - dv, q[1] + du - dv, q[2] + du + dv, q[3] - du + dv};
}

}  // namespace

bool textclashes(const grcontext& g, const QPolygonF& shape) {
    if (g.textarea.isEmpty()) return false;
    // Shapes that overlap by no more than half a pixel are apart: grown by
    // the gap and that half pixel, the ink meets no ink nearer than the gap.
    const QPolygonF spaced = grownbox(shape, textinkgap + 0.5);
    for (const grtextbox& t : g.drawntexts)
        if (shapesoverlap(t.shape, spaced)) return true;
    return crossessectors(g, shape);
}

void starttextrender(grcontext& g) {
    sectorsofrender = {};
    siblingsofrender = {};
    namesofrender = {&g, 0, 0};
    scalevaluesrender = {&g, {}};
}

double legendpitch(const QFontMetricsF& fm) { return std::max(12.0, std::ceil(fm.height()) - 1); }

double legendpitch(const QFontMetricsF& fm, const QStringList& names) {
    // Names with a parenthesis or an accented capital above one with a
    // descender reach nearly a whole line: their rows move apart so that
    // the inks keep the gap between texts.
    double top = 0, bottom = 0;
    for (const QString& t : names) {
        const QRectF ink = fm.tightBoundingRect(t);
        top = std::min(top, ink.top());
        bottom = std::max(bottom, ink.bottom());
    }
    return std::max(legendpitch(fm), std::ceil(bottom - top + textinkgap));
}

double legendmostshare(const grcontext& g) { return g.keepaspect && !g.frame ? 0.8 : 0.7; }

namespace {

// A graph of a fixed aspect without a frame (pies, a ternary or Venn
// diagram) has its plot area narrowed to its shape, and nothing marks that
// area's edges: its legend spans the bitmap, less a few pixels, centred.
bool openlegend(const grcontext& g) { return g.keepaspect && !g.frame; }

}  // namespace

QPointF legendanchor(const grcontext& g, int /*n*/, int i, const legendgrid& grid) {
    const int rows = std::max(1, grid.rows);
    const bool open = openlegend(g);
    const double left = open ? std::min(g.xmargin, 4) : g.xmargin;
    const std::size_t column = static_cast<std::size_t>((i - 1) / rows);
    const int row = (i - 1) % rows;
    const double at = column < grid.columns.size() ? grid.columns[column] : 0;
    return QPointF(left + grid.shift + at, 10 + (open ? g.legenddrop : 0) + grid.pitch * row);
}

double legendtextroom(const grcontext& g, int n, int i, const legendgrid& grid) {
    const int rows = std::max(1, grid.rows);
    const bool last = (i - 1) / rows == (n - 1) / rows;
    const double x = legendanchor(g, n, i, grid).x();
    const double end =
        last ? (g.bitmap ? g.bitmap->width() : 0) - 4 : legendanchor(g, n, i + rows, grid).x() - legendcolumngap;
    return end - (x + 15);
}

std::vector<QRectF> legendboxes(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out;
    const int n = static_cast<int>(g.legendstringlist.size());
    if (!g.legend || n == 0 || !g.bitmap) return out;
    const legendgrid grid = laylegend(g, fm);
    const grnames names(g.legendstringlist);
    for (int i = 1; i <= n; ++i) {
        const QPointF a = legendanchor(g, n, i, grid);
        const QString t = fittedtext(fm, g.legendstringlist.at(i - 1), legendtextroom(g, n, i, grid), names);
        const double h = std::max(12.0, fm.height());
        // The ink may reach past the advance.
        const double w = std::max(fm.horizontalAdvance(t), fm.tightBoundingRect(t).right()) + 1;
        out.emplace_back(a.x() - 5, a.y() + 6 - h / 2, 20 + w, h);
    }
    return out;
}

namespace {

// Lays the columns of `grid.rows` entries side by side from the legend's
// left edge: each as wide as its longest name where all of them fit
// before the bitmap's edge (less 4 pixels), else each as wide as its
// longest name or a width they all share, whichever is less, the widest
// that lets the last column end there. True when every name fits whole.
bool packlegend(const grcontext& g, const std::vector<double>& advances, legendgrid& grid) {
    const int n = static_cast<int>(advances.size());
    const int rows = std::max(1, grid.rows);
    const int columns = n == 0 ? 0 : (n - 1) / rows + 1;
    std::vector<double> widest(static_cast<std::size_t>(columns), 0);
    for (int i = 0; i < n; ++i) {
        double& w = widest[static_cast<std::size_t>(i / rows)];
        w = std::max(w, advances[static_cast<std::size_t>(i)]);
    }
    // Whole pixels: the anchors stand on pixels, and a name's room is
    // never a rounding short of its width.
    for (double& w : widest) w = std::ceil(w);
    const double left = openlegend(g) ? std::min(g.xmargin, 4) : g.xmargin;
    const double room = (g.bitmap ? g.bitmap->width() : 0) - 4 - left;
    // The width the columns take when no name is wider than `most`.
    auto span = [&](double most) {
        double s = 0;
        for (const double w : widest) s += 15 + std::min(w, most);
        return s + legendcolumngap * std::max(0, columns - 1);
    };
    const double longest = widest.empty() ? 0 : *std::max_element(widest.begin(), widest.end());
    const bool whole = span(longest) <= room;
    double most = longest;
    if (!whole) {
        // The largest width in whole pixels that fits.
        double lo = 0, hi = longest;
        while (hi - lo > 1) {
            const double mid = std::floor((lo + hi) / 2);
            (span(mid) <= room ? lo : hi) = mid;
        }
        most = lo;
    }
    grid.columns.assign(static_cast<std::size_t>(columns), 0);
    for (int c = 1; c < columns; ++c)
        grid.columns[static_cast<std::size_t>(c)] = grid.columns[static_cast<std::size_t>(c) - 1] + 15 +
                                                    std::min(widest[static_cast<std::size_t>(c) - 1], most) +
                                                    legendcolumngap;
    return whole;
}

legendgrid legendrows(const grcontext& g, const QFontMetricsF& fm, double H) {
    legendgrid grid;
    grid.pitch = legendpitch(fm, g.legendstringlist);
    const int n = static_cast<int>(g.legendstringlist.size());
    std::vector<double> advances;
    for (const QString& t : g.legendstringlist) advances.push_back(fm.horizontalAdvance(t));
    // The legend may take up to 30 % of the bitmap's height (60 % over a
    // graph of a fixed aspect, which is narrowed to its shape and leaves
    // the room).
    const bool open = openlegend(g);
    const double share = open ? 0.6 : 0.3;
    const int most = std::max(4, static_cast<int>((share * H - 10 - 6 - fm.height() / 2 - 3) / grid.pitch) + 1);
    const int tallest = std::max(4, std::min(n, most));
    for (int rows = 4; rows <= tallest; ++rows) {
        grid.rows = rows;
        if (packlegend(g, advances, grid)) return grid;
    }
    // The names do not fit whole side by side: the fewest columns the
    // height allows, the longest names shortened to share the width; where even those leave a
    // text no room for its shortening (a small graph of long names), the
    // legend takes up to 45 % of the height (60 % when open), so that every
    // entry keeps a name that tells it from the others.
    const grnames names(g.legendstringlist);
    auto named = [&](const legendgrid& at) {
        for (int i = 1; i <= n; ++i) {
            const QString& t = g.legendstringlist.at(i - 1);
            if (!t.trimmed().isEmpty() && fittedtext(fm, t, legendtextroom(g, n, i, at), names).isEmpty()) return false;
        }
        return true;
    };
    // An open legend takes the fewest rows that name every entry (its box
    // is sized to it); another the widest columns first. A legend whose
    // names find no room even so, at the least text size (the render draws
    // its texts smaller first, grrender.h), takes more of the box, up to
    // legendmostshare: the plot gives way rather than an entry lose its
    // name.
    auto rowsupto = [&](double part) {
        return std::max(tallest, std::min(n, static_cast<int>((part * H - 10 - 6 - fm.height() / 2 - 3) / grid.pitch) + 1));
    };
    const int more = rowsupto(open ? share : 0.45);
    for (int rows = open ? 4 : tallest; rows <= more; ++rows) {
        grid.rows = rows;
        packlegend(g, advances, grid);
        if (named(grid)) return grid;
    }
    const int last = g.fontsize <= leastfontsize + 1e-3f ? rowsupto(legendmostshare(g)) : more;
    for (int rows = more + 1; rows <= last; ++rows) {
        grid.rows = rows;
        packlegend(g, advances, grid);
        if (named(grid)) return grid;
    }
    grid.rows = tallest;
    packlegend(g, advances, grid);
    return grid;
}

}  // namespace

legendgrid laylegend(const grcontext& g, const QFontMetricsF& fm, double height) {
    legendgrid grid = legendrows(g, fm, height >= 0 ? height : g.bitmap ? g.bitmap->height() : 0);
    const int n = static_cast<int>(g.legendstringlist.size());
    if (!openlegend(g) || n == 0 || !g.bitmap) return grid;
    // An open legend narrower than the bitmap stands centred over the graph.
    const grnames names(g.legendstringlist);
    double left = HUGE_VAL, right = -HUGE_VAL;
    for (int i = 1; i <= n; ++i) {
        const double x = legendanchor(g, n, i, grid).x();
        const QString t = fittedtext(fm, g.legendstringlist.at(i - 1), legendtextroom(g, n, i, grid), names);
        left = std::min(left, x);
        right = std::max(right, x + 15 + fm.horizontalAdvance(t));
    }
    grid.shift = std::max(0.0, std::floor((g.bitmap->width() - 4 - right - (left - 4)) / 2));
    return grid;
}

double legendneed(const grcontext& g, const QFontMetricsF& fm, double height) {
    const int n = static_cast<int>(g.legendstringlist.size());
    if (!g.legend || n == 0) return 0;
    const legendgrid grid = laylegend(g, fm, height);
    const int rows = std::min(n, grid.rows);
    return 10 + grid.pitch * (rows - 1) + 6 + fm.height() / 2 + 3;
}

}  // namespace stelk
