#include "forms/graphplace.h"

#include <optional>

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QScrollBar>
#include <QMetaObject>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "forms/analysisForm.h"
#include "forms/backgroundTask.h"
#include "graph/graxes.h"
#include "graph/grcategories.h"
#include "graph/grcontext.h"
#include "graph/grdrawapart.h"
#include "graph/grfitrange.h"
#include "graph/grlayout.h"
#include "graph/grlegend.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grplacekept.h"
#include "graph/grrenderstep.h"
#include "graph/grscale.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"
#include "platform/eventloop.h"
#include "platform/graphtype.h"

namespace stelk {

namespace {

// Set on a box whose place scrolls from its middle (scrollfrommiddle).
constexpr const char* middleproperty = "scrollsfrommiddle";
// Set on a box sized by a rule whose place scrolls from its top left
// (scrollfromtopleft).
constexpr const char* topleftproperty = "scrollsfromtopleft";

// The scroll area that holds a paint box, or the place of its own that
// sizes a round figure's box: as large as its start size asks, as small as
// a scroll bar's room, and never framed, so that a graph that needs no
// scrolling looks as it did.
class graphplace final : public QScrollArea {
public:
    graphplace(grpaintbox* box, QWidget* held)
        : start_(held->sizeHint().isValid() ? held->sizeHint() : held->size()) {
        setObjectName(box->objectName() + (held == box ? QStringLiteral("Place") : QStringLiteral("Scroll")));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A round figure (a triangle or circle centred in its box) that
        // comes to scroll opens at its middle, not at the empty corner
        // beside its apex or a quarter of its ring.
        // It stays there as the room changes until the user scrolls.
        // A ring whose names are what it shows opens where a reader begins
        // (scrollfromtopleft), on the names there, not on the edges of its
        // middle.
        const bool topleft = held != box && box->property(topleftproperty).toBool();
        if (!topleft && (held != box || box->property(middleproperty).toBool()))
            for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
                connect(bar, &QScrollBar::actionTriggered, this, [this] { scrolled_ = true; });
                connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int low, int high) {
                    if (high <= low)
                        scrolled_ = false;
                    else if (!scrolled_)
                        bar->setValue((low + high) / 2);
                });
            }
        else {
            // A graph that grew for its labels opens where those led out
            // of a crowd stand (points squeezed onto one spot by a few far
            // larger values, anywhere in the larger graph), not on an empty
            // part of it: once the box has drawn itself at its new size,
            // the view moves as little as shows them, until the user
            // scrolls.
            for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
                connect(bar, &QScrollBar::actionTriggered, this, [this] { scrolled_ = true; });
            box->installEventFilter(this);
            ledlabels_ = true;
        }
    }
    // The box's start size (its own hint follows its bitmap), or the least
    // size it keeps where that is larger.
    QSize sizeHint() const override {
        return widget() ? start_.expandedTo(widget()->minimumSize()) : start_;
    }
    QSize minimumSizeHint() const override { return {60, 60}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::Resize) showledlater();
        return QScrollArea::eventFilter(watched, event);
    }
    // A window made smaller keeps its box's size: the view shrinks alone.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (ledlabels_) showledlater();
    }

private:
    void showledlater() {
        if (scrolled_) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto* box = qobject_cast<grpaintbox*>(widget())) box->afterpicture([this] { showledlabels(); });
            },
            Qt::QueuedConnection);
    }
    // Scrolls as little as shows the labels the last render led out to
    // their points by leader lines, where the view can hold them all.
    void showledlabels() {
        auto* box = qobject_cast<grpaintbox*>(widget());
        grcontextP g = box ? box->grc() : nullptr;
        if (scrolled_ || !g || g->labelleaders.empty()) return;
        if (horizontalScrollBar()->maximum() <= 0 && verticalScrollBar()->maximum() <= 0) return;
        QRectF led;
        for (const grtextbox& t : g->drawntexts)
            if (std::any_of(g->labelleaders.begin(), g->labelleaders.end(), [&t](const std::pair<int, double>& l) { return l.first == t.source; }))
                led = led.united(t.box);
        // Labels led out all over the graph (a crowded scatter's) are
        // no one spot to show. A spot larger than the view (a window made
        // small) shows its middle, rather than the empty part the view
        // stood on.
        const QSize view = viewport()->size();
        if (led.isEmpty() || led.width() > box->width() / 2.0 || led.height() > box->height() / 2.0) return;
        const QPointF c = led.center();
        ensureVisible(static_cast<int>(c.x()), static_cast<int>(c.y()),
                      std::min(static_cast<int>(led.width() / 2) + 10, view.width() / 2 - 1),
                      std::min(static_cast<int>(led.height() / 2) + 10, view.height() / 2 - 1));
    }

    QSize start_;
    bool scrolled_ = false;
    bool ledlabels_ = false;  // the view follows the labels led out of a crowd
};

// The graph's type at the least size: the default graph's where no graph
// is given.
QFontMetricsF leastmetrics(const QString& family = owntypename()) {
    QFont font = graphfont(family);
    font.setPixelSize(static_cast<int>(std::lround(leastfontsize)));
    return QFontMetricsF(font);
}

double longestname(const QFontMetricsF& fm, const QStringList& names) {
    double most = 0;
    for (const QString& name : names) most = std::max(most, fm.horizontalAdvance(name));
    return most;
}

// The room a legend of these names needs: its entries in columns of at
// most eight, each a swatch and its whole name.
QSize legendroom(const QStringList& names, const QString& family = owntypename()) {
    if (names.isEmpty()) return {0, 0};
    const QFontMetricsF fm = leastmetrics(family);
    const auto count = names.size();
    const auto columns = (count + 7) / 8;
    const auto rows = (count + columns - 1) / columns;
    // A swatch and the gaps beside it; a gap under the last row.
    const double width = columns * (longestname(fm, names) + 24);
    const double height = rows * legendpitch(fm) + 10;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

}  // namespace

QSize leastsizefornames(const QStringList& stacked, const QStringList& sidebyside, const QStringList& legend,
                        QSize plot) {
    const QFontMetricsF fm = leastmetrics();
    // Each name takes its line and keeps its ink the gap between texts off
    // its neighbours': a line's spacing alone leaves a capital above a
    // descender a pixel apart. The names are drawn at the least type size,
    // which the metrics' whole pixels round down.
    const double drawn = leastfontsize / std::max(1.0, std::round(static_cast<double>(leastfontsize)));
    const double line = std::max(fm.lineSpacing(), fm.height()) * drawn + textinkgap;
    const QSize key = legendroom(legend);
    const double width = std::max<double>(plot.width() + sidebyside.size() * line + longestname(fm, stacked), key.width());
    const double height = plot.height() + stacked.size() * line + longestname(fm, sidebyside) + key.height();
    // Tens of thousands of names would ask for a bitmap of gigabytes that
    // takes seconds to clear at each draw; beyond the largest box the
    // graph thins its names as it does on a small box, and says how many
    // it left out.
    return {static_cast<int>(std::ceil(std::min<double>(width, largestnamebox))),
            static_cast<int>(std::ceil(std::min<double>(height, largestnamebox)))};
}

QSize leastplotforheadings(const QStringList& names, const std::vector<double>& shares) {
    const QFontMetricsF fm = leastmetrics();
    const double drawn = leastfontsize / std::max(1.0, std::round(static_cast<double>(leastfontsize)));
    const double line = fm.height() * drawn + headinggap + 1;
    double width = 0, height = 0;
    const std::size_t n = std::min(shares.size(), static_cast<std::size_t>(names.size()));
    for (std::size_t j = 0; j < n; ++j) {
        const QString& name = names[static_cast<qsizetype>(j)];
        if (name.trimmed().isEmpty()) continue;
        const double share = shares[j];
        width = std::max(width, share > 0 ? line / share : double(largestnamebox));
        height = std::max(height, fm.horizontalAdvance(name) * drawn + headingfoot + 1);
    }
    return {static_cast<int>(std::ceil(std::min<double>(width, largestnamebox))),
            static_cast<int>(std::ceil(std::min<double>(height, largestnamebox)))};
}

QSize leastsizeforcategories(const grcontext& g, QSize plot) {
    // Categories numbered by their own places are thinned as ticks are, and
    // ask no room.
    auto named = [](const QStringList& names, int count) {
        QStringList out;
        for (int i = 1; i <= std::min(count, static_cast<int>(names.size())); ++i)
            if (!placenumber(names[i - 1], i)) out << names[i - 1];
        return out;
    };
    QStringList stacked, sidebyside;
    const QStringList xnames = g.xlabels ? named(g.xlabelstringlist, g.M) : QStringList();
    (g.flipaxes ? stacked : sidebyside) << xnames;
    if (g.ylabels) stacked << named(g.ylabelstringlist, g.N);
    // The layout gives names their room across the axis at the graph's own
    // type size and shortens them, rather than shrink the type, where the
    // plot would lose its share: their length is reckoned at that size.
    // Along the axis the render shrinks their type before it leaves one
    // out: a line of the least type each, on as long an axis as it may grow.
    const QFontMetricsF fm = leastmetrics(g.font);
    // The graph's own type size, not the one its last render shrank it to:
    // reckoned at that, a box drawn larger (its type less shrunk) asked a
    // greater height than one drawn small, and the least size grew with
    // every enlarging of the window.
    const double grow = std::max(1.0, static_cast<double>(askedfontsize(g)) / leastfontsize);
    QFont askedfont = grfont(g);
    askedfont.setPointSizeF(std::max(askedfontsize(g), float(leastfontsize)) * 0.75);
    const QImage raster(1, 1, QImage::Format_RGB32);
    const QFontMetricsF asked(askedfont, &raster);
    const double th = asked.height();
    // Across the axis a name takes its length at that size and the gaps the
    // layout keeps around it, with the axis title beyond: 3 pixels off the
    // axis and 2 past the turned names under the plot, 6 beside the names
    // left of it.
    const QString& lefttitle = g.flipaxes ? g.xlabeltext : g.ylabeltext;
    const double besideleft =
        stacked.isEmpty() ? 0 : longestname(asked, stacked) + 6 + (lefttitle.isEmpty() ? 0 : 10 + th + 2);
    const double underplot =
        sidebyside.isEmpty() ? 0 : longestname(asked, sidebyside) + 5 + (g.xlabeltext.isEmpty() ? 0 : 4 + th + 2);
    const double line = std::max(fm.lineSpacing(), fm.height()) + textinkgap;
    auto along = [line](const QStringList& names) { return std::min(names.size() * line, largestcategoryaxis); };
    // Names stand one a line along the plot's side; their length goes
    // across it, into a margin that the layout (grlayout) gives 30 % of
    // the box, or what 180 pixels of plot leave up to 45 %, in whole
    // pixels.
    auto side = [](double plotside, double along, double across) {
        across = std::ceil(across);
        const double share = std::min(across / 0.3, std::max(across + 180, across / 0.45));
        return std::max(std::max(plotside, along) + across, share);
    };
    const QSize key = legendroom(g.legend ? g.legendstringlist : QStringList(), g.font);
    // The last render knows the margins beside the axis and where the
    // names stand on it: the room it found they need serves where it asks
    // for more than this reckoning.
    const double width = std::max({side(plot.width(), along(sidebyside), besideleft), key.width() * grow,
                                   categoryroom(g).width()});
    const double height = std::max(side(plot.height(), along(stacked), underplot) + key.height() * grow,
                                   categoryroom(g).height());
    return {static_cast<int>(std::ceil(std::min<double>(width, largestnamebox))),
            static_cast<int>(std::ceil(std::min<double>(height, largestnamebox)))};
}

namespace {

// A graph's category names learn what room they need only as they are
// drawn: at the box's size when it comes into view (a tab opened after
// the plot), and again at each size it takes. The box keeps the largest
// room its plot's renders found, never less, so that a box grown for its
// names does not shrink back by the pixel its narrower margins give and
// draw again.
class categoryroomwatch final : public QObject {
public:
    explicit categoryroomwatch(grpaintbox* box) : QObject(box), box_(box) { box->installEventFilter(this); }
    // A new plot: its names ask afresh.
    void replotted(QSize plot) {
        plot_ = plot;
        kept_ = QSize();
        active_ = true;
        look();
    }
    void leave() { active_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && !pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(this, [this] {
                pending_ = false;
                look();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void look() {
        box_->afterpicture([this] {
            if (!active_) return;
            grcontextP g = box_->grc();
            if (!g || !g->bitmap) return;
            const QSize asked = leastsizeforcategories(*g, plot_), drawn = g->bitmap->size();
            // A picture drawn in a box larger than the least kept, whose
            // names all had their room there, says nothing of the least:
            // its margins, at the larger type that room allows, ask a few
            // pixels more than at the least size. Taken in, every
            // enlarging of the window would grow the least size, and the
            // window regrow, by them.
            auto along = [](int kept, int ask, int at) { return kept > 0 && at > kept && ask <= at ? kept : std::max(kept, ask); };
            const QSize least(along(kept_.width(), asked.width(), drawn.width()),
                              along(kept_.height(), asked.height(), drawn.height()));
            if (least == kept_) return;
            kept_ = least;
            keepleastsize(box_, least);
        });
    }

    grpaintbox* box_;
    QSize plot_, kept_;
    bool pending_ = false, active_ = true;
};

categoryroomwatch* categorywatchof(grpaintbox* box) {
    for (QObject* child : box->children())
        if (auto* w = dynamic_cast<categoryroomwatch*>(child)) return w;
    return nullptr;
}

}  // namespace

void keepcategoryroom(grpaintbox* box, QSize plot) {
    categoryroomwatch* watch = categorywatchof(box);
    if (!watch) watch = new categoryroomwatch(box);
    watch->replotted(plot);
}

void leavecategoryroom(grpaintbox* box) {
    if (categoryroomwatch* watch = categorywatchof(box)) watch->leave();
}

namespace {

// The scroll area the box stands in: the box in its viewport, or the
// place of its own that sizes it.
graphplace* placeof(grpaintbox* box) {
    QWidget* up = box->parentWidget();
    for (int level = 0; up && level < 3; ++level, up = up->parentWidget())
        if (auto* place = dynamic_cast<graphplace*>(up)) return place;
    return nullptr;
}

// What a scroll area would hold: the box where it stands in a page's
// layout, or the place of its own (without a layout) that sizes the box by
// a rule (a round figure's square or triangle box) where that place stands
// in a page's layout; nullptr where the box cannot scroll.
QWidget* scrollableof(grpaintbox* box) {
    QWidget* page = box->parentWidget();
    if (!page) return nullptr;
    if (page->layout()) return box;
    QWidget* outer = page->parentWidget();
    return outer && outer->layout() ? page : nullptr;
}

}  // namespace

void keepleastsize(grpaintbox* box, QSize least) {
    auto* place = placeof(box);
    if (!place) {
        if (least.width() <= 0 && least.height() <= 0) return;
        QWidget* held = scrollableof(box);
        if (!held) return;
        place = new graphplace(box, held);
        // The layout hands back the old item, and with it its ownership;
        // the stretch stays with the place.
        delete held->parentWidget()->layout()->replaceWidget(held, place);
        place->setWidget(held);
        place->show();
    }
    const QSize kept(std::max(least.width(), 0), std::max(least.height(), 0));
    const QSize was = box->minimumSize();
    // A place that sizes its box by a rule keeps the least size too, so
    // that the scroll area reaches over the whole box.
    if (QWidget* held = place->widget(); held != box) held->setMinimumSize(kept);
    box->setMinimumSize(kept);
    place->updateGeometry();
    // A window at its own size grows to show the larger graph whole, where
    // the screen has room, once its layout has taken the new size in.
    if (kept.width() > was.width() || kept.height() > was.height())
        if (auto* form = qobject_cast<TanalysisForm*>(box->window()))
            QMetaObject::invokeMethod(form, [form = QPointer<TanalysisForm>(form)] {
                if (form) form->regrow();
            }, Qt::QueuedConnection);
}

namespace {

// The room the box has: what its place would give it without a least
// size (the whole place, no scroll bars taking their part), else its own
// size (or the bitmap's before the box was laid out).
QSize roomof(grpaintbox* box) {
    graphplace* place = placeof(box);
    QSize size = box->size();
    // A box that fills its place's view stands beside the scroll bar that
    // its least size brought, narrower (lower) by the bar: its room is the
    // whole place's still. Were it the view's, a least size found for the
    // whole place would bring the bar, the narrower room would be searched
    // again, and a size found there that drops the least size would take
    // the bar away: searches without end where labels fit the one room but
    // not the other.
    if (place && place->widget() == box) {
        if (const QScrollBar* bar = place->verticalScrollBar(); bar->isVisible()) size.rwidth() += bar->width();
        if (const QScrollBar* bar = place->horizontalScrollBar(); bar->isVisible()) size.rheight() += bar->height();
    }
    // A box that keeps a least size reaches past its place; one sized by a
    // rule of its place may be smaller than it.
    const QSize room = place ? size.boundedTo(place->contentsRect().size()) : size;
    return !box->isVisible() || room.width() <= 1 || room.height() <= 1 ? box->bitmap().size() : room;
}

// The last render left out labels that a larger box would place: a
// figure whose labels are what it shows (a network's node names) asks
// room for every one of them, however many it has; another only for a
// few dozen points' labels, or for a name.
bool asksroom(const grcontext& g, bool everylabel) {
    return everylabel ? !g.labelsleftout.empty() || namesneedroom(g) : labelsneedroom(g);
}

// The picture drawn, and the point labels it was drawn from: a label left
// out draws nothing, so a renamed or longer label that is still left out
// changes no pixel but may need other room.
std::size_t pictureof(const QImage& bitmap, const grcontext& g) {
    std::size_t seed = qHashBits(bitmap.constBits(), static_cast<std::size_t>(bitmap.sizeInBytes()));
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Txt && o.visible) seed = qHashMulti(seed, o.text, o.x1, o.y1);
    return seed;
}

// Up to this many points' labels are all shown at the window's own size:
// a reader looks each of them up as he does a name. A few dozen points
// squeezed onto one spot by values a thousand times theirs stand on that
// spot at any size, their labels stacked beside it, and only a larger plot
// lets the stack's leader lines reach far enough for every label: their
// graph grows as far as names make it grow.
constexpr std::size_t labelsallshown = 40;

// The last render placed no more points' labels than are all shown.
bool fewpointlabels(const grcontext& g) {
    const auto names = static_cast<std::size_t>(std::count_if(g.grobjects.begin(), g.grobjects.end(), [](const grobject& o) {
        return o.otyp == otype::Txt && o.visible && txtname(o);
    }));
    return g.labelsplaced <= labelsallshown + names;
}

// What a search found: the least size in this room, and the pictures the
// graph drew then (at the size it had, and at the least size it was to
// take). A graph that draws one of them again in the same room (a re-plot
// of the same figure) finds the same, so that the search is not run again.
struct roomfound {
    QSize room, least;
    std::vector<std::pair<std::size_t, QSize>> pictures;
};

// Where a search begins: the room the box has, the size and the picture
// it shows, the room it had when its labels were first placed, whether it
// keeps its labels below that room, and whether only names ask for room
// (below that room, points' labels may be thinned with a note). A search
// on the window's own graph draws the size shown again at its end; one on
// a copy, whose pictures nobody sees, leaves that out.
struct roomquest {
    QSize room, shown, own;
    std::size_t picture = 0;
    bool belowownsize = false;
    bool namesonly = false;
    bool drawshownagain = true;
};

// Draws g (on bitmap, g's own) at the sizes a search tries and finds the
// least size at which its labels find room; g is drawn at the size shown
// again at its end (drawshownagain), its labels in the places they had.
// `heard` is called before each render, and ends a search that was given
// up by throwing.
roomfound searchleast(grcontext& g, QImage& bitmap, const roomquest& quest, const std::function<void()>& heard) {
    const QSize room = quest.room, shown = quest.shown;
    // The size found and the size shown are drawn again at the end, as
    // they were while searching: their labels take the places found then.
    // The window's render just placed the labels at the size shown: the
    // search begins with those places, and draws that size again at its
    // end without placing them anew.
    const labelplacements placements(g, true);
    // The bitmap holds a picture drawn only to find whether the texts fit.
    bool fitpicture = false;
    auto drawat = [&](QSize size) {
        if (heard) heard();
        bitmap = makegraphbitmap(size.width(), size.height());
        setscale(g);
        drawgraph(g);
        fitpicture = false;
    };
    auto drawfor = [&](QSize size) {
        if (bitmap.size() != size || fitpicture) drawat(size);
    };
    bool namesonly = quest.namesonly;
    auto leavesout = [&](QSize size) {
        if (bitmap.size() != size) {
            // Whether the texts fit at some type size is all a size tried
            // must tell.
            const grfitrenders fitonly(g);
            drawat(size);
            fitpicture = true;
        }
        // A graph of a few dozen labels, or a name (a biplot's variable, a
        // curve's series) among any number: on a graph of hundreds a label
        // left out is thinning, not a name the reader looks for.
        return namesonly ? namesneedroom(g) : asksroom(g, quest.belowownsize);
    };
    // Twice the room first, then halving the step between the largest size
    // that leaves labels out and the least that does not: four renders
    // find it to a tenth, where trying each tenth in turn could take ten.
    // The sizes tried are tenths of `shape`, each from its own size on no
    // smaller than `floor`, the room the labels were left out in.
    // A box that keeps its labels below its own size looks first at the
    // room it had there, where they found their places, and then for the
    // least size between that and its room that still holds them: a window
    // made small scrolls over as little as its names need.
    auto leastfrom = [&](QSize floor, QSize shape) {
        auto sizeat = [&](int tenths) {
            const QSize size = shape * (tenths / 10.0);
            return tenths >= 10 ? size.expandedTo(floor) : size;
        };
        const QSize base = sizeat(10);
        // The largest room sought, in tenths of the shape: names are never
        // thinned, and a crowd of them (a triplot's variables among a tight
        // crowd of sites) may need more than twice the room; at least four
        // times the room labels were left out in.
        const int mostroom = static_cast<int>(std::ceil(
            40 * std::max({1.0, double(floor.width()) / shape.width(), double(floor.height()) / shape.height()})));
        int large = 20;
        if (!leavesout(floor)) return QSize();
        bool serves = base != floor && !leavesout(base);
        // The tenths of the shape known to leave labels out, below those
        // known to serve.
        int fails = 0;
        if (serves) {
            large = 10;
            fails = std::clamp(static_cast<int>(std::floor(10.0 * std::min(double(floor.width()) / base.width(),
                                                                           double(floor.height()) / base.height()))),
                               0, 9);
        } else {
            serves = !leavesout(sizeat(20));
            // Larger and larger room, up to the largest sought.
            auto grow = [&] {
                while (!serves && large < mostroom) {
                    large += 10;
                    serves = !leavesout(sizeat(large));
                }
            };
            // Labels that are never thinned before the box has grown as
            // far as it may: names left out in the room the box has, and
            // every label of a figure whose labels are what it shows.
            bool names = namesonly || quest.belowownsize;
            // A graph of a few dozen points' labels grows for them as far
            // as for names.
            if (!names && fewpointlabels(g)) grow();
            // Where even that leaves points' labels out, the room is sought
            // for the names alone: those are never thinned.
            if (!serves && !names) {
                namesonly = true;
                large = 20;
                names = leavesout(floor);
                serves = names && !leavesout(sizeat(20));
            }
            if (names) grow();
            fails = large - 10;
        }
        if (!serves) return QSize();
        while (large - fails > 1) {
            const int tenths = (fails + large) / 2;
            (leavesout(sizeat(tenths)) ? fails : large) = tenths;
        }
        return sizeat(large);
    };
    const QSize own = quest.own;
    // A room past the box's own (one the window grew to for a size found
    // before, or that the user gave it) asks for what the own room asks:
    // the same figure then keeps the same least size whether or not an
    // earlier tick made the window grow, where a search in the shape of
    // whatever room the box has would find a size of another shape each
    // time. The box shows that size, or its room where that is larger:
    // a size the search did not try, which labels need not fit as they
    // fit the least (a larger plot moves the labels' places); where they
    // do not, the least is sought along the own room's shape, each size
    // no smaller than the room.
    const bool pastown = !own.isEmpty() && own != room && room.width() >= own.width() && room.height() >= own.height();
    roomfound search{room, QSize(), {{quest.picture, shown}}};
    if (pastown) {
        search.least = leastfrom(own, own);
        if (leavesout(search.least.isValid() ? search.least.expandedTo(room) : room)) search.least = leastfrom(room, own);
    } else {
        search.least = leastfrom(room, quest.belowownsize ? room.expandedTo(own) : room);
    }
    if (search.least.isValid()) {
        // The picture the box will show at that size, known when the same
        // figure is drawn there again.
        drawfor(search.least);
        search.pictures.emplace_back(pictureof(bitmap, g), search.least);
    }
    if (quest.drawshownagain) drawfor(shown);
    return search;
}

// A search run apart from the window, on a copy of its graph: what it
// began from, and what it found once done.
struct roomsearch {
    std::atomic<bool> stop{false};
    // The window's graph the copy was made of.
    const grcontext* graph = nullptr;
    QImage bitmap;
    std::unique_ptr<grcontext, void (*)(grcontextP)> copy{nullptr, freegraph};
    roomquest quest;
    roomfound found;
    bool done = false;
};

// From this many objects on (a scores plot of hundreds of labelled rows),
// the renders a search needs would hold the window for a good part of a
// second: the search runs apart from it.
std::size_t searchapartfrom = 1000;

// What a search costs, in objects: each of its renders (some dozens)
// draws every object and places every label, and placing a few dozen
// crowded labels takes as long as drawing a thousand objects: a search
// for 40 crowded labels held the window a second.
std::size_t searchweight(const grcontext& g) { return g.grobjects.size() + 33 * g.labelsplaced; }

// Looks again once the box has taken a new size and drawn its graph there:
// a window laid out after its first plot, or made larger, may leave labels
// out where the first plot found room for all. Below the room the box had
// at its first plot (a window made smaller than its own size), labels may
// be thinned with a note as before, unless the box keeps them at any size.
class labelroomwatch final : public QObject {
public:
    explicit labelroomwatch(grpaintbox* box) : QObject(box), box_(box), own_(roomof(box)) {
        box->installEventFilter(this);
    }
    ~labelroomwatch() override { giveupsearch(); }
    // The least size the labels asked for, invalid where they asked none.
    QSize kept() const { return last_.least; }
    // The room the box had when its labels were first placed.
    QSize own() const { return own_; }
    void keepbelowownsize(bool keep) { belowownsize_ = keep; }
    // The room of the search is the same where the window grew from it
    // towards the least size found (a window at its own size grows to show
    // its larger graph, as far as the screen lets it): the figure asked for
    // that size there, and asks for it again.
    bool knows(std::size_t picture, QSize shown, QSize room) const {
        const QSize& was = last_.room;
        // A window that grew to show more of the least size found (across,
        // or down where it scrolled up and down) still needs it where the
        // room falls short of it either way.
        const bool grown = last_.least.isValid() && room.width() >= was.width() && room.height() >= was.height() &&
                           (room.width() < last_.least.width() || room.height() < last_.least.height());
        return (was == room || grown) &&
               std::find(last_.pictures.begin(), last_.pictures.end(), std::pair(picture, shown)) != last_.pictures.end();
    }
    void keep(roomfound search) { last_ = std::move(search); }
    // The box keeps what a search found: the least size its labels ask
    // for, or none where the room serves them again (a least size its
    // window keeps for other names stays).
    void take(roomfound search) {
        if (search.least.isValid() || kept().isValid())
            keepleastsize(box_, search.least.isValid() ? search.least : QSize());
        keep(std::move(search));
    }

    // Searches on a copy of g on a worker; the box takes what it finds
    // where it still shows the same picture in the same room.
    void searchapart(const grcontext& g, const QImage& bitmap, const roomquest& quest) {
        auto search = std::make_shared<roomsearch>();
        search->graph = &g;
        search->quest = quest;
        search->quest.drawshownagain = false;
        search->bitmap = bitmap;
        search->copy.reset(copytodraw(g, &search->bitmap));
        running_ = search;
        runbackground(
            this,
            [search] {
                const grrenderstop hear(search->stop);
                search->found = searchleast(*search->copy, search->bitmap, search->quest, [&search] {
                    if (search->stop.load() || stoprequested()) throw ComputationStopped();
                });
                search->done = true;
            },
            [this, search](const QString&) { settle(search); });
    }
    bool searching() const { return running_ != nullptr; }
    // A search under way is for a figure or a room that is gone.
    void giveupsearch() {
        if (running_) running_->stop.store(true);
        running_.reset();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::Resize && !pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending_ = false;
                    // What the labels found is known once the picture at the
                    // new size is finished.
                    box_->afterpicture([this] {
                        grcontextP g = box_->grc();
                        const QSize room = roomof(box_);
                        const bool owns = belowownsize_ || (room.width() >= own_.width() * 9 / 10 &&
                                                            room.height() >= own_.height() * 9 / 10);
                        // Names are given room at any size.
                        if (g && ((asksroom(*g, belowownsize_) && owns) || namesneedroom(*g)))
                            keeproomforlabels(box_, belowownsize_);
                    });
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void settle(const std::shared_ptr<roomsearch>& search) {
        // A newer search (a new plot or room) replaced it.
        if (running_ != search) return;
        running_.reset();
        if (!search->done) return;
        // Taken once the box's picture under way (a large graph's) is
        // finished, where the box still shows what was searched.
        box_->afterpicture([this, search] {
            grcontextP g = box_->grc();
            const roomquest& quest = search->quest;
            if (running_ || g != search->graph || roomof(box_) != quest.room) return;
            const QImage& bitmap = box_->bitmap();
            if (bitmap.size() != quest.shown || pictureof(bitmap, *g) != quest.picture) return;
            // As if the graph had drawn the search itself.
            carryplacements(*search->copy, *g);
            take(std::move(search->found));
        });
    }

    grpaintbox* box_;
    QSize own_;
    roomfound last_;
    bool belowownsize_ = false;
    bool pending_ = false;
    std::shared_ptr<roomsearch> running_;
};

labelroomwatch* watchof(const grpaintbox* box) {
    labelroomwatch* watch = nullptr;
    for (QObject* child : box->children())
        if (auto* w = dynamic_cast<labelroomwatch*>(child)) watch = w;
    return watch;
}

void keeproomnow(grpaintbox* box, bool belowownsize) {
    labelroomwatch* watch = watchof(box);
    if (watch) watch->giveupsearch();
    grcontextP g = box->grc();
    // Only a box that can scroll (in its place, or in a page's layout that
    // can take one), and only a graph with point labels, which are placed.
    graphplace* place = placeof(box);
    if (!g || !(place || scrollableof(box))) return;
    if (std::none_of(g->grobjects.begin(), g->grobjects.end(),
                     [](const grobject& o) { return o.otyp == otype::Txt && o.visible; })) {
        // Labels switched off need no room: the size they asked for goes.
        if (watch && watch->kept().isValid()) {
            keepleastsize(box, QSize());
            watch->keep({});
        }
        return;
    }
    if (!watch) watch = new labelroomwatch(box);
    watch->keepbelowownsize(belowownsize);
    const QSize room = roomof(box);
    QImage& bitmap = box->bitmap();
    const QSize shown = bitmap.size();
    const std::size_t picture = pictureof(bitmap, *g);
    // The same picture in the same room finds what it found before, which
    // the box keeps still.
    // A window that sets its own least size before each plot (for its
    // other names) has replaced the one found: it is set again.
    if (watch->knows(picture, shown, room)) {
        if (watch->kept().isValid()) keepleastsize(box, watch->kept());
        return;
    }
    // Below its own size (without belowownsize) a window may thin the
    // points' labels with a note, never its names.
    const QSize own = watch->own();
    const bool namesonly =
        !belowownsize && (room.width() < own.width() * 9 / 10 || room.height() < own.height() * 9 / 10);
    const roomquest quest{room, shown, own, picture, belowownsize, namesonly, true};
    // Labels that found room as the window drew them in their own room ask
    // for no render (in a room past it, the own room is looked at); a graph
    // of a few objects is searched at once.
    const bool served = shown == room && room == own && !(namesonly ? namesneedroom(*g) : asksroom(*g, belowownsize));
    if (served || searchweight(*g) < searchapartfrom)
        watch->take(searchleast(*g, bitmap, quest, {}));
    else
        watch->searchapart(*g, bitmap, quest);
}

}  // namespace

searchapartscope::searchapartscope(std::size_t objects) : saved_(searchapartfrom) { searchapartfrom = objects; }
searchapartscope::~searchapartscope() { searchapartfrom = saved_; }

bool searchesroom(const grpaintbox* box) {
    const labelroomwatch* watch = watchof(box);
    return watch && watch->searching();
}

void keeproomforlabels(grpaintbox* box, bool belowownsize) {
    // The labels' places are known once the picture is finished: a large
    // graph's is drawn on a worker, and the window is not held for it.
    box->afterpicture([box, belowownsize] {
        // An export lets the events run while it draws (its progress), and
        // the graph and its bitmap are the export's until it ends: the
        // search draws the graph at other sizes on the box's bitmap, which
        // would pull the picture from under the export's canvas. It asks
        // again with the next events, once the export is done.
        if (box->grc() && exportrenders(*box->grc())) {
            QMetaObject::invokeMethod(box, [box, belowownsize] { keeproomforlabels(box, belowownsize); }, Qt::QueuedConnection);
            return;
        }
        keeproomnow(box, belowownsize);
    });
}

namespace {

// setringrange on the graph alone: its preferences window, which a
// worker's render must not touch, is left to show the range later.
void fitring(grcontext& g, double longest, const QRectF& nodes, double node, bool fill, const QMarginsF* overhang) {
    // One node, or none, has no extent: the whole circle is fitted then.
    const QRectF reach = nodes.width() > 0 || nodes.height() > 0 ? nodes : QRectF(-1, -1, 2, 2);
    double cx = reach.center().x(), cy = reach.center().y();
    auto range = [&g, &cx, &cy](double x, double y) {
        g.xscalestart = cx - x, g.xscaleend = cx + x, g.yscalestart = cy - y, g.yscaleend = cy + y;
        fitscale(g);
    };
    fitscale(g);
    const QFontMetricsF fm(grfont(g));
    double W = g.width, H = g.height;
    if (g.keepaspect && g.bitmap) {
        // The last render widened two opposite margins to square its
        // scales for the range it had; the ring has the bitmap within the
        // margin it did not widen. A graph not rendered yet holds the
        // margins of no layout, far wider than its own will be.
        const double edge = std::min({g.xmargin, rightmargin(g), g.ymargin, bottommargin(g), startmargin(g)});
        W = std::max(1.0, g.bitmap->width() - 2 * edge);
        H = std::max(1.0, g.bitmap->height() - 2 * edge);
    }
    const double room = 6;
    // A name starts a tenth of the radius beyond its node, beside it; an
    // extent of nothing (nodes in a row) sets no bound in its direction.
    auto most = [](double space, double extent) { return extent > 0 ? space / extent : HUGE_VAL; };
    // A name is centred on its line: half a line stands above the top node
    // and below the bottom one. A ring without names (none given, or none
    // shown) draws nothing beyond its nodes: room kept for names there
    // would only leave the figure short of its box.
    const bool named = longest > 0;
    const double span = 2 * std::max(0.0, node);
    double r = overhang ? std::min(most(W - overhang->left() - overhang->right() - 2 * room, reach.width()),
                                   most(H - overhang->top() - overhang->bottom() - 2 * room, reach.height()))
               : named  ? std::min(most(W - 2 * (longest + room), 1.1 * reach.width()),
                                   most(H - 2 * (fm.height() / 2 + room), 1.1 * reach.height()))
                        : std::min(most(W - 2 * room, reach.width() + span), most(H - 2 * room, reach.height() + span));
    // The least ring spans 60 % of the box's shorter side with its nodes
    // (and a pixel to spare): of the box itself, not of what its margins
    // leave, or a ring held at its least falls short of that share.
    const double box = g.bitmap ? std::min(g.bitmap->width(), g.bitmap->height()) : std::min(W, H);
    const double least = (0.6 * box + 1) / (std::max(reach.width(), reach.height()) + span);
    // A fifth around the ring, unless what stands beyond it is known.
    const double around = overhang || !named ? 1.0 : 1.2;
    const double largest = std::min(most(W, around * reach.width()), most(H, around * reach.height()));
    r = fill ? largest : std::clamp(r, std::min(least, largest), largest);
    if (!(r > 0) || !std::isfinite(W / r) || !std::isfinite(H / r)) return range(1.2, 1.2);
    if (overhang) {
        // What stands further out on one side moves the ring towards the
        // other (world y runs up).
        cx += (overhang->right() - overhang->left()) / 2 / r;
        cy += (overhang->top() - overhang->bottom()) / 2 / r;
    }
    range(W / 2 / r, H / 2 / r);
}

}  // namespace

void setringrange(grcontext& g, double longest, const QRectF& nodes, double node, bool fill, const QMarginsF* overhang) {
    fitring(g, longest, nodes, node, fill, overhang);
    setscale(g);
}

void keepringfitted(grcontext& g, double longest, const QRectF& nodes, double node, bool fill, const QMarginsF* overhang) {
    const std::optional<QMarginsF> kept = overhang ? std::optional<QMarginsF>(*overhang) : std::nullopt;
    keeprangefitted(g, [longest, nodes, node, fill, kept](grcontext& c) {
        fitring(c, longest, nodes, node, fill, kept ? &*kept : nullptr);
    });
    setringrange(g, longest, nodes, node, fill, overhang);
}

namespace {

// Draws its box's pending plot when the box is shown.
class drawonview final : public QObject {
public:
    explicit drawonview(grpaintbox* box) : QObject(box), box_(box) { box->installEventFilter(this); }
    bool pending = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::Show && pending) {
            pending = false;
            box_->endplot();
        }
        return false;
    }

private:
    grpaintbox* box_;
};

}  // namespace

namespace {

// The place of its own of a box sized by a rule: it asks for the box's
// start size and for little at the least, and it has no layout, so that the
// box's size follows the rule rather than what a layout would give it.
class ruledplace final : public QWidget {
public:
    ruledplace(grpaintbox* box, boxsizerule rule)
        : QWidget(box->parentWidget()), box_(box), rule_(std::move(rule)), start_(box->sizeHint()) {
        setObjectName(box->objectName() + QStringLiteral("Place"));
    }
    QSize sizeHint() const override { return start_; }
    QSize minimumSizeHint() const override { return {60, 60}; }

    void fit() {
        const QSize room = size();
        QSize ruled = rule_ ? rule_(room) : room;
        if (!ruled.isValid()) ruled = room;
        // Never larger than the place, and never below what the box keeps
        // for its names (its place then keeps as much and scrolls).
        ruled = ruled.boundedTo(room).expandedTo(box_->minimumSize()).expandedTo(QSize(1, 1));
        const QRect at(std::max(0, (room.width() - ruled.width()) / 2), 0, ruled.width(), ruled.height());
        if (box_->geometry() != at) box_->setGeometry(at);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fit();
    }

private:
    grpaintbox* box_;
    boxsizerule rule_;
    QSize start_;
};

ruledplace* ruledplaceof(grpaintbox* box) { return dynamic_cast<ruledplace*>(box->parentWidget()); }

}  // namespace

QWidget* placebyrule(grpaintbox* box, boxsizerule rule) {
    if (ruledplace* place = ruledplaceof(box)) return place;
    QWidget* page = box->parentWidget();
    QLayout* layout = page ? page->layout() : nullptr;
    if (!layout) return nullptr;
    auto* place = new ruledplace(box, std::move(rule));
    // The layout hands back the box's old item, and with it its ownership;
    // the stretch stays with the place.
    delete layout->replaceWidget(box, place);
    box->setParent(place);
    box->show();
    place->show();
    place->fit();
    return place;
}

void fitruledbox(grpaintbox* box) {
    if (ruledplace* place = ruledplaceof(box)) place->fit();
}

void scrollfrommiddle(grpaintbox* box) { box->setProperty(middleproperty, true); }

void scrollfromtopleft(grpaintbox* box) { box->setProperty(topleftproperty, true); }

QSize squareinplace(QSize place) {
    const int side = std::max(1, std::min(place.width(), place.height()));
    return {side, side};
}

Tcanvasscroll::Tcanvasscroll(QWidget* canvas) {
    setWidgetResizable(false);
    setWidget(canvas);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::actionTriggered, this, [this] { scrolled_ = true; });
        connect(bar, &QScrollBar::rangeChanged, this, [this] {
            if (!scrolled_) centre();
        });
    }
}

QSize Tcanvasscroll::sizeHint() const {
    const int frame = 2 * frameWidth();
    return widget()->size() + QSize(frame, frame);
}

bool Tcanvasscroll::eventFilter(QObject* watched, QEvent* event) {
    // A new canvas (a new tree, a zoom) asks for other room.
    if (watched == widget() && event->type() == QEvent::Resize) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void Tcanvasscroll::keepinview(QPointF share) {
    share_ = share;
    scrolled_ = false;
    centre();
}

void Tcanvasscroll::centre() {
    const QSize view = viewport()->size(), canvas = widget()->size();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(share_.x() * canvas.width() - view.width() / 2.0)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(share_.y() * canvas.height() - view.height() / 2.0)));
}

void endplotonview(grpaintbox* box) {
    drawonview* watch = nullptr;
    for (QObject* child : box->children())
        if (auto* w = dynamic_cast<drawonview*>(child)) watch = w;
    if (box->isVisible()) {
        if (watch) watch->pending = false;
        box->endplot();
        return;
    }
    if (!watch) watch = new drawonview(box);
    watch->pending = true;
}

}  // namespace stelk

