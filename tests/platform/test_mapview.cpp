// The map view: the compiled-in Natural Earth copies (byte for byte), the
// TopoJSON decoding against a Python decode, the base layer offscreen,
// tiles from file addresses at their places, an unreachable server (base
// layer and one note), markers, circles and heat maps, and the answers to
// bounds and zoom requests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cmath>

#include "platform/mapview.h"
#include "platform/topojson.h"

using namespace stelk;

namespace {

void waitfortiles(const TmapView& map) {
    QElapsedTimer t;
    t.start();
    while (map.pendingtiles() > 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QRgb pixel(const QImage& img, QPointF p) { return img.pixel(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))); }

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Any disk cache goes to the test folder, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        map.resize(800, 600);
        map.cleartilelayers();
    }
    TmapView map;
};

}  // namespace

TEST(MapBaseLayer, CopiesAreTheNaturalEarthFilesByteForByte) {
    // sha256sum of shared/data/naturalearth (PROVENANCE.md, section 4).
    const std::pair<const char*, const char*> files[] = {
        {"countries-110m.json", "2516c915867c7baf18ddec727aec46c315541a07cfb3d79a6559b05d5e94eee8"},
        {"countries-50m.json", "04342cdc1e3016bcd7db1630de95684d67b79fe3c8c460321e87aef469502394"},
        {"land-110m.json", "ead5f68119c49a9250902e7da303bcb209341bbb8fefe7369a439b48b704658a"},
        {"land-50m.json", "619477ff690c086885e45cb91707d783805561bd75ae8e437b7d4694b0204e0f"},
    };
    for (const auto& [name, sha] : files)
        EXPECT_EQ(QCryptographicHash::hash(baselayerfile(name), QCryptographicHash::Sha256).toHex(), QByteArray(sha))
            << name;
    EXPECT_TRUE(baselayerfile("LICENSE").contains("Copyright 2013-2019 Michael Bostock"));
}

TEST(MapBaseLayer, TopoJsonAgainstAPythonDecode) {
    // python3 json: arcs accumulated from their deltas, x * scale +
    // translate; rings joined arc by arc (~i reversed, the first position of
    // each later arc dropped); border arcs used by two geometries, in arc
    // order. Counts of rings and positions, the largest ring's points 0 and
    // 5, the first border's first point and length.
    struct Case {
        const char* file;
        const char* object;
        std::size_t rings, positions, borders, borderpositions, big, bigsize;
        QPointF big0, big5, border0;
        std::size_t border0size;
    };
    const Case cases[] = {
        {"land-110m.json", "land", 126, 5123, 0, 0, 90, 1320, {-180.0, 68.96387667469816},
         {-174.57114571145712, 67.06144080455297}, {}, 0},
        {"countries-110m.json", "countries", 286, 10587, 326, 2974, 268, 554, {-180.0, -84.71367427343507},
         {-176.08316083160832, -84.09927550042556}, {33.90333903339035, -0.9506415531372028}, 5},
        {"countries-50m.json", "countries", 1629, 99539, 362, 19614, 391, 4894, {130.68670686706866, 42.30182321291966},
         {130.52830528305282, 42.53618367918057}, {31.28611286112863, -22.40249751653765}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TopoOutlines t = decodetopojson(baselayerfile(c.file), c.object);
        ASSERT_EQ(t.rings.size(), c.rings);
        std::size_t positions = 0, borderpositions = 0;
        for (const auto& r : t.rings) positions += r.size();
        for (const auto& b : t.borders) borderpositions += b.size();
        EXPECT_EQ(positions, c.positions);
        ASSERT_EQ(t.borders.size(), c.borders);
        EXPECT_EQ(borderpositions, c.borderpositions);
        const auto& big = t.rings[c.big];
        ASSERT_EQ(big.size(), c.bigsize);
        EXPECT_NEAR(big[0].x(), c.big0.x(), 1e-12);
        EXPECT_NEAR(big[0].y(), c.big0.y(), 1e-12);
        EXPECT_NEAR(big[5].x(), c.big5.x(), 1e-12);
        EXPECT_NEAR(big[5].y(), c.big5.y(), 1e-12);
        EXPECT_EQ(big.front(), big.back());  // closed
        if (c.borders > 0) {
            EXPECT_EQ(t.borders[0].size(), c.border0size);
            EXPECT_NEAR(t.borders[0][0].x(), c.border0.x(), 1e-12);
            EXPECT_NEAR(t.borders[0][0].y(), c.border0.y(), 1e-12);
        }
    }
    EXPECT_TRUE(decodetopojson("{\"type\": \"Feature\"}", "land").rings.empty());
    EXPECT_TRUE(decodetopojson(baselayerfile("land-110m.json"), "lakes").rings.empty());
}

TEST_F(MapViewTest, TheBaseLayerShowsLandAndSeaWithoutTiles) {
    // The colour at a place, seen in the middle of the view.
    auto colourat = [this](double lat, double lon) {
        map.setcenter(lat, lon);
        return map.frame().pixel(map.width() / 2, map.height() / 2);
    };
    for (int z : {3, 5}) {  // the 1:110m and the 1:50m outlines
        map.setzoom(z);
        EXPECT_EQ(colourat(20, 15), TmapView::landColor) << z;  // Chad
        EXPECT_EQ(colourat(0, -30), TmapView::seaColor) << z;   // the Atlantic
    }
    // Repeated east and west: zoom 1 is 512 pixels wide, narrower than the view.
    map.setzoom(1);
    map.setcenter(0, 120);
    const QImage img = map.frame();
    const QPointF algeria = map.toscreen(30, 5);  // far from any border at this scale
    ASSERT_LT(algeria.x() + 512, map.width());
    EXPECT_EQ(pixel(img, algeria), TmapView::landColor);
    EXPECT_EQ(pixel(img, algeria + QPointF(512, 0)), TmapView::landColor);
    EXPECT_EQ(map.attribution(), "Made with Natural Earth");
}

TEST_F(MapViewTest, FileTilesAppearAtTheirPlaces) {
    // Zoom 2: 4 x 4 tiles, each of one colour that encodes its x and y.
    QTemporaryDir dir;
    auto colour = [](int x, int y) { return qRgb(10 + 50 * x, 20 + 50 * y, 200); };
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            QDir().mkpath(dir.filePath(QString("2/%1").arg(x)));
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(colour(x, y));
            ASSERT_TRUE(tile.save(dir.filePath(QString("2/%1/%2.png").arg(x).arg(y))));
        }
    map.setzoom(2);
    map.setcenter(0, 0);
    map.settileserver(QUrl::fromLocalFile(dir.path()).toString() + "/{z}/{x}/{y}.png", "Test tiles");
    map.frame();  // asks for the visible tiles
    waitfortiles(map);
    EXPECT_GT(map.tilesloaded(), 0);
    const QImage img = map.frame();
    // The centre of the view is the corner of tiles (1, 1) and (2, 2).
    const QPointF c(map.width() / 2.0, map.height() / 2.0);
    EXPECT_EQ(pixel(img, c + QPointF(-100, -100)), colour(1, 1));
    EXPECT_EQ(pixel(img, c + QPointF(100, -100)), colour(2, 1));
    EXPECT_EQ(pixel(img, c + QPointF(100, 200)), colour(2, 2));
    EXPECT_EQ(pixel(img, c + QPointF(-300, 100)), colour(0, 2));
    EXPECT_TRUE(map.note().isEmpty());
    EXPECT_EQ(map.attribution(), "Test tiles | Natural Earth");
}

TEST_F(MapViewTest, AnUnreachableServerLeavesTheBaseLayerAndOneNote) {
    map.setzoom(3);
    map.setcenter(10, 0);
    // Nothing listens on the discard port of this machine.
    map.settileserver("http://127.0.0.1:9/{z}/{x}/{y}.png", "Nobody");
    map.frame();
    waitfortiles(map);
    const QImage img = map.frame();
    waitfortiles(map);
    EXPECT_EQ(map.tilesloaded(), 0);
    EXPECT_FALSE(map.note().isEmpty());
    EXPECT_EQ(map.notecount(), 1);
    const QImage again = map.frame();
    EXPECT_EQ(pixel(again, map.toscreen(20, 15)), TmapView::landColor);
    EXPECT_EQ(pixel(again, map.toscreen(0, -30)), TmapView::seaColor);
    // No request is repeated once it failed.
    EXPECT_EQ(map.pendingtiles(), 0);
}

TEST_F(MapViewTest, MarkersCirclesAndHeat) {
    map.setzoom(3);
    map.setcenter(0, 0);
    // A filled red square of 8 x 8 pixels centred on its position.
    MapMarker m;
    m.at = {0, -20};
    m.icon = "data:image/svg+xml;utf8,<svg width=\"100px\" height=\"100px\" viewBox=\"-50 -50 100 100\" "
             "version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M -4 -4 H 4 V 4 H -4 Z\" "
             "stroke=\"none\" fill=\"rgb(255,0,0)\" transform=\"scale(1)\" /></svg>";
    map.addmarker(m);
    // The same marker placed 3 degrees low and lifted by 3 lands in the same place.
    MapMarker lifted = m;
    lifted.at = {-3, 20};
    lifted.lift = 3;
    map.addmarker(lifted);
    // An invalid icon draws nothing.
    MapMarker broken = m;
    broken.at = {-5, -10};
    broken.icon = "data:image/svg+xml;utf8,<svg>A&B</svg>";
    map.addmarker(broken);
    // 400 km at the equator at zoom 3: 400000 / (2 pi 6378137 / 2048) = 20.4 px.
    MapCircle c;
    c.center = {-10, -25};
    c.radius = 400000 / std::cos(10 * 3.14159265358979323846 / 180);  // 20.4 px at 10 S
    c.fillColor = 0xFF00FF00u;
    c.fillOpacity = 1;
    c.strokeColor = 0xFF00FF00u;
    c.strokeWidth = 1;
    map.addcircle(c);
    map.addheatmap({{{5, -10}, 1}, {{5, -10}, 1}});
    const QImage img = map.frame();
    EXPECT_EQ(pixel(img, map.toscreen(0, -20)), qRgb(255, 0, 0));
    EXPECT_EQ(pixel(img, map.toscreen(0, 20)), qRgb(255, 0, 0));
    EXPECT_EQ(pixel(img, map.toscreen(0, -20) + QPointF(6, 0)), TmapView::seaColor);
    EXPECT_EQ(pixel(img, map.toscreen(-5, -10)), TmapView::seaColor);
    const QPointF centre = map.toscreen(-10, -25);
    EXPECT_EQ(pixel(img, centre + QPointF(18, 0)), qRgb(0, 255, 0));
    EXPECT_EQ(pixel(img, centre + QPointF(23, 0)), TmapView::seaColor);
    // Two full-weight discs at one place sum to the red end.
    const QRgb hot = pixel(img, map.toscreen(5, -10));
    EXPECT_GT(qRed(hot), 200);
    EXPECT_LT(qBlue(hot), 120);

    map.clearall();
    EXPECT_TRUE(map.objects().markers.empty());
    EXPECT_TRUE(map.objects().circles.empty());
}

TEST_F(MapViewTest, IconsReachingIntoTheViewAreDrawn) {
    // Zoom 3: 2048 pixels round the world, the view's left edge at 70.3 W.
    // A red square of 100 x 100 pixels centred 4.7 degrees (27 pixels)
    // beyond that edge still covers the view's first 23 pixels, on the
    // first frame (the icon not yet drawn) and on the next (drawn).
    map.setzoom(3);
    map.setcenter(0, 0);
    MapMarker m;
    m.at = {0, -75};
    m.icon = "data:image/svg+xml;utf8,<svg width=\"100px\" height=\"100px\" viewBox=\"-50 -50 100 100\" "
             "version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M -50 -50 H 50 V 50 H -50 Z\" "
             "stroke=\"none\" fill=\"rgb(255,0,0)\" /></svg>";
    map.addmarker(m);
    const QPointF at = map.toscreen(0, -75);
    ASSERT_LT(at.x(), -20);
    for (int frame = 0; frame < 2; ++frame) {
        const QImage img = map.frame();
        EXPECT_EQ(pixel(img, QPointF(at.x() + 40, at.y())), qRgb(255, 0, 0)) << frame;
        EXPECT_NE(pixel(img, QPointF(at.x() + 60, at.y())), qRgb(255, 0, 0)) << frame;
    }
}

TEST_F(MapViewTest, RequestsAreAnsweredAtOnce) {
    map.setzoom(2);
    map.setcenter(0, 0);
    std::vector<std::vector<double>> bounds;
    std::vector<int> zoom;
    std::vector<QImage> shot;
    QObject::connect(&map, &TmapView::boundsReported,
                     [&](double a, double b, double c, double d) { bounds.push_back({a, b, c, d}); });
    QObject::connect(&map, &TmapView::zoomReported, [&](int z) { zoom.push_back(z); });
    QObject::connect(&map, &TmapView::screenshotReady, [&](const QImage& i) { shot.push_back(i); });
    map.getbounds();
    map.getzoomlevel();
    map.capturescreenshot();
    ASSERT_EQ(bounds.size(), 1u);
    ASSERT_EQ(zoom.size(), 1u);
    ASSERT_EQ(shot.size(), 1u);
    // 800 px of a 1024 px world: 281.25 degrees of longitude.
    EXPECT_NEAR(bounds[0][1], -140.625, 1e-9);
    EXPECT_NEAR(bounds[0][3], 140.625, 1e-9);
    EXPECT_EQ(zoom[0], 2);
    EXPECT_EQ(shot[0].size(), QSize(800, 600));
    // The wheel zooms by one level and reports it.
    QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&map, &wheel);
    EXPECT_EQ(map.zoom(), 3);
    ASSERT_EQ(zoom.size(), 2u);
    EXPECT_EQ(zoom[1], 3);
}
