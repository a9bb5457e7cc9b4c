// A graph with its preferences window, for the tests of the window and of
// the export: one dot in the range 0..10 x 0..10 on the classic margins of
// 80, renders and re-plots counted.
#pragma once

#include <QPainter>

#include "graph/graphprefUnit.h"
#include "graph/grscale.h"
#include "grtesthelp.h"
#include "support/testdialogs.h"

namespace stelk::test {

// Installs the real preferences window for the lifetime of the object.
struct prefwindowinstalled {
    prefwindowfactory old;
    prefwindowinstalled() : old(setprefwindowfactory({})) { installgraphprefwindow(); }
    ~prefwindowinstalled() { setprefwindowfactory(std::move(old)); }
};

struct prefgraph {
    prefwindowinstalled installed;  // before the graph is made
    int redraws = 0;                // complete renders (the dot's drawer runs once per render)
    int replots = 0;                // plotcallback calls
    drawerswap counter;
    testgraph t;
    TgraphprefForm* form = nullptr;

    explicit prefgraph(int w = 480, int h = 414)
        : counter(otype::Dot, [this](grcontext&, int, QPainter&) { ++redraws; }), t(w, h) {
        t->plotcallback = [this] { ++replots; };
        t->grobjects.push_back(makeobject(otype::Dot, 5, 5, 5, 5));
        askmargins(*t);
        setrange(0, 10, 0, 10);
        form = dynamic_cast<TgraphprefForm*>(t->prefForm.data());
        dialogs().clear();
    }
    grcontext& g() { return *t; }
    void setrange(double x0, double x1, double y0, double y1) { stelk::test::setrange(*t, x0, x1, y0, y1); }
    void resetcounts() { redraws = replots = 0; }
};

}  // namespace stelk::test
