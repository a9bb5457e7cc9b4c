#include "graph/grlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "graph/grcolorscale.h"
#include "graph/grlegend.h"
#include "graph/grscale.h"

namespace stelk {

bool drawablerange(double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return false;
    // A span that overflows has no scale; one of a few denormal units gives
    // an infinite number of pixels per unit.
    const double span = end - start;
    return std::isfinite(span) && std::isfinite(1e6 / span);
}

grnames::grnames(const QStringList& names) {
    for (const QString& n : names) sorted_ << n.trimmed();
    sorted_.sort();
    sorted_.removeDuplicates();
}

std::vector<std::pair<int, int>> grnames::sharing(const QString& name, int least) const {
    std::vector<std::pair<int, int>> out;
    if (name.size() < least) return out;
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

double deg(double d) { return d * std::numbers::pi / 180; }

// Pixels each side of the plot area needs for its texts.
struct sides {
    double left = 0, right = 0, top = 0, bottom = 0;
};

double widestcategory(const QFontMetricsF& fm, const QStringList& names) {
    double w = 0;
    for (const QString& t : names) w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

sides needs(const grcontext& g, const QFontMetricsF& fm) {
    sides n;
    const double th = fm.height();
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double right = W - rightmargin(g), bottom = H - bottommargin(g);
    if (g.axes && g.ternary) {
        n.left = fm.horizontalAdvance(g.ternarylabel2) + 4;
        n.right = fm.horizontalAdvance(g.ternarylabel3) + 4;
        n.bottom = 5 + th + 2;
    } else if (g.axes) {
        if (verticalticksshown(g)) {
            const std::vector<axistick> ticks = axisticks(g, false, fm);
            double w = 0;
            for (const axistick& t : ticks) {
                w = std::max(w, fm.horizontalAdvance(t.label));
                // A label at an end of the axis stands half over the margin.
                n.top = std::max(n.top, th / 2 + 1 - (t.pixel - g.ymargin));
                n.bottom = std::max(n.bottom, th / 2 + 1 - (bottom - t.pixel));
            }
            const bool title = !(g.flipaxes ? g.xlabeltext : g.ylabeltext).isEmpty();
            // Labels end 7 pixels left of the axis, which runs along the
            // plot area's left edge or, through the origin, x0 pixels right
            // of it; the turned title stands from 10 pixels off the
            // bitmap's edge, left of them.
            const double x0 = g.centerAx ? originx(g) : 0;
            const double spill = std::isfinite(x0) ? std::max(0.0, w + 7 - x0) : w + 7;
            n.left = std::max(n.left, (spill > 0 ? spill + 3 : 0) + (title ? 10 + th + 2 : 0));
        }
        // Category labels end 3 pixels left of the axis; an axis title
        // beside them stands from 10 pixels off the bitmap's edge.
        const double titleline = 10 + th + 2;
        if (g.ylabels)
            n.left = std::max(n.left, widestcategory(fm, g.ylabelstringlist) + 6 + (g.ylabeltext.isEmpty() ? 0 : titleline));
        if (g.xlabels && g.flipaxes)
            n.left = std::max(n.left, widestcategory(fm, g.xlabelstringlist) + 6 + (g.xlabeltext.isEmpty() ? 0 : titleline));
        if (horizontalticksshown(g)) {
            const std::vector<axistick> ticks = axisticks(g, true, fm);
            if (!g.centerAx) n.bottom = std::max(n.bottom, 5 + th + 2);
            // Through the origin, the labels hang 7 pixels below an axis y0
            // pixels above the plot area's bottom edge.
            const double y0 = originy(g);
            if (g.centerAx && std::isfinite(y0)) n.bottom = std::max(n.bottom, 7 + th - y0 + 2);
            if (!(g.flipaxes ? g.ylabeltext : g.xlabeltext).isEmpty()) n.bottom = std::max(n.bottom, 25 + th + 2);
            // The labels at the ends of the axis stand half over the
            // margins; through the origin, at the height of the turned
            // title of the vertical axis, they stand right of it too.
            const bool besidetitle = g.centerAx && verticalticksshown(g) &&
                                     !(g.flipaxes ? g.xlabeltext : g.ylabeltext).isEmpty();
            for (const axistick& t : ticks) {
                const double half = fm.horizontalAdvance(t.label) / 2 + 2;
                n.left = std::max(n.left, half - (t.pixel - g.xmargin) + (besidetitle ? 10 + th + 2 : 0));
                n.right = std::max(n.right, half - (right - t.pixel));
            }
        }
        if (g.xlabels && !g.flipaxes) {
            // The turned labels, and under them the axis title.
            const double r = g.vertfontrotation;
            const double w = widestcategory(fm, g.xlabelstringlist);
            const double labels = 3 + w * std::sin(deg(r)) + th * std::fabs(std::cos(deg(r)));
            n.bottom = std::max(n.bottom, labels + 2 + (g.xlabeltext.isEmpty() ? 0 : 4 + th + 2));
        }
    }
    if (g.legend && !g.legendstringlist.isEmpty()) {
        n.top = std::max(n.top, legendneed(g, fm));
    } else if (!g.title.isEmpty()) {
        n.top = std::max(n.top, th + 6);
    }
    if (g.colorscale) n.right = std::max(n.right, colorscaleneed(g, fm));
    if (g.sizekeymax > 0) n.right = std::max(n.right, sizekeyneed(g, fm));
    // Edge labels of matrices and trees, turned by the graph's rotation.
    const double v = deg(g.vertfontrotation), s = std::sin(v), c = std::fabs(std::cos(v));
    for (const grobject& o : g.grobjects) {
        if (o.tag != 10) continue;
        const double w = fm.horizontalAdvance(o.text);
        if (o.otyp == otype::Toplabel) {
            n.top = std::max(n.top, w * s + th * c + 6 + 2);
            // A label turned toward the right ends beyond its slot; the
            // right margin takes what passes the bitmap's edge, knowing
            // that a wider margin moves the places left with the plot area.
            const double places = o.x2 + 1;
            if (o.x1 > 0 && places > 0 && c > 1e-9) {
                const double L = g.xmargin, beyond = w * c + th * s / 2 + 3;
                n.right = std::max(n.right, (L + o.x1 * (W - L) / places + beyond - W) * places / o.x1);
            }
        }
        if (o.otyp == otype::Rightlabel) n.right = std::max(n.right, th * c / 2 + w * c + th * s + 3);
    }
    return n;
}

// A margin no text needs keeps the frame and the marks this far from the
// bitmap's edge.
constexpr int edgemargin = 8;

// The least margin: the one asked for (explicitly, by a window or the
// preferences window), else the edge margin.
int basemargin(std::int32_t& margin, std::int32_t& want, std::int32_t laid, bool& asked) {
    if (margin != laid) {
        want = margin;
        asked = true;
    }
    return asked ? want : edgemargin;
}

// Sets the four margins as laid out by this render.
void setmargins(grcontext& g, int left, int top, int right, int bottom) {
    g.xmargin = g.laidxmargin = left;
    g.ymargin = g.laidymargin = top;
    g.laidrightmargin = right;
    g.laidbottommargin = bottom;
    fitscale(g);
}

// Narrows the plot area on one axis, centred between the margins the
// texts need, so that a world unit spans the same number of pixels on both.
void equalscales(grcontext& g) {
    if (!drawablerange(g.xscalestart, g.xscaleend) || !drawablerange(g.yscalestart, g.yscaleend)) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const int right = rightmargin(g), bottom = bottommargin(g);
    const double PW = W - g.xmargin - right, PH = H - g.ymargin - bottom;
    if (PW <= 0 || PH <= 0) return;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    const double s = std::min(PW / dx, PH / dy);
    const int ex = static_cast<int>(std::floor(PW - s * dx)), ey = static_cast<int>(std::floor(PH - s * dy));
    setmargins(g, g.xmargin + ex / 2, g.ymargin + ey / 2, right + ex - ex / 2, bottom + ey - ey / 2);
    // Whole-pixel margins leave the two scales a fraction apart: the
    // smaller serves both.
    g.scalex = g.scaley = std::min(g.scalex, g.scaley);
}

}  // namespace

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
};
thread_local namescount namesofrender;

}  // namespace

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

void laygraph(grcontext& g, const QPainter& canvas, bool notestrip) {
    sectorsofrender = {};
    siblingsofrender = {};
    namesofrender = {&g, 0};
    g.guidelinesofrender.clear();
    if (!g.bitmap) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const int basex = basemargin(g.xmargin, g.wantxmargin, g.laidxmargin, g.xmarginasked);
    const int basey = basemargin(g.ymargin, g.wantymargin, g.laidymargin, g.ymarginasked);
    // Texts may widen a margin up to 30 % of the bitmap, so that the plot
    // area keeps at least 40 %; names listed along a side (category and
    // edge labels, the titles of keys) up to 45 % where the bitmap is
    // large enough, so that names of some 30 characters show whole on
    // graphs of the usual sizes. What does not fit then is
    // shortened or left out where it is drawn.
    // On a small bitmap 30 % does not hold an axis's tick labels beside its
    // title (some 60 pixels), which then print over each other: there the
    // axis texts may take up to 90 pixels, never more than 45 %.
    auto axescap = [](double size) { return static_cast<int>(std::max(size * 0.3, std::min(size * 0.45, 90.0))); };
    const int capx = std::max(basex, axescap(W));
    const int capy = std::max(basey, axescap(H));
    // On a small bitmap the plot keeps 180 pixels before names take more
    // than the usual share (at a window's usual 350 pixels, names of 30
    // characters then show whole).
    auto namescap = [](double size) { return static_cast<int>(std::clamp(size - 180, size * 0.3, size * 0.45)); };
    const int namesx = std::max(basex, namescap(W));
    const int namesy = std::max(basey, namescap(H));
    bool top = false, right = false;
    for (const grobject& o : g.grobjects) {
        top = top || (o.tag == 10 && o.otyp == otype::Toplabel);
        right = right || (o.tag == 10 && o.otyp == otype::Rightlabel);
    }
    const bool axes = g.axes && !g.ternary;
    // Names along the left side keep at least the room of their shortest
    // shortening (their first characters, the ellipsis and a few of their
    // last), up to half the bitmap, rather than vanish on a small graph.
    const QFontMetricsF names(canvas.font(), canvas.device());
    auto leastroom = [&names](const QStringList& list, double most) {
        double w = 0;
        for (const QString& n : list) {
            const QString t = n.trimmed();
            const QString least = t.size() > shortnamestart + 4 ? t.left(shortnamestart) + QChar(0x2026) + t.right(3) : t;
            w = std::max(w, names.horizontalAdvance(least));
        }
        return static_cast<int>(std::min(std::ceil(w) + 7, most));
    };
    int capleft = axes && (g.ylabels || (g.xlabels && g.flipaxes)) ? namesx : capx;
    if (axes && g.ylabels) capleft = std::max(capleft, leastroom(g.ylabelstringlist, W * 0.5));
    if (axes && g.xlabels && g.flipaxes) capleft = std::max(capleft, leastroom(g.xlabelstringlist, W * 0.5));
    int capbottom = axes && g.xlabels && !g.flipaxes ? namesy : capy;
    if (axes && g.xlabels && !g.flipaxes) {
        // Turned names under the plot likewise keep the room of their
        // shortest shortening, with the axis title under them, up to half
        // the bitmap: the plot gives way rather than a name be left out.
        const double r = g.vertfontrotation * std::numbers::pi / 180, th = names.height();
        const double w = leastroom(g.xlabelstringlist, W) - 7;
        const double turned = 3 + w * std::sin(r) + th * std::fabs(std::cos(r)) + 2 + (g.xlabeltext.isEmpty() ? 0 : 4 + th + 2);
        capbottom = std::max(capbottom, static_cast<int>(std::min(std::ceil(turned), H * 0.5)));
    }
    const bool keys = g.colorscale || g.sizekeymax > 0;
    // A legend of long names may take up to 45 % of the height (60 % over a
    // graph of a fixed aspect), and more where that is what keeps its
    // names (grlegend.h).
    const int legendcap = g.legend ? std::max(basey, static_cast<int>(H * legendmostshare(g))) : 0;
    int capright = right || keys ? namesx : capx;
    // A key's title names the variable the key stands for: it keeps its
    // whole width, up to half the bitmap, where the usual share would
    // leave it out on a small graph.
    for (const QString* title : {g.colorscale ? &g.colorscaletitle : nullptr, g.sizekeymax > 0 ? &g.sizekeytitle : nullptr})
        if (title && !title->isEmpty())
            capright = std::max(capright, static_cast<int>(std::min(std::ceil(names.horizontalAdvance(*title) + 8), W * 0.5)));
    const int captop = std::max(top ? namesy : capy, legendcap);
    setmargins(g, basex, basey, basex, basey);
    const QFontMetricsF fm(canvas.font(), canvas.device());
    const int strip = notestrip ? static_cast<int>(std::ceil(fm.height())) + 4 : 0;
    // The tick labels and keys depend on the scale, which the margins and
    // the symbols' room change: later passes measure them again and only
    // ever widen.
    for (int pass = 0; pass < 3; ++pass) {
        const sides n = needs(g, fm);
        auto side = [&](double need, int base, int cap, int was) {
            const int m = std::max(base, std::min(static_cast<int>(std::ceil(need)), cap));
            return pass == 0 ? m : std::max(m, was);
        };
        // A side may also take what the opposite one leaves of 60 %: on a
        // narrow graph the tick labels and the title beside them keep apart.
        const int r = side(n.right, basex, capright, rightmargin(g));
        const int b = side(n.bottom, basey, capbottom, bottommargin(g) - strip);
        const int l = side(n.left, basex, std::max(capleft, static_cast<int>(W * 0.6) - r), g.xmargin);
        const int t = side(n.top, basey, std::max(captop, static_cast<int>(H * 0.6) - b - strip), g.ymargin);
        setmargins(g, l, t, r, b + strip);
        // Symbols and turned names at the ends of a fitted range are kept
        // whole at the size the plot area now has.
        padsymbols(g, &fm);
    }
    if (g.keepaspect) {
        equalscales(g);
        padsymbols(g, &fm);
        equalscales(g);
    }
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
    if (namesofrender.g != &g) namesofrender = {&g, 0};
    namesofrender.names += count;
}

int namesleftout(const grcontext& g) { return namesofrender.g == &g ? namesofrender.names : 0; }

bool crossessectors(const grcontext& g, const QPolygonF& shape) {
    for (const sectorgroup& s : rendersectors(g)) {
        if (insidedisc(s, shape)) continue;
        for (const QPolygonF& piece : s.pieces)
            if (shapesoverlap(piece, shape)) return true;
    }
    return false;
}

void reserveaxistexts(grcontext& g, const QPainter& canvas) {
    if (g.textarea.isEmpty()) return;
    const QFontMetricsF fm(canvas.font(), canvas.device());
    for (const QRectF& box : axistextsinplot(g, fm)) g.drawntexts.push_back({QString(), QPolygonF(box), box, g.textarea});
    // The legend is drawn after the objects, in the top margin; a graph
    // without a frame draws its objects' texts there too (a pie's slice
    // names, a mosaic's row names), which keep off the legend's entries.
    if (!g.frame)
        for (const QRectF& box : legendboxes(g, fm)) g.drawntexts.push_back({QString(), QPolygonF(box), box, g.textarea});
}

void releaseaxistexts(grcontext& g) {
    std::erase_if(g.drawntexts, [](const grtextbox& t) { return t.text.isEmpty(); });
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
    // Texts keep a gap of more than two pixels, so that two never read as
    // one ("Core 5Core 7").
    const QPolygonF spaced = grownbox(shape, 2.5);
    for (const grtextbox& t : g.drawntexts)
        if (shapesoverlap(t.shape, spaced)) return true;
    return crossessectors(g, shape);
}

}  // namespace stelk
