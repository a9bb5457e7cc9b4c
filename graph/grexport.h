// Storing a graph as an SVG or PDF file: the render pass writes the document
// into the context's in-memory target, and the file is replaced only after a
// complete render (QSaveFile), so a refused or failed export leaves any
// previous file as it was and never an empty one.
#pragma once

#include <QByteArray>
#include <QString>

#include "graph/grcontext.h"

class QImage;

namespace stelk {

enum class graphfiletype { Svg, Pdf };

// Renders g into the file. Shows the reason through the dialog layer and
// answers false when the graph cannot be drawn (margins wider than the
// bitmap, empty or reversed range) or the file cannot be written. A large
// graph shows how far it is; Stop answers false without a word.
// For PDF the caller chooses the font naming with g.truetypes first.
bool exportgraphfile(grcontext& g, const QString& filename, graphfiletype type);

// The picture as a GIF file (Qt has no GIF writer; giflib writes it). A
// picture of at most 256 colours, as graphs mostly are, keeps them exactly;
// one of more (colour maps, photographs) gets a median-cut palette of 256
// and error diffusion, so that gradients show no bands. Transparent parts
// are laid on white. Empty when the picture is empty or larger than a GIF
// can be (65535 pixels a side).
QByteArray gifbytes(const QImage& picture);

}  // namespace stelk
