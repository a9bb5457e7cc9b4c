// Graphs of millions of objects (an arc for every linked pair of thousands
// of nodes) are built off the interface thread: a window's background work
// appends them to a list of its own with the usual builders (a scratch
// grcontext), hearing Stop as it goes, and the finished list is handed to
// the graph in one step that moves no object. The list the graph held
// before is released on the pool: destroying millions of objects would hold
// the interface as long as making them.
#pragma once

#include "graph/grcontext.h"

namespace stelk {

class grpaintbox;

// Start of a plot whose objects were made elsewhere: as grpaintbox::beginplot
// (the picture under way given up, the graph cleared or made with `replot`),
// with `made` as the graph's objects. The window then sets its flags and
// range and ends with endplot, as after any beginplot.
grcontext& beginplotwith(grpaintbox& box, Tprocedure replot, grobjectlist&& made, bool* fresh = nullptr);

// Puts the objects a plot has made so far (a curve, a band) in front of
// `made` (hundreds of thousands of data marks made on the pool) and makes
// that list the graph's: the marks are not moved, which would take longer
// than making them. `made` is left empty.
void takeobjects(grcontext& g, grobjectlist& made);

// Destroys the objects on the background pool (at once when they are few).
void releaseonpool(grobjectlist&& objects);

}  // namespace stelk
