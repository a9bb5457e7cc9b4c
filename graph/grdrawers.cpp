// The table of object drawers: one row per kind, in the kinds' order. A
// kind's drawer goes into its row when the kind is built (include its
// header above); an empty row means the kind is not drawn. Bbitmap, the 3D
// kinds, Polybez and PolyCard are never drawn, whatever their row holds.
#include <array>

#include "graph/grrender.h"

namespace stelk {

namespace {

std::array<grdrawer, otypecount> builtindrawers() {
    std::array<grdrawer, otypecount> t;
    // Rows are filled as t[static_cast<int>(otype::Dot)] = drawdot; and so on:
    //   Line, Arrow                 drawline, drawarrow
    //   Dot .. Filldiamond          drawdot .. drawfilldiamond (point symbols)
    //   Image                       drawimage
    //   Txt, TxtRight, TxtCenter, TxtRot   drawtxt, drawtxtright, drawtxtcenter, drawtxtrot
    //   Toplabel, Rightlabel        drawtoplabel, drawrightlabel with offset 0 (layer 10 only)
    //   Rec, Horibarline, Vertbarline, Bubble   drawrec, drawhoribarline, drawvertbarline, drawbubble
    //   Polygon, Polyline           drawpolygon, drawpolyline
    //   Arc, Sector                 drawarc, drawsector
    //   Matrix                      drawmatrix
    //   Ellipse, Colcircle          drawellipse, drawcolcircle
    return t;
}

std::array<grdrawer, otypecount>& drawertable() {
    static std::array<grdrawer, otypecount> t = builtindrawers();
    return t;
}

grpasshooks builtinhooks() {
    grpasshooks h;
    // h.repellabels = repellabels; h.colorscale = drawcolorscale;
    // h.axes = drawaxes; h.legend = drawlegend;
    return h;
}

}  // namespace

const grdrawer& drawerfor(otype kind) {
    static const grdrawer none;
    const int k = static_cast<int>(kind);
    return k >= 0 && k < otypecount ? drawertable()[k] : none;
}

grdrawer setdrawer(otype kind, grdrawer drawer) {
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= otypecount) return {};
    grdrawer old = std::move(drawertable()[k]);
    drawertable()[k] = std::move(drawer);
    return old;
}

grpasshooks& renderhooks() {
    static grpasshooks h = builtinhooks();
    return h;
}

}  // namespace stelk
