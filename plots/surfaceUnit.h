// The surface plot window: the selected block as a height field, rows
// along one horizontal axis and columns along the other, as a coloured,
// optionally lit mesh in front of three translucent grid walls.
#pragma once

#include "plots/surfaceView.h"

namespace stelk {

class TsurfaceForm : public TsurfaceviewForm {
    Q_OBJECT
public:
    explicit TsurfaceForm(QWidget* owner);

    int colorscheme = 0;
    double exag = 1;
    Tobject3d* Grid3D1 = nullptr;  // back wall
    Tobject3d* Grid3D2 = nullptr;  // side wall
    Tobject3d* Grid3D3 = nullptr;  // floor

    void execute();
    // Makes the scene anew around the mesh of the block in arr.
    void GenerateMesh(Tmesh3dP mesh);
    Tcolor3d color_map(double val) const override;
    // The vertical exaggeration: scales the mesh and the walls, no rebuild.
    void setexaggeration();
};

}  // namespace stelk
