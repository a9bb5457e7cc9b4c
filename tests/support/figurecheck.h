// Checks that a graph reads as a finished figure. A render records every
// text it draws with its ink box, its role and the data mark it labels
// (grcontext::drawntexts), and, while grcontext::recordmarks is set,
// every data mark's outline (grcontext::drawnmarks, graph/grrecord.h).
// figurefaults reads that record and names every way the figure breaks
// the rules of a finished figure:
//   1. no text over another text, nor touching it (two pixels apart at
//      least, so that two texts never read as one; three between level
//      texts side by side on one line, a blank's width);
//   2. no text over a data mark other than the one it labels or the shape
//      it stands inside (guides, grobject::guide, may be crossed);
//   3. no text and no mark cut by the drawing's edge or the plot frame (a
//      mark its drawer cut at the world range is cut too, except a
//      straight line cut at both ends: a line drawn across the plot), and
//      no filled bar whose end stands on the frame (within a pixel), where
//      the two merge; a bar's base on the zero baseline may stand there;
//      no curve whose highest or lowest point lies on the frame's top or
//      foot (within a pixel) where the range was fitted to the data, nor
//      one that runs along its left or right side (more than 4 pixels of
//      the curve within a pixel of it) where that end was fitted: a
//      series may start and end on those sides, meeting them at an angle;
//   4. nothing dropped silently: every text object, legend entry and
//      category name in the range is drawn, whole or shortened, in a
//      colour that shows, unless a note says what is left out; numbers
//      that count their categories' places (1, 2, 3, ...) are thinned as
//      ticks are, every k-th shown, without a note; the values of a
//      scale's rings (a radar's, grtexts.h scalevalue) are tick labels:
//      note or none, those shown are every k-th of them, never a run with
//      the values at one end left out (only a scale with no value shown
//      at all is one a note may count), and each value shown stands
//      nearer its own ring than any other;
//   5. a shortened name keeps at least 8 characters before the ellipsis
//      (names of 8 characters or fewer may keep fewer), and two different
//      names never shorten to the same text;
//   6. every legend entry has a swatch drawn as a mark of the graph is
//      drawn (symbol, stroke, fill, colour), and the entries' swatches
//      differ;
//   7. the drawn content (texts, marks, the frame with its axes) spans at
//      least 85 % of the bitmap in both directions, or, for a graph of a
//      fixed aspect (a round figure, figureneeds round, among them), in one
//      of them and centred in both;
//   8. the keys and titles the graph needs: an axis title where the axis
//      shows a named data column, a colour key where colour stands for
//      values, a key that shows each value once (and, in the exported
//      file, valid attribute values: figureexport.h);
//   9. a name that identifies something is never left out, whatever a
//      note says, at any size: legend entries (never a swatch without its
//      name), category names along the axes (numbers there are thinned as
//      ticks are), edge labels of matrices and trees,
//      turned names (a mosaic's rows, a tree's tips), titles centred on
//      their place (a pie's), the corner names of a ternary plot, the
//      names a window ties to their place (a radar's axes, a tree's tips),
//      and the names placed as labels are (grtexts.h addtxtname): the
//      variables of biplots, triplots and loading arrows, the series named
//      at their curves, the samples titled over their columns;
//      only a pie may leave to its legend the names the legend shows (its
//      slice names); a mosaic's row is named level with its band, and
//      only where the name of a taller band takes that room may its name
//      give way, with a note;
//  10. every point label (the repelled labels of scatters, score plots,
//      biplots, ternary and network plots) is its own point's: one that
//      stands nearer to another point than to its own is joined to its own
//      by a leader line (points that coincide, within coincidentpoints,
//      grrepel.h, are one point, and the labels of such a spot stacked
//      together are one block: nearer to the spot than to any other point,
//      or led to it by one line), no two leader lines cross, and at the window's own
//      size up to 40 point labels are all shown, in a ternary too (the
//      render draws its texts smaller, down to 7 points, and the window's
//      graph keeps a least size and scrolls, before it leaves one out);
//  11. no line (axis, axis through the origin, tick, grid line, frame,
//      leader line, guide, or the line a text labels) runs through a text,
//      other than the text's own leader line, and no point label or name
//      stands against an axis through the origin (within two pixels of
//      it), where it reads as that axis's label;
//  12. series are told apart: the swatches of any two legend entries
//      differ by a symbol, a dash or clearly in colour (Delta E of at least
//      20), and no line or outline is drawn in a tint too pale to see on
//      white;
//  13. round figures keep a useful size: each pie at least 60 pixels
//      across; a ternary triangle, a polar plot and a network (figureneeds
//      round) at least 60 % of the box's shorter side; and a polar grid
//      is drawn round, one unit as long across as up and down (within
//      1 %), or its rings are ellipses and its sectors misdrawn;
//  14. tick labels stand beside their ticks, centred on them along the
//      axis, never among the data: no point stands within 4 pixels of a
//      tick label, where the number would read as that point's label, and
//      the numbers of an axis through the origin stand under it and left
//      of it, never on its far side among the points (a point label that
//      competes with a tick label moves, not the tick label, and no
//      label stands in the row of an axis's numbers within half a line
//      of one, where it reads as one of them; a ternary's grid values
//      too keep 4 pixels from every point); an axis
//      through the origin shows at least two numbers and a third of its
//      ticks' (where points cover it, its numbers stand at the frame's edge);
//  15. a leader line runs along no axis, tick, grid line or frame (within
//      two pixels and a half of it, nearly parallel, over more than six
//      pixels), and a point label's leader line is no longer than a
//      quarter of the plot area's shorter side: a label is tried beside
//      its point, then where the force puts it, then on rings, and a
//      longer line is a last resort that this rule reports. The name at an
//      arrow's tip (grtexts.h addtxtarrowname) may be led further where
//      its tip stands in a crowd (an arrow of nearly no length under a
//      cloud of thousands of points), as it must be shown (rule 9): only
//      ahead of the arrow, at 15 to 65 degrees off its line, so that the
//      line reads neither as the arrow drawn longer nor as another arrow.
// Where the exported files disagree with the screen the fault is counted
// under exportrule (figureexport.h).
// The windows are checked at their own size and at a small one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLineF>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "forms/graphplace.h"
#include "graph/grcolors.h"
#include "graph/graxes.h"
#include "graph/grcontext.h"
#include "graph/grlayout.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grrecord.h"
#include "graph/grrender.h"
#include "graph/grplacelimits.h"
#include "graph/grplacemarks.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"

// ---- Rule 16 ------------------------------------------------------------------
//  16. the exported files show what the screen shows: every dash, symbol
//      and fill of the screen is in the SVG and in the PDF file, each mark
//      stroked in the screen's colour, width and dash, filled in its colour
//      and opacity, and each point symbol in its own shape
//      (support/figureexport.h, exportlookrule).
// ---- end of rule 16 -----------------------------------------------------------
// ---- Rule 17 ------------------------------------------------------------------
//  17. a window opens at a size that shows its whole graph where the screen
//      has room: at the window's own size, once the graph has found the
//      room its labels need, no graph on view scrolls sideways unless the
//      window is as wide as the screen's room, nor up and down unless it
//      is as tall (support/figurewalk.h, openscropped; the graphs on tabs
//      not on view at the first showing too).
// ---- end of rule 17 -----------------------------------------------------------

namespace stelk::test {

inline std::string describe(const grtextbox& t) {
    const QRectF& b = t.box;
    return "\"" + t.text.toStdString() + "\" at (" + std::to_string(b.left()) + ", " + std::to_string(b.top()) +
           ") " + std::to_string(b.width()) + " x " + std::to_string(b.height());
}

// The texts of the graph's last render: none overlaps another, none leaves
// its region.
inline ::testing::AssertionResult textsclear(const grcontext& g) {
    const std::vector<grtextbox>& t = g.drawntexts;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t[i].area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t[i].box))
            return ::testing::AssertionFailure() << describe(t[i]) << " runs past its region ("
                                                 << t[i].area.left() << ", " << t[i].area.top() << ") "
                                                 << t[i].area.width() << " x " << t[i].area.height();
        for (std::size_t j = i + 1; j < t.size(); ++j)
            if (shapesoverlap(t[i].shape, t[j].shape))
                return ::testing::AssertionFailure() << describe(t[i]) << " overlaps " << describe(t[j]);
        if (crossessectors(g, t[i].shape))
            return ::testing::AssertionFailure() << describe(t[i]) << " crosses a pie it does not stand in";
    }
    return ::testing::AssertionSuccess();
}

// The texts the graph's last render drew.
inline QStringList drawntexts(const grcontext& g) {
    QStringList out;
    for (const grtextbox& t : g.drawntexts) out << t.text;
    return out;
}

// Resizes a window and lets its layouts (tab pages, panels, paint boxes)
// follow.
// Every box of the window whose graph searches the room its labels need
// on a worker (some thirty labels or more) has kept what it found and
// drawn its picture there: a limit far beyond any search, for one that
// hangs.
inline void waitforsearches(QWidget* window) {
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QElapsedTimer waited;
    waited.start();
    auto searching = [window] {
        const QList<grpaintbox*> boxes = window->findChildren<grpaintbox*>();
        return std::any_of(boxes.begin(), boxes.end(), [](grpaintbox* b) { return searchesroom(b) || b->rendering(); });
    };
    while (searching() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

inline void resizewindow(QWidget* window, QSize size) {
    window->resize(size);
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    waitforsearches(window);
}

// Every graph of the window, drawn at the window's size and again with the
// window shrunk to `small`, has its texts clear; the window gets its size
// back afterwards.
inline ::testing::AssertionResult windowtextsclear(QWidget* window, QSize small) {
    const QSize was = window->size();
    for (const QSize size : {was, small}) {
        resizewindow(window, size);
        for (grpaintbox* box : window->findChildren<grpaintbox*>()) {
            grcontext* g = box->grc();
            if (!g || !box->isVisible()) continue;
            if (g->grobjects.empty()) continue;
            drawgraph(*g);
            const ::testing::AssertionResult r = textsclear(*g);
            if (!r)
                return ::testing::AssertionFailure() << box->objectName().toStdString() << " at " << box->width()
                                                     << " x " << box->height() << ": " << r.message();
        }
    }
    resizewindow(window, was);
    return ::testing::AssertionSuccess();
}

// ---- The rules ----------------------------------------------------------------

// A way a figure breaks a rule: the rule's number (above; exportrule for
// an exported file whose texts or marks do not stand where the screen's
// do, figureexport.h) and what breaks it.
struct figurefault {
    int rule = 0;
    std::string what;
};

// The number under which the exported files' disagreements with the
// screen are counted: past the rules of the screen's figure.
inline constexpr int exportrule = 16;
// The number under which a graph scrolled at its window's own size is
// counted (rule 17).
inline constexpr int openingrule = 17;

// What a figure must show that its graph cannot tell by itself: which axes
// show a named data column, whether colour stands for values (a colour
// key is needed; matrices need one whatever this says), and whether the
// figure is a round shape of its own (a network) that must keep a useful
// size (rule 13; ternary and polar plots are known by their graph).
struct figureneeds {
    bool xtitle = false;
    bool ytitle = false;
    bool colourkey = false;
    bool round = false;
    // The graph is drawn at its window's own size, where up to 40 point
    // labels are all shown (rule 10); smaller, labels may be thinned with a
    // note.
    bool ownsize = false;
};

// Renders the graph with its marks recorded; false when nothing could be
// drawn.
inline bool renderrecorded(grcontext& g) {
    g.recordmarks = true;
    const bool drawn = drawgraph(g);
    g.recordmarks = false;
    return drawn;
}

// The labels of the vertical axis's ticks, bottom to top, as a render of
// the graph draws them; none when nothing could be drawn.
inline QStringList verticalticklabels(grcontext& g) {
    QStringList labels;
    if (!renderrecorded(g)) return labels;
    for (const axistick& t : axisticks(g, false, QFontMetricsF(grfont(g), g.bitmap))) labels << t.label;
    return labels;
}

namespace figure {

inline const QChar ellipsis(0x2026);

inline std::string str(const QString& s) { return s.toStdString(); }

inline std::string where(const QRectF& b) {
    auto n = [](double v) { return std::to_string(static_cast<long long>(std::lround(v))); };
    return "(" + n(b.left()) + "," + n(b.top()) + " " + n(b.width()) + "x" + n(b.height()) + ")";
}

inline std::string kindname(grmarkkind k) {
    static const char* const names[] = {"symbol",  "line",   "arrow",   "error bar", "rectangle", "bubble", "polyline",
                                        "polygon", "sector", "arc",     "ellipse",   "tile",      "key",    "leader line"};
    return names[static_cast<int>(k)];
}

inline std::string describemark(const grmarkbox& m) {
    std::string s = kindname(m.kind);
    if (m.source >= 0) s += " of object " + std::to_string(m.source);
    if (m.part >= 0) s += " part " + std::to_string(m.part);
    if (m.legendentry > 0) s += " (swatch of legend entry " + std::to_string(m.legendentry) + ")";
    return s + " at " + where(m.box);
}

inline std::string describetext(const grtextbox& t) { return "\"" + str(t.text) + "\" at " + where(t.box); }

// The inner box lies within the outer one (QRectF::contains takes a box
// of no height, a horizontal line, for nothing).
// Marks are drawn at single-precision pixels: a thousandth of a pixel past
// an edge is rounding, not a cut.
inline bool within(const QRectF& outer, const QRectF& inner) {
    constexpr double e = 1e-3;
    return inner.left() >= outer.left() - e && inner.right() <= outer.right() + e && inner.top() >= outer.top() - e &&
           inner.bottom() <= outer.bottom() + e;
}

// A polygon without the repeated first vertex that closes some outlines.
inline QPolygonF open(const QPolygonF& p) {
    if (p.size() > 1 && p.front() == p.back()) return p.mid(0, p.size() - 1);
    return p;
}

inline double cross(QPointF a, QPointF b, QPointF c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

inline bool segmentscross(QPointF a, QPointF b, QPointF c, QPointF d) {
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

inline double pointsegment(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), l = dx * dx + dy * dy;
    const double t = l > 0 ? std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l, 0.0, 1.0) : 0;
    return std::hypot(p.x() - a.x() - t * dx, p.y() - a.y() - t * dy);
}

inline double segmentsegment(QPointF a, QPointF b, QPointF c, QPointF d) {
    if (segmentscross(a, b, c, d)) return 0;
    return std::min({pointsegment(a, c, d), pointsegment(b, c, d), pointsegment(c, a, b), pointsegment(d, a, b)});
}

// The edges of an outline: closed, the last vertex joins the first.
template <class F>
void edges(const QPolygonF& p, bool closed, F&& f) {
    const qsizetype n = p.size();
    if (n == 1) f(p[0], p[0]);
    for (qsizetype i = 0; i + 1 < n; ++i) f(p[i], p[i + 1]);
    if (closed && n > 2) f(p[n - 1], p[0]);
}

// A text's ink box (four corners, upright or turned) moved out by d
// pixels on every side (in for a negative d).
inline QPolygonF grown(const QPolygonF& shape, double d) {
    const QPolygonF q = open(shape);
    if (q.size() != 4) return q;
    const QPointF u = q[1] - q[0], v = q[3] - q[0];
    const double lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
    if (lu <= -2 * d || lv <= -2 * d || lu == 0 || lv == 0) return q;
    const QPointF du = u / lu * d, dv = v / lv * d;
    return QPolygonF{q[0] - du - dv, q[1] + du - dv, q[2] + du + dv, q[3] - du + dv};
}

// Texts and marks that only touch count as clear of each other.
inline QPolygonF shrunk(const QPolygonF& shape) { return grown(shape, -0.5); }

// The mark's outline meets the text's (convex) box: an edge crosses it or
// runs within half the stroke of it, or one holds a vertex of the other.
inline bool textovermark(const QPolygonF& text, const grmarkbox& m) {
    const QPolygonF shape = open(m.shape);
    if (text.size() < 3 || shape.isEmpty()) return false;
    if (!text.boundingRect().adjusted(-m.stroke, -m.stroke, m.stroke, m.stroke).intersects(
            m.box.adjusted(-1, -1, 1, 1)))
        return false;
    for (const QPointF& v : shape)
        if (text.containsPoint(v, Qt::OddEvenFill)) return true;
    if (m.closed)
        for (const QPointF& v : text)
            if (shape.containsPoint(v, Qt::OddEvenFill)) return true;
    const double half = m.stroke / 2;
    bool meets = false;
    edges(shape, m.closed, [&](QPointF a, QPointF b) {
        if (meets) return;
        edges(text, true, [&](QPointF c, QPointF d) {
            if (!meets && segmentsegment(a, b, c, d) < std::max(half, 1e-9)) meets = true;
        });
    });
    return meets;
}

// The text stands wholly inside the closed mark.
inline bool standsinside(const QPolygonF& text, const grmarkbox& m) {
    if (!m.closed) return false;
    const QPolygonF shape = open(m.shape);
    for (const QPointF& v : text)
        if (!shape.containsPoint(v, Qt::OddEvenFill)) return false;
    for (const QPointF& v : shape)
        if (text.containsPoint(v, Qt::OddEvenFill)) return false;
    return true;
}

// The text is the name, whole or shortened with an ellipsis (at its end or
// in its middle, keeping the name's start and end).
inline bool showsname(const QString& drawn, const QString& name) {
    const QString t = drawn.trimmed(), n = name.trimmed();
    if (t == n) return !n.isEmpty();
    const qsizetype e = t.indexOf(ellipsis);
    if (e < 0) return false;
    const QString head = t.left(e).trimmed(), tail = t.mid(e + 1).trimmed();
    return head.size() + tail.size() < n.size() && n.startsWith(head) && n.endsWith(tail);
}

// The objects whose text the render means to show: visible texts whose
// point lies in the range, and edge labels.
inline bool meanttoshow(const grcontext& g, const grobject& o) {
    if (o.text.trimmed().isEmpty()) return false;
    const otype k = o.otyp;
    if (k == otype::Toplabel || k == otype::Rightlabel) return o.tag == 10;
    if (o.tag < 0 || o.tag > 3) return false;
    double x = o.x1, y = o.y1;
    if (k == otype::Txt) {
        if (g.logx) x = safelog10(x);
        if (g.logy) y = safelog10(y);
    }
    // A point's label that may be placed in the margins around the plot is
    // meant to show where its point lies in the range, wherever it stands.
    if (k == otype::Txt && labelsreachmargins(g)) return o.visible && !isoutside(g, o.x1r, o.y1r);
    if (k == otype::Txt || k == otype::TxtRight || k == otype::TxtCenter) return o.visible && !isoutside(g, x, y);
    return k == otype::TxtRot && !isoutside(g, x, y);
}

// The names a drawn text may stand for.
inline QStringList namesof(const grcontext& g, const grtextbox& t) {
    if (t.source >= 0 && static_cast<std::size_t>(t.source) < g.grobjects.size())
        return {g.grobjects[static_cast<std::size_t>(t.source)].text};
    if (t.legendentry > 0) return {g.legendstringlist.value(t.legendentry - 1)};
    QStringList all = g.xlabelstringlist + g.ylabelstringlist;
    all << g.xlabeltext << g.ylabeltext << g.title << g.colorscaletitle << g.sizekeytitle << g.ternarylabel1
        << g.ternarylabel2 << g.ternarylabel3;
    QStringList out;
    for (const QString& n : all)
        if (showsname(t.text, n) && !out.contains(n)) out << n;
    return out;
}

inline bool fixedaspect(const grcontext& g) { return g.keepaspect || g.ternary || g.polargrid; }

inline QRectF plotrect(const grcontext& g) {
    const double W = g.bitmap->width(), H = g.bitmap->height();
    // The layout gives each side its own margin.
    return QRectF(g.xmargin, g.ymargin, W - g.xmargin - rightmargin(g), H - g.ymargin - bottommargin(g));
}

inline bool number(const QString& s) {
    bool ok = false;
    QString t = s.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.toDouble(&ok);
    return ok;
}

// How a legend swatch may match a mark of its series.
inline bool drawnalike(const grmarkbox& swatch, const grmarkbox& m) {
    const grmarklook& s = swatch.look;
    if (swatch.kind == grmarkkind::Symbol) return m.kind == grmarkkind::Symbol && m.look == s;
    if (!swatch.closed) {
        // A line sample: the mark's stroke is the series' identity, and the
        // mark shows nothing else (a filled area would need a filled swatch).
        const bool stroked = m.kind != grmarkkind::Symbol && (!m.closed || m.look.fill == 0);
        return stroked && m.look.stroke == s.stroke && m.look.dash == s.dash;
    }
    return m.closed && m.kind != grmarkkind::Symbol && m.look.fill == s.fill &&
           (s.stroke == 0 || m.look.stroke == s.stroke);
}

// How far apart two boxes are (0 where they meet).
inline double boxgap(const QRectF& a, const QRectF& b) {
    const double dx = std::max({0.0, a.left() - b.right(), b.left() - a.right()});
    const double dy = std::max({0.0, a.top() - b.bottom(), b.top() - a.bottom()});
    return std::hypot(dx, dy);
}

// A line of the outline (closed: its edges only, not the area inside)
// runs through the (convex) ink: an edge crosses it, stands inside it or
// runs within half the stroke of it.
inline bool linethrough(const QPolygonF& ink, const grmarkbox& m) {
    const QPolygonF shape = open(m.shape);
    if (ink.size() < 3 || shape.isEmpty()) return false;
    const double half = std::max(m.stroke / 2, 1e-9);
    if (!ink.boundingRect().adjusted(-half, -half, half, half).intersects(m.box.adjusted(-1, -1, 1, 1))) return false;
    bool through = false;
    edges(shape, m.closed, [&](QPointF a, QPointF b) {
        if (through) return;
        if (ink.containsPoint(a, Qt::OddEvenFill) || ink.containsPoint(b, Qt::OddEvenFill)) through = true;
        edges(ink, true, [&](QPointF c, QPointF d) {
            if (!through && segmentsegment(a, b, c, d) < half) through = true;
        });
    });
    return through;
}

// The pixel a text object is tied to, as its drawer maps it.
inline bool textanchor(const grcontext& g, int source, QPointF& p) {
    if (source < 0 || static_cast<std::size_t>(source) >= g.grobjects.size()) return false;
    const grobject& o = g.grobjects[static_cast<std::size_t>(source)];
    double x = o.x1, y = o.y1;
    if (o.otyp == otype::Txt) {
        // A label sought from beside its mark is tied to that mark.
        const QPointF mark = txtmark(o);
        x = g.logx ? safelog10(mark.x()) : mark.x();
        y = g.logy ? safelog10(mark.y()) : mark.y();
    } else if (o.otyp != otype::TxtRight && o.otyp != otype::TxtCenter && o.otyp != otype::TxtRot) {
        return false;
    }
    topixel(g, x, y);
    p = QPointF(x, y);
    return std::isfinite(x) && std::isfinite(y);
}

// An open line with the end that lies within 1.5 pixels of p drawn back by
// `by` pixels.
inline QPolygonF endingshort(const QPolygonF& line, QPointF p, double by) {
    QPolygonF q = line;
    auto shorten = [by](QPointF& end, QPointF from) {
        const QLineF l(from, end);
        if (l.length() > by) end = l.pointAt((l.length() - by) / l.length());
        else end = from;
    };
    if (QLineF(q.back(), p).length() <= 1.5) shorten(q.back(), q[q.size() - 2]);
    if (QLineF(q.front(), p).length() <= 1.5) shorten(q.front(), q[1]);
    return q;
}

// The labels the render places clear of each other (grrepel.h): horizontal
// texts tied to a point, on a graph whose labels are not fixed by its
// window.
inline bool pointlabel(const grcontext& g, int source) {
    return !g.fixedlabels && source >= 0 && static_cast<std::size_t>(source) < g.grobjects.size() &&
           g.grobjects[static_cast<std::size_t>(source)].otyp == otype::Txt;
}

inline bool pointmark(const grmarkbox& m) {
    return (m.kind == grmarkkind::Symbol || m.kind == grmarkkind::Bubble) && !m.guide && m.source >= 0 &&
           m.legendentry == 0;
}

// The colour a swatch or mark shows its series by: its fill where that is
// at least half opaque, else its stroke (a thin tint inside a coloured
// outline), else the tint.
inline TColor seriescolour(const grmarklook& look) {
    if ((look.fill >> 24) >= 128 || look.stroke == 0) return look.fill;
    return look.stroke;
}

// The opacity (0..255) of a colour.
inline int opacity(TColor c) { return static_cast<int>(c >> 24); }

// Whether the categories along one axis that are numbered by their own
// place (graxes.h placenumber) are thinned as ticks are: the places of
// those the axis texts beside that axis show are evenly spaced (every k-th
// from the first shown). The x categories stand under the plot, the y
// categories left of it; with turned axes both stand left, and none
// counts as thinned.
inline bool placesthinnedevenly(const grcontext& g, bool horizontal) {
    if (g.flipaxes) return false;
    const QStringList& names = horizontal ? g.xlabelstringlist : g.ylabelstringlist;
    const int count = horizontal ? g.M : g.N;
    std::vector<int> places;
    for (const grtextbox& t : g.drawntexts) {
        if (t.role != grtextrole::Axis) continue;
        const bool side = horizontal ? t.box.top() >= g.ymargin + g.height - 1 : t.box.right() <= g.xmargin + 1;
        if (!side) continue;
        bool number = false;
        const int i = t.text.trimmed().toInt(&number);
        if (number && i >= 1 && i <= count && placenumber(names.value(i - 1), i)) places.push_back(i);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (places.empty()) return false;
    for (std::size_t k = 2; k < places.size(); ++k)
        if (places[k] - places[k - 1] != places[1] - places[0]) return false;
    return true;
}

// The category names along the axes whose place lies in the range and
// that no axis text shows, whole or shortened. With `thinnedplaces`, the
// numbers of their own places along an axis that shows them evenly
// thinned are thinned as ticks are and not missing.
inline QStringList missingcategories(const grcontext& g, bool thinnedplaces = false) {
    QStringList out;
    if (!g.axes || g.ternary) return out;
    std::multiset<QString> shown;
    for (const grtextbox& t : g.drawntexts)
        if (t.role == grtextrole::Axis) shown.insert(t.text);
    auto categories = [&](const QStringList& names, int count, bool horizontal) {
        const bool thinned = thinnedplaces && placesthinnedevenly(g, horizontal);
        for (int i = 1; i <= count && i <= names.size(); ++i) {
            const QString& name = names[i - 1];
            if (name.trimmed().isEmpty()) continue;
            if (thinned && placenumber(name, i)) continue;
            double pos = horizontal ? i : 1 - i;
            if (horizontal && !g.xlabelpos.empty() && static_cast<std::size_t>(i) < g.xlabelpos.length())
                pos = g.xlabelpos[static_cast<std::size_t>(i)];
            pos += g.xlabeloffset;
            const bool alongx = horizontal != g.flipaxes;
            const double lo = alongx ? g.xscalestart : g.yscalestart, hi = alongx ? g.xscaleend : g.yscaleend;
            if (pos < lo || pos > hi) continue;
            const auto found =
                std::find_if(shown.begin(), shown.end(), [&](const QString& t) { return showsname(t, name); });
            if (found == shown.end())
                out << name;
            else
                shown.erase(found);
        }
    };
    if (g.xlabels) categories(g.xlabelstringlist, g.M, true);
    if (g.ylabels) categories(g.ylabelstringlist, g.N, false);
    return out;
}

inline bool hasletter(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

// Whether the recorded figure draws a mark a label can stand for: a
// point, a bubble, a line, a curve or an arrow. A figure of tiles, bars,
// slices and shapes only (a mosaic) has no points to label: its horizontal
// texts are names (a mosaic's column names). Where the marks were not
// recorded, every horizontal text may label a point.
inline bool labelsmarks(const grcontext& g) {
    if (g.drawnmarks.empty()) return true;
    return std::any_of(g.drawnmarks.begin(), g.drawnmarks.end(), [](const grmarkbox& m) {
        if (m.guide || m.legendentry > 0 || m.source < 0) return false;
        switch (m.kind) {
            case grmarkkind::Symbol:
            case grmarkkind::Bubble:
            case grmarkkind::Segment:
            case grmarkkind::Arrow:
            case grmarkkind::Errorbar:
            case grmarkkind::Polyline: return true;
            default: return false;
        }
    });
}

// A text object that names something rather than labels a point or shows
// a value: turned names and edge labels, a title centred on its place
// (a text in a box is a value), on a graph whose window places its labels
// itself the names it ties to their place, and the horizontal texts of a
// graph that has no point to label. Numbers are values, those written
// with an exponent ("5E-6") too, and so are the values of a scale's rings.
inline bool namingobject(const grcontext& g, const grobject& o) {
    if (!hasletter(o.text) || number(o.text) || scalevalue(o)) return false;
    switch (o.otyp) {
        case otype::TxtRot:
        case otype::Toplabel:
        case otype::Rightlabel: return true;
        case otype::TxtCenter: return o.x2 == o.x1 && o.y2 == o.y1;
        case otype::Txt: return g.fixedlabels || txtname(o) || !labelsmarks(g);
        case otype::TxtRight: return g.fixedlabels || !labelsmarks(g);
        default: return false;
    }
}

}  // namespace figure

// 10. Point labels that are their own point's.
inline void pointlabelfaults(const grcontext& g, const figureneeds& needs, std::vector<figurefault>& out) {
    using namespace figure;
    const std::vector<grtextbox>& T = g.drawntexts;
    const std::vector<grmarkbox>& M = g.drawnmarks;
    std::set<int> led;
    std::vector<const grmarkbox*> leaders;
    for (const grmarkbox& m : M)
        if (m.kind == grmarkkind::Leader) {
            led.insert(m.source);
            leaders.push_back(&m);
        }
    const grmarkindex index(M, 1);
    std::set<int> shown;
    // The pixel of the mark each point label is tied to, else its anchor.
    auto anchorof = [&g](int source) {
        const QPointF mark = txtmark(g.grobjects[static_cast<std::size_t>(source)]);
        double ax = g.logx ? safelog10(mark.x()) : mark.x(), ay = g.logy ? safelog10(mark.y()) : mark.y();
        topixel(g, ax, ay);
        return QPointF(ax, ay);
    };
    std::vector<const grtextbox*> labels;
    std::vector<QPointF> anchors;
    for (const grtextbox& t : T)
        if (t.role == grtextrole::Object && pointlabel(g, t.source)) {
            labels.push_back(&t);
            anchors.push_back(anchorof(t.source));
        }
    // The labels by the square of coincidentpoints their anchor stands in:
    // a label's spot mates stand in its own square or the eight around it.
    auto squareof = [](QPointF p) {
        return std::pair(static_cast<long long>(std::floor(p.x() / coincidentpoints)),
                         static_cast<long long>(std::floor(p.y() / coincidentpoints)));
    };
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> squares;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (std::isfinite(anchors[i].x()) && std::isfinite(anchors[i].y())) squares[squareof(anchors[i])].push_back(i);
    // Two labels stacked one under the other, a line or less apart.
    auto stacked = [](const QRectF& a, const QRectF& b) {
        const double across = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
        const double apart = std::max(a.top(), b.top()) - std::min(a.bottom(), b.bottom());
        return across > 0 && apart <= std::min(a.height(), b.height());
    };
    for (std::size_t l = 0; l < labels.size(); ++l) {
        const grtextbox& t = *labels[l];
        shown.insert(t.source);
        if (led.count(t.source)) continue;
        const QPointF anchor = anchors[l];
        std::vector<std::size_t> mates;
        if (std::isfinite(anchor.x()) && std::isfinite(anchor.y())) {
            const auto [sx, sy] = squareof(anchor);
            for (long long x = sx - 1; x <= sx + 1; ++x)
                for (long long y = sy - 1; y <= sy + 1; ++y)
                    if (const auto it = squares.find({x, y}); it != squares.end())
                        for (const std::size_t u : it->second)
                            if (u != l && QLineF(anchors[u], anchor).length() <= coincidentpoints) mates.push_back(u);
        }
        // Points that coincide with its own (within coincidentpoints: each
        // under the other's symbol) read as one point, and the labels of
        // that spot stacked together as one block: the block is its own
        // point's where it is led to it, or where no other point stands
        // nearer the label than the spot stands to the block.
        std::vector<const grtextbox*> block{&t};
        for (std::size_t i = 0; i < block.size(); ++i)
            for (const std::size_t u : mates)
                if (std::find(block.begin(), block.end(), labels[u]) == block.end() && stacked(block[i]->box, labels[u]->box))
                    block.push_back(labels[u]);
        if (std::any_of(block.begin(), block.end(), [&led](const grtextbox* u) { return led.count(u->source) > 0; })) continue;
        // How far the block stands from its own point: its anchor, its own
        // mark and any other on the same spot (a second symbol there).
        double own = HUGE_VAL;
        for (const grtextbox* u : block) {
            own = std::min(own, boxgap(u->box, QRectF(anchor, QSizeF(0, 0))));
            for (const grmarkbox& m : M)
                if (pointmark(m) && ((t.owner >= 0 && m.source == t.owner) || QLineF(m.box.center(), anchor).length() <= coincidentpoints))
                    own = std::min(own, boxgap(u->box, m.box));
        }
        for (const std::size_t k : index.near(t.box.adjusted(-own, -own, own, own))) {
            const grmarkbox& m = M[k];
            if (!pointmark(m) || m.source == t.owner || QLineF(m.box.center(), anchor).length() <= coincidentpoints) continue;
            const double d = boxgap(t.box, m.box);
            if (d < own - 0.5) {
                out.push_back({10, describetext(t) + " stands nearer to the " + describemark(m) + " (" +
                                       std::to_string(std::lround(d * 10) / 10.0).substr(0, 4) + " px) than to its own point (" +
                                       std::to_string(std::lround(own * 10) / 10.0).substr(0, 4) + " px), without a leader line"});
                break;
            }
        }
    }
    for (std::size_t i = 0; i < leaders.size(); ++i)
        for (std::size_t j = i + 1; j < leaders.size(); ++j) {
            const QPolygonF& a = leaders[i]->shape;
            const QPolygonF& b = leaders[j]->shape;
            // Lines that leave one point (labels of points that coincide)
            // fan out from it.
            if (a.size() == 2 && b.size() == 2 && QLineF(a[0], b[0]).length() >= 1.5 && segmentscross(a[0], a[1], b[0], b[1]))
                out.push_back({10, "the " + describemark(*leaders[i]) + " crosses the " + describemark(*leaders[j])});
        }
    if (needs.ownsize) {
        int meant = 0;
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
            if (!pointlabel(g, static_cast<int>(i)) || !meanttoshow(g, g.grobjects[i])) continue;
            ++meant;
            if (!shown.count(static_cast<int>(i))) missing.push_back(str(g.grobjects[i].text));
        }
        if (meant <= 40 && !missing.empty())
            out.push_back({10, std::to_string(missing.size()) + " of " + std::to_string(meant) +
                                   " point labels are left out at the window's own size (\"" + missing.front() + "\" first)"});
    }
}

// 11. No line through a text but its own leader; no placed label against
// an axis through the origin.
inline void linethroughtextfaults(const grcontext& g, std::vector<figurefault>& out) {
    using namespace figure;
    const std::vector<grmarkbox>& M = g.drawnmarks;
    if (g.bitmap && g.axes && g.centerAx && !g.ternary) {
        // A label placed along an axis, within two pixels of it, reads as
        // that axis's own label (a variable's name near the origin).
        const double ax = g.xmargin + originx(g), ay = g.bitmap->height() - bottommargin(g) - originy(g);
        for (const grtextbox& t : g.drawntexts) {
            if (t.role != grtextrole::Object || !pointlabel(g, t.source)) continue;
            const QRectF b = shrunk(t.shape).boundingRect();
            const bool crosses = b.top() < ay && b.bottom() > ay;
            const bool againstx = !crosses && std::min(std::fabs(b.top() - ay), std::fabs(b.bottom() - ay)) < 2;
            const bool crossesy = b.left() < ax && b.right() > ax;
            const bool againsty = !crossesy && std::min(std::fabs(b.left() - ax), std::fabs(b.right() - ax)) < 2;
            if (againstx || againsty)
                out.push_back({11, describetext(t) + " stands against the " + (againstx ? "horizontal" : "vertical") +
                                       " axis through the origin"});
        }
    }
    const grmarkindex index(M, 1, true);
    for (const grtextbox& t : g.drawntexts) {
        const QPolygonF ink = shrunk(t.shape);
        // Where the text is tied: a line that ends there, where the text
        // begins (a spoke and its name), meets it without running through.
        QPointF anchor;
        const bool tied = t.source >= 0 && textanchor(g, t.source, anchor);
        for (const std::size_t k : index.near(t.box)) {
            const grmarkbox& m = M[k];
            if (m.kind == grmarkkind::Key || m.legendentry > 0) continue;
            if (m.kind == grmarkkind::Leader && m.source == t.source && t.source >= 0) continue;
            // Data marks other than the text's own are rule 2's; of its own
            // mark only a line (a branch, an edge, an arc) may not run
            // through it, a shape it stands in may hold it.
            if (!m.guide && (m.source != t.owner || t.owner < 0 || m.closed)) continue;
            grmarkbox line = m;
            if (tied && !m.closed && m.shape.size() >= 2) line.shape = endingshort(m.shape, anchor, 2);
            if (linethrough(ink, line)) out.push_back({11, "the " + describemark(m) + " runs through " + describetext(t)});
        }
    }
}

// 12. Series told apart.
inline void seriesfaults(const grcontext& g, std::vector<figurefault>& out) {
    using namespace figure;
    const std::vector<grmarkbox>& M = g.drawnmarks;
    for (const grmarkbox& m : M) {
        if (m.guide || m.kind == grmarkkind::Key || m.kind == grmarkkind::Tile) continue;
        // A line, an outline of a shape not filled (or filled thinly), or
        // an outlined symbol.
        const bool stroked = m.look.stroke != 0 && opacity(m.look.stroke) > 0 && (m.stroke > 0 || m.kind == grmarkkind::Symbol);
        if (!stroked || (m.closed && opacity(m.look.fill) >= 128)) continue;
        if (paleonwhite(m.look.stroke))
            out.push_back({12, "the " + describemark(m) + " is drawn in " + QStringLiteral("#%1").arg(m.look.stroke & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toStdString() +
                                   ", a tint too pale to see on white (L* " +
                                   std::to_string(static_cast<int>(std::lround(cielab(m.look.stroke).L))) + ")"});
    }
    if (!g.legend || g.legendstringlist.isEmpty()) return;
    const int n = static_cast<int>(g.legendstringlist.size());
    std::vector<std::vector<grmarklook>> looks(static_cast<std::size_t>(n) + 1);
    for (const grmarkbox& m : M)
        if (m.legendentry >= 1 && m.legendentry <= n) looks[static_cast<std::size_t>(m.legendentry)].push_back(m.look);
    auto apart = [](const std::vector<grmarklook>& a, const std::vector<grmarklook>& b) {
        std::set<otype> sa, sb;
        std::set<dashstyle> da, db;
        for (const grmarklook& l : a) {
            sa.insert(l.symbol);
            da.insert(l.dash);
        }
        for (const grmarklook& l : b) {
            sb.insert(l.symbol);
            db.insert(l.dash);
        }
        if (sa != sb || da != db) return true;
        double nearest = HUGE_VAL;
        for (const grmarklook& p : a)
            for (const grmarklook& q : b) nearest = std::min(nearest, colourdifference(seriescolour(p), seriescolour(q)));
        return nearest >= distinctcolours;
    };
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const std::vector<grmarklook>& a = looks[static_cast<std::size_t>(i)];
            const std::vector<grmarklook>& b = looks[static_cast<std::size_t>(j)];
            if (a.empty() || b.empty() || apart(a, b)) continue;
            out.push_back({12, "legend entries \"" + str(g.legendstringlist[i - 1]) + "\" and \"" +
                                   str(g.legendstringlist[j - 1]) + "\" differ only by colours less than Delta E " +
                                   std::to_string(static_cast<int>(distinctcolours)) + " apart"});
        }
}


// 14. Tick labels beside their ticks, never among the data.
inline void ticklabelfaults(const grcontext& g, std::vector<figurefault>& out) {
    using namespace figure;
    // A ternary's grid values stand at the ends of their grid lines beyond
    // the sides, where the rows of two parts lie: a point against a value
    // makes the number read as that point's label.
    if (g.ternary && g.bitmap) {
        const grmarkindex index(g.drawnmarks, 1);
        for (const grtextbox& t : g.drawntexts) {
            if (t.source < 0 || static_cast<std::size_t>(t.source) >= g.grobjects.size() || !number(t.text)) continue;
            const grobject& o = g.grobjects[static_cast<std::size_t>(t.source)];
            if (o.otyp != otype::TxtCenter || o.pin == 0) continue;
            for (const std::size_t k : index.near(t.box.adjusted(-4, -4, 4, 4))) {
                const grmarkbox& m = g.drawnmarks[k];
                if (!pointmark(m) || boxgap(t.box, m.box) >= 4) continue;
                out.push_back({14, "the grid value " + describetext(t) + " stands among the data, beside the " + describemark(m)});
                break;
            }
        }
    }
    if (!g.axes || g.ternary || !g.bitmap) return;
    const QFontMetricsF fm(grfont(g), g.bitmap);
    // The ticks the axes draw, each with its tick mark (a short straight
    // guide across its axis at its place).
    struct tickat {
        bool horizontal;
        axistick tick;
        const grmarkbox* mark = nullptr;
    };
    std::vector<tickat> ticks;
    for (const bool horizontal : {true, false}) {
        if (!(horizontal ? horizontalticksshown(g) : verticalticksshown(g))) continue;
        for (const axistick& t : axisticks(g, horizontal, fm)) {
            tickat at{horizontal, t, nullptr};
            for (const grmarkbox& m : g.drawnmarks) {
                if (!m.guide || m.kind != grmarkkind::Segment || m.shape.size() != 2) continue;
                const QLineF l(m.shape[0], m.shape[1]);
                const bool across = horizontal ? std::fabs(l.dx()) < 0.5 : std::fabs(l.dy()) < 0.5;
                const QPointF c = m.box.center();
                if (across && l.length() <= 6.5 && std::fabs((horizontal ? c.x() : c.y()) - t.pixel) <= 1.5) at.mark = &m;
            }
            ticks.push_back(at);
        }
    }
    const grmarkindex index(g.drawnmarks, 1);
    // The numbers each axis shows beside their ticks, and how far along
    // their row each reaches as a number.
    std::size_t beside[2] = {0, 0};
    std::vector<QRectF> reaches;
    const QRectF plot = plotrect(g);
    for (const grtextbox& t : g.drawntexts) {
        if (t.role != grtextrole::Axis) continue;
        // The tick of its value nearest to it, on either axis. A text
        // wholly under or over the plot area is of the horizontal axis, one
        // wholly beside it of the vertical axis: a category name "2.5"
        // under a bar is not the vertical axis's number 2.5.
        const bool underorover = t.box.top() >= plot.bottom() || t.box.bottom() <= plot.top();
        const bool besideplot = t.box.left() >= plot.right() || t.box.right() <= plot.left();
        const tickat* own = nullptr;
        double best = HUGE_VAL;
        for (const tickat& k : ticks) {
            if (k.tick.label.trimmed() != t.text.trimmed() || (k.horizontal ? besideplot : underorover)) continue;
            const double d = k.mark ? boxgap(t.box, k.mark->box)
                                    : std::fabs((k.horizontal ? t.box.center().x() : t.box.center().y()) - k.tick.pixel);
            if (d < best) {
                best = d;
                own = &k;
            }
        }
        if (!own) continue;
        const std::string what = "the tick label " + describetext(t);
        const double along = std::fabs((own->horizontal ? t.box.center().x() : t.box.center().y()) - own->tick.pixel);
        if (along > 3) {
            out.push_back({14, what + " stands " + std::to_string(std::lround(along)) + " px along the axis from its tick"});
            continue;
        }
        if (!own->mark) {
            out.push_back({14, what + " has no tick beside it"});
            continue;
        }
        // The numbers of an axis through the origin stand under it and left
        // of it, where a reader looks for them; one on the far side stands
        // among the data, where it reads as a point's label.
        if (g.centerAx) {
            const bool far = own->horizontal
                                 ? t.box.center().y() < g.bitmap->height() - bottommargin(g) - originy(g)
                                 : t.box.center().x() > g.xmargin + originx(g);
            if (far) {
                out.push_back({14, what + (own->horizontal ? " stands above" : " stands right of") +
                                       " its axis through the origin, among the data"});
                continue;
            }
        }
        if (best > 8) {
            out.push_back({14, what + " stands " + std::to_string(std::lround(best)) + " px from its tick"});
        } else {
            ++beside[own->horizontal ? 1 : 0];
            // Along an axis through the origin, a label in the number's
            // row within half a line of it reads as a number too.
            const double near = fm.height() / 2;
            if (g.centerAx)
                reaches.push_back(own->horizontal ? t.box.adjusted(-near, 0, near, 0) : t.box.adjusted(0, -near, 0, near));
        }
        for (const std::size_t k : index.near(t.box.adjusted(-4, -4, 4, 4))) {
            const grmarkbox& m = g.drawnmarks[k];
            if (!pointmark(m) || boxgap(t.box, m.box) >= 4) continue;
            out.push_back({14, what + " stands among the data, beside the " + describemark(m)});
            break;
        }
    }
    // A label standing in the row of an axis's numbers close beside one
    // reads as one of them: the label moves, not the numbers.
    for (const grtextbox& t : g.drawntexts) {
        if (t.role != grtextrole::Object || t.text.trimmed().isEmpty()) continue;
        for (const QRectF& reach : reaches) {
            if (!t.box.intersects(reach)) continue;
            out.push_back({14, "the label " + describetext(t) +
                                   " stands in the row of an axis's numbers beside one, where it reads as one of them"});
            break;
        }
    }
    // An axis through the origin whose numbers the points cover still
    // shows at least two of them and a third of its ticks' numbers, or the
    // scale cannot be read: those go to the frame's edge instead.
    if (!g.centerAx) return;
    for (const bool horizontal : {true, false}) {
        const std::size_t n = static_cast<std::size_t>(
            std::count_if(ticks.begin(), ticks.end(), [horizontal](const tickat& k) { return k.horizontal == horizontal; }));
        const std::size_t k = beside[horizontal ? 1 : 0];
        if (n >= 2 && k < std::max<std::size_t>(2, (n + 2) / 3))
            out.push_back({14, std::string(horizontal ? "the horizontal" : "the vertical") + " axis shows " +
                                   std::to_string(k) + " of the numbers of its " + std::to_string(n) + " ticks"});
    }
}

// 15. Leader lines that run along no line of the plot, and never far.
inline void leaderfaults(const grcontext& g, std::vector<figurefault>& out) {
    using namespace figure;
    if (!g.bitmap) return;
    const QRectF plot = plotrect(g);
    const double most = std::min(plot.width(), plot.height()) / 4;
    // The lines a leader may not run along: the axes, ticks and grid
    // lines (guides of straight segments), and the frame.
    std::vector<QLineF> lines;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.guide && m.kind == grmarkkind::Segment)
            edges(open(m.shape), m.closed, [&](QPointF a, QPointF b) { lines.emplace_back(a, b); });
    if (g.frame)
        edges(QPolygonF(plot), true, [&](QPointF a, QPointF b) { lines.emplace_back(a, b); });
    auto along = [](const QLineF& leader, const QLineF& line) {
        const double la = leader.length(), lb = line.length();
        if (la < 6 || !(lb > 0)) return false;
        if (std::fabs(leader.dx() * line.dy() - leader.dy() * line.dx()) > 0.21 * la * lb) return false;
        constexpr int samples = 32;
        int near = 0;
        for (int i = 0; i <= samples; ++i)
            if (pointsegment(leader.pointAt(static_cast<double>(i) / samples), line.p1(), line.p2()) <= 2.5) ++near;
        return near > 1 && (near - 1) * la / samples > 6;
    };
    // A leader line that leads an arrow's name ahead of its arrow, off
    // its line.
    auto aheadofarrow = [&g](int source, const QLineF& leader) {
        const grobject& o = g.grobjects[static_cast<std::size_t>(source)];
        if (!txtarrowname(o)) return false;
        double fx = g.logx ? safelog10(o.x2r) : o.x2r, fy = g.logy ? safelog10(o.y2r) : o.y2r;
        double tx = g.logx ? safelog10(o.x1r) : o.x1r, ty = g.logy ? safelog10(o.y1r) : o.y1r;
        topixel(g, fx, fy);
        topixel(g, tx, ty);
        const QLineF arrow(QPointF(fx, fy), QPointF(tx, ty));
        if (!(arrow.length() > 0) || !std::isfinite(arrow.length())) return false;
        const double off = std::min(arrow.angleTo(leader), leader.angleTo(arrow));
        return off >= 15 && off <= 65;
    };
    for (const grmarkbox& m : g.drawnmarks) {
        if (m.kind != grmarkkind::Leader || m.shape.size() < 2) continue;
        const QLineF leader(m.shape.front(), m.shape.back());
        if (pointlabel(g, m.source) && leader.length() > most + 2 && !aheadofarrow(m.source, leader))
            out.push_back({15, "the " + describemark(m) + " is " + std::to_string(std::lround(leader.length())) +
                                   " px long, more than a quarter of the plot's shorter side (" + std::to_string(std::lround(most)) + ")"});
        for (const QLineF& l : lines)
            if (along(leader, l)) {
                out.push_back({15, "the " + describemark(m) + " runs along a line of the plot from (" + std::to_string(std::lround(l.x1())) +
                                       "," + std::to_string(std::lround(l.y1())) + ") to (" + std::to_string(std::lround(l.x2())) + "," +
                                       std::to_string(std::lround(l.y2())) + ")"});
                break;
            }
    }
}

// 9. The names that identify something, every one drawn whatever a note
// says.
inline std::vector<figurefault> namefaults(const grcontext& g) {
    using namespace figure;
    std::vector<figurefault> out;
    const std::vector<grtextbox>& T = g.drawntexts;
    QStringList legendnames;
    if (g.legend)
        for (qsizetype i = 0; i < g.legendstringlist.size(); ++i) {
            const QString& name = g.legendstringlist[i];
            if (name.trimmed().isEmpty()) {
                // A swatch keyed to no name tells the reader nothing: a
                // row without a name is keyed by something that says which.
                const bool swatch = std::any_of(g.drawnmarks.begin(), g.drawnmarks.end(),
                                                [&](const grmarkbox& m) { return m.legendentry == i + 1; });
                if (swatch) out.push_back({9, "legend entry " + std::to_string(i + 1) + " has a swatch but no name"});
                continue;
            }
            legendnames << name.trimmed();
            const bool named = std::any_of(T.begin(), T.end(), [&](const grtextbox& t) {
                return t.role == grtextrole::Legend && t.legendentry == i + 1 && showsname(t.text, name);
            });
            if (!named) out.push_back({9, "legend entry \"" + str(name) + "\" is drawn without its name"});
        }
    // Numbers along an axis (the rows' numbers under many bars) are thinned
    // as its ticks are (rule 4).
    for (const QString& name : missingcategories(g))
        if (hasletter(name)) out.push_back({9, "the category name \"" + str(name) + "\" is left out"});
    std::set<int> drawn;
    for (const grtextbox& t : T)
        if (t.source >= 0 && !t.text.trimmed().isEmpty()) drawn.insert(t.source);
    // Only a pie's slices may leave to the legend the names it shows: a
    // mosaic's rows, a chart's bars are named where they stand.
    const bool pie = std::any_of(g.grobjects.begin(), g.grobjects.end(),
                                 [](const grobject& o) { return o.otyp == otype::Sector; });
    // A row's name beside its band (grtexts.h addsidename) stands level
    // with its band or not at all: it may give way, with the note, only
    // where a name drawn beside another band takes that room.
    const bool noted = std::any_of(T.begin(), T.end(), [](const grtextbox& t) { return t.role == grtextrole::Note; });
    auto sidename = [&](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < g.grobjects.size() &&
               g.grobjects[static_cast<std::size_t>(i)].otyp == otype::TxtRight && g.grobjects[static_cast<std::size_t>(i)].pin != 0;
    };
    // Its ink, as tall as a shown name's or a little taller (its letters
    // may reach further up or down), would come within the gap of a shown
    // name's ink.
    auto crowdedout = [&](const grobject& o) {
        double x = o.x1, y = o.y1;
        topixel(g, x, y);
        return std::any_of(T.begin(), T.end(), [&](const grtextbox& t) {
            return sidename(t.source) && std::fabs(t.box.center().y() - y) < 1.5 * t.box.height() + 1;
        });
    };
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        const grobject& o = g.grobjects[i];
        if (!namingobject(g, o) || !meanttoshow(g, o) || drawn.count(static_cast<int>(i))) continue;
        if (pie && legendnames.contains(o.text.trimmed())) continue;
        if (noted && sidename(static_cast<int>(i)) && crowdedout(o)) continue;
        out.push_back({9, "the name \"" + str(o.text) + "\" of object " + std::to_string(i) + " is left out"});
    }
    if (g.ternary && g.axes)
        for (const QString& name : {g.ternarylabel1, g.ternarylabel2, g.ternarylabel3}) {
            if (name.trimmed().isEmpty()) continue;
            // A long base corner's name stands on lines one under the
            // other: drawn one after another, they read as the name.
            std::vector<QString> axis;
            for (const grtextbox& t : T)
                if (t.role == grtextrole::Axis) axis.push_back(t.text.trimmed());
            bool named = false;
            for (std::size_t i = 0; i < axis.size() && !named; ++i) {
                QString joined;
                for (std::size_t j = i; j < axis.size() && j < i + 3 && !named; ++j) {
                    joined = joined.isEmpty() ? axis[j] : joined + QLatin1Char(' ') + axis[j];
                    named = showsname(joined, name);
                }
            }
            if (!named) out.push_back({9, "the corner name \"" + str(name) + "\" is left out"});
        }
    return out;
}

// 13. Round figures of a useful size.
inline std::vector<figurefault> roundfaults(const grcontext& g, const figureneeds& needs) {
    using namespace figure;
    std::vector<figurefault> out;
    if (!g.bitmap) return out;
    const double least = 0.6 * std::min(g.bitmap->width(), g.bitmap->height());
    auto across = [](const QRectF& b) { return std::max(b.width(), b.height()); };
    // Pies: the slices of one pie touch at its centre (a pulled out slice
    // stands a few pixels off), so the boxes of the slices that touch or
    // nearly touch make up one pie. A sector of no area (a rose's empty
    // petal, a slice of nothing) draws nothing and is no pie of its own.
    std::vector<QRectF> pies;
    for (const grmarkbox& m : g.drawnmarks) {
        if (m.kind != grmarkkind::Sector || m.source < 0 || m.legendentry > 0 || m.box.isEmpty()) continue;
        QRectF box = m.box;
        for (auto it = pies.begin(); it != pies.end();)
            if (it->adjusted(-4, -4, 4, 4).intersects(box)) {
                box = box.united(*it);
                it = pies.erase(it);
            } else {
                ++it;
            }
        pies.push_back(box);
    }
    for (const QRectF& pie : pies)
        if (across(pie) < 59.5) out.push_back({13, "the pie at " + where(pie) + " is less than 60 pixels across"});
    auto shape = [&](const char* what, double size) {
        if (size < least)
            out.push_back({13, std::string(what) + " spans " + std::to_string(std::lround(size)) +
                                   " pixels, less than 60 % of the box's shorter side (" +
                                   std::to_string(std::lround(least)) + ")"});
    };
    if (g.ternary) shape("the triangle", ternarycorner(g, 1, 0).x() - ternarycorner(g, 0, 0).x());
    if (g.polargrid) {
        const QRectF r = plotrect(g);
        shape("the polar plot", std::min(r.width(), r.height()));
        if (g.scalex > 0 && g.scaley > 0 && std::fabs(g.scalex / g.scaley - 1) > 0.01)
            out.push_back({13, "the polar plot is drawn as an ellipse: a unit spans " + std::to_string(g.scalex) +
                                   " pixels across and " + std::to_string(g.scaley) + " up and down"});
    }
    if (needs.round) {
        QRectF marks;
        for (const grmarkbox& m : g.drawnmarks)
            if (m.source >= 0 && m.legendentry == 0 && m.kind != grmarkkind::Key && !m.guide)
                marks = marks.isNull() ? m.box : marks.united(m.box);
        shape("the figure", across(marks));
    }
    return out;
}

// The filled bars of g's record (rectangles drawn by Rec objects, not
// swatches, guides or cut ones) whose end stands on the plot frame: within
// a pixel of it, where it merges with the frame and the reader cannot tell
// where the bar ends. Only a side whose range end is still the one fitted
// to the objects (grcontext::autoset) counts: there the range could have
// kept room, while an end a window set itself (a percentage axis ending at
// 100) is its design. A bar's base on the zero baseline is its design too:
// a count or a value stands on 0, and an axis that starts at 0 puts the
// bases on the frame. The baseline is the axis along which most bars have
// an end at 0 (both on a tie); an end at 0 along the other axis (the first
// bin of a histogram from 0) is a bar's side, and on the frame a fault. A
// bar shorter than a pixel lies on its baseline whole, and where the frame
// stands at 0 on the baseline, what touches it there stands on the
// baseline (a stack's piece on a piece thinner than a pixel).
inline std::vector<std::string> barsendingontheframe(const grcontext& g) {
    struct bar {
        const grmarkbox* mark;
        const grobject* rec;
    };
    std::vector<bar> bars;
    int atzerox = 0, atzeroy = 0;
    for (const grmarkbox& m : g.drawnmarks) {
        if (m.kind != grmarkkind::Rectangle || m.guide || m.legendentry > 0 || m.cuts > 0 || m.source < 0 ||
            static_cast<std::size_t>(m.source) >= g.grobjects.size() || (m.look.fill >> 24) == 0)
            continue;
        const grobject& o = g.grobjects[static_cast<std::size_t>(m.source)];
        if (o.otyp != otype::Rec) continue;
        bars.push_back({&m, &o});
        atzerox += o.x1 == 0 || o.x2 == 0;
        atzeroy += o.y1 == 0 || o.y2 == 0;
    }
    const bool basex = atzerox > 0 && atzerox >= atzeroy, basey = atzeroy > 0 && atzeroy >= atzerox;
    const double ends[4] = {g.xscalestart, g.xscaleend, g.yscalestart, g.yscaleend};
    auto fitted = [&](int end) { return g.autoscaled && ends[end] == g.autoset[end]; };
    std::vector<std::string> out;
    for (const bar& b : bars) {
        const QRectF& box = b.mark->box;
        const QRectF& frame = b.mark->area;
        const grobject& o = *b.rec;
        const double xlo = std::min(o.x1, o.x2), xhi = std::max(o.x1, o.x2);
        const double ylo = std::min(o.y1, o.y2), yhi = std::max(o.y1, o.y2);
        struct side {
            const char* name;
            double gap, value;
            bool baseline;
            int end;  // the range end on this side: x start, x end, y start, y end
        };
        const side sides[] = {
            {"left", box.left() - frame.left(), g.reversex ? xhi : xlo, basex, g.reversex ? 1 : 0},
            {"right", frame.right() - box.right(), g.reversex ? xlo : xhi, basex, g.reversex ? 0 : 1},
            {"top", box.top() - frame.top(), yhi, basey, 3},
            {"bottom", frame.bottom() - box.bottom(), ylo, basey, 2},
        };
        // A bar of less than a pixel along its value's axis has no end to
        // tell from its base: it lies on the baseline whole.
        const bool flatx = box.width() <= 1 && (o.x1 == 0 || o.x2 == 0);
        const bool flaty = box.height() <= 1 && (o.y1 == 0 || o.y2 == 0);
        for (const side& s : sides)
            if (s.gap <= 1 && fitted(s.end) &&
                !(s.baseline && (s.value == 0 || ends[s.end] == 0 || (s.end < 2 ? flatx : flaty))))
                out.push_back(figure::describemark(*b.mark) + " ends on the " + s.name + " side of the frame");
    }
    return out;
}

// How many pixels of the line through `shape` lie within a pixel of the
// upright line at x = `side`, on its side `inward` (+1 right of it, -1
// left of it) or beyond it.
inline double lengthbesideside(const QPolygonF& shape, double side, double inward) {
    double along = 0;
    for (qsizetype k = 0; k + 1 < shape.size(); ++k) {
        const double da = (shape[k].x() - side) * inward, db = (shape[k + 1].x() - side) * inward;
        const double length = QLineF(shape[k], shape[k + 1]).length();
        if (!std::isfinite(length) || (da > 1 && db > 1)) continue;
        // The share of the segment from its end nearer the side to where
        // it leaves the strip of a pixel.
        along += da <= 1 && db <= 1 ? length : length * (1 - std::min(da, db)) / std::fabs(db - da);
    }
    return along;
}

// Curves that run along the left or right side of the frame for more than
// this many pixels read as the frame's line: a step climbing up the right
// side, a drop beside the left one. A curve that meets a side at an angle
// lies within a pixel of it over a pixel or a few.
constexpr double alongsidepixels = 4;

// The curves of g's record (lines and polylines of the data, not guides,
// legend swatches or lines cut at the range) whose highest or lowest point
// stands on the frame's top or foot (within a pixel), where the curve
// merges with the frame: a correlogram's first lag in the top corner, a
// count of 0 drawn along the foot; and those that run along its left or
// right side (alongsidepixels). Only an end still fitted to the objects
// counts, as for bars: a range the window set itself is its design.
inline std::vector<std::string> curvesontheframe(const grcontext& g) {
    std::vector<std::string> out;
    if (!g.autoscaled) return out;
    // The ends of the x range on the left and on the right side.
    const bool leftfitted = g.reversex ? g.xscaleend == g.autoset[1] : g.xscalestart == g.autoset[0];
    const bool rightfitted = g.reversex ? g.xscalestart == g.autoset[0] : g.xscaleend == g.autoset[1];
    for (const grmarkbox& m : g.drawnmarks) {
        if ((m.kind != grmarkkind::Segment && m.kind != grmarkkind::Polyline) || m.guide || m.legendentry > 0 ||
            m.cuts > 0 || m.source < 0 || static_cast<std::size_t>(m.source) >= g.grobjects.size())
            continue;
        const otype kind = g.grobjects[static_cast<std::size_t>(m.source)].otyp;
        if (kind != otype::Line && kind != otype::Polyline) continue;
        if (m.box.top() - m.area.top() <= 1 && g.yscaleend == g.autoset[3])
            out.push_back(figure::describemark(m) + " runs on the top side of the frame");
        if (m.area.bottom() - m.box.bottom() <= 1 && g.yscalestart == g.autoset[2])
            out.push_back(figure::describemark(m) + " runs on the bottom side of the frame");
        if (leftfitted && lengthbesideside(m.shape, m.area.left(), 1) > alongsidepixels)
            out.push_back(figure::describemark(m) + " runs along the left side of the frame");
        if (rightfitted && lengthbesideside(m.shape, m.area.right(), -1) > alongsidepixels)
            out.push_back(figure::describemark(m) + " runs along the right side of the frame");
    }
    return out;
}

// The room a histogram's bars leave the plot frame along the bins' axis
// (x upright, y flipped), in pixels, in the last recorded render: the bars
// are the rectangles objects drew (not the frame's ground, a guide or a
// legend swatch), `cut` counts those the render cut at the end of the
// axis range. No bars: `bars` is null.
struct Tbarsroom {
    QRectF bars, area;
    double before = 0, after = 0;
    int cut = 0;
};
inline Tbarsroom barsroom(const grcontext& g, bool flip) {
    Tbarsroom r;
    for (const grmarkbox& m : g.drawnmarks) {
        if (m.kind != grmarkkind::Rectangle || m.source < 0 || m.legendentry > 0 || m.guide) continue;
        r.cut += m.cuts > 0;
        r.bars = r.bars.isNull() ? m.box : r.bars.united(m.box);
        r.area = m.area;
    }
    r.before = flip ? r.area.bottom() - r.bars.bottom() : r.bars.left() - r.area.left();
    r.after = flip ? r.bars.top() - r.area.top() : r.area.right() - r.bars.right();
    return r;
}

// The values of a scale's rings (grtexts.h ringvalue) that stand nearer
// another ring than their own: a value reads as the ring its middle lies
// nearest. A value's own ring is the one through its anchor; the rings are
// the guide lines that do not pass through the rings' centre (a radar's
// sides) and the guide circles about it (a polar grid), in pixels.
inline std::vector<std::string> ringvaluesoffplace(const grcontext& g) {
    std::vector<std::string> out;
    auto pixel = [&g](double x, double y) {
        topixel(g, x, y);
        return QPointF(x, y);
    };
    auto segmentdistance = [](const QLineF& l, QPointF p) {
        const QPointF d = l.p2() - l.p1();
        const double squared = QPointF::dotProduct(d, d);
        const double t = squared > 0 ? std::clamp(QPointF::dotProduct(p - l.p1(), d) / squared, 0.0, 1.0) : 0.0;
        const QPointF foot = l.p1() + d * t;
        return std::hypot(p.x() - foot.x(), p.y() - foot.y());
    };
    for (const grtextbox& t : g.drawntexts) {
        if (t.source < 0 || static_cast<std::size_t>(t.source) >= g.grobjects.size()) continue;
        const grobject& v = g.grobjects[static_cast<std::size_t>(t.source)];
        if (!ringvalue(v)) continue;
        const QPointF centre = pixel(v.x2r, v.y2r), anchor = pixel(v.x1r, v.y1r), middle = t.box.center();
        // Each ring's distance from the value's middle, by the ring's level
        // (its distance from the centre, in whole pixels); the own ring's
        // level is that of the ring through the anchor.
        std::map<long, double> rings;
        long own = -1;
        double nearestanchor = 1;
        auto ring = [&](double level, double frommiddle, double fromanchor) {
            const long key = std::lround(level);
            auto [it, fresh] = rings.try_emplace(key, frommiddle);
            if (!fresh) it->second = std::min(it->second, frommiddle);
            if (fromanchor < nearestanchor) {
                nearestanchor = fromanchor;
                own = key;
            }
        };
        for (const grobject& o : g.grobjects) {
            if (!o.guide) continue;
            if (o.otyp == otype::Line) {
                const QLineF l(pixel(o.x1, o.y1), pixel(o.x2, o.y2));
                const QPointF d = l.p2() - l.p1();
                const double length = std::hypot(d.x(), d.y());
                if (length <= 0) continue;
                const double level =
                    std::fabs(d.x() * (centre.y() - l.y1()) - d.y() * (centre.x() - l.x1())) / length;
                if (level < 0.5) continue;  // a spoke
                ring(level, segmentdistance(l, middle), segmentdistance(l, anchor));
            } else if (o.otyp == otype::Ellipse && o.x2 == o.y2) {
                const double radius = std::fabs(pixel(o.x1 + o.x2, o.y1).x() - pixel(o.x1, o.y1).x());
                const QPointF c = pixel(o.x1, o.y1);
                auto from = [&](QPointF p) { return std::fabs(std::hypot(p.x() - c.x(), p.y() - c.y()) - radius); };
                ring(radius, from(middle), from(anchor));
            }
        }
        if (own < 0) continue;
        // Levels a pixel apart are one ring (its sides rounded apart).
        double mine = HUGE_VAL, other = HUGE_VAL;
        for (const auto& [level, d] : rings) {
            double& nearest = std::labs(level - own) <= 1 ? mine : other;
            nearest = std::min(nearest, d);
        }
        if (other <= mine)
            out.push_back("the ring value " + figure::describetext(t) + " stands nearer another ring (" +
                          std::to_string(std::lround(other)) + " px) than its own (" + std::to_string(std::lround(mine)) +
                          " px)");
    }
    return out;
}

// Two level texts side by side on one line read as one unless a blank's
// width stands between them: two pixels between their inks keeps them
// apart above and below, but "foraminife…(total)Benthic" still reads as
// one run of words (the inks' boxes lie within the glyphs that edge
// smoothing widens by a pixel).
inline constexpr double textsonalinegap = 3;
inline bool runtogether(const grtextbox& a, const grtextbox& b) {
    // Upright texts only: a turned text's box is not its line.
    auto level = [](const grtextbox& t) {
        const QPolygonF q = figure::open(t.shape);
        return q.size() == 4 && std::fabs(q[0].y() - q[1].y()) < 1e-6 && q[1].x() > q[0].x();
    };
    if (!level(a) || !level(b)) return false;
    const QRectF& p = a.box;
    const QRectF& q = b.box;
    const double shared = std::min(p.bottom(), q.bottom()) - std::max(p.top(), q.top());
    if (shared < 0.5 * std::min(p.height(), q.height())) return false;
    const double gap = std::max(q.left() - p.right(), p.left() - q.right());
    return gap >= 0 && gap < textsonalinegap;
}

inline std::vector<figurefault> figurefaults(const grcontext& g, const figureneeds& needs = {}) {
    using namespace figure;
    std::vector<figurefault> out;
    auto fault = [&out](int rule, const std::string& what) { out.push_back({rule, what}); };
    if (!g.bitmap) return out;
    const std::vector<grtextbox>& T = g.drawntexts;
    const std::vector<grmarkbox>& M = g.drawnmarks;
    const QRectF bitmaprect(0, 0, g.bitmap->width(), g.bitmap->height());

    // 1. Texts clear of each other, with a gap between them: texts that
    // touch read as one ("Core 5Core 7").
    std::vector<QPolygonF> spaced;
    for (const grtextbox& t : T) spaced.push_back(grown(t.shape, 1));
    for (std::size_t i = 0; i < T.size(); ++i)
        for (std::size_t j = i + 1; j < T.size(); ++j)
            if (shapesoverlap(spaced[i], spaced[j]))
                fault(1, describetext(T[i]) + " overlaps or touches " + describetext(T[j]));
            else if (runtogether(T[i], T[j]))
                fault(1, describetext(T[i]) + " and " + describetext(T[j]) + " stand on one line too close to read apart");

    // 2. Texts clear of the marks they do not label or stand in.
    const grmarkindex index(M, 1);
    for (const grtextbox& t : T) {
        const QPolygonF ink = shrunk(t.shape);
        for (const std::size_t k : index.near(t.box)) {
            const grmarkbox& m = M[k];
            if (m.kind == grmarkkind::Key) continue;
            if (t.owner >= 0 && m.source == t.owner && (t.ownerpart < 0 || m.part == t.ownerpart)) continue;
            if (t.legendentry > 0 && m.legendentry == t.legendentry) continue;
            if (standsinside(ink, m) || !textovermark(ink, m)) continue;
            fault(2, describetext(t) + " lies over the " + describemark(m));
        }
    }

    // 3. Nothing cut by the bitmap's edge or the region it had to stay in.
    for (const grtextbox& t : T) {
        const QRectF region = t.area.intersected(bitmaprect).adjusted(-0.5, -0.5, 0.5, 0.5);
        if (!within(region, t.box)) fault(3, describetext(t) + " is cut by the edge of " + where(t.area));
    }
    for (const grmarkbox& m : M) {
        if (m.guide) continue;
        const double h = m.stroke / 2;
        const QRectF region = m.area.intersected(bitmaprect).adjusted(-0.5, -0.5, 0.5, 0.5);
        const bool line = m.kind == grmarkkind::Segment || m.kind == grmarkkind::Arrow;
        if (!within(region, m.box.adjusted(-h, -h, h, h)))
            fault(3, describemark(m) + " is cut by the edge of " + where(m.area));
        else if (m.cuts > 0 && !(line && m.cuts == 2))
            fault(3, describemark(m) + " is cut at the end of the axis range");
    }
    for (const std::string& bar : barsendingontheframe(g)) fault(3, bar);
    for (const std::string& curve : curvesontheframe(g)) fault(3, curve);

    // 4. Nothing dropped silently.
    const bool noted = std::any_of(T.begin(), T.end(), [](const grtextbox& t) { return t.role == grtextrole::Note; });
    if (!noted) {
        std::set<int> drawnsources, drawnentries;
        for (const grtextbox& t : T) {
            // An object's text in a transparent colour is there but not seen.
            if (t.source >= 0 && static_cast<std::size_t>(t.source) < g.grobjects.size() && g.colors &&
                (g.grobjects[static_cast<std::size_t>(t.source)].Color >> 24) == 0) {
                fault(4, describetext(t) + " is drawn in a transparent colour");
                continue;
            }
            if (t.source >= 0) drawnsources.insert(t.source);
            if (t.role == grtextrole::Legend && t.legendentry > 0) drawnentries.insert(t.legendentry);
        }
        for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
            const grobject& o = g.grobjects[i];
            if (meanttoshow(g, o) && !scalevalue(o) && !drawnsources.count(static_cast<int>(i)))
                fault(4, "the text \"" + str(o.text) + "\" of object " + std::to_string(i) + " is not drawn");
        }
        if (g.legend)
            for (qsizetype i = 0; i < g.legendstringlist.size(); ++i)
                if (!g.legendstringlist[i].trimmed().isEmpty() && !drawnentries.count(static_cast<int>(i) + 1))
                    fault(4, "legend entry \"" + str(g.legendstringlist[i]) + "\" is not drawn");
        for (const QString& name : missingcategories(g, true))
            fault(4, "the category name \"" + str(name) + "\" is not drawn");
    }

    // A scale's values, thinned as ticks are: the positions shown among
    // them step evenly, starting within one step of the first and ending
    // within one step of the last. A scale none of whose values finds room
    // is left out with a note that counts them.
    {
        std::set<int> drawn;
        for (const grtextbox& t : T)
            if (t.source >= 0) drawn.insert(t.source);
        std::vector<std::size_t> shown;
        std::size_t n = 0;
        QString firstmissing;
        for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
            const grobject& o = g.grobjects[i];
            if (!scalevalue(o) || !meanttoshow(g, o)) continue;
            if (drawn.count(static_cast<int>(i)))
                shown.push_back(n);
            else if (firstmissing.isEmpty())
                firstmissing = o.text;
            ++n;
        }
        if (n > 0 && shown.size() < n && !(shown.empty() && noted)) {
            const std::size_t step = shown.size() > 1 ? shown[1] - shown[0] : n;
            bool even = !shown.empty() && shown.front() < step && shown.back() + step >= n;
            for (std::size_t k = 1; even && k < shown.size(); ++k) even = shown[k] - shown[k - 1] == step;
            if (!even)
                fault(4, "the scale's values are not thinned as ticks are: " + std::to_string(shown.size()) + " of " +
                             std::to_string(n) + " shown, \"" + str(firstmissing) + "\" left out");
        }
    }
    for (const std::string& value : ringvaluesoffplace(g)) fault(4, value);

    // 5. Shortened names that still name their item, each its own.
    std::map<QString, std::set<QString>> shortened;
    std::map<QString, int> copies;
    for (const grtextbox& t : T) {
        const QString drawn = t.text.trimmed();
        const qsizetype e = drawn.indexOf(ellipsis);
        if (e < 0) continue;
        const QStringList names = namesof(g, t);
        const bool shortname = !names.isEmpty() && std::all_of(names.begin(), names.end(), [](const QString& n) {
            return n.trimmed().size() <= 8;
        });
        if (e < 8 && !shortname)
            fault(5, describetext(t) + " keeps only " + std::to_string(e) + " characters of " +
                         (names.isEmpty() ? std::string("its name") : "\"" + str(names.front()) + "\""));
        for (const QString& n : names) shortened[drawn].insert(n.trimmed());
        ++copies[drawn];
    }
    for (const auto& [drawn, names] : shortened)
        if (names.size() >= 2 && copies[drawn] >= 2) {
            std::string list;
            for (const QString& n : names) list += (list.empty() ? "\"" : ", \"") + str(n) + "\"";
            fault(5, "\"" + str(drawn) + "\" is drawn for different names: " + list);
        }

    // 6. A legend that tells its series apart.
    if (g.legend && !g.legendstringlist.isEmpty()) {
        const int n = static_cast<int>(g.legendstringlist.size());
        std::vector<std::vector<grmarklook>> looks(static_cast<std::size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) {
            std::vector<const grmarkbox*> swatches;
            for (const grmarkbox& m : M)
                if (m.legendentry == i) swatches.push_back(&m);
            const std::string entry = "legend entry \"" + str(g.legendstringlist[i - 1]) + "\"";
            if (swatches.empty()) {
                fault(6, entry + " has no swatch");
                continue;
            }
            for (const grmarkbox* s : swatches) {
                looks[static_cast<std::size_t>(i)].push_back(s->look);
                const bool alike = std::any_of(M.begin(), M.end(), [&](const grmarkbox& m) {
                    return m.source >= 0 && !m.guide && m.legendentry == 0 && drawnalike(*s, m);
                });
                if (!alike) fault(6, "the swatch of " + entry + " is drawn unlike every mark of the graph");
            }
        }
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j)
                if (!looks[static_cast<std::size_t>(i)].empty() &&
                    looks[static_cast<std::size_t>(i)] == looks[static_cast<std::size_t>(j)])
                    fault(6, "legend entries \"" + str(g.legendstringlist[i - 1]) + "\" and \"" +
                                 str(g.legendstringlist[j - 1]) + "\" have the same swatch");
    }

    // 7. The figure fills its box.
    QRectF content;
    auto add = [&content](const QRectF& b) {
        if (std::isfinite(b.left()) && std::isfinite(b.top()) && std::isfinite(b.right()) && std::isfinite(b.bottom()))
            content = content.isNull() ? b : content.united(b);
    };
    // The part of a mark inside its region: a straight line has a box of no
    // width or height, which QRectF::intersected takes for nothing.
    auto clip = [](const QRectF& b, const QRectF& r) {
        const double l = std::max(b.left(), r.left()), t = std::max(b.top(), r.top());
        const double rt = std::min(b.right(), r.right()), bt = std::min(b.bottom(), r.bottom());
        return rt >= l && bt >= t ? QRectF(QPointF(l, t), QPointF(rt, bt)) : QRectF();
    };
    for (const grtextbox& t : T) add(t.box);
    for (const grmarkbox& m : M) add(clip(m.box, m.area.intersected(bitmaprect)));
    if (g.frame || (g.axes && !g.ternary)) add(plotrect(g));
    if (!content.isNull()) {
        content = content.intersected(bitmaprect);
        const double rw = content.width() / bitmaprect.width(), rh = content.height() / bitmaprect.height();
        const auto pct = [](double r) { return std::to_string(static_cast<int>(std::lround(100 * r))) + " %"; };
        const std::string spans = "the figure " + where(content) + " spans " + pct(rw) + " of the width and " + pct(rh) + " of the height";
        // A round figure of its own (a network's circle) keeps its aspect
        // as a polar plot does.
        if (fixedaspect(g) || needs.round) {
            const double dx = std::fabs(content.center().x() - bitmaprect.center().x()) / bitmaprect.width();
            const double dy = std::fabs(content.center().y() - bitmaprect.center().y()) / bitmaprect.height();
            if (std::max(rw, rh) < 0.85) fault(7, spans + ": less than 85 % in either direction");
            if (dx > 0.05 || dy > 0.05)
                fault(7, "the figure " + where(content) + " is not centred in its box " + where(bitmaprect));
        } else if (std::min(rw, rh) < 0.85) {
            fault(7, spans + ": less than 85 % in " + (rw < rh ? "width" : "height"));
        }
    }

    // 8. Keys and titles.
    auto titled = [&](const QString& title) {
        return !title.trimmed().isEmpty() && std::any_of(T.begin(), T.end(), [&](const grtextbox& t) {
                   return t.role == grtextrole::Axis && showsname(t.text, title);
               });
    };
    if (needs.xtitle && !titled(g.flipaxes ? g.ylabeltext : g.xlabeltext)) fault(8, "the x axis has no title");
    if (needs.ytitle && !titled(g.flipaxes ? g.xlabeltext : g.ylabeltext)) fault(8, "the y axis has no title");
    const bool matrix = std::any_of(g.grobjects.begin(), g.grobjects.end(), [](const grobject& o) {
        return o.otyp == otype::Matrix && o.tag >= 0 && o.tag <= 3;
    });
    std::vector<QString> keylabels;
    bool keyshown = false;
    for (const grtextbox& t : T)
        if (t.role == grtextrole::Key) {
            keyshown = true;
            if (number(t.text)) keylabels.push_back(t.text.trimmed());
        }
    if ((matrix || needs.colourkey) && !keyshown && !(needs.colourkey && g.legend && !g.legendstringlist.isEmpty()))
        fault(8, "colour stands for values but the graph has no colour key");
    std::sort(keylabels.begin(), keylabels.end());
    for (std::size_t i = 1; i < keylabels.size(); ++i)
        if (keylabels[i] == keylabels[i - 1] && (i < 2 || keylabels[i] != keylabels[i - 2]))
            fault(8, "the key shows the value " + str(keylabels[i]) + " more than once");

    pointlabelfaults(g, needs, out);
    linethroughtextfaults(g, out);
    seriesfaults(g, out);
    for (const figurefault& f : namefaults(g)) out.push_back(f);
    for (const figurefault& f : roundfaults(g, needs)) out.push_back(f);
    ticklabelfaults(g, out);
    leaderfaults(g, out);
    return out;
}

// The faults as one message, one a line; empty when there are none.
inline std::string listfaults(const std::vector<figurefault>& faults) {
    std::string s;
    for (const figurefault& f : faults) s += "rule " + std::to_string(f.rule) + ": " + f.what + "\n";
    return s;
}

// The figure breaks none of the rules.
inline ::testing::AssertionResult figureclear(const grcontext& g, const figureneeds& needs = {}) {
    const std::vector<figurefault> f = figurefaults(g, needs);
    if (f.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << listfaults(f);
}

// The rules the figure breaks, each once.
inline std::set<int> brokenrules(const std::vector<figurefault>& faults) {
    std::set<int> rules;
    for (const figurefault& f : faults) rules.insert(f.rule);
    return rules;
}

}  // namespace stelk::test
