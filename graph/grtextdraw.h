// The drawers of a graph's text objects (grtexts.h), in the render pass
// after the label placement (grrepel.h): each text where it was placed or
// stands, shortened or left out where it has no room, led to its mark by a
// leader line where the placement moved it away; the note that counts the
// texts left out; and the turned text the axes share.
#pragma once

#include <QString>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Drawers (the render pass's rows).
void drawtxt(grcontext& g, int index, QPainter& canvas);
void drawtxtright(grcontext& g, int index, QPainter& canvas);
void drawtxtcenter(grcontext& g, int index, QPainter& canvas);
void drawtxtrot(grcontext& g, int index, QPainter& canvas);
void drawtoplabel(grcontext& g, int index, QPainter& canvas, int offset);
void drawrightlabel(grcontext& g, int index, QPainter& canvas, int offset);

// Draws and writes `text` turned by `angle` degrees (positive turns
// clockwise on screen) with the top-left corner of its box at the pixel
// point (x, y), in `colour`, and records it among the texts drawn. The
// canvas transform is left as it was.
void rotatedtext(grcontext& g, QPainter& canvas, double x, double y, double angle, const QString& text,
                 TColor colour);

// The note that says how many texts the render left out for want of room
// ("3 labels not shown"), drawn last, in the first corner of the bitmap
// where it stands off the plot area and clear of the texts drawn; none when
// nothing was left out. False when a note was due and no corner had room.
bool drawleftoutnote(grcontext& g, QPainter& canvas);

// Width and height of a text in the canvas font (the graph's font).
double grtextwidth(const grcontext& g, const QPainter& canvas, const QString& text);
double grtextheight(const grcontext& g, const QPainter& canvas);
// Fills the text in `colour` into the box (left, top, w, h), centred both
// ways, on one line, fully opaque, and records it among the texts drawn.
void grfilltext(grcontext& g, QPainter& canvas, double left, double top, double w, double h, const QString& text,
                TColor colour);

}  // namespace stelk
