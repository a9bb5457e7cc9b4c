// What the map view draws over its base layer and tiles, as plain records:
// markers with SVG icons, polygons and polylines, circles measured in
// metres on the ground, and heat maps. Positions are latitude and
// longitude in degrees; colours 32-bit ARGB.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace stelk {

struct MapCoordinate {
    double lat = 0, lon = 0;
};

enum class MapAnchor {
    Center,      // the icon's centre on the position (lifted, see lift)
    BottomLeft,  // the icon's lower-left corner on the position
};

struct MapMarker {
    MapCoordinate at;
    QString title;
    // The icon as an image address: an SVG data address
    // ("data:image/svg+xml;utf8,<svg ...>") or plain SVG text.
    QString icon;
    // The view draws the icon this many degrees of latitude above the
    // position: a caller that placed the marker d degrees low gets it
    // centred on its row at every zoom.
    double lift = 0;
    MapAnchor anchor = MapAnchor::Center;
};

struct MapShape {
    std::vector<MapCoordinate> coordinates;
    std::uint32_t fillColor = 0;
    double fillOpacity = 0;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 1;
};

struct MapCircle {
    MapCoordinate center;
    double radius = 0;  // metres
    std::uint32_t fillColor = 0;
    double fillOpacity = 0;
    std::uint32_t strokeColor = 0xFF000000u;
    double strokeWidth = 1;
    QString name;
};

struct MapHeatPoint {
    MapCoordinate at;
    double weight = 1;
};

// Everything one redraw puts on the map.
struct MapObjects {
    std::vector<MapMarker> markers;
    std::vector<MapShape> polygons, polylines;
    std::vector<MapCircle> circles;
    std::vector<std::vector<MapHeatPoint>> heatmaps;
};

}  // namespace stelk
