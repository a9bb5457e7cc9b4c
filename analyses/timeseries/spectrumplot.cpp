/*
 * Opens a power spectrum plot, setting axes and captions on a fresh graph alone, so a redraw
 * leaves them as they are.
 */
#include "analyses/timeseries/spectrumplot.h"

#include "graph/grcontext.h"
#include "graph/grscale.h"

namespace stelk {

grcontext& beginspectrumplot(grpaintbox* box, Tprocedure replot) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Frequency";
        g.ylabeltext = "Power";
    }
    setscale(g);
    return g;
}

}  // namespace stelk
