#include "graph/grtextdraw.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <span>
#include <functional>
#include <map>
#include <numbers>
#include <optional>

#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grplacegrid.h"
#include "graph/grplacekept.h"
#include "graph/grplacemarks.h"
#include "graph/grrecord.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"
#include "platform/textroom.h"

namespace stelk {

namespace {

double rad(double degrees) { return degrees * std::numbers::pi / 180; }

QFontMetricsF metrics(const QPainter& canvas) {
    return canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
}

TColor textcolour(const grcontext& g, const grobject& o) { return g.colors ? o.Color : colBlack; }

QString fontsize(const grcontext& g) { return grnum(static_cast<double>(g.fontsize)); }

enum class anchor { start, end, middle };

// The region a text must stay in: the plot area while the layers are
// clipped to it, else the bitmap.
QRectF textarea(const grcontext& g) {
    if (!g.textarea.isEmpty()) return g.textarea;
    return g.bitmap ? QRectF(0, 0, g.bitmap->width(), g.bitmap->height()) : QRectF();
}

// A text that holds letters (a name) may be shortened; one without (a
// number) never is.
bool shortenable(const QString& text) {
    for (const QChar ch : text)
        if (ch.isLetter()) return true;
    return false;
}

// The text as it may be drawn where `fits` says it can stand: whole, or the
// longest shortening of a name that still tells it from its siblings;
// empty when none fits.
QString fittingtext(const QFontMetricsF& fm, const QString& text, const grnames& siblings,
                    const std::function<bool(const QString&)>& fits) {
    if (text.isEmpty() || fits(text)) return text;
    if (!shortenable(text)) return QString();
    // Every shortening keeps the text's start and an ellipsis where the
    // shortening stands: where even they do not fit, no shortening does.
    // A crowd of names that mostly find no room (the labels of a pie of
    // hundreds of thin slices) ends here, rather than measuring a dozen
    // shortenings of each name, each of them measured many times over.
    if (const QString start = shortenedstart(text); start.isEmpty() || !fits(start)) return QString();
    double lo = 0, hi = fm.horizontalAdvance(text);
    QString best;
    for (int i = 0; i < 12 && hi - lo > 1; ++i) {
        const double mid = (lo + hi) / 2;
        const QString t = fittedtext(fm, text, mid, siblings);
        // Narrower than the name's shortest form (its first characters
        // and the end that tells it from its siblings, often more than
        // half of it): a wider room is looked at, not a narrower one.
        if (t.isEmpty() || fits(t)) {
            if (!t.isEmpty()) best = t;
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return best;
}

// A text of a graph whose labels stay where its window puts them, tied by
// its window to a mark elsewhere: its anchor (x1r, y1r) apart from its
// place.
bool tiedlabel(const grcontext& g, const grobject& o) {
    return g.fixedlabels && (o.otyp == otype::Txt || o.otyp == otype::TxtRight) && (o.x1r != o.x1 || o.y1r != o.y1);
}

// A text that names something rather than labels a point or shows a
// value: a title centred on its place, a name its window ties to its
// place on a graph whose labels stay where the window puts them (a
// radar's axis, a tree's tip), and turned names and edge labels. A render
// draws its texts smaller rather than leave one of these out, unless the
// legend names it all the same (a pie's slice, a mosaic's thin tile).
bool namingtext(const grcontext& g, const grobject& o) {
    if (!shortenable(o.text)) return false;
    const bool sidename = o.otyp == otype::TxtRight && o.pin != 0;
    if (!sidename && g.legend && g.legendstringlist.contains(o.text.trimmed())) return false;
    switch (o.otyp) {
        case otype::TxtCenter: return o.x2 == o.x1 && o.y2 == o.y1;
        case otype::Txt: return g.fixedlabels || txtname(o);
        case otype::TxtRight: return g.fixedlabels;
        default: return true;
    }
}

// A label placed away from its mark (grrepel.h) is joined to it by a thin
// line, from just off the mark to the nearest point of the label's box.
// On a graph whose labels stay where its window puts them (fixedlabels), a
// label the window tied to a mark elsewhere (its anchor x1r, y1r apart from
// its place) is joined to that mark the same way, and only when it is drawn.
void drawleaderline(grcontext& g, QPainter& canvas, const QLineF& leader, TColor colour);

void drawleader(grcontext& g, QPainter& canvas, int index, const QRectF& box, TColor colour) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double gap = 0;
    if (!tiedlabel(g, o) && !labelleader(g, index, gap)) return;
    const bool logs = o.otyp == otype::Txt;
    // A label with a mark of its own apart from its anchor is led to that
    // mark's edge.
    const QPointF mark = logs ? txtmark(o) : QPointF(o.x1r, o.y1r);
    double ax = logs && g.logx ? safelog10(mark.x()) : mark.x(), ay = logs && g.logy ? safelog10(mark.y()) : mark.y();
    topixel(g, ax, ay);
    const QLineF leader = leaderline(QPointF(ax, ay), box, gap);
    if (leader.isNull()) return;
    if (tiedlabel(g, o)) g.drawnleaders.push_back(leader);
    drawleaderline(g, canvas, leader, colour);
}

// A leader line: thin, in its text's colour, on the canvas and in the
// files, and recorded as a line drawn for the eye.
void drawleaderline(grcontext& g, QPainter& canvas, const QLineF& leader, TColor colour) {
    const QPointF from = leader.p1(), near = leader.p2();
    const TColor grey = colour;
    QPen pen(QColor::fromRgba(grey));
    pen.setWidthF(0.5);
    canvas.setOpacity(1);
    canvas.setPen(pen);
    canvas.drawLine(from, near);
    recordguide(g, grmarkkind::Leader, QPolygonF{from, near}, false, 0.5, grey);
    if (g.svg)
        svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"0.5\" stroke=\"%5\"/>")
                       .arg(grnum(from.x()), grnum(from.y()), grnum(near.x()), grnum(near.y()), svgrgb(grey)));
    if (g.pdf) {
        const double H = g.bitmap->height();
        pdfcontent(g, QStringLiteral("%1 RG 0.5 w %2 %3 m %4 %5 l S ")
                          .arg(pdfcolor(grey), grnum(from.x()), grnum(H - from.y()), grnum(near.x()), grnum(H - near.y())));
    }
}

void drawhorizontal(grcontext& g, int index, QPainter& canvas, anchor a);
void drawheading(grcontext& g, int index, QPainter& canvas);

// The rings round a centre among the lines drawn for the eye (pixels): every
// segment whose line does not pass through the centre (the spokes do), with
// its level, the distance of its line from the centre. The segments of one
// ring (a regular polygon's sides, a circle's chords) share one level.
class ringlines {
public:
    ringlines(const std::vector<QLineF>& guides, QPointF centre) : centre_(centre) {
        for (const QLineF& l : guides) {
            const double level = linedistance(l, centre);
            if (level > spoke) rings_.push_back({l, level});
        }
    }
    // The ring through p (within a pixel): its level and its normal away
    // from the centre there.
    std::optional<std::pair<double, QPointF>> through(QPointF p) const {
        const segment* best = nullptr;
        double nearest = 1;
        for (const segment& s : rings_)
            if (const double d = segmentdistance(s.line, p); d < nearest) {
                nearest = d;
                best = &s;
            }
        if (!best) return std::nullopt;
        const QPointF along = best->line.p2() - best->line.p1();
        const double length = std::hypot(along.x(), along.y());
        if (length <= 0) return std::nullopt;
        QPointF normal(-along.y() / length, along.x() / length);
        if (QPointF::dotProduct(normal, p - centre_) < 0) normal = -normal;
        return std::pair(best->level, normal);
    }
    // p lies nearer the ring of that level than any other ring.
    bool nearestto(QPointF p, double level) const {
        double own = HUGE_VAL, other = HUGE_VAL;
        for (const segment& s : rings_) {
            double& d = std::fabs(s.level - level) < sameLevel ? own : other;
            d = std::min(d, segmentdistance(s.line, p));
        }
        return own < other;
    }

private:
    // A line within this of the centre is a spoke; lines whose levels lie
    // within sameLevel of each other are sides of one ring.
    static constexpr double spoke = 0.5, sameLevel = 1.5;
    struct segment {
        QLineF line;
        double level;
    };
    static double linedistance(const QLineF& l, QPointF p) {
        const QPointF d = l.p2() - l.p1();
        const double length = std::hypot(d.x(), d.y());
        if (length <= 0) return std::hypot(p.x() - l.x1(), p.y() - l.y1());
        return std::fabs(d.x() * (p.y() - l.y1()) - d.y() * (p.x() - l.x1())) / length;
    }
    static double segmentdistance(const QLineF& l, QPointF p) {
        const QPointF d = l.p2() - l.p1();
        const double squared = QPointF::dotProduct(d, d);
        const double t = squared > 0 ? std::clamp(QPointF::dotProduct(p - l.p1(), d) / squared, 0.0, 1.0) : 0.0;
        const QPointF foot = l.p1() + d * t;
        return std::hypot(p.x() - foot.x(), p.y() - foot.y());
    }
    QPointF centre_;
    std::vector<segment> rings_;
};

// Which values of the graph's scale the render shows: each is tried where
// it may stand, against the texts drawn so far (the spoke names); of those
// that find room, every k-th, counted so as to keep the outermost where it
// can, at the smallest k where every value shown has room. Where not one
// has room, all are drawn as they can be and the rest counted in the note.
void choosescalevalues(grcontext& g, QPainter& canvas) {
    scalevaluechoice& choice = scalevaluesofrender(g);
    choice.chosen = true;
    std::vector<int> values;
    for (std::size_t i = 0; i < g.grobjects.size(); ++i)
        if (scalevalue(g.grobjects[i]) && g.grobjects[i].visible) values.push_back(static_cast<int>(i));
    std::vector<bool> room;
    choice.looking = true;
    for (const int i : values) {
        choice.found = false;
        drawhorizontal(g, i, canvas, anchor::middle);
        room.push_back(choice.found);
    }
    choice.looking = false;
    choice.shown = values;
    const int n = static_cast<int>(values.size());
    for (int step = 1; step <= n; ++step)
        for (int k = 0; k < step; ++k) {
            // The offset that keeps the outermost value first, then the others.
            const int offset = ((n - 1) % step + step - k) % step;
            bool all = true;
            for (int i = offset; i < n && all; i += step) all = room[static_cast<std::size_t>(i)];
            if (!all) continue;
            choice.shown.clear();
            for (int i = offset; i < n; i += step) choice.shown.push_back(values[static_cast<std::size_t>(i)]);
            return;
        }
}

void drawhorizontal(grcontext& g, int index, QPainter& canvas, anchor a) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    if (!o.visible) return;
    if (a == anchor::start && heading(o)) {
        drawheading(g, index, canvas);
        return;
    }
    if (a == anchor::middle && scalevalue(o) && !scalevaluesofrender(g).looking) {
        if (!scalevaluesofrender(g).chosen) choosescalevalues(g, canvas);
        const std::vector<int>& shown = scalevaluesofrender(g).shown;
        if (!std::binary_search(shown.begin(), shown.end(), index)) return;
    }
    // A label the placement found no room for is counted, not drawn: the
    // render then tries smaller texts (drawgraph), which give the labels
    // room, before it leaves any label out.
    if (a == anchor::start && labelleftout(g, index)) {
        noteleftout(g, 1, true);
        return;
    }
    double x = o.x1, y = o.y1;
    if (a == anchor::start) {
        if (g.logx) x = safelog10(x);
        if (g.logy) y = safelog10(y);
    }
    // A point's label placed in the margins around its plot (labelroom,
    // grrepel.h) is drawn where its point lies in the range.
    const bool placed = a == anchor::start && labelsreachmargins(g);
    if (placed ? isoutside(g, o.x1r, o.y1r) : isoutside(g, x, y)) return;
    topixel(g, x, y);
    const QFontMetricsF fm = metrics(canvas);
    const double h = fm.height(), Hc = g.bitmap->height();
    // A name set outward of its point stands where its whole width puts
    // it; shortened, it keeps that centre and so stays as clear.
    const bool outward = a == anchor::middle && o.pin != 0;
    if (outward) {
        const QPointF off = outwardoffset(o, fm.horizontalAdvance(o.text), h);
        x += off.x();
        y += off.y();
    }
    // Where the text stands: its left edge and its ink.
    auto leftof = [&](const QString& t) {
        const double w = fm.horizontalAdvance(t);
        return a == anchor::end ? x - w : a == anchor::middle ? x - w / 2 : x;
    };
    auto inkof = [&](const QString& t) { return textinkshape(canvas, t, leftof(t), y - h / 2 + fm.ascent()); };
    // Its ink must stand inside its region and clear of every text drawn
    // before it, so that no two texts are ever drawn on top of
    // each other (repelled labels were moved apart already wherever there
    // was room). A name that does not fit is shortened; a number is drawn
    // whole or not at all.
    const QRectF area = textarea(g).adjusted(-0.25, -0.5, 0.25, 0.5);
    auto fits = [&](const QString& t) {
        const QPolygonF ink = inkof(t);
        return area.contains(ink.boundingRect()) && !textclashes(g, ink);
    };
    // A value boxed in its shape stands wholly inside it, a pixel off its
    // edges, or is left out: a value too wide for a thin tile would be
    // crossed by the tile's borders.
    if (a == anchor::middle && (o.x2 != o.x1 || o.y2 != o.y1)) {
        double x0 = 2 * o.x1 - o.x2, y0 = 2 * o.y1 - o.y2, x2 = o.x2, y2 = o.y2;
        topixel(g, x0, y0);
        topixel(g, x2, y2);
        const QRectF box = QRectF(QPointF(x0, y0), QPointF(x2, y2)).normalized().adjusted(1, 1, -1, -1);
        const QRectF ink = inkof(o.text).boundingRect();
        if (!box.contains(ink)) {
            if (!o.text.trimmed().isEmpty()) noteleftout(g, 1);
            return;
        }
    }
    // A value that stands on a line drawn for the eye (a ring's value on
    // its ring, a grid's value on its line) moves just off it, to the
    // nearest side where its ink meets no such line and no mark of the
    // data, and it fits.
    if (a == anchor::middle && !outward && o.x2 == o.x1 && o.y2 == o.y1) {
        // The guides stay put while the render draws its texts: found once
        // per render, a figure of many ring or grid values costs one pass
        // over its objects rather than one per value.
        auto& found = g.guidelinesofrender;
        const QFont& font = canvas.font();
        auto known = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.font == font; });
        if (known == found.end()) known = found.insert(found.end(), {font, guidesegments(g, fm)});
        const std::vector<QLineF>& guides = known->lines;
        auto crossed = [&] {
            const QRectF ink = inkof(o.text).boundingRect().adjusted(-1, -1, 1, 1);
            return std::any_of(guides.begin(), guides.end(), [&](const QLineF& l) {
                double x1 = l.x1(), y1 = l.y1(), x2 = l.x2(), y2 = l.y2();
                return clipline(x1, y1, x2, y2, ink.left(), ink.right(), ink.top(), ink.bottom());
            });
        };
        // Where the value may stand: its own point first, then the other
        // places its window gave it (addtxtvalue), each also just off the
        // guides around it.
        std::vector<QPointF> anchors{{x, y}};
        const std::size_t others = o.pointlisty ? std::min(o.pointcount(), o.pointlisty->size()) : 0;
        for (std::size_t i = 0; i < others; ++i) {
            double px = (*o.pointlistx)[i], py = (*o.pointlisty)[i];
            if (isoutside(g, px, py)) continue;
            topixel(g, px, py);
            anchors.emplace_back(px, py);
        }
        const double up = h / 2 + 1, side = fm.horizontalAdvance(o.text) / 2 + 2;
        const QPointF steps[] = {{0, -up}, {0, up}, {side, 0}, {-side, 0}, {side, -up}, {-side, -up}, {side, up}, {-side, up}};
        if (others == 0 && !guides.empty() && crossed()) {
            const double x0 = x, y0 = y;
            bool moved = false;
            for (const double reach : {1.0, 1.5, 2.0}) {
                for (const QPointF& d : steps) {
                    x = x0 + d.x() * reach;
                    y = y0 + d.y() * reach;
                    if (!crossed() && clearofmarks(g, {inkof(o.text).boundingRect()}).front() && fits(o.text)) {
                        moved = true;
                        break;
                    }
                }
                if (moved) break;
            }
            if (!moved) {
                x = x0;
                y = y0;
            }
        } else if (others > 0) {
            // The first place, in the window's order, where the value's ink
            // meets no guide, no data mark and no text: a value with places
            // of its own is never drawn over the data, and where none is
            // clear it is left out and counted in the note.
            std::vector<QPointF> clearofguides;
            std::vector<QRectF> boxes;
            auto tryat = [&](QPointF p) {
                x = p.x();
                y = p.y();
                if (crossed() || !fits(o.text)) return;
                clearofguides.push_back(p);
                boxes.push_back(inkof(o.text).boundingRect().adjusted(-1, -1, 1, 1));
            };
            if (ringvalue(o)) {
                // Just beyond its ring, its ink's nearest corner two pixels
                // off the ring's line, and slid along the ring from there;
                // each place taken only where the value's middle lies
                // nearer its own ring than the next one out, so that it
                // never reads as another ring's.
                double cx = o.x2r, cy = o.y2r;
                topixel(g, cx, cy);
                const ringlines rings(guides, QPointF(cx, cy));
                constexpr double ringgap = 2;
                for (const QPointF& at : anchors) {
                    const auto own = rings.through(at);
                    if (!own) continue;
                    const auto& [level, normal] = *own;
                    x = at.x();
                    y = at.y();
                    const QRectF ink = inkof(o.text).boundingRect();
                    const QPointF shift = ink.center() - at;
                    const double out =
                        ringgap + ink.width() / 2 * std::fabs(normal.x()) + ink.height() / 2 * std::fabs(normal.y());
                    const QPointF along(-normal.y(), normal.x());
                    const double slide = std::max(4.0, ink.width() / 2);
                    for (const int k : {0, 1, -1, 2, -2, 3, -3}) {
                        const QPointF middle = at + normal * out + along * (k * slide);
                        if (rings.nearestto(middle, level)) tryat(middle - shift);
                    }
                }
            } else {
                for (const QPointF& at : anchors) {
                    tryat(at);
                    for (const double reach : {1.0, 1.5, 2.0})
                        for (const QPointF& d : steps) tryat(at + d * reach);
                }
            }
            const std::vector<bool> clear = clearofmarks(g, boxes);
            const auto first = std::find(clear.begin(), clear.end(), true);
            if (scalevaluesofrender(g).looking) {
                scalevaluesofrender(g).found = first != clear.end();
                return;
            }
            if (first == clear.end()) {
                noteleftout(g, 1);
                return;
            }
            x = clearofguides[static_cast<std::size_t>(first - clear.begin())].x();
            y = clearofguides[static_cast<std::size_t>(first - clear.begin())].y();
        }
    }
    QString text;
    if (!tiedlabel(g, o) || a == anchor::middle) {
        text = fittingtext(fm, o.text, textsiblings(g, o.otyp), fits);
    } else {
        // A label its window tied to a mark elsewhere (a pie's slice name)
        // slides along its side a line at a time, away from its mark
        // first, to the nearest place where it shows whole, else to the
        // nearest where it shows shortened; its leader line follows it.
        double ax = o.x1r, ay = o.y1r;
        topixel(g, ax, ay);
        // Labels of neighbouring slices keep a blank's width apart, so that
        // two never read as one.
        // Nor may its leader line run through a text drawn before it, or a
        // leader drawn before it run through the label: the slice names of
        // neighbouring pies reach into each other's room.
        auto crosses = [](QLineF l, const QRectF& r) {
            double x1 = l.x1(), y1 = l.y1(), x2 = l.x2(), y2 = l.y2();
            return clipline(x1, y1, x2, y2, r.left(), r.right(), r.top(), r.bottom());
        };
        // Nor may it slide onto a shape it does not belong to: a slice
        // name moved in over the pie would read as another slice's.
        const double away = y < ay ? -h - 1 : h + 1, from = y;
        const double slide = 3 * std::fabs(away) + h, wide = fm.horizontalAdvance(o.text);
        const otherareas others(g, QPointF(ax, ay), QRectF(x - wide, from - slide, 2 * wide, 2 * slide));
        auto spaced = [&](const QString& t) {
            const QPolygonF ink = inkof(t);
            const QRectF inkbox = ink.boundingRect();
            if (!area.contains(inkbox) || textclashes(g, QPolygonF(inkbox.adjusted(-2, -2, 2, 2)))) return false;
            if (others.meets(inkbox)) return false;
            const QRectF clear = inkbox.adjusted(-1, -1, 1, 1);
            for (const QLineF& l : g.drawnleaders)
                if (crosses(l, clear)) return false;
            const QLineF own = leaderline(QPointF(ax, ay), QRectF(leftof(t), y - h / 2, fm.horizontalAdvance(t), h), 0);
            if (own.isNull()) return true;
            return std::none_of(g.drawntexts.begin(), g.drawntexts.end(),
                                [&](const grtextbox& d) { return crosses(own, d.box.adjusted(-1, -1, 1, 1)); });
        };
        // A name shows whole a little away from its place before a line
        // away: a name whose letters reach below the line just meets its
        // pie's rim where it stands, and a line up meets the pie's title.
        const double shifts[] = {0, away, -away, 2 * away, -2 * away, 3 * away, -3 * away};
        const double wholeshifts[] = {0, away / 3, 2 * away / 3, away, -away, 2 * away, -2 * away, 3 * away, -3 * away};
        for (const bool whole : {true, false}) {
            for (const double d : whole ? std::span<const double>(wholeshifts) : std::span<const double>(shifts)) {
                y = from + d;
                text = whole ? (spaced(o.text) ? o.text : QString())
                             : fittingtext(fm, o.text, textsiblings(g, o.otyp), spaced);
                if (!text.isEmpty()) break;
            }
            if (!text.isEmpty()) break;
        }
        if (text.isEmpty()) y = from;
    }
    if (text.isEmpty()) {
        if (!o.text.trimmed().isEmpty()) noteleftout(g, 1, namingtext(g, o));
        return;
    }
    const double w = fm.horizontalAdvance(text), left = leftof(text);
    const TColor c = textcolour(g, o);
    if (a != anchor::middle) drawleader(g, canvas, index, QRectF(left, y - h / 2, w, h), c);
    // The files set the text on the baseline the canvas draws it on.
    const double baseline = y - h / 2 + fm.ascent();
    QString anchorattr;
    if (a == anchor::end)
        anchorattr = QStringLiteral(" text-anchor=\"end\"");
    else if (a == anchor::middle)
        anchorattr = QStringLiteral(" text-anchor=\"middle\"");
    grfilltext(g, canvas, left, y - h / 2, w, h, text, c);
    if (g.svg)
        svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\"%6>%7</text>")
                       .arg(grnum(x), grnum(baseline), fontsize(g), svgrgb(c), g.font, anchorattr, xmlescape(text)));
    if (g.pdf) pdftext(g, text, left, Hc - baseline, c, g.fontsize);
}

// The transform that turns a text's box by `angle` degrees about its
// top-left corner and puts that corner at (x, y), on top of the canvas's.
QTransform turned(const QTransform& saved, double x, double y, double angle) {
    const QPointF t(saved.dx(), saved.dy());
    QTransform m = saved;
    m *= QTransform::fromTranslate(-t.x(), -t.y());
    m *= QTransform().rotate(angle);
    m *= QTransform::fromTranslate(t.x() + x, t.y() + y);
    return m;
}

// The ink box of a turned text: its four corners in bitmap pixels.
QPolygonF turnedshape(const QPainter& canvas, double x, double y, double angle, const QString& text) {
    const QFontMetricsF fm = metrics(canvas);
    return turned(canvas.worldTransform(), x, y, angle).map(QPolygonF(fm.tightBoundingRect(text).translated(0, fm.ascent())));
}

// A turned text of an object, its box's top-left corner where `corner`
// puts the text as drawn: shortened to stay in its region and clear of the
// texts drawn before it, as the horizontal ones are.
void drawturned(grcontext& g, QPainter& canvas, const std::function<QPointF(const QString&)>& corner, double angle,
                const grobject& o) {
    const QRectF area = textarea(g).adjusted(-0.5, -0.5, 0.5, 0.5);
    const QString t = fittingtext(metrics(canvas), o.text, textsiblings(g, o.otyp), [&](const QString& s) {
        const QPointF c = corner(s);
        const QPolygonF shape = turnedshape(canvas, c.x(), c.y(), angle, s);
        return area.contains(shape.boundingRect()) && !textclashes(g, shape);
    });
    if (!t.isEmpty()) {
        const QPointF c = corner(t);
        rotatedtext(g, canvas, c.x(), c.y(), angle, t, textcolour(g, o));
    } else if (!o.text.trimmed().isEmpty()) {
        noteleftout(g, 1, namingtext(g, o));
    }
}

void drawturned(grcontext& g, QPainter& canvas, double x, double y, double angle, const grobject& o) {
    drawturned(g, canvas, [x, y](const QString&) { return QPointF(x, y); }, angle, o);
}

// A heading as setheading sets it over its column, checked against the
// texts drawn before it; where the set heading clashes, it is shortened
// on one line within its column, or left out and counted.
void drawheading(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double L = o.x1, y = o.y1, R = o.x2, y2 = o.y1;
    if (isoutside(g, L, y)) return;
    topixel(g, L, y);
    topixel(g, R, y2);
    const QFontMetricsF fm = metrics(canvas);
    const double h = fm.height(), pitch = headingpitch(fm);
    const QRectF area = textarea(g).adjusted(-0.25, -0.5, 0.25, 0.5);
    const double right = std::min(R, area.right()) - headinggap, foot = y - headingfoot;
    const grnames& siblings = textsiblings(g, o.otyp);
    headingset s = setheading(fm, o.text, right - L, foot - area.top(), &siblings);
    // The turned heading's box: its line centred over the column, reading
    // upward from the foot.
    const double turnedx = (L + right) / 2 - h / 2;
    auto levelshapes = [&](const QStringList& lines) {
        std::vector<QPolygonF> shapes;
        const double n = static_cast<double>(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            shapes.push_back(textinkshape(canvas, lines[i], L, foot - (n - static_cast<double>(i)) * pitch + fm.ascent()));
        return shapes;
    };
    auto clear = [&](const std::vector<QPolygonF>& shapes) {
        return std::all_of(shapes.begin(), shapes.end(), [&](const QPolygonF& p) {
            const QRectF b = p.boundingRect();
            return area.contains(b) && b.right() <= right + 0.5 && !textclashes(g, p);
        });
    };
    auto shapesof = [&](const headingset& set) {
        return set.turned ? std::vector<QPolygonF>{turnedshape(canvas, turnedx, foot, -90, set.lines.front())}
                          : levelshapes(set.lines);
    };
    if (!s.lines.isEmpty() && !clear(shapesof(s))) {
        // Crowded by a text drawn before it: the longest shortening on one
        // line that stands clear.
        s = headingset();
        s.shortened = true;
        const QString t = fittingtext(fm, o.text, siblings, [&](const QString& t) { return clear(levelshapes({t})); });
        if (!t.isEmpty()) s.lines = {t};
    }
    if (s.lines.isEmpty()) {
        if (!o.text.trimmed().isEmpty()) noteleftout(g, 1, namingtext(g, o));
        return;
    }
    if (s.shortened) noteshortened(g);
    const TColor c = textcolour(g, o);
    if (s.turned) {
        rotatedtext(g, canvas, turnedx, foot, -90, s.lines.front(), c);
        return;
    }
    const double Hc = g.bitmap->height(), n = static_cast<double>(s.lines.size());
    for (qsizetype i = 0; i < s.lines.size(); ++i) {
        const QString& line = s.lines[i];
        const double top = foot - (n - static_cast<double>(i)) * pitch, w = fm.horizontalAdvance(line);
        grfilltext(g, canvas, L, top, w, h, line, c);
        const double baseline = top + fm.ascent();
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\">%6</text>")
                           .arg(grnum(L), grnum(baseline), fontsize(g), svgrgb(c), g.font, xmlescape(line)));
        if (g.pdf) pdftext(g, line, L, Hc - baseline, c, g.fontsize);
    }
}

}  // namespace

double grtextwidth(const grcontext&, const QPainter& canvas, const QString& text) {
    return metrics(canvas).horizontalAdvance(text);
}
double grtextheight(const grcontext&, const QPainter& canvas) { return metrics(canvas).height(); }

void grfilltext(grcontext& g, QPainter& canvas, double left, double top, double w, double h, const QString& text,
                TColor colour) {
    // Centred in the box: the baseline one ascent below the top of a line
    // as high as the font, itself centred in the box.
    const QFontMetricsF fm = metrics(canvas);
    recordtext(g, text,
               textinkshape(canvas, text, left + (w - fm.horizontalAdvance(text)) / 2,
                            top + (h - fm.height()) / 2 + fm.ascent()));
    canvas.setOpacity(1);
    canvas.setPen(QColor::fromRgba(colour));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawText(QRectF(left, top, w, h), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                    text);
}

bool drawleftoutnote(grcontext& g, QPainter& canvas) {
    if (g.textsleftout <= 0 || !g.bitmap) return true;
    const QString note = leftoutnote(g.textsleftout);
    const QFontMetricsF fm = metrics(canvas);
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double w = fm.horizontalAdvance(note), h = fm.height();
    // Under a round figure centred with its legend (centredblock), the
    // note stands centred in the line kept for it at the foot, so that the
    // whole stays centred.
    const bool centred = centredblock(g) && g.notestrip > 0;
    const QPointF corners[] = {{centred ? (W - w) / 2 : W - w - 3, H - h - 2}, {W - w - 3, 2}, {3, H - h - 2}, {3, 2}};
    // Off the plot area, where the marks are, and off the legend's entries.
    // A figure without frame or axes (a network's circle) leaves the
    // corners of its plot area empty: the note may stand in one where no
    // mark comes within two pixels of it, rather than take a line below
    // that would shorten the plot and shrink the figure.
    const QRectF plot(g.xmargin, g.ymargin, g.width, g.height);
    const std::vector<QRectF> legend = legendboxes(g, fm);
    std::vector<QRectF> inks;
    for (const QPointF& c : corners)
        inks.push_back(textinkshape(canvas, note, c.x(), c.y() + fm.ascent()).boundingRect().adjusted(-2, -2, 2, 2));
    std::vector<bool> clear;
    if (!g.frame && !g.axes && !g.grid) clear = clearofmarks(g, inks);
    for (std::size_t k = 0; k < std::size(corners); ++k) {
        const QPointF& c = corners[k];
        const QRectF place(c.x(), c.y(), w, h);
        if (place.intersects(plot) && !(k < clear.size() && clear[k])) continue;
        if (std::any_of(legend.begin(), legend.end(), [&](const QRectF& b) { return b.intersects(place); })) continue;
        // A blank's width from every other text, so that the two never
        // read as one.
        if (textclashes(g, QPolygonF(inks[k]))) continue;
        const TColor grey = leftoutnotecolour;
        grfilltext(g, canvas, c.x(), c.y(), w, h, note, grey);
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\">%6</text>")
                           .arg(grnum(c.x()), grnum(c.y() + fm.ascent()), fontsize(g), svgrgb(grey), g.font,
                                xmlescape(note)));
        if (g.pdf) pdftext(g, note, c.x(), H - c.y() - fm.ascent(), grey, g.fontsize);
        return true;
    }
    return false;
}

void drawtxt(grcontext& g, int index, QPainter& canvas) { drawhorizontal(g, index, canvas, anchor::start); }
void drawtxtright(grcontext& g, int index, QPainter& canvas) { drawhorizontal(g, index, canvas, anchor::end); }
void drawtxtcenter(grcontext& g, int index, QPainter& canvas) { drawhorizontal(g, index, canvas, anchor::middle); }

void drawtxtrot(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double x = o.x1, y = o.y1;
    if (isoutside(g, x, y)) return;
    topixel(g, x, y);
    const double h = grtextheight(g, canvas);
    const double v = g.vertfontrotation;
    if (o.pin == 0) {
        drawturned(g, canvas, x - (h / 2) * std::sin(rad(v)) - 2, y - h * std::cos(rad(v)) - 2, -v, o);
        return;
    }
    // Pinned at its middle: the text as drawn (whole or shortened) is
    // centred on its point along its line, so that a name stays level with
    // the band it names (a mosaic's row).
    drawturned(
        g, canvas,
        [&](const QString& t) {
            const double w = grtextwidth(g, canvas, t);
            return QPointF(x - 2 - std::cos(rad(v)) * w / 2 - std::sin(rad(v)) * h / 2,
                           y + std::sin(rad(v)) * w / 2 - std::cos(rad(v)) * h / 2);
        },
        -v, o);
}

void drawtoplabel(grcontext& g, int index, QPainter& canvas, int offset) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    const double h = grtextheight(g, canvas);
    const double v = g.vertfontrotation;
    const double Wc = g.bitmap->width();
    const double x = o.x1 * ((Wc - g.xmargin - rightmargin(g)) / (o.x2 + 1)) + g.xmargin + offset - (h / 2) * std::sin(rad(v));
    const double y = (g.ymargin - 6) - h * std::cos(rad(v)) / 2;
    drawturned(g, canvas, x, y, -v, o);
}

namespace {

// Where the names of a graph's column stand (addcolumnname): each name's
// line, by the middle of its height, and its leader line; and the names
// the plot area's height had no line for.
struct columnplace {
    int index = -1;
    double y = 0;
    QLineF leader;
};
struct columnplaces {
    std::vector<columnplace> placed;
    std::vector<int> leftout;
};

struct columnitem {
    int index;
    QPointF anchor;
    bool operator==(const columnitem&) const = default;
};

columnplaces spreadcolumn(std::vector<columnitem> items, double pitch, double left, double top, double bottom);

columnplaces placecolumn(const grcontext& g, const QFontMetricsF& fm, double left) {
    std::vector<columnitem> items;
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        const grobject& o = g.grobjects[i];
        if (!columnname(o) || !o.visible || o.text.trimmed().isEmpty()) continue;
        double ax = g.logx ? safelog10(o.x1r) : o.x1r, ay = g.logy ? safelog10(o.y1r) : o.y1r;
        if (isoutside(g, ax, ay)) continue;
        topixel(g, ax, ay);
        items.push_back({static_cast<int>(i), QPointF(ax, ay)});
    }
    // Each name of the column is drawn by itself, and each needs the
    // places of all: the column is placed once for the same names, points,
    // lines and room, which a render's names all share. Its lines stand a
    // line apart, with the gap between texts' inks, as the least size for
    // a column of names reckons them (leastsizefornames).
    const double pitch = std::max(fm.lineSpacing(), fm.height()) + textinkgap;
    const double top = g.ymargin, bottom = g.bitmap->height() - bottommargin(g);
    struct placedcolumn {
        std::vector<columnitem> items;
        double pitch = 0, left = 0, top = 0, bottom = 0;
        columnplaces places;
    };
    thread_local placedcolumn last;
    if (last.items == items && last.pitch == pitch && last.left == left && last.top == top && last.bottom == bottom)
        return last.places;
    last = {items, pitch, left, top, bottom, {}};
    last.places = spreadcolumn(std::move(items), pitch, left, top, bottom);
    return last.places;
}

columnplaces spreadcolumn(std::vector<columnitem> items, double pitch, double left, double top, double bottom) {
    using item = columnitem;
    // In the order of the points' heights, the leftmost first where two
    // stand level.
    std::stable_sort(items.begin(), items.end(), [](const item& a, const item& b) {
        return a.anchor.y() != b.anchor.y() ? a.anchor.y() < b.anchor.y() : a.anchor.x() < b.anchor.x();
    });
    columnplaces out;
    const auto lines = static_cast<std::size_t>(std::max(0.0, std::floor((bottom - top) / pitch)));
    while (items.size() > lines) {
        out.leftout.push_back(items.back().index);
        items.pop_back();
    }
    const std::size_t n = items.size();
    // Each name as near its point's height as the names above and below
    // it allow: names that would overlap close up into a run a line apart,
    // centred on their points' mean height, within the plot's height.
    const double lo = top + pitch / 2, hi = bottom - pitch / 2;
    struct run {
        std::size_t count;
        double sum, start;
    };
    std::vector<run> runs;
    for (const item& it : items) {
        runs.push_back({1, it.anchor.y(), 0});
        for (;;) {
            run& r = runs.back();
            const double span = static_cast<double>(r.count - 1) * pitch;
            r.start = std::clamp(r.sum / static_cast<double>(r.count) - span / 2, lo, std::max(lo, hi - span));
            if (runs.size() < 2) break;
            run& p = runs[runs.size() - 2];
            if (p.start + static_cast<double>(p.count) * pitch <= r.start + 1e-9) break;
            p.count += r.count;
            p.sum += r.sum;
            runs.pop_back();
        }
    }
    std::vector<double> ys;
    for (const run& r : runs)
        for (std::size_t k = 0; k < r.count; ++k) ys.push_back(r.start + static_cast<double>(k) * pitch);
    // From just off the point to two pixels short of its name's line.
    auto leader = [left](QPointF anchor, double y) {
        const QPointF end(left - 2, y);
        QLineF l(anchor, end);
        if (l.length() > 3) l.setP1(l.pointAt(1.5 / l.length()));
        return l;
    };
    auto cross = [](const QLineF& a, const QLineF& b) { return a.intersects(b, nullptr) == QLineF::BoundedIntersection; };
    // Two leaders that cross give each other their lines: the two then
    // cross no more and are shorter together, so the exchanges end.
    std::vector<std::size_t> at(n);  // the item whose name stands on line k
    for (std::size_t k = 0; k < n; ++k) at[k] = k;
    for (std::size_t sweep = 0; sweep < 2 * n + 2; ++sweep) {
        bool exchanged = false;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (cross(leader(items[at[i]].anchor, ys[i]), leader(items[at[j]].anchor, ys[j]))) {
                    std::swap(at[i], at[j]);
                    exchanged = true;
                }
        if (!exchanged) break;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const item& it = items[at[k]];
        out.placed.push_back({it.index, ys[k], leader(it.anchor, ys[k])});
    }
    return out;
}

void drawcolumnname(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    const QFontMetricsF fm = metrics(canvas);
    const double W = g.bitmap->width(), Hc = g.bitmap->height();
    const double left = W - rightmargin(g) + columnleaderroom;
    const columnplaces column = placecolumn(g, fm, left);
    const auto mine = std::find_if(column.placed.begin(), column.placed.end(),
                                   [index](const columnplace& p) { return p.index == index; });
    if (mine == column.placed.end()) {
        if (std::find(column.leftout.begin(), column.leftout.end(), index) != column.leftout.end())
            noteleftout(g, 1, true);
        return;
    }
    const double h = fm.height(), top = mine->y - h / 2;
    const QRectF area = g.textarea.adjusted(-0.25, -0.5, 0.25, 0.5);
    auto fits = [&](const QString& t) {
        const QPolygonF ink = textinkshape(canvas, t, left, top + fm.ascent());
        return area.contains(ink.boundingRect()) && !textclashes(g, ink);
    };
    const QString text = fittingtext(fm, o.text, textsiblings(g, o.otyp), fits);
    if (text.isEmpty()) {
        noteleftout(g, 1, true);
        return;
    }
    const TColor c = textcolour(g, o);
    drawleaderline(g, canvas, mine->leader, c);
    const double w = fm.horizontalAdvance(text), baseline = top + fm.ascent();
    grfilltext(g, canvas, left, top, w, h, text, c);
    if (g.svg)
        svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\">%6</text>")
                       .arg(grnum(left), grnum(baseline), fontsize(g), svgrgb(c), g.font, xmlescape(text)));
    if (g.pdf) pdftext(g, text, left, Hc - baseline, c, g.fontsize);
}

}  // namespace

void drawrightlabel(grcontext& g, int index, QPainter& canvas, int offset) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    if (columnname(o)) return drawcolumnname(g, index, canvas);
    const double h = grtextheight(g, canvas);
    const double v = g.vertfontrotation;
    const double Hc = g.bitmap->height();
    const double x = (g.bitmap->width() - rightmargin(g)) + h * std::cos(rad(v)) / 2;
    const double y = o.x1 * ((Hc - g.ymargin - bottommargin(g)) / (o.x2 + 1)) + g.ymargin + offset - h / 2 +
                     (h / 2) * std::sin(rad(v));
    drawturned(g, canvas, x, y, -v, o);
}

void rotatedtext(grcontext& g, QPainter& canvas, double x, double y, double angle, const QString& text,
                 TColor colour) {
    const double w = grtextwidth(g, canvas, text), h = grtextheight(g, canvas);
    const QTransform saved = canvas.worldTransform();
    {
        // Turn about the box's own top-left corner, then place that corner
        // at (x, y), on top of whatever translation the canvas carries.
        const QTransform m = turned(saved, x, y, angle);
        struct restore {
            QPainter& p;
            const QTransform& t;
            ~restore() { p.setWorldTransform(t); }
        } r{canvas, saved};
        canvas.setWorldTransform(m);
        recordtext(g, text, textinkshape(canvas, text, 0, metrics(canvas).ascent()));
        canvas.setOpacity(1);
        canvas.setPen(QColor::fromRgba(colour));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawText(QRectF(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, text);
    }
    // The files start the text where the canvas has its baseline: one
    // ascent below the box's top-left corner, turned with the box.
    const double ascent = metrics(canvas).ascent();
    const double bx = x - ascent * std::sin(rad(angle)), by = y + ascent * std::cos(rad(angle));
    if (g.svg)
        svgline(g, QStringLiteral("<text transform=\"translate(%1,%2),rotate(%3)\" font-size=\"%4\" fill=\"%5\" "
                                  "font-family=\"%6\">%7</text>")
                       .arg(grnum(bx), grnum(by), grnum(angle), fontsize(g), svgrgb(colour), g.font,
                            xmlescape(text)));
    if (g.pdf) {
        double c = std::cos(rad(-angle)), s = std::sin(rad(-angle));
        if (std::fabs(c) < 1e-8) c = 0;
        if (std::fabs(s) < 1e-8) s = 0;
        // The third entry is the negated sine; a zero sine gives a negative
        // zero there, written with its sign.
        const QString negs = s == 0 ? QStringLiteral("-0") : grnum(-s);
        const QString matrix = grnum(c) + QLatin1Char(' ') + grnum(s) + QLatin1Char(' ') + negs + QLatin1Char(' ') +
                               grnum(c) + QLatin1Char(' ') + grnum(bx) + QLatin1Char(' ') +
                               grnum(g.bitmap->height() - by) + QStringLiteral(" Tm 0 0 Td");
        pdfcontent(g, pdfcolor(colour) + QStringLiteral(" rg BT ") + pdfshowtext(g, text, fontsize(g), matrix) +
                          QStringLiteral(" ET "));
    }
}

}  // namespace stelk