// The 3D landmark view that the 3D landmark windows (principal components,
// regression, common allometric component) show on their "Deformations"
// tab: a reference configuration of k landmarks, the target configuration
// the window's displacement field gives for a score, one arrow per landmark
// from its reference to its target position, the document's landmark links
// between target positions, and an axis triad; seen through the program's
// one 3D viewport, turned by azimuth, elevation and zoom and lit from a
// chosen elevation.
//
// The scene is built once after each computation (plotpoints) and then only
// moved in place (setsticksize) when the score, component, eigenvalue scale
// or display switches change; camera and light touch no object. Objects are
// found by their tags:
//   a (1..k)                      sphere of landmark a, at its target
//   -a                            shaft (cylinder) and head (cone) of its arrow
//   100000 + 10000 a + b          link from landmark a to landmark b
//   0                             the three axes
// A build first removes every object and material of the previous one.
//
// Data (x, y, z) go to scene X = (x - cx)/R, Y = (cz - z)/R, Z = (y - cy)/R,
// with (cx, cy, cz) the centre of the reference's bounding box and R its
// largest half-extent widened by 10 % (1 when the landmarks coincide): the
// data's z axis points up on the screen and its y axis into the depth. The
// box, centre and scale come from the reference only, so a large score moves
// the target beyond the axis triad without rescaling the scene.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "numlib/arrays.h"
#include "platform/viewport3d.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace stelk {

class T3dpanel;

inline int landmarklinktag(int a, int b) { return 100000 + 10000 * a + b; }

// The scene without any control: what a build puts into the viewport and how
// an update moves it.
class Tlandmark3dscene {
public:
    // Removes every object of the viewport and builds the scene of the k
    // landmarks whose reference and target coordinates are x1, y1, z1, x2,
    // ... (from slot 1). links: the landmark lines and polygons; an entry of
    // two numbers is one link, of more a closed outline, a number above k
    // counts as k, and an entry with fewer than two numbers or a number below
    // 1 draws nothing. bluespheres: the spheres take the arrows' material (the
    // regression's view). Arrows and links of zero length are hidden.
    void build(TViewport3D& view, const TarrayD& reference, const TarrayD& target, int k,
               const std::vector<std::vector<int>>& links, bool showlinks, bool showvectors, bool bluespheres);
    // Moves every sphere, arrow and link of the viewport to the targets, and
    // shows links and arrows as asked; the axes stay. Adds nothing.
    void update(TViewport3D& view, const TarrayD& target, bool showlinks, bool showvectors) const;
    // Gives every sphere of the viewport the size 0.05 on all three axes.
    static void setspheresize(TViewport3D& view);

    // The scene position of a data point.
    Tvec3 scenepoint(double x, double y, double z) const;
    // The turns about scene X and Y (degrees, as the viewport applies them,
    // X first) that lay a stick's length along the data difference D:
    // -arccos(Dz / |D|) about X and 90 - atan2(Dy, Dx) about Y. A cone so
    // turned has its apex towards the difference's end.
    static Tvec3 stickangles(double dx, double dy, double dz);

    int k = 0;
    TarrayD vecx, vecy, vecz;  // the reference, 1..k
    double cx = 0, cy = 0, cz = 0;
    double minx2 = 0, maxx2 = 0, miny2 = 0, maxy2 = 0, minz2 = 0, maxz2 = 0;
    double boundsphere_radius = 1;
    double def_size = 0.04;
    // The materials of the last build: spheres, arrows, links and axes (the
    // regression's view shares the arrows' between spheres and arrows).
    std::vector<Tmaterial3dP> materials;

private:
    // Lays a cylinder or cone between two data points (its height L / R for
    // a cylinder), hidden when they coincide or when shown is false.
    void placestick(Tobject3d& o, double x1, double y1, double z1, double x2, double y2, double z2, bool shown,
                    bool cone) const;
};

// What the view shows of a host window.
struct Tlandmark3dsetup {
    bool components = true;       // "Component" list and "Eigenvalue scale"
    bool bluespheres = false;     // spheres in the arrows' material
    QString scorecaption = "Score";
    const char* scorelabelname = "scoreLabel";
    int scoredecimals = 2;
};

class Tlandmark3dView : public QWidget {
    Q_OBJECT
public:
    explicit Tlandmark3dView(const Tlandmark3dsetup& setup, QWidget* parent = nullptr);

    TViewport3D* Viewport3D1 = nullptr;
    T3dpanel* panel = nullptr;  // AziDial, eleTrack, zoomTrack, lightelTrack, savejpgButton
    QCheckBox* linkCheck = nullptr;
    QCheckBox* vectorCheck = nullptr;
    QLabel* scoreLabel = nullptr;
    QDoubleSpinBox* scoreSpin = nullptr;
    QComboBox* compoCombo = nullptr;     // with components only
    QCheckBox* eigenvalCheck = nullptr;  // with components only

    // ---- What the host supplies ------------------------------------------
    // The reference configuration (x1, y1, z1, x2, ... from slot 1) and its
    // number of values n; k = n div 3 landmarks are shown.
    std::function<const TarrayD&()> reference;
    std::function<int()> values;
    // The target configuration for a score, a component item (0-based) and
    // the eigenvalue scale.
    std::function<TarrayD(double score, int item, bool scaled)> target;
    // True while the host computes: component changes are not drawn.
    std::function<bool()> computing;

    Tlandmark3dscene scene;
    bool built = false;

    // Builds the scene after a computation, then places camera and light.
    void plotpoints();
    // Moves the scene to the current score, component and switches.
    void setsticksize();
    void setspheresize();
    void setcamera();
    void setlight();
    void savejpgButtonClick();

private:
    TarrayD currenttarget() const;
    bool bluespheres_ = false;
};

}  // namespace stelk
