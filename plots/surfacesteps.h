// The intake and the first showing that the surface windows (a grid of
// heights, a parametric surface) share.
#pragma once

#include "app/selection.h"

namespace stelk {

class TsurfaceviewForm;

// The selection as a block of at least 2 rows and 2 columns; null after
// getarray's message or after refusing a smaller block (released).
TmyarrayP takesurfaceblock();
// Colours, styles, lights and frames the mesh just made, and shows the
// window.
void showsurface(TsurfaceviewForm& form);

}  // namespace stelk
