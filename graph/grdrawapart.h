// A graph drawn apart from its window: a copy that a worker may render at
// other sizes while the window goes on showing, re-plotting or resizing the
// graph itself (the search for the least size at which a graph's labels
// find room, forms/graphplace.h).
#pragma once

#include "graph/grcontext.h"

namespace stelk {

// A copy of g that draws what g would: every setting and object, what g's
// last render laid out, placed and drew its texts at, the size its texts
// are asked for (askedfontsize) and the places its last pass gave its labels
// (carryplacements, grplacekept.h). It draws on `bitmap`, and has no paint box,
// preferences window, re-plot or export of its own. Released with
// freegraph.
grcontextP copytodraw(const grcontext& g, QImage* bitmap);

}  // namespace stelk
