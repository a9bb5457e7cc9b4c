// The 3D viewport: its projection against an independent pinhole model,
// depth order, the near plane, sticks and cones between points, one-sided
// texts, textured meshes and the one render per event-loop pass.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/viewport3d.h"

using namespace stelk;

namespace {

constexpr Tcolor3d red = 0xFFFF0000u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu, black = 0xFF000000u;

// The camera of the 3D scatter windows: distance d, azimuth a, elevation e.
Tvec3 orbit(double d, double adeg, double edeg) {
    const double a = adeg * std::numbers::pi / 180, e = edeg * std::numbers::pi / 180;
    return {-d * std::cos(e) * std::cos(a), -d * std::sin(e), d * std::cos(e) * std::sin(a)};
}

bool isbackground(QRgb c) { return (c & 0xFFFFFFu) == 0xFFFFFFu; }

}  // namespace

TEST(Viewport3D, ProjectionMatchesAPinholeCameraWithMinusYUp) {
    // Reference: a NumPy pinhole model written from the conventions (X right,
    // Y down, Z away, -Y up on screen, vertical angle of view 45 degrees):
    // project(P, (0,0,0), pts, 640, 480) with P = orbit(4, -90, 20).
    struct {
        Tvec3 p;
        double x, y;
    } cases[] = {
        {{0, 0, 0}, 320.000000, 240.000000},
        {{1, 0, 0}, 464.852814, 240.000000},
        {{0, -1, 0}, 320.000000, 91.155965},
        {{0, 0, 1}, 320.000000, 199.882054},
        {{0.5, -0.3, -0.2}, 398.099234, 206.651040},
    };
    TViewport3D v;
    v.cameraposition = orbit(4, -90, 20);
    for (const auto& c : cases) {
        QPointF q;
        ASSERT_TRUE(v.project(c.p, QSize(640, 480), q));
        EXPECT_NEAR(q.x(), c.x, 1e-6);
        EXPECT_NEAR(q.y(), c.y, 1e-6);
    }
}

TEST(Viewport3D, ANearerSphereCoversAFartherOneWhateverTheOrder) {
    for (bool nearfirst : {true, false}) {
        TViewport3D v;
        v.cameraposition = {0, 0, -5};
        auto addsphere = [&](double z, Tcolor3d c) {
            Tobject3d* s = v.add(Tshape3d::Sphere, flatmaterial(c));
            s->position = {0.1, 0, z};
            s->size = {1, 1, 1};
        };
        if (nearfirst) {
            addsphere(-1, red);
            addsphere(1, blue);
        } else {
            addsphere(1, blue);
            addsphere(-1, red);
        }
        const QImage img = v.snapshot(QSize(200, 200));
        QPointF centre;
        ASSERT_TRUE(v.project({0.1, 0, -1}, img.size(), centre));
        EXPECT_EQ(img.pixel(centre.toPoint()) & 0xFFFFFF, red & 0xFFFFFF);
        EXPECT_TRUE(isbackground(img.pixel(5, 5)));
    }
}

TEST(Viewport3D, SticksAndConesEndAtTheirPoints) {
    TViewport3D v;
    v.cameraposition = {0, 0, -6};
    const Tvec3 a{-1, -0.5, 0}, b{1, 0.5, 0};
    v.addstick(a, b, 0.3, flatmaterial(red));
    const QImage img = v.snapshot(QSize(400, 400));
    QPointF pa, pb;
    ASSERT_TRUE(v.project(a, img.size(), pa));
    ASSERT_TRUE(v.project(b, img.size(), pb));
    const QPointF along = (pb - pa) / std::hypot(pb.x() - pa.x(), pb.y() - pa.y());
    for (const auto& [end, sign] : {std::pair{pa, 1.0}, std::pair{pb, -1.0}}) {
        // Three pixels inside the end the stick shows, three beyond it not.
        EXPECT_EQ(img.pixel((end + 3 * sign * along).toPoint()) & 0xFFFFFF, red & 0xFFFFFF);
        EXPECT_TRUE(isbackground(img.pixel((end - 3 * sign * along).toPoint())));
    }

    // A cone's apex is its end: thin there, full width at its start.
    TViewport3D c;
    c.cameraposition = {0, 0, -6};
    c.addcone({-1, 0, 0}, {1, 0, 0}, 0.6, flatmaterial(blue));
    const QImage ci = c.snapshot(QSize(400, 400));
    auto column = [&](double x) {
        QPointF q;
        c.project({x, 0, 0}, ci.size(), q);
        int n = 0;
        for (int y = 0; y < ci.height(); ++y) n += (ci.pixel(q.toPoint().x(), y) & 0xFFFFFF) == (blue & 0xFFFFFF);
        return n;
    };
    EXPECT_GT(column(-0.9), 3 * column(0.8));
    EXPECT_GT(column(0.8), 0);
}

TEST(Viewport3D, NothingBehindTheCameraIsDrawn) {
    // Zoom 10 of the scatter windows puts the camera 1 unit from the origin;
    // objects behind it would come out mirrored without the near plane.
    TViewport3D v;
    v.cameraposition = orbit(1, -90, 20);
    Tobject3d* behind = v.add(Tshape3d::Sphere, flatmaterial(red));
    behind->position = 3 * v.cameraposition;
    behind->size = {2, 2, 2};
    v.addstick(2 * v.cameraposition, 3 * v.cameraposition + Tvec3{0.5, 0, 0}, 0.5, flatmaterial(red));
    Tobject3d* cube = v.add(Tshape3d::Cube, flatmaterial(red));
    cube->position = 2.5 * v.cameraposition;
    const QImage img = v.snapshot(QSize(320, 240));
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4) ASSERT_TRUE(isbackground(img.pixel(x, y))) << x << "," << y;

    // A stick running from in front of the camera to behind it shows only
    // its front part.
    TViewport3D w;
    w.cameraposition = {0, 0, -1};
    w.addstick({0.2, 0, 3}, {0.2, 0, -3}, 0.1, flatmaterial(red));
    QPointF front;
    ASSERT_TRUE(w.project({0.2, 0, 2}, QSize(320, 240), front));
    const QImage wi = w.snapshot(QSize(320, 240));
    EXPECT_EQ(wi.pixel(front.toPoint()) & 0xFFFFFF, red & 0xFFFFFF);
}

namespace {

// A black text "MMMM", centred, 100 x 10 units at the scale given.
Tobject3d* addtext(TViewport3D& v, double scale) {
    Tobject3d* t = v.add(Tshape3d::Text, flatmaterial(black));
    t->text = "MMMM";
    t->size = {100, 10, 0};
    t->scale = {scale, scale, scale};
    t->align = Ttextalign3d::Center;
    return t;
}

}  // namespace

TEST(Viewport3D, TextsAreSeenFromTheFrontOnly) {
    auto inked = [](double turn) {
        TViewport3D v;
        v.cameraposition = {0, 0, -3};
        addtext(v, 0.02)->angles = {0, turn, 0};
        const QImage img = v.snapshot(QSize(300, 200));
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += !isbackground(img.pixel(x, y));
        return n;
    };
    EXPECT_GT(inked(0), 50);
    EXPECT_EQ(inked(180), 0);
}

TEST(Viewport3D, TextsStandInFrontOfSolidsNearerThanThem) {
    // A name behind a sphere that would cover it: it is painted over the
    // sphere; the sphere still covers a farther sphere.
    TViewport3D v;
    v.cameraposition = {0, 0, -3};
    addtext(v, 0.01)->position = {0, 0, 1};
    for (const auto& [z, colour] : {std::pair(-1.0, red), std::pair(2.0, blue)}) {
        Tobject3d* s = v.add(Tshape3d::Sphere, flatmaterial(colour));
        s->position = {0, 0, z};
        s->size = {1.5, 1.5, 1.5};
    }
    const QImage img = v.snapshot(QSize(300, 300));
    int dark = 0, reds = 0, blues = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            dark += c.red() < 100 && c.green() < 100 && c.blue() < 100;
            reds += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            blues += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    EXPECT_GT(dark, 30);
    EXPECT_GT(reds, 1000);
    EXPECT_EQ(blues, 0);
}

namespace {

// A square mesh (two triangles, corners in data units) coloured from a
// red-over-blue strip, stretched to the unit box about the scene's origin:
// the colours at points of its two triangles and just outside the box. Each
// extra vertex makes one more triangle with the first two corners.
struct Tsquarecolours {
    QRgb upperright, lowerleft, outside;
};
Tsquarecolours squaremesh(std::vector<Tvec3> corners, const std::vector<Tvec3>& extra = {}) {
    QImage strip(1, 360, QImage::Format_ARGB32);
    for (int i = 0; i < 360; ++i) strip.setPixel(0, i, i < 180 ? red : blue);
    TViewport3D v;
    v.cameraposition = {0, 0, -4};
    auto mesh = std::make_shared<Tmesh3d>();
    mesh->vertices = std::move(corners);
    mesh->texcoords = {0.1, 0.1, 0.9, 0.9};
    mesh->indices = {0, 1, 2, 2, 3, 0};
    for (const Tvec3& e : extra) {
        mesh->indices.insert(mesh->indices.end(), {0, 1, static_cast<int>(mesh->vertices.size())});
        mesh->vertices.push_back(e);
        mesh->texcoords.push_back(0.5);
    }
    Tobject3d* m = v.add(Tshape3d::Mesh, texturematerial(strip));
    m->mesh = mesh;
    m->twoside = true;
    m->size = {2, 2, 2};
    const QImage img = v.snapshot(QSize(400, 400));
    QPointF upperright, lowerleft, outside;
    v.project({0.8, -0.8, 0}, img.size(), upperright);  // triangle 0,1,2: mean t = 0.367
    v.project({-0.8, 0.8, 0}, img.size(), lowerleft);   // triangle 2,3,0: mean t = 0.633
    v.project({1.2, 0, 0}, img.size(), outside);
    return {img.pixel(upperright.toPoint()), img.pixel(lowerleft.toPoint()), img.pixel(outside.toPoint())};
}

}  // namespace

TEST(Viewport3D, MeshesFillTheirUnitBoxAndTakeTheirColourFromTheStrip) {
    // A square far from the origin in data units.
    const Tsquarecolours c = squaremesh({{100, 200, 5}, {300, 200, 5}, {300, 400, 5}, {100, 400, 5}});
    EXPECT_EQ(c.upperright & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_EQ(c.lowerleft & 0xFFFFFF, blue & 0xFFFFFF);
    EXPECT_TRUE(isbackground(c.outside));
}

// Data at the ends of the doubles: the bounds' sum (far from the origin)
// or difference (spanning it) overflows, yet the mesh fills its unit box
// just as the same square in small numbers does.
TEST(Viewport3D, MeshesReachingTheEndsOfTheDoublesStillFillTheirUnitBox) {
    const struct {
        const char* name;
        double lo, hi;
    } cases[] = {{"far from the origin", 1.0e308, 1.6e308}, {"spanning", -1.7e308, 1.7e308}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Tsquarecolours c = squaremesh({{k.lo, k.lo, 5}, {k.hi, k.lo, 5}, {k.hi, k.hi, 5}, {k.lo, k.hi, 5}});
        EXPECT_EQ(c.upperright & 0xFFFFFF, red & 0xFFFFFF);
        EXPECT_EQ(c.lowerleft & 0xFFFFFF, blue & 0xFFFFFF);
        EXPECT_TRUE(isbackground(c.outside));
    }
}

// Vertices that are not finite neither stretch the box nor draw their
// triangles; the rest of the mesh is drawn as without them.
TEST(Viewport3D, MeshVerticesThatAreNotFiniteAreLeftOut) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Tsquarecolours c = squaremesh({{100, 200, 5}, {300, 200, 5}, {300, 400, 5}, {100, 400, 5}},
                                        {{inf, 300, 5}, {200, nan, 5}, {-inf, -inf, -inf}});
    EXPECT_EQ(c.upperright & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_EQ(c.lowerleft & 0xFFFFFF, blue & 0xFFFFFF);
    EXPECT_TRUE(isbackground(c.outside));
}

TEST(Viewport3D, AHiddenGroupHidesItsChildrenAndMovesThem) {
    TViewport3D v;
    v.cameraposition = {0, 0, -5};
    Tobject3d* g = v.add(Tshape3d::Group);
    g->position = {1, 0, 0};
    Tobject3d* s = v.add(Tshape3d::Cube, flatmaterial(red), 7, g);
    s->size = {0.5, 0.5, 0.5};
    QPointF moved;
    v.project({1, 0, 0}, QSize(200, 200), moved);
    EXPECT_EQ(v.snapshot(QSize(200, 200)).pixel(moved.toPoint()) & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_EQ(v.bytag(7), std::vector<Tobject3d*>{s});
    g->visible = false;
    EXPECT_TRUE(isbackground(v.snapshot(QSize(200, 200)).pixel(moved.toPoint())));
}

TEST(Viewport3D, LitFacesDarkenAwayFromTheLight) {
    // Light travelling along +Z: a face looking at the viewer (-Z) is fully
    // lit, one turned 90 degrees shows its ambient colour.
    auto facecolour = [](double turn) {
        TViewport3D v;
        v.cameraposition = {0, 0, -5};
        Tobject3d* c = v.add(Tshape3d::Cube, litmaterial(0xFF800000u, 0xFF200000u));
        c->angles = {0, turn, 0};
        c->size = {1, 1, 0.01};
        return QColor(v.snapshot(QSize(100, 100)).pixel(50, 50)).red();
    };
    EXPECT_NEAR(facecolour(0), 0x20 + 0x80, 1);
    EXPECT_NEAR(facecolour(60), 0x20 + 0x80 * 0.5, 2);
}

TEST(Viewport3D, ManyChangesInOnePassRenderOnce) {
    TViewport3D v;
    v.resize(120, 90);
    v.show();
    QApplication::processEvents();
    const int before = v.rendercount();
    for (int i = 0; i < 5; ++i) {
        v.add(Tshape3d::Sphere, flatmaterial(red))->position = {0.1 * i, 0, 0};
        v.invalidate();
    }
    QApplication::processEvents();
    EXPECT_EQ(v.rendercount(), before + 1);
}

// Faces at the same depth are painted in the order they were added, the
// later on top, in a mesh of thousands of faces as in one of two: the
// colour seen is that of the last of the coincident squares.
TEST(Viewport3D, FacesAtOneDepthArePaintedInTheOrderAdded) {
    QImage strip(1, 360, QImage::Format_ARGB32);
    for (int i = 0; i < 360; ++i) strip.setPixel(0, i, i < 180 ? red : blue);
    for (const int squares : {2, 3, 20001}) {
        SCOPED_TRACE(squares);
        TViewport3D v;
        v.cameraposition = {0, 0, -4};
        auto mesh = std::make_shared<Tmesh3d>();
        for (int k = 0; k < squares; ++k) {
            const int first = static_cast<int>(mesh->vertices.size());
            for (const Tvec3& c : {Tvec3{-1, -1, 0}, Tvec3{1, -1, 0}, Tvec3{1, 1, 0}, Tvec3{-1, 1, 0}}) {
                mesh->vertices.push_back(c);
                // Red and blue alternate; the last square is red for an odd count.
                mesh->texcoords.push_back(k % 2 == 0 ? 0.1 : 0.9);
            }
            mesh->indices.insert(mesh->indices.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
        }
        Tobject3d* m = v.add(Tshape3d::Mesh, texturematerial(strip));
        m->mesh = mesh;
        m->twoside = true;
        const QImage img = v.snapshot(QSize(200, 200));
        const Tcolor3d last = squares % 2 == 1 ? red : blue;
        for (const Tvec3 p : {Tvec3{0.2, -0.3, 0}, Tvec3{-0.3, 0.2, 0}}) {
            QPointF px;
            ASSERT_TRUE(v.project(p, img.size(), px));
            EXPECT_EQ(img.pixel(px.toPoint()) & 0xFFFFFF, last & 0xFFFFFF);
        }
    }
}
