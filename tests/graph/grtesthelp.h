// Small helpers shared by the graph engine's tests.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <utility>

#include "graph/grcontext.h"
#include "graph/grdrawers.h"
#include "graph/grrender.h"
#include "graph/grscale.h"

namespace stelk::test {

// A graph on its own bitmap, released at the end of the test.
struct testgraph {
    QImage bitmap;
    grcontextP g;
    explicit testgraph(int w = 480, int h = 414) : bitmap(w, h, QImage::Format_ARGB32_Premultiplied) {
        g = creategraph(&bitmap, nullptr, nullptr);
    }
    ~testgraph() { freegraph(g); }
    testgraph(const testgraph&) = delete;
    testgraph& operator=(const testgraph&) = delete;
    grcontext* operator->() { return g; }
    grcontext& operator*() { return *g; }
};

// Asks for margins of m pixels on every side, as a window or the
// preferences window does: the layout keeps at least that much. The
// examples of exact positions count on the classic margins of 80.
inline void askmargins(grcontext& g, int m = 80) {
    g.xmargin = g.ymargin = g.wantxmargin = g.wantymargin = m;
    g.xmarginasked = g.ymarginasked = true;
    setscale(g);
}

// Sets the world range and the scales.
inline void setrange(grcontext& g, double x0, double x1, double y0, double y1) {
    g.xscalestart = x0;
    g.xscaleend = x1;
    g.yscalestart = y0;
    g.yscaleend = y1;
    setscale(g);
}

// Replaces a kind's drawer for one test.
class drawerswap {
public:
    drawerswap(otype kind, grdrawer d) : kind_(kind), old_(setdrawer(kind, std::move(d))) {}
    ~drawerswap() { setdrawer(kind_, std::move(old_)); }

private:
    otype kind_;
    grdrawer old_;
};

// Renders g as SVG / PDF and returns the document bytes.
inline QByteArray rendersvg(grcontext& g) {
    g.svgfile.clear();
    g.svg = true;
    drawgraph(g);
    g.svg = false;
    return g.svgfile.bytes();
}
inline QByteArray renderpdf(grcontext& g) {
    g.pdffile.clear();
    g.pdf = true;
    drawgraph(g);
    g.pdf = false;
    return g.pdffile.bytes();
}

grobject makeobject(otype kind, double x1, double y1, double x2, double y2, int tag = 0);

// Runs a checking tool (qpdf, rsvg-convert, ...); its exit code and what it
// said on both channels.
inline std::pair<int, QString> runtool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForFinished(30000)) return {-1, QStringLiteral("did not finish")};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
}

// Rows (or, with `columns`, columns) that hold dark ink inside a rectangle:
// the first and the last, or {-1, -1} when there is none. A transparent
// pixel counts as white paper.
inline std::pair<int, int> inkspan(const QImage& image, const QRect& area, bool columns) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int first = -1, last = -1;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), img.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), img.width() - 1); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) < 128 || qGray(p) > 100) continue;
            const int at = columns ? x : y;
            if (first < 0 || at < first) first = at;
            last = std::max(last, at);
        }
    return {first, last};
}

}  // namespace stelk::test
