// The opening that the one-way ANOVA residual plot and the multiple
// proportions plot share: a plot with axes whose "Flip axes" box exchanges
// them.
#pragma once

#include "graph/grcontext.h"

namespace stelk {

class grpaintbox;

// Begins box's plot with replot as its callback (axes on when the graph is
// new), sets its scale and exchanges the axes when flip is set. The caller
// adds its objects and ends the plot.
grcontext& beginflippedplot(grpaintbox* box, Tprocedure replot, bool flip);

}  // namespace stelk
