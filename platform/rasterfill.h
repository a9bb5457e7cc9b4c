// What an unsmoothed fill colours on a raster canvas whose pixels are the
// units: the pixels whose centres the shape holds. The 3D viewport leaves
// out the faces of a dense mesh that colour none (viewport3d.cpp).
#pragma once

#include <QRectF>

namespace stelk {

// Whether an unsmoothed fill of a shape within `box` can colour a pixel: a
// box that holds no pixel centre colours none.
bool boxholdspixelcentre(const QRectF& box);

}  // namespace stelk
