/*
 * Draws a Web Mercator map that can be dragged and zoomed, in layers: built-in outlines, tiles
 * from a server if one is set, the caller's shapes, circles, heat maps and markers, then a credit
 * line. Degrees become a point of the unit square, then world pixels by the zoom level, then
 * screen pixels relative to the centre; mouse input runs the same way back. Setters store state
 * and request a repaint, which beginupdate and endupdate can hold back. Painting requests the
 * tiles it lacks, and each reply triggers another paint. Outlines, tiles and icons are cached
 * between paints.
 */
#include "platform/mapview.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "numlib/parallel.h"
#include "platform/topojson.h"

// The outlines are compiled into this library; a static library's resources
// register only when asked by name.
static void initnaturalearth() {
    // Q_INIT_RESOURCE has to be used outside any namespace, which is why this function stands
    // before stelk. The once flag lets several threads ask for the outlines at the same time.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(naturalearth); });
}

namespace stelk {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double maxlat = 85.0511287798066;  // the latitude of the square world's edge
constexpr double earthradius = 6378137;      // the sphere of Web Mercator, metres
const char* const svgprefix = "data:image/svg+xml;utf8,";

// Longitude and latitude to the unit square of Web Mercator (x east, y
// south, the world from 0 to 1).
QPointF unitmercator(double lat, double lon) {
    // The clamp keeps the logarithm finite: the poles, which unwrapped adds to some rings, land on
    // the square's edge instead of at infinity. Latitude 0, longitude 0 gives (0.5, 0.5); a
    // longitude beyond 180 gives an x beyond 1.
    const double phi = std::clamp(lat, -maxlat, maxlat) * pi / 180;
    return {(lon + 180) / 360, (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / pi) / 2};
}

QColor argb(std::uint32_t c) { return QColor::fromRgba(c); }

// One scale of the base layer, projected once.
struct BaseLine {
    // Points in unit square coordinates, independent of the zoom; x may lie outside 0 to 1 for a
    // line that was unwrapped across the antimeridian. The box bounds them, so that drawbase can
    // skip a line without visiting its points.
    std::vector<QPointF> unit;
    QRectF box;
};
struct BaseScale {
    std::vector<BaseLine> land, borders;
};

// The outlines come uncut at the antimeridian: a ring that crosses it jumps
// by 360 degrees of longitude. The longitudes are made continuous instead
// (the map repeats east and west, so a ring may reach beyond 180), and a
// ring that goes once around a pole (Antarctica) is closed along the pole.
std::vector<QPointF> unwrapped(const std::vector<QPointF>& line, bool ring) {
    std::vector<QPointF> out;
    out.reserve(line.size() + 2);
    double shift = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (k > 0) {
            // The jump is measured on the raw longitudes and the shift accumulates. From 179 to
            // -179 the jump is -358, so the shift grows by 360 and the second point becomes 181,
            // two degrees further east.
            const double jump = line[k].x() - line[k - 1].x();
            if (jump > 180) shift -= 360;
            if (jump < -180) shift += 360;
        }
        out.emplace_back(line[k].x() + shift, line[k].y());
    }
    // A closed ring returns to its first longitude unless it went around the pole, in which case
    // its unwrapped ends lie about 360 degrees apart. More than 180 therefore tells the two cases
    // apart.
    if (ring && out.size() > 2 && std::fabs(out.back().x() - out.front().x()) > 180) {
        double mean = 0;
        for (const QPointF& p : out) mean += p.y();
        // The sign of the mean latitude says which pole the ring surrounds. The two added points
        // lead from the last point to the pole and along it back to the first longitude, so the
        // fill covers the whole cap.
        const double pole = mean < 0 ? -90 : 90;
        const double first = out.front().x(), last = out.back().x();
        out.emplace_back(last, pole);
        out.emplace_back(first, pole);
    }
    return out;
}

std::vector<BaseLine> project(const std::vector<std::vector<QPointF>>& lines, bool rings) {
    std::vector<BaseLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        BaseLine b;
        b.unit.reserve(line.size() + 2);
        // The bounds start inverted, so the first point replaces them. A line without points keeps
        // them and fails the view test in drawbase.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const QPointF& p : unwrapped(line, rings)) {
            // The decoded points hold longitude in x and latitude in y, while unitmercator takes
            // the latitude first.
            const QPointF u = unitmercator(p.y(), p.x());
            b.unit.push_back(u);
            x0 = std::min(x0, u.x());
            x1 = std::max(x1, u.x());
            y0 = std::min(y0, u.y());
            y1 = std::max(y1, u.y());
        }
        b.box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        out.push_back(std::move(b));
    }
    return out;
}

// The 1:110m (coarse) or 1:50m outlines, decoded on first use.
const BaseScale& basescale(bool fine) {
    // Each scale has its own flag, so the finer outlines are not decoded until a zoom level asks
    // for them. The result stays for the life of the program and is shared by all views.
    static BaseScale scales[2];
    static std::once_flag once[2];
    const int k = fine ? 1 : 0;
    std::call_once(once[k], [k] {
        const QString scale = k ? "50m" : "110m";
        scales[k].land = project(decodetopojson(baselayerfile("land-" + scale + ".json"), "land").rings, true);
        scales[k].borders =
            project(decodetopojson(baselayerfile("countries-" + scale + ".json"), "countries").borders, false);
    });
    return scales[k];
}

// A heat map's colour for an intensity in [0, 1]: blue, cyan, green,
// yellow, red.
QRgb heatcolour(double t) {
    static const int stops[5][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    const double x = std::clamp(t, 0.0, 1.0) * 4;
    // The limit of 3 keeps the upper stop i + 1 inside the table when t is 1: x is then 4, i is 3
    // and f is 1, which gives pure red. For t = 0.3, x is 1.2, so the colour lies a fifth of the
    // way from cyan to green: (0, 255, 204).
    const int i = std::min(3, static_cast<int>(x));
    const double f = x - i;
    auto mix = [&](int c) { return static_cast<int>(std::lround(stops[i][c] + f * (stops[i + 1][c] - stops[i][c]))); };
    return qRgb(mix(0), mix(1), mix(2));
}

}  // namespace

// Registers the resources first, so it works before any view exists. A name that cannot be opened
// gives an empty array.
QByteArray baselayerfile(const QString& name) {
    initnaturalearth();
    QFile f(":/naturalearth/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TmapView::TmapView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 150);
    // Without tracking, move events arrive while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

TmapView::~TmapView() {
    for (QNetworkReply* r : pending_) {
        // The disconnection must come before abort, which emits finished at once: tilefinished
        // would otherwise run and remove the reply from pending_ while this loop walks through it.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

// The width and height of the whole world in pixels; each zoom level doubles it.
double TmapView::worldsize() const { return tilesize * std::ldexp(1.0, zoom_); }

QPointF TmapView::centerpixel() const { return unitmercator(center_.lat, center_.lon) * worldsize(); }

void TmapView::setcenter(double lat, double lon) {
    center_.lat = std::clamp(lat, -maxlat, maxlat);
    // Folds the longitude into -180 to 180, so that dragging around the world does not let it
    // grow: 190 becomes -170.
    center_.lon = std::remainder(lon, 360.0);
    changed();
}

void TmapView::setzoom(int level) {
    zoom_ = std::clamp(level, minzoom, maxzoom);
    changed();
}

// With the centre at longitude 170, a point at -170 has k = round(340 / 360) = 1 and is drawn as
// 190, 20 degrees to the right of the centre, rather than 340 degrees to its left.
QPointF TmapView::toscreen(double lat, double lon) const {
    // The copy of the world nearest the centre.
    const double k = std::round((center_.lon - lon) / 360);
    const QPointF u = unitmercator(lat, lon) + QPointF(k, 0);
    return u * worldsize() - centerpixel() + QPointF(width() / 2.0, height() / 2.0);
}

// The inverse of toscreen, by the inverse Mercator formula. A point above or below the world gives
// the latitude of its edge. The longitude is left unfolded, so it runs on past 180 and the east
// side of a view stays greater than its west side.
MapCoordinate TmapView::tocoordinate(QPointF p) const {
    const QPointF w = (centerpixel() + p - QPointF(width() / 2.0, height() / 2.0)) / worldsize();
    const double v = std::clamp(w.y(), 0.0, 1.0);
    return {std::atan(std::sinh(pi * (1 - 2 * v))) * 180 / pi, w.x() * 360 - 180};
}

void TmapView::getbounds() {
    // Screen y grows downward, so the south-west corner is at the full height and the north-east
    // corner at y 0.
    const MapCoordinate sw = tocoordinate(QPointF(0, height())), ne = tocoordinate(QPointF(width(), 0));
    // A view wider than the world reports the half world on each side.
    emit boundsReported(sw.lat, std::max(sw.lon, center_.lon - 180), ne.lat, std::min(ne.lon, center_.lon + 180));
}

void TmapView::getzoomlevel() { emit zoomReported(zoom_); }

// The picture is taken at once: tiles that have not arrived yet are requested by the drawing but
// are absent from this image.
void TmapView::capturescreenshot() { emit screenshotReady(frame()); }

// Pairs may be nested: the counter suppresses repaints until the outermost endupdate brings it
// back to 0.
void TmapView::beginupdate() { ++updating_; }

void TmapView::endupdate() {
    // The test keeps an unmatched endupdate from making the counter negative, which would stop
    // changed from ever repainting at 0.
    if (updating_ > 0) --updating_;
    changed();
}

void TmapView::changed() {
    // QWidget::update merely schedules a paint event, and Qt merges several requests into one, so
    // a series of setters does not paint once for each.
    if (updating_ == 0) update();
}

void TmapView::clearall() {
    // The rendered icons stay cached, so putting the same markers back does not render their SVG
    // text again.
    objects_ = MapObjects();
    changed();
}

void TmapView::setobjects(MapObjects objects) {
    objects_ = std::move(objects);
    changed();
}

void TmapView::addmarker(const MapMarker& m) {
    objects_.markers.push_back(m);
    changed();
}
void TmapView::addpolygon(const MapShape& s) {
    objects_.polygons.push_back(s);
    changed();
}
void TmapView::addpolyline(const MapShape& s) {
    objects_.polylines.push_back(s);
    changed();
}
void TmapView::addcircle(const MapCircle& c) {
    objects_.circles.push_back(c);
    changed();
}
void TmapView::addheatmap(std::vector<MapHeatPoint> points) {
    objects_.heatmaps.push_back(std::move(points));
    changed();
}

// An empty template means no tiles: drawtiles returns at once and the credit names the outlines
// alone.
void TmapView::cleartilelayers() { settileserver(QString(), QString()); }

void TmapView::settileserver(const QString& urltemplate, const QString& attribution) {
    // Setting the same server again keeps its tiles and its record of failed addresses.
    if (urltemplate == template_ && attribution == attribution_) return;
    // Replies of the former server must not reach tilefinished, where they would enter the new
    // server's cache and counters. As in the destructor, they are disconnected before abort emits
    // finished.
    for (QNetworkReply* r : pending_) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    pending_.clear();
    failed_.clear();
    tiles_.clear();
    // The counters and the note describe one server, so a new one gets its own chance to deliver
    // and its own single note.
    loaded_ = 0;
    note_.clear();
    notecount_ = 0;
    template_ = urltemplate;
    attribution_ = attribution;
    changed();
}

QString TmapView::attribution() const {
    if (template_.isEmpty()) return "Made with Natural Earth";
    return attribution_.isEmpty() ? QString("Natural Earth") : attribution_ + " | Natural Earth";
}

QImage TmapView::frame() {
    // The image starts uninitialised and relies on render, which paints the base layer over its
    // full size first. Sharing render with paintEvent makes the captured picture match the view.
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    render(p, size());
    return img;
}

void TmapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    render(p, size());
}

void TmapView::resizeEvent(QResizeEvent*) { update(); }

void TmapView::render(QPainter& p, QSize size) {
    // The order is the stacking: tiles cover the outlines, objects cover the tiles, and the credit
    // and note stay readable on top.
    drawbase(p, size);
    drawtiles(p, size);
    drawobjects(p, size);
    // drawobjects leaves antialiasing on; the boxes below have whole-pixel edges and are drawn
    // without it.
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetrics fm(f);
    const QString credit = attribution();
    const QRect box(size.width() - fm.horizontalAdvance(credit) - 8, size.height() - fm.height() - 4,
                    fm.horizontalAdvance(credit) + 8, fm.height() + 4);
    p.fillRect(box, QColor(255, 255, 255, 190));
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, credit);
    if (!note_.isEmpty()) {
        const QRect nbox(6, 6, fm.horizontalAdvance(note_) + 12, fm.height() + 8);
        p.fillRect(nbox, QColor(255, 255, 224, 230));
        p.drawRect(nbox.adjusted(0, 0, -1, -1));
        p.drawText(nbox, Qt::AlignCenter, note_);
    }
}

void TmapView::drawbase(QPainter& p, QSize size) {
    const QPointF c = centerpixel();
    const QPointF origin = c - QPointF(size.width() / 2.0, size.height() / 2.0);
    // The key holds all that the outlines depend on: zoom, position to the nearest pixel and size.
    // A repaint caused by a marker or an arriving tile thus reuses base_ instead of filling every
    // outline again.
    const QString key = QString("%1 %2 %3 %4 %5")
                            .arg(zoom_)
                            .arg(std::lround(origin.x()))
                            .arg(std::lround(origin.y()))
                            .arg(size.width())
                            .arg(size.height());
    if (key != basekey_ || base_.size() != size) {
        base_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        base_.fill(argb(seaColor));
        QPainter b(&base_);
        b.setRenderHint(QPainter::Antialiasing, true);
        const double W = worldsize();
        const BaseScale& scale = basescale(zoom_ > 3);
        // The visible part in unit square coordinates, the same as those of the line boxes. It may
        // reach outside 0 to 1 where the view shows more than one copy of the world.
        const QRectF view(origin / W, QSizeF(size.width() / W, size.height() / W));
        QPainterPath land;
        // All rings go into one path, and with the odd-even rule a ring inside another cuts a
        // hole, so the sea colour shows through there.
        land.setFillRule(Qt::OddEvenFill);
        QPainterPath borders;
        // Rings made continuous across the antimeridian reach into the
        // neighbouring copies of the world.
        const int k0 = static_cast<int>(std::floor(view.left())) - 1;
        // One copy more on each side than the view touches. A ring whose unwrapped x runs from
        // 0.97 to 1.03 must also be drawn with k = -1, where it covers -0.03 to 0.03 at the left
        // edge of copy 0.
        const int k1 = static_cast<int>(std::floor(view.right())) + 1;
        for (int k = k0; k <= k1; ++k) {
            // Moves the view into the coordinates of copy k, so that the stored boxes can be
            // compared as they are, without shifting each of them.
            const QRectF shifted = view.translated(-k, 0);
            auto add = [&](const BaseLine& line, QPainterPath& path) {
                const QRectF& box = line.box;
                if (box.left() > shifted.right() || box.right() < shifted.left() || box.top() > shifted.bottom() ||
                    box.bottom() < shifted.top())
                    return;
                QPolygonF poly;
                poly.reserve(static_cast<qsizetype>(line.unit.size()));
                for (const QPointF& u : line.unit) poly << (u + QPointF(k, 0)) * W - origin;
                path.addPolygon(poly);
            };
            for (const BaseLine& l : scale.land) add(l, land);
            for (const BaseLine& l : scale.borders) add(l, borders);
        }
        b.fillPath(land, argb(landColor));
        b.strokePath(borders, QPen(argb(borderColor), 0.8));
        basekey_ = key;
    }
    p.drawImage(0, 0, base_);
}

void TmapView::drawtiles(QPainter& p, QSize size) {
    if (template_.isEmpty()) return;
    const QPointF origin = centerpixel() - QPointF(size.width() / 2.0, size.height() / 2.0);
    const int n = 1 << zoom_;
    // Tile indices that the view touches, counted from the world's left edge; they may be negative
    // or beyond n - 1. Rows are limited to the world since nothing repeats north or south, whereas
    // columns are wrapped in the loop.
    const int x0 = static_cast<int>(std::floor(origin.x() / tilesize));
    const int x1 = static_cast<int>(std::floor((origin.x() + size.width() - 1) / tilesize));
    const int y0 = std::max(0, static_cast<int>(std::floor(origin.y() / tilesize)));
    const int y1 = std::min(n - 1, static_cast<int>(std::floor((origin.y() + size.height() - 1) / tilesize)));
    // The memory cache holds a few screens' worth.
    if (tiles_.size() > 1024) tiles_.clear();
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            // In C++ the remainder of a negative number is not positive, hence the second step: at
            // zoom 2, n is 4 and column -1 gives (-1 + 4) % 4 = 3, the world's last column.
            const int wrapped = ((tx % n) + n) % n;
            QString url = template_;
            url.replace("{z}", QString::number(zoom_)).replace("{x}", QString::number(wrapped)).replace("{y}", QString::number(ty));
            const auto it = tiles_.constFind(url);
            if (it == tiles_.constEnd()) {
                // The tile is left out of this paint, and the outlines beneath remain visible;
                // tilefinished repaints once the reply is in.
                requesttile(url);
                continue;
            }
            // Placed by the unwrapped column, so one tile can appear in several copies of the
            // world while being stored once.
            const QPointF at = QPointF(tx * tilesize, ty * tilesize) - origin;
            p.drawImage(QRectF(at, QSizeF(tilesize, tilesize)), *it);
        }
}

void TmapView::requesttile(const QString& url) {
    // Every paint asks again for each tile it lacks, so a waiting or failed address has to be
    // refused here. A failed one stays refused until settileserver changes the server.
    if (pending_.contains(url) || failed_.contains(url)) return;
    // Created with the first tile request, so a map without a tile server opens no network access.
    // The manager takes ownership of the cache, and this view owns the manager.
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        auto* cache = new QNetworkDiskCache(network_);
        cache->setCacheDirectory(
            QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("tiles"));
        cache->setMaximumCacheSize(200ll * 1024 * 1024);
        network_->setCache(cache);
    }
    QNetworkRequest request{QUrl(url)};
    // Tile servers ask every program to name itself.
    request.setHeader(QNetworkRequest::UserAgentHeader, QString("Stelk/%1 (statistics program)").arg(STELK_VERSION));
    // Tiles found in the disk cache are used even if they have expired, without asking the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // After 15 seconds without progress the reply finishes with an error, so a silent server ends
    // up in failed_ instead of staying pending.
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network_->get(request);
    // The exact text used as the key of pending_ and tiles_ travels with the reply; the reply's
    // own address may be written differently after passing through QUrl.
    reply->setProperty("tileurl", url);
    pending_.insert(url, reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { tilefinished(reply); });
}

void TmapView::tilefinished(QNetworkReply* reply) {
    // The reply is still emitting its signal here, so its deletion has to wait for the event loop.
    reply->deleteLater();
    const QString url = reply->property("tileurl").toString();
    pending_.remove(url);
    QImage img;
    if (reply->error() == QNetworkReply::NoError) img.loadFromData(reply->readAll());
    // An answer that is not a readable image, such as an error page sent with a success status,
    // counts as a failure too. One good tile removes the note.
    if (!img.isNull()) {
        tiles_.insert(url, img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        ++loaded_;
        note_.clear();
    } else {
        failed_.insert(url);
        // One note for a server that has not delivered a single tile.
        if (loaded_ == 0 && notecount_ == 0) {
            note_ = "The tile server does not answer: the map shows its built-in outlines.";
            ++notecount_;
        }
    }
    update();
}

// Turns SVG text into a cropped image. It runs on worker threads, so it works on its own objects
// and touches no member of the view; QPainter may draw on a QImage outside the main thread.
TmapView::Icon TmapView::rendericon(const QString& text) {
    QByteArray svg = text.toUtf8();
    if (svg.startsWith(svgprefix)) svg.remove(0, static_cast<qsizetype>(qstrlen(svgprefix)));
    QSvgRenderer renderer(svg);
    Icon icon;
    // Text that cannot be drawn gives an icon with a null image. It is cached like the others, so
    // the text is not parsed again at each paint.
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) return icon;
    icon.full = renderer.defaultSize();
    QImage img(icon.full, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        renderer.render(&p);
    }
    // Most of an icon is empty: only the pixels drawn are kept.
    const int width = img.width(), height = img.height();
    // The bounds start inverted, so x1 is still below 0 after the scan if no pixel was drawn.
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    if (x1 < 0) return icon;
    // full keeps the uncropped size for anchoring and offset says where the kept part belongs. If
    // a 1024 by 1024 icon has pixels in columns 500 to 523 and rows 480 to 511, a 24 by 32 image
    // with offset (500, 480) remains.
    icon.offset = QPoint(x0, y0);
    icon.image = img.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return icon;
}

void TmapView::drawobjects(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const double W = worldsize();
    // Vertices are placed relative to the first one. Calling toscreen for each would choose the
    // nearest copy of the world point by point, and a large shape could be torn between two
    // copies.
    auto path = [this](const MapShape& s, bool close) {
        QPolygonF poly;
        if (s.coordinates.empty()) return poly;
        // All vertices on the copy of the world of the first one.
        const QPointF first = toscreen(s.coordinates.front().lat, s.coordinates.front().lon);
        const QPointF firstunit = unitmercator(s.coordinates.front().lat, s.coordinates.front().lon);
        for (const MapCoordinate& c : s.coordinates)
            poly << first + (unitmercator(c.lat, c.lon) - firstunit) * worldsize();
        if (close && !poly.isEmpty()) poly << poly.front();
        return poly;
    };
    auto pen = [](std::uint32_t colour, double width) {
        QPen pen(argb(colour), width);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    };
    for (const MapShape& s : objects_.polygons) {
        // The opacity replaces whatever alpha the fill colour carries, while the stroke keeps the
        // alpha of its own colour.
        QColor fill = argb(s.fillColor);
        fill.setAlphaF(static_cast<float>(std::clamp(s.fillOpacity, 0.0, 1.0)));
        p.setBrush(fill);
        p.setPen(pen(s.strokeColor, s.strokeWidth));
        p.drawPolygon(path(s, false));
    }
    p.setBrush(Qt::NoBrush);
    for (const MapShape& s : objects_.polylines) {
        p.setPen(pen(s.strokeColor, s.strokeWidth));
        p.drawPolyline(path(s, false));
    }
    for (const MapCircle& c : objects_.circles) {
        // Mercator stretches distances by 1 / cos(latitude): at 60 degrees a pixel covers half as
        // many metres as at the equator, so the same radius takes twice as many pixels. The scale
        // at the centre serves for the whole circle.
        const double metresperpixel = std::cos(c.center.lat * pi / 180) * 2 * pi * earthradius / W;
        const double r = c.radius / metresperpixel;
        QColor fill = argb(c.fillColor);
        fill.setAlphaF(static_cast<float>(std::clamp(c.fillOpacity, 0.0, 1.0)));
        p.setBrush(fill);
        p.setPen(pen(c.strokeColor, c.strokeWidth));
        p.drawEllipse(toscreen(c.center.lat, c.center.lon), r, r);
    }
    for (const auto& heat : objects_.heatmaps) drawheat(p, size, heat);
    // The markers whose icons reach into the view; icons not yet drawn are
    // rendered first, spread over the worker pool. A drawn icon is placed by
    // the pixels it keeps, one not yet drawn by the size its text declares.
    const QRectF view(QPointF(0, 0), QSizeF(size));
    // Works on the full size, before cropping. For a 40 by 20 icon at (100, 100), Center gives
    // (80, 90) and BottomLeft gives (100, 80), since y grows downward.
    auto topleft = [](const QPointF& at, QSize full, MapAnchor anchor) {
        return anchor == MapAnchor::Center ? at - QPointF(full.width() / 2.0, full.height() / 2.0)
                                           : at - QPointF(0, full.height());
    };
    std::vector<const MapMarker*> shown;
    QStringList missing;
    QSet<QString> asked;
    for (const MapMarker& m : objects_.markers) {
        const QPointF at = toscreen(m.at.lat + m.lift, m.at.lon);
        const auto cached = icons_.constFind(m.icon);
        if (cached != icons_.cend()) {
            if (cached->image.isNull() ||
                !QRectF(topleft(at, cached->full, m.anchor) + QPointF(cached->offset), QSizeF(cached->image.size()))
                     .intersects(view))
                continue;
        } else {
            // Reading the declared size is far cheaper than rendering, so icons of markers outside
            // the view are not rendered until they may come into sight.
            const QSize full = declaredsize(m.icon);
            if (!QRectF(topleft(at, full, m.anchor), QSizeF(full)).intersects(view)) continue;
            // Many markers can share one icon text; the set makes sure that it is rendered once.
            if (!asked.contains(m.icon)) {
                asked.insert(m.icon);
                missing << m.icon;
            }
        }
        shown.push_back(&m);
    }
    if (!missing.isEmpty()) {
        if (icons_.size() + missing.size() > 50000) icons_.clear();
        std::vector<Icon> rendered(static_cast<std::size_t>(missing.size()));
        // Each worker writes its own slot of a vector sized beforehand, so no lock is needed. The
        // shared cache is filled afterwards on this thread.
        parallelfor(static_cast<int>(missing.size()),
                    [&](int k) { rendered[static_cast<std::size_t>(k)] = rendericon(missing[k]); });
        for (qsizetype k = 0; k < missing.size(); ++k) icons_.insert(missing[k], rendered[static_cast<std::size_t>(k)]);
    }
    // Markers are drawn in the order of the list, so a later one covers an earlier one.
    for (const MapMarker* m : shown) {
        const Icon& icon = icons_[m->icon];
        if (icon.image.isNull()) continue;
        const QPointF at = toscreen(m->at.lat + m->lift, m->at.lon);
        p.drawImage(topleft(at, icon.full, m->anchor) + QPointF(icon.offset), icon.image);
    }
}

QSize TmapView::declaredsize(const QString& icon) {
    // The width and height of the outermost svg element in pixels; a text
    // that does not say them is taken as large as the 512 pixels that icons
    // may reach beyond the view on every side.
    constexpr int unknown = 1024;
    const qsizetype start = icon.indexOf(QLatin1String("<svg"));
    const qsizetype end = start < 0 ? -1 : icon.indexOf(QLatin1Char('>'), start);
    if (end < 0) return {unknown, unknown};
    const QStringView tag = QStringView(icon).mid(start, end - start);
    // The searched name starts with a space and ends with the quote, so stroke-width is not
    // mistaken for width. A value of 24.5px gives 25, whereas 100% is not a number and gives the
    // unknown size.
    auto attribute = [&](QLatin1String name) {
        const qsizetype at = tag.indexOf(name);
        if (at < 0) return unknown;
        const qsizetype from = at + name.size();
        const qsizetype to = tag.indexOf(QLatin1Char('"'), from);
        if (to < 0) return unknown;
        QStringView value = tag.mid(from, to - from);
        if (value.endsWith(QLatin1String("px"))) value.chop(2);
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok && v >= 0 && v < unknown ? static_cast<int>(std::ceil(v)) : unknown;
    };
    return {attribute(QLatin1String(" width=\"")), attribute(QLatin1String(" height=\""))};
}

void TmapView::drawheat(QPainter& p, QSize size, const std::vector<MapHeatPoint>& points) {
    double largest = 0;
    for (const MapHeatPoint& h : points) largest = std::max(largest, h.weight);
    // Without a positive weight there is nothing to scale by, and the division below would fail.
    if (!(largest > 0)) return;
    // Blurred discs add up their opacity (weight over the largest weight);
    // the summed intensity is then coloured from blue to red.
    QImage intensity(size, QImage::Format_ARGB32_Premultiplied);
    intensity.fill(Qt::transparent);
    {
        QPainter q(&intensity);
        q.setRenderHint(QPainter::Antialiasing, true);
        q.setPen(Qt::NoPen);
        // The radius is in screen pixels, so the discs keep their size at every zoom and merge as
        // the map is zoomed out.
        constexpr double radius = 20;
        for (const MapHeatPoint& h : points) {
            const double opacity = std::clamp(h.weight / largest, 0.0, 1.0);
            if (!(opacity > 0)) continue;
            const QPointF at = toscreen(h.at.lat, h.at.lon);
            QRadialGradient g(at, radius);
            // Painting one disc over another combines their opacities a and b as a + b - ab: two
            // of 0.5 give 0.75. Overlaps therefore approach full intensity without exceeding it.
            g.setColorAt(0, QColor(0, 0, 0, static_cast<int>(std::lround(255 * opacity))));
            g.setColorAt(0.4, QColor(0, 0, 0, static_cast<int>(std::lround(160 * opacity))));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            q.setBrush(g);
            q.drawEllipse(at, radius, radius);
        }
    }
    QImage coloured(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(intensity.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(coloured.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int a = qAlpha(in[x]);
            const QRgb c = heatcolour(a / 255.0);
            // Untouched pixels stay transparent; the rest start near 60, so that faint areas
            // remain visible, and reach 255 at full intensity. An intensity of 128 gives 60 + 97 =
            // 157. The colours are not multiplied by alpha, which is why the image is plain
            // ARGB32.
            out[x] = qRgba(qRed(c), qGreen(c), qBlue(c), a == 0 ? 0 : std::min(255, 60 + a * 195 / 255));
        }
    }
    p.drawImage(0, 0, coloured);
}

void TmapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragfrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void TmapView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPointF delta = event->position() - dragfrom_;
    // Moved on with each event, so delta is the step since the last event and not the distance
    // from the press.
    dragfrom_ = event->position();
    // The point that lay delta away from the middle, on the side opposite to the movement, becomes
    // the centre: dragging 10 pixels right centres what was 10 pixels left, and the map follows
    // the pointer.
    const MapCoordinate c = tocoordinate(QPointF(width() / 2.0, height() / 2.0) - delta);
    setcenter(c.lat, c.lon);
}

void TmapView::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

void TmapView::wheelEvent(QWheelEvent* event) {
    // One level per event, whatever the size of the turn; a purely horizontal turn gives 0. The
    // zoom keeps the centre of the view, not the point under the pointer.
    const int step = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
    const int level = std::clamp(zoom_ + step, minzoom, maxzoom);
    if (level == zoom_) return;
    setzoom(level);
    // setzoom reports nothing by itself, so a change made with the wheel is announced here; at the
    // limits the method has already returned.
    emit zoomReported(zoom_);
}

}  // namespace stelk
