// The graph engine's data model: a graph is one grcontext holding its
// drawing objects (grobject, of a kind from otype), its world range, pixel
// scale, display settings and the targets it renders to.
//
// Life cycle: a window (usually through grpaintbox, grpaintbox.h) makes the
// context with creategraph at its first plot, empties it with cleargraph
// before every re-plot, appends objects through the adders, fits the range
// with autoscale (grscale.h) or sets it and calls setscale, renders with
// drawgraph (grrender.h) and releases the context with freegraph.
//
// Ownership: the context owns its objects, string lists, thumbnail and
// preferences window; the window owns the bitmap and the paint box. Point
// lists and matrices are immutable once stored and shared (shared_ptr) by the
// copies that copygraph and mergeobjects make. String lists and pictures are
// Qt's implicitly shared values: a copy shares them until one side changes,
// so emptying the lists of a re-plotted graph never touches its basket copy.
#pragma once

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "graph/grprefwindow.h"
#include "numlib/arrays.h"

class QWidget;

namespace stelk {

// 32-bit ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TColor = std::uint32_t;
inline constexpr TColor colBlack = 0xFF000000u;
inline constexpr TColor colWhite = 0xFFFFFFFFu;
inline constexpr TColor colFrameDefault = 0xFFADD8E6u;  // light blue

// A routine bound to its window, without parameters (the re-plot callback).
using Tprocedure = std::function<void()>;

// Object kinds. The numbering is stored in basket files: never reorder.
enum class otype : std::uint8_t {
    Line = 0,
    Dot = 1,
    Cross = 2,
    Square = 3,
    Crossx = 4,
    Triangle = 5,
    Circle = 6,
    Diamond = 7,
    Linesymbol = 8,
    Bar = 9,
    Filledsq = 10,
    Star = 11,
    Oval = 12,
    Txt = 13,
    TxtRot = 14,
    Rec = 15,
    Sector = 16,
    Ellipse = 17,
    Toplabel = 18,
    Rightlabel = 19,
    Bbitmap = 20,
    Horibarline = 21,
    Vertbarline = 22,
    Bubble = 23,
    Filledtri = 24,
    Invtri = 25,
    Fillinvtri = 26,
    Filldiamond = 27,
    Line3D = 28,
    Txt3D = 29,
    Dot3D = 30,
    Cross3D = 31,
    Square3D = 32,
    Crossx3D = 33,
    Triangle3D = 34,
    Circle3D = 35,
    Diamond3D = 36,
    Linesymbol3D = 37,
    Bar3D = 38,
    Filledsq3D = 39,
    Star3D = 40,
    Oval3D = 41,
    Filledtri3D = 42,
    Invtri3D = 43,
    Fillinvtri3D = 44,
    Filldiamond3D = 45,
    Polybez = 46,
    Polygon = 47,
    Arc = 48,
    Polyline = 49,
    PolyCard = 50,
    Matrix = 51,
    TxtRight = 52,
    Image = 53,
    Colcircle = 54,
    TxtCenter = 55,
    Arrow = 56,
};
inline constexpr int otypecount = 57;

// The kind's name as written above ("Line", "Filldiamond3D"); "" when out of range.
const char* otypename(otype kind);
// The kinds drawn from a point list (pointlistx/pointlisty).
bool ispolykind(otype kind);
// Line3D .. Filldiamond3D.
bool is3dkind(otype kind);

// Stroke dash style of lines and outlines; stored as its number.
enum class dashstyle : std::int32_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Custom = 5 };

// Vertex list of a polyline or polygon, indexed from 0; never changed once stored.
using Tpointlist = std::shared_ptr<const std::vector<double>>;
// Values of a colour-mapped matrix, [row][col] from 1; never changed once stored.
using Tsharedmatrix = std::shared_ptr<const TarrayDD>;

inline Tpointlist makepointlist(std::vector<double> v) {
    return std::make_shared<const std::vector<double>>(std::move(v));
}

// One drawing object. Every field starts zero, false or empty; the adder of
// its kind sets what the kind uses.
struct grobject {
    double x1 = 0, y1 = 0, z1 = 0;  // first point; z1 also the colour-mapped value of a bubble
    double x2 = 0, y2 = 0, z2 = 0;  // second point or extent
    // Reference coordinates: anchor of a text while repulsion moves it, centre
    // of arcs and sectors, variances of a confidence ellipse.
    double x1r = 0, x2r = 0, y1r = 0, y2r = 0, z1r = 0, z2r = 0;
    double r = 0;          // radius, head size or angle, by kind
    double a1 = 0, a2 = 0;  // angles; a1 of a confidence ellipse is its sample size
    double fillValue = 0;  // value mapped through the gradient (coloured circles)
    double width = 0;      // line width; -1 means the context's default pen
    TColor Color = 0;      // stroke or text colour
    TColor fillColor = 0;  // fill colour
    dashstyle style = dashstyle::Solid;
    QString text;          // text of texts and labels; value shown in a sector
    std::int32_t tag = 0;  // layer: 0..3 inside the plot area, 10 edge labels
    // Rotated text: 0 offsets by the text height, else by half its width;
    // a Txt that is a name (addtxtname): set.
    std::int32_t pin = 0;
    otype otyp = otype::Line;
    QImage bitmap;         // picture of a Bbitmap object only
    std::int32_t symbol = 0;  // arrow head style, image number, matrix clip shape
    bool visible = false;     // horizontal texts drawn (and repelled) only while set
    bool colormapped = false; // bubble filled by value; matrix interpolated
    bool transparent = false; // fill drawn semi-transparent
    bool nostroke = false;    // outline not drawn
    bool force_nofill = false;  // never filled, whatever filledpoly says
    bool halfway = false;       // arrow head at the middle of the segment
    // A grid or reference line drawn for orientation, not a mark of the
    // data: texts may cross it (the render's record says so, grrecord.h).
    bool guide = false;
    Tpointlist pointlistx, pointlisty;
    Tsharedmatrix matrix;

    // Number of vertices of a point-list object (0 without lists).
    std::size_t pointcount() const { return pointlistx ? pointlistx->size() : 0; }
};

// Memory of a graph's object list: blocks from grlistmemoryfrom bytes on
// come from bigallocate (huge pages where the system offers them) and are
// faulted in on all cores before the list is built in them; smaller ones
// from the heap.
inline constexpr std::size_t grlistmemoryfrom = std::size_t(4) << 20;
void* grlistmemory(std::size_t bytes);
void grlistrelease(void* p, std::size_t bytes) noexcept;

template <class T>
struct grlistallocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = grlistallocator<U>;
    };
    grlistallocator() = default;
    template <class U>
    grlistallocator(const grlistallocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= grlistmemoryfrom) return static_cast<T*>(grlistmemory(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) >= grlistmemoryfrom)
            grlistrelease(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const grlistallocator<U>&) const noexcept {
        return true;
    }
};

// A graph's objects in drawing order. A plot of a large table holds hundreds
// of thousands of objects (one per point or segment: a hundred megabytes and
// more), and first touching that much fresh memory page by page, on one
// core, costs more than building the objects (grlistmemory).
using grobjectlist = std::vector<grobject, grlistallocator<grobject>>;

class grprefwindow;

// The role a drawn text plays in a figure: the text of an object (a label,
// a value, an edge label), a tick label or axis title, a label of a key
// (colour scale, size key), a legend entry, the title, or a note that says
// what the graph leaves out.
enum class grtextrole : std::uint8_t { Object, Axis, Key, Legend, Title, Note };

// The kinds of data mark a render records (grrecord.h).
enum class grmarkkind : std::uint8_t {
    Symbol,     // point symbol
    Segment,    // line
    Arrow,      // arrow shaft; its head is a second Polygon mark
    Errorbar,   // bar line with its end ticks
    Rectangle,  // bar, box, tile of a chart
    Bubble,     // circle of its own radius (bubbles, nodes)
    Polyline,
    Polygon,
    Sector,
    Arc,
    Ellipse,    // ellipses and colour circles
    Tile,       // a value of a colour-mapped matrix
    Key,        // a colour scale bar or a circle of a size key
    Leader,     // the thin line that joins a label to its mark
};

// A text as the last render drew it: its ink box in bitmap pixels, turned
// with the text (four corners), the upright box around that, and the region
// it had to stay inside (the plot area for texts clipped to it, else the
// bitmap).
struct grtextbox {
    QString text;
    QPolygonF shape;
    QRectF box;
    QRectF area;
    // What the text is (grrecord.h): its role, the text object that drew it
    // (-1 for the render's own texts: axes, keys, legend, title), the data
    // mark it labels (-1 for none; part is the tile of a matrix) and its
    // legend entry (from 1; 0 for other texts).
    grtextrole role = grtextrole::Object;
    std::int32_t source = -1;
    std::int32_t owner = -1;
    std::int32_t ownerpart = -1;
    std::int32_t legendentry = 0;
};

// How a data mark looks, so that a legend's swatch can be compared with the
// marks of its series: the symbol of a point symbol (Line for other
// kinds), the stroke colour (0 when not stroked), the fill colour with its
// opacity (0 when not filled) and the dash of the stroke.
struct grmarklook {
    otype symbol = otype::Line;
    TColor stroke = 0;
    TColor fill = 0;
    dashstyle dash = dashstyle::Solid;
    bool operator==(const grmarklook&) const = default;
};

// A data mark as the last render drew it, in bitmap pixels (grrecord.h):
// its kind, the object that drew it (-1 for legend swatches and keys) and
// which part of it (the tile of a matrix, from 0; -1 for a whole object),
// its outline (closed: an area; open: a stroke of `stroke` pixels), the
// upright box around that, and the region it had to stay inside.
struct grmarkbox {
    grmarkkind kind = grmarkkind::Symbol;
    std::int32_t source = -1;
    std::int32_t part = -1;
    std::int32_t legendentry = 0;  // the legend entry a swatch stands for, from 1
    bool closed = false;
    bool guide = false;     // drawn by a guide object (grobject::guide)
    std::int32_t cuts = 0;  // ends or sides the drawer itself cut at the world range
    double stroke = 0;
    grmarklook look;
    QPolygonF shape;
    QRectF box;
    QRectF area;
};

// One write target of a render pass: 8-bit text held in memory, one byte per
// character in the Windows-1252 code page, lines ended by CR LF. The export
// writes the bytes to disk only after a complete render (grexport.h), so a
// refused or failed export never leaves a partial or empty file.
class grtextfile {
public:
    // Windows-1252 bytes of a text, one per character ('?' for a character
    // outside the code page).
    static QByteArray encode(const QString& text);
    // Every character of the text has a byte in Windows-1252.
    static bool representable(const QString& text);
    // Writes the text without a line end.
    void write(const QString& text);
    // Writes the text and CR LF.
    void writeline(const QString& line);
    // Writes bytes already encoded, and CR LF.
    void appendline(const QByteArray& bytes) {
        data_.append(bytes);
        data_.append("\r\n", 2);
    }
    // Writes bytes already encoded, without a line end.
    void append(const char* bytes, qsizetype n) { data_.append(bytes, n); }
    void reserve(qsizetype n) { data_.reserve(n); }
    const QByteArray& bytes() const { return data_; }
    qint64 size() const { return data_.size(); }
    void clear() { data_.clear(); }

private:
    QByteArray data_;
};

// An image object of the PDF page (a matrix's visible raster), named /Im1,
// /Im2, ... in the order the drawers placed them.
struct pdfimageobject {
    QImage raster;              // RGB pixels, row 0 on top
    bool interpolate = false;   // "/Interpolate true"
};

// A Unicode font a render shows texts with (texts Windows-1252 cannot hold):
// which loaded font (grpdffont.h) and the glyphs shown, each with the
// character it stands for (for copying and searching the text).
struct pdffontuse {
    int source = -1;
    std::map<std::uint32_t, char32_t> glyphs;
};

// Per-render state of the PDF writer; reset at the start of each render.
struct pdfwriterstate {
    qint64 offset = 0;          // byte offset reached in the file
    std::vector<qint64> objoffset = std::vector<qint64>(8);  // offsets by object number
    QByteArray content;         // the page's content stream, encoded, CR LF lines
    qint64 contentlength = 0;   // its length in bytes
    bool hasmatrix = false;     // images were placed (objects 6.., content object 6 + count)
    std::vector<pdfimageobject> images;  // placed by the matrix drawer during the pass
    std::vector<pdffontuse> fonts;       // resources /F2, /F3, ... in order of first use
    std::bitset<256> pagecodes;          // the Windows-1252 bytes the page font /F1 shows
    bool halfopaque = false;    // a fill selected the state /GS2 (opacity 0.5)
};

struct grcontext {
    grcontext() = default;
    // A graph is copied only by copygraph, which knows what a copy shares.
    grcontext(const grcontext&) = delete;
    grcontext& operator=(const grcontext&) = delete;

    QString name;
    QImage* bitmap = nullptr;   // the window's raster; not owned
    QImage thumbnail;           // 80 x 80; null until the first complete render
    QWidget* paintbox = nullptr;  // the window's control showing bitmap; not owned
    grobjectlist grobjects;
    double height = 0;          // plot area height in pixels (set by setscale)
    double width = 0;           // plot area width in pixels (set by setscale)
    double xscalestart = 0;
    double yscalestart = 0;
    double ellipselevel = 0;    // confidence level (percent) of confidence ellipses
    double symbolsize = 0;      // size factor of point symbols
    double xscaleend = 0;
    double yscaleend = 0;
    double doublescalefact = 0; // second y scale factor; carried for windows
    double colorscalemin = 0;   // value at the low end of the gradient
    double colorscalemax = 0;   // value at the high end of the gradient
    double scalex = 0;          // pixels per world unit in x
    double scaley = 0;          // pixels per world unit in y
    double xlabeloffset = 0;    // world offset of the categorical axis labels
    double repel = 0;           // label repulsion strength
    std::int32_t M = 0;         // number of categorical x labels
    std::int32_t N = 0;         // number of categorical y labels
    std::int32_t vertfontrotation = 0;  // degrees, rotated texts and labels
    std::int32_t mintick = 0;   // wanted minimal number of ticks on x
    std::int32_t mintick2 = 0;  // on y
    std::int32_t penwidth = 0;  // 1 normal, 2 thick lines
    std::int32_t colorscheme = 0;          // gradient 0..5
    std::int32_t discretecolorscheme = 0;  // palette 0..3 for group colours
    std::int32_t xmargin = 0;   // left margin in pixels (the right one: rightmargin, grscale.h)
    std::int32_t ymargin = 0;   // top margin in pixels (the bottom one: bottommargin)
    // The margins asked for (by a window or the preferences window), which
    // the render grows to hold the texts; the margins the last render laid
    // out (a margin found different was set since, and is asked for now);
    // whether they were asked for (else only the texts size them). xmargin
    // and ymargin are the left and top margins; the render lays out the
    // right and bottom ones apart (grscale.h: rightmargin, bottommargin).
    std::int32_t wantxmargin = 0, wantymargin = 0;
    std::int32_t laidxmargin = 0, laidymargin = 0;
    std::int32_t laidrightmargin = 0, laidbottommargin = 0;
    // Pixels the last render set a legend spanning the bitmap over a graph
    // of a fixed aspect lower than its place at the top, so that the legend
    // and the graph under it stand centred together (grlayout.cpp).
    std::int32_t legenddrop = 0;
    bool xmarginasked = false, ymarginasked = false;
    // Whether the last layout set the numbers of the horizontal (vertical)
    // axis through the origin along the frame's bottom (left) edge, with
    // their ticks there: a cloud of points over that axis left too few of
    // them readable beside it (graxes.h, choosecentredscales).
    bool edgescalex = false, edgescaley = false;
    // The range autoscale fitted to the objects (before padding it so that
    // the point symbols at its ends show whole), and the padded range it
    // set. Each render pads again, for its own plot size, every end that
    // is still the one autoscale set; an end a window set since stays.
    double autofit[4] = {0, 0, 0, 0};  // x start, x end, y start, y end
    double autoset[4] = {0, 0, 0, 0};
    bool autoscaled = false;
    // The ends of the range a window held at the bounds of its quantity
    // (grbounds.h), in axis units (x start, x end, y start, y end; infinite
    // for an end not held), and the range end set a little beyond each for
    // the plot's size (holdbounds, and padheld at each render), so that a
    // line at the bound stands clear of the frame. While an end is still
    // the one set there, the ticks stop at the bound; a range set since
    // ticks as any other.
    static constexpr double unheld = std::numeric_limits<double>::infinity();
    double heldbound[4] = {-unheld, unheld, -unheld, unheld};
    double heldset[4] = {0, 0, 0, 0};
    float fontsize = 0;         // size of all graph texts
    bool xlabels = false;       // x axis shows xlabelstringlist
    bool ylabels = false;       // y axis shows ylabelstringlist
    bool grid = false;
    bool axes = false;
    bool centerAx = false;      // axes through the origin
    bool colors = false;        // objects in their own colours (else black)
    bool polargrid = false;     // polar plot: no rectangular grid
    bool colorscale = false;    // draw the colour scale bar
    bool ternary = false;
    bool legend = false;        // draw the legend (suppresses the title)
    bool absolutex = false, absolutey = false;
    bool negativex = false, negativey = false;
    bool linearizey = false;    // y tick labels show 2^value
    // The x (y) axis counts rows or columns standing at whole numbers: its
    // ticks stand at whole numbers only.
    bool wholex = false, wholey = false;
    bool pointsymbols = false;  // every point symbol drawn as a dot
    bool grouplegend = false;
    bool filledpoly = false;    // closed regions filled
    bool frame = false;
    bool blue = false;          // plot area filled with framecol
    bool nohorizaxis = false, novertaxis = false;
    bool doublescale = false;   // carried for windows
    bool flipaxes = false;      // window swapped x and y (axis labelling only)
    bool svg = false;           // the render in progress also writes svgfile
    bool pdf = false;           // the render in progress also writes pdffile
    bool logx = false, logy = false;
    bool fixedlabels = false;   // label repulsion off
    bool scrollbox = false;     // paint box inside a scroll box
    bool invertgradient = false;
    bool reversex = false;      // x runs right to left
    bool truetypes = false;     // PDF names `font` as TrueType instead of Helvetica
    bool keepaspect = false;    // one world unit spans as many pixels in x as in y
    // The height the plot area needs at least, where the window knows it
    // (a grid of a few rows of cells): names above the plot may then take
    // what that leaves rather than the layout's usual share. 0: unknown.
    std::int32_t plotleastheight = 0;
    // Size key of bubbles whose radius is in world x units: shown while
    // sizekeymax > 0, for values up to sizekeymax drawn at sizekeyfactor
    // world units of radius per unit of value, titled sizekeytitle.
    double sizekeymax = 0;
    double sizekeyfactor = 0;
    QString sizekeytitle;
    QStringList xlabelstringlist;
    QStringList ylabelstringlist;
    QStringList legendstringlist;
    QStringList symbolstringlist;
    QString xlabeltext;
    QString ylabeltext;
    QString title;
    QString colorscaletitle;
    QString ternarylabel1, ternarylabel2, ternarylabel3;
    QString font;
    TColor framecol = 0;
    QPointer<grprefwindow> prefForm;  // owned; released by freegraph
    TarrayCol legendcolors;     // from 1
    TarrayCol xlabelcolors;     // from 1
    TarrayCol ylabelcolors;     // from 1
    grtextfile svgfile;
    grtextfile pdffile;
    Tprocedure plotcallback;    // the window's re-plot; may be empty
    TarrayD xlabelpos;          // from 1; empty: label i sits at i

    // Writer state of the render in progress (PDF).
    pdfwriterstate pdfw;
    // Every text the last render drew, in drawing order; and, during a
    // render, the region the texts being drawn must stay inside.
    std::vector<grtextbox> drawntexts;
    QRectF textarea;
    // While set, a render also records every data mark it draws in
    // drawnmarks and resolves which mark each text labels (grrecord.h);
    // off, a render records texts only, and a graph of a million points
    // pays nothing for the check.
    bool recordmarks = false;
    std::vector<grmarkbox> drawnmarks;
    // How many of the texts the graph holds the last render left out for
    // want of room (the render says so in a note).
    int textsleftout = 0;
    // During a render that keeps a line at the bottom for that note: its
    // height in pixels, which the texts above it leave free.
    int notestrip = 0;
    // The labels (object indices, ascending) the last label placement found
    // no place for; they are not drawn.
    std::vector<int> labelsleftout;
    // How many labels the last render's placement had to place (none where
    // it placed none): a graph of a few dozen labels treats one left out as
    // a name the reader looks for, one of thousands as thinning.
    std::size_t labelsplaced = 0;
    // The labels it placed away from their marks, with the gap (pixels)
    // each keeps from its anchor: joined to it by a leader line.
    std::vector<std::pair<int, double>> labelleaders;
    // How many of them it led further than a quarter of the plot area's
    // shorter side, where no nearer place was left: the render tries
    // smaller texts for them as for a label left out.
    std::size_t labelsledfar = 0;
    // During a render: the leader lines of labels tied to marks elsewhere
    // drawn so far (bitmap pixels), which later labels keep off.
    std::vector<QLineF> drawnleaders;
    // During a render: the lines drawn for the eye (guidesegments,
    // grplacemarks.h) at the render's scale, found once for all the values that
    // step off them rather than once per value; laygraph empties it when
    // a render starts, so that no render sees another's scale. The ticks
    // among them are chosen for the size of the texts they carry, so the
    // lines are kept per font: a value drawn in another font meets the
    // guides of its own.
    struct guidesoffont {
        QFont font;
        std::vector<QLineF> lines;
    };
    std::vector<guidesoffont> guidelinesofrender;
    // During a render: polygons are filled without antialiasing, the graph
    // holding so many filled ones (hundreds of overlapping translucent
    // shapes) that antialiased fills would hold the window for seconds; the
    // outlines stay antialiased and SVG and PDF are unchanged.
    bool plainfills = false;
};
using grcontextP = grcontext*;

// A new context for the window's bitmap and paint box, with the defaults of
// a new graph; the preferences window is made through the hook of
// grprefwindow.h (none until one is installed), owned by `owner`.
grcontextP creategraph(QImage* bitmap, QWidget* paintbox, QWidget* owner);
// Empties the context for a re-plot: objects, string lists, colour arrays
// and label positions go, legend is switched off; settings stay. The object
// list keeps its memory, which the re-plot of a large table fills again.
void cleargraph(grcontext& g);
// Releases the context and all it owns (not the window's bitmap or paint box).
void freegraph(grcontextP g);
// A unit that keeps something of each graph it meets (the size a render
// chose, the places of its labels) asks here to forget it when a graph is
// freed: freegraph calls each such forgetter before the graph goes. Asked
// for again, a forgetter is kept once.
using grforgetter = void (*)(const grcontext* g);
void forgetwhenfreed(grforgetter forget);
// The copy kept by the graphics basket.
grcontextP copygraph(const grcontext& source);
// Appends copies of the objects (as the basket merge window combines graphs).
void mergeobjects(grcontext& g, const grobjectlist& objects);
// Makes room for `more` objects beyond those held, growing the list at
// least twofold: builders that add a mark per row call it first, so that a
// plot of hundreds of thousands of rows moves its objects once at most.
void reserveobjects(grcontext& g, std::size_t more);

// The object copy of copygraph: geometry, colours, text, layer, kind and
// flags visible/colormapped/guide; lists and matrix shared; pin, transparent,
// nostroke, force_nofill and halfway left false.
grobject copyobject(const grobject& o);

}  // namespace stelk
