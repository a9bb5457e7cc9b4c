#include "graph/grcolorscale.h"

#include <QPainter>
#include <cmath>

#include "graph/grcolors.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grtexts.h"

namespace stelk {

QString colorscalelabel(double v) { return generalformat(v, 3, 2); }

void drawcolorscale(grcontext& g, QPainter& canvas) {
    if (!g.bitmap) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double xm = g.xmargin, ym = g.ymargin;
    const double L = (H - 2 * ym) / 3;  // a third of the plot area's height
    const double yb = (L + H) / 2;      // bottom of the bar, centred on the bitmap
    const QString size = grnum(static_cast<double>(g.fontsize));
    const QString black = svgrgb(colBlack);

    if (!g.colorscaletitle.isEmpty()) {
        const double tw = grtextwidth(g, canvas, g.colorscaletitle), th = grtextheight(g, canvas);
        const double bottom = H / 2 - L / 2 - 20;  // 20 pixels above the bar
        grfilltext(canvas, W - xm, bottom - th, xm, th, g.colorscaletitle, colBlack);
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\" "
                                      "text-anchor=\"middle\">%6</text>")
                           .arg(grnum(W - xm / 2), grnum(bottom), size, black, g.font, xmlescape(g.colorscaletitle)));
        if (g.pdf) pdftext(g, g.colorscaletitle, W - xm / 2 - tw / 2, H / 2 + L / 2 + 20, colBlack, g.fontsize);
    }

    const double lo = g.colorscalemin, hi = g.colorscalemax;
    const double values[4] = {lo, 2.0 / 3 * lo + 1.0 / 3 * hi, 1.0 / 3 * lo + 2.0 / 3 * hi, hi};
    double th = 0;
    for (int k = 0; k < 4; ++k) {
        const QString label = colorscalelabel(values[k]);
        if (k == 0) th = grtextheight(g, canvas);
        const double yk = yb - k * L / 3;
        grfilltext(canvas, W - 47, yk - th / 2, grtextwidth(g, canvas, label), th, label, colBlack);
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\" "
                                      "text-anchor=\"leading\">%6</text>")
                           .arg(grnum(W - 47), grnum(yk + 3), size, black, g.font, label));
        if (g.pdf) pdftext(g, label, W - 47, H - yk - 3, colBlack, g.fontsize);
    }

    const double x1 = W - xm + 15, x2 = W - 50;
    const double lines = std::trunc(L);
    QPen pen;
    pen.setWidthF(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    canvas.setOpacity(1);
    for (int i = 1; i <= lines; ++i) {
        const TColor c = gradientcolor(g, lo + (hi - lo) * (i - 1) / L);
        const double y = yb - i;
        pen.setColor(QColor::fromRgba(c));
        canvas.setPen(pen);
        canvas.drawLine(QPointF(x1, y), QPointF(x2, y));
        if (g.svg)
            svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke-width=\"2.2\" stroke=\"%4\"/>")
                           .arg(grnum(x1), grnum(y), grnum(x2), svgrgb(c)));
        if (g.pdf)
            pdfcontent(g, pdfcolor(c) + QStringLiteral(" RG 2.0 w %1 %2 m %3 %2 l S ").arg(grnum(x1), grnum(H - y), grnum(x2)));
    }
}

}  // namespace stelk
