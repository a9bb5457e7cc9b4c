// The one 3D viewport of the program: a scene of simple solids, texts,
// triangle meshes and grid planes, seen through a perspective camera and lit
// by one directional light, drawn with QPainter so that it works on every
// machine, headless ones included.
//
// Coordinates: X to the right, Y downward, Z away from a viewer at the
// default camera (a right-handed frame). Angles are degrees; an object is
// turned about X first, then about Y, then about Z, each turn right-handed
// (counter-clockwise when seen from the positive axis).
//
// Objects. Every solid is centred on its position and spans one unit in
// each direction before sizing (size = width, height, depth along X, Y, Z),
// then is scaled by `scale`, turned by `angles` and moved to `position`,
// all inside the frame of its parent group (position, angles and scale of
// a group apply to its children; its size does not). Cylinders and cones
// stand along Y, a cone with its apex up (toward -Y). A sphere is drawn as
// a shaded disc (an ellipse for an unequal size). A text lies in its box
// of size.x by size.y in the object's XY plane, readable from -Z, and is
// seen from the front only. A mesh is a list of triangles whose vertices
// are stretched to fill the unit box (an axis without extent stays flat);
// it is seen from both sides when two-sided, else from the side its
// winding makes its front. A grid plane draws lines every `frequency` over
// the unit square in its XY plane, at its opacity.
//
// Materials. Lit: ambient + diffuse x intensity, intensity being the cosine
// between the face's normal and the direction the light comes from
// (two-sided meshes reflect on both faces); with a texture, the texture's
// colour is multiplied by ambient + diffuse x intensity taken as fractions.
// Flat: one colour. Texture: the texture's colour, unlit. A texture is a
// colour strip read down its first column at t (0 top row .. 1 bottom row)
// of the mesh's per-vertex texture coordinate, averaged over the triangle.
//
// Camera: a perspective camera with a vertical angle of view (45 degrees)
// at `cameraposition`, aimed at `cameratarget`, with -Y up on screen.
// Light: one white directional light travelling along +Z turned by
// `lightangles`.
//
// Drawing: every visible face, disc, line and text is projected, clipped
// at a near plane in front of the camera (nothing behind it is drawn),
// sorted by depth and painted from the farthest to the nearest, the texts
// after all solids (a name is never hidden behind the points). Solids
// seen less than three pixels wide are drawn as lines. Changes to the
// scene are shown by invalidate(), which asks for one render in the next
// pass of the event loop however often it is called; snapshot() renders
// into a picture, picture() gives the one Copy and "Save JPG image" take.
//
// Texts that clash. A text is laid on the picture where the scene puts it;
// what happens when it would stand over another text, be crossed by a
// line or run past the picture's edge depends on its `place`: a Fixed text
// stays; a Value (a number along an axis) moves a little off its place
// (at most twice its height), keeping half its height from other texts so
// that two numbers never read as one, or is left out, as ticks are
// thinned; a Name (an axis title, a biplot's variable) is moved within the
// picture to the nearest place clear of the texts already laid, of every
// line and of the places the numbers take where no name stands, tried a
// pixel or two apart near its place, and led back to where it stands by a
// thin line when it had to move away from it. Where the names do not all
// find a clear place, they are drawn smaller, all by one factor, down to
// the least size of the 2D graphs' texts (7 points, platform/textroom.h),
// which is also the size of a name that the scene makes smaller (far off,
// or in a small view); only at that size is a name that would stand over
// another text, over a data mark or across a guide (an object with
// `guide` set: the edges of a box and its tick marks, which a reader
// follows as the frame of a 2D graph) left out, and a note at the
// picture's edge counts those left out ("3 labels not shown"), as in the
// 2D graphs. Another line (a vector) may still pass behind a name that
// found no place clear of every line: the rim it is set on keeps it
// readable. A name keeps off a number where it can, and stands over one
// only where that is all the room left, the number then making way: a
// name says what is drawn, a number is one tick among several. Texts are
// laid Fixed first, then Names (keeping off where the Values would stand
// without them), then the note, then Values (which make way for the
// names), each kind from the farthest to the nearest; names that found no
// clear place are laid again first.
// This is done on the picture, not in the scene, so that it follows every
// turn of the view at the cost of a few box tests per name. Lines count,
// and so do the data marks (objects with `mark` set: the points of a
// scatter, whatever their shape, their sticks and the lines between
// them): a name never covers a mark, as in the 2D graphs. Other solids (a
// stick or cone of the frame seen three pixels wide or more) a name may
// stand over; a number keeps off lines only.
//
// A scene of many objects (a scatter of tens of thousands of points) would
// hold the program for seconds at each paint of the widget: the scene is
// projected at the paint, and the picture sorted, its texts placed and
// painted on a worker thread, the last picture staying on the view until
// the new one is shown (snapshot() and render() always draw at once;
// picture(), for Copy and saving, waits for the worker). Projecting a
// scene of hundreds of thousands of objects still takes a fifth of a
// second: a scene built on the pool is painted there too, as the view sees
// it, and handed over with its picture (adopt), so that its first paint
// only shows that picture. A scene of few objects but many names (a biplot
// of hundreds of variables) is quickly drawn but slowly labelled: its
// names alone would hold the program for a second and more at each turn.
// Its picture is painted on the worker too, while the view shows the scene
// as it is without its names; a turn of the view gives up the picture
// under way, names half laid, for one of the scene as it is seen now.
//
// Each render keeps what it drew where (drawing()): the ink of every text
// (the box of its glyphs), every line it drew and the outline of every
// data mark, in pixels of its canvas, so that a figure can be checked like
// the 2D graphs.
#pragma once

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace stelk {

struct Tvec3 {
    double x = 0, y = 0, z = 0;
};
inline Tvec3 operator+(Tvec3 a, Tvec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Tvec3 operator-(Tvec3 a, Tvec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Tvec3 operator*(double s, Tvec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Tvec3 a, Tvec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Tvec3 cross(Tvec3 a, Tvec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Tvec3 a);

// 32-bit ARGB colours, as everywhere in the program.
using Tcolor3d = std::uint32_t;

enum class Tmaterialkind { Lit, Flat, Texture };

struct Tmaterial3d {
    Tmaterialkind kind = Tmaterialkind::Lit;
    Tcolor3d ambient = 0xFF000000u;  // Lit
    Tcolor3d diffuse = 0xFF808080u;  // Lit
    Tcolor3d colour = 0xFF000000u;   // Flat
    QImage texture;                  // a colour strip; Texture, and Lit when set
};
using Tmaterial3dP = std::shared_ptr<Tmaterial3d>;

Tmaterial3dP litmaterial(Tcolor3d diffuse, Tcolor3d ambient);
Tmaterial3dP flatmaterial(Tcolor3d colour);
Tmaterial3dP texturematerial(const QImage& strip);

enum class Tshape3d { Sphere, Cube, Cone, Cylinder, Text, Mesh, Grid, Group };
enum class Ttextalign3d { Leading, Center };
// What a render may do with a text that clashes (see above).
enum class Ttextplace3d { Fixed, Value, Name };

// Triangles of a mesh: vertices, a texture coordinate per vertex (may be
// empty), and three vertex indices (from 0) per triangle.
struct Tmesh3d {
    std::vector<Tvec3> vertices;
    std::vector<double> texcoords;
    std::vector<int> indices;
};
using Tmesh3dP = std::shared_ptr<Tmesh3d>;

struct Tobject3d {
    Tshape3d shape = Tshape3d::Group;
    Tvec3 position;
    Tvec3 size{1, 1, 1};   // width, height, depth
    Tvec3 scale{1, 1, 1};
    Tvec3 angles;          // degrees about X, then Y, then Z
    bool visible = true;   // a hidden group hides its children
    bool mark = false;     // a data mark, which no name may cover
    bool guide = false;    // a line of the frame (an edge of a box, a tick mark), which no name may cross
    int tag = 0;
    Tmaterial3dP material;
    Tobject3d* parent = nullptr;  // a group, or none
    // Text
    QString text;
    Ttextalign3d align = Ttextalign3d::Leading;
    Ttextplace3d place = Ttextplace3d::Fixed;
    // Mesh
    Tmesh3dP mesh;
    bool twoside = false;
    // Grid plane
    double frequency = 0.1;
    double opacity = 0.5;
    Tcolor3d linecolour = 0xFF000000u;
};

// Objects are ended in place in the blocks of their scene (Tscene3d).
struct Tobject3dend {
    void operator()(Tobject3d* o) const noexcept { o->~Tobject3d(); }
};
using Tobject3dlist = std::vector<std::unique_ptr<Tobject3d, Tobject3dend>>;

// The angles that turn the Y axis onto the direction d (about X, then Y).
Tvec3 anglesalong(Tvec3 d);

// What one render drew where, in pixels of its canvas.
struct Tdrawntext3d {
    const Tobject3d* object = nullptr;
    QString text;
    QPolygonF ink;      // the box of its glyphs, as drawn (four corners)
    QPointF anchor;     // the centre of the ink where the scene puts the text
    int leader = -1;    // its leader line in Tdrawing3d::lines, or -1
    double size = 0;    // its type's pixels per em, as drawn
};
struct Tdrawnline3d {
    QLineF line;
    double width = 1;
    const Tobject3d* object = nullptr;  // none for a leader line
    int text = -1;                      // a leader line: the text it leads to
    bool guide = false;                 // drawn for a guide (Tobject3d::guide)
};
struct Tdrawnmark3d {
    QPolygonF outline;  // convex, around every pixel it drew
    const Tobject3d* object = nullptr;
};
struct Tdrawing3d {
    QSize size;
    std::vector<Tdrawntext3d> texts;
    std::vector<Tdrawnline3d> lines;
    std::vector<Tdrawnmark3d> marks;
    std::vector<const Tobject3d*> leftout;  // Values that had no room
    // Names left out at the least size; the note that counts them is among
    // the texts, with no object.
    std::vector<const Tobject3d*> namesleftout;
};

// The objects of a scene apart from any view, so that a large scene can be
// built on a pool thread and handed to its view in one step
// (TViewport3D::adopt). One thread at a time works on it. The objects live
// in blocks taken for many at once (a scatter of 200,000 points makes
// 600,000 of them), so each is ended in place.
class Tscene3d {
public:
    Tscene3d() = default;
    Tscene3d(Tscene3d&& other) noexcept;
    Tscene3d& operator=(Tscene3d&& other) noexcept;
    ~Tscene3d();

    Tobject3d* add(Tshape3d shape, Tmaterial3dP material = {}, int tag = 0, Tobject3d* parent = nullptr);
    // Removes every object. The room they took is kept for the next scene;
    // what that scene leaves unused is let go by trim().
    void clear();
    // Room for `more` objects beyond those held, taken at once.
    void reserve(std::size_t more);
    // Lets go of the blocks at the end that the scene left empty (beyond the
    // room last reserved): a view kept open would otherwise hold the room of
    // its largest scene.
    void trim();
    const Tobject3dlist& objects() const { return objects_; }
    // How many objects the room taken holds (those held included).
    std::size_t room() const;
    // The objects carrying a tag, in the order they were added.
    std::vector<Tobject3d*> bytag(int tag) const;
    // Neither objects nor room.
    bool empty() const { return objects_.empty() && blocks_.empty(); }

    // A cylinder (a stick) from one point to another, `width` thick; a
    // cone the same way with its apex at `to`. Points in the parent's frame.
    Tobject3d* addstick(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag = 0,
                        Tobject3d* parent = nullptr);
    Tobject3d* addcone(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag = 0,
                       Tobject3d* parent = nullptr);
    // Places a cylinder or cone between two points (height = their distance).
    static void placebetween(Tobject3d& o, Tvec3 from, Tvec3 to);

private:
    struct Tblock {
        void* memory = nullptr;
        std::size_t bytes = 0, capacity = 0, used = 0;
    };
    std::vector<Tblock> blocks_;
    std::size_t filling_ = 0;  // the first block with room
    std::size_t wanted_ = 0;   // the room last reserved, kept when trimming
    Tobject3dlist objects_;
    void addblock(std::size_t capacity);
    void release() noexcept;
};

// How a view sees its scene: its camera, light and background, and the
// canvas it paints on (its size, its screen's pixels per unit, its font).
// A picture painted apart from the view (TViewport3D::paintahead) is the
// view's own only while all of this is as it was when it was painted.
struct Tsight3d {
    Tvec3 cameraposition;
    Tvec3 cameratarget;
    double angleofview = 45;
    Tvec3 lightangles;
    Tcolor3d background = 0xFFFFFFFFu;
    QSize size;
    double ratio = 1;
    QFont font;
    bool operator==(const Tsight3d& other) const;
};

// A picture of a scene painted where the scene was built, and what it drew
// where; empty when none was painted.
struct Tpicture3d {
    Tsight3d sight;
    QImage image;
    Tdrawing3d drawing;
};

class TViewport3D : public QWidget {
    Q_OBJECT
public:
    explicit TViewport3D(QWidget* parent = nullptr);
    ~TViewport3D() override;

    // ---- Scene ----------------------------------------------------------
    // As Tscene3d's, on the view's own scene; each change is shown at the
    // next paint.
    Tobject3d* add(Tshape3d shape, Tmaterial3dP material = {}, int tag = 0, Tobject3d* parent = nullptr);
    // Removes every object (the camera and the light stay). The room they
    // took is kept for the next scene; what that scene leaves unused is let
    // go at its first paint.
    void clear();
    void reserve(std::size_t more);
    const Tobject3dlist& objects() const { return scene_.objects(); }
    std::size_t room() const { return scene_.room(); }
    std::vector<Tobject3d*> bytag(int tag) const { return scene_.bytag(tag); }
    Tobject3d* addstick(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag = 0,
                        Tobject3d* parent = nullptr);
    Tobject3d* addcone(Tvec3 from, Tvec3 to, double width, Tmaterial3dP material, int tag = 0,
                       Tobject3d* parent = nullptr);
    static void placebetween(Tobject3d& o, Tvec3 from, Tvec3 to) { Tscene3d::placebetween(o, from, to); }
    // Shows a scene built elsewhere in its place, in one step: no picture
    // of the scene it had is shown again (a large scene's view shows its
    // background until its picture is painted), and its objects are ended
    // on the background pool (ending hundreds of thousands takes a while).
    void adopt(Tscene3d&& scene);
    // As adopt(scene), with the scene's picture painted beside it
    // (paintahead): the view's first paint of the scene only shows it. A
    // picture of another sight than the view's now (the camera turned or
    // the view resized while it was painted) is dropped, and the view's
    // worker paints the scene as it is seen now.
    void adopt(Tscene3d&& scene, Tpicture3d&& picture);
    // Paints a scene that a view paints on its worker (backgroundfrom
    // objects or more, or names of nameworkfrom) as a view of that sight
    // would there, on the thread that built the scene,
    // so that the interface thread need not project it at the first paint.
    // `goon`, when given, hears the thousandths of the work done and ends
    // it by answering false (or by throwing). Empty for a smaller scene,
    // which the view draws at its paint, and when ended.
    static Tpicture3d paintahead(const Tscene3d& scene, const Tsight3d& sight,
                                 const std::function<bool(int thousandths)>& goon = {});
    // Hands the view's scene over, with its room, leaving the view empty:
    // to build the next scene in the room of the last and adopt it.
    Tscene3d release();

    // ---- Camera and light -------------------------------------------------
    Tvec3 cameraposition{0, 0, -5};
    Tvec3 cameratarget{0, 0, 0};
    double angleofview = 45;  // across the view's shorter side, degrees
    Tvec3 lightangles;
    Tcolor3d background = 0xFFFFFFFFu;
    // How the view sees its scene now, on its own canvas.
    Tsight3d sight() const;

    // ---- Drawing ----------------------------------------------------------
    // Asks for one render in the next pass of the event loop.
    void invalidate();
    // The scene rendered into a picture of the viewport's size (or `size`).
    QImage snapshot() const;
    QImage snapshot(QSize size) const;
    // Renders the scene onto a canvas of the given size.
    void render(QPainter& canvas, QSize size) const;
    // The pixel of a point of the scene on a canvas of `size`; false when
    // it lies behind the near plane.
    bool project(Tvec3 point, QSize size, QPointF& pixel) const;
    // How many renders the widget has painted (a render per pass): pictures
    // of the scene, not the stand-in without names shown while a picture
    // with them is painted.
    int rendercount() const { return renders_; }
    // What the last render (on the widget or into a snapshot) drew where;
    // of a picture painted on a worker, once it is shown; of the stand-in
    // without names while it is on view.
    const Tdrawing3d& drawing() const { return drawing_; }
    // From this many objects on, the widget's picture is painted on a
    // worker thread.
    static constexpr std::size_t backgroundfrom = 20000;
    // So is that of a smaller scene whose names may take long to lay out:
    // from this many names times objects in view on (both counted as
    // drawn), the widget shows the scene without its names at once and its
    // picture with them once the worker has laid them. Names that crowd
    // (long ones, or many, or round a dense cloud) cost up to some 25
    // microseconds per name and object, names with room a twentieth of
    // that: from here on a crowd could hold the program a tenth of a
    // second.
    static constexpr double nameworkfrom = 5000;
    // Waits until the worker has finished (or given up) the picture under
    // way, and takes in what it finished: a picture of the scene as it is
    // is then shown at the next paint. For code that must see the view's
    // picture, as tests do, without waiting on the clock.
    void finishpicture();
    // The picture of the scene as it is, of the view's size at a pixel a
    // unit, for Copy and "Save JPG image": a small scene drawn at once; of a
    // scene the worker paints (many objects, or many names), the picture on view when it shows the scene as
    // it is, else one painted on the worker, while this waits letting the
    // events run and reporting how far the worker is (reportprogress,
    // platform/workprogress.h): a command that shows a progress window so
    // offers Stop, which ends the wait with ComputationStopped (the worker
    // goes on with the picture, which the view then shows).
    QImage picture();
    // A widget's picture as grab() takes it, with every 3D view in it drawn
    // as its scene is now, names laid: a view painted on its worker
    // otherwise shows the last picture finished, only its background, or
    // its scene without names, while the new one is painted. Such a view's picture is painted on its worker first, waited
    // for as picture() waits.
    static QPixmap grabnow(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Tlater;
    struct Tpicturekey;
    Tscene3d scene_;
    int renders_ = 0;
    bool drawnow_ = false;  // paint the scene as it is (grabnow)
    bool waiting_ = false;  // a picture is waited for: paints ask for none of their own
    mutable Tdrawing3d drawing_;
    // Counts the changes of the scene (objects added, the view cleared, a
    // scene adopted, invalidate()), so that a picture of an older scene is never shown.
    std::uint64_t generation_ = 0;
    std::unique_ptr<Tlater> later_;
    void picturedone(const QImage& picture, const std::shared_ptr<Tdrawing3d>& drawing, const Tpicturekey& key);
    // Hands the scene, seen on a canvas of the key's size and ratio, to the
    // worker (a picture under way is given up).
    void startpicture(const Tpicturekey& key, const QFont& font);
    // The worker's picture of the scene as it is at `ratio`, waited for as
    // picture() says.
    QImage waitpicture(double ratio);
    // The view's camera, light and background seen on a canvas of `size`.
    Tsight3d sightat(QSize size, double ratio, const QFont& font) const;
    // render(), with or without the scene's names.
    void drawscene(QPainter& canvas, QSize size, bool names) const;
};

}  // namespace stelk
