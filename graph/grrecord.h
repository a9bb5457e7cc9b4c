// The render's record of a figure: what every text and every data mark of
// the last render is, and where it stands in bitmap pixels, so that a
// figure can be checked against the rules of a finished figure (texts clear
// of each other and of the marks, nothing cut or dropped, legends that tell
// their series apart) on screen and in its exported files, which the same
// pass writes.
//
// Texts are always recorded (the texts' own layout needs them,
// grtextfit.h); marks only while grcontext::recordmarks is set, since a
// graph of a million points would otherwise pay a record per point on
// every resize.
//
// Who drew what: the render pass opens a grrecordscope around each drawer
// and each piece it draws around the plot area (axes, keys, legend,
// title); the scope gives what was recorded during its life its role and
// the object that drew it. The legend opens a grlegendentryscope per entry,
// so that an entry's text and its swatch carry the entry's number.
//
// Which mark a text labels (its owner) is decided here, after the pass,
// from where the text object is tied: a label names the point it is tied
// to, and a value names the shape it stands in. For a text object
// (Txt, TxtRight, TxtCenter, TxtRot) with its anchor at pixel P (for a
// label sought from beside its mark, grtexts.h addtxtlabelof, its mark):
//   1. the point symbol or bubble whose centre lies within 1.5 pixels of P
//      (the nearest), else
//   2. the smallest area mark (sector, rectangle, tile, polygon, bubble,
//      ellipse) that holds P, else
//   3. the stroke (line, polyline, arc, arrow) with an end within 1.5
//      pixels of P (the nearest): a tree's tip label or a pie's name at
//      the end of its leader.
// Guide objects own nothing. The rule lives in the engine rather than in
// a field the windows fill: every window already ties its labels to their
// point (score plots, networks, trees) or puts its values inside their
// shape (pies, mosaic and matrix values, bars), so every graph gets its
// owners without a change to the windows, and the label layout can read
// the same rule. Edge labels, axis texts, keys, the legend and the title
// own nothing.
#pragma once

#include <QPolygonF>
#include <QRectF>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// Gives the texts and marks recorded while it lives a role and the object
// (from 0; -1 for none) that drew them, unless a scope opened inside it
// gave them theirs: a note that says what a graph leaves out is drawn as
//   const grrecordscope note(g, grtextrole::Note);  ... draw the text ...
// wherever the render draws it.
class grrecordscope {
public:
    grrecordscope(grcontext& g, grtextrole role, int source = -1);
    ~grrecordscope();
    grrecordscope(const grrecordscope&) = delete;
    grrecordscope& operator=(const grrecordscope&) = delete;

private:
    grcontext& g_;
    std::size_t texts_, marks_;
    grtextrole role_;
    int source_;
};

// Gives the texts and swatches recorded while it lives the legend entry
// (from 1) they belong to.
class grlegendentryscope {
public:
    grlegendentryscope(grcontext& g, int entry);
    ~grlegendentryscope();
    grlegendentryscope(const grlegendentryscope&) = delete;
    grlegendentryscope& operator=(const grlegendentryscope&) = delete;

private:
    grcontext& g_;
    std::size_t texts_, marks_;
    int entry_;
};

// Marks the objects other than texts appended to g since the list held
// `from` objects as guides (a grid or axes drawn as the graph's objects,
// grobject::guide).
void markguides(grcontext& g, std::size_t from);

// Marks are recorded during a render that records them.
inline bool recordingmarks(const grcontext& g) { return g.recordmarks && !g.textarea.isEmpty(); }

// Records a mark drawn with this outline in pixels: closed, an area;
// open, a stroke `stroke` pixels wide. cuts: how many of its ends or sides
// the drawer itself cut at the world range. part: the tile of a matrix.
void recordmark(grcontext& g, grmarkkind kind, const QPolygonF& shape, bool closed, double stroke,
                const grmarklook& look, int cuts = 0, int part = -1);

// Records a line the render draws for the reader's eye, not for the data:
// an axis with its ticks, the frame, a grid line, a leader line (kind
// Leader). It is a guide (grmarkbox::guide): texts may stand beside it but
// no line may run through a text (the figure check's rule 11).
void recordguide(grcontext& g, grmarkkind kind, const QPolygonF& shape, bool closed, double stroke, TColor colour);

// Outlines in pixels: an ellipse of radii rx, ry turned by `turn` radians
// (counterclockwise on screen), and an elliptic arc from angle `from`
// sweeping `sweep` degrees (counterclockwise on screen for a positive
// sweep, as the canvas's arcs), each a polygon of short chords.
QPolygonF ellipseoutline(QPointF centre, double rx, double ry, double turn = 0);
QPolygonF arcoutline(QPointF centre, double rx, double ry, double from, double sweep);
// The area a polygon encloses, its last vertex joined to its first (the
// shoelace formula, so an open line encloses none).
double polygonarea(const QPolygonF& p);

// The marks of a record filed by the cells of a square grid that their box
// (widened by `margin` pixels) touches, so that a question about a place
// looks only at the marks near it; a mark spanning many cells is kept
// aside and looked at for every place. Guides and marks without a finite
// box are left out when `guides` is false.
class grmarkindex {
public:
    explicit grmarkindex(const std::vector<grmarkbox>& marks, double margin = 2, bool guides = false);
    // The indices (ascending) of the marks whose widened box may meet `box`.
    std::vector<std::size_t> near(const QRectF& box) const;

private:
    static constexpr double cell = 16;
    static long long key(double v);
    static long long pack(long long x, long long y) { return x * 4000000007LL + y; }
    std::unordered_map<long long, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> wide_;
};

// Decides the owner of every text of g's last render (the rule above);
// the render pass calls it at its end when it records marks.
void resolveowners(grcontext& g);

}  // namespace stelk
