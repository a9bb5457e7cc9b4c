#include "graph/grrender.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "graph/graxes.h"
#include "graph/graxesdraw.h"
#include "graph/grcolorscale.h"
#include "graph/grdrawapart.h"
#include "graph/grdrawers.h"
#include "graph/grfiles.h"
#include "graph/grfitrange.h"
#include "graph/grformat.h"
#include "graph/grlayout.h"
#include "graph/grlegend.h"
#include "graph/grmapping.h"
#include "graph/grplacekept.h"
#include "graph/grrecord.h"
#include "graph/grrenderstep.h"
#include "graph/grrepel.h"
#include "graph/grtextdraw.h"
#include "graph/grtextfit.h"
#include "platform/eventloop.h"
#include "platform/graphtype.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

grpasshooks builtinhooks() {
    grpasshooks h;
    h.axes = drawaxes;
    h.repellabels = repellabels;
    h.legend = drawlegend;
    h.colorscale = drawcolorscale;
    return h;
}

}  // namespace

grpasshooks& renderhooks() {
    static grpasshooks h = builtinhooks();
    return h;
}

QFont grfont(const grcontext& g) {
    QFont f = graphfont(g.font);
    // Sizes are pixels on the graph's 96 dpi raster (points at 72 dpi).
    f.setPointSizeF(g.fontsize > 0 ? g.fontsize * 0.75 : 8.25);
    return f;
}

void drawgrid(grcontext& g, QPainter& canvas) {
    if (g.polargrid) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double xm = g.xmargin, ym = g.ymargin, rm = rightmargin(g), bm = bottommargin(g);
    QPen pen(QColor::fromRgba(0xFF808080u));
    pen.setWidthF(0.5);
    pen.setStyle(Qt::SolidLine);
    canvas.setPen(pen);
    if (g.pdf) pdfcontent(g, QStringLiteral("q "));
    for (double x : gridvaluesx(g)) {
        double px = x, py = 0;
        topixel(g, px, py);
        canvas.drawLine(QPointF(px, ym), QPointF(px, H - bm));
        recordguide(g, grmarkkind::Segment, QPolygonF{QPointF(px, ym), QPointF(px, H - bm)}, false, 0.5, 0xFF808080u);
        if (g.svg)
            svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke-width=\"0.5\" stroke=\"gray\" />")
                           .arg(grnum(px), grnum(ym), grnum(H - bm)));
        if (g.pdf)
            pdfcontent(g, QStringLiteral("0.5 w 0.5 0.5 0.5 RG %1 %2 m %1 %3 l S ").arg(grnum(px), grnum(H - ym), grnum(bm)));
    }
    for (double y : gridvaluesy(g)) {
        const double d = (y - g.yscalestart) * g.scaley;
        const double py = H - d - bm;
        canvas.drawLine(QPointF(xm, py), QPointF(W - rm, py));
        recordguide(g, grmarkkind::Segment, QPolygonF{QPointF(xm, py), QPointF(W - rm, py)}, false, 0.5, 0xFF808080u);
        if (g.svg)
            svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke-width=\"0.5\" stroke=\"gray\" />")
                           .arg(grnum(xm), grnum(py), grnum(W - rm)));
        if (g.pdf)
            pdfcontent(g, QStringLiteral("0.5 w 0.5 0.5 0.5 RG %1 %2 m %3 %2 l S ").arg(grnum(xm), grnum(bm + d), grnum(W - rm)));
    }
    if (g.pdf) pdfcontent(g, QStringLiteral("Q "));
}

namespace {

bool neverdrawn(otype k) {
    return k == otype::Bbitmap || is3dkind(k) || k == otype::Polybez || k == otype::PolyCard;
}

bool isedgelabel(otype k) { return k == otype::Toplabel || k == otype::Rightlabel; }

bool istext(otype k) { return k == otype::Txt || k == otype::TxtRight || k == otype::TxtCenter || k == otype::TxtRot; }

// The parts an object draws and writes: the vertices of a polyline or a
// polygon, the cells of a matrix, one for any other kind; none for a text
// that is not shown.
double partsof(const grobject& o) {
    if (ispolykind(o.otyp)) return static_cast<double>(std::max<std::size_t>(o.pointcount(), 1));
    if (o.otyp == otype::Matrix && o.matrix)
        return static_cast<double>(std::max<std::size_t>(o.matrix->rows() * o.matrix->cols(), 1));
    if (istext(o.otyp) && !o.visible) return 0;
    return 1;
}

// The share of a PDF's render that its objects take; the document's end
// (its streams put together) takes the rest. An SVG's end is a line.
constexpr double pdfobjectsshare = 0.9;
// Reports come after about this many parts.
constexpr double partsperreport = 2048;

// Past this many polygons their fills are drawn without antialiasing.
constexpr std::ptrdiff_t manypolygons = 500;
// Past this many objects no mark is drawn with antialiasing.
constexpr std::size_t manymarks = 20000;

// One render; with notestrip the bottom margin keeps a line for the note
// of texts left out. notemissing: a note was due and found no room.
bool drawonce(grcontext& g, bool notestrip, bool& notemissing) {
    if (!g.bitmap || g.bitmap->isNull()) return false;
    // Files and every number shown on the graph use the point, whatever the
    // user chose; the guard gives the choice back on every way out.
    decimalmarkguard mark(QLatin1Char('.'));

    const int w = g.bitmap->width(), h = g.bitmap->height();
    // Font sizes count pixels of a 96 dpi raster on every machine.
    g.bitmap->setDotsPerMeterX(3780);
    g.bitmap->setDotsPerMeterY(3780);
    QPainter canvas(g.bitmap);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    canvas.setFont(grfont(g));
    canvas.fillRect(QRect(0, 0, w, h), Qt::white);
    // The texts of this render are recorded while it runs (grtextfit.h); the
    // text area is cleared on every way out.
    g.drawntexts.clear();
    g.drawnmarks.clear();
    g.textsleftout = 0;
    g.notestrip = 0;
    g.labelsleftout.clear();
    g.labelsplaced = 0;
    g.labelleaders.clear();
    g.drawnleaders.clear();
    g.textarea = QRectF(0, 0, w, h);
    struct endtexts {
        grcontext& g;
        ~endtexts() {
            g.textarea = QRectF();
            // Drawers called outside a render find no guides of this one.
            g.guidelinesofrender.clear();
        }
    } texts{g};

    if (!(g.xscalestart < g.xscaleend) || !(g.yscalestart < g.yscaleend)) return false;
    if (!std::isfinite(g.xscalestart) || !std::isfinite(g.xscaleend) || !std::isfinite(g.yscalestart) ||
        !std::isfinite(g.yscaleend))
        return false;
    laygraph(g, canvas, notestrip);
    if (g.xmargin + rightmargin(g) > w || g.ymargin + bottommargin(g) > h) return false;
    // A range a few denormal units wide has no finite pixel scale: the
    // graph is drawn with its frame, titles and keys but without objects
    // or axes, rather than with points at infinity.
    const bool scaled = std::isfinite(g.scalex) && std::isfinite(g.scaley) && g.scalex > 0 && g.scaley > 0;

    const double xm = g.xmargin, ym = g.ymargin, bm = bottommargin(g);
    const double PW = w - xm - rightmargin(g), PH = h - ym - bm;
    if (g.svg)
        svgbegin(g);
    else if (g.pdf)
        pdfbegin(g);
    // With both flags set only the SVG document is written.
    const bool pdfon = g.pdf;
    if (g.svg) g.pdf = false;
    struct restorepdf {
        grcontext& g;
        bool on;
        ~restorepdf() { g.pdf = on; }
    } restore{g, pdfon};

    QRectF clip(0, 0, w, h);
    if (g.frame) {
        clip = QRectF(xm, ym, PW, PH);
        if (g.blue) canvas.fillRect(clip, QColor::fromRgba(g.framecol));
        QPen pen(Qt::black);
        pen.setWidthF(1);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(clip);
        recordguide(g, grmarkkind::Rectangle, QPolygonF(clip), true, 1, colBlack);
        if (g.svg)
            svgline(g, QStringLiteral("<rect width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\" stroke=\"black\" fill=\"%5\"/>")
                           .arg(grnum(PW), grnum(PH), grnum(xm), grnum(ym),
                                g.blue ? svgrgb(g.framecol) : QStringLiteral("none")));
        if (g.pdf) {
            const QString rect = QStringLiteral("%1 %2 %3 %4 re ").arg(grnum(xm), grnum(bm), grnum(PW), grnum(PH));
            if (g.blue)
                pdfcontent(g, QStringLiteral("1 w ") + pdfcolor(g.framecol) + QStringLiteral(" rg 0 0 0 RG ") + rect +
                                  QStringLiteral("B "));
            else
                pdfcontent(g, QStringLiteral("1 w 0 0 0 RG ") + rect + QStringLiteral("S "));
        }
    }

    reserveaxistexts(g, canvas);
    QRectF strip;
    if (notestrip) {
        // The line kept for the note stays free of the objects' texts
        // (a graph without a frame may draw them anywhere in its box).
        const double line = std::ceil(QFontMetricsF(canvas.font(), canvas.device()).height()) + 4;
        strip = QRectF(0, h - line, w, line);
        g.notestrip = static_cast<int>(line);
        g.drawntexts.push_back({QString(), QPolygonF(strip), strip, g.textarea});
    }
    const grpasshooks& hooks = renderhooks();
    if (scaled && !g.fixedlabels && hooks.repellabels) hooks.repellabels(g, canvas);

    // The clip ends with the layers, also when a drawer fails.
    struct cliprestore {
        QPainter& p;
        bool active = true;
        void end() {
            if (active) p.restore();
            active = false;
        }
        ~cliprestore() { end(); }
    } clipped{canvas};
    canvas.save();
    canvas.setClipRect(clip);
    g.textarea = clip;
    if (g.svg) svgline(g, QStringLiteral("<g clip-path=\"url(#cliprect)\">"));
    if (g.pdf)
        pdfcontent(g, g.frame ? QStringLiteral("q %1 %2 %3 %4 re W n ").arg(grnum(xm), grnum(bm), grnum(PW), grnum(PH))
                              : QStringLiteral("q 0 0 %1 %2 re W n ").arg(grnum(w), grnum(h)));
    const auto polygons = std::count_if(g.grobjects.begin(), g.grobjects.end(),
                                        [](const grobject& o) { return o.otyp == otype::Polygon; });
    g.plainfills = polygons > manypolygons;
    // Tens of thousands of marks stand a pixel or less apart: smoothing
    // their edges changes nothing the eye can see and takes most of the
    // render. The clip's restore gives the texts after them their smoothing.
    if (g.grobjects.size() > manymarks) canvas.setRenderHint(QPainter::Antialiasing, false);
    const auto count = static_cast<int>(g.grobjects.size());
    auto drawn = [](const grobject& o, int layer) {
        return o.tag == layer && !neverdrawn(o.otyp) && !isedgelabel(o.otyp) && drawerfor(o.otyp);
    };
    double total = 0;
    for (int layer = 0; layer <= 3 && scaled; ++layer)
        for (const grobject& o : g.grobjects)
            if (drawn(o, layer)) total += partsof(o);
    renderparts parts;
    const renderpartsscope partsnow(parts);
    double done = 0, reported = -partsperreport;
    const double objectsshare = g.pdf ? pdfobjectsshare : 1;
    auto share = [&](double d) { return total > 0 ? objectsshare * d / total : 0.0; };
    for (int layer = 0; layer <= 3 && scaled; ++layer) {
        for (int i = 0; i < count; ++i) {
            const grobject& o = g.grobjects[static_cast<std::size_t>(i)];
            if (!drawn(o, layer)) continue;
            if (done - reported >= partsperreport) {
                renderstep(g, share(done));
                reported = done;
            }
            const double p = partsof(o);
            parts = {share(done), share(done + p)};
            {
                const grrecordscope record(g, grtextrole::Object, i);
                drawerfor(o.otyp)(g, i, canvas);
            }
            done += p;
        }
        if (layer == 0 && g.grid) drawgrid(g, canvas);
    }
    renderstep(g, objectsshare);
    parts = {objectsshare, 1};
    clipped.end();
    g.plainfills = false;
    g.textarea = QRectF(0, 0, w, h);
    releaseaxistexts(g);
    if (g.svg) svgline(g, QStringLiteral("</g>"));
    if (g.pdf) pdfcontent(g, QStringLiteral("Q "));

    {
        const grrecordscope record(g, grtextrole::Key);
        if (g.colorscale && hooks.colorscale) hooks.colorscale(g, canvas);
        if (scaled && g.sizekeymax > 0) drawsizekey(g, canvas);
    }
    if (scaled && g.axes && hooks.axes) {
        const grrecordscope record(g, grtextrole::Axis);
        hooks.axes(g, canvas);
    }
    if (g.legend && hooks.legend) {
        const grrecordscope record(g, grtextrole::Legend);
        hooks.legend(g, canvas);
    }

    for (int i = 0; i < static_cast<int>(g.grobjects.size()); ++i) {
        const grobject& o = g.grobjects[static_cast<std::size_t>(i)];
        if (o.tag != 10 || !isedgelabel(o.otyp)) continue;
        if (const grdrawer& d = drawerfor(o.otyp)) {
            const grrecordscope record(g, grtextrole::Object, i);
            d(g, i, canvas);
        }
    }

    if (!g.title.isEmpty() && !g.legend) {
        const grrecordscope record(g, grtextrole::Title);
        canvas.setFont(grfont(g));
        const QFontMetricsF fm(canvas.font(), g.bitmap);
        const QString title = fittedtext(fm, g.title, w - 8);
        const double tw = fm.horizontalAdvance(title), th = fm.height();
        grfilltext(g, canvas, w / 2.0 - tw / 2, ym / 2 - th / 2, tw, th, title, colBlack);
        // The files set the title on the canvas's baseline.
        const double baseline = ym / 2 - th / 2 + fm.ascent();
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"middle\" fill=\"black\" "
                                      "font-family=\"%4\">%5</text>")
                           .arg(grnum(w / 2.0), grnum(baseline), grnum(static_cast<double>(g.fontsize)), g.font,
                                xmlescape(title)));
        if (g.pdf) pdftext(g, title, w / 2.0 - tw / 2, h - baseline, colBlack, g.fontsize);
    }
    {
        // The line kept for the note is the note's to take.
        if (notestrip)
            std::erase_if(g.drawntexts, [&strip](const grtextbox& t) { return t.text.isEmpty() && t.box == strip; });
        const grrecordscope record(g, grtextrole::Note);
        // A note in a corner beside a round figure that stands centred with
        // its legend (grlayout.cpp) would draw the whole off the middle: it
        // takes a line of its own at the foot instead, centred there.
        notemissing = !drawleftoutnote(g, canvas) || (g.textsleftout > 0 && centredblock(g) && !notestrip);
    }
    canvas.end();
    if (g.recordmarks) resolveowners(g);

    if (g.svg)
        svgend(g);
    else if (g.pdf)
        pdfend(g);

    QImage thumb(80, 80, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::white);
    {
        const QImage scaled = g.bitmap->scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter tp(&thumb);
        tp.drawImage((80 - scaled.width()) / 2, (80 - scaled.height()) / 2, scaled);
    }
    g.thumbnail = thumb;
    return true;
}

// The text size asked for of each graph whose last render drew its texts
// smaller, and the size it drew them at. Renders run on the interface
// thread or, for large graphs, on a pool thread.
struct fontsizes {
    float asked = 0, drawn = 0;
};
std::mutex fontsizeslock;
std::unordered_map<const grcontext*, fontsizes> shrunkfonts;

// The graphs whose range is fitted to their bitmap before each render
// (grfitrange.h), and how.
std::mutex rangefitslock;
std::unordered_map<const grcontext*, std::function<void(grcontext&)>> rangefits;

// The sizes and fits kept of a graph are forgotten with the graph.
void forgetwithgraphs() {
    static const bool forgotten = [] {
        forgetwhenfreed(forgetfontsize);
        forgetwhenfreed(forgetrangefit);
        return true;
    }();
    (void)forgotten;
}

std::function<void(grcontext&)> rangefitof(const grcontext& g) {
    const std::lock_guard<std::mutex> hold(rangefitslock);
    const auto it = rangefits.find(&g);
    return it == rangefits.end() ? std::function<void(grcontext&)>() : it->second;
}

}  // namespace

void keeprangefitted(const grcontext& g, std::function<void(grcontext&)> fit) {
    forgetwithgraphs();
    const std::lock_guard<std::mutex> hold(rangefitslock);
    if (fit)
        rangefits[&g] = std::move(fit);
    else
        rangefits.erase(&g);
}

void forgetrangefit(const grcontext* g) {
    const std::lock_guard<std::mutex> hold(rangefitslock);
    rangefits.erase(g);
}

float askedfontsize(const grcontext& g) {
    const std::lock_guard<std::mutex> hold(fontsizeslock);
    const auto it = shrunkfonts.find(&g);
    if (it == shrunkfonts.end()) return g.fontsize;
    if (it->second.drawn == g.fontsize) return it->second.asked;
    shrunkfonts.erase(it);
    return g.fontsize;
}

namespace {

void keepfontsizes(const grcontext& g, float asked) {
    forgetwithgraphs();
    const std::lock_guard<std::mutex> hold(fontsizeslock);
    if (asked == g.fontsize)
        shrunkfonts.erase(&g);
    else
        shrunkfonts[&g] = {asked, g.fontsize};
}

// The graphs whose renders only find whether their texts fit
// (grfitrenders); renders of large graphs run on a pool thread.
std::mutex fitrenderslock;
std::unordered_set<const grcontext*> fitrenders;

bool fitrender(const grcontext& g) {
    const std::lock_guard<std::mutex> hold(fitrenderslock);
    return fitrenders.contains(&g);
}

bool drawpass(grcontext& g) {
    // The size asked for, drawn again where smaller texts did not help,
    // takes the places its labels found before.
    const labelplacements placements(g);
    const bool fresh = g.svgfile.size() == 0 && g.pdffile.size() == 0;
    const bool fitonly = fresh && fitrender(g);
    const float asked = askedfontsize(g);
    // A pass stopped while it tried smaller texts leaves the size it found:
    // the next render asks for the same size as this one did.
    struct keepsize {
        grcontext& g;
        float before;
        bool done = false;
        ~keepsize() {
            if (!done) g.fontsize = before;
        }
    } kept{g, g.fontsize};
    bool notemissing = false;
    // A size whose texts left out found no corner for the note that says
    // so is judged as it will be shown: drawn again with a line for the
    // note below, where the plot is shorter and the labels take other
    // places (judged without that line, a size could show a name left out
    // once the line is there). The files, which began empty, begin again.
    // The size asked for is first drawn without that line: where it leaves
    // labels out and smaller texts are tried, it is drawn with the line
    // only if it is kept, so that a crowd is not placed twice at a size
    // that goes.
    auto drawat = [&](float size, bool asshown = true) {
        g.fontsize = size;
        bool d = drawonce(g, false, notemissing);
        if (d && asshown && notemissing && fresh && !fitonly) {
            g.svgfile.clear();
            g.pdffile.clear();
            d = drawonce(g, true, notemissing);
        }
        return d;
    };
    bool drawn = drawat(asked, false);
    // Names that identify something, or point labels, found no room: the
    // texts are drawn smaller, at the largest of three steps down to the
    // least size that gives every one its place (the files, which began
    // empty, begin again). Where not even the least size does, the least
    // size still leaves fewer out than the size asked for: it is kept
    // unless it placed no more (a dendrogram of a thousand leaves), where
    // smaller texts would only be harder to read.
    auto redraw = [&](float size) {
        g.svgfile.clear();
        g.pdffile.clear();
        return drawat(size);
    };
    // Texts of the least size take (least / asked)^2 of the room: where the
    // names left out outnumber several times what that room could add to
    // the texts drawn (a legend of a hundred thousand rows), no smaller size
    // places them all, and drawing the graph again at each size would only
    // keep the window waiting. A graph of point labels tries the least
    // size alone: each size tried costs another placement of them all.
    const double gain = static_cast<double>(asked) * asked / (static_cast<double>(leastfontsize) * leastfontsize);
    // What a size leaves out: the names that identify something (a label
    // led further than a quarter of the plot from its point, as a last
    // resort, counts as one left out), then the points' labels. A size that
    // leaves fewer names out is the better, however many points' labels it
    // thins: those may go with a note, a name never.
    auto missed = [&g] {
        const int points = static_cast<int>(pointlabelsleftout(g));
        // A name shown shortened where a smaller type may show it whole
        // counts as one left out, but the note does not count it.
        return std::pair(std::max(0, namesleftout(g) - points) + static_cast<int>(g.labelsledfar) + namesshortened(g), points);
    };
    auto total = [](std::pair<int, int> m) { return m.first + m.second; };
    std::pair<int, int> atasked = missed();
    auto shrinks = [&] {
        const bool hopeless =
            total(atasked) > 4 * gain * static_cast<double>(std::max<std::size_t>(g.drawntexts.size(), 1));
        return drawn && fresh && total(atasked) > 0 && asked > leastfontsize && !hopeless;
    };
    bool shrink = shrinks();
    // Texts other than labels left out (a note due) leave labels the
    // plot above the note's line: judged there, they may ask smaller texts.
    if (!shrink && drawn && notemissing && fresh && !fitonly) {
        g.svgfile.clear();
        g.pdffile.clear();
        drawn = drawonce(g, true, notemissing);
        atasked = missed();
        shrink = shrinks();
    }
    if (shrink) {
        drawn = redraw(leastfontsize);
        // Whether some size fits is known: where the size asked for does
        // not, the least does or none does (a smaller size may fit where a
        // larger does not: the places differ). The graph's type size stays
        // as the pass found it, as a stopped pass leaves it.
        if (fitonly) return drawn;
        const std::pair<int, int> atleast = missed();
        if (drawn && atleast >= atasked) {
            // The size asked for, as shown: with the note's line it may
            // leave more out than the least does.
            drawn = redraw(asked);
            if (drawn && atleast < missed()) drawn = redraw(leastfontsize);
        } else if (drawn && total(atleast) == 0 && g.labelsplaced == 0) {
            const float step = (asked - leastfontsize) / 3;
            bool placed = false;
            for (const float size : {asked - step, asked - 2 * step}) {
                drawn = redraw(size);
                placed = drawn && total(missed()) == 0;
                if (placed || !drawn) break;
            }
            if (drawn && !placed) drawn = redraw(leastfontsize);
        }
    }
    if (fitonly) return drawn;
    keepfontsizes(g, asked);
    kept.done = true;
    return drawn;
}

// From this many objects on, a render runs on a thread of Qt's global pool.
constexpr std::size_t manyobjects = 2000;

// Renders widen and narrow the global pool's thread count one at a time.
std::mutex poolroomlock;

void widenpool(int by) {
    const std::lock_guard<std::mutex> hold(poolroomlock);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + by);
}

bool drawwhole(grcontext& g) {
    // The raster engine hands every fill or stroke of more than a few dozen
    // pixel rows to the threads of Qt's global pool, unless it is painting on
    // one of them. A graph of thousands of bars, polygons or long lines then
    // spends far longer handing fills over than filling, and longer still on
    // a busy machine. A large graph is therefore drawn on one of that pool's
    // threads while this thread waits for it: one handover per render, and
    // the same pixels. When no pool thread is free the pass runs here.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (g.grobjects.size() < manyobjects || pool->contains(QThread::currentThread())) return drawpass(g);
    bool drawn = false;
    std::exception_ptr failure;
    QSemaphore done;
    const bool started = renderonglobalpool(
        [&] {
            try {
                drawn = drawpass(g);
            } catch (...) {
                failure = std::current_exception();
            }
            done.release();
        },
        false);
    if (!started) return drawpass(g);
    // An export waits telling how far the render is; at Stop the render
    // ends at its next step, and the wait with it.
    grrenderwatch::state* w = watchedexport();
    if (w && w->g == &g && std::this_thread::get_id() == w->owner) {
        while (!done.tryAcquire(1, 20)) {
            try {
                reportprogress(w->fraction.load());
            } catch (const ComputationStopped&) {
                w->stop.store(true);
                done.acquire();
                throw;
            }
        }
    } else {
        done.acquire();
    }
    if (failure) std::rethrow_exception(failure);
    return drawn;
}

}  // namespace

grfitrenders::grfitrenders(const grcontext& g) : g_(&g) {
    const std::lock_guard<std::mutex> hold(fitrenderslock);
    fitrenders.insert(g_);
}

grfitrenders::~grfitrenders() {
    const std::lock_guard<std::mutex> hold(fitrenderslock);
    fitrenders.erase(g_);
}

bool renderonglobalpool(std::function<void()> render, bool queue) {
    QThreadPool* pool = QThreadPool::globalInstance();
    widenpool(1);
    // The room goes once the render has returned.
    auto task = [render = std::move(render)] {
        struct narrow {
            ~narrow() { widenpool(-1); }
        } room;
        render();
    };
    if (queue) {
        pool->start(std::move(task));
        return true;
    }
    if (pool->tryStart(std::move(task))) return true;
    widenpool(-1);
    return false;
}

grcontextP copytodraw(const grcontext& g, QImage* bitmap) {
    // What a basket keeps of a graph (its settings, texts and range), and
    // then what a basket leaves out but a render reads: every object whole
    // (a name's pin among them), the settings a basket starts afresh, the
    // plot area the last render laid out and what it drew and placed. The
    // window's own (its paint box, preferences window and re-plot) and an
    // export's targets stay out: no render of the copy writes a file.
    grcontextP c = copygraph(g);
    c->bitmap = bitmap;
    c->plotcallback = {};
    c->svg = c->pdf = false;
    c->grobjects = g.grobjects;
    c->thumbnail = g.thumbnail;
    c->framecol = g.framecol;
    c->doublescalefact = g.doublescalefact;
    c->truetypes = g.truetypes;
    c->ternarylabel1 = g.ternarylabel1;
    c->ternarylabel2 = g.ternarylabel2;
    c->ternarylabel3 = g.ternarylabel3;
    c->legendcolors = g.legendcolors;
    c->width = g.width;
    c->height = g.height;
    c->scalex = g.scalex;
    c->scaley = g.scaley;
    c->drawntexts = g.drawntexts;
    c->textarea = g.textarea;
    c->recordmarks = g.recordmarks;
    c->drawnmarks = g.drawnmarks;
    c->textsleftout = g.textsleftout;
    c->notestrip = g.notestrip;
    c->labelsleftout = g.labelsleftout;
    c->labelsplaced = g.labelsplaced;
    c->labelleaders = g.labelleaders;
    c->labelsledfar = g.labelsledfar;
    c->plainfills = g.plainfills;
    {
        forgetwithgraphs();
        const std::lock_guard<std::mutex> hold(fontsizeslock);
        if (const auto it = shrunkfonts.find(&g); it != shrunkfonts.end()) shrunkfonts[c] = it->second;
    }
    keeprangefitted(*c, rangefitof(g));
    carryplacements(g, *c);
    return c;
}

void forgetfontsize(const grcontext* g) {
    const std::lock_guard<std::mutex> hold(fontsizeslock);
    shrunkfonts.erase(g);
}

bool drawgraph(grcontext& g) {
    // While an export renders g, the events it lets run may ask for g again
    // (its window painting): g is left to the export.
    grrenderwatch::state* w = watchedexport();
    const bool exporting = w && w->g == &g;
    if (exporting && w->rendering.exchange(true)) return false;
    struct TDone {
        grrenderwatch::state* w;
        ~TDone() {
            if (w) w->rendering.store(false);
        }
    } done{exporting ? w : nullptr};
    if (g.bitmap && !g.bitmap->isNull())
        if (const std::function<void(grcontext&)> fit = rangefitof(g)) fit(g);
    return drawwhole(g);
}

}  // namespace stelk
