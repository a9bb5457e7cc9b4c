#include "graph/grdrawers.h"

#include <array>

#include "graph/grarcs.h"
#include "graph/grellipse.h"
#include "graph/grimages.h"
#include "graph/grlines.h"
#include "graph/grmatrix.h"
#include "graph/grsymbols.h"
#include "graph/grtextdraw.h"

namespace stelk {

namespace {

// One row per kind, in the kinds' order. A kind's drawer goes into its row
// when the kind is built (include its header above); an empty row means the
// kind is not drawn. Bbitmap, the 3D kinds, Polybez and PolyCard are never
// drawn, whatever their row holds.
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
    auto row = [&t](otype k, grdrawer d) { t[static_cast<int>(k)] = std::move(d); };
    row(otype::Line, drawline);
    row(otype::Arrow, drawarrow);
    row(otype::Dot, drawdot);
    row(otype::Cross, drawcross);
    row(otype::Square, drawsquare);
    row(otype::Crossx, drawcrossx);
    row(otype::Triangle, drawtriangle);
    row(otype::Circle, drawcircle);
    row(otype::Diamond, drawdiamond);
    row(otype::Linesymbol, drawlinesymbol);
    row(otype::Bar, drawbar);
    row(otype::Filledsq, drawfilledsq);
    row(otype::Star, drawstar);
    row(otype::Oval, drawoval);
    row(otype::Filledtri, drawfilledtri);
    row(otype::Invtri, drawinvtri);
    row(otype::Fillinvtri, drawfillinvtri);
    row(otype::Filldiamond, drawfilldiamond);
    row(otype::Image, drawimage);
    row(otype::Txt, drawtxt);
    row(otype::TxtRight, drawtxtright);
    row(otype::TxtCenter, drawtxtcenter);
    row(otype::TxtRot, drawtxtrot);
    row(otype::Toplabel, [](grcontext& g, int i, QPainter& c) { drawtoplabel(g, i, c, 0); });
    row(otype::Rightlabel, [](grcontext& g, int i, QPainter& c) { drawrightlabel(g, i, c, 0); });
    row(otype::Rec, drawrec);
    row(otype::Horibarline, drawhoribarline);
    row(otype::Vertbarline, drawvertbarline);
    row(otype::Bubble, drawbubble);
    row(otype::Polygon, drawpolygon);
    row(otype::Polyline, drawpolyline);
    row(otype::Ellipse, drawellipse);
    row(otype::Colcircle, drawcolcircle);
    row(otype::Arc, drawarc);
    row(otype::Sector, drawsector);
    row(otype::Matrix, drawmatrix);
    return t;
}

std::array<grdrawer, otypecount>& drawertable() {
    static std::array<grdrawer, otypecount> t = builtindrawers();
    return t;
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

}  // namespace stelk
