// What label placements keep: the places of a graph's labels kept for
// the layouts they were found in, so that a render in the same layout
// takes them rather than placing a crowd of labels again, and what the
// last placement told the graph of its labels (left out, led to their
// marks, led far).
#pragma once

#include <cstddef>
#include <vector>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// While an object of this class lives, the placements of g's labels are
// kept by the layout they were made in (the canvas, its resolution, the
// type size, the plot area and its ranges), and a render of g in the same
// layout takes its labels' places from there rather than placing them
// again. A render that tries smaller texts draws the size asked for again
// where they did not help, and a search for the graph's least size draws
// each size it settles on twice: each such placement of a crowd of labels
// costs as much as the rest of the render many times over. Only for the
// time g's objects and settings stay as they are (one render pass, one
// search over sizes); sessions for the same graph nest, the outermost
// keeps the placements.
class labelplacements {
public:
    // fromlastpass: the session begins with what the last pass of g kept,
    // where g's objects are still those it placed (a search over sizes
    // that follows the window's render at once).
    explicit labelplacements(const grcontext& g, bool fromlastpass = false);
    ~labelplacements();
    labelplacements(const labelplacements&) = delete;
    labelplacements& operator=(const labelplacements&) = delete;

private:
    const grcontext* g_;
    bool owner_;
};

// What the last pass of `from` kept (labelplacements) is kept for `to` as
// well, as if `to` had drawn that pass: a copy of a graph drawn apart
// (copytodraw) begins with its graph's places, and the graph takes back
// the places its copy found. Nothing where `from` kept none.
void carryplacements(const grcontext& from, const grcontext& to);
// Forgets what the passes of a graph that is freed kept.
void forgetplacements(const grcontext* g);

// Gives g's labels the places that its open session (labelplacements)
// kept for the layout of the canvas, with what the placement told the
// graph; true where it did. Where g has a session open, `layout` gets the
// layout for keepplaces, else it is left empty.
bool takekeptplaces(grcontext& g, const QPainter& canvas, std::vector<double>& layout);
// Keeps the places of g's visible texts and what the last placement told
// the graph in g's open session, for the layout takekeptplaces gave.
void keepplaces(const grcontext& g, std::vector<double> layout);

// The last render of g placed up to `repelannealedlabels` labels.
bool fewlabels(const grcontext& g);
// The Txt object at `index` was left out by the last placement.
bool labelleftout(const grcontext& g, int index);
// How many points' labels (not names, addtxtname) the last placement left
// out.
std::size_t pointlabelsleftout(const grcontext& g);
// The last placement left out (or led further than a quarter of the plot)
// labels of a graph of up to `repelannealedlabels`, or a name (addtxtname)
// of a graph of any number: a larger graph would give them room.
bool labelsneedroom(const grcontext& g);
// The last placement left out a name (addtxtname) or led one further than
// a quarter of the plot: names identify what they stand for, and are
// given room at any size of the window.
bool namesneedroom(const grcontext& g);
// Whether the last placement put the Txt object at `index` away from its
// mark, so that it is joined to it by a leader line, and the gap in pixels
// the line keeps from the anchor (the reach of the mark there).
bool labelleader(const grcontext& g, int index, double& gap);

}  // namespace stelk
