// The 3D viewport: its projection against an independent pinhole model,
// depth order, the near plane, sticks and cones between points, one-sided
// texts, textured meshes, the one render per event-loop pass, and the
// pictures of many objects painted on a worker thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <algorithm>
#include <random>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/viewport3d.h"
#include "platform/rasterfill.h"
#include "platform/textroom.h"
#include "numlib/bigtouch.h"
#include "support/picturediff.h"
#include "support/samedrawing3d.h"

using namespace stelk;
using stelk::test::pixelsapart;
using stelk::test::samedrawing;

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

// A name (an axis title, a vector's name) seen from behind is not lost
// when the user turns the view: it is drawn reading forward, the same
// picture as from the front, not its mirror image.
TEST(Viewport3D, NamesSeenFromBehindReadForward) {
    auto picture = [](double turn) {
        TViewport3D v;
        v.cameraposition = {0, 0, -3};
        Tobject3d* t = addtext(v, 0.02);
        t->text = "Fg2";
        t->place = Ttextplace3d::Name;
        t->angles = {0, turn, 0};
        return v.snapshot(QSize(300, 200));
    };
    const QImage front = picture(0), behind = picture(180), mirror = front.mirrored(true, false);
    auto differ = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += (qGray(a.pixel(x, y)) < 128) != (qGray(b.pixel(x, y)) < 128);
        return n;
    };
    int inked = 0;
    for (int y = 0; y < front.height(); ++y)
        for (int x = 0; x < front.width(); ++x) inked += qGray(front.pixel(x, y)) < 128;
    ASSERT_GT(inked, 50);
    EXPECT_LT(differ(front, behind), inked / 10);
    EXPECT_GT(differ(mirror, behind), inked / 2);
}

// The angle of view spans the shorter side: a point at the edge of the
// angle lands at the edge of a tall, narrow picture instead of outside it,
// and a wide picture keeps its vertical angle (pinhole model: half of 45
// degrees across 100 px gives x = 100 + 100 for a point at tan(22.5°)).
TEST(Viewport3D, TheAngleOfViewSpansTheShorterSide) {
    TViewport3D v;
    v.cameraposition = {0, 0, -1};
    const double edge = std::tan(22.5 * std::numbers::pi / 180);
    QPointF q;
    ASSERT_TRUE(v.project({edge, 0, 0}, QSize(200, 400), q));
    EXPECT_NEAR(q.x(), 200, 1e-6);
    EXPECT_NEAR(q.y(), 200, 1e-6);
    ASSERT_TRUE(v.project({0, -edge, 0}, QSize(400, 200), q));
    EXPECT_NEAR(q.x(), 200, 1e-6);
    EXPECT_NEAR(q.y(), 0, 1e-6);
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

// ---- Texts that clash, and the record of a render ------------------------------

namespace {

// A text of `s` at `at`, 100 x 10 units at scale 0.01 (about 120 x 12
// pixels at the distance of the camera below), placed as asked.
Tobject3d* addplaced(TViewport3D& v, const QString& s, Tvec3 at, Ttextplace3d place) {
    Tobject3d* t = addtext(v, 0.01);
    t->text = s;
    t->position = at;
    t->place = place;
    return t;
}

// A line from a to b: a stick too thin to be drawn as a solid.
void addline(TViewport3D& v, Tvec3 a, Tvec3 b) { v.addstick(a, b, 0.002, flatmaterial(black)); }

// A scene seen from 3 units in front of the origin.
struct Tscene {
    TViewport3D v;
    Tscene() { v.cameraposition = {0, 0, -3}; }
    const Tdrawing3d& render(QSize size = QSize(400, 300)) {
        image = v.snapshot(size);
        return v.drawing();
    }
    QImage image;
};

const Tdrawntext3d* drawnof(const Tdrawing3d& d, const Tobject3d* o) {
    for (const Tdrawntext3d& t : d.texts)
        if (t.object == o) return &t;
    return nullptr;
}

// Qt's own polygon tests, independent of the viewport's.
bool apart(const QPolygonF& a, const QPolygonF& b) { return !a.intersects(b); }
QPolygonF thick(const QLineF& l, double half) {
    const QPointF n = QPointF(-l.dy(), l.dx()) / std::max(l.length(), 1e-9) * half;
    return QPolygonF({l.p1() + n, l.p2() + n, l.p2() - n, l.p1() - n});
}

}  // namespace

TEST(Viewport3D, TheRecordHoldsEachTextsInkAndEachLineWhereTheyAreDrawn) {
    Tscene s;
    Tobject3d* t = addplaced(s.v, "MMMM", {-0.3, -0.3, 0}, Ttextplace3d::Fixed);
    addline(s.v, {0.2, 0.1, 0}, {0.6, 0.4, 0});
    const Tobject3d* stick = s.v.objects().back().get();
    const Tdrawing3d& d = s.render();
    EXPECT_EQ(d.size, QSize(400, 300));
    ASSERT_EQ(d.texts.size(), 1u);
    ASSERT_EQ(d.lines.size(), 1u);
    // The line names the object it draws (a leader line names none).
    EXPECT_EQ(d.lines[0].object, stick);
    EXPECT_EQ(d.lines[0].text, -1);
    // The line runs between its ends' pixels.
    QPointF a, b;
    ASSERT_TRUE(s.v.project({0.2, 0.1, 0}, d.size, a));
    ASSERT_TRUE(s.v.project({0.6, 0.4, 0}, d.size, b));
    EXPECT_LT(QLineF(d.lines[0].line.p1(), a).length() + QLineF(d.lines[0].line.p2(), b).length(), 0.5);
    // The ink holds every dark pixel of the text and they reach across most
    // of it (the glyphs' box, not the box the text is laid in).
    const QRectF ink = d.texts[0].ink.boundingRect();
    EXPECT_EQ(d.texts[0].object, t);
    QRect dark;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(s.image.pixel(x, y)) < 128) dark |= QRect(x, y, 1, 1);
    ASSERT_FALSE(dark.isEmpty());
    EXPECT_TRUE(ink.adjusted(-1, -1, 1, 1).contains(QRectF(dark))) << ink.x() << " " << ink.y() << " " << ink.width();
    EXPECT_GT(dark.width(), 0.8 * ink.width());
    EXPECT_GT(dark.height(), 0.6 * ink.height());
}

// Text drawn at part of a pixel on the thread before (the note that counts
// names left out, any label of the interface) leaves its offset on the
// typeface's glyphs; the names and numbers of a render after it are laid
// and drawn exactly as before, so that a picture painted on the worker and
// one drawn at once agree whatever either thread drew in between.
TEST(Viewport3D, TextsAreLaidAlikeWhateverTextWasDrawnBefore) {
    Tscene s;
    addplaced(s.v, "Sepal length", {0, 0, 0}, Ttextplace3d::Name);
    addplaced(s.v, "0.25", {0.5, 0.3, 0}, Ttextplace3d::Value);
    const Tdrawing3d first = s.render();
    const QImage before = s.image;
    ASSERT_EQ(first.texts.size(), 2u);
    QImage scratch(200, 40, QImage::Format_ARGB32_Premultiplied);
    // A size no other test draws at, so that its glyphs are made anew.
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() + 0.37);
    for (const double part : {0.25, 0.5, 0.75}) {
        {
            QPainter p(&scratch);
            font.setPointSizeF(font.pointSizeF() + 0.01);
            p.setFont(font);
            p.drawText(QPointF(3 + part, 20), QStringLiteral("Sepal length 0.25"));
        }
        const Tdrawing3d& again = s.render();
        SCOPED_TRACE(part);
        EXPECT_EQ(pixelsapart(before, s.image), 0);
        ASSERT_EQ(again.texts.size(), first.texts.size());
        for (std::size_t i = 0; i < first.texts.size(); ++i) EXPECT_EQ(again.texts[i].ink, first.texts[i].ink);
    }
}

TEST(Viewport3D, NamesThatWouldClashAreMovedClearAndLedBack) {
    // Five names on one place, a line through it, and one running off the
    // left edge: every name is drawn, apart from the others, clear of the
    // line and inside the picture; one far from its place is led back by a
    // line from its place to its ink.
    Tscene s;
    std::vector<Tobject3d*> names;
    for (const char* n : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
        names.push_back(addplaced(s.v, n, {0, 0, 0}, Ttextplace3d::Name));
    names.push_back(addplaced(s.v, "Far left", {-1.6, 0.4, 0}, Ttextplace3d::Name));
    addline(s.v, {-0.8, 0, 0}, {0.8, 0, 0});
    const Tdrawing3d& d = s.render();
    ASSERT_EQ(d.texts.size(), names.size());
    const QRectF picture(QPointF(0, 0), d.size);
    int led = 0;
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        const Tdrawntext3d& t = d.texts[i];
        SCOPED_TRACE(t.text.toStdString());
        EXPECT_TRUE(picture.contains(t.ink.boundingRect()));
        for (std::size_t j = i + 1; j < d.texts.size(); ++j) EXPECT_TRUE(apart(t.ink, d.texts[j].ink));
        for (const Tdrawnline3d& l : d.lines)
            if (l.text != static_cast<int>(i)) {
                EXPECT_TRUE(apart(t.ink, thick(l.line, l.width / 2))) << "a line runs through it";
            }
        if (t.leader >= 0) {
            ++led;
            const Tdrawnline3d& l = d.lines[static_cast<std::size_t>(t.leader)];
            EXPECT_EQ(l.text, static_cast<int>(i));
            EXPECT_LT(QLineF(l.line.p1(), t.anchor).length(), 1e-6);
            EXPECT_TRUE(t.ink.boundingRect().adjusted(-0.5, -0.5, 0.5, 0.5).contains(l.line.p2()));
        }
    }
    EXPECT_GE(led, 1);
    EXPECT_TRUE(d.leftout.empty());
    for (const Tobject3d* o : names) EXPECT_NE(drawnof(d, o), nullptr);
}

// Names that do not all find a clear place are drawn smaller, all by one
// factor, never below 7 points; only where not even that places them are
// names left out, at 7 points, and a note counts them. Names the scene
// makes smaller than 7 points are drawn at 7 points. No drawn text ever
// stands on another, and the picture inks nothing outside the texts'
// record.
TEST(Viewport3D, NamesWithoutRoomAreDrawnSmallerThenLeftOutAndCounted) {
    struct Tcase {
        const char* what;
        QSize size;
        double scale;   // of the names' boxes
        double spread;  // of their places: a grid over the picture, or a crowd
        bool leftout;
    };
    // At 400 x 300 a scale of 0.02 makes names of about 22 pixels per em and
    // 0.01 of about 11; at 200 x 150 0.008 makes them of about 4. Names in
    // a crowd are led out of it on lines that cross no name, which leaves
    // room for a few dozen whatever their size.
    const Tcase cases[] = {{"room once smaller", {400, 300}, 0.02, 1.2, false},
                           {"no room at 7 points", {400, 300}, 0.01, 0.07, true},
                           {"smaller than 7 points", {200, 150}, 0.008, 0.07, true}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tscene s;
        std::vector<Tobject3d*> names;
        for (int i = 0; i < 60; ++i) {
            Tobject3d* t = addtext(s.v, c.scale);
            t->text = QStringLiteral("Taxon %1").arg(i + 1);
            t->position = {c.spread * (0.28 * (i % 8) - 1), c.spread * (0.16 * (i / 8) - 0.6), 0};
            t->place = Ttextplace3d::Name;
            names.push_back(t);
        }
        // The size the scene gives a name, drawn alone.
        double own = 0;
        {
            Tscene alone;
            Tobject3d* t = addtext(alone.v, c.scale);
            t->text = "Taxon 1";
            t->place = Ttextplace3d::Name;
            own = drawnof(alone.render(c.size), t)->size;
        }
        const Tdrawing3d& d = s.render(c.size);
        std::size_t drawn = 0;
        for (const Tobject3d* o : names) {
            const bool out = std::find(d.namesleftout.begin(), d.namesleftout.end(), o) != d.namesleftout.end();
            EXPECT_NE(drawnof(d, o) != nullptr, out) << o->text.toStdString();
            drawn += out ? 0 : 1;
        }
        EXPECT_EQ(drawn + d.namesleftout.size(), names.size());
        EXPECT_EQ(!d.namesleftout.empty(), c.leftout) << d.namesleftout.size() << " left out";
        const QString note = leftoutnote(static_cast<int>(d.namesleftout.size()));
        const Tdrawntext3d* noted = nullptr;
        for (const Tdrawntext3d& t : d.texts)
            if (!t.object && t.text == note) noted = &t;
        EXPECT_EQ(noted != nullptr, c.leftout);
        // One size for all (they stand at one depth): smaller than the
        // scene made them where they crowd, never below 7 points, and 7
        // points where some are left out or the scene made them smaller.
        const double expected = own <= leastfontsize || c.leftout ? leastfontsize : -1;
        double size = -1;
        for (const Tdrawntext3d& t : d.texts) {
            if (!t.object) continue;
            if (size < 0) size = t.size;
            EXPECT_NEAR(t.size, size, 1e-9) << t.text.toStdString();
        }
        if (expected > 0) {
            EXPECT_NEAR(size, expected, 1e-6);
        } else {
            EXPECT_LT(size, own - 0.5);
            EXPECT_GE(size, leastfontsize - 1e-6);
        }
        const QRectF picture(QPointF(0, 0), d.size);
        for (std::size_t i = 0; i < d.texts.size(); ++i) {
            EXPECT_TRUE(picture.contains(d.texts[i].ink.boundingRect())) << d.texts[i].text.toStdString();
            for (std::size_t j = i + 1; j < d.texts.size(); ++j)
                EXPECT_TRUE(apart(d.texts[i].ink, d.texts[j].ink))
                    << d.texts[i].text.toStdString() << " on " << d.texts[j].text.toStdString();
        }
        // The glyphs are painted where the record says: every inked pixel
        // lies in a text's ink or on a leader line.
        int stray = 0;
        for (int y = 0; y < s.image.height(); ++y)
            for (int x = 0; x < s.image.width(); ++x) {
                if (qGray(s.image.pixel(x, y)) > 200) continue;
                const QPointF p(x + 0.5, y + 0.5);
                bool known = false;
                for (const Tdrawntext3d& t : d.texts)
                    known = known || t.ink.boundingRect().adjusted(-1.5, -1.5, 1.5, 1.5).contains(p);
                for (const Tdrawnline3d& l : d.lines)
                    known = known || !apart(QPolygonF(QRectF(p - QPointF(1, 1), QSizeF(2, 2))), thick(l.line, 1));
                stray += known ? 0 : 1;
            }
        EXPECT_EQ(stray, 0);
    }
}

// Extreme values can give a name an ink of unbounded size (a scale that
// overflows, a place on the camera's plane). The search for its place must
// still end, and the ordinary names beside it are laid as always: drawn,
// apart from one another and inside the picture.
TEST(Viewport3D, ANameOfUnboundedSizeEndsItsSearchAndTheOthersAreLaid) {
    struct Tcase {
        const char* what;
        double scale;
        Tvec3 at;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Tcase cases[] = {{"scale past the doubles", 1e300, {0, 0, 0}},
                           {"infinite scale", inf, {0, 0, 0}},
                           {"on the camera's plane", 0.01, {0, 0, -3}},
                           {"just in front of the camera", 0.01, {0, 0, -3 + 1e-12}}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tscene s;
        // The huge name among ordinary ones laid before and after it.
        std::vector<Tobject3d*> ordinary;
        auto addordinary = [&](int i) {
            ordinary.push_back(addplaced(s.v, QStringLiteral("Taxon %1").arg(i + 1), {0.3 * i - 0.8, 0.1 * i, 0},
                                         Ttextplace3d::Name));
        };
        for (int i = 0; i < 3; ++i) addordinary(i);
        Tobject3d* huge = addtext(s.v, c.scale);
        huge->text = "Huge";
        huge->position = c.at;
        huge->place = Ttextplace3d::Name;
        for (int i = 3; i < 6; ++i) addordinary(i);
        addline(s.v, {-0.8, 0, 0}, {0.8, 0, 0});
        const Tdrawing3d& d = s.render();
        const QRectF picture(QPointF(0, 0), d.size);
        for (const Tobject3d* o : ordinary) {
            const Tdrawntext3d* t = drawnof(d, o);
            ASSERT_NE(t, nullptr) << o->text.toStdString();
            EXPECT_TRUE(picture.contains(t->ink.boundingRect())) << o->text.toStdString();
            for (const Tobject3d* other : ordinary)
                if (other != o) {
                    EXPECT_TRUE(apart(t->ink, drawnof(d, other)->ink));
                }
        }
        // What is drawn of the huge name, if anything, has a finite ink.
        if (const Tdrawntext3d* t = drawnof(d, huge)) {
            const QRectF b = t->ink.boundingRect();
            EXPECT_TRUE(std::isfinite(b.width()) && std::isfinite(b.height())) << b.width() << " x " << b.height() << " px";
        }
    }
}

// A name that a line barely touches steps off it by as little as keeps it
// clear, and stays by its place without a leader line, in a small picture
// as in a large one (where the rings a name is tried on around its place
// grow far apart).
TEST(Viewport3D, ANameBarelyTouchedByALineMovesOnlyAsFarAsItNeeds) {
    struct Tcase {
        const char* what;
        QSize size;
        double into;  // how far the line runs into the name's ink, pixels
        bool below;   // along its lower edge, else along its upper edge
    };
    const Tcase cases[] = {{"into its foot", {400, 300}, 1, true},   {"into its head", {400, 300}, 1, false},
                           {"grazing its foot", {800, 600}, -1, true}, {"into its head", {800, 600}, 2, false},
                           {"into its foot", {1200, 900}, 1, true}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.size.width()));
        Tscene s;
        s.v.cameraposition = {0, 0, -3 * c.size.width() / 400.0};
        Tobject3d* name = addplaced(s.v, "Sepal length", {0, 0, 0}, Ttextplace3d::Name);
        const QRectF alone = drawnof(s.render(c.size), name)->ink.boundingRect();
        // A level line across the name, its upper or lower edge `into`
        // pixels inside the ink, in the scene's units at the name's depth.
        QPointF o, u;
        ASSERT_TRUE(s.v.project({0, 0, 0}, c.size, o));
        ASSERT_TRUE(s.v.project({0, 1, 0}, c.size, u));
        const double perunit = u.y() - o.y(), width = 1;
        const double y = c.below ? alone.bottom() - c.into + width / 2 : alone.top() + c.into - width / 2;
        const double at = (y - o.y()) / perunit;
        const Tobject3d* edge = s.v.addstick({-2, at, 0}, {2, at, 0}, 0.0001, flatmaterial(black));
        const Tdrawing3d& d = s.render(c.size);
        const Tdrawntext3d* t = drawnof(d, name);
        ASSERT_NE(t, nullptr);
        for (const Tdrawnline3d& l : d.lines)
            if (l.object == edge) {
                EXPECT_TRUE(apart(t->ink, thick(l.line, l.width / 2 + 1)));
            }
        EXPECT_EQ(t->leader, -1);
        // Off by what clears the line (its reach into the ink, half its
        // width and a gap of two pixels) and a pixel or two of the rings'
        // spacing.
        const double needed = std::max(0.0, c.into) + width / 2 + 2;
        EXPECT_LT(QLineF(t->ink.boundingRect().center(), alone.center()).length(), needed + 3);
    }
}

// A data mark is never covered by a name, whatever its shape and however
// thin it is seen: the name steps off the mark's pixels. A solid that is
// not a data mark (a rod of the frame) leaves the name where it stands.
// The record holds each mark's outline around the pixels it drew.
TEST(Viewport3D, NamesKeepOffDataMarksOfEveryShape) {
    struct Tcase {
        const char* what;
        Tshape3d shape;
        Tvec3 size;
        bool mark;
    };
    const Tcase cases[] = {{"sphere", Tshape3d::Sphere, {0.15, 0.15, 0.15}, true},
                           {"cube", Tshape3d::Cube, {0.15, 0.15, 0.15}, true},
                           {"cone", Tshape3d::Cone, {0.15, 0.15, 0.15}, true},
                           {"bar", Tshape3d::Cylinder, {0.08, 0.3, 0.08}, true},
                           {"thin bar", Tshape3d::Cylinder, {0.005, 0.3, 0.005}, true},
                           {"rod of the frame", Tshape3d::Cylinder, {0.08, 0.3, 0.08}, false}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tscene s;
        Tobject3d* solid = s.v.add(c.shape, flatmaterial(red));
        solid->size = c.size;
        solid->angles = {0, 0, 20};
        solid->mark = c.mark;
        Tobject3d* name = addplaced(s.v, "Petal", {0.02, 0.01, -0.5}, Ttextplace3d::Name);
        name->visible = false;
        s.render();
        std::vector<QPoint> marked;
        for (int y = 0; y < s.image.height(); ++y)
            for (int x = 0; x < s.image.width(); ++x) {
                const QColor p(s.image.pixel(x, y));
                if (p.red() > 120 && p.green() < 120 && p.blue() < 120) marked.push_back({x, y});
            }
        ASSERT_FALSE(marked.empty());
        if (c.mark) {
            ASSERT_EQ(s.v.drawing().marks.size(), 1u);
            const QPolygonF outline = s.v.drawing().marks[0].outline;
            EXPECT_EQ(s.v.drawing().marks[0].object, solid);
            int outside = 0;
            for (const QPoint& p : marked) outside += !outline.containsPoint(QPointF(p) + QPointF(0.5, 0.5), Qt::OddEvenFill);
            EXPECT_LE(outside, static_cast<int>(marked.size()) / 50) << "of " << marked.size() << " pixels";
        } else {
            EXPECT_TRUE(s.v.drawing().marks.empty());
        }
        name->visible = true;
        const Tdrawntext3d* t = drawnof(s.render(), name);
        ASSERT_NE(t, nullptr);
        int covered = 0;
        for (const QPoint& p : marked) covered += t->ink.containsPoint(QPointF(p) + QPointF(0.5, 0.5), Qt::OddEvenFill);
        if (c.mark)
            EXPECT_EQ(covered, 0);
        else
            EXPECT_LT(QLineF(t->ink.boundingRect().center(), t->anchor).length(), 1e-6);
    }
}

TEST(Viewport3D, NumbersMoveALittleOffANameOrEachOtherOrAreThinned) {
    {
        // Two numbers on one place and one under the head of a name: the
        // name steps off the number, which keeps its place, and the two
        // numbers stand apart a little off theirs.
        Tscene s;
        std::vector<Tobject3d*> numbers{addplaced(s.v, "1.25", {-0.6, -0.4, 0}, Ttextplace3d::Value),
                                        addplaced(s.v, "1.25", {-0.6, -0.4, 0}, Ttextplace3d::Value),
                                        addplaced(s.v, "7.5", {0.4, -0.4, 0}, Ttextplace3d::Value)};
        Tobject3d* name = addplaced(s.v, "Depth", {0.5, -0.4, 0}, Ttextplace3d::Name);
        const Tdrawing3d& d = s.render();
        const Tdrawntext3d* n = drawnof(d, name);
        ASSERT_NE(n, nullptr);
        const Tdrawntext3d* under = drawnof(d, numbers[2]);
        ASSERT_NE(under, nullptr);
        EXPECT_LT(QLineF(under->ink.boundingRect().center(), under->anchor).length(), 1e-6);
        EXPECT_GT(QLineF(n->ink.boundingRect().center(), n->anchor).length(), 1);
        EXPECT_EQ(n->leader, -1);
        ASSERT_EQ(d.texts.size(), 4u);
        for (std::size_t i = 0; i < d.texts.size(); ++i)
            for (std::size_t j = i + 1; j < d.texts.size(); ++j) EXPECT_TRUE(apart(d.texts[i].ink, d.texts[j].ink));
        for (const Tobject3d* o : numbers) {
            const Tdrawntext3d* t = drawnof(d, o);
            ASSERT_NE(t, nullptr);
            EXPECT_LT(QLineF(t->ink.boundingRect().center(), t->anchor).length(), 2.5 * t->ink.boundingRect().height());
        }
        // Two numbers that stepped apart keep a space between them, so
        // that they never read as one number.
        const QRectF a = drawnof(d, numbers[0])->ink.boundingRect(), b = drawnof(d, numbers[1])->ink.boundingRect();
        const double across = std::max(a.left() - b.right(), b.left() - a.right());
        const double down = std::max(a.top() - b.bottom(), b.top() - a.bottom());
        EXPECT_GE(std::max(across, down), 0.5 * std::min(a.height(), b.height()) - 0.01) << across << " " << down;
    }
    {
        // In a hatch of lines closer than a text is high, a number has no
        // place near its own and is left out; a name is led out of it.
        Tscene s;
        for (int k = -10; k <= 10; ++k) addline(s.v, {-0.8, 0.05 * k, 0}, {0.8, 0.05 * k, 0});
        Tobject3d* number = addplaced(s.v, "3", {0, 0.01, 0}, Ttextplace3d::Value);
        Tobject3d* name = addplaced(s.v, "Chlorophyll", {0, 0.01, 0}, Ttextplace3d::Name);
        const Tdrawing3d& d = s.render();
        EXPECT_EQ(drawnof(d, number), nullptr);
        EXPECT_EQ(d.leftout, std::vector<const Tobject3d*>{number});
        const Tdrawntext3d* n = drawnof(d, name);
        ASSERT_NE(n, nullptr);
        for (const Tdrawnline3d& l : d.lines)
            if (l.text < 0) {
                EXPECT_TRUE(apart(n->ink, thick(l.line, l.width / 2)));
            }
        EXPECT_GE(n->leader, 0);
    }
}

// A line of the frame (a guide: an edge of the box, a tick mark) never
// runs through a name: where guides closer than a name is high leave it no
// clear place, it is left out at 7 points and counted. Across other lines
// (a biplot's vectors) a name that finds no clear place is still drawn.
TEST(Viewport3D, NoNameCrossesAGuideThoughOtherLinesMayPassBehindOne) {
    for (const bool guide : {true, false}) {
        SCOPED_TRACE(guide ? "guides" : "other lines");
        Tscene s;
        // Level lines 3 pixels apart over the whole picture.
        for (int k = -55; k <= 55; ++k)
            s.v.addstick({-3, 0.025 * k, 0}, {3, 0.025 * k, 0}, 0.002, flatmaterial(black))->guide = guide;
        Tobject3d* name = addplaced(s.v, "Chlorophyll", {0, 0.01, 0}, Ttextplace3d::Name);
        const Tdrawing3d& d = s.render();
        const Tdrawntext3d* n = drawnof(d, name);
        if (guide) {
            EXPECT_EQ(n, nullptr);
            EXPECT_EQ(d.namesleftout, std::vector<const Tobject3d*>{name});
            EXPECT_TRUE(std::any_of(d.texts.begin(), d.texts.end(),
                                    [](const Tdrawntext3d& t) { return !t.object && t.text == leftoutnote(1); }));
        } else {
            EXPECT_NE(n, nullptr);
            EXPECT_TRUE(d.namesleftout.empty());
        }
        for (const Tdrawntext3d& t : d.texts)
            for (const Tdrawnline3d& l : d.lines)
                if (l.guide) {
                    EXPECT_TRUE(!t.object || apart(t.ink, thick(l.line, l.width / 2))) << t.text.toStdString();
                }
    }
}

TEST(Viewport3D, FixedTextsStayWhereTheSceneSaysWhateverTheyClashWith) {
    Tscene s;
    Tobject3d* a = addplaced(s.v, "MMMM", {0, 0, 0}, Ttextplace3d::Fixed);
    Tobject3d* b = addplaced(s.v, "MMMM", {0.05, 0, 0}, Ttextplace3d::Fixed);
    const Tdrawing3d& d = s.render();
    ASSERT_NE(drawnof(d, a), nullptr);
    ASSERT_NE(drawnof(d, b), nullptr);
    for (const Tdrawntext3d& t : d.texts) EXPECT_LT(QLineF(t.ink.boundingRect().center(), t.anchor).length(), 1e-6);
    EXPECT_FALSE(apart(drawnof(d, a)->ink, drawnof(d, b)->ink));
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

// A face is left out of a raster render when its box holds no pixel centre:
// every small triangle, painted alone and unsmoothed, colours a pixel only
// when its box holds a centre (checked by painting, not by the rule). Corners
// fall anywhere within a pixel, on its centre and on its edges.
TEST(Viewport3D, AFaceWhoseBoxHoldsNoPixelCentreColoursNoPixel) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> at(2, 4), size(0, 0.9);
    const double snaps[] = {0, 0.5, 1, 0.25};
    int painted = 0, leftout = 0;
    for (int t = 0; t < 4000; ++t) {
        QPointF c[3];
        for (QPointF& p : c) {
            p = {at(rng), at(rng)};
            // Every fourth corner on a half or quarter pixel, where the
            // rasteriser's rounding decides.
            if (t % 4 == 0) p = {std::floor(p.x()) + snaps[t / 4 % 4], std::floor(p.y()) + snaps[(t / 16) % 4]};
        }
        c[1] += QPointF(size(rng), size(rng) / 4);
        c[2] += QPointF(size(rng) / 4, size(rng));
        QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawConvexPolygon(c, 3);
        }
        bool any = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) any = any || img.pixel(x, y) != 0xFFFFFFFFu;
        const QRectF box = QPolygonF({c[0], c[1], c[2]}).boundingRect();
        if (!boxholdspixelcentre(box)) {
            ++leftout;
            EXPECT_FALSE(any) << "triangle " << t << " at " << c[0].x() << "," << c[0].y();
        }
        painted += any;
    }
    EXPECT_GT(leftout, 500);
    EXPECT_GT(painted, 500);
}

// A mesh of faces far smaller than a pixel rendered on a raster looks as it
// does on a canvas that draws every face (a recorded picture played back
// onto the same raster), also where the raster is drawn on moved by whole
// pixels or by part of one.
TEST(Viewport3D, ADenseMeshLooksTheSameWithTheFacesThatColourNoPixelLeftOut) {
    TViewport3D v;
    v.resize(160, 120);
    v.cameraposition = orbit(3, 30, 40);
    auto mesh = std::make_shared<Tmesh3d>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> h(0, 0.05);
    const int n = 160;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            mesh->vertices.push_back({i / double(n), h(rng) + 0.3 * std::sin(i * 0.05), j / double(n)});
            mesh->texcoords.push_back(static_cast<double>(i * n + j) / (n * n));
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j;
            mesh->indices.insert(mesh->indices.end(), {a, a + n, a + n + 1, a + n + 1, a + 1, a});
        }
    QImage strip(1, 360, QImage::Format_ARGB32);
    for (int i = 0; i < 360; ++i) strip.setPixel(0, i, qRgb(i % 256, (7 * i) % 256, 255 - i % 256));
    Tobject3d* o = v.add(Tshape3d::Mesh, texturematerial(strip));
    o->mesh = mesh;
    o->twoside = true;
    QPicture recorded;
    {
        QPainter p(&recorded);
        v.render(p, v.size());
    }
    for (const QPointF shift : {QPointF(0, 0), QPointF(3, 2), QPointF(0.5, 0.25)}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(shift.x(), shift.y())));
        QImage direct(v.size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        QImage played = direct;
        direct.fill(Qt::white);
        played.fill(Qt::white);
        {
            QPainter p(&direct);
            p.translate(shift);
            v.render(p, v.size());
        }
        {
            QPainter p(&played);
            p.translate(shift);
            recorded.play(&p);
        }
        int drawn = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) drawn += !isbackground(direct.pixel(x, y));
        EXPECT_GT(drawn, 2000);
        EXPECT_EQ(direct, played);
    }
    // A screen of two device pixels per unit fills by rules of its own:
    // every face is drawn there, and the picture is the one recorded.
    QImage direct(v.size() * 2, QImage::Format_ARGB32_Premultiplied);
    direct.setDevicePixelRatio(2);
    QImage played = direct;
    direct.fill(Qt::white);
    played.fill(Qt::white);
    {
        QPainter p(&direct);
        v.render(p, v.size());
    }
    {
        QPainter p(&played);
        recorded.play(&p);
    }
    EXPECT_EQ(direct, played);
}

// A view that repaints while a computation on its thread lets the event
// loop run (its Stop check set for large allocations) draws without that
// check: a Stop asked meanwhile ends the computation, never the paint, and
// the computation's check is back afterwards.
TEST(Viewport3D, ARepaintDuringAComputationIgnoresItsStopCheck) {
    TViewport3D v;
    v.resize(200, 150);
    v.cameraposition = orbit(3, 30, 40);
    auto mesh = std::make_shared<Tmesh3d>();
    const int n = 300;  // 180,000 faces: render lists of several megabytes
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) mesh->vertices.push_back({i / double(n), 0.2 * std::sin(i * 0.05), j / double(n)});
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j;
            mesh->indices.insert(mesh->indices.end(), {a, a + n, a + n + 1, a + n + 1, a + 1, a});
        }
    v.add(Tshape3d::Mesh, litmaterial(0xFF4080C0u, 0xFF202020u))->mesh = mesh;
    static int asked = 0;
    const BigTouchCheck stopped = [] {
        ++asked;
        throw std::runtime_error("stopped");
    };
    const BigTouchCheck before = setbigtouchcheck(stopped);
    QImage image(v.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        EXPECT_NO_THROW(v.render(p, v.size()));
    }
    EXPECT_EQ(setbigtouchcheck(before), stopped);
    EXPECT_EQ(asked, 0);
    EXPECT_NE(image.pixel(100, 75), qRgb(255, 255, 255));
}

// ---- Scenes of many objects, painted on a worker --------------------------------

namespace {

// A cloud of `n` points (spheres), each with a stick down to a floor and a
// line to the next, a name in the middle of the cloud and a number at its
// edge: three objects a point, as the 3D plot makes them.
void addcloud(TViewport3D& v, int n, Tcolor3d colour) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    const Tmaterial3dP mat = litmaterial(colour, 0x00202020u);
    Tvec3 last{};
    for (int i = 0; i < n; ++i) {
        const Tvec3 p{u(rng), u(rng), u(rng)};
        Tobject3d* s = v.add(Tshape3d::Sphere, mat, i + 1);
        s->position = p;
        s->size = {0.03, 0.03, 0.03};
        s->mark = true;
        v.addstick(p, {p.x, 0.9, p.z}, 0.004, mat, -(i + 1))->mark = true;
        if (i > 0) v.addstick(last, p, 0.004, mat, 1000000)->mark = true;
        last = p;
    }
    addplaced(v, "Sepal length", {0, 0, 0}, Ttextplace3d::Name);
    addplaced(v, "0.25", {0.9, 0.9, 0}, Ttextplace3d::Value);
}

// Lets the view paint (handing its scene to the worker), waits for the
// worker's picture and lets the view show it; whether it has painted more
// than `renders` times then.
bool paintedafter(TViewport3D& v, int renders) {
    QApplication::processEvents();
    v.finishpicture();
    QApplication::processEvents();
    return v.rendercount() > renders;
}

// A blue cloud of 7000 points in a view of `size`, shown with its picture
// finished; false when no picture was painted.
bool showcloud(TViewport3D& v, QSize size) {
    v.cameraposition = {0, 0, -3};
    v.resize(size);
    addcloud(v, 7000, blue);
    v.show();
    return paintedafter(v, 0);
}

// How many pixels of a picture are not the colour given.
int pixelsnot(const QImage& a, Tcolor3d colour) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) n += x.pixel(c, r) != colour;
    return n;
}

}  // namespace

TEST(Viewport3D, APictureOfManyObjectsPaintedOnAWorkerIsTheRenderAtOnce) {
    TViewport3D v;
    v.cameraposition = {0, 0, -3};
    v.resize(320, 240);
    addcloud(v, 7000, blue);
    ASSERT_GE(v.objects().size(), TViewport3D::backgroundfrom);
    const int before = v.rendercount();
    v.show();
    ASSERT_TRUE(paintedafter(v, before));
    const Tdrawing3d shown = v.drawing();
    const QImage picture = v.grab().toImage();
    // The same scene drawn at once, on this thread.
    const QImage atonce = v.snapshot(v.size());
    const Tdrawing3d& d = v.drawing();
    EXPECT_EQ(pixelsapart(picture, atonce), 0);
    EXPECT_EQ(shown.size, d.size);
    EXPECT_EQ(shown.marks.size(), d.marks.size());
    EXPECT_EQ(shown.lines.size(), d.lines.size());
    ASSERT_EQ(shown.texts.size(), d.texts.size());
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        EXPECT_EQ(shown.texts[i].text, d.texts[i].text);
        EXPECT_EQ(shown.texts[i].ink, d.texts[i].ink) << d.texts[i].text.toStdString();
        EXPECT_EQ(shown.texts[i].leader, d.texts[i].leader);
    }
    // The marks are the scene's objects, as at once.
    for (std::size_t i = 0; i < d.marks.size(); i += 997) {
        EXPECT_EQ(shown.marks[i].object, d.marks[i].object);
        EXPECT_EQ(shown.marks[i].outline, d.marks[i].outline);
    }
}

// A scene built apart from the view and painted where it was built: the
// view's first paint shows that picture, which is the scene drawn at once,
// as long as the view still sees the scene as the picture does. A view
// turned or resized meanwhile shows nothing of it (its background until
// its worker has painted the scene as it sees it now).
TEST(Viewport3D, APicturePaintedWithItsSceneIsShownFirstOnlyWhileTheViewSeesItSo) {
    enum class Tmeanwhile { Nothing, Turned, Resized };
    for (const Tmeanwhile meanwhile : {Tmeanwhile::Nothing, Tmeanwhile::Turned, Tmeanwhile::Resized}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        TViewport3D v;
        v.cameraposition = {0, 0, -3};
        v.resize(300, 220);
        v.show();
        QApplication::processEvents();
        TViewport3D builder;
        addcloud(builder, 7000, blue);
        Tscene3d scene = builder.release();
        Tpicture3d picture = TViewport3D::paintahead(scene, v.sight());
        ASSERT_FALSE(picture.image.isNull());
        if (meanwhile == Tmeanwhile::Turned) v.cameraposition = {0.4, 0.2, -3};
        if (meanwhile == Tmeanwhile::Resized) v.resize(280, 220);
        const int before = v.rendercount();
        v.adopt(std::move(scene), std::move(picture));
        const QImage first = v.grab().toImage();
        const Tdrawing3d shown = v.drawing();
        if (meanwhile == Tmeanwhile::Nothing) {
            EXPECT_EQ(v.rendercount(), before + 1);
            const QImage atonce = v.snapshot(v.size());
            EXPECT_EQ(pixelsapart(first, atonce), 0);
            EXPECT_TRUE(samedrawing(shown, v.drawing()));
            continue;
        }
        EXPECT_EQ(pixelsnot(first, v.background), 0);
        ASSERT_TRUE(paintedafter(v, v.rendercount()));
        const QImage later = v.grab().toImage();
        const Tdrawing3d drawn = v.drawing();
        EXPECT_EQ(pixelsapart(later, v.snapshot(v.size())), 0);
        EXPECT_TRUE(samedrawing(drawn, v.drawing()));
    }
}

// Painting ahead hears when to stop, and paints no scene a view draws at
// its paint.
TEST(Viewport3D, APictureStoppedOrOfASmallSceneIsNotPaintedAhead) {
    TViewport3D builder;
    addcloud(builder, 7000, blue);
    Tsight3d sight = builder.sight();
    sight.size = {200, 150};
    sight.cameraposition = {0, 0, -3};
    int heard = 0;
    const Tpicture3d stopped = TViewport3D::paintahead(builder.release(), sight, [&heard](int thousandths) {
        ++heard;
        return thousandths < 300;
    });
    EXPECT_GT(heard, 1);
    EXPECT_TRUE(stopped.image.isNull());
    addcloud(builder, 100, blue);
    EXPECT_TRUE(TViewport3D::paintahead(builder.release(), sight).image.isNull());
}

TEST(Viewport3D, APictureOfAnEarlierSceneIsNeverTakenForTheSceneAsItIs) {
    auto v = std::make_unique<TViewport3D>();
    v->cameraposition = {0, 0, -3};
    v->resize(320, 240);
    addcloud(*v, 7000, blue);
    v->show();
    ASSERT_TRUE(paintedafter(*v, 0));
    // The cloud turns red: the blue picture stays on the view until the red
    // one is shown, but is no render of the scene as it is now.
    for (const auto& o : v->objects())
        if (o->material && o->material->kind == Tmaterialkind::Lit) o->material->diffuse = red;
    v->invalidate();
    const int before = v->rendercount();
    QApplication::processEvents();
    ASSERT_TRUE(paintedafter(*v, before));
    const QImage picture = v->grab().toImage();
    EXPECT_EQ(pixelsapart(picture, v->snapshot(v->size())), 0);
    // While the picture of the moved camera is under way, the red one stays
    // on the view with what it drew.
    const Tdrawing3d red = v->drawing();
    const int shown = v->rendercount();
    v->cameraposition = {0, 0, -2.5};
    v->invalidate();
    QApplication::processEvents();
    EXPECT_EQ(v->rendercount(), shown);
    EXPECT_EQ(pixelsapart(v->grab().toImage(), picture), 0);
    EXPECT_EQ(v->drawing().marks.size(), red.marks.size());
    ASSERT_EQ(v->drawing().texts.size(), red.texts.size());
    for (std::size_t i = 0; i < red.texts.size(); ++i) EXPECT_EQ(v->drawing().texts[i].ink, red.texts[i].ink);
    // A view closed while its picture is under way waits for the worker,
    // whose picture is then never delivered (a sanitized build sees one
    // that is).
    v.reset();
    QApplication::processEvents();
}

TEST(Viewport3D, ASceneCutBelowManyObjectsIsPaintedAtOnceAgain) {
    TViewport3D v;
    v.cameraposition = {0, 0, -3};
    v.resize(200, 150);
    addcloud(v, 7000, blue);
    v.show();
    QApplication::processEvents();
    // The large picture under way is left; the small scene shows at the
    // next paint.
    v.clear();
    addcloud(v, 50, red);
    v.invalidate();
    const int before = v.rendercount();
    QApplication::processEvents();
    EXPECT_EQ(v.rendercount(), before + 1);
    EXPECT_EQ(v.drawing().marks.size(), 50u + 50u + 49u);
    // The large picture given up never ends up on the view, however long
    // it is left.
    v.finishpicture();
    QApplication::processEvents();
    EXPECT_EQ(v.rendercount(), before + 1);
    EXPECT_EQ(v.drawing().marks.size(), 50u + 50u + 49u);
    EXPECT_EQ(pixelsapart(v.grab().toImage(), v.snapshot(v.size())), 0);
}

TEST(Viewport3D, AfterASmallSceneTheLargeOneBeforeItIsNotShownForTheNext) {
    TViewport3D v;
    ASSERT_TRUE(showcloud(v, {200, 150}));
    v.clear();
    addcloud(v, 50, red);
    v.invalidate();
    QApplication::processEvents();
    // A large scene again: until its picture is finished the view shows
    // its background, neither the blue cloud nor the small red one.
    v.clear();
    v.background = 0xFFFFFFF0u;
    addcloud(v, 7000, 0xFF00A000u);
    v.invalidate();
    const int before = v.rendercount();
    QApplication::processEvents();
    EXPECT_EQ(pixelsnot(v.grab().toImage(), v.background), 0);
    ASSERT_TRUE(paintedafter(v, before));
    EXPECT_EQ(pixelsapart(v.grab().toImage(), v.snapshot(v.size())), 0);
}

TEST(Viewport3D, ACameraThatSeesNothingLeavesNoEarlierPictureOnTheView) {
    TViewport3D v;
    ASSERT_TRUE(showcloud(v, {200, 150}));
    ASSERT_FALSE(v.drawing().marks.empty());
    // The camera stands on its target: the view shows its background and
    // has drawn nothing.
    v.cameraposition = v.cameratarget;
    v.invalidate();
    ASSERT_TRUE(paintedafter(v, v.rendercount()));
    EXPECT_TRUE(v.drawing().marks.empty());
    EXPECT_TRUE(v.drawing().lines.empty());
    EXPECT_TRUE(v.drawing().texts.empty());
    EXPECT_EQ(pixelsnot(v.grab().toImage(), v.background), 0);
}

// A camera dragged: every paint asks for a picture of a new scene before the
// last is finished. The one shown in the end is that of the scene as it is.
TEST(Viewport3D, PicturesAskedForQuickerThanTheyArePaintedEndWithTheLastScene) {
    TViewport3D v;
    ASSERT_TRUE(showcloud(v, {240, 180}));
    for (int step = 1; step <= 12; ++step) {
        v.cameraposition = {0.1 * step, 0.05 * step, -3};
        v.invalidate();
        QApplication::processEvents();
    }
    const int before = v.rendercount();
    v.finishpicture();
    QApplication::processEvents();
    EXPECT_EQ(v.rendercount(), before + 1);
    const Tdrawing3d shown = v.drawing();
    EXPECT_EQ(pixelsapart(v.grab().toImage(), v.snapshot(v.size())), 0);
    EXPECT_EQ(shown.marks.size(), v.drawing().marks.size());
    ASSERT_EQ(shown.texts.size(), v.drawing().texts.size());
    for (std::size_t i = 0; i < shown.texts.size(); ++i) EXPECT_EQ(shown.texts[i].ink, v.drawing().texts[i].ink);
}

// Print takes the window's picture with grabnow: a 3D view in it is drawn as
// its scene is, also while its own picture is still being painted.
TEST(Viewport3D, AGrabForPrintDrawsTheSceneAsItIs) {
    QWidget window;
    window.resize(300, 220);
    auto* v = new TViewport3D(&window);
    v->setGeometry(20, 10, 240, 180);
    v->cameraposition = {0, 0, -3};
    addcloud(*v, 7000, blue);
    window.show();
    const QImage first = TViewport3D::grabnow(&window).toImage();
    EXPECT_EQ(pixelsapart(first.copy(v->geometry()), v->snapshot(v->size())), 0);
    ASSERT_TRUE(paintedafter(*v, 0));
    // The cloud turns red, and its picture is under way.
    for (const auto& o : v->objects())
        if (o->material && o->material->kind == Tmaterialkind::Lit) o->material->diffuse = red;
    v->invalidate();
    QApplication::processEvents();
    const QImage later = TViewport3D::grabnow(&window).toImage();
    EXPECT_EQ(pixelsapart(later.copy(v->geometry()), v->snapshot(v->size())), 0);
    EXPECT_GT(pixelsapart(later, first), 0);
}

// A view keeps the room of a large scene only while a scene needs it.
TEST(Viewport3D, TheRoomOfALargeSceneIsLetGoOnceASmallOneIsShown) {
    TViewport3D v;
    ASSERT_TRUE(showcloud(v, {160, 120}));
    ASSERT_GE(v.room(), v.objects().size());
    v.clear();
    addcloud(v, 50, red);
    v.invalidate();
    QApplication::processEvents();
    EXPECT_GE(v.room(), v.objects().size());
    EXPECT_LT(v.room(), 2000u);
    // Room reserved for a scene being built stays over a paint.
    v.clear();
    v.reserve(30000);
    v.invalidate();
    QApplication::processEvents();
    EXPECT_GE(v.room(), 30000u);
}

// ---- Scenes of many names, labelled on a worker --------------------------------

namespace {

// A biplot: a cloud of `points` marks and `names` vectors from the origin,
// each with its variable's long name at its tip, crowding round the origin
// as the names of a biplot of many variables do.
void addbiplot(TViewport3D& v, int points, int names) {
    std::mt19937 rng(23);
    std::normal_distribution<double> z(0, 0.3);
    const Tmaterial3dP dot = litmaterial(blue, 0x00202020u), vector = flatmaterial(black);
    for (int i = 0; i < points; ++i) {
        Tobject3d* s = v.add(Tshape3d::Sphere, dot, i + 1);
        s->position = {z(rng), z(rng), z(rng)};
        s->size = {0.02, 0.02, 0.02};
        s->mark = true;
    }
    for (int j = 0; j < names; ++j) {
        const Tvec3 tip{z(rng), z(rng), z(rng)};
        v.addstick({0, 0, 0}, tip, 0.003, vector, 1000000);
        addplaced(v, QStringLiteral("Globigerinoides variable %1").arg(j + 1), tip, Ttextplace3d::Name);
    }
}

// How many names a render drew and left out.
std::size_t namesof(const Tdrawing3d& d) {
    std::size_t n = d.namesleftout.size();
    for (const Tdrawntext3d& t : d.texts) n += t.object && t.object->place == Ttextplace3d::Name;
    return n;
}

}  // namespace

// What decides is what laying the names costs, their number times the
// objects drawn, not the objects alone: the same cloud and vectors with
// three names are drawn at the paint, with a crowd of names the paint
// shows the scene without them at once (no picture of the scene yet) and
// the worker's picture with them follows; that picture is the scene
// drawn at once, names and all. Copy and Print take it with its names.
TEST(Viewport3D, ASceneOfManyNamesIsLabelledOnTheWorkerWhileShownWithoutThem) {
    struct Tcase {
        const char* what;
        int names;
        bool worker;
    };
    const Tcase cases[] = {{"three names", 3, false}, {"a crowd of names", 150, true}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TViewport3D v;
        v.cameraposition = orbit(3, -70, 20);
        v.resize(320, 240);
        v.show();
        QApplication::processEvents();
        addbiplot(v, 200, c.names);
        ASSERT_LT(v.objects().size(), TViewport3D::backgroundfrom);
        v.invalidate();
        const int before = v.rendercount();
        v.repaint();
        if (!c.worker) {
            EXPECT_EQ(v.rendercount(), before + 1);
            EXPECT_EQ(namesof(v.drawing()), 3u);
            continue;
        }
        // The stand-in: every point and vector where the scene puts it,
        // no name laid.
        const Tdrawing3d standin = v.drawing();
        EXPECT_EQ(v.rendercount(), before);
        EXPECT_EQ(namesof(standin), 0u);
        const QImage shownfirst = v.grab().toImage();
        ASSERT_TRUE(paintedafter(v, before));
        const Tdrawing3d shown = v.drawing();
        const QImage picture = v.grab().toImage();
        EXPECT_EQ(namesof(shown), static_cast<std::size_t>(c.names));
        EXPECT_EQ(pixelsapart(picture, v.snapshot(v.size())), 0);
        EXPECT_TRUE(samedrawing(shown, v.drawing()));
        ASSERT_EQ(standin.marks.size(), shown.marks.size());
        for (std::size_t i = 0; i < shown.marks.size(); ++i) EXPECT_EQ(standin.marks[i].outline, shown.marks[i].outline);
        EXPECT_GT(pixelsapart(picture, shownfirst), 0);

        // Turned: the stand-in again until the picture is painted; Copy
        // (picture()) and Print (grabnow) wait for it.
        v.cameraposition = orbit(3, -50, 25);
        v.invalidate();
        v.repaint();
        EXPECT_EQ(namesof(v.drawing()), 0u);
        const QImage copied = v.picture();
        const Tdrawing3d copieddrawing = v.drawing();
        EXPECT_EQ(pixelsapart(copied, v.snapshot(v.size())), 0);
        EXPECT_TRUE(samedrawing(copieddrawing, v.drawing()));
        v.cameraposition = orbit(3, -30, 25);
        v.invalidate();
        v.repaint();
        EXPECT_EQ(namesof(v.drawing()), 0u);
        const QImage printed = TViewport3D::grabnow(&v).toImage();
        const Tdrawing3d printeddrawing = v.drawing();
        EXPECT_EQ(pixelsapart(printed, v.snapshot(v.size())), 0);
        EXPECT_TRUE(samedrawing(printeddrawing, v.drawing()));
        EXPECT_EQ(namesof(printeddrawing), static_cast<std::size_t>(c.names));
    }
}

// A view turned again and again while its names are laid: each turn gives
// up the picture under way, none is shown until the view rests, and the one
// shown then is of the scene as it was last turned.
TEST(Viewport3D, TurnsQuickerThanTheNamesAreLaidEndWithThePictureOfTheLastTurn) {
    TViewport3D v;
    v.resize(320, 240);
    v.cameraposition = orbit(3, -70, 20);
    addbiplot(v, 200, 150);
    v.show();
    QApplication::processEvents();
    const int before = v.rendercount();
    for (int step = 1; step <= 8; ++step) {
        v.cameraposition = orbit(3, -70 + 5 * step, 20);
        v.invalidate();
        v.repaint();
        EXPECT_EQ(namesof(v.drawing()), 0u);
    }
    EXPECT_EQ(v.rendercount(), before);
    v.finishpicture();
    QApplication::processEvents();
    EXPECT_EQ(v.rendercount(), before + 1);
    const Tdrawing3d shown = v.drawing();
    EXPECT_EQ(namesof(shown), 150u);
    EXPECT_EQ(pixelsapart(v.grab().toImage(), v.snapshot(v.size())), 0);
    EXPECT_TRUE(samedrawing(shown, v.drawing()));
}

// Laying a crowd of names is watched name by name: a render told to stop
// amid the names ends there, and one left to go on hears its names laid
// step by step, finishing the picture a view of that sight shows first.
TEST(Viewport3D, LayingACrowdOfNamesEndsAmidTheNamesWhenToldToStop) {
    TViewport3D v;
    v.resize(320, 240);
    v.cameraposition = orbit(3, -70, 20);
    v.show();
    QApplication::processEvents();
    TViewport3D builder;
    addbiplot(builder, 200, 150);
    Tscene3d scene = builder.release();

    bool stopped = false;
    int heardafter = 0;
    const Tpicture3d given = TViewport3D::paintahead(scene, v.sight(), [&](int thousandths) {
        heardafter += stopped;
        if (thousandths > 250 && thousandths < 330) stopped = true;
        return !stopped;
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(heardafter, 0);
    EXPECT_TRUE(given.image.isNull());

    std::vector<int> heard;
    Tpicture3d picture = TViewport3D::paintahead(scene, v.sight(), [&](int thousandths) {
        heard.push_back(thousandths);
        return true;
    });
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_GE(std::count_if(heard.begin(), heard.end(), [](int t) { return t > 250 && t < 330; }), 150);
    const int before = v.rendercount();
    v.adopt(std::move(scene), std::move(picture));
    const QImage first = v.grab().toImage();
    EXPECT_EQ(v.rendercount(), before + 1);
    const Tdrawing3d shown = v.drawing();
    EXPECT_EQ(namesof(shown), 150u);
    EXPECT_EQ(pixelsapart(first, v.snapshot(v.size())), 0);
    EXPECT_TRUE(samedrawing(shown, v.drawing()));
}
