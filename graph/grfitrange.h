// A graph whose range is fitted to the size it is drawn at, before every
// render: a figure that takes its share of whatever box it is drawn in (a
// ring of named nodes, whose names need as many pixels in a small box as
// in a large one) rather than the share it had at the size its window
// first drew it. Renders at another size than the box's (a search for
// the least size a graph's labels need, an export) fit it too.
#pragma once

#include <functional>

namespace stelk {

struct grcontext;

// `fit` sets g's range for g's bitmap before each render of g, and of the
// copies a worker draws of it (copytodraw); it reads and sets the graph
// alone, for a worker's render calls it. An empty `fit`: the range the
// window sets holds at every size.
void keeprangefitted(const grcontext& g, std::function<void(grcontext&)> fit);
// Forgets the fit of g (released).
void forgetrangefit(const grcontext* g);

}  // namespace stelk
