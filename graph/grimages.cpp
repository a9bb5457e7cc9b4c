#include "graph/grimages.h"

#include <QBuffer>
#include <QPainter>

#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"

namespace stelk {

namespace {

symbolpicturesource& sourceslot() {
    static symbolpicturesource s;
    return s;
}

}  // namespace

symbolpicturesource setsymbolpicturesource(symbolpicturesource source) {
    symbolpicturesource old = std::move(sourceslot());
    sourceslot() = std::move(source);
    return old;
}

QImage symbolpicture(int slot) {
    if (slot < 1 || slot > symbolpictureslots || !sourceslot()) return {};
    return sourceslot()(slot);
}

void addimage(grcontext& g, double x, double y, int layer, int slot, TColor colour) {
    if (ismissing(x) || ismissing(y)) return;
    grobject o;
    o.x1 = o.x2 = x;
    o.y1 = o.y2 = y;
    o.tag = layer;
    o.symbol = slot;
    o.Color = colour;
    o.otyp = otype::Image;
    g.grobjects.push_back(std::move(o));
}

QByteArray base64lines(const QByteArray& data) {
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 38 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) {
        if (i > 0) out.append("\r\n", 2);
        out.append(b.mid(i, 76));
    }
    return out;
}

void drawimage(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double x = o.x1, y = o.y1;
    if (isoutside(g, x, y)) return;
    // A slot outside 1..8, or one that holds no picture, shows nothing and
    // writes nothing: there is no picture to embed.
    const QImage P = symbolpicture(o.symbol);
    if (P.isNull() || P.width() <= 0 || P.height() <= 0) return;
    topixel(g, x, y);
    const double s = g.symbolsize;
    const double w = P.width(), h = P.height();
    const QRectF dest(x - w * s / 6, y - h * s / 6, w * s / 3, h * s / 3);
    canvas.setOpacity(1);
    const bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.drawImage(dest, P, QRectF(0, 0, w, h));
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (g.svg) {
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            P.save(&buffer, "PNG");
        }
        g.svgfile.write(QStringLiteral("<image preserveAspectRatio=\"none\" width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\" "
                                       "xlink:href=\"data:image/png;base64,")
                            .arg(grnum(w * s / 3), grnum(h * s / 3), grnum(x - w * s / 6), grnum(y - h * s / 6)));
        g.svgfile.write(QString::fromLatin1(base64lines(png)));
        g.svgfile.writeline(QStringLiteral("\"/>"));
    }
    // PDF files carry no pictures of image symbols: the document declares
    // an image resource only for a colour-mapped matrix.
}

}  // namespace stelk
