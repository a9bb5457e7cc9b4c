// The symbols and row labels of a score plot, made beforehand. A plot of
// hundreds of thousands of rows spends most of its time making these two
// layers; a window makes them off the interface thread (in its computation
// in the background, or through TordinationForm::premakescoremarks) and the
// score plot takes them in one step when it shows the same positions.
#pragma once

#include <memory>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

namespace stelk {

struct Tscoremarks {
    TarrayD x, y;         // the positions they were made at, 1..M
    bool labels = false;  // the row labels shown
    grobjectlist objects;
};

}  // namespace stelk
