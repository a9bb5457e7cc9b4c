// The map of the map window: a Web Mercator map of 256-pixel XYZ tiles at
// whole zoom levels 1 to 18, drawn on QPainter.
//
// - Base layer: the Natural Earth land and country outlines compiled into
//   the program (resources/naturalearth), sea, land and the borders two
//   countries share, at 1:110 million up to zoom 3 and 1:50 million above,
//   repeated east and west. It always shows, so the map works offline;
//   tiles cover it where they have arrived.
// - Tiles: from a tile address with {z}, {x} and {y} ("" for none), fetched
//   through Qt Network for the visible tiles only, with a disk cache and a
//   User-Agent naming the program and its version. When the server does not
//   answer, one note on the map says so (no dialog).
// - Objects: markers with SVG icons (rendered by Qt Svg, one picture per
//   icon text), polygons, polylines, circles in metres on the ground, and
//   heat maps; drawn above the tiles, with the layer's attribution.
// - Interaction: dragging pans; the wheel zooms by one level and reports
//   the new level. The bounds, zoom and screenshot requests are answered
//   at once through the signals.
#pragma once

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QWidget>

#include "platform/mapobjects.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace stelk {

// A file of the base layer as compiled into the program ("land-110m.json",
// "countries-50m.json", "LICENSE", ...); empty when there is none.
QByteArray baselayerfile(const QString& name);

class TmapView : public QWidget {
    Q_OBJECT
public:
    explicit TmapView(QWidget* parent = nullptr);
    ~TmapView() override;

    static constexpr int tilesize = 256;
    static constexpr int minzoom = 1, maxzoom = 18;
    // The base layer's colours.
    static constexpr std::uint32_t seaColor = 0xFFAAD3DFu;
    static constexpr std::uint32_t landColor = 0xFFF2EFE9u;
    static constexpr std::uint32_t borderColor = 0xFF9E9AA8u;

    // The view: its centre and whole zoom level (clamped to 1..18).
    void setcenter(double lat, double lon);
    MapCoordinate center() const { return center_; }
    void setzoom(int level);
    int zoom() const { return zoom_; }

    // Requests, answered at once through the signals below.
    void getbounds();
    void getzoomlevel();
    void capturescreenshot();

    // Changes between beginupdate and endupdate are drawn once, at the end.
    void beginupdate();
    void endupdate();
    // Removes markers, polygons, polylines, circles and heat maps.
    void clearall();
    void addmarker(const MapMarker& m);
    void addpolygon(const MapShape& s);
    void addpolyline(const MapShape& s);
    void addcircle(const MapCircle& c);
    void addheatmap(std::vector<MapHeatPoint> points);
    // Everything the map shows at once, in place of what it showed (the
    // objects of a large selection are moved in, not copied one by one).
    void setobjects(MapObjects objects);
    const MapObjects& objects() const { return objects_; }

    // Tiles: none after cleartilelayers; settileserver names the address
    // template and the attribution the map shows with its tiles.
    void cleartilelayers();
    void settileserver(const QString& urltemplate, const QString& attribution);
    QString tileserver() const { return template_; }
    QString attribution() const;
    // The note shown when the tile server did not answer ("" while none),
    // and how often a note was put up.
    QString note() const { return note_; }
    int notecount() const { return notecount_; }
    // Tiles received, and requests still waiting.
    int tilesloaded() const { return loaded_; }
    int pendingtiles() const { return static_cast<int>(pending_.size()); }

    // The frame as the widget shows it.
    QImage frame();
    // Pixel position of a coordinate in the view (the copy of the world
    // nearest the centre), and back.
    QPointF toscreen(double lat, double lon) const;
    MapCoordinate tocoordinate(QPointF p) const;

signals:
    void boundsReported(double swlat, double swlon, double nelat, double nelon);
    void zoomReported(int level);
    void screenshotReady(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double worldsize() const;
    // The centre in world pixels.
    QPointF centerpixel() const;
    void render(QPainter& p, QSize size);
    void drawbase(QPainter& p, QSize size);
    void drawtiles(QPainter& p, QSize size);
    void drawobjects(QPainter& p, QSize size);
    void drawheat(QPainter& p, QSize size, const std::vector<MapHeatPoint>& points);
    void requesttile(const QString& url);
    void tilefinished(QNetworkReply* reply);
    // An icon's picture, cut to its drawn pixels: the picture, where it
    // stands in the icon, and the icon's full size.
    struct Icon {
        QImage image;
        QPoint offset;
        QSize full;
    };
    static Icon rendericon(const QString& text);
    // The pixel size an SVG icon's text declares for itself.
    static QSize declaredsize(const QString& icon);
    void changed();

    MapCoordinate center_{40.689247, -74.044502};
    int zoom_ = 2;
    int updating_ = 0;
    MapObjects objects_;
    QString template_, attribution_;
    QNetworkAccessManager* network_ = nullptr;
    QHash<QString, QImage> tiles_;
    QHash<QString, QNetworkReply*> pending_;
    QSet<QString> failed_;
    int loaded_ = 0;
    QString note_;
    int notecount_ = 0;
    QHash<QString, Icon> icons_;
    // The base layer of the last frame, kept while the view stays.
    QImage base_;
    QString basekey_;
    bool dragging_ = false;
    QPointF dragfrom_;
};

}  // namespace stelk
