#include "analyses/univariate/flippedplot.h"

#include <utility>

#include "graph/grpaintbox.h"
#include "graph/grscale.h"

namespace stelk {

grcontext& beginflippedplot(grpaintbox* box, Tprocedure replot, bool flip) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) g.axes = true;
    setscale(g);
    g.flipaxes = flip;
    return g;
}

}  // namespace stelk
