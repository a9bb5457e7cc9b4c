// Where a graph's names need more room than its place gives.
//
// A graph shrinks its texts down to 7 points, turns or wraps its names and
// lets its legend take more of the box before it would leave a name out.
// Below what its names need even then, the paint box keeps that least
// size and its place scrolls, sideways or up and down, rather than drawing
// a swatch without its name. At any larger place the box fills it, as it
// did before.
#pragma once

#include <QMargins>
#include <QRectF>
#include <QScrollArea>
#include <QSize>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

namespace stelk {

class grpaintbox;
struct grcontext;

// The least size a graph needs for its names at 7 points of the program's
// own type (platform/graphtype.h): `stacked` stand one above the other (a
// matrix's rows), a line apart, each as wide as its text; `sidebyside`
// stand turned side by side (the categories along the foot), a line apart,
// each as tall as its text; the `legend` stands above the plot, its
// entries in columns of at most eight, each a swatch and its whole name. `plot`: what the graph needs besides (its least plot area,
// axes, ticks, titles, a colour key). Neither side exceeds largestnamebox
// (pixels), as large as a graph's box can be set.
inline constexpr int largestnamebox = 8000;
QSize leastsizefornames(const QStringList& stacked, const QStringList& sidebyside, const QStringList& legend,
                        QSize plot);

// The least plot (pixels) for headings over columns (a mosaic's,
// grtexts.h addheading) at 7 points: wide enough that each column holds a
// line of that type turned, with the gap to the next heading, and as tall
// as the longest heading turned, so that none needs shortening; the tiles
// need their height besides. `shares`: each column's width as a share of the
// plot's. No more than largestnamebox either way.
QSize leastplotforheadings(const QStringList& names, const std::vector<double>& shares);

// The same for a graph whose names stand along its axes: the category
// names of g's horizontal axis (turned side by side at the foot, stacked
// beside the vertical axis when the axes are flipped), those of its
// vertical axis (stacked) and its legend's entries, around a plot of
// `plot`: along each axis a line of the least type for each name (the
// render shrinks their type before it leaves one out), up to
// largestcategoryaxis, or what g's last render found they need there
// (categoryroom) where that is more; across it their length at the
// graph's own type size, within the share of the box the layout gives
// names.
QSize leastsizeforcategories(const grcontext& g, QSize plot);
// Once the picture of the plot just ended is drawn, the box keeps the
// least size leastsizeforcategories gives for it, which takes in what its
// render found from where the names stood (categoryroom,
// graph/grcategories.h): every category name keeps its gap at the least
// type, the plot growing along its axis up to largestcategoryaxis, and the
// place scrolls. Call after endplot.
void keepcategoryroom(grpaintbox* box, QSize plot = QSize(160, 100));
// A plot of the box without category names (a window that draws another
// view in the same box): its later pictures no longer set the box's least
// size, which the window keeps as that view asks.
void leavecategoryroom(grpaintbox* box);

// The paint box keeps at least `least` (an empty direction: no least
// size there); where its place is smaller, the place scrolls. The first
// call puts the box in a scroll area at its place in its page's layout;
// a box that needs no least size (an empty `least`) is left as it is.
// The place asks for the box's least size (within a usual screen the
// window opens that large), so that a window shows its whole graph where
// the screen has room and scrolls only when made smaller.
void keepleastsize(grpaintbox* box, QSize least);

// A paint box whose size follows a rule of its own rather than its page's
// layout (a round figure kept about square, a triangle's box): the box
// leaves the layout for a place of its own, which takes the box's share of
// the page. The place asks for the box's start size, so that the window's
// own size makes room for the graph, and never holds the window's least
// size up. On every resize of the place the box takes the size `rule`
// gives for the place's size, never larger than the place (a figure cut at
// its rim hides its outer ring and names): at the top of the place,
// centred across it. Returns the place.
using boxsizerule = std::function<QSize(QSize place)>;
QWidget* placebyrule(grpaintbox* box, boxsizerule rule);
// A round figure drawn straight in its box (not sized by a rule) that
// comes to scroll opens at its middle too, as one placed by a rule does.
void scrollfrommiddle(grpaintbox* box);
// A figure placed by a rule whose middle tells nothing alone (a ring of
// nodes, whose middle shows only the edges between them, its names all
// round it) opens at the top left of its place where that comes to
// scroll, where a reader begins. Call before its place first scrolls.
void scrollfromtopleft(grpaintbox* box);
// Applies the box's rule now (after what the rule depends on changed).
void fitruledbox(grpaintbox* box);
// The rule of a figure drawn on equal scales: the largest square the
// place holds.
QSize squareinplace(QSize place);

// A graph of a few dozen point labels (or of any number with a name among
// them, a biplot's variable: labelsneedroom, grplacekept.h) that leaves some
// out, or leads some far, at its place
// (a box in a page's layout, or in a place of its own that sizes it by a
// rule, as round figures' boxes are),
// even in its least type and with its labels led out, keeps the least size
// at which every label finds its own place, found to a tenth of its place
// and up to twice it (up to four times for a graph of up to 40 points'
// labels, all of which are shown, or for names), and the place scrolls.
// Where its place
// gives every label room (again), the box fills its place as before.
// With belowownsize, a window made smaller than its own size keeps every
// label too (a figure whose labels are what it shows: a network's node
// names); without, points' labels may be thinned there with a note, but
// never a name. Where even that room leaves points' labels out, the
// box keeps the least size that gives its names room. A graph that
// draws the same picture again in the same room keeps what was found
// without rendering again. Call after the box rendered its graph (endplot);
// a picture still being drawn is looked at once it is finished.
// The search draws the graph at several sizes: a graph of many objects (a
// scores plot of thousands of labelled rows) or of some thirty labels or
// more is searched on a copy on a worker while the window answers, and the box keeps the size found once
// the search ends, where it still shows the figure searched in the same
// room; a new plot or size searches anew, and the older search is given up.
// Asked while an export draws the graph, it searches once the export ends.
void keeproomforlabels(grpaintbox* box, bool belowownsize = false);
// A search of keeproomforlabels for box runs on a worker.
bool searchesroom(const grpaintbox* box);
// While an object of this class lives, searches run on a worker from this
// many graph objects on (by default from a scores plot of some hundreds of
// labelled rows), so that a test can search one figure both ways.
class searchapartscope {
public:
    explicit searchapartscope(std::size_t objects);
    ~searchapartscope();
    searchapartscope(const searchapartscope&) = delete;
    searchapartscope& operator=(const searchapartscope&) = delete;

private:
    std::size_t saved_;
};

// The scroll box of a graph drawn on a canvas of a size of its own (a
// tree along its leaves, a relay plot along its columns). It asks for the
// whole canvas, so that the window opens showing all of it where the screen
// has room, and for little at the least, so that the window can be made
// small. Where the canvas is larger than its view, the view can keep a
// point of it (a tree's root) in its middle, also as the window or the
// canvas changes its size, until the user scrolls: a view of a tree's
// first few leaves without its root tells nothing of the tree's shape.
class Tcanvasscroll final : public QScrollArea {
public:
    explicit Tcanvasscroll(QWidget* canvas);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, 60}; }
    // Brings the point at this share of the canvas's width and height
    // (0 to 1) to the middle of the view, and keeps it there.
    void keepinview(QPointF share);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();
    QPointF share_;
    bool scrolled_ = true;
};

// A ring of nodes on the unit circle with their names outside it, each a
// tenth of the radius beyond its node: sets the range of g (its scale fitted
// to the box) so that the circle is drawn round and as large as leaves the
// longest name (`longest` pixels) room between its node and the box's side
// and half a line above the top and below the bottom node, but never smaller
// than 60 % of the box's shorter side nor larger than the box allows. A box
// with no room yet gets the unit circle with a fifth around it.
// `nodes`, where given, is the box the nodes take on the unit circle (a
// few nodes leave much of the circle empty): the range is fitted to it and
// centred on it instead of on the whole circle, so the figure fills its box.
// `node`: the radius of the smallest node in radii of the circle, which the
// least ring's 60 % of the box takes in (the nodes at the ring's ends may be
// the smallest). With `fill` the ring is as large
// as the box allows, whatever room its names have. `overhang`, where given,
// is how far (pixels) the names and nodes stood beyond the box of the
// nodes' centres on each side as a picture drew them: it replaces the
// room guessed from the longest name, and the figure is centred with them
// (a few nodes' names stand on one side of the ring more than another).
void setringrange(grcontext& g, double longest, const QRectF& nodes = QRectF(-1, -1, 2, 2), double node = 0,
                  bool fill = false, const QMarginsF* overhang = nullptr);
// The same, and fitted again before every render at the size it is drawn
// at (a window made smaller or larger, the sizes a search for the least
// size tries, an export): a ring fitted once keeps the share of the box
// it had at the first size, which leaves its names too little room in a
// smaller box and a larger box half empty.
void keepringfitted(grcontext& g, double longest, const QRectF& nodes = QRectF(-1, -1, 2, 2), double node = 0,
                    bool fill = false, const QMarginsF* overhang = nullptr);

// Ends the plot begun on box: drawn now where the box is on view, else once
// it comes into view (its page chosen, its window shown), at the size it
// has then. A graph of hundreds of thousands of objects on a page nobody
// has opened would hold the window for a picture that nobody sees; a new
// plot before then replaces the pending one.
void endplotonview(grpaintbox* box);

}  // namespace stelk
