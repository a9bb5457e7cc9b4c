// The check of a 3D view (support/viewcheck3d.h): each rule caught on a
// small scene that breaks it, and a scene whose names the view moves clear
// passing them all.
#include <gtest/gtest.h>

#include <set>

#include "platform/viewport3d.h"
#include "support/viewcheck3d.h"

using namespace stelk;
using stelk::test::figurefault;
using stelk::test::viewfaults;

namespace {

// A view of 400 x 300 seen from 3 units in front of the origin, with a
// small data mark in its lower right corner unless it is to be empty.
struct Tview {
    TViewport3D v;
    explicit Tview(bool data = true) {
        v.cameraposition = {0, 0, -3};
        v.resize(400, 300);
        if (data) point({1.4, -1.0, 0}, 0.02);
    }
    // A centred text 100 x 10 units at scale 0.01 (about 120 x 12 pixels).
    Tobject3d* text(const QString& s, Tvec3 at, Ttextplace3d place) {
        Tobject3d* t = v.add(Tshape3d::Text, flatmaterial(0xFF000000u));
        t->text = s;
        t->size = {100, 10, 0};
        t->scale = {0.01, 0.01, 0.01};
        t->align = Ttextalign3d::Center;
        t->position = at;
        t->place = place;
        return t;
    }
    void line(Tvec3 a, Tvec3 b) { v.addstick(a, b, 0.002, flatmaterial(0xFF000000u)); }
    // A data mark: a sphere of the given size.
    void point(Tvec3 at, double size) {
        Tobject3d* p = v.add(Tshape3d::Sphere, flatmaterial(0xFFFF0000u));
        p->position = at;
        p->size = {size, size, size};
        p->mark = true;
    }
    std::set<int> rules() {
        stelk::test::renderview(v);
        std::set<int> out;
        for (const figurefault& f : viewfaults(v)) out.insert(f.rule);
        return out;
    }
};

}  // namespace

TEST(ViewRules, EachRuleCatchesAViewThatBreaksIt) {
    {
        Tview w;  // two texts that stay where they are put, one over the other
        w.text("Sepal length", {0, 0, 0}, Ttextplace3d::Fixed);
        w.text("Sepal width", {0.1, 0.02, 0}, Ttextplace3d::Fixed);
        EXPECT_EQ(w.rules(), std::set<int>{1});
    }
    {
        // A name over a point that fills the view has nowhere to go: the view
        // leaves it out rather than cover the data (rule 2), and counts it.
        Tview w;
        w.text("Petal width", {0, 0, -0.5}, Ttextplace3d::Name);
        w.point({0, 0, -1}, 3.6);
        EXPECT_EQ(w.rules(), std::set<int>{});
        EXPECT_EQ(w.v.drawing().namesleftout.size(), 1u);
    }
    {
        Tview w;  // a text running past the left edge
        w.text("Temperature", {-1.6, 0, 0}, Ttextplace3d::Fixed);
        EXPECT_EQ(w.rules(), std::set<int>{3});
    }
    {
        Tview w;  // a name behind the camera is not drawn
        w.text("PC 1", {0, 0, 0}, Ttextplace3d::Fixed);
        w.text("PC 2", {0, 0.5, -5}, Ttextplace3d::Name);
        EXPECT_EQ(w.rules(), std::set<int>{9});
    }
    {
        Tview w;  // an edge of a box through a text
        w.text("Depth", {0, 0, 0}, Ttextplace3d::Fixed);
        w.line({-0.5, 0, 0}, {0.5, 0, 0});
        EXPECT_EQ(w.rules(), std::set<int>{11});
    }
    {
        Tview w(false);  // axis titles around nothing: a surface that formed no triangle
        w.text("Depth", {0, 0.8, 0}, Ttextplace3d::Fixed);
        Tobject3d* m = w.v.add(Tshape3d::Mesh, flatmaterial(0xFF0000FFu));
        m->mesh = std::make_shared<Tmesh3d>();
        EXPECT_EQ(w.rules(), std::set<int>{7});
        m->mesh->vertices = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}};
        m->mesh->indices = {0, 1, 2};
        EXPECT_EQ(w.rules(), std::set<int>{});
    }
}

TEST(ViewRules, AViewThatMovesItsNamesClearAndThinsItsNumbersPasses) {
    // The scenes above, with names and numbers in place of fixed texts, and
    // numbers the view leaves out (one turned away, one in a hatch).
    Tview w;
    w.text("Sepal length", {0, 0, 0}, Ttextplace3d::Name);
    w.text("Sepal width", {0.1, 0.02, 0}, Ttextplace3d::Name);
    w.text("Temperature", {-1.6, 0, 0}, Ttextplace3d::Name);
    w.text("Depth", {0, 0, 0}, Ttextplace3d::Name);
    w.text("2.5", {0, 0.5, 0}, Ttextplace3d::Value)->angles = {0, 180, 0};
    for (int k = -4; k <= 4; ++k) w.line({-0.5, 0.4 + 0.04 * k, 0}, {0.5, 0.4 + 0.04 * k, 0});
    w.text("5", {0, 0.4, 0}, Ttextplace3d::Value);
    w.line({-0.5, 0, 0}, {0.5, 0, 0});
    w.point({0.3, -0.3, 0}, 0.2);
    w.text("Petal width", {0.3, -0.3, -0.5}, Ttextplace3d::Name);
    EXPECT_EQ(w.rules(), std::set<int>{});
    EXPECT_EQ(w.v.drawing().texts.size(), 5u);
}
