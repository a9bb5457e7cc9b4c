// Helpers for tests of single drawers: a graph whose world units map to
// whole pixels, and a call of one object's drawer with SVG and PDF on.
#pragma once

#include <QPainter>
#include <QString>
#include <QStringList>

#include "graph/grdrawers.h"
#include "graph/grfiles.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "grtesthelp.h"

namespace stelk::test {

// 480 x 400 bitmap, xmargin 80, ymargin 0, world x 0..320 and y 0..400:
// world (x, y) is pixel (80 + x, 400 - y) and PDF point (80 + x, y).
struct pixelgraph : testgraph {
    pixelgraph() : testgraph(480, 400) {
        grcontext& c = **this;
        c.ymargin = 0;
        c.xscalestart = 0;
        c.xscaleend = 320;
        c.yscalestart = 0;
        c.yscaleend = 400;
        setscale(c);
    }
};

struct drawnoutput {
    QStringList svg;  // SVG lines
    QStringList pdf;  // content lines
    QString svgtext() const { return svg.join(QLatin1Char('\n')); }
    QString pdftext() const { return pdf.join(QLatin1Char('\n')); }
};

inline QStringList splitcrlf(const QByteArray& bytes) {
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// Draws object `index` with its kind's drawer (or the given one), writing
// SVG and PDF text as a render pass would.
inline drawnoutput drawobject(grcontext& g, int index, const grdrawer& with = {}) {
    g.svgfile.clear();
    g.pdfw = pdfwriterstate();
    g.svg = true;
    g.pdf = true;
    {
        QPainter canvas(g.bitmap);
        canvas.setFont(grfont(g));
        const grdrawer& d = with ? with : drawerfor(g.grobjects.at(static_cast<std::size_t>(index)).otyp);
        d(g, index, canvas);
    }
    g.svg = false;
    g.pdf = false;
    return {splitcrlf(g.svgfile.bytes()), splitcrlf(g.pdfw.content)};
}

// Draws the last object added.
inline drawnoutput drawlast(grcontext& g) { return drawobject(g, static_cast<int>(g.grobjects.size()) - 1); }

}  // namespace stelk::test
