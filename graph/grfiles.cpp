#include "graph/grfiles.h"

#include <algorithm>
#include <cmath>

#include "graph/grcolors.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grpdffont.h"
#include "graph/grpdflines.h"
#include "graph/grrenderstep.h"

namespace stelk {

QString svgrgb(TColor c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg((c >> 16) & 0xFF).arg((c >> 8) & 0xFF).arg(c & 0xFF);
}

QString pdfcolor(TColor c) {
    auto ch = [](TColor v) { return generalformat(static_cast<double>(v & 0xFF) / 255, 3, 0, QLatin1Char('.')); };
    return ch(c >> 16) + QLatin1Char(' ') + ch(c >> 8) + QLatin1Char(' ') + ch(c);
}

QString xmlescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t u : text.toUcs4()) {
        if (u == '&' || u == '<' || u == '>' || u >= 0x80) {
            // Every character beyond ASCII as a reference: the file carries no
            // encoding declaration, so only ASCII is read the same everywhere.
            out += QStringLiteral("&#%1;").arg(static_cast<uint>(u));
        } else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            out += QLatin1Char(' ');  // not allowed in XML, not even as a reference
        } else {
            out += QChar(static_cast<char16_t>(u));
        }
    }
    return out;
}

void svgline(grcontext& g, const QString& line) {
    // Texts are escaped already; what remains beyond ASCII (a font name in an
    // attribute) becomes a reference too, so the document stays pure ASCII.
    bool plain = true;
    for (QChar c : line)
        if (c.unicode() >= 0x80) plain = false;
    if (plain) {
        g.svgfile.writeline(line);
        return;
    }
    QString out;
    for (char32_t u : line.toUcs4())
        out += u >= 0x80 ? QStringLiteral("&#%1;").arg(static_cast<uint>(u)) : QString(QChar(static_cast<char16_t>(u)));
    g.svgfile.writeline(out);
}

QString plaindigits(const QString& text) {
    QString s = text;
    s.replace(QChar(0x00B2), QLatin1Char('2'));
    s.replace(QChar(0x00B3), QLatin1Char('3'));
    s.replace(QChar(0x2074), QLatin1Char('4'));
    s.replace(QChar(0x2075), QLatin1Char('5'));
    return s;
}

void pdfcontent(grcontext& g, const QString& line) {
    const QByteArray b = grtextfile::encode(plaindigits(line));
    g.pdfw.content.append(b);
    g.pdfw.content.append("\r\n", 2);
    g.pdfw.contentlength += b.size() + 2;
}

QString pdfescape(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('('), QLatin1String("\\("));
    t.replace(QLatin1Char(')'), QLatin1String("\\)"));
    return t;
}

QString pdfshowtext(grcontext& g, const QString& text, const QString& size, const QString& placement) {
    const QString plain = plaindigits(text);
    std::vector<pdfglyphrun> runs;
    if (!grtextfile::representable(plain) && pdfunicodetext(g, plain, runs)) {
        QString ops;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ops += runs[i].resource + QLatin1Char(' ') + size + QStringLiteral(" Tf ");
            if (i == 0) ops += placement + QLatin1Char(' ');
            ops += runs[i].operand + QStringLiteral("Tj");
            if (i + 1 < runs.size()) ops += QLatin1Char(' ');
        }
        return ops;
    }
    pdfpagefontshows(g, grtextfile::encode(plain));
    return QStringLiteral("/F1 ") + size + QStringLiteral(" Tf ") + placement + QStringLiteral(" (") +
           pdfescape(text) + QStringLiteral(")Tj");
}

void pdftext(grcontext& g, const QString& text, double x, double y, TColor colour, float size) {
    pdfcontent(g, pdfcolor(colour) + QStringLiteral(" rg BT ") +
                      pdfshowtext(g, text, grnum(static_cast<double>(size)), grnum(x) + QLatin1Char(' ') + grnum(y) +
                                                                                   QStringLiteral(" Td")) +
                      QStringLiteral(" ET "));
}

QString pdfellipse(double cx, double cy, double rx, double ry, bool stroke, bool fill, bool clip,
                   const QString& strokecolour, const QString& fillcolour, double width, const QString& alpha,
                   const QString& dash) {
    const double k = 0.551784;
    const double ex = k * rx, ey = k * ry;
    auto pt = [](double x, double y) { return grnum(x) + QLatin1Char(' ') + grnum(y) + QLatin1Char(' '); };
    QString s;
    if (!clip) {
        s += QStringLiteral("q ");
        if (!dash.isEmpty()) s += dash + QLatin1Char(' ');
        // A stroke sets its width, whatever the line before it left.
        if (stroke || width != 1) s += grnum(width) + QStringLiteral(" w ");
        if (stroke) s += strokecolour + QStringLiteral(" RG ");
        if (fill) s += fillcolour + QStringLiteral(" rg ");
        if (!alpha.isEmpty() && alpha != QLatin1String("1 ca")) s += QStringLiteral("/GS1 gs ");
    }
    s += pt(cx - rx, cy) + QStringLiteral("m ");
    s += pt(cx - rx, cy + ey) + pt(cx - ex, cy + ry) + pt(cx, cy + ry) + QStringLiteral("c ");
    s += pt(cx + ex, cy + ry) + pt(cx + rx, cy + ey) + pt(cx + rx, cy) + QStringLiteral("c ");
    s += pt(cx + rx, cy - ey) + pt(cx + ex, cy - ry) + pt(cx, cy - ry) + QStringLiteral("c ");
    s += pt(cx - ex, cy - ry) + pt(cx - rx, cy - ey) + pt(cx - rx, cy) + QStringLiteral("c ");
    if (clip)
        s += QStringLiteral("W n ");
    else if (fill && stroke)
        s += QStringLiteral("B ");
    else if (fill)
        s += QStringLiteral("f ");
    else if (stroke)
        s += QStringLiteral("S ");
    if (!clip) s += QStringLiteral("Q ");
    return s;
}

void svgbegin(grcontext& g) {
    const int W = g.bitmap->width(), H = g.bitmap->height();
    const int PW = W - g.xmargin - rightmargin(g), PH = H - g.ymargin - bottommargin(g);
    g.svgfile.write(QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "));
    g.svgfile.writeline(QStringLiteral("viewBox=\"0 0 %1 %2\" width=\"100%\" height=\"100%\">").arg(W).arg(H));
    svgline(g, QStringLiteral("<defs>"));
    svgline(g, QStringLiteral("  <clipPath id=\"cliprect\">"));
    // The screen clips the marks to the frame, or to the whole box where
    // the graph has none (its texts then stand in the margins); the file
    // clips where the screen does.
    svgline(g, QStringLiteral("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" />")
                   .arg(g.frame ? g.xmargin : 0)
                   .arg(g.frame ? g.ymargin : 0)
                   .arg(g.frame ? PW : W)
                   .arg(g.frame ? PH : H));
    svgline(g, QStringLiteral("  </clipPath>"));
    svgline(g, QStringLiteral("</defs>"));
}

void svgend(grcontext& g) { svgline(g, QStringLiteral("</svg>")); }

void pdfbegin(grcontext& g) { g.pdfw = pdfwriterstate(); }

QImage matrixfullraster(const grcontext& g, const grobject& o) {
    if (!o.matrix) return {};
    const int rows = static_cast<int>(o.matrix->rows());
    const int cols = static_cast<int>(o.matrix->cols());
    if (rows <= 0 || cols <= 0) return {};
    QImage img(cols, rows, QImage::Format_RGB32);
    for (int r = 1; r <= rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r - 1));
        for (int c = 1; c <= cols; ++c) line[c - 1] = gradientcolor(g, (*o.matrix)(r, c));
    }
    return img;
}

QImage matrixvisibleraster(const grcontext& g, const grobject& o) {
    const QImage full = matrixfullraster(g, o);
    if (full.isNull()) return {};
    const double W = full.width(), H = full.height();
    double sL = W * (g.xscalestart - o.x1) / (o.x2 - o.x1);
    if (sL < 0) sL = 0;
    double sT = H * (1 - (g.yscaleend - o.y1) / (o.y2 - o.y1));
    if (sT < 0) sT = 0;
    const double sR = W * (g.xscaleend - o.x1) / (o.x2 - o.x1);
    const double sB = H * (1 - (g.yscalestart - o.y1) / (o.y2 - o.y1));
    if (!std::isfinite(sL) || !std::isfinite(sT) || !std::isfinite(sR) || !std::isfinite(sB)) return {};
    const double vw = std::trunc(sR - sL), vh = std::trunc(sB - sT);
    // Beyond any sensible page the raster would only exhaust memory.
    if (vw <= 0 || vh <= 0 || vw * vh > 64e6) return {};
    QImage vis(static_cast<int>(vw), static_cast<int>(vh), QImage::Format_RGB32);
    // White beyond the matrix, as the screen shows the plot area there.
    vis.fill(Qt::white);
    // A start beyond the matrix (far zoomed) takes no pixel of it; held at
    // the matrix's edge it stays an int.
    const int left = static_cast<int>(std::trunc(std::min(sL, W))), top = static_cast<int>(std::trunc(std::min(sT, H)));
    for (int j = 0; j < vis.height(); ++j) {
        const int sy = top + j;
        if (sy < 0 || sy >= full.height()) continue;
        const auto* src = reinterpret_cast<const QRgb*>(full.constScanLine(sy));
        auto* dst = reinterpret_cast<QRgb*>(vis.scanLine(j));
        for (int i = 0; i < vis.width(); ++i) {
            const int sx = left + i;
            if (sx >= 0 && sx < full.width()) dst[i] = src[sx];
        }
    }
    return vis;
}

namespace {

// Image object number `number` holding one placed raster.
void pdfimage(grcontext& g, int number, const pdfimageobject& image) {
    const QImage& vis = image.raster;
    const int w = vis.width(), h = vis.height();
    pdfline(g, QStringLiteral("%1 0 obj << /Type /XObject /Subtype /Image").arg(number));
    pdfline(g, QStringLiteral("/Width %1").arg(w));
    pdfline(g, QStringLiteral("/Height %1").arg(h));
    pdfline(g, QStringLiteral("/ColorSpace /DeviceRGB /BitsPerComponent 8"));
    if (image.interpolate) pdfline(g, QStringLiteral("/Interpolate true"));
    pdfline(g, QStringLiteral("/Length %1 /Filter /ASCIIHexDecode >>").arg(static_cast<qint64>(w) * h * 6 + 2));
    pdfline(g, QStringLiteral("stream"));
    QByteArray hex;
    hex.reserve(static_cast<qsizetype>(w) * h * 6 + 20);
    static const char digits[] = "0123456789ABCDEF";
    for (int j = 0; j < h; ++j) {
        const auto* line = reinterpret_cast<const QRgb*>(vis.constScanLine(j));
        for (int i = 0; i < w; ++i) {
            const QRgb p = line[i];
            const int ch[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int c : ch) {
                hex.append(digits[c >> 4]);
                hex.append(digits[c & 15]);
            }
        }
    }
    hex.append("> endstream endobj");
    pdfbytesline(g, hex);
}

bool hashighbytes(const QByteArray& b) {
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

void pdfend(grcontext& g) {
    const int W = g.bitmap->width(), H = g.bitmap->height();
    // Objects 6.. are the images the matrices placed, one each; the content
    // object follows them.
    const int images = static_cast<int>(g.pdfw.images.size());
    g.pdfw.hasmatrix = images > 0;
    const int C = 6 + images;
    // The Unicode fonts, if any text needed one, follow the content object;
    // then the embedded page font's descriptor and program.
    const int pagefontfile = C + 1 + pdffontobjectcount(g);
    const int last = pagefontfile - 1 + pdfpagefontobjectcount(g);
    g.pdfw.objoffset.assign(static_cast<std::size_t>(last) + 1, 0);
    // Helvetica without an encoding would show the standard encoding's
    // glyphs for bytes beyond ASCII; the texts are written in Windows-1252.
    const QString encoding =
        hashighbytes(g.pdfw.content) ? QStringLiteral(" /Encoding /WinAnsiEncoding") : QString();
    g.pdffile.clear();
    g.pdfw.offset = 0;
    pdfline(g, QStringLiteral("%PDF-1.4"));
    // A file with a binary stream (an embedded font) says so at once, by
    // a comment of bytes beyond ASCII, to programs that move files about.
    if (last > C) pdfbytesline(g, QByteArray("%\xE2\xE3\xCF\xD3"));
    g.pdfw.objoffset[1] = g.pdfw.offset;
    pdfline(g, QStringLiteral("1 0 obj <</Type /Catalog /Pages 2 0 R>>"));
    pdfline(g, QStringLiteral("endobj"));
    g.pdfw.objoffset[2] = g.pdfw.offset;
    pdfline(g, QStringLiteral("2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>>"));
    pdfline(g, QStringLiteral("endobj"));
    g.pdfw.objoffset[3] = g.pdfw.offset;
    pdfline(g, QStringLiteral("3 0 obj<</Type /Page /Parent 2 0 R /Resources 4 0 R /MediaBox [0 0 %1 %2] /Contents %3 0 R>>")
                   .arg(W)
                   .arg(H)
                   .arg(C));
    pdfline(g, QStringLiteral("endobj"));
    g.pdfw.objoffset[4] = g.pdfw.offset;
    pdfline(g, QStringLiteral("4 0 obj<</Font <</F1 5 0 R") + pdffontresources(g, C + 1) +
                   QStringLiteral(">> /ExtGState << /GS1 <</ca 0.25>> ") +
                   (g.pdfw.halfopaque ? QStringLiteral("/GS2 <</ca 0.5>> ") : QString()) + QStringLiteral(">>"));
    if (g.pdfw.hasmatrix) {
        QString names;
        for (int k = 1; k <= images; ++k) names += QStringLiteral("/Im%1 %2 0 R ").arg(k).arg(5 + k);
        pdfline(g, QStringLiteral("/ProcSet [/PDF /ImageB] /XObject << ") + names + QStringLiteral(">>"));
    }
    pdfline(g, QStringLiteral(">>"));
    pdfline(g, QStringLiteral("endobj"));
    g.pdfw.objoffset[5] = g.pdfw.offset;
    // The page font: the program's own type embedded, or a font the reader
    // supplies.
    if (!pdfwritepagefont(g, 5, pagefontfile)) {
        if (g.truetypes) {
            QString name = g.font;
            name.remove(QLatin1Char(' '));
            pdfline(g, QStringLiteral("5 0 obj<</Type /Font /Subtype /TrueType /BaseFont /") + name + encoding +
                           QStringLiteral(">>"));
        } else {
            pdfline(g, QStringLiteral("5 0 obj<</Type /Font /Subtype /Type1 /BaseFont /Helvetica") + encoding +
                           QStringLiteral(">>"));
        }
        pdfline(g, QStringLiteral("endobj"));
    }
    for (int k = 1; k <= images; ++k) {
        g.pdfw.objoffset[static_cast<std::size_t>(5 + k)] = g.pdfw.offset;
        pdfimage(g, 5 + k, g.pdfw.images[static_cast<std::size_t>(k - 1)]);
    }
    g.pdfw.images.clear();  // the rasters are written; they need not outlive the pass
    g.pdfw.objoffset[C] = g.pdfw.offset;
    pdfline(g, QStringLiteral("%1 0 obj").arg(C));
    pdfline(g, QStringLiteral("<< /Length %1>>").arg(g.pdfw.contentlength));
    pdfline(g, QStringLiteral("stream"));
    // The content in pieces that tell the render how far the document is
    // (a stream of a hundred megabytes takes a second to put in place, and a
    // Stop is heard between them); it is not needed once in the file.
    const QByteArray& content = g.pdfw.content;
    g.pdffile.reserve(g.pdffile.size() + content.size() + 4096);
    constexpr qsizetype piece = qsizetype(1) << 20;
    for (qsizetype at = 0; at < content.size(); at += piece) {
        const qsizetype k = std::min(piece, content.size() - at);
        g.pdffile.append(content.constData() + at, k);
        renderpart(g, static_cast<double>(at + k), static_cast<double>(content.size()));
    }
    g.pdffile.append("\r\n", 2);
    g.pdfw.offset += content.size() + 2;
    g.pdfw.content = QByteArray();
    pdfline(g, QStringLiteral("endstream"));
    pdfline(g, QStringLiteral("endobj"));
    pdfwritefonts(g, C + 1);
    pdfwritepagefontfile(g, pagefontfile);
    const qint64 X = g.pdfw.offset;
    pdfline(g, QStringLiteral("xref"));
    pdfline(g, QStringLiteral("0 %1").arg(last + 1));
    pdfline(g, QStringLiteral("0000000000 65535 f"));
    for (int obj = 1; obj <= last; ++obj)
        pdfline(g, QStringLiteral("%1 00000 n").arg(g.pdfw.objoffset[static_cast<std::size_t>(obj)], 10, 10, QLatin1Char('0')));
    pdfline(g, QStringLiteral("trailer <</Size %1/Root 1 0 R>>").arg(last + 1));
    pdfline(g, QStringLiteral("startxref"));
    pdfline(g, QString::number(X));
    pdfline(g, QStringLiteral("%%EOF"));
}

}  // namespace stelk
