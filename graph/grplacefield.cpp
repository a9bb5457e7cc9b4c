#include "graph/grplacefield.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "graph/graxes.h"
#include "graph/graxistexts.h"
#include "graph/grmapping.h"
#include "graph/grplacegrid.h"
#include "graph/grplacelimits.h"
#include "graph/grplacemarks.h"
#include "graph/grtexts.h"

namespace stelk {

ringturns::table::table(double way, int directions, bool around)
    : way_(way), directions_(directions), around_(around), turns_(static_cast<std::size_t>(directions)),
      done_(static_cast<std::size_t>(directions), 0) {}

const std::array<double, 2>& ringturns::table::at(int step) {
    const auto i = static_cast<std::size_t>(step);
    if (!done_[i]) {
        const int turn = (step + 1) / 2 * (step % 2 ? 1 : -1);
        const double t = around_ ? step * 2 * std::numbers::pi / directions_ : way_ + turn * 2 * std::numbers::pi / directions_;
        turns_[i] = {std::cos(t), -std::sin(t)};
        done_[i] = 1;
    }
    return turns_[i];
}

ringturns::table& ringturns::of(double way, int directions, bool around) {
    const auto key = std::tuple(around ? std::uint64_t(0) : std::bit_cast<std::uint64_t>(way), directions, around);
    auto it = tables_.find(key);
    if (it == tables_.end()) it = tables_.emplace(key, table(way, directions, around)).first;
    return it->second;
}

namespace {

// 10^v for a v inside [lo, hi], such that the drawer's logarithm of it is
// inside too (the power and the logarithm each round).
double antilogwithin(double v, double lo, double hi) {
    double a = std::pow(10.0, v);
    for (int i = 0; i < 4 && safelog10(a) > hi; ++i) a = std::nextafter(a, 0.0);
    for (int i = 0; i < 4 && safelog10(a) < lo; ++i) a = std::nextafter(a, HUGE_VAL);
    return a;
}

// The boxes of the texts that stay where they are: the axis texts inside
// the plot area, and the centred, right-aligned and turned texts of the
// plot (a turned text by the upright box around it).
std::vector<QRectF> fixedtexts(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out = axistextsinplot(g, fm);
    // The values along axes through the origin are drawn before the labels,
    // and the Txt drawer leaves out a label whose ink comes within two
    // pixels and a half of theirs, nearer than the blank a label's line box
    // keeps from another's: their boxes reach that much further.
    if (!g.ternary)
        for (QRectF& f : out) f.adjust(-1, -2, 1, 2);
    // Nor does a label stand in the row of those numbers close beside
    // one, where it reads as one of them.
    for (const QRectF& reach : axisnumberreach(g, fm)) out.push_back(reach);
    const double th = fm.height();
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::TxtRot && o.tag >= 0 && o.tag <= 3 && !o.text.trimmed().isEmpty() &&
            !isoutside(g, o.x1, o.y1)) {
            double x = o.x1, y = o.y1;
            topixel(g, x, y);
            const auto [left, right, up, down] = turnedreach(g, o, fm);
            out.emplace_back(x - left, y - up, left + right, up + down);
            continue;
        }
        if ((o.otyp != otype::TxtCenter && o.otyp != otype::TxtRight) || !o.visible || o.tag < 0 || o.tag > 3) continue;
        if (isoutside(g, o.x1, o.y1)) continue;
        double x = o.x1, y = o.y1;
        topixel(g, x, y);
        const double tw = fm.horizontalAdvance(o.text);
        const QPointF off = outwardoffset(o, tw, th);
        // The ink of a text may reach a pixel beyond its advance at either
        // end ("50" inks 13 pixels of an advance of 12): a label kept a
        // blank's width off the advance would come nearer to the ink and
        // read on one line with it ("50 Site 7").
        out.emplace_back((o.otyp == otype::TxtCenter ? x - tw / 2 : x - tw) + off.x() - 1, y - th / 2 + off.y(), tw + 2, th);
    }
    return out;
}

QFontMetricsF canvasmetrics(const QPainter& canvas) {
    return canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
}

}  // namespace

labelfield::labelfield(grcontext& graph, QPainter& canvas, std::vector<std::size_t> tolabel)
    : g(graph), labels(std::move(tolabel)), fm(canvasmetrics(canvas)) {
    Wc = canvas.device() ? canvas.device()->width() : (g.bitmap ? g.bitmap->width() : 0);
    const double Hc = canvas.device() ? canvas.device()->height() : (g.bitmap ? g.bitmap->height() : 0);
    xm = g.xmargin;
    ym = g.ymargin;
    // Where the labels may stand, and the world range that room spans.
    room = labelroom(g, Wc, Hc);
    right = room.right();
    bottom = room.bottom();
    top = room.top();
    leftedge = room.left();
    const bool beyond = labelsreachmargins(g);
    xlo = beyond ? std::min(worldx(leftedge), worldx(right)) : g.xscalestart;
    xhi = beyond ? std::max(worldx(leftedge), worldx(right)) : g.xscaleend;
    ylo = beyond ? worldy(bottom) : g.yscalestart;
    yhi = beyond ? worldy(top) : g.yscaleend;
    h = fm.height();
    // The plot area holds at most one label to each line-high square. Where
    // the labels outnumber those squares twice and more (thousands of
    // points), those past that many are left out unmeasured, in their
    // order: at most half of those tried could find a place anyway, and
    // trying every one would hold the window for seconds to minutes.
    const double squares = std::max(1.0, (right - leftedge) * (bottom - top) / (h * h));
    if (g.repel > 0 && static_cast<double>(labels.size()) > 2 * squares) {
        // Names are never among those left untried.
        std::stable_partition(labels.begin(), labels.end(), [this](std::size_t i) { return txtname(g.grobjects[i]); });
        const auto tried = static_cast<std::ptrdiff_t>(2 * squares);
        untried.assign(labels.begin() + tried, labels.end());
        labels.resize(static_cast<std::size_t>(tried));
    }
    n = labels.size();
    for (std::vector<double>* v : {&X, &Y, &AX, &AY, &lo, &hi, &advance, &MX, &MY}) v->assign(n, 0);
    labelof.assign(n, 0);
    tight.assign(n, QRectF());
    ink.assign(n, QRectF());
    const double ascent = fm.ascent();
    for (std::size_t k = 0; k < n; ++k) {
        const grobject& o = g.grobjects[labels[k]];
        const QPointF a = pixelof(g, o.x1r, o.y1r);
        AX[k] = a.x();
        AY[k] = a.y();
        const QPointF m = pixelof(g, txtmark(o).x(), txtmark(o).y());
        labelof[k] = txtlabelof(o) && std::isfinite(m.x()) && std::isfinite(m.y());
        MX[k] = labelof[k] ? m.x() : a.x();
        MY[k] = labelof[k] ? m.y() : a.y();
        tight[k] = fm.tightBoundingRect(o.text);
        ink[k] = tight[k].translated(0, ascent - h / 2);
        advance[k] = fm.horizontalAdvance(o.text);
        // 4 pixels right of and above the anchor, kept off the right and
        // top edges.
        X[k] = a.x() + 4;
        Y[k] = a.y() - 4;
        if (X[k] > right) X[k] = std::trunc(right - advance[k] - 4);
        if (Y[k] < top) Y[k] = top;
        lo[k] = std::min(0.0, tight[k].left());
        hi[k] = std::max(advance[k], tight[k].right());
    }
}

double labelfield::worldx(double px) const {
    return g.reversex ? g.xscaleend - (px - xm) / g.scalex : (px - xm) / g.scalex + g.xscalestart;
}

double labelfield::worldy(double py) const { return (g.height + ym - py) / g.scaley + g.yscalestart; }

void labelfield::write(std::size_t k) {
    grobject& o = g.grobjects[labels[k]];
    double x = worldx(X[k]), y = worldy(Y[k]);
    // Mapping back may land a label on the edge a rounding error outside
    // its room.
    x = std::clamp(x, xlo, xhi);
    y = std::clamp(y, ylo, yhi);
    o.x1 = g.logx ? antilogwithin(x, g.xscalestart, g.xscaleend) : x;
    o.y1 = g.logy ? antilogwithin(y, g.yscalestart, g.yscaleend) : y;
}

void labelfield::keepbeside() {
    for (std::size_t k = 0; k < n; ++k) {
        // Whole inside the plot area, where the label fits.
        X[k] = std::max(std::min(X[k], right - hi[k] - 1), leftedge - lo[k]);
        Y[k] = std::max(std::min(Y[k], bottom - h / 2), top + h / 2);
        write(k);
    }
}

void labelfield::survey() {
    // A pixel and a half inside the frame or the axes along the plot
    // area's edges, so that no edge line touches a label's ink.
    area = QRectF(leftedge, top, right - leftedge, bottom - top).adjusted(1.5, 1.5, -1.5, -1.5);
    // Cells of two lines hold a few marks each on an ordinary graph; where
    // tens of thousands of marks crowd the plot, every cell would hold
    // hundreds, and each label's look at its cells would cost as much as
    // the marks there: the cells then shrink to about the marks' spacing.
    // Lines do not count: a cell keeps but a few dozen of them (markgrid's
    // blocked cells), and cells shrunk for millions of edges would make
    // the filing walk each edge across hundreds of cells.
    const std::vector<QRectF> fixed = fixedtexts(g, fm);
    const std::size_t marks = markcount(g) + fixed.size();
    const double spacing = std::sqrt(area.width() * area.height() / static_cast<double>(std::max<std::size_t>(marks, 1)));
    markgrid& grid = base.emplace(area, std::max(4.0, std::min(std::max(16.0, 2 * h), 4 * spacing)), marks);
    filemarks(g, grid);
    // Labels keep three pixels off the axes through the origin (the first
    // two guide lines), more than off other lines: a name that runs along
    // an axis against it reads as that axis's own label.
    const std::vector<QLineF> guides = guidelines(g, fm);
    const bool centred = g.axes && g.centerAx && !g.ternary;
    for (std::size_t i = 0; i < guides.size(); ++i)
        grid.addsegment(guides[i].p1(), guides[i].p2(), false, centred && i < 2 ? 3.0 : 0.0);
    // A ternary triangle's sides are its axes: labels keep off them as off
    // the axes along a frame's edges.
    if (g.ternary) {
        const QPointF baseleft = ternarycorner(g, 0, 0), baseright = ternarycorner(g, 1, 0),
                      apex = ternarycorner(g, 0.5, std::sqrt(3.0) / 2);
        for (const QLineF& side : {QLineF(baseleft, baseright), QLineF(baseright, apex), QLineF(apex, baseleft)})
            grid.addsegment(side.p1(), side.p2(), false, 1.5);
    }
    for (const QRectF& f : fixed) grid.addbox(f, false);
    grid.settle();

    hb = h;
    // The gap a label keeps from its own mark, and the way out of the
    // crowd of marks around it (from their centre to its anchor). Only the
    // rings and the fans take a way out; beyond `repelleaderlabels` labels
    // neither runs, and looking at the crowd around thousands of labels
    // would cost more than all the rest of the placement.
    rings = n <= static_cast<std::size_t>(repelleaderlabels);
    gap = grid.ownreach(AX, AY);
    outward.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        gap[k] = std::max(1.5, gap[k]) + 2;
        if (!rings) continue;
        const QPointF crowd = grid.crowdcentre(QPointF(AX[k], AY[k]), 4 * hb);
        if (crowd != QPointF(AX[k], AY[k])) outward[k] = std::atan2(-(AY[k] - crowd.y()), AX[k] - crowd.x());
    }
    // A label sought from beside its mark keeps the gap of that mark, where
    // its leader line starts, and reads as that mark's. It stands beside
    // its mark, needing no leader line, as near as a place beside its
    // anchor or a line from the mark's edge: its anchor stands further out
    // the larger the figure. Its leader lines may be longer than others by
    // the way from the mark's edge to the anchor, where its search starts.
    markgap = gap;
    besideroom.assign(n, 0);
    lift.assign(n, 0);
    markreach = grid.ownreach(MX, MY);
    for (std::size_t k = 0; k < n; ++k) {
        if (!labelof[k]) continue;
        markgap[k] = std::max(1.5, markreach[k]) + 2;
        lift[k] = std::max(0.0, std::hypot(AX[k] - MX[k], AY[k] - MY[k]) - markreach[k]);
        besideroom[k] = std::max(hb, lift[k] + gap[k] + hb / 2);
    }
    X0 = X;
    Y0 = Y;
    // Leader lines are measured against the plot area, also where the
    // labels may take the margins around it.
    plotarea = QRectF(xm, ym, Wc - rightmargin(g) - xm, g.height).adjusted(1.5, 1.5, -1.5, -1.5);
    const double diagonal = std::hypot(plotarea.width(), plotarea.height());
    far = n <= static_cast<std::size_t>(repelfarlabels) ? std::max(6 * hb, diagonal / 2) : 6 * hb;
    // A leader line longer than a quarter of the plot area's shorter side
    // reads as a line of the figure and takes its label far from its
    // point: the rings reach that far, and further only for the labels
    // that no try placed nearer, as a last resort.
    reach = std::min(far, std::max(hb, std::min(plotarea.width(), plotarea.height()) / 4 - 2));
    // Names take their places before the labels of points.
    named.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) named[k] = txtname(g.grobjects[labels[k]]);
    allnames = static_cast<std::size_t>(std::count(named.begin(), named.end(), 1));
    // Names are few, and each must find a place: they search the rings,
    // out to half the plot area's diagonal, on a graph of thousands of
    // labels too.
    namefar = allnames <= static_cast<std::size_t>(repelfarlabels) ? std::max(6 * hb, diagonal / 2) : far;
    // The leader line of the name of an arrow shorter than a line (nearly
    // of no length, under a crowd of points) leaves the tip ahead of the
    // arrow, off its line: in line with it, it would read as the arrow
    // drawn longer, and pointing back or aside as an arrow of another
    // direction, as such an arrow shows its direction by nothing else.
    arrowway.assign(n, std::numeric_limits<double>::quiet_NaN());
    shortarrow.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const grobject& o = g.grobjects[labels[k]];
        if (!txtarrowname(o)) continue;
        const QPointF foot = pixelof(g, o.x2r, o.y2r);
        if (!std::isfinite(foot.x()) || !std::isfinite(foot.y()) || (foot.x() == AX[k] && foot.y() == AY[k])) continue;
        arrowway[k] = std::atan2(-(AY[k] - foot.y()), AX[k] - foot.x());
        shortarrow[k] = std::hypot(AX[k] - foot.x(), AY[k] - foot.y()) < hb;
    }
    // A label in a crowd: other marks stand within two lines of its own.
    // Led out of it, it stands clear of the crowd's box with a line's
    // room around it, where the leader lines of the crowd fan out. Only
    // the tries made again (up to `repelfarlabels` labels) lead crowds out.
    crowded.assign(n, 0);
    moat.assign(n, QRectF());
    for (std::size_t k = 0; k < n && n <= static_cast<std::size_t>(repelfarlabels); ++k) {
        crowded[k] = grid.crowdcentre(QPointF(AX[k], AY[k]), 2 * hb) != QPointF(AX[k], AY[k]);
        if (crowded[k]) {
            grid.crowdcentre(QPointF(AX[k], AY[k]), 4 * hb, &moat[k]);
            moat[k].adjust(-hb, -hb, hb, hb);
        }
    }
}

placement labelfield::unplaced() const {
    return placement{X0, Y0, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<QLineF>(n), 0};
}

QLineF labelfield::leadof(std::size_t k, double x, double y) const {
    if (labelof[k] && markgrid::boxgap(box(k, x, y), QRectF(own(k), QSizeF(0, 0))) - markreach[k] <= besideroom[k])
        return QLineF();
    return leaderline(own(k), QRectF(x, y - h / 2, advance[k], h), markgap[k] - 2);
}

bool labelfield::leadstoolong(std::size_t k, double x, double y, double most) const {
    const QRectF b(x, y - h / 2, advance[k], h);
    const QPointF m = own(k);
    const double nx = std::clamp(m.x(), b.left(), b.right());
    const double ny = std::clamp(m.y(), b.top() + 2, std::max(b.top() + 2, b.bottom() - 2));
    const double farthest = std::max(std::fabs(nx - m.x()), std::fabs(ny - m.y()));
    const double rounding = 1e-6 + 1e-9 * (std::fabs(m.x()) + std::fabs(m.y()) + std::fabs(nx) + std::fabs(ny) + most);
    return !labelof[k] && farthest - (markgap[k] - 1) > most + rounding;
}

double labelfield::offarrow(std::size_t k, double angle) const {
    return std::fabs(std::remainder(angle - arrowway[k], 2 * std::numbers::pi));
}

bool labelfield::leadsahead(std::size_t k, const QLineF& line, bool ahead) const {
    if (std::isnan(arrowway[k]) || line.isNull() || anyway || !ahead) return true;
    const double off = offarrow(k, std::atan2(-line.dy(), line.dx()));
    return off >= leastoff && off <= mostoff;
}

std::array<QPointF, 12> labelfield::besideplaces(std::size_t k) const {
    const double d = gap[k], dd = d * 0.71 + 1;
    const double ax = AX[k], ay = AY[k], mid = (lo[k] + hi[k]) / 2;
    return std::array<QPointF, 12>{
        QPointF(ax + d - lo[k], ay),                QPointF(ax - d - hi[k], ay),
        QPointF(ax - mid, ay - d - hb / 2),         QPointF(ax - mid, ay + d + hb / 2),
        QPointF(ax + d - lo[k], ay - hb / 2),       QPointF(ax + d - lo[k], ay + hb / 2),
        QPointF(ax - d - hi[k], ay - hb / 2),       QPointF(ax - d - hi[k], ay + hb / 2),
        QPointF(ax + dd - lo[k], ay - dd - hb / 2), QPointF(ax - dd - hi[k], ay - dd - hb / 2),
        QPointF(ax + dd - lo[k], ay + dd + hb / 2), QPointF(ax - dd - hi[k], ay + dd + hb / 2),
    };
}

QPointF labelfield::ringspot(std::size_t k, double r, const std::array<double, 2>& turn) const {
    const double w = hi[k] - lo[k], c = turn[0], s = turn[1];
    const double cx = AX[k] + r * c + w / 2 * std::clamp(2 * c, -1.0, 1.0);
    const double cy = AY[k] + r * s + hb / 2 * std::clamp(2 * s, -1.0, 1.0);
    return QPointF(cx - w / 2 - lo[k], cy);
}

void labelfield::refile(markgrid& grid, const placement& p, std::size_t without1, std::size_t without2) const {
    grid.forgetadded();
    for (std::size_t k = 0; k < n; ++k) {
        if (!p.placed[k] || k == without1 || k == without2) continue;
        grid.addbox(box(k, p.X[k], p.Y[k]), false);
        if (p.leader[k]) grid.addsegment(p.lines[k].p1(), p.lines[k].p2(), true);
    }
}

void labelfield::writeback(const placement& p, const std::vector<char>& ledfar) {
    X = p.X;
    Y = p.Y;
    for (std::size_t k = 0; k < n; ++k) {
        if (!p.placed[k]) {
            g.labelsleftout.push_back(static_cast<int>(labels[k]));
            continue;
        }
        write(k);
        if (p.leader[k]) g.labelleaders.emplace_back(static_cast<int>(labels[k]), markgap[k] - 2);
        // An arrow's name led ahead out of a crowd, off the arrow's line,
        // is not counted: the crowd spans as much of a larger graph, whose
        // name would be led out as far for its size, and growing the graph
        // for it would only make the reader scroll.
        const double off = std::isnan(arrowway[k]) ? 0 : offarrow(k, std::atan2(-p.lines[k].dy(), p.lines[k].dx()));
        g.labelsledfar += ledfar[k] && !(off >= leastoff && off <= mostoff);
    }
    // After those tried, so that the list stays in the graph's order.
    for (std::size_t i : untried) g.labelsleftout.push_back(static_cast<int>(i));
}

}  // namespace stelk
