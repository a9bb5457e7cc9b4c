// The render pass: drawgraph draws a whole graph anew on its bitmap and, in
// the same pass, writes it as SVG or PDF while the context's svg or pdf flag
// is set (grfiles.h).
//
// The drawers of the object kinds (grdrawers.h) and the pieces drawn around
// the plot area (label repulsion, colour scale, axes, legend) plug in here.
#pragma once

#include <QFont>
#include <functional>
#include <vector>

#include "graph/grcontext.h"
#include "graph/grtextfit.h"

class QPainter;

namespace stelk {

// Draws one piece of the whole graph (axes, legend, ...).
using grpassdrawer = std::function<void(grcontext& g, QPainter& canvas)>;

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



// Runs a render of a large graph on a thread of Qt's global pool, whose
// threads the raster engine fills on themselves instead of handing the
// fills to the pool. The pool holds one thread more while the render runs:
// the interface's own painting (a progress window, a repaint) hands its
// fills to that pool and waits for them, and on a machine of one core the
// render would hold the pool's only thread until its end. With `queue` the
// render waits for a thread where none is free; without, it is not run and
// the answer is false.
bool renderonglobalpool(std::function<void()> render, bool queue);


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


}  // namespace stelk
