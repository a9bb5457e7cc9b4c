// Colour-mapped matrices (image, bands, clip shapes, SVG picture, PDF image
// objects) and the colour scale bar.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph/grcolors.h"
#include "graph/grcolorscale.h"
#include "graph/grexport.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmatrix.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::setrange;
using stelk::test::renderpdf;
using stelk::test::rendersvg;
using stelk::test::testgraph;

namespace {

// A bare graph: no axes, no frame, so the SVG and PDF hold the matrix alone.
// Neither axes nor frame, on the classic margins of 80.
void bare(grcontext& g) {
    g.axes = false;
    g.frame = false;
    stelk::test::askmargins(g);
}

// R x C values (r - 1) * C + (c - 1), grey scale from 0 to R * C - 1.
TarrayDD counting(std::size_t R, std::size_t C) {
    TarrayDD m(R + 1, C + 1);
    for (std::size_t r = 1; r <= R; ++r)
        for (std::size_t c = 1; c <= C; ++c) m(r, c) = static_cast<double>((r - 1) * C + (c - 1));
    return m;
}

void greyscale(grcontext& g, double lo, double hi) {
    g.colorscheme = 1;
    g.colorscalemin = lo;
    g.colorscalemax = hi;
}

// The first "<image" element of an SVG and its embedded picture.
struct svgimage {
    QString element;  // up to "base64,"
    QImage picture;
};
svgimage firstimage(const QByteArray& svg) {
    const qsizetype at = svg.indexOf("<image ");
    if (at < 0) return {};
    const qsizetype data = svg.indexOf("base64,", at) + 7;
    const qsizetype end = svg.indexOf("\"/>", data);
    QByteArray b64 = svg.mid(data, end - data);
    b64.replace("\r\n", "");
    svgimage s;
    s.element = QString::fromLatin1(svg.mid(at, data - at));
    s.picture.loadFromData(QByteArray::fromBase64(b64), "PNG");
    return s;
}

// The hex pixel data of every PDF image object, in object order.
QList<QByteArray> pdfimages(const QByteArray& pdf) {
    QList<QByteArray> out;
    qsizetype at = 0;
    while ((at = pdf.indexOf("/Subtype /Image", at)) >= 0) {
        const qsizetype s = pdf.indexOf("stream\r\n", at) + 8;
        out.push_back(pdf.mid(s, pdf.indexOf("> endstream", s) - s));
        at = s;
    }
    return out;
}

QRgb opaque(TColor c) { return static_cast<QRgb>(c); }

}  // namespace

TEST(GraphMatrix, AdderKeepsItsOwnCopy) {
    testgraph t;
    grcontext& g = *t;
    TarrayDD v = counting(2, 3);
    v(0, 0) = 99;  // row 0 / column 0 are not copied
    addmatrix(g, v, 0, 0, 3, 2, 0, 2, true);
    v(1, 1) = -5;
    ASSERT_EQ(g.grobjects.size(), 1u);
    const grobject& o = g.grobjects[0];
    EXPECT_EQ(o.otyp, otype::Matrix);
    EXPECT_EQ(o.symbol, 2);
    EXPECT_TRUE(o.colormapped);
    ASSERT_TRUE(o.matrix);
    EXPECT_EQ(o.matrix->rows(), 2u);
    EXPECT_EQ(o.matrix->cols(), 3u);
    EXPECT_EQ((*o.matrix)(1, 1), 0);
    EXPECT_EQ((*o.matrix)(2, 3), 5);
    EXPECT_EQ((*o.matrix)(0, 0), 0);
}

// Taking the values over holds the same matrix as a copy would: the same
// values, row 0 and column 0 zero.
TEST(GraphMatrix, AdderThatTakesTheValuesOverHoldsWhatACopyHolds) {
    testgraph t;
    grcontext& g = *t;
    TarrayDD v = counting(2, 3);
    v(0, 0) = 99;
    v(0, 2) = 7;
    v(2, 0) = 8;
    addmatrix(g, v, 0, 0, 3, 2, 0, 0, false);
    addmatrix(g, std::move(v), 0, 0, 3, 2, 0, 0, false);
    ASSERT_EQ(g.grobjects.size(), 2u);
    const TarrayDD& copied = *g.grobjects[0].matrix;
    const TarrayDD& taken = *g.grobjects[1].matrix;
    ASSERT_EQ(taken.rows(), 2u);
    ASSERT_EQ(taken.cols(), 3u);
    for (std::size_t i = 0; i <= 2; ++i)
        for (std::size_t j = 0; j <= 3; ++j) EXPECT_EQ(taken(i, j), copied(i, j)) << i << " " << j;
    EXPECT_EQ(g.grobjects[1].otyp, otype::Matrix);
}

TEST(GraphMatrix, ImageIsHalvedBeyond8192) {
    testgraph t;
    grcontext& g = *t;
    const struct {
        std::size_t cols;
        int width, step;
    } cases[] = {{8192, 8192, 1}, {8193, 4096, 2}, {10000, 5000, 2}, {20000, 5000, 4}};
    for (const auto& c : cases) {
        TarrayDD m(2, c.cols + 1);
        for (std::size_t j = 1; j <= c.cols; ++j) m(1, j) = static_cast<double>(j);
        greyscale(g, 0, static_cast<double>(c.cols));
        grobject o;
        o.otyp = otype::Matrix;
        o.matrix = std::make_shared<const TarrayDD>(m);
        const QImage img = matriximage(g, o);
        ASSERT_EQ(img.width(), c.width) << c.cols;
        EXPECT_EQ(img.height(), 1);
        // Image column k (from 1) shows value column trunc(k * C / W): 2, 4, ... for 10000.
        for (int k : {1, 2, c.width / 2, c.width}) {
            const auto sj = static_cast<double>(static_cast<long long>(k) * static_cast<long long>(c.cols) / c.width);
            EXPECT_EQ(img.pixel(k - 1, 0), opaque(gradientcolor(g, sj))) << c.cols << " " << k;
            if (c.step > 1 && k == 1) {
                EXPECT_EQ(sj, c.step);
            }
        }
    }
}

TEST(GraphMatrix, ImageIsKeptWhileDataAndGradientStay) {
    testgraph t;
    grcontext& g = *t;
    addmatrix(g, counting(3, 4), 0, 0, 4, 3, 0, 0, false);
    const QImage a = matriximage(g, g.grobjects[0]);
    const QImage b = matriximage(g, g.grobjects[0]);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    g.colorscheme = 3;
    const QImage c = matriximage(g, g.grobjects[0]);
    EXPECT_NE(c.cacheKey(), a.cacheKey());
    EXPECT_NE(c.pixel(0, 0), a.pixel(0, 0));
    // New values (a re-plot) give a new image.
    g.colorscheme = 0;
    addmatrix(g, counting(3, 4), 0, 0, 4, 3, 0, 0, false);
    EXPECT_NE(matriximage(g, g.grobjects[1]).cacheKey(), a.cacheKey());
}

namespace {

// The colours of a picture of cols by rows blocks of equal whole pixels, one
// pixel a block; a null image where the picture is not such blocks.
QImage blockcells(const QImage& picture, int cols, int rows) {
    if (picture.width() % cols != 0 || picture.height() % rows != 0) return {};
    const int bw = picture.width() / cols, bh = picture.height() / rows;
    QImage cells(cols, rows, QImage::Format_ARGB32);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QRgb first = picture.pixel(c * bw, r * bh);
            for (int y = r * bh; y < (r + 1) * bh; ++y)
                for (int x = c * bw; x < (c + 1) * bw; ++x)
                    if (picture.pixel(x, y) != first) return {};
            cells.setPixel(c, r, first);
        }
    return cells;
}

}  // namespace

TEST(GraphMatrix, SvgPictureCoversThePlotArea) {
    testgraph t;  // 480 x 414, margins 80: plot area 320 x 254
    grcontext& g = *t;
    bare(g);
    greyscale(g, 0, 11);
    addmatrix(g, counting(3, 4), 0, 0, 4, 3, 0, 0, false);
    setrange(g, 0, 4, 0, 3);
    svgimage s = firstimage(rendersvg(g));
    EXPECT_EQ(s.element, QStringLiteral("<image preserveAspectRatio=\"none\" width=\"320\" height=\"254\" x=\"80\" y=\"80\" "
                                        "image-rendering=\"optimizeSpeed\" style=\"image-rendering:pixelated\" "
                                        "xlink:href=\"data:image/png;base64,"));
    // Each value a block of whole pixels at least as large as on screen
    // (80 by 85 for 80 by 84.7), so that a reader that smooths pictures
    // still shows the screen's blocks.
    QImage cells = blockcells(s.picture, 4, 3);
    ASSERT_EQ(s.picture.size(), QSize(320, 255));
    ASSERT_EQ(cells.size(), QSize(4, 3));
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(cells.pixel(c - 1, r - 1), opaque(gradientcolor(g, (r - 1) * 4 + (c - 1))));

    // Range -1..4: a band of trunc(64) pixels on the left stays white on screen.
    g.frame = true;
    g.blue = true;  // the plot area is light blue before the matrix covers it
    setrange(g, -1, 4, 0, 3);
    s = firstimage(rendersvg(g));
    EXPECT_TRUE(s.element.contains(QStringLiteral("width=\"256\" height=\"254\" x=\"144\" y=\"80\"")));
    EXPECT_EQ(blockcells(s.picture, 4, 3).size(), QSize(4, 3));
    EXPECT_EQ(g.bitmap->pixel(90, 200), qRgb(255, 255, 255));
    EXPECT_EQ(g.bitmap->pixel(160, 300), opaque(gradientcolor(g, 8)));  // row 3, column 1

    // Range 0..5: the picture has a transparent fifth column; on screen the
    // last fifth of the plot area is white.
    setrange(g, 0, 5, 0, 3);
    s = firstimage(rendersvg(g));
    EXPECT_TRUE(s.element.contains(QStringLiteral("width=\"320\" height=\"254\" x=\"80\" y=\"80\"")));
    cells = blockcells(s.picture, 5, 3);
    ASSERT_EQ(cells.size(), QSize(5, 3));
    EXPECT_EQ(qAlpha(cells.pixel(4, 1)), 0);
    EXPECT_EQ(qAlpha(cells.pixel(3, 1)), 255);
    EXPECT_EQ(g.bitmap->pixel(390, 200), qRgb(255, 255, 255));

    // Smooth scaling drops the pixelated rendering and keeps the picture
    // of the values, for the reader to smooth as the screen does.
    g.grobjects[0].colormapped = true;
    s = firstimage(rendersvg(g));
    EXPECT_FALSE(s.element.contains(QStringLiteral("image-rendering")));
    EXPECT_EQ(s.picture.size(), QSize(5, 3));
}

TEST(GraphMatrix, PdfImagePaddedWhite) {
    testgraph t;
    grcontext& g = *t;
    bare(g);
    greyscale(g, 0, 11);
    addmatrix(g, counting(3, 4), 0, 0, 4, 3, 0, 0, false);
    setrange(g, 0, 5, 0, 3);
    const QByteArray pdf = renderpdf(g);
    EXPECT_TRUE(pdf.contains("6 0 obj << /Type /XObject /Subtype /Image\r\n/Width 5\r\n/Height 3\r\n"
                             "/ColorSpace /DeviceRGB /BitsPerComponent 8\r\n/Length 92 /Filter /ASCIIHexDecode >>"));
    const QList<QByteArray> images = pdfimages(pdf);
    ASSERT_EQ(images.size(), 1);
    ASSERT_EQ(images[0].size(), 90);
    // Top row: values 0..3 (white to darker grey), then the white pad.
    EXPECT_TRUE(images[0].startsWith("FFFFFF"));
    EXPECT_EQ(images[0].mid(24, 6), QByteArray("FFFFFF"));
    EXPECT_EQ(images[0].mid(54, 6), QByteArray("FFFFFF"));
    EXPECT_NE(images[0].mid(18, 6), QByteArray("FFFFFF"));
    EXPECT_TRUE(pdf.contains("\r\nq \r\n320 0 0 254 80 80 cm /Im1 Do Q \r\n"));
}

TEST(GraphMatrix, CircleClipOnAllTargets) {
    testgraph t;
    grcontext& g = *t;
    bare(g);
    greyscale(g, 0, 1);
    TarrayDD ones(3, 3, 1.0);  // black everywhere
    addmatrix(g, ones, -90, -90, 90, 90, 0, 1, true);
    setrange(g, -90, 90, -90, 90);
    const QByteArray svg = rendersvg(g);
    // Outside the circle the plot area is white, inside the matrix shows.
    EXPECT_EQ(g.bitmap->pixel(82, 82), qRgb(255, 255, 255));
    EXPECT_EQ(g.bitmap->pixel(240, 207), qRgb(0, 0, 0));
    EXPECT_TRUE(svg.contains("<clipPath id=\"MYCLIP\"> <ellipse cx=\"240\" cy=\"207\" rx=\"160\" ry=\"127\"/></clipPath>\r\n"
                             "<image preserveAspectRatio=\"none\" width=\"320\" height=\"254\" x=\"80\" y=\"80\" "
                             "clip-path=\"url(#MYCLIP)\" xlink:href="));
    const QByteArray pdf = renderpdf(g);
    const QByteArray clip = QStringLiteral("\r\nq \r\n%1\r\n320 0 0 254 80 80 cm /Im1 Do Q \r\n")
                                .arg(pdfellipse(240, 207, 160, 127, false, false, true, QString(), QString(), 1,
                                                QString(), QString()))
                                .toLatin1();
    EXPECT_TRUE(pdf.contains(clip));
    EXPECT_TRUE(pdf.contains("/Interpolate true"));
}

TEST(GraphMatrix, TriangleClip) {
    testgraph t;
    grcontext& g = *t;
    bare(g);
    addmatrix(g, counting(2, 2), 0, 0, 1, 1, 0, 2, false);
    setrange(g, 0, 1, 0, 1);
    // Corners (xm, h + ym), (xm + sx, h + ym), (xm + sx / 2, h - sy sqrt(3) / 2 + ym).
    const double cy = 254 - 254 * std::sqrt(3.0) / 2 + 80;
    const QString path = QStringLiteral("<clipPath id=\"MYCLIP\"> <path d=\"M 80 334 L 400 334 240 %1\"/></clipPath>")
                             .arg(generalformat(cy, 15, 0, QLatin1Char('.')));
    EXPECT_TRUE(QString::fromLatin1(rendersvg(g)).contains(path));
    EXPECT_EQ(g.bitmap->pixel(85, 85), qRgb(255, 255, 255));  // top-left corner is outside
    const QString pdfclip =
        QStringLiteral("80 80 m 400 80 l 240 %1 l W n ").arg(generalformat(414 - cy, 15, 0, QLatin1Char('.')));
    EXPECT_TRUE(QString::fromLatin1(renderpdf(g)).contains(pdfclip));
}

TEST(GraphMatrix, TwoMatricesTwoImagesAndClipIds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testgraph t;
    grcontext& g = *t;
    greyscale(g, 0, 1);
    addmatrix(g, TarrayDD(3, 3, 0.0), 0, 0, 0.5, 1, 0, 1, false);   // white
    addmatrix(g, TarrayDD(3, 4, 1.0), 0.5, 0, 1, 1, 0, 2, true);    // black, 3 columns
    setrange(g, 0, 1, 0, 1);

    const QString path = dir.filePath(QStringLiteral("two.pdf"));
    ASSERT_TRUE(exportgraphfile(g, path, graphfiletype::Pdf));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    const QList<QByteArray> images = pdfimages(pdf);
    ASSERT_EQ(images.size(), 2);
    EXPECT_NE(images[0], images[1]);
    EXPECT_TRUE(images[0].startsWith("FFFFFF"));
    EXPECT_TRUE(images[1].startsWith("000000"));
    EXPECT_TRUE(pdf.contains("/XObject << /Im1 6 0 R /Im2 7 0 R >>"));
    EXPECT_TRUE(pdf.contains("/Contents 8 0 R>>"));
    EXPECT_TRUE(pdf.contains("/Im1 Do Q "));
    EXPECT_TRUE(pdf.contains("/Im2 Do Q "));
    EXPECT_TRUE(pdf.contains("trailer <</Size 9/Root 1 0 R>>"));
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) GTEST_SKIP() << "qpdf missing";
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();

    const QByteArray svg = rendersvg(g);
    EXPECT_TRUE(svg.contains("<clipPath id=\"MYCLIP\">"));
    EXPECT_TRUE(svg.contains("<clipPath id=\"MYCLIP2\">"));
    EXPECT_TRUE(svg.contains("clip-path=\"url(#MYCLIP)\""));
    EXPECT_TRUE(svg.contains("clip-path=\"url(#MYCLIP2)\""));
}

TEST(GraphMatrix, MatrixOutsideTheRangeDrawsNothing) {
    testgraph t;
    grcontext& g = *t;
    g.axes = false;
    g.blue = true;
    addmatrix(g, counting(2, 2), 2, 2, 3, 3, 0, 0, true);
    addmatrix(g, TarrayDD(), 0, 0, 1, 1, 0, 0, true);  // no values at all
    setrange(g, 0, 1, 0, 1);
    const QByteArray svg = rendersvg(g);
    EXPECT_FALSE(svg.contains("<image"));
    EXPECT_EQ(g.bitmap->pixel(240, 207), qRgb(0xAD, 0xD8, 0xE6));  // the frame fill shows
    const QByteArray pdf = renderpdf(g);
    EXPECT_FALSE(pdf.contains("/XObject"));
    EXPECT_FALSE(pdf.contains("/Image"));
    EXPECT_TRUE(pdf.contains("/Contents 6 0 R>>"));
}

TEST(GraphColorScale, LabelFormat) {
    decimalmarkguard mark(QLatin1Char('.'));
    const struct {
        double v;
        const char* text;
    } cases[] = {{0, "0"}, {1.0 / 3, "0.333"}, {2.0 / 3, "0.667"}, {1, "1"}, {1000, "1E03"}, {4000, "4E03"},
                 {999, "999"}, {0.5, "0.5"}, {1234, "1.23E03"}, {-0.00005, "-5E-05"}};
    for (const auto& c : cases) EXPECT_EQ(colorscalelabel(c.v), QString::fromLatin1(c.text)) << c.v;
}

namespace {

// What the last render drew of a colour key: its bar, and its numbers
// with their values and ink boxes.
struct drawnkey {
    QRectF bar;
    QStringList labels;
    std::vector<double> values;
    std::vector<QRectF> boxes;
};

drawnkey renderkey(grcontext& g) {
    g.recordmarks = true;
    drawgraph(g);
    g.recordmarks = false;
    drawnkey k;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.kind == grmarkkind::Key) k.bar = m.box;
    for (const grtextbox& t : g.drawntexts) {
        bool number = false;
        const double v = t.text.toDouble(&number);
        if (t.role != grtextrole::Key || !number) continue;
        k.labels << t.text;
        k.values.push_back(v);
        k.boxes.push_back(t.box);
    }
    return k;
}

// A round step: two significant digits at most (5, 2.5E04, 0.75).
bool roundstep(double v) {
    if (v == 0) return true;
    const double m = v / std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 1);
    return std::fabs(m - std::round(m)) < 1e-6;
}

}  // namespace

// A key is read as an axis is: round numbers in one notation, evenly
// spaced, each standing where its value's colour is on the bar, and a
// range that starts a hair above zero starts at 0. The ranges are those of
// the figures where a key read 0, 304, 607, 911 (a matrix of counts),
// 0.00482, 2.67E04, 5.33E04, 8E04 (ppm of rocks), 2.22, -2.11, -6.44 (a
// log power) and 1.76E-19 at a density's foot.
TEST(GraphColorScale, KeyIsNumberedAtRoundValuesWhereTheirColoursStand) {
    decimalmarkguard mark(QLatin1Char('.'));
    const struct {
        double lo, hi;
        bool zero;  // the key shows 0
    } cases[] = {{0, 911, true},        {0.00482, 80000, true}, {-6.44, 2.22, true}, {1.76e-19, 0.0031, true},
                 {7.72e-291, 2.4e-5, true}, {1000, 4000, false},  {-1, 1, true},      {100, 0, true},
                 {0.31, 0.39, false},   {-5.33, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        testgraph t(480, 414);
        grcontext& g = *t;
        g.axes = false;
        g.colorscale = true;
        g.colorscalemin = c.lo;
        g.colorscalemax = c.hi;
        const drawnkey k = renderkey(g);
        ASSERT_FALSE(k.bar.isEmpty());
        ASSERT_GE(k.values.size(), 3u) << k.labels.join(' ').toStdString();
        const double span = std::fabs(c.hi - c.lo), step = std::fabs(k.values[1] - k.values[0]);
        EXPECT_TRUE(roundstep(step)) << k.labels.join(' ').toStdString();
        const bool exponents = k.labels.back().contains('E');
        for (std::size_t i = 0; i < k.values.size(); ++i) {
            const double v = k.values[i];
            EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << k.labels[i].toStdString();
            // Zero is written 0, in a key of exponents too.
            if (v != 0)
                EXPECT_EQ(k.labels[i].contains('E'), exponents) << "mixed notation: " << k.labels.join(' ').toStdString();
            else
                EXPECT_EQ(k.labels[i], "0");
            EXPECT_GE(v, std::min(c.lo, c.hi) - 1e-6 * span);
            EXPECT_LE(v, std::max(c.lo, c.hi) + 1e-6 * span);
            // The label's middle stands at its value's height on the bar,
            // from colorscalemin at the bottom to colorscalemax at the top.
            const double at = k.bar.bottom() - (v - c.lo) / (c.hi - c.lo) * k.bar.height();
            EXPECT_NEAR(k.boxes[i].center().y(), at, 3) << k.labels[i].toStdString();
            if (i > 0) {
                EXPECT_NEAR(std::fabs(v - k.values[i - 1]), step, 1e-9 * span);
                EXPECT_FALSE(k.boxes[i].intersects(k.boxes[i - 1])) << k.labels.join(' ').toStdString();
            }
        }
        EXPECT_EQ(std::count(k.values.begin(), k.values.end(), 0.0), c.zero ? 1 : 0) << k.labels.join(' ').toStdString();
    }
}

// A plot area only a few rows high (a grid of two groups kept square)
// still gives its key a bar that holds several numbers, inside the bitmap.
TEST(GraphColorScale, KeyKeepsItsLengthBesideALowPlotArea) {
    decimalmarkguard mark(QLatin1Char('.'));
    testgraph t(480, 300);
    grcontext& g = *t;
    g.axes = false;
    g.colorscale = true;
    g.colorscaletitle = QStringLiteral("Ind.val.");
    g.colorscalemin = 0;
    g.colorscalemax = 100;
    stelk::test::askmargins(g, 135);  // a plot area 30 pixels high
    const drawnkey k = renderkey(g);
    QPainter p(&t.bitmap);
    p.setFont(grfont(g));
    const double th = QFontMetricsF(p.font(), p.device()).height();
    p.end();
    EXPECT_GE(k.bar.height(), 4 * th);
    EXPECT_GE(k.values.size(), 3u) << k.labels.join(' ').toStdString();
    for (const grtextbox& text : g.drawntexts)
        if (text.role == grtextrole::Key) { EXPECT_TRUE(QRectF(0, 0, 480, 300).contains(text.box)) << text.text.toStdString(); }
}

TEST(GraphColorScale, BarLabelsAndTitle) {
    testgraph t(480, 300);  // ym 80: a plot area 140 high, centred at 150
    grcontext& g = *t;
    g.axes = false;
    g.colorscale = true;
    g.colorscaletitle = QStringLiteral("a & b");
    stelk::test::askmargins(g);
    const QString svg = QString::fromLatin1(rendersvg(g));
    QPainter p(&t.bitmap);
    p.setFont(grfont(g));
    const QFontMetricsF fm(p.font(), p.device());
    p.end();
    // The bar is a third of the plot area's height, but five lines at
    // least, centred beside the plot area.
    const double L = std::max(140.0 / 3, 5 * fm.height()), yb = 150 + L / 2;
    const int lines = static_cast<int>(L);
    // Each file text on the baseline of the canvas's: labels centred on
    // their heights, the title's box ending 20 pixels above the bar.
    auto baseline = [&fm](double middle) { return grnum(middle - fm.height() / 2 + fm.ascent()); };
    const QString text = QStringLiteral("font-size=\"11\" fill=\"rgb(0,0,0)\" font-family=\"Arial\" text-anchor=\"start\">");
    // Round values of 0..1, each beside the bar's line of its colour: the
    // line i from the bottom (from 1) shows (i - 1) / L of the way up.
    // The tick design steps 0..1 by 0.25, which stand more than a line
    // apart on this bar, every label but 0 with the row's two decimals.
    ASSERT_GE(0.25 * L, fm.height());
    for (const auto& [label, v] : {std::pair{"0", 0.0}, {"0.25", 0.25}, {"0.50", 0.5}, {"0.75", 0.75}, {"1.00", 1.0}})
        EXPECT_TRUE(svg.contains(QStringLiteral("<text x=\"433\" y=\"%1\" ").arg(baseline(yb - 1 - v * L)) + text +
                                 QString::fromLatin1(label) + QStringLiteral("</text>")))
            << label;
    EXPECT_EQ(svg.count(text), 5);
    EXPECT_TRUE(svg.contains(QStringLiteral("<text x=\"440\" y=\"%1\" font-size=\"11\" fill=\"rgb(0,0,0)\" "
                                            "font-family=\"Arial\" text-anchor=\"middle\">a &#38; b</text>")
                                 .arg(grnum(yb - L - 20 - fm.height() + fm.ascent()))));
    // One bar line a pixel, from the gradient's low end (cold-hot blue) at
    // the bottom to its hot end (red, the green rising) at the top.
    EXPECT_EQ(svg.count(QStringLiteral("stroke-width=\"2.2\"")), lines);
    EXPECT_TRUE(svg.contains(QStringLiteral("<line x1=\"415\" y1=\"%1\" x2=\"430\" y2=\"%1\" stroke-width=\"2.2\" "
                                            "stroke=\"rgb(0,0,255)\"/>")
                                 .arg(grnum(yb - 1))));
    EXPECT_TRUE(svg.contains(QRegularExpression(QStringLiteral("<line x1=\"415\" y1=\"%1\" x2=\"430\" y2=\"%1\" "
                                                               "stroke-width=\"2.2\" stroke=\"rgb\\(255,[0-9]+,0\\)\"/>")
                                                    .arg(QRegularExpression::escape(grnum(yb - lines))))));

    const QString pdf = QString::fromLatin1(renderpdf(g));
    EXPECT_TRUE(pdf.contains(QStringLiteral("0 0 1 RG 2.0 w 415 %1 m 430 %1 l S ").arg(grnum(300 - (yb - 1)))));
    EXPECT_TRUE(pdf.contains(QStringLiteral("rg BT /F1 11 Tf 433 %1 Td (0)Tj ET ")
                                 .arg(grnum(300 - (yb - 1 - fm.height() / 2 + fm.ascent())))));

    // No title, no title element; 1000..4000 numbered as an axis numbers it.
    g.colorscaletitle.clear();
    g.colorscalemin = 1000;
    g.colorscalemax = 4000;
    const QString svg2 = QString::fromLatin1(rendersvg(g));
    EXPECT_FALSE(svg2.contains(QStringLiteral("text-anchor=\"middle\"")));
    for (const char* l : {"1000", "2000", "3000", "4000"})
        EXPECT_TRUE(svg2.contains(text + QString::fromLatin1(l) + QStringLiteral("</text>"))) << l;

    // Equal limits: every line has the gradient's middle colour, and the
    // key says its one value once, beside the bar's middle.
    g.colorscalemin = g.colorscalemax = 2;
    g.colorscheme = 4;  // correlation: white in the middle
    const QString svg3 = QString::fromLatin1(rendersvg(g));
    EXPECT_EQ(svg3.count(QStringLiteral("stroke=\"rgb(255,255,255)\"/>")), lines);
    EXPECT_EQ(svg3.count(text), 1);
    EXPECT_TRUE(svg3.contains(QStringLiteral("<text x=\"433\" y=\"%1\" ").arg(baseline(yb - L / 2)) + text +
                              QStringLiteral("2</text>")));
}
