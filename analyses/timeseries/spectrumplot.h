// The opening of the power spectrum plots.
#pragma once

#include "graph/grpaintbox.h"

namespace stelk {

struct grcontext;

// Starts the plot on box (replot draws it again): a fresh graph gets axes
// captioned "Frequency" and "Power"; the graph comes back scaled.
grcontext& beginspectrumplot(grpaintbox* box, Tprocedure replot);

}  // namespace stelk
