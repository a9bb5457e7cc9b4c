// What the surface plot and the parametric surface plot share: one
// two-sided triangle mesh coloured by height through a 1 x 360 colour
// strip, its three styles ("Colored": the strip alone, "Lighted": lit grey,
// "Colored+lighted": the strip lit), a camera at a fixed distance aimed at
// the mesh, and the light elevation.
#pragma once

#include <QImage>
#include <functional>
#include <vector>

#include "forms/view3dFrame.h"
#include "app/selection.h"
#include "platform/viewport3d.h"

namespace stelk {

// The nodes of a grid of rows x cols points (node (i, j) at index
// (i - 1) * cols + j - 1): scene position, texture coordinate, and whether
// the node is known.
struct Tgridnodes {
    int rows = 0, cols = 0;
    std::vector<Tvec3> position;
    std::vector<double> texcoord;
    std::vector<bool> known;
};

// The mesh of the grid's cells: every cell (i, j) whose four corners are
// known gets four vertices of its own, node (i, j), (i+1, j), (i+1, j+1),
// (i, j+1), and the triangles (2nd, 3rd, 4th) and (4th, 1st, 2nd).
Tmesh3dP cellmesh(const Tgridnodes& nodes);

// The colour strip: pixel row i (0..359) is colour(i / 360).
QImage colourstrip(const std::function<Tcolor3d(double)>& colour);

class TsurfaceviewForm : public T3dviewForm {
    Q_OBJECT
public:
    // distance: of the camera from the mesh.
    TsurfaceviewForm(QWidget* owner, const QString& caption, const T3dpanelsetup& setup, double distance);

    TmyarrayP arr;
    Tobject3d* Dummy1 = nullptr;
    Tobject3d* Mesh1 = nullptr;
    Tmaterial3dP TextureMaterialSource1, LightMaterialSource1, LightMaterialSource2;

    // The texture from the window's colour map, given to the two textured
    // materials.
    void generatetexture();
    // The material of the chosen style on the mesh.
    void setstyle();
    void setcamera();
    void setlight();
    // Colour of a position 0..1 of the strip.
    virtual Tcolor3d color_map(double val) const = 0;

protected:
    // Empties the scene and adds the group and the mesh object.
    void makescene();

private:
    double distance_;
};

}  // namespace stelk
