// Image objects: a small picture from one of the eight image-symbol slots
// ("Image 1" .. "Image 8") drawn in place of a point symbol.
//
// The pictures belong to the main window; the engine only names the slot
// and looks the picture up at every render through the picture source that
// the application installs (setsymbolpicturesource). Without a source, or
// for an empty slot, an image object shows nothing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

inline constexpr int symbolpictureslots = 8;

// The picture of slot 1..8 (a null or empty image when none is loaded).
using symbolpicturesource = std::function<QImage(int slot)>;
// Installs the source and returns the previous one.
symbolpicturesource setsymbolpicturesource(symbolpicturesource source);
// The picture in a slot now; null for a slot outside 1..8 or without a source.
QImage symbolpicture(int slot);

// An Image object at world (x, y) showing slot `slot`; a coordinate equal to
// the missing value adds nothing.
void addimage(grcontext& g, double x, double y, int layer, int slot, TColor colour);
// Drawer: the picture at symbolsize/3 of its pixel size, centred on the
// point (no logarithms, no colours), and in SVG as an embedded PNG.
void drawimage(grcontext& g, int index, QPainter& canvas);

// Base64 text broken into lines of 76 characters separated by CR LF.
QByteArray base64lines(const QByteArray& data);

}  // namespace stelk
