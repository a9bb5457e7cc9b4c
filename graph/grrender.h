// The render pass: drawgraph draws a whole graph anew on its bitmap and, in
// the same pass, writes it as SVG or PDF while the context's svg or pdf flag
// is set (grfiles.h).
//
// The drawers of the object kinds and the pieces drawn around the plot area
// (label repulsion, colour scale, axes, legend) plug in here: a drawer paints
// one object on the canvas and, in the same call, writes its SVG element to
// g.svgfile (when g.svg) and its PDF operators through pdfcontent (when
// g.pdf). The built-in table lives in grdrawers.cpp, one row per kind; a kind
// without a drawer is not drawn. Tests and late-loaded code may replace a
// row with setdrawer.
#pragma once

#include <QFont>
#include <atomic>
#include <functional>
#include <memory>

#include "graph/grcontext.h"
#include "graph/grtextfit.h"

class QPainter;

namespace stelk {

// Draws object `index` (from 0) of g.grobjects.
using grdrawer = std::function<void(grcontext& g, int index, QPainter& canvas)>;
// Draws one piece of the whole graph (axes, legend, ...).
using grpassdrawer = std::function<void(grcontext& g, QPainter& canvas)>;

const grdrawer& drawerfor(otype kind);
// Replaces the drawer of a kind and returns the previous one.
grdrawer setdrawer(otype kind, grdrawer drawer);

// The pieces the render pass calls around the objects, in its order.
struct grpasshooks {
    grpassdrawer repellabels;  // before the layers, unless fixedlabels
    grpassdrawer colorscale;   // when colorscale is set
    grpassdrawer axes;         // when axes is set
    grpassdrawer legend;       // when legend is set
};
grpasshooks& renderhooks();

// The canvas font of every graph text: `font` at `fontsize` pixels-per-em
// on a 96 dpi raster.
QFont grfont(const grcontext& g);


// While an object of this class lives, the renders of g on the thread that
// made it (an export to a file) tell how far they are (platform/
// workprogress.h) and end at Stop with ComputationStopped, also while a
// pool thread draws them; the renders of other graphs meanwhile (windows
// painting while the progress window lets the events run) are not watched.
class grrenderwatch {
public:
    explicit grrenderwatch(const grcontext& g);
    ~grrenderwatch();
    grrenderwatch(const grrenderwatch&) = delete;
    grrenderwatch& operator=(const grrenderwatch&) = delete;
    struct state;

private:
    std::unique_ptr<state> state_;
};

// While an object of this class lives on a thread, the renders on that
// thread end with ComputationStopped at their next step once `stop` is
// set: a paint box gives up a picture that a newer plot or size replaces.
// A render stopped so leaves the graph's text size as it found it.
class grrenderstop {
public:
    explicit grrenderstop(const std::atomic<bool>& stop);
    ~grrenderstop();
    grrenderstop(const grrenderstop&) = delete;
    grrenderstop& operator=(const grrenderstop&) = delete;

private:
    const std::atomic<bool>* saved_;
};

// While an object of this class lives, a render of g only finds whether
// its texts fit: at the type size asked for, else at the least size, each
// drawn once without a line for a note. A search for the graph's least
// size asks that of each size it tries; trying each type size with and
// without the note line, as a render to be shown does, would place a crowd
// of labels up to four times per size. The picture is not for showing,
// and the type size of g is left as it was.
class grfitrenders {
public:
    explicit grfitrenders(const grcontext& g);
    ~grfitrenders();
    grfitrenders(const grfitrenders&) = delete;
    grfitrenders& operator=(const grfitrenders&) = delete;

private:
    const grcontext* g_;
};

// Ends the render of g in progress with ComputationStopped where it was
// given up (grrenderstop) or its export stopped: the long steps of a
// render (placing labels) look between their rounds.
void renderstopcheck(const grcontext& g);

// An export renders g now (grrenderwatch): the events it lets run leave g
// and its bitmap to it.
bool exportrenders(const grcontext& g);

// Runs a render of a large graph on a thread of Qt's global pool, whose
// threads the raster engine fills on themselves instead of handing the
// fills to the pool. The pool holds one thread more while the render runs:
// the interface's own painting (a progress window, a repaint) hands its
// fills to that pool and waits for them, and on a machine of one core the
// render would hold the pool's only thread until its end. With `queue` the
// render waits for a thread where none is free; without, it is not run and
// the answer is false.
bool renderonglobalpool(std::function<void()> render, bool queue);

// A drawer or a writer of many parts (a polyline of many vertices, a large
// PDF stream) tells the render how far it is through its step: `done` of
// `of`. The render reports its progress by the parts of all its objects
// (every vertex, point and segment) while an export watches it
// (grrenderwatch), and a render given up or stopped ends here with
// ComputationStopped. Cheap enough to call every few thousand parts.
void renderpart(const grcontext& g, double done, double of);

// Renders the whole graph on g.bitmap (and the SVG or PDF target). Answers
// false when nothing could be drawn (no bitmap, margins wider than the
// bitmap, an empty, reversed or non-finite range): the bitmap is then white,
// the targets hold no text and the thumbnail stays as it was. Where names
// that identify something (namesleftout, grtextfit.h) find no room at the
// size asked for, the graph is drawn again with smaller texts, at the
// largest of a few steps down to leastfontsize that gives every name its
// place (where none does, at the size asked for), and g.fontsize then
// holds the size drawn; the
// size asked for is kept (a size found different from the one drawn was
// set since, by a window or the preferences window, and is asked for now).
bool drawgraph(grcontext& g);
// The size g's texts are asked for: the size drawn last, unless that was
// a smaller one the render chose and nobody set another since.
float askedfontsize(const grcontext& g);
// Forgets the size asked for of a graph that is freed.
void forgetfontsize(const grcontext* g);
// The grey grid; called by drawgraph after layer 0.
void drawgrid(grcontext& g, QPainter& canvas);

// The world values at which drawgrid draws its lines in each direction.
std::vector<double> gridvaluesx(const grcontext& g);
std::vector<double> gridvaluesy(const grcontext& g);

}  // namespace stelk
