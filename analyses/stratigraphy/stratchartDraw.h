// The stratigraphic chart's drawing pass: several data columns side by side
// against one shared vertical level axis, each panel with its own horizontal
// scale and kind of drawing. One pass draws the whole chart on its bitmap
// and, while an export runs, writes the same elements as SVG or PDF text.
//
// This half knows no widget: the window reads its controls into the plain
// settings below, runs the pass and writes back what a rescaling pass found.
// Numbers in the files are written with "." whatever the program's decimal
// mark, without switching the process-wide mark.
#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/selection.h"
#include "graph/grcontext.h"
#include "platform/graphtype.h"

namespace stelk {

// The panel kinds, in the order of the "Type:" list.
enum class Tpanelkind { Line, Dots, Linedots, Silhouette, Bars, Stacked, Spindle, Zones, Lithology };
inline constexpr int panelkindcount = 9;
extern const std::array<const char*, panelkindcount> panelkindnames;

// What a panel's controls say, read at every redraw.
struct Tchartpanel {
    int graphwidth = 100;  // pixels; the last 20 are the gap before the next panel
    QString title;
    // Positions in the selection (0-based) of the level column and of the
    // first and last data column; -1 when the box shows no choice.
    int depthindex = 0, dataindex = 0, data2index = 0;
    int kind = 0;  // a Tpanelkind; any other number draws no data
    bool levelsleft = false, levelsright = false;
    // The horizontal data range: read from the X boxes, or found in the
    // data by a rescaling pass.
    double xstart = 100, xend = 100;
};

// The chart as a whole.
struct Tchartsettings {
    int chartheight = 375;
    int leftmargin = 50, rightmargin = 10, topmargin = 40, botmargin = 40;
    double bottomlevel = 0, toplevel = 0;
    bool depths = false;  // "Levels are depths": the top level is the smaller
    int levelticks = 11;
    QString font = owntypename();
    double fontsize = 9;
};

// The level axis scale, kept from pass to pass: a pass whose scale routine
// refuses the range keeps the previous one.
struct Tchartscale {
    double valmin = 0, step = 0, valmax = 0;
    int maxdecimals = 0;
};

// Band colours of the Stacked kind, by (column - 1) mod 9.
extern const std::array<TColor, 9> stackcolours;

// A nice scale for the range FMN..FMX with about N ticks: first tick VALMIN,
// tick STEP, end of the tick range VALMAX (a tick is drawn for VALMIN,
// VALMIN + STEP, ... below VALMAX). IFAULT 1 (results untouched) when
// FMN > FMX or N <= 1. maxdecimals: the most decimals a tick inside the
// given range needs in the general format with 5 significant digits.
void SCALE(double FMN, double FMX, int N, double& VALMIN, double& STEP, double& VALMAX, int& IFAULT, int& maxdecimals);

// The fill colour of a zone named `name` (exact, case-sensitive; a later
// equal name of the chronostratigraphic table wins); white for any other.
TColor zonecolour(const std::string& name);
// Number of rows of that table.
int zonecolourcount();

// The level range spanned by the level columns of all panels: for depths
// bottoml is the largest level and topl the smallest, for heights the other
// way round. Panels whose level column is not in the selection are passed
// over; false (nothing changed) when no level was found.
bool bracketlevels(const std::vector<Tchartpanel>& panels, const Tcolumns& columns, bool depths, double& bottoml,
                   double& topl);

// Whether the panel's level, data start and data end columns are all in the
// selection; a panel that fails is "Mismatch between data selection and
// chart setup".
bool panelfits(const Tchartpanel& p, const Tcolumns& columns);

// The horizontal range a rescaling pass gives the panel: the extremes of its
// numeric data columns over the rows whose level and value are both known
// (0 to 100 without any), 0 to 100 for the kinds Stacked, Spindle, Zones
// and Lithology. The panel must fit the selection.
void panelxrange(const Tchartpanel& p, const Tcolumns& columns, double& xstart, double& xend);

// The export target of a pass: the SVG document or the PDF file, built in
// memory as 8-bit text with CR LF line ends.
class Tchartwriter {
public:
    enum class Kind { Svg, Pdf };
    // page: the chart's bitmap, whose size is the page's; font: the font
    // family the texts name.
    Tchartwriter(Kind kind, QImage& page, const QString& font);
    ~Tchartwriter();
    Tchartwriter(const Tchartwriter&) = delete;
    Tchartwriter& operator=(const Tchartwriter&) = delete;

    Kind kind() const { return kind_; }
    // The element forms; coordinates are bitmap pixels (y down), turned over
    // for PDF by the writer, except the text positions given for PDF.
    void line(double x1, double y1, double x2, double y2);
    enum class Anchor { Middle, End, None };
    // A black text: at (svgx, svgy) with its anchor in SVG, at the PDF point
    // (pdfx, pdfy) in PDF.
    void text(const QString& s, double svgx, double svgy, Anchor anchor, double pdfx, double pdfy, int fontsize);
    enum class Path { Polyline, Silhouette, Band };
    // A path through the points (x0, y0, x1, y1, ...), written in parts of
    // at most 30000 segments (30001 for each further part).
    void path(Path kind, const std::vector<double>& xy, TColor colour);
    void dot(double x, double y, TColor colour);
    void bar(double x, double y, double w, TColor colour);              // 4 pixels high from y
    void box(double x, double top, double w, double h, TColor colour);  // spindle boxes and zones
    void turnedtext(const QString& s, double x, double y, double angle, TColor colour, int fontsize);

    // The whole file once the pass is done.
    QByteArray finish();

private:
    // "rgb(R,G,B)" in SVG, "R G B" in PDF; a chart has a few colours.
    const std::string& colourtext(TColor colour);
    std::map<TColor, std::string> colours_;
    void svg(const std::string& line);
    // Appends a line to the PDF content stream and counts its bytes.
    void pdfstream(const std::string& line);
    double flip(double y) const { return H_ - y; }
    Kind kind_;
    double H_;
    std::string font_;  // as an attribute value
    std::string svg_;   // the SVG document so far
    // The text operators of each turned text before and after its placement.
    using Tshowkey = std::pair<QString, int>;
    std::map<Tshowkey, std::pair<QString, QString>> shown_;
    // The graph engine's writer state: its files, PDF content stream, byte
    // offsets and the Unicode fonts that texts beyond Windows-1252 need.
    std::unique_ptr<grcontext> g_;
};

// What a pass found out for the window.
struct Tchartpassreport {
    std::vector<int> mismatched;  // panels (1-based) whose columns are not in the selection
    bool lithology = false;       // a Lithology panel drew patterns (on the bitmap only)
};

// The whole pass on `bitmap` (chartwidth x chartheight, cleared white), and
// into `writer` when one is given. With resetscale every panel takes its
// X range from the data (panelxrange); otherwise it keeps the one given.
// columns may be null: the panels then show their titles and axes only.
// The lithology dot patterns draw from the run-time generator.
Tchartpassreport drawchart(QImage& bitmap, const Tchartsettings& s, std::vector<Tchartpanel>& panels,
                           const Tcolumns* columns, bool resetscale, Tchartscale& scale, Tchartwriter* writer);

}  // namespace stelk
