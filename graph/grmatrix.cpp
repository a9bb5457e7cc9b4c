#include "graph/grmatrix.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "graph/grcolors.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grimages.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"

namespace stelk {

namespace {

void addmatrixobject(grcontext& g, Tsharedmatrix values, double x1, double y1, double x2, double y2,
                     int tag, int clipshape, bool smooth) {
    grobject o;
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    o.matrix = std::move(values);
    o.tag = tag;
    o.symbol = clipshape;
    o.colormapped = smooth;
    o.otyp = otype::Matrix;
    g.grobjects.push_back(std::move(o));
}

}  // namespace

void addmatrix(grcontext& g, const TarrayDD& values, double x1, double y1, double x2, double y2, int tag,
               int clipshape, bool smooth) {
    const std::size_t R = values.rows(), C = values.cols();
    auto copy = std::make_shared<TarrayDD>(R + 1, C + 1);
    for (std::size_t i = 1; i <= R; ++i)
        for (std::size_t j = 1; j <= C; ++j) (*copy)(i, j) = values(i, j);
    addmatrixobject(g, std::move(copy), x1, y1, x2, y2, tag, clipshape, smooth);
}

void addmatrix(grcontext& g, TarrayDD&& values, double x1, double y1, double x2, double y2, int tag,
               int clipshape, bool smooth) {
    auto taken = std::make_shared<TarrayDD>(std::move(values));
    // Row 0 and column 0 are zero, as in a copy.
    TarrayDD& m = *taken;
    if (m.rows() > 0 && m.cols() > 0) {
        for (std::size_t j = 0; j <= m.cols(); ++j) m(0, j) = 0;
        for (std::size_t i = 0; i <= m.rows(); ++i) m(i, 0) = 0;
    }
    addmatrixobject(g, std::move(taken), x1, y1, x2, y2, tag, clipshape, smooth);
}

void addmatrix(grcontext& g, Tsharedmatrix values, double x1, double y1, double x2, double y2, int tag,
               int clipshape, bool smooth) {
    addmatrixobject(g, std::move(values), x1, y1, x2, y2, tag, clipshape, smooth);
}

namespace {

// The colour image depends only on the values (never changed once stored)
// and the gradient settings, so a re-render after a resize, zoom or export
// reuses it. Entries die with their values.
struct imagecacheentry {
    const TarrayDD* data = nullptr;
    std::weak_ptr<const TarrayDD> alive;
    std::int32_t scheme = 0;
    double lo = 0, hi = 0;
    bool invert = false;
    QImage image;
};

constexpr std::size_t cacheentries = 8;
constexpr qint64 cachepixels = 128LL * 1024 * 1024;

std::mutex cachemutex;
std::vector<imagecacheentry>& imagecache() {
    static std::vector<imagecacheentry> c;
    return c;
}

QImage buildimage(const grcontext& g, const TarrayDD& m) {
    const long long R = static_cast<long long>(m.rows()), C = static_cast<long long>(m.cols());
    long long Hi = R, Wi = C;
    while (Hi > matrixmaxside) Hi /= 2;
    while (Wi > matrixmaxside) Wi /= 2;
    QImage img(static_cast<int>(Wi), static_cast<int>(Hi), QImage::Format_RGB32);
    std::vector<long long> sj(static_cast<std::size_t>(Wi) + 1);
    for (long long j = 1; j <= Wi; ++j) sj[static_cast<std::size_t>(j)] = C <= matrixmaxside ? j : std::max(1LL, j * C / Wi);
    const double* base = m.data();
    const std::size_t stride = m.rowlength();
    for (long long i = 1; i <= Hi; ++i) {
        const long long si = R <= matrixmaxside ? i : std::max(1LL, i * R / Hi);
        const double* row = base + static_cast<std::size_t>(si) * stride;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(i - 1)));
        for (long long j = 1; j <= Wi; ++j) line[j - 1] = gradientcolor(g, row[sj[static_cast<std::size_t>(j)]]);
    }
    return img;
}

// The part of the image from (left, top), w x h pixels, `outside` where it
// reaches beyond the image.
QImage crop(const QImage& image, int left, int top, int w, int h, QImage::Format format, QRgb outside) {
    QImage out(w, h, format);
    out.fill(outside);
    for (int y = 0; y < h; ++y) {
        const int sy = top + y;
        if (sy < 0 || sy >= image.height()) continue;
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int from = std::max(0, -left), to = std::min(w, image.width() - left);
        for (int x = from; x < to; ++x) dst[x] = src[left + x];
    }
    return out;
}

// The most pixels an SVG picture of blocks is enlarged to.
constexpr double largestblockpicture = 16e6;

// Whole pixels of a picture side, at least one where the matrix shows at all
// (a deep zoom into one value still shows it).
int pictureside(double from, double to) {
    const double t = std::trunc(to - from);
    return t < 1 ? 1 : static_cast<int>(std::min(t, 1e9));
}

// Unique SVG clip id: clipped matrices drawn before this one in the render
// order (layer, then list position) give it a number.
QString clipid(const grcontext& g, int index) {
    const grobject& self = g.grobjects[static_cast<std::size_t>(index)];
    int before = 0;
    for (int k = 0; k < static_cast<int>(g.grobjects.size()); ++k) {
        const grobject& o = g.grobjects[static_cast<std::size_t>(k)];
        if (k == index || o.otyp != otype::Matrix || (o.symbol != 1 && o.symbol != 2)) continue;
        if (o.tag < 0 || o.tag > 3) continue;
        if (o.tag < self.tag || (o.tag == self.tag && k < index)) ++before;
    }
    return before == 0 ? QStringLiteral("MYCLIP") : QStringLiteral("MYCLIP%1").arg(before + 1);
}

// Past this many values a matrix is recorded as one mark: its tiles are
// then too small to carry a text, and recording them would cost more than
// drawing them.
constexpr std::size_t recordedtiles = 4096;

// Records the tiles of a matrix drawn in blocks, each the rectangle of one
// value, or the matrix as one mark when it is drawn smoothly (its tiles
// cannot be told apart) or holds too many values.
void recordtiles(grcontext& g, const grobject& o, int clipshape) {
    const std::size_t R = o.matrix->rows(), C = o.matrix->cols();
    auto record = [&](double left, double bottom, double right, double top, int part) {
        const int cuts = static_cast<int>(left < g.xscalestart) + static_cast<int>(right > g.xscaleend) +
                         static_cast<int>(bottom < g.yscalestart) + static_cast<int>(top > g.yscaleend);
        double x1 = std::max(left, g.xscalestart), y1 = std::max(bottom, g.yscalestart);
        double x2 = std::min(right, g.xscaleend), y2 = std::min(top, g.yscaleend);
        if (!(x1 < x2 && y1 < y2)) return;
        topixel(g, x1, y1);
        topixel(g, x2, y2);
        QPolygonF outline(QRectF(QPointF(x1, y2), QPointF(x2, y1)));
        outline.removeLast();
        recordmark(g, grmarkkind::Tile, outline, true, 0, grmarklook{}, cuts, part);
    };
    if (o.colormapped || clipshape != 0 || R * C > recordedtiles) {
        record(o.x1, o.y1, o.x2, o.y2, -1);
        return;
    }
    const double dx = (o.x2 - o.x1) / static_cast<double>(C), dy = (o.y2 - o.y1) / static_cast<double>(R);
    for (std::size_t r = 1; r <= R; ++r)
        for (std::size_t c = 1; c <= C; ++c)
            record(o.x1 + static_cast<double>(c - 1) * dx, o.y2 - static_cast<double>(r) * dy,
                   o.x1 + static_cast<double>(c) * dx, o.y2 - static_cast<double>(r - 1) * dy,
                   static_cast<int>((r - 1) * C + (c - 1)));
}

}  // namespace

QImage matriximage(const grcontext& g, const grobject& o) {
    if (!o.matrix || o.matrix->rows() == 0 || o.matrix->cols() == 0) return {};
    std::lock_guard<std::mutex> lock(cachemutex);
    auto& cache = imagecache();
    std::erase_if(cache, [](const imagecacheentry& e) { return e.alive.expired(); });
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->data == o.matrix.get() && it->scheme == g.colorscheme && it->lo == g.colorscalemin &&
            it->hi == g.colorscalemax && it->invert == g.invertgradient) {
            // Most recently used last.
            std::rotate(it, it + 1, cache.end());
            return cache.back().image;
        }
    imagecacheentry e;
    e.data = o.matrix.get();
    e.alive = o.matrix;
    e.scheme = g.colorscheme;
    e.lo = g.colorscalemin;
    e.hi = g.colorscalemax;
    e.invert = g.invertgradient;
    e.image = buildimage(g, *o.matrix);
    cache.push_back(e);
    qint64 pixels = 0;
    for (const auto& c : cache) pixels += static_cast<qint64>(c.image.width()) * c.image.height();
    while (cache.size() > 1 && (cache.size() > cacheentries || pixels > cachepixels)) {
        pixels -= static_cast<qint64>(cache.front().image.width()) * cache.front().image.height();
        cache.erase(cache.begin());
    }
    return e.image;
}

void namematrixbands(grcontext& g, int rows, int cols, const QStringList& colnames, const QStringList& rownames,
                     const TarrayCol& rowcolours) {
    auto numbers = [](int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i) out << QString::number(i);
        return out;
    };
    // Each label stands half a band before its number's place: at the centre.
    g.xlabeloffset = -0.5;
    g.xlabels = true;
    g.M = cols;
    g.xlabelstringlist = colnames.isEmpty() ? numbers(cols) : colnames;
    g.xlabelpos = TarrayD();
    g.xlabelcolors = TarrayCol();
    g.ylabels = true;
    g.N = rows;
    g.ylabelstringlist = rownames.isEmpty() ? numbers(rows) : rownames;
    g.ylabelcolors = rownames.isEmpty() || rowcolours.length() == 0
                         ? TarrayCol(static_cast<std::size_t>(std::max(rows, 0)) + 1, colBlack)
                         : rowcolours;
}

void takematrixbands(grcontext& g, grcontext& from) {
    g.xlabeloffset = from.xlabeloffset;
    g.xlabels = from.xlabels;
    g.M = from.M;
    g.xlabelstringlist = std::exchange(from.xlabelstringlist, {});
    g.xlabelpos = std::exchange(from.xlabelpos, {});
    g.xlabelcolors = std::exchange(from.xlabelcolors, {});
    g.ylabels = from.ylabels;
    g.N = from.N;
    g.ylabelstringlist = std::exchange(from.ylabelstringlist, {});
    g.ylabelcolors = std::exchange(from.ylabelcolors, {});
}

void drawmatrix(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    if (!g.bitmap || o.x2 <= o.x1 || o.y2 <= o.y1) return;
    const QImage img = matriximage(g, o);
    if (img.isNull()) return;
    const double bw = img.width(), bh = img.height();
    const double xs = g.xscalestart, xe = g.xscaleend, ys = g.yscalestart, ye = g.yscaleend;
    const double sx = g.scalex, sy = g.scaley;
    const double xm = g.xmargin, ym = g.ymargin, rm = rightmargin(g), bm = bottommargin(g);
    const double Wc = g.bitmap->width(), Hc = g.bitmap->height(), h = g.height;

    // The part of the image the world range shows, and the bands of the plot
    // area (left, top, right, bottom) that the matrix does not reach.
    double sL = bw * (xs - o.x1) / (o.x2 - o.x1), dL = 0;
    if (sL < 0) {
        dL = std::trunc(sx * (o.x1 - xs));
        sL = 0;
    }
    double sT = bh * (1 - (ye - o.y1) / (o.y2 - o.y1)), dT = 0;
    if (sT < 0) {
        dT = std::trunc(sy * (ye - o.y2));
        sT = 0;
    }
    const double sR = bw * (xe - o.x1) / (o.x2 - o.x1);
    const double dR = sR > bw ? std::trunc(sx * (xe - o.x2)) : 0;
    const double sB = bh * (1 - (ys - o.y1) / (o.y2 - o.y1));
    const double dB = sB > bh ? std::trunc(sy * (o.y1 - ys)) : 0;
    const double srcR = std::min(sR, bw), srcB = std::min(sB, bh);
    // A rectangle wholly outside the range shows no pixel: nothing to draw.
    if (!(srcR > sL && srcB > sT) || !std::isfinite(sL + sT + srcR + srcB)) return;

    const QRectF source(sL, sT, srcR - sL, srcB - sT);
    const QRectF dest(QPointF(xm + dL, ym + dT), QPointF(Wc - rm - dR, Hc - bm - dB));

    const double Lc = xm + (-90 - xs) * sx, Tc = ym + (-90 - ys) * sy;
    const double Rc = xm + (90 - xs) * sx, Bc = ym + (90 - ys) * sy;
    const QPointF A(xm, h + ym), B(xm + sx, h + ym), Ct(xm + 0.5 * sx, h - (std::sqrt(3.0) / 2) * sy + ym);
    const int shape = o.symbol == 1 || o.symbol == 2 ? o.symbol : 0;

    // Canvas: white over everything the plot-area clip allows, then the
    // matrix inside its clip shape.
    canvas.save();
    canvas.setOpacity(1);
    canvas.fillRect(QRectF(0, 0, Wc, Hc), Qt::white);
    if (shape != 0) {
        QPainterPath clip;
        if (shape == 1)
            clip.addEllipse(QRectF(QPointF(Lc, Tc), QPointF(Rc, Bc)));
        else
            clip.addPolygon(QPolygonF({A, B, Ct}));
        canvas.setClipPath(clip, Qt::IntersectClip);
    }
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, o.colormapped);
    canvas.drawImage(dest, img, source);
    canvas.restore();
    if (recordingmarks(g)) recordtiles(g, o, shape);

    // The file pictures span from the first matrix pixel to the right and
    // bottom edges of the plot area, padded beyond the matrix. Far zoomed
    // out that padding would dwarf the matrix; the picture then holds the
    // matrix part alone, placed on the matrix's own rectangle.
    const int left = static_cast<int>(std::trunc(sL)), top = static_cast<int>(std::trunc(sT));
    int pw = pictureside(sL, sR), ph = pictureside(sT, sB);
    QString W = grnum(Wc - xm - rm - dL), H = grnum(Hc - ym - bm - dT);
    double pdfbottom = bm;
    const double shown = static_cast<double>(pictureside(sL, srcR)) * pictureside(sT, srcB);
    if (static_cast<double>(pw) * ph > shown + 16e6) {
        pw = pictureside(sL, srcR);
        ph = pictureside(sT, srcB);
        W = grnum(dest.width());
        H = grnum(dest.height());
        pdfbottom = bm + dB;
    }

    if (g.svg) {
        QImage picture = crop(img, left, top, pw, ph, QImage::Format_ARGB32, 0u);
        if (!o.colormapped) {
            // Each value a block of whole pixels at least as large as the
            // screen shows it: readers that smooth a picture whatever its
            // rendering hint says would otherwise blur a few large cells
            // into a gradient the screen does not show.
            const int kx = static_cast<int>(std::ceil(W.toDouble() / pw)), ky = static_cast<int>(std::ceil(H.toDouble() / ph));
            if (kx > 1 || ky > 1)
                if (static_cast<double>(pw) * kx * ph * ky <= largestblockpicture)
                    picture = picture.scaled(pw * std::max(kx, 1), ph * std::max(ky, 1), Qt::IgnoreAspectRatio,
                                             Qt::FastTransformation);
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Light compression: the picture can be large and is written at
            // every export.
            picture.save(&buffer, "PNG", 80);
        }
        QString clipattr;
        if (shape != 0) {
            const QString id = clipid(g, index);
            if (shape == 1)
                svgline(g, QStringLiteral("<clipPath id=\"%1\"> <ellipse cx=\"%2\" cy=\"%3\" rx=\"%4\" ry=\"%5\"/></clipPath>")
                               .arg(id, grnum((Lc + Rc) / 2), grnum((Tc + Bc) / 2), grnum((Rc - Lc) / 2),
                                    grnum((Bc - Tc) / 2)));
            else
                svgline(g, QStringLiteral("<clipPath id=\"%1\"> <path d=\"M %2 %3 L %4 %5 %6 %7\"/></clipPath>")
                               .arg(id, grnum(A.x()), grnum(A.y()), grnum(B.x()), grnum(B.y()), grnum(Ct.x()),
                                    grnum(Ct.y())));
            clipattr = QStringLiteral(" clip-path=\"url(#%1)\"").arg(id);
        }
        // Blocks, not smoothed: the SVG 1.1 value, which readers of the
        // newer one ("pixelated") take from the style before it.
        const QString blockrendering =
            QStringLiteral(" image-rendering=\"optimizeSpeed\" style=\"image-rendering:pixelated\"");
        g.svgfile.write(QStringLiteral("<image preserveAspectRatio=\"none\" width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\"%5%6 "
                                       "xlink:href=\"data:image/png;base64,")
                            .arg(W, H, grnum(xm + dL), grnum(ym + dT),
                                 o.colormapped ? QString() : blockrendering, clipattr));
        g.svgfile.appendline(base64lines(png) + "\"/>");
    }

    if (g.pdf) {
        pdfimageobject image;
        image.raster = crop(img, left, top, pw, ph, QImage::Format_RGB32, 0xFFFFFFFFu);
        image.interpolate = o.colormapped;
        g.pdfw.images.push_back(std::move(image));
        const int number = static_cast<int>(g.pdfw.images.size());
        pdfcontent(g, QStringLiteral("q "));
        if (shape == 1)
            pdfcontent(g, pdfellipse((Lc + Rc) / 2, Hc - (Tc + Bc) / 2, (Rc - Lc) / 2, (Bc - Tc) / 2, false, false, true,
                                     QString(), QString(), 1, QString(), QString()));
        else if (shape == 2)
            pdfcontent(g, QStringLiteral("%1 %2 m %3 %4 l %5 %6 l W n ")
                              .arg(grnum(A.x()), grnum(Hc - A.y()), grnum(B.x()), grnum(Hc - B.y()), grnum(Ct.x()),
                                   grnum(Hc - Ct.y())));
        pdfcontent(g, QStringLiteral("%1 0 0 %2 %3 %4 cm /Im%5 Do Q ").arg(W, H, grnum(xm + dL), grnum(pdfbottom)).arg(number));
    }
}

}  // namespace stelk
