// The scene of the 3D scatter views (the "3D plot" window and the PCA
// window's "3D scatter" tab): one solid per point after its row's symbol,
// a stick from the box's floor up to each point, optional line segments
// through consecutive points and vectors from the origin with their names,
// an open box around the points with tick marks, tick labels and titles.
//
// The scene is built once from the data; the display options then change
// sizes, colours and visibility of the objects already built, found by
// their tags:
//   i (1..999999)   the solid or symbol cylinders of point i
//   i + 1000000     the sphere of a point with symbol "Oval"
//   -i              the stick (or bar) of point i
//   1000000         line segments, vectors and their names
//   0               box edges, tick marks, tick labels and titles
// Data (x, y, z) go to scene X = (x - cx)/r, Y = (cz - z)/r, Z = (y - cy)/r:
// x across, z upward, y in depth, with r the scene's unit length.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "numlib/arrays.h"
#include "platform/viewport3d.h"

namespace stelk {

// Display types, in the order of the type lists.
enum class Tscatter3dtype { Bubbles = 0, BubblesSticks = 1, Bars = 2, Colors = 3 };

struct Tscatter3dinput {
    TarrayD x, y, z;         // points 1..num
    TarrayD w;               // bubble values 1..num (with hasbubble)
    TarrayCol colours;       // 1..num
    QStringList symbols;     // point i at i - 1
    bool hasbubble = false;
    bool lines = false;      // segments from each point to the next
    std::array<QString, 3> titles;
    // Text of tick t of a row running from first to last.
    std::function<QString(double t, double first, double last)> ticklabel;
    // Vectors from the origin of the data (tag 1000000), with their names;
    // each is multiplied by vectorspan times the depth box's extent (the
    // widened range of y).
    struct vector3d {
        double x, y, z;
        QString name;
    };
    std::vector<vector3d> vectors;
    double vectorspan = 1;
    // Each side of the box spans at least this share of the longest (0..1),
    // widened about the middle of the points at the scale of the longest.
    double leastside = 0;
};

class Tscatter3dscene {
public:
    // Builds the scene into `objects` (emptied first), touching no view, so
    // that a large scene can be built on a pool thread; the display options
    // below then act on those objects until attach(). progress, when given,
    // hears the percentage of the points made (and may throw to stop).
    // Without a point the scene stays empty.
    void build(Tscene3d& objects, const Tscatter3dinput& input, const std::function<void(int percent)>& progress = {});
    // The view that adopted the objects built: the display options act on
    // its objects from now on.
    void attach(TViewport3D& view);
    // Builds the scene in the view's room and shows it there at once.
    void build(TViewport3D& view, const Tscatter3dinput& input);

    // Sizes of solids and sticks for a size percentage and display type.
    void setsizes(double sizepercent, Tscatter3dtype type);
    // Point colours: the row colours, or with "Colors" and bubble values
    // the gradient `scheme` over the bubble values.
    void setcolours(Tscatter3dtype type, int scheme);
    // Visibility by display type; `lines` shows the objects tagged 1000000.
    void setvisibility(Tscatter3dtype type, bool lines);
    // The colour of a bubble value on gradient `scheme` (white for the
    // missing value, black for an unknown scheme).
    Tcolor3d colourmap(double value, int scheme) const;

    // Scene position of a data point.
    Tvec3 scenepoint(double x, double y, double z) const;

    int num = 0;
    double cx = 0, cy = 0, cz = 0;
    double minx2 = 0, maxx2 = 0, miny2 = 0, maxy2 = 0, minz2 = 0, maxz2 = 0;
    double boundsphere_radius = 1;
    double def_size = 0.04;
    double minw = 0, maxw = 0;
    bool hasbubble = false;

private:
    const Tobject3dlist* list_ = nullptr;  // the objects the options act on
    TarrayD w_;
    TarrayCol colours_;
    std::vector<Tmaterial3dP> materials_;  // per point, from 1
    double pointsize(int i, double sizepercent, Tscatter3dtype type) const;
};

// The camera of the scatter views: at distance 11 - zoom from the origin,
// azimuth and elevation in degrees, aimed at the origin.
void placescattercamera(TViewport3D& view, double azimuth, double elevation, double zoom);
// The light: turned about X to elevation + 90 degrees, and 180 about Y.
void placescatterlight(TViewport3D& view, double elevation);

// The marker solids of a symbol name.
enum class Tmarker3d { None, Sphere, Oval, Cube, Diamond, Cone, InvCone, Bar, Dash, Plus, X, Star };
Tmarker3d markerofsymbol(const QString& symbol);

}  // namespace stelk
