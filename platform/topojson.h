// Reading the TopoJSON outlines of the map's base layer (Bostock's
// TopoJSON format 1.0: shared arcs, quantized and delta-encoded, each
// position x * scale + translate; an arc index ~i in a ring means arc i
// reversed). Decoded once per file and kept.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <vector>

namespace stelk {

// A decoded topology: every arc as a list of (longitude, latitude).
struct TopoArcs {
    std::vector<std::vector<QPointF>> arcs;
};

struct TopoOutlines {
    // Rings of the polygons of one object (outer rings and holes alike),
    // closed (first point repeated at the end).
    std::vector<std::vector<QPointF>> rings;
    // Lines: the arcs two different geometries of the object share.
    std::vector<std::vector<QPointF>> borders;
};

// The rings and shared arcs of the named object of a TopoJSON text; empty
// when the text is no topology or has no such object.
TopoOutlines decodetopojson(const QByteArray& text, const QString& object);

}  // namespace stelk
