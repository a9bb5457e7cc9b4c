// Small helpers shared by the graph engine's tests.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

#include "graph/grcontext.h"
#include "graph/grrender.h"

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

}  // namespace stelk::test
