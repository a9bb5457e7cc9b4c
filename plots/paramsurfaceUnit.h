// The parametric surface window: each sheet row one row of a grid of 3D
// points, each consecutive triplet of columns (x, y, z) one node, drawn as
// a coloured, optionally lit mesh, so that closed or overhanging shapes
// show.
#pragma once

#include "plots/surfaceView.h"

namespace stelk {

class TparamsurfaceForm : public TsurfaceviewForm {
    Q_OBJECT
public:
    explicit TparamsurfaceForm(QWidget* owner);

    int colorscheme = 0;  // always "Cold-hot"

    void execute();
    void generateMesh();
    Tcolor3d color_map(double val) const override;
};

}  // namespace stelk
