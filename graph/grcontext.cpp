#include "graph/grcontext.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "graph/grprefwindow.h"
#include "graph/grvaluestream.h"
#include "numlib/bigstore.h"
#include "numlib/bigtouch.h"
#include "platform/graphtype.h"

namespace stelk {

namespace {

const char* const kindnames[otypecount] = {
    "Line",       "Dot",          "Cross",        "Square",     "Crossx",        "Triangle",
    "Circle",     "Diamond",      "Linesymbol",   "Bar",        "Filledsq",      "Star",
    "Oval",       "Txt",          "TxtRot",       "Rec",        "Sector",        "Ellipse",
    "Toplabel",   "Rightlabel",   "Bbitmap",      "Horibarline", "Vertbarline",  "Bubble",
    "Filledtri",  "Invtri",       "Fillinvtri",   "Filldiamond", "Line3D",       "Txt3D",
    "Dot3D",      "Cross3D",      "Square3D",     "Crossx3D",   "Triangle3D",    "Circle3D",
    "Diamond3D",  "Linesymbol3D", "Bar3D",        "Filledsq3D", "Star3D",        "Oval3D",
    "Filledtri3D", "Invtri3D",    "Fillinvtri3D", "Filldiamond3D", "Polybez",    "Polygon",
    "Arc",        "Polyline",     "PolyCard",     "Matrix",     "TxtRight",      "Image",
    "Colcircle",  "TxtCenter",    "Arrow"};

prefwindowfactory& factoryslot() {
    static prefwindowfactory f;
    return f;
}

// The forgetters asked for (forgetwhenfreed); graphs are drawn, and so
// met, on pool threads too.
std::mutex forgetterslock;
std::vector<grforgetter>& forgetters() {
    static std::vector<grforgetter> f;
    return f;
}

}  // namespace

const char* otypename(otype kind) {
    const int k = static_cast<int>(kind);
    return k >= 0 && k < otypecount ? kindnames[k] : "";
}

bool ispolykind(otype kind) {
    return kind == otype::Polybez || kind == otype::Polygon || kind == otype::Polyline || kind == otype::PolyCard;
}

bool is3dkind(otype kind) { return kind >= otype::Line3D && kind <= otype::Filldiamond3D; }

prefwindowfactory setprefwindowfactory(prefwindowfactory factory) {
    prefwindowfactory old = std::move(factoryslot());
    factoryslot() = std::move(factory);
    return old;
}
const prefwindowfactory& prefwindowfactoryhook() { return factoryslot(); }


bool grtextfile::representable(const QString& text) {
    char byte = 0;
    for (char32_t u : text.toUcs4())
        if (!cp1252byte(u, byte)) return false;
    return true;
}

QByteArray grtextfile::encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (char32_t u : text.toUcs4()) {
        char byte = '?';
        cp1252byte(u, byte);
        out.append(byte);
    }
    return out;
}

void grtextfile::write(const QString& text) { data_.append(encode(text)); }

void grtextfile::writeline(const QString& line) {
    write(line);
    data_.append("\r\n", 2);
}

grcontextP creategraph(QImage* bitmap, QWidget* paintbox, QWidget* owner) {
    auto* g = new grcontext;
    g->bitmap = bitmap;
    g->paintbox = paintbox;
    g->xscalestart = 0;
    g->xscaleend = 1;
    g->yscalestart = 0;
    g->yscaleend = 1;
    g->xlabeloffset = 0;
    g->ellipselevel = 95;
    g->symbolsize = 1.5;
    g->colorscalemin = 0;
    g->colorscalemax = 1;
    g->repel = 10;
    g->vertfontrotation = 90;
    g->mintick = 11;
    g->mintick2 = 11;
    g->penwidth = 1;
    g->colorscheme = 0;
    g->discretecolorscheme = 0;
    g->xmargin = g->wantxmargin = g->laidxmargin = 80;
    g->ymargin = g->wantymargin = g->laidymargin = 80;
    g->laidrightmargin = g->laidbottommargin = 80;
    g->font = owntypename();
    g->fontsize = 11;
    g->framecol = colFrameDefault;
    g->axes = true;
    g->colors = true;
    g->frame = true;
    if (const auto& make = prefwindowfactoryhook()) g->prefForm = make(*g, owner);
    return g;
}

void cleargraph(grcontext& g) {
    g.legend = false;
    g.sizekeymax = 0;
    g.autoscaled = false;
    g.plotleastheight = 0;
    // The objects are the context's own (copygraph and mergeobjects copy
    // them one by one): emptying the list keeps its memory, already faulted
    // in, for the re-plot, which on a large table would otherwise fault in
    // a hundred megabytes again. Assigning new empty values to the shared
    // lists and arrays (rather than emptying shared storage) keeps those of
    // basket copies intact.
    g.grobjects.clear();
    g.xlabelstringlist = QStringList();
    g.ylabelstringlist = QStringList();
    g.legendstringlist = QStringList();
    g.symbolstringlist = QStringList();
    g.legendcolors.clear();
    g.ylabelcolors.clear();
    g.xlabelpos.clear();
    g.xlabelcolors.clear();
}

void forgetwhenfreed(grforgetter forget) {
    const std::lock_guard<std::mutex> hold(forgetterslock);
    std::vector<grforgetter>& all = forgetters();
    if (std::find(all.begin(), all.end(), forget) == all.end()) all.push_back(forget);
}

void freegraph(grcontextP g) {
    if (!g) return;
    std::vector<grforgetter> all;
    {
        const std::lock_guard<std::mutex> hold(forgetterslock);
        all = forgetters();
    }
    for (const grforgetter forget : all) forget(g);
    cleargraph(*g);
    if (g->prefForm) {
        g->prefForm->close();
        delete g->prefForm.data();
    }
    delete g;
}

grobject copyobject(const grobject& o) {
    grobject c;
    c.x1 = o.x1;
    c.y1 = o.y1;
    c.z1 = o.z1;
    c.x2 = o.x2;
    c.y2 = o.y2;
    c.z2 = o.z2;
    c.x1r = o.x1r;
    c.x2r = o.x2r;
    c.y1r = o.y1r;
    c.y2r = o.y2r;
    c.z1r = o.z1r;
    c.z2r = o.z2r;
    c.r = o.r;
    c.a1 = o.a1;
    c.a2 = o.a2;
    c.fillValue = o.fillValue;
    c.Color = o.Color;
    c.fillColor = o.fillColor;
    c.style = o.style;
    c.width = o.width;
    c.text = o.text;
    c.tag = o.tag;
    c.otyp = o.otyp;
    c.symbol = o.symbol;
    c.visible = o.visible;
    c.colormapped = o.colormapped;
    c.guide = o.guide;
    c.pointlistx = o.pointlistx;
    c.pointlisty = o.pointlisty;
    c.matrix = o.matrix;
    if (o.otyp == otype::Bbitmap) c.bitmap = o.bitmap;
    return c;
}

grcontextP copygraph(const grcontext& s) {
    auto* c = new grcontext;
    c->name = s.name;
    if (!s.thumbnail.isNull()) c->thumbnail = s.thumbnail.copy();
    c->xscalestart = s.xscalestart;
    c->xscaleend = s.xscaleend;
    c->yscalestart = s.yscalestart;
    c->yscaleend = s.yscaleend;
    c->xlabeloffset = s.xlabeloffset;
    c->ellipselevel = s.ellipselevel;
    c->symbolsize = s.symbolsize;
    c->colorscalemin = s.colorscalemin;
    c->colorscalemax = s.colorscalemax;
    c->colorscheme = s.colorscheme;
    c->repel = s.repel;
    c->M = s.M;
    c->N = s.N;
    c->vertfontrotation = s.vertfontrotation;
    c->mintick = s.mintick;
    c->mintick2 = s.mintick2;
    c->penwidth = s.penwidth;
    c->discretecolorscheme = s.discretecolorscheme;
    c->xmargin = s.xmargin;
    c->ymargin = s.ymargin;
    c->wantxmargin = s.wantxmargin;
    c->wantymargin = s.wantymargin;
    c->laidxmargin = s.laidxmargin;
    c->laidymargin = s.laidymargin;
    c->laidrightmargin = s.laidrightmargin;
    c->laidbottommargin = s.laidbottommargin;
    c->legenddrop = s.legenddrop;
    std::copy(std::begin(s.autofit), std::end(s.autofit), std::begin(c->autofit));
    std::copy(std::begin(s.autoset), std::end(s.autoset), std::begin(c->autoset));
    std::copy(std::begin(s.heldbound), std::end(s.heldbound), std::begin(c->heldbound));
    std::copy(std::begin(s.heldset), std::end(s.heldset), std::begin(c->heldset));
    c->autoscaled = s.autoscaled;
    c->xmarginasked = s.xmarginasked;
    c->ymarginasked = s.ymarginasked;
    c->keepaspect = s.keepaspect;
    c->plotleastheight = s.plotleastheight;
    c->sizekeymax = s.sizekeymax;
    c->sizekeyfactor = s.sizekeyfactor;
    c->sizekeytitle = s.sizekeytitle;
    c->fontsize = s.fontsize;
    c->xlabels = s.xlabels;
    c->ylabels = s.ylabels;
    c->grid = s.grid;
    c->axes = s.axes;
    c->centerAx = s.centerAx;
    c->colors = s.colors;
    c->polargrid = s.polargrid;
    c->colorscale = s.colorscale;
    c->ternary = s.ternary;
    c->legend = s.legend;
    c->absolutex = s.absolutex;
    c->absolutey = s.absolutey;
    c->negativex = s.negativex;
    c->negativey = s.negativey;
    c->linearizey = s.linearizey;
    c->wholex = s.wholex;
    c->wholey = s.wholey;
    c->pointsymbols = s.pointsymbols;
    c->grouplegend = s.grouplegend;
    c->filledpoly = s.filledpoly;
    c->frame = s.frame;
    c->blue = s.blue;
    c->nohorizaxis = s.nohorizaxis;
    c->novertaxis = s.novertaxis;
    c->doublescale = s.doublescale;
    c->flipaxes = s.flipaxes;
    c->svg = s.svg;
    c->pdf = s.pdf;
    c->logx = s.logx;
    c->logy = s.logy;
    c->fixedlabels = s.fixedlabels;
    c->scrollbox = s.scrollbox;
    c->invertgradient = s.invertgradient;
    c->reversex = s.reversex;
    c->xlabeltext = s.xlabeltext;
    c->ylabeltext = s.ylabeltext;
    c->title = s.title;
    c->colorscaletitle = s.colorscaletitle;
    c->font = s.font;
    c->plotcallback = s.plotcallback;
    c->xlabelstringlist = s.xlabelstringlist;
    c->ylabelstringlist = s.ylabelstringlist;
    c->legendstringlist = s.legendstringlist;
    c->symbolstringlist = s.symbolstringlist;
    c->xlabelcolors = s.xlabelcolors;
    c->ylabelcolors = s.ylabelcolors;
    c->xlabelpos = s.xlabelpos;
    c->framecol = colFrameDefault;
    c->grobjects.reserve(s.grobjects.size());
    for (const grobject& o : s.grobjects) c->grobjects.push_back(copyobject(o));
    return c;
}

// The list of a graph of 200,000 rows would take a good part of a second
// to fault in while it is built: the cores fault it in together first.
void* grlistmemory(std::size_t bytes) { return bigallocatetouched(bytes); }

void grlistrelease(void* p, std::size_t bytes) noexcept { bigrelease(p, bytes); }

void reserveobjects(grcontext& g, std::size_t more) {
    const std::size_t need = g.grobjects.size() + more;
    // A little beyond what was asked for: a plot that took room for its
    // points adds its grid, lines and texts after them, and one object past
    // the end would make the list double (and move) its hundreds of
    // thousands.
    if (need > g.grobjects.capacity())
        g.grobjects.reserve(std::max(need + need / 64 + 64, 2 * g.grobjects.capacity()));
}

void mergeobjects(grcontext& g, const grobjectlist& list) {
    // The list may be the context's own: take it before appending.
    const grobjectlist objects = &list == &g.grobjects ? list : grobjectlist();
    const grobjectlist& src = &list == &g.grobjects ? objects : list;
    g.grobjects.reserve(g.grobjects.size() + src.size());
    for (const grobject& o : src) {
        grobject c = copyobject(o);
        c.pin = o.pin;
        c.bitmap = o.bitmap;  // shared, not duplicated
        g.grobjects.push_back(std::move(c));
    }
}

}  // namespace stelk
