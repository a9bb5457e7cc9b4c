#include "graph/basketfile.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <utility>
#include <vector>

#include "graph/grrender.h"
#include "graph/grvaluestream.h"

namespace stelk {

namespace {

void writebitmap(Tvaluewriter& w, const QImage& image) {
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    w.writeinteger(png.size());
    w.writeraw(png);
}

void writepoints(Tvaluewriter& w, const Tpointlist& list) {
    const std::int64_t n = list ? static_cast<std::int64_t>(list->size()) : 0;
    w.writeinteger(n - 1);
    for (std::int64_t k = 0; k < n; ++k) w.writedouble((*list)[static_cast<std::size_t>(k)]);
}

void writeobject(Tvaluewriter& w, const grobject& o) {
    for (double v : {o.x1, o.y1, o.z1, o.x2, o.y2, o.z2, o.x1r, o.x2r, o.y1r, o.y2r, o.z1r, o.z2r, o.r, o.a1, o.a2,
                     o.fillValue})
        w.writedouble(v);
    for (TColor c : {o.Color, o.fillColor}) {
        w.writeinteger(c & 0xFFFFFFu);
        w.writeinteger(c >> 24);
    }
    w.writeinteger(static_cast<std::int32_t>(o.style));
    w.writetext(o.text);
    w.writeinteger(o.tag);
    w.writeinteger(static_cast<int>(o.otyp));
    w.writeinteger(0);
    w.writebool(false);  // no object carries a picture of its own
    w.writeinteger(o.symbol);
    w.writebool(o.visible);
    w.writebool(o.colormapped);
    w.writedouble(o.width);
    writepoints(w, o.pointlistx);
    writepoints(w, o.pointlisty);
    const bool matrix = o.otyp == otype::Matrix && o.matrix;
    w.writebool(matrix);
    if (matrix) {
        const TarrayDD& m = *o.matrix;
        const std::size_t rows = m.length(), cols = m.rowlength();
        w.writeinteger(static_cast<std::int64_t>(rows) - 1);
        w.writeinteger(static_cast<std::int64_t>(cols) - 1);
        const double* p = m.data();
        for (std::size_t k = 0; k < rows * cols; ++k) w.writedouble(p[k]);
    }
}

void writegraph(Tvaluewriter& w, const grcontext& g) {
    w.writetext(g.name);
    writebitmap(w, g.thumbnail);
    w.writeinteger(static_cast<std::int64_t>(g.grobjects.size()));
    for (const grobject& o : g.grobjects) writeobject(w, o);
    for (double v : {g.height, g.width, g.xscalestart, g.yscalestart, g.ellipselevel, g.symbolsize, g.xscaleend,
                     g.yscaleend, g.doublescalefact, g.colorscalemin, g.colorscalemax, g.scalex, g.scaley,
                     g.xlabeloffset})
        w.writedouble(v);
    for (std::int32_t v : {g.M, g.vertfontrotation, g.mintick, g.mintick2, g.penwidth, g.colorscheme})
        w.writeinteger(v);
    w.writesingle(askedfontsize(g));
    for (bool v : {g.xlabels, g.grid, g.axes, g.centerAx, g.colors, g.polargrid, g.colorscale, g.ternary, g.legend,
                   g.absolutey, g.negativey, g.pointsymbols, g.filledpoly, g.frame, g.blue, g.nohorizaxis,
                   g.doublescale, g.flipaxes, g.svg})
        w.writebool(v);
    for (const QString* t : {&g.xlabeltext, &g.ylabeltext, &g.title, &g.ternarylabel1, &g.ternarylabel2,
                             &g.ternarylabel3, &g.font})
        w.writetext(*t);
}

// A count that may be -1 (none) up to what the bytes left can hold, each
// entry taking at least `each` bytes.
std::int64_t readcount(Tvaluereader& r, std::int64_t least, std::int64_t each, bool wide = false) {
    const std::int64_t n = r.readinteger(wide);
    if (n < least || (n > 0 && n > r.remaining() / each)) throw Tstreamerror(invalidvalue);
    return n;
}

QByteArray readbitmapblock(Tvaluereader& r) { return r.readraw(readcount(r, 0, 1, true)); }

Tpointlist readpoints(Tvaluereader& r) {
    const std::int64_t n = readcount(r, -1, 2) + 1;
    if (n == 0) return nullptr;
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = r.readdouble(true);
    return makepointlist(std::move(v));
}

TColor readcolour(Tvaluereader& r) {
    const std::int64_t low = r.readinteger(), alpha = r.readinteger();
    return static_cast<TColor>(static_cast<std::uint32_t>(alpha) * 16777216u + static_cast<std::uint32_t>(low));
}

void readobject(Tvaluereader& r, grobject& o) {
    for (double* v : {&o.x1, &o.y1, &o.z1, &o.x2, &o.y2, &o.z2, &o.x1r, &o.x2r, &o.y1r, &o.y2r, &o.z1r, &o.z2r, &o.r,
                      &o.a1, &o.a2, &o.fillValue})
        *v = r.readdouble(true);
    o.Color = readcolour(r);
    o.fillColor = readcolour(r);
    o.style = static_cast<dashstyle>(r.readinteger());
    o.text = r.readtext();
    o.tag = static_cast<std::int32_t>(r.readinteger());
    const std::int64_t kind = r.readinteger();
    if (kind < 0 || kind >= otypecount) throw Tstreamerror(invalidvalue);
    o.otyp = static_cast<otype>(kind);
    r.readinteger();
    if (r.readbool()) readbitmapblock(r);  // a picture no routine keeps
    o.symbol = static_cast<std::int32_t>(r.readinteger());
    o.visible = r.readbool();
    o.colormapped = r.readbool();
    o.width = r.readdouble(true);
    o.pointlistx = readpoints(r);
    o.pointlisty = readpoints(r);
    if (r.readbool()) {
        const std::int64_t rows = readcount(r, 0, 1) + 1, cols = readcount(r, 0, 1) + 1;
        if (rows * cols > r.remaining() / 2) throw Tstreamerror(invalidvalue);
        auto m = std::make_shared<TarrayDD>(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), 0.0);
        double* p = m->data();
        for (std::int64_t k = 0; k < rows * cols; ++k) p[k] = r.readdouble(true);
        o.matrix = std::move(m);
    }
}

grcontextU readgraph(Tvaluereader& r) {
    grcontextU g(new grcontext);
    g->name = r.readtext();
    const QByteArray png = readbitmapblock(r);
    if (!png.isEmpty() && !g->thumbnail.loadFromData(png)) throw Tstreamerror(invalidvalue);
    const std::int64_t K = readcount(r, 0, 2);
    g->grobjects.resize(static_cast<std::size_t>(K));
    for (grobject& o : g->grobjects) readobject(r, o);
    for (double* v : {&g->height, &g->width, &g->xscalestart, &g->yscalestart, &g->ellipselevel, &g->symbolsize,
                      &g->xscaleend, &g->yscaleend, &g->doublescalefact, &g->colorscalemin, &g->colorscalemax,
                      &g->scalex, &g->scaley, &g->xlabeloffset})
        *v = r.readdouble(true);
    for (std::int32_t* v : {&g->M, &g->vertfontrotation, &g->mintick, &g->mintick2, &g->penwidth, &g->colorscheme})
        *v = static_cast<std::int32_t>(r.readinteger());
    g->fontsize = r.readsingle();
    for (bool* v : {&g->xlabels, &g->grid, &g->axes, &g->centerAx, &g->colors, &g->polargrid, &g->colorscale,
                    &g->ternary, &g->legend, &g->absolutey, &g->negativey, &g->pointsymbols, &g->filledpoly, &g->frame,
                    &g->blue, &g->nohorizaxis, &g->doublescale, &g->flipaxes, &g->svg})
        *v = r.readbool();
    for (QString* t : {&g->xlabeltext, &g->ylabeltext, &g->title, &g->ternarylabel1, &g->ternarylabel2,
                       &g->ternarylabel3, &g->font})
        *t = r.readtext();
    return g;
}

// The section after the graphs that holds their logarithmic axes. The
// graph records have no room for fields of their own: a reader of the
// records alone reads the graphs and stops before the section, so that the
// file stays readable for it, and a file from before the section loads on
// linear axes.
const QString logaxessection = QStringLiteral("Log axes");

void writelogaxes(Tvaluewriter& w, const std::vector<const grcontext*>& graphs) {
    // Written only where a graph needs it: without log axes the file is the
    // records alone.
    if (std::none_of(graphs.begin(), graphs.end(), [](const grcontext* g) { return g->logx || g->logy; })) return;
    w.writetext(logaxessection);
    w.writeinteger(static_cast<std::int64_t>(graphs.size()));
    for (const grcontext* g : graphs) {
        w.writebool(g->logx);
        w.writebool(g->logy);
    }
}

// The log axes of the G graphs just read, the last G of out. Bytes after
// the graphs that do not begin with the section's name are left unread, as
// a reader of the records alone leaves them.
void readlogaxes(Tvaluereader& r, std::vector<grcontextU>& out, std::int64_t G) {
    if (r.atend()) return;
    try {
        if (r.readtext() != logaxessection) return;
    } catch (const Tstreamerror&) {
        return;
    }
    if (r.readinteger() != G) throw Tstreamerror(invalidvalue);
    // Read whole before any graph takes its axes: a damaged section leaves
    // them all linear, not some.
    std::vector<std::pair<bool, bool>> axes(static_cast<std::size_t>(G));
    for (auto& [x, y] : axes) {
        x = r.readbool();
        y = r.readbool();
    }
    auto g = out.end() - G;
    for (const auto& [x, y] : axes) {
        (*g)->logx = x;
        (*g)->logy = y;
        ++g;
    }
}

}  // namespace

QByteArray writebasketfile(const std::vector<const grcontext*>& graphs) {
    Tvaluewriter w;
    std::size_t objects = 0;
    for (const grcontext* g : graphs) objects += g->grobjects.size();
    w.reserve(static_cast<qsizetype>(1024 * graphs.size() + 220 * objects));
    w.writeinteger(static_cast<std::int64_t>(graphs.size()));
    for (const grcontext* g : graphs) writegraph(w, *g);
    writelogaxes(w, graphs);
    return w.bytes();
}

void readbasketfile(const QByteArray& bytes, std::vector<grcontextU>& out) {
    Tvaluereader r(bytes);
    const std::int64_t G = readcount(r, 0, 1);
    for (std::int64_t k = 0; k < G; ++k) out.push_back(readgraph(r));
    readlogaxes(r, out, G);
}

}  // namespace stelk
