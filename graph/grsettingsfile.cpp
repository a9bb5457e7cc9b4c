#include "graph/grsettingsfile.h"

#include <cmath>

#include "graph/grlayout.h"
#include "graph/grrender.h"
#include "graph/grvaluestream.h"

namespace stelk {

Tgraphsettings graphsettingsof(const grcontext& g, double boxheight, double boxwidth) {
    Tgraphsettings s;
    s.boxheight = boxheight;
    s.boxwidth = boxwidth;
    s.xscalestart = g.xscalestart;
    s.yscalestart = g.yscalestart;
    s.ellipselevel = g.ellipselevel;
    s.symbolsize = g.symbolsize;
    s.xscaleend = g.xscaleend;
    s.yscaleend = g.yscaleend;
    s.colorscalemin = g.colorscalemin;
    s.colorscalemax = g.colorscalemax;
    s.repel = g.repel;
    s.vertfontrotation = g.vertfontrotation;
    s.mintick = g.mintick;
    s.mintick2 = g.mintick2;
    s.penwidth = g.penwidth;
    s.colorscheme = g.colorscheme;
    s.discretecolorscheme = g.discretecolorscheme;
    // The size asked for, not a smaller one a render chose to keep names.
    s.fontsize = askedfontsize(g);
    s.grid = g.grid;
    s.axes = g.axes;
    s.centerAx = g.centerAx;
    s.colors = g.colors;
    s.colorscale = g.colorscale;
    s.pointsymbols = g.pointsymbols;
    s.filledpoly = g.filledpoly;
    s.frame = g.frame;
    s.xlabeltext = g.xlabeltext;
    s.ylabeltext = g.ylabeltext;
    s.title = g.title;
    s.font = g.font;
    return s;
}

QByteArray writegraphsettings(const Tgraphsettings& s) {
    Tvaluewriter w;
    for (double v : {s.boxheight, s.boxwidth, s.xscalestart, s.yscalestart, s.ellipselevel, s.symbolsize, s.xscaleend,
                     s.yscaleend, s.colorscalemin, s.colorscalemax, s.repel})
        w.writedouble(v);
    for (std::int32_t v : {s.vertfontrotation, s.mintick, s.mintick2, s.penwidth, s.colorscheme, s.discretecolorscheme})
        w.writeinteger(v);
    w.writesingle(s.fontsize);
    for (bool v : {s.grid, s.axes, s.centerAx, s.colors, s.colorscale, s.pointsymbols, s.filledpoly, s.frame})
        w.writebool(v);
    for (const QString* t : {&s.xlabeltext, &s.ylabeltext, &s.title, &s.font}) w.writetext(*t);
    return w.bytes();
}

namespace {

constexpr const char* unusablerange = "The file's graph range cannot be drawn (empty, reversed, or too wide or too narrow)";

// A value outside what the preferences window can set is refused like a
// value of the wrong type.
void within(double v, double lo, double hi) {
    if (!std::isfinite(v) || v < lo || v > hi) throw Tstreamerror(invalidvalue);
}

void finite(double v) {
    if (!std::isfinite(v)) throw Tstreamerror(invalidvalue);
}

std::int32_t readint(Tvaluereader& r, std::int32_t lo, std::int32_t hi) {
    const std::int64_t v = r.readinteger();
    if (v < lo || v > hi) throw Tstreamerror(invalidvalue);
    return static_cast<std::int32_t>(v);
}

}  // namespace

Tgraphsettings readgraphsettings(const QByteArray& bytes) {
    Tvaluereader r(bytes);
    Tgraphsettings s;
    s.boxheight = r.readdouble(false);
    s.boxwidth = r.readdouble(false);
    s.xscalestart = r.readdouble(false);
    s.yscalestart = r.readdouble(false);
    s.ellipselevel = r.readdouble(false);
    s.symbolsize = r.readdouble(false);
    s.xscaleend = r.readdouble(false);
    s.yscaleend = r.readdouble(false);
    s.colorscalemin = r.readdouble(false);
    s.colorscalemax = r.readdouble(false);
    s.repel = r.readdouble(false);
    s.vertfontrotation = readint(r, 0, 90);
    s.mintick = readint(r, 1, 25);
    s.mintick2 = readint(r, 1, 25);
    s.penwidth = readint(r, 1, 2);
    s.colorscheme = readint(r, 0, 5);
    s.discretecolorscheme = readint(r, 0, 3);
    s.fontsize = r.readsingle();
    for (bool* b : {&s.grid, &s.axes, &s.centerAx, &s.colors, &s.colorscale, &s.pointsymbols, &s.filledpoly, &s.frame})
        *b = r.readbool();
    for (QString* t : {&s.xlabeltext, &s.ylabeltext, &s.title, &s.font}) *t = r.readtext();

    // The ranges of the preferences window's controls, except that a paint
    // box may be lower than the window's size box allows (a small window
    // writes its own box's height, and must read its file back).
    within(s.boxheight, 1, 8000);
    within(s.boxwidth, 1, 8000);
    for (double v : {s.xscalestart, s.yscalestart, s.xscaleend, s.yscaleend, s.colorscalemin, s.colorscalemax})
        finite(v);
    // A range the graph could not be drawn on (empty, reversed, spanning
    // more than the numbers can hold, or a few denormal units wide) is
    // refused rather than applied.
    if (!drawablerange(s.xscalestart, s.xscaleend) || !drawablerange(s.yscalestart, s.yscaleend))
        throw Tstreamerror(unusablerange);
    within(s.ellipselevel, 1, 99);
    within(s.symbolsize, 0, 7.5);
    within(s.repel, 0, 40);
    within(s.fontsize, 1, 1000);
    return s;
}

void applygraphsettings(grcontext& g, const Tgraphsettings& s) {
    g.xscalestart = s.xscalestart;
    g.yscalestart = s.yscalestart;
    g.ellipselevel = s.ellipselevel;
    g.symbolsize = s.symbolsize;
    g.xscaleend = s.xscaleend;
    g.yscaleend = s.yscaleend;
    g.colorscalemin = s.colorscalemin;
    g.colorscalemax = s.colorscalemax;
    g.repel = s.repel;
    g.vertfontrotation = s.vertfontrotation;
    g.mintick = s.mintick;
    g.mintick2 = s.mintick2;
    g.penwidth = s.penwidth;
    g.colorscheme = s.colorscheme;
    g.discretecolorscheme = s.discretecolorscheme;
    g.fontsize = s.fontsize;
    g.grid = s.grid;
    g.axes = s.axes;
    g.centerAx = s.centerAx;
    g.colors = s.colors;
    g.colorscale = s.colorscale;
    g.pointsymbols = s.pointsymbols;
    g.filledpoly = s.filledpoly;
    g.frame = s.frame;
    g.xlabeltext = s.xlabeltext;
    g.ylabeltext = s.ylabeltext;
    g.title = s.title;
    g.font = s.font;
}

}  // namespace stelk
