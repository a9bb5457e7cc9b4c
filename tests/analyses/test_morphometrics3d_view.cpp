// The 3D landmark view by the objects of its scene: how many of each tag, where
// the landmarks are mapped, how sticks are turned, what an update moves (and
// that it adds nothing), what a rebuild leaves of the previous scene, and the
// camera and light of its controls.
#include <gtest/gtest.h>

#include <QDial>
#include <QLabel>
#include <QSlider>
#include <cmath>
#include <numbers>

#include "analyses/morphometrics/landmark3dView.h"
#include "forms/view3dpanel.h"
#include "platform/viewport3d.h"

using namespace stelk;

namespace {

int count(const TViewport3D& v, Tshape3d shape, int tag) {
    int n = 0;
    for (const auto& o : v.objects())
        if (o->shape == shape && o->tag == tag) ++n;
    return n;
}

const Tobject3d* find(const TViewport3D& v, Tshape3d shape, int tag) {
    for (const auto& o : v.objects())
        if (o->shape == shape && o->tag == tag) return o.get();
    return nullptr;
}

// Four landmarks: the box is 0..2 x 0..4 x 0..1, its centre (1, 2, 0.5), and
// R the largest half-extent widened by 10 %, 1.1 * 2 = 2.2.
const TarrayD kReference = TarrayD::fromValues({0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1});
const TarrayD kShift = TarrayD::fromValues({1, 1, std::sqrt(2.0), 0, 0, 0, -0.5, 0, 0, 0, 0.3, 0});

TarrayD moved(double s) {
    TarrayD t = kReference;
    for (int j = 1; j <= 12; ++j) t[j] += s * kShift[j];
    return t;
}

void expectnear(Tvec3 a, Tvec3 b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Where the viewport's turns (about X, then Y) take the local -Y axis: the
// apex of a cone.
Tvec3 apexdirection(Tvec3 angles) {
    const double k = std::numbers::pi / 180, ax = angles.x * k, ay = angles.y * k;
    return {-std::sin(ax) * std::sin(ay), -std::cos(ax), -std::sin(ax) * std::cos(ay)};
}

}  // namespace

TEST(Landmark3dScene, ObjectsTagsSizesAndPositions) {
    TViewport3D view;
    Tlandmark3dscene scene;
    // A line, a triangle, a lone number (nothing), a number above k (counts
    // as 4) and a number below 1 (nothing).
    const std::vector<std::vector<int>> links = {{1, 2}, {2, 3, 4}, {5}, {1, 30}, {0, 2}};
    scene.build(view, kReference, moved(2), 4, links, true, true, false);
    EXPECT_DOUBLE_EQ(scene.cx, 1);
    EXPECT_DOUBLE_EQ(scene.cy, 2);
    EXPECT_DOUBLE_EQ(scene.cz, 0.5);
    EXPECT_DOUBLE_EQ(scene.boundsphere_radius, 2.2);
    for (int a = 1; a <= 4; ++a) {
        EXPECT_EQ(count(view, Tshape3d::Sphere, a), 1) << a;
        EXPECT_EQ(count(view, Tshape3d::Cylinder, -a), 1) << a;
        EXPECT_EQ(count(view, Tshape3d::Cone, -a), 1) << a;
    }
    for (int tag : {landmarklinktag(1, 2), landmarklinktag(2, 3), landmarklinktag(3, 4), landmarklinktag(4, 2),
                    landmarklinktag(1, 4)})
        EXPECT_EQ(count(view, Tshape3d::Cylinder, tag), 1) << tag;
    EXPECT_EQ(count(view, Tshape3d::Cylinder, 0), 3);
    EXPECT_EQ(view.objects().size(), 4u + 8u + 5u + 3u);
    ASSERT_EQ(scene.materials.size(), 4u);
    EXPECT_EQ(scene.materials[0]->diffuse, 0xFF808080u);
    EXPECT_EQ(scene.materials[1]->ambient, 0x0000007Fu);
    EXPECT_EQ(scene.materials[2]->diffuse, 0xFFFF0000u);
    EXPECT_EQ(scene.materials[3]->diffuse, 0x00000000u);

    // Landmark 1 moves from (0, 0, 0) to (2, 2, 2 sqrt 2): the sphere sits at
    // ((2 - 1) / 2.2, (0.5 - 2 sqrt 2) / 2.2, (2 - 2) / 2.2).
    const Tobject3d* s1 = find(view, Tshape3d::Sphere, 1);
    expectnear(s1->position, {1 / 2.2, (0.5 - 2 * std::sqrt(2.0)) / 2.2, 0}, 1e-15);
    expectnear(s1->size, {0.05, 0.05, 0.05}, 0);
    // Its arrow: length 4 in data units, height 4 / R at the midpoint, turned
    // by -arccos(Dz / L) = -45 degrees about X and 90 - atan2(Dy, Dx) = 45
    // about Y; the cone's apex points to the target.
    const Tobject3d* shaft = find(view, Tshape3d::Cylinder, -1);
    EXPECT_NEAR(shaft->size.y, 4 / 2.2, 1e-15);
    EXPECT_NEAR(shaft->size.x, 0.012, 1e-15);
    expectnear(shaft->position, {0, (0.5 - std::sqrt(2.0)) / 2.2, -1 / 2.2}, 1e-15);
    expectnear(shaft->angles, {-45, 45, 0}, 1e-12);
    const Tobject3d* head = find(view, Tshape3d::Cone, -1);
    expectnear(head->size, {0.06, 0.06, 0.06}, 1e-15);
    expectnear(head->position, shaft->position, 0);
    // The mapped difference (Dx, -Dz, Dy) / L.
    expectnear(apexdirection(head->angles), {0.5, -std::sqrt(2.0) / 2, 0.5}, 1e-12);
    // Landmark 2 does not move: its arrow has no length and is hidden.
    EXPECT_FALSE(find(view, Tshape3d::Cylinder, -2)->visible);
    EXPECT_FALSE(find(view, Tshape3d::Cone, -2)->visible);
    // The link 3-4 joins the targets (-1, 4, 0) and (0, 0.6, 1).
    const Tobject3d* l34 = find(view, Tshape3d::Cylinder, landmarklinktag(3, 4));
    EXPECT_NEAR(l34->size.y, std::sqrt(1 + 3.4 * 3.4 + 1) / 2.2, 1e-14);
    expectnear(l34->position, {(-0.5 - 1) / 2.2, (0.5 - 0.5) / 2.2, (2.3 - 2) / 2.2}, 1e-14);
    EXPECT_TRUE(l34->visible);
    // The axes lie on the edges of the widened box at (minx2, maxy2, minz2).
    const auto axes = view.bytag(0);
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_NEAR(axes[0]->size.y, 2.2 / 2.2, 1e-15);
    expectnear(axes[0]->position, {0, 0.55 / 2.2, 2.2 / 2.2}, 1e-15);
    expectnear(axes[0]->angles, {0, 0, 90}, 0);
    expectnear(axes[1]->position, {-1.1 / 2.2, 0.55 / 2.2, 0}, 1e-15);
    expectnear(axes[1]->angles, {90, 0, 0}, 0);
    EXPECT_NEAR(axes[2]->size.y, 1.1 / 2.2, 1e-15);
    expectnear(axes[2]->position, {-1.1 / 2.2, 0, 1}, 1e-15);
    EXPECT_NEAR(axes[2]->size.x, 0.008, 1e-15);
}

TEST(Landmark3dScene, UpdatesMoveInPlaceAndRebuildsLeaveNothingStale) {
    TViewport3D view;
    Tlandmark3dscene scene;
    const std::vector<std::vector<int>> links = {{1, 2}, {2, 3, 4}};
    scene.build(view, kReference, moved(1), 4, links, true, true, false);
    const std::size_t objects = view.objects().size();
    const Tvec3 axis = view.bytag(0)[2]->position;

    // Score 0: every target is its reference, no arrow has a length.
    scene.update(view, moved(0), true, true);
    EXPECT_EQ(view.objects().size(), objects);
    expectnear(find(view, Tshape3d::Sphere, 1)->position, scene.scenepoint(0, 0, 0), 0);
    for (int a = 1; a <= 4; ++a) EXPECT_FALSE(find(view, Tshape3d::Cylinder, -a)->visible) << a;
    // A negative score moves the other way along the same direction.
    scene.update(view, moved(-1), true, true);
    expectnear(find(view, Tshape3d::Sphere, 1)->position, scene.scenepoint(-1, -1, -std::sqrt(2.0)), 1e-15);
    expectnear(apexdirection(find(view, Tshape3d::Cone, -1)->angles), {-0.5, std::sqrt(2.0) / 2, -0.5}, 1e-12);
    // The box stays: a large score moves the targets beyond the axes.
    scene.update(view, moved(10), false, true);
    EXPECT_DOUBLE_EQ(scene.boundsphere_radius, 2.2);
    expectnear(view.bytag(0)[2]->position, axis, 0);
    EXPECT_FALSE(find(view, Tshape3d::Cylinder, landmarklinktag(1, 2))->visible);
    EXPECT_TRUE(find(view, Tshape3d::Cylinder, -1)->visible);
    scene.update(view, moved(10), true, false);
    EXPECT_TRUE(find(view, Tshape3d::Cylinder, landmarklinktag(1, 2))->visible);
    EXPECT_FALSE(find(view, Tshape3d::Cone, -1)->visible);
    EXPECT_EQ(view.objects().size(), objects);

    // Two landmarks now: nothing names landmarks 3 and 4, the links are cut
    // to the landmarks there are, and four materials serve the new scene.
    const TarrayD two = TarrayD::fromValues({0, 0, 0, 1, 1, 1});
    scene.build(view, two, two, 2, links, true, true, false);
    for (const auto& o : view.objects()) {
        EXPECT_TRUE(std::abs(o->tag) <= 2 || o->tag > 100000) << o->tag;
        if (o->tag > 100000) {
            EXPECT_LE(o->tag % 10000, 2);
        }
    }
    EXPECT_EQ(view.objects().size(), 2u + 4u + 4u + 3u);
    EXPECT_EQ(scene.materials.size(), 4u);
    // Landmarks that coincide give the scale 1.
    const TarrayD same = TarrayD::fromValues({3, 3, 3, 3, 3, 3});
    scene.build(view, same, same, 2, {}, true, true, true);
    EXPECT_EQ(scene.boundsphere_radius, 1);
    EXPECT_EQ(scene.materials.size(), 3u);
    EXPECT_EQ(find(view, Tshape3d::Sphere, 1)->material, find(view, Tshape3d::Cone, -1)->material);
}

TEST(Landmark3dView, CameraAndLightFromTheControls) {
    Tlandmark3dView view(Tlandmark3dsetup{});
    const TViewport3D& v = *view.Viewport3D1;
    // Azimuth -90, elevation 20, zoom 7: 4 units in front and 20 degrees above.
    const double e = 20 * std::numbers::pi / 180;
    expectnear(v.cameraposition, {0, -4 * std::sin(e), -4 * std::cos(e)}, 1e-12);
    expectnear(v.cameratarget, {0, 0, 0}, 0);
    EXPECT_EQ(view.panel->zoomLabel->text(), "7");
    EXPECT_DOUBLE_EQ(v.lightangles.x, 210);
    view.panel->zoomTrack->setfvalue(10);
    EXPECT_NEAR(length(v.cameraposition), 1, 1e-12);
    view.panel->zoomTrack->setfvalue(1);
    EXPECT_NEAR(length(v.cameraposition), 10, 1e-12);
    // A full turn of the dial brings the camera back.
    view.panel->AziDial->setValue(-180);
    const Tvec3 start = v.cameraposition;
    view.panel->AziDial->setValue(180);
    expectnear(v.cameraposition, start, 1e-12);
    view.panel->lightelTrack->setValue(30);
    EXPECT_DOUBLE_EQ(v.lightangles.x, 120);
    // Camera and light touch no object.
    EXPECT_TRUE(v.objects().empty());
}
