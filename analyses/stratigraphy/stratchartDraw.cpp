#include "analyses/stratigraphy/stratchartDraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>

#include "graph/graxes.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"

namespace stelk {

const std::array<const char*, panelkindcount> panelkindnames = {
    "Line", "Dots", "Line+dots", "Silhouette", "Bars", "Stacked", "Spindle", "Zones", "Lithology"};

const std::array<TColor, 9> stackcolours = {0xFF808080u, 0xFF0000FFu, 0xFFFFA500u, 0xFF90EE90u, 0xFFFFC0CBu,
                                            0xFFA52A2Au, 0xFF800080u, 0xFFFFFF00u, 0xFFFF0000u};

namespace {

struct Tzonerow {
    const char* name;
    int r, g, b;
};

// The eons, eras, periods, epochs and ages of the international
// chronostratigraphic chart, Hadean to Holocene, then the Phanerozoic.
const Tzonerow zonerows[] = {
    {"Hadean", 174, 2, 126}, {"Eoarchean", 218, 3, 127}, {"Paleoarchean", 244, 68, 159},
    {"Mesoarchean", 247, 104, 169}, {"Neoarchean", 249, 155, 193}, {"Archean", 240, 4, 127},
    {"Siderian", 247, 79, 124}, {"Rhyacian", 247, 91, 137}, {"Orosirian", 247, 104, 152},
    {"Statherian", 248, 117, 167}, {"Paleoproterozoic", 247, 67, 112}, {"Calymmian", 253, 192, 122},
    {"Ectasian", 253, 204, 138}, {"Stenian", 254, 217, 154}, {"Mesoproterozoic", 253, 180, 98},
    {"Tonian", 254, 191, 78}, {"Cryogenian", 254, 204, 92}, {"Ediacarian", 254, 217, 106},
    {"Neoproterozoic", 254, 179, 66}, {"Proterozoic", 247, 53, 99}, {"Precambrian", 247, 53, 99},
    {"Fortunian", 153, 181, 117}, {"Stage 2", 166, 186, 128}, {"Stage 3", 166, 197, 131},
    {"Stage 4", 179, 202, 142}, {"Stage 5", 179, 212, 146}, {"Drumian", 191, 217, 157},
    {"Guzhangian", 204, 223, 170}, {"Paibian", 204, 235, 174}, {"Jiangshanian", 217, 240, 187},
    {"Stage 10", 230, 245, 201}, {"Terreneuvian", 140, 176, 108}, {"Series 2", 153, 192, 120},
    {"Series 3", 166, 207, 134}, {"Furongian", 179, 224, 149}, {"Cambrian", 127, 160, 86},
    {"Tremadocian", 51, 169, 126}, {"Floian", 65, 176, 135}, {"Lower Ordovician", 26, 157, 111},
    {"Dapingian", 102, 192, 146}, {"Darriwilian", 116, 198, 156}, {"Middle Ordovician", 77, 180, 126},
    {"Sandbian", 140, 208, 148}, {"Katian", 153, 214, 159}, {"Hirnantian", 166, 219, 171},
    {"Upper Ordovician", 127, 202, 147}, {"Ordovician", 0, 146, 112}, {"Rhuddanian", 166, 220, 181},
    {"Aeronian", 179, 225, 194}, {"Telychian", 191, 230, 207}, {"Llandovery", 153, 215, 179},
    {"Sheinwoodian", 191, 230, 195}, {"Homerian", 204, 235, 209}, {"Wenlock", 179, 225, 194},
    {"Gorstian", 204, 236, 221}, {"Ludfordian", 217, 240, 223}, {"Ludlow", 191, 230, 207},
    {"Pridoli", 230, 245, 225}, {"Silurian", 179, 225, 182}, {"Lochkovian", 229, 183, 90},
    {"Pragian", 229, 196, 104}, {"Emsian", 229, 208, 117}, {"Lower Devonian", 229, 172, 77},
    {"Eifelian", 241, 213, 118}, {"Givetian", 241, 225, 133}, {"Middle Devonian", 241, 200, 104},
    {"Frasnian", 242, 237, 173}, {"Famennian", 242, 237, 197}, {"Upper Devonian", 241, 225, 157},
    {"Devonian", 203, 140, 55}, {"Tournaisian", 140, 176, 108}, {"Visean", 166, 185, 108},
    {"Serpukhovian", 191, 194, 107}, {"Lower Mississippian", 128, 171, 108},
    {"Middle Mississippian", 153, 180, 108}, {"Upper Mississippian", 179, 190, 108},
    {"Mississippian", 103, 143, 102}, {"Bashkirian", 153, 194, 181}, {"Moscovian", 179, 203, 185},
    {"Kasimovian", 191, 208, 197}, {"Gzhelian", 204, 212, 199}, {"Lower Pennsylvanian", 140, 190, 180},
    {"Middle Pennsylvanian", 166, 199, 183}, {"Upper Pennsylvanian", 191, 208, 186},
    {"Pennsylvanian", 153, 194, 181}, {"Carboniferous", 103, 165, 153}, {"Asselian", 227, 99, 80},
    {"Sakmarian", 227, 111, 92}, {"Artinskian", 227, 123, 104}, {"Kungurian", 227, 135, 118},
    {"Cisuralian", 239, 88, 69}, {"Roadian", 251, 128, 105}, {"Wordian", 251, 141, 118},
    {"Capitanian", 251, 154, 133}, {"Guadalupian", 251, 116, 92}, {"Wuchiapingian", 252, 180, 162},
    {"Changhsingian", 252, 192, 178}, {"Lopingian", 251, 167, 148}, {"Permian", 240, 64, 40},
    {"Paleozoic", 153, 192, 141}, {"Induan", 164, 70, 159}, {"Olenekian", 176, 81, 165},
    {"Lower Triassic", 152, 57, 153}, {"Anisian", 188, 117, 183}, {"Ladinian", 201, 131, 191},
    {"Middle Triassic", 177, 104, 177}, {"Carnian", 201, 155, 203}, {"Norian", 214, 170, 211},
    {"Rhaetian", 227, 185, 219}, {"Upper Triassic", 189, 140, 195}, {"Triassic", 129, 43, 146},
    {"Hettangian", 78, 179, 211}, {"Sinemurian", 103, 188, 216}, {"Pliensbachian", 128, 197, 221},
    {"Toarcian", 153, 206, 227}, {"Lower Jurassic", 66, 174, 208}, {"Aalenian", 154, 217, 221},
    {"Bajocian", 166, 221, 224}, {"Bathonian", 179, 226, 227}, {"Callovian", 191, 231, 229},
    {"Middle Jurassic", 128, 207, 216}, {"Oxfordian", 191, 231, 241}, {"Kimmeridgian", 204, 236, 244},
    {"Tithonian", 217, 241, 247}, {"Upper Jurassic", 179, 227, 238}, {"Jurassic", 52, 178, 201},
    {"Berriasian", 140, 205, 96}, {"Valanginian", 153, 211, 106}, {"Hauterivian", 166, 217, 117},
    {"Barremian", 179, 223, 127}, {"Aptian", 191, 228, 138}, {"Albian", 204, 234, 151},
    {"Lower Cretaceous", 140, 205, 87}, {"Cenomanian", 179, 222, 83}, {"Turonian", 191, 227, 93},
    {"Coniacian", 204, 233, 104}, {"Santonian", 217, 239, 116}, {"Campanian", 230, 244, 127},
    {"Maastrichtian", 242, 250, 140}, {"Upper Cretaceous", 166, 216, 74}, {"Cretaceous", 127, 198, 78},
    {"Mesozoic", 103, 197, 202}, {"Danian", 253, 180, 98}, {"Selandian", 254, 191, 101},
    {"Thanetian", 253, 191, 111}, {"Paleocene", 253, 167, 95}, {"Ypresian", 252, 167, 115},
    {"Lutetian", 252, 180, 130}, {"Bartonian", 253, 192, 145}, {"Priabonian", 253, 205, 161},
    {"Eocene", 253, 180, 108}, {"Rupelian", 254, 217, 154}, {"Chattian", 254, 230, 170},
    {"Oligocene", 253, 192, 122}, {"Paleogene", 253, 154, 82}, {"Aquitanian", 255, 255, 51},
    {"Burdigalian", 255, 255, 65}, {"Langhian", 255, 255, 77}, {"Serravallian", 255, 255, 89},
    {"Tortonian", 255, 255, 102}, {"Messinian", 255, 255, 115}, {"Miocene", 255, 255, 0},
    {"Zanclean", 255, 255, 179}, {"Piacenzian", 255, 255, 191}, {"Pliocene", 255, 255, 153},
    {"Neogene", 255, 230, 25}, {"Gelasian", 255, 237, 179}, {"Calabrian", 255, 242, 186},
    {"Ionian", 255, 242, 199}, {"Upper Pleistocene", 255, 242, 211}, {"Pleistocene", 255, 242, 174},
    {"Holocene", 254, 242, 224}, {"Quaternary", 249, 249, 127}, {"Cenozoic", 242, 249, 29},
    {"Phanerozoic", 154, 217, 221},
};

constexpr TColor kBlack = 0xFF000000u;
constexpr TColor kWhite = 0xFFFFFFFFu;
constexpr TColor kLightGrey = 0xFFF0F0F0u;
// Paths are written in parts of at most this many segments.
constexpr std::size_t kPathSegments = 30000;
// The tick loops end well before this; it only guards against a step that
// no longer moves the tick (a range far below the values' precision).
constexpr int kMaxTicks = 1000;

QString num(double v) { return grnum(v); }
// Path coordinates pass through single precision, as they were stored.
QString pathnum(double v) { return grnum(static_cast<double>(static_cast<float>(v))); }

// A font family as an attribute value.
QString attribute(const QString& s) {
    QString t = xmlescape(s);
    t.replace(QLatin1Char('"'), QLatin1String("&#34;"));
    return t;
}

bool istext(const Tcolumn& c) { return c.datatype == "String"; }

// A tick label in fixed notation (at most seven significant digits): the
// chart's labels are written with "." whatever the program's decimal mark.
QString fixedtext(double t, int decimals) {
    QString s = fixedlabel(t, decimals);
    const QChar mark = decimalmark();
    if (mark != QLatin1Char('.')) s.replace(mark, QLatin1Char('.'));
    return s;
}

// The entry of a column that lies in the same sheet row as entry i of the
// level column; columns begin at their own first filled row.
class Taligned {
public:
    Taligned(const Tcolumns& cols, const Tcolumn& level, const Tcolumn& c)
        : shift_(blockrow(cols, level.firstrow) - blockrow(cols, c.firstrow)), nall_(c.nall) {}
    // 0 when the column has no entry in that row.
    int entry(int i) const {
        const int k = i + shift_;
        return k >= 1 && k <= nall_ ? k : 0;
    }

private:
    // The block row of a sheet row (selections may leave rows out).
    static int blockrow(const Tcolumns& cols, int gridrow) {
        const auto& rows = cols.gridrows.storage();
        for (std::size_t k = 1; k < rows.size(); ++k)
            if (rows[k] == gridrow) return static_cast<int>(k);
        return gridrow;
    }
    int shift_, nall_;
};

// The known value of column c in the row of level entry i, else MISSING.
double valueat(const Tcolumn& c, const Taligned& a, int i) {
    if (istext(c)) return MISSING;
    const int k = a.entry(i);
    return k ? c.vec[static_cast<std::size_t>(k)] : MISSING;
}

// The level column's values, entries 1..nall; a text column has no levels.
TarrayD levelsof(const Tcolumn& c) {
    TarrayD d(static_cast<std::size_t>(c.nall) + 1, MISSING);
    if (!istext(c))
        for (int i = 1; i <= c.nall; ++i) d[static_cast<std::size_t>(i)] = c.vec[static_cast<std::size_t>(i)];
    return d;
}

bool inrange(int index, const Tcolumns& cols) { return index >= 0 && index < cols.numcolumns; }

const Tcolumn& columnat(const Tcolumns& cols, int index) { return *cols.columnlist.at(static_cast<std::size_t>(index)); }

}  // namespace

TColor zonecolour(const std::string& name) {
    static const std::unordered_map<std::string, TColor> table = [] {
        std::unordered_map<std::string, TColor> t;
        for (const Tzonerow& z : zonerows)
            t[z.name] = 0xFF000000u | (static_cast<TColor>(z.r) << 16) | (static_cast<TColor>(z.g) << 8) |
                        static_cast<TColor>(z.b);
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? kWhite : it->second;
}

int zonecolourcount() { return static_cast<int>(std::size(zonerows)); }

void SCALE(double FMN, double FMX, int N, double& VALMIN, double& STEP, double& VALMAX, int& IFAULT,
           int& maxdecimals) {
    // The graph engine's tick rule, except that a refused range leaves the
    // previous scale in place.
    IFAULT = 1;
    if (FMN > FMX || N <= 1) return;
    const tickrow r = niceticks(FMN, FMX, N);
    if (r.err != 0) return;
    IFAULT = 0;
    VALMIN = r.first;
    STEP = r.step;
    VALMAX = r.last;
    maxdecimals = r.decimals;
}

bool panelfits(const Tchartpanel& p, const Tcolumns& columns) {
    return inrange(p.depthindex, columns) && inrange(p.dataindex, columns) && inrange(p.data2index, columns);
}

bool bracketlevels(const std::vector<Tchartpanel>& panels, const Tcolumns& columns, bool depths, double& bottoml,
                   double& topl) {
    double lo = 2147483647.0, hi = -2147483647.0;
    bool found = false;
    for (const Tchartpanel& p : panels) {
        if (!inrange(p.depthindex, columns)) continue;
        const TarrayD d = levelsof(columnat(columns, p.depthindex));
        for (std::size_t i = 1; i < d.length(); ++i)
            if (d[i] != MISSING) {
                lo = std::min(lo, d[i]);
                hi = std::max(hi, d[i]);
                found = true;
            }
    }
    if (!found) return false;
    // Depths grow downwards: the bottom is the deepest level.
    bottoml = depths ? hi : lo;
    topl = depths ? lo : hi;
    return true;
}

void panelxrange(const Tchartpanel& p, const Tcolumns& columns, double& xstart, double& xend) {
    if (p.kind >= static_cast<int>(Tpanelkind::Stacked) && p.kind <= static_cast<int>(Tpanelkind::Lithology)) {
        xstart = 0;
        xend = 100;
        return;
    }
    const Tcolumn& level = columnat(columns, p.depthindex);
    const TarrayD d = levelsof(level);
    double lo = 2147483647.0, hi = -2147483647.0;
    for (int j = p.dataindex; j <= p.data2index; ++j) {
        const Tcolumn& c = columnat(columns, j);
        if (istext(c)) continue;
        const Taligned a(columns, level, c);
        for (int i = 1; i <= level.nall; ++i) {
            const double v = valueat(c, a, i);
            if (d[static_cast<std::size_t>(i)] == MISSING || v == MISSING) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (lo > hi) {
        lo = 0;
        hi = 100;
    }
    xstart = lo;
    xend = hi;
}

// ---- Writers ------------------------------------------------------------------

Tchartwriter::Tchartwriter(Kind kind, QImage& page, const QString& font)
    : kind_(kind), H_(page.height()), font_(attribute(font)), g_(std::make_unique<grcontext>()) {
    g_->bitmap = &page;
    g_->font = font;
    g_->truetypes = true;  // the page names the chart's own font
    if (kind_ == Kind::Svg)
        g_->svgfile.writeline(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" "
                                             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 ") +
                              QString::number(page.width()) + QLatin1Char(' ') + QString::number(page.height()) +
                              QStringLiteral("\" width=\"100%\" height=\"100%\">"));
    else
        pdfbegin(*g_);
}

Tchartwriter::~Tchartwriter() = default;

void Tchartwriter::svg(const QString& line) { svgline(*g_, line); }

void Tchartwriter::pdf(const QString& line) { pdfcontent(*g_, line); }

void Tchartwriter::line(double x1, double y1, double x2, double y2) {
    if (kind_ == Kind::Svg)
        svg(QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"1\" stroke=\"black\"/>")
                .arg(num(x1), num(y1), num(x2), num(y2)));
    else
        pdf(QStringLiteral("0 0 0 RG 1 w ") + num(x1) + QLatin1Char(' ') + num(flip(y1)) + QStringLiteral(" m ") +
            num(x2) + QLatin1Char(' ') + num(flip(y2)) + QStringLiteral(" l S "));
}

void Tchartwriter::text(const QString& s, double svgx, double svgy, Anchor anchor, double pdfx, double pdfy,
                        int fontsize) {
    if (kind_ == Kind::Svg) {
        const QString a = anchor == Anchor::Middle ? QStringLiteral(" text-anchor=\"middle\"")
                          : anchor == Anchor::End  ? QStringLiteral(" text-anchor=\"end\"")
                                                   : QString();
        svg(QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\"").arg(num(svgx), num(svgy), num(fontsize)) + a +
            QStringLiteral(" fill=\"black\" font-family=\"") + font_ + QStringLiteral("\">") + xmlescape(s) +
            QStringLiteral("</text>"));
    } else {
        pdftext(*g_, s, pdfx, pdfy, kBlack, static_cast<float>(fontsize));
    }
}

void Tchartwriter::path(Path kind, const std::vector<double>& xy, TColor colour) {
    const std::size_t m = xy.size() / 2;
    if (m == 0) return;
    auto x = [&](std::size_t i) { return pathnum(xy[2 * i]); };
    auto y = [&](std::size_t i) { return pathnum(xy[2 * i + 1]); };
    auto yp = [&](std::size_t i) { return pathnum(flip(xy[2 * i + 1])); };
    const QString col = kind_ == Kind::Svg ? svgrgb(colour) : pdfcolor(colour);
    // Each part after the first starts again at the last point of the one
    // before it.
    std::size_t first = 0, last = std::min(m - 1, kPathSegments);
    bool firstpart = true;
    while (true) {
        if (kind_ == Kind::Svg) {
            QString d = QStringLiteral("M ") + x(first) + QLatin1Char(' ') + y(first);
            if (last > first) d += QStringLiteral(" L");
            for (std::size_t i = first + 1; i <= last; ++i) d += QLatin1Char(' ') + x(i) + QLatin1Char(' ') + y(i);
            const QString tail =
                kind == Path::Polyline
                    ? QStringLiteral("\" stroke=\"") + col + QStringLiteral("\" fill=\"none\" stroke-width=\"1\"/>")
                : kind == Path::Silhouette
                    ? QStringLiteral("\" stroke=\"none\" fill=\"") + col + QStringLiteral("\" fill-opacity=\"0.25\"/>")
                    : QStringLiteral("\" stroke=\"none\" fill=\"") + col + QStringLiteral("\" fill-opacity=\"1.0\"/>");
            svg(QStringLiteral("<path d=\"") + d + tail);
        } else {
            const QString moveto = x(first) + QLatin1Char(' ') + yp(first) + QStringLiteral(" m ");
            if (kind == Path::Polyline)
                pdf(col + QStringLiteral(" RG 1 w ") + moveto);
            else if (kind == Path::Silhouette)
                pdf(QStringLiteral("q ") + col + QStringLiteral(" rg /GS1 gs ") + moveto);
            else
                pdf(firstpart ? col + QStringLiteral(" rg ") + moveto : moveto);  // the band's colour stays in force
            for (std::size_t i = first + 1; i <= last; ++i) pdf(x(i) + QLatin1Char(' ') + yp(i) + QStringLiteral(" l "));
            pdf(kind == Path::Polyline ? QStringLiteral("S ") : kind == Path::Silhouette ? QStringLiteral("f Q ")
                                                                                          : QStringLiteral("f "));
        }
        if (last + 1 >= m) break;
        firstpart = false;
        first = last;
        last = std::min(last + 1 + kPathSegments, m - 1);
    }
}

void Tchartwriter::dot(double x, double y, TColor colour) {
    if (kind_ == Kind::Svg)
        svg(QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2\" fill=\"%3\" stroke=\"none\"/>")
                .arg(num(x), num(y), svgrgb(colour)));
    else
        pdf(pdfellipse(x, flip(y), 2, 2, false, true, false, QString(), pdfcolor(colour), 1, QString(), QString()));
}

void Tchartwriter::bar(double x, double y, double w, TColor colour) {
    if (kind_ == Kind::Svg)
        svg(QStringLiteral("<rect width=\"%1\" height=\"4\" x=\"%2\" y=\"%3\" fill=\"%4\" stroke=\"black\" "
                           "stroke-width=\"1\" fill-opacity=\"0.5\"/>")
                .arg(num(w), num(x), num(y), svgrgb(colour)));
    else
        pdf(QStringLiteral("q 0 0 0 RG ") + pdfcolor(colour) + QStringLiteral(" rg /GS1 gs 1 w ") + num(x) +
            QLatin1Char(' ') + num(flip(y + 4)) + QLatin1Char(' ') + num(w) + QStringLiteral(" 4 re b Q "));
}

void Tchartwriter::box(double x, double top, double w, double h, TColor colour) {
    if (kind_ == Kind::Svg)
        svg(QStringLiteral("<rect width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\" fill=\"%5\" stroke=\"black\" "
                           "stroke-width=\"1\" fill-opacity=\"1.0\"/>")
                .arg(num(w), num(h), num(x), num(top), svgrgb(colour)));
    else
        pdf(QStringLiteral("q 0 0 0 RG ") + pdfcolor(colour) + QStringLiteral(" rg 1 w ") + num(x) + QLatin1Char(' ') +
            num(flip(top + h)) + QLatin1Char(' ') + num(w) + QLatin1Char(' ') + num(h) + QStringLiteral(" re b Q "));
}

void Tchartwriter::turnedtext(const QString& s, double x, double y, double angle, TColor colour, int fontsize) {
    if (kind_ == Kind::Svg) {
        svg(QStringLiteral("<text transform=\"translate(%1,%2),rotate(%3)\" font-size=\"%4\" fill=\"%5\" font-family=\"")
                .arg(num(x + 10), num(y), num(angle), num(fontsize), svgrgb(colour)) +
            font_ + QStringLiteral("\">") + xmlescape(s) + QStringLiteral("</text>"));
        return;
    }
    const double a = -angle * std::numbers::pi / 180;
    double c = std::cos(a), sn = std::sin(a);
    if (std::fabs(c) < 1e-8) c = 0;
    if (std::fabs(sn) < 1e-8) sn = 0;
    const QString placement = num(c) + QLatin1Char(' ') + num(sn) + QLatin1Char(' ') + num(-sn) + QLatin1Char(' ') +
                              num(c) + QLatin1Char(' ') + num(x + 10) + QLatin1Char(' ') + num(flip(y)) +
                              QStringLiteral(" Tm 0 0 Td");
    pdf(pdfcolor(colour) + QStringLiteral(" rg BT ") + pdfshowtext(*g_, s, num(fontsize), placement) +
        QStringLiteral(" ET "));
}

QByteArray Tchartwriter::finish() {
    if (kind_ == Kind::Svg) {
        svgend(*g_);
        return g_->svgfile.bytes();
    }
    pdfend(*g_);
    return g_->pdffile.bytes();
}

// ---- The pass -------------------------------------------------------------------

namespace {

class Tpass {
public:
    Tpass(QPainter& canvas, const Tchartsettings& s, std::vector<Tchartpanel>& panels, const Tcolumns* columns,
          const Tchartscale& scale, Tchartwriter* writer, Tchartpassreport& report)
        : c_(canvas), s_(s), panels_(panels), cols_(columns), scale_(scale), w_(writer), report_(report),
          H_(s.chartheight), T_(s.topmargin), B_(s.botmargin), fm_(canvas.font(), canvas.device()),
          fontsize_(static_cast<int>(std::trunc(s.fontsize))) {}

    void redrawgraph(int g, int startx, bool resetscale);

private:
    // Mappings.
    double dconvert(double d) const {
        if (s_.depths) return T_ + (d - s_.toplevel) * (H_ - T_ - B_) / (s_.bottomlevel - s_.toplevel);
        return H_ - B_ - (d - s_.bottomlevel) * (H_ - T_ - B_) / (s_.toplevel - s_.bottomlevel);
    }
    void transpoint(int g, int startx, double& d, double& x) const {
        const Tchartpanel& p = panel(g);
        d = dconvert(d);
        x = startx + (x - p.xstart) * (p.graphwidth - 20) / (p.xend - p.xstart);
    }
    bool levelinside(double d) const {
        return s_.depths ? s_.toplevel <= d && d <= s_.bottomlevel : s_.bottomlevel <= d && d <= s_.toplevel;
    }
    bool inside(int g, double d, double x) const {
        const Tchartpanel& p = panel(g);
        return levelinside(d) && p.xstart <= x && x <= p.xend;
    }
    const Tchartpanel& panel(int g) const { return panels_[static_cast<std::size_t>(g - 1)]; }

    // Canvas and file together.
    void axisline(double x1, double y1, double x2, double y2) {
        c_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        if (w_) w_->line(x1, y1, x2, y2);
    }
    double textwidth(const QString& t) const { return fm_.horizontalAdvance(t); }
    double textheight() const { return fm_.height(); }
    void resetpens() {
        c_.setPen(QPen(QColor(Qt::black), 1, Qt::SolidLine));
        c_.setBrush(QColor(Qt::black));
    }

    // Drawers; depths are the sorted levels 1..n, values and texts in the
    // same order.
    void drawpolyline(const TarrayD& depths, const TarrayD& vec, int g, int startx);
    void drawdots(const TarrayD& depths, const TarrayD& vec, int g, int startx);
    void drawsilhouette(const TarrayD& depths, const TarrayD& vec, int g, int startx);
    void drawbars(const TarrayD& depths, const TarrayD& vec, int g, int startx);
    void drawstack(const TarrayD& depths, const std::vector<TarrayD>& vecs, int g, int startx);
    void drawspindle(const TarrayD& depths, const std::vector<TarrayD>& vecs, int g, int startx);
    void drawzones(const TarrayD& depths, const std::vector<const std::string*>& strings, int g, int startx);
    void drawlitho(const TarrayD& depths, const std::vector<const std::string*>& codes, const TarrayD& widths, int g,
                   int startx);
    void TextOutA(double x, double y, double angle, const QString& text);
    // The inside points of a column, in level order, as bitmap pixels.
    std::vector<double> insidepoints(const TarrayD& depths, const TarrayD& vec, int g, int startx) const;
    // Whether the interval below sorted level i has two known ends.
    static bool interval(const TarrayD& depths, int i) {
        return depths[static_cast<std::size_t>(i)] != MISSING && depths[static_cast<std::size_t>(i) + 1] != MISSING;
    }
    void litho(const QString& code, double startx, double y1, double y2, double t);

    QPainter& c_;
    const Tchartsettings& s_;
    std::vector<Tchartpanel>& panels_;
    const Tcolumns* cols_;
    const Tchartscale& scale_;
    Tchartwriter* w_;
    Tchartpassreport& report_;
    double H_, T_, B_;
    QFontMetricsF fm_;
    int fontsize_;
};

void Tpass::redrawgraph(int g, int startx, bool resetscale) {
    Tchartpanel& p = panels_[static_cast<std::size_t>(g - 1)];
    const double W = p.graphwidth - 20;
    const double X1 = startx + W;
    resetpens();

    // Title, centred above the panel.
    const double tw = textwidth(p.title), th = textheight();
    c_.drawText(QRectF(startx, 2, W, th), Qt::AlignCenter, p.title);
    if (w_) w_->text(p.title, startx + W / 2, 12, Tchartwriter::Anchor::Middle, startx + W / 2 - tw / 2, H_ - 12, fontsize_);

    // Level axes with their ticks and labels.
    if (p.levelsleft) axisline(startx, T_, startx, H_ - B_);
    if (p.levelsright) axisline(X1, T_, X1, H_ - B_);
    if ((p.levelsleft || p.levelsright) && s_.bottomlevel != s_.toplevel && scale_.step > 0) {
        int guard = 0;
        for (double t = scale_.valmin; t < scale_.valmax && guard < kMaxTicks; t += scale_.step, ++guard) {
            if (!levelinside(t)) continue;
            const double y = dconvert(t);
            const QString label =
                fixedtext(std::fabs(t) < scale_.step * 1e-9 ? 0 : t, scale_.maxdecimals);
            const double w = textwidth(label), h = textheight();
            if (p.levelsleft) axisline(startx - 5, y, startx, y);
            if (p.levelsright) axisline(X1, y, X1 + 5, y);
            if (p.levelsleft) {
                c_.drawText(QRectF(startx - 7 - w, y - h / 2, w, h), Qt::AlignCenter, label);
                if (w_) w_->text(label, startx - 7, y + 4, Tchartwriter::Anchor::End, startx - 7 - w, H_ - y - 3, fontsize_);
            }
            if (p.levelsright) {
                c_.drawText(QRectF(X1 + 7, y - h / 2, w, h), Qt::AlignCenter, label);
                if (w_) w_->text(label, X1 + 7, y + 4, Tchartwriter::Anchor::None, X1 + 7, H_ - y - 3, fontsize_);
            }
        }
    }

    // Without a data copy the panel shows its frame only.
    if (!cols_) {
        axisline(startx, H_ - B_, X1, H_ - B_);
        return;
    }
    if (!panelfits(p, *cols_)) {
        report_.mismatched.push_back(g);
        return;
    }
    const Tcolumns& cols = *cols_;
    if (resetscale) panelxrange(p, cols, p.xstart, p.xend);

    axisline(startx, H_ - B_, X1, H_ - B_);
    const bool numerickind = p.kind >= 0 && p.kind <= static_cast<int>(Tpanelkind::Bars);
    if (numerickind) {
        double lo = 0, st = 0, hi = 0;
        int fault = 1, dec = 0;
        SCALE(p.xstart, p.xend, 5, lo, st, hi, fault, dec);
        if (fault == 0 && p.xend > p.xstart && st > 0) {
            int guard = 0;
            for (double t = lo; t < hi && guard < kMaxTicks; t += st, ++guard) {
                if (t < p.xstart || t > p.xend) continue;
                const double x = startx + (t - p.xstart) * W / (p.xend - p.xstart);
                const QString label = fixedtext(std::fabs(t) < st * 1e-9 ? 0 : t, dec);
                const double w = textwidth(label), h = textheight();
                axisline(x, H_ - B_, x, H_ - B_ + 5);
                c_.drawText(QRectF(x - w / 2, H_ - B_ + 7, w, h), Qt::AlignCenter, label);
                if (w_) w_->text(label, x, H_ - B_ + 14, Tchartwriter::Anchor::Middle, x - w / 2, B_ - 14, fontsize_);
            }
        }
    }

    // Equal level ends or equal X ends leave no room for data.
    if (s_.bottomlevel == s_.toplevel || p.xstart == p.xend) return;

    // The level order: every drawer takes the rows in it.
    const Tcolumn& level = columnat(cols, p.depthindex);
    const int n = level.nall;
    TarrayD depths = levelsof(level);
    TarrayI order(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) order[static_cast<std::size_t>(i)] = i;
    sortvec2(n, depths, order);
    auto ordered = [&](const Tcolumn& c) {
        const Taligned a(cols, level, c);
        TarrayD v(static_cast<std::size_t>(n) + 1, MISSING);
        for (int i = 1; i <= n; ++i) v[static_cast<std::size_t>(i)] = valueat(c, a, order[static_cast<std::size_t>(i)]);
        return v;
    };
    auto orderedtexts = [&](const Tcolumn& c) {
        const Taligned a(cols, level, c);
        std::vector<const std::string*> t(static_cast<std::size_t>(n) + 1, nullptr);
        if (istext(c))
            for (int i = 1; i <= n; ++i)
                if (const int k = a.entry(order[static_cast<std::size_t>(i)]);
                    k && static_cast<std::size_t>(k) <= c.strings.size())
                    t[static_cast<std::size_t>(i)] = &c.strings[static_cast<std::size_t>(k) - 1];
        return t;
    };

    const auto kind = static_cast<Tpanelkind>(p.kind);
    if (numerickind || kind == Tpanelkind::Zones) {
        for (int j = p.dataindex; j <= p.data2index; ++j) {
            const Tcolumn& c = columnat(cols, j);
            if (kind == Tpanelkind::Zones) {
                if (istext(c)) drawzones(depths, orderedtexts(c), g, startx);
                continue;
            }
            if (istext(c)) continue;
            const TarrayD v = ordered(c);
            switch (kind) {
                case Tpanelkind::Line: drawpolyline(depths, v, g, startx); break;
                case Tpanelkind::Dots: drawdots(depths, v, g, startx); break;
                case Tpanelkind::Linedots:
                    drawpolyline(depths, v, g, startx);
                    drawdots(depths, v, g, startx);
                    break;
                case Tpanelkind::Silhouette: drawsilhouette(depths, v, g, startx); break;
                default: drawbars(depths, v, g, startx); break;
            }
        }
    } else if (kind == Tpanelkind::Stacked || kind == Tpanelkind::Spindle) {
        std::vector<TarrayD> vecs;
        for (int j = p.dataindex; j <= p.data2index; ++j) {
            const Tcolumn& c = columnat(cols, j);
            vecs.push_back(istext(c) ? TarrayD() : ordered(c));
        }
        if (kind == Tpanelkind::Stacked)
            drawstack(depths, vecs, g, startx);
        else
            drawspindle(depths, vecs, g, startx);
    } else if (kind == Tpanelkind::Lithology && istext(columnat(cols, p.dataindex))) {
        TarrayD widths(static_cast<std::size_t>(n) + 1, 100.0);
        if (p.data2index > p.dataindex) {
            const TarrayD v = ordered(columnat(cols, p.dataindex + 1));
            for (int i = 1; i <= n; ++i)
                if (v[static_cast<std::size_t>(i)] != MISSING) widths[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)];
        }
        drawlitho(depths, orderedtexts(columnat(cols, p.dataindex)), widths, g, startx);
    }
}

std::vector<double> Tpass::insidepoints(const TarrayD& depths, const TarrayD& vec, int g, int startx) const {
    std::vector<double> xy;
    const std::size_t n = std::min(depths.length(), vec.length());
    xy.reserve(2 * n);
    for (std::size_t i = 1; i < n; ++i) {
        double d = depths[i], x = vec[i];
        if (!inside(g, d, x)) continue;
        transpoint(g, startx, d, x);
        xy.push_back(x);
        xy.push_back(d);
    }
    return xy;
}

QPolygonF polygonof(const std::vector<double>& xy) {
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(xy.size() / 2));
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) poly << QPointF(xy[i], xy[i + 1]);
    return poly;
}

void Tpass::drawpolyline(const TarrayD& depths, const TarrayD& vec, int g, int startx) {
    const std::vector<double> xy = insidepoints(depths, vec, g, startx);
    if (xy.empty()) return;
    c_.setBrush(Qt::NoBrush);
    c_.drawPolyline(polygonof(xy));
    resetpens();
    if (w_) w_->path(Tchartwriter::Path::Polyline, xy, kBlack);
}

void Tpass::drawdots(const TarrayD& depths, const TarrayD& vec, int g, int startx) {
    const std::vector<double> xy = insidepoints(depths, vec, g, startx);
    c_.setPen(Qt::NoPen);
    c_.setBrush(QColor(Qt::black));
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        c_.drawEllipse(QRectF(xy[i] - 2, xy[i + 1] - 2, 4, 4));
        if (w_) w_->dot(xy[i], xy[i + 1], kBlack);
    }
    resetpens();
}

void Tpass::drawsilhouette(const TarrayD& depths, const TarrayD& vec, int g, int startx) {
    const std::vector<double> inner = insidepoints(depths, vec, g, startx);
    if (inner.empty()) return;
    // The area closes at the panel's left edge at the first and the last
    // known level, wherever they lie.
    std::size_t last = depths.length() - 1;
    while (last > 1 && depths[last] == MISSING) --last;
    std::vector<double> xy;
    xy.reserve(inner.size() + 4);
    xy.push_back(startx);
    xy.push_back(dconvert(depths[1]));
    xy.insert(xy.end(), inner.begin(), inner.end());
    xy.push_back(startx);
    xy.push_back(dconvert(depths[last]));
    c_.setPen(Qt::NoPen);
    c_.setBrush(QColor(0, 0, 0, 64));
    c_.drawPolygon(polygonof(xy));
    resetpens();
    if (w_) w_->path(Tchartwriter::Path::Silhouette, xy, kBlack);
}

void Tpass::drawbars(const TarrayD& depths, const TarrayD& vec, int g, int startx) {
    const std::vector<double> xy = insidepoints(depths, vec, g, startx);
    c_.setBrush(QColor(0, 0, 0, 128));
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        const double x = xy[i], y = xy[i + 1];
        c_.drawRect(QRectF(startx, y - 2, x - startx, 4));
        if (w_) w_->bar(startx, y - 2, x - startx, kBlack);
    }
    resetpens();
}

void Tpass::drawstack(const TarrayD& depths, const std::vector<TarrayD>& vecs, int g, int startx) {
    const int k = static_cast<int>(vecs.size());
    if (k < 1) return;
    const int n = static_cast<int>(depths.length()) - 1;
    // Running percentages c(i, j), j = 0..k; missing values count as nothing.
    auto known = [&](int j, int i) {
        const TarrayD& v = vecs[static_cast<std::size_t>(j - 1)];
        return v.empty() ? MISSING : v[static_cast<std::size_t>(i)];
    };
    std::vector<double> c(static_cast<std::size_t>(n + 1) * (k + 1), 0.0);
    auto at = [&](int i, int j) -> double& { return c[static_cast<std::size_t>(i) * (k + 1) + j]; };
    for (int i = 1; i <= n; ++i) {
        double total = 0;
        for (int j = 1; j <= k; ++j)
            if (known(j, i) != MISSING) total += known(j, i);
        if (total == 0) total = 1;
        for (int j = 1; j <= k; ++j)
            at(i, j) = at(i, j - 1) + (known(j, i) != MISSING ? 100 * known(j, i) / total : 0);
    }
    for (int j = 1; j <= k; ++j) {
        std::vector<double> xy;
        auto add = [&](int i, double x) {
            double d = depths[static_cast<std::size_t>(i)];
            if (!inside(g, d, x)) return;
            transpoint(g, startx, d, x);
            xy.push_back(x);
            xy.push_back(d);
        };
        for (int i = 1; i <= n; ++i) add(i, at(i, j - 1));
        for (int i = n; i >= 1; --i) add(i, at(i, j));
        if (n >= 1) add(1, at(1, j - 1));
        if (xy.empty()) continue;
        const TColor colour = stackcolours[static_cast<std::size_t>((j - 1) % 9)];
        c_.setPen(Qt::NoPen);
        c_.setBrush(QColor::fromRgba(colour));
        c_.drawPolygon(polygonof(xy));
        if (w_) w_->path(Tchartwriter::Path::Band, xy, colour);
    }
    resetpens();
}

void Tpass::drawspindle(const TarrayD& depths, const std::vector<TarrayD>& vecs, int g, int startx) {
    const int k = static_cast<int>(vecs.size());
    if (k < 1) return;
    const Tchartpanel& p = panel(g);
    const int n = static_cast<int>(depths.length()) - 1;
    std::vector<double> m(vecs.size(), 0.0);
    double T = 0;
    for (std::size_t j = 0; j < vecs.size(); ++j) {
        for (std::size_t i = 1; i < vecs[j].length(); ++i)
            if (vecs[j][i] != MISSING) m[j] = std::max(m[j], vecs[j][i]);
        T += m[j];
    }
    // Without any positive maximum there is nothing to scale the boxes by.
    if (T <= 0) return;
    double cx = startx + 10;
    for (std::size_t j = 0; j < vecs.size(); ++j) {
        if (vecs[j].empty()) continue;  // a text column takes neither slot nor gap
        const double slot = m[j] * (p.graphwidth - 20 * k - 20) / T;
        for (int i = 1; i < n; ++i) {
            const double v = vecs[j][static_cast<std::size_t>(i)];
            if (v == MISSING || v <= 0 || !interval(depths, i)) continue;
            const double y1 = dconvert(depths[static_cast<std::size_t>(i)]);
            const double y2 = dconvert(depths[static_cast<std::size_t>(i) + 1]);
            const double bw = v * (p.graphwidth - 20 * k) / T;
            const double left = cx + slot / 2 - bw / 2, top = std::min(y1, y2), h = std::fabs(y2 - y1);
            c_.drawRect(QRectF(left, top, bw, h));
            if (w_) w_->box(left, top, bw, h, kBlack);
        }
        cx += slot + 20;
    }
}

void Tpass::TextOutA(double x, double y, double angle, const QString& text) {
    c_.save();
    c_.translate(x, y);
    c_.rotate(angle);
    c_.drawText(QRectF(0, 0, textwidth(text), textheight()), Qt::AlignLeft | Qt::AlignTop, text);
    c_.restore();
    if (w_) w_->turnedtext(text, x, y, angle, c_.brush().color().rgba(), fontsize_);
}

void Tpass::drawzones(const TarrayD& depths, const std::vector<const std::string*>& strings, int g, int startx) {
    const Tchartpanel& p = panel(g);
    const double W = p.graphwidth - 20;
    const int n = static_cast<int>(depths.length()) - 1;
    for (int i = 1; i < n; ++i) {
        const std::string* name = strings[static_cast<std::size_t>(i)];
        if (!name || !interval(depths, i) || !inside(g, depths[static_cast<std::size_t>(i)], p.xstart)) continue;
        const double y1 = dconvert(depths[static_cast<std::size_t>(i)]);
        const double y2 = dconvert(depths[static_cast<std::size_t>(i) + 1]);
        const TColor colour = zonecolour(*name);
        c_.setBrush(QColor::fromRgba(colour));
        c_.drawRect(QRectF(QPointF(startx, y1), QPointF(startx + W, y2)).normalized());
        if (w_) w_->box(startx, std::min(y1, y2), W, std::fabs(y1 - y2), colour);
        c_.setBrush(QColor(Qt::black));
        const QString text = QString::fromStdString(*name);
        TextOutA(startx + (W - textheight()) / 2, (y1 + y2 + textwidth(text)) / 2, -90, text);
    }
    resetpens();
}

void Tpass::drawlitho(const TarrayD& depths, const std::vector<const std::string*>& codes, const TarrayD& widths,
                      int g, int startx) {
    report_.lithology = true;
    const Tchartpanel& p = panel(g);
    const double W = p.graphwidth - 20;
    const int n = static_cast<int>(depths.length()) - 1;
    for (int i = 1; i < n; ++i) {
        const std::string* code = codes[static_cast<std::size_t>(i)];
        if (!code || !interval(depths, i) || !inside(g, depths[static_cast<std::size_t>(i)], p.xstart)) continue;
        double y1 = dconvert(depths[static_cast<std::size_t>(i)]);
        double y2 = dconvert(depths[static_cast<std::size_t>(i) + 1]);
        if (y1 > y2) std::swap(y1, y2);
        const double t = widths[static_cast<std::size_t>(i)] * W / 100;
        resetpens();
        c_.setBrush(QColor::fromRgba(kLightGrey));
        c_.drawRect(QRectF(QPointF(startx, y1), QPointF(startx + t, y2)).normalized());
        resetpens();
        litho(QString::fromStdString(*code).toUpper(), startx, y1, y2, t);
    }
    resetpens();
}

// The first row of a pattern at or after `from` that keeps the phase of
// rows every `step` pixels from `start`: rows above the bitmap are not drawn.
int firstrow(int start, int step, int from) {
    if (start >= from) return start;
    return start + (from - start + step - 1) / step * step;
}

void Tpass::litho(const QString& code, double startx, double y1, double y2, double t) {
    const double R = startx + t;
    // Rows are counted in whole pixels; ends far beyond the bitmap are cut
    // where they can no longer show.
    const int top = static_cast<int>(std::trunc(std::clamp(y1, -1e8, 1e8)));
    const int bottom = static_cast<int>(std::trunc(std::clamp(y2, -1e8, 1e8)));
    const int visibletop = -10, visiblebottom = static_cast<int>(H_) + 10;
    auto hline = [&](double xa, double xb, double y) { c_.drawLine(QPointF(xa, y), QPointF(xb, y)); };

    if (code == "SST" || code == "CST" || code == "CGL" || code == "SLT" || code == "SLS") {
        const bool cgl = code == "CGL";
        const int step = cgl ? 8 : 6;
        const double r = cgl ? 2 : code == "CST" ? 1.5 : 1;
        c_.setBrush(cgl ? QBrush(Qt::NoBrush) : QBrush(QColor(Qt::black)));
        const int dots = static_cast<int>(std::trunc(t / 6));
        for (int yy = firstrow(top + 1, step, visibletop); yy < bottom - 5 && yy < visiblebottom; yy += step)
            for (int i = 0; i < dots; ++i) {
                const double x = startx + 6 * i + 3 + (4 * rtlRandom() - 2);
                const double y = yy + 4 * rtlRandom();
                c_.drawEllipse(QPointF(x, y), r, r);
            }
        c_.setBrush(QColor(Qt::black));
    }
    if (code == "SHA" || code == "SLT") {
        const int dashes = static_cast<int>(std::trunc(t / 8));
        for (int yy = firstrow(top + 2, 4, visibletop); yy < bottom - 1 && yy < visiblebottom; yy += 4) {
            const double shift = (yy / 4) % 2 != 0 ? 4 : 0;
            for (int i = 0; i < dashes; ++i) {
                const double x = startx + 8 * i + shift;
                hline(x, x + 4, yy);
            }
        }
    }
    if (code == "LST" || code == "SLS") {
        const int strokes = static_cast<int>(std::trunc(t / 8));
        for (int yy = firstrow(top + 2, 5, visibletop); yy < bottom - 4 && yy < visiblebottom; yy += 5) {
            hline(startx, R, yy);
            const double shift = (yy / 5) % 2 != 0 ? 4 : 0;
            for (int i = 0; i < strokes; ++i) {
                const double x = startx + 8 * i + shift;
                c_.drawLine(QPointF(x, yy), QPointF(x, yy + 4));
            }
        }
        // The bed closes with a line at the first row that did not fit.
        int yend = top + 2;
        if (yend < bottom - 4) yend += (bottom - 4 - yend + 4) / 5 * 5;
        hline(startx, R, yend);
    }
    if (code == "IGN") {
        const int crosses = static_cast<int>(std::trunc(t / 12));
        for (int yy = firstrow(top + 2, 6, visibletop); yy < bottom - 1 && yy < visiblebottom; yy += 6) {
            const double shift = (yy / 6) % 2 != 0 ? 6 : 0;
            for (int i = 0; i <= crosses; ++i) {
                const double x = startx + 12 * i + shift;
                if (!(R > x + 5)) continue;
                hline(x, x + 5, yy);
                c_.drawLine(QPointF(x + 2.5, yy - 2.5), QPointF(x + 2.5, yy + 2.5));
            }
        }
    }
    if (code == "MIS") {
        c_.drawLine(QPointF(startx, y1), QPointF(R, y2));
        c_.drawLine(QPointF(R, y1), QPointF(startx, y2));
    }
}

}  // namespace

Tchartpassreport drawchart(QImage& bitmap, const Tchartsettings& s, std::vector<Tchartpanel>& panels,
                           const Tcolumns* columns, bool resetscale, Tchartscale& scale, Tchartwriter* writer) {
    Tchartpassreport report;
    // A bitmap too large to be made still lets a file be written.
    QImage none(1, 1, QImage::Format_RGB32);
    QImage& target = bitmap.isNull() ? none : bitmap;
    target.fill(Qt::white);
    QPainter canvas(&target);
    canvas.setRenderHint(QPainter::Antialiasing);
    QFont font(s.font);
    font.setPointSizeF(std::max(1.0, s.fontsize) * 0.75);
    canvas.setFont(font);

    // One level scale for every panel; a range it refuses keeps the last.
    int fault = 0;
    if (s.depths)
        SCALE(s.toplevel, s.bottomlevel, s.levelticks, scale.valmin, scale.step, scale.valmax, fault, scale.maxdecimals);
    else
        SCALE(s.bottomlevel, s.toplevel, s.levelticks, scale.valmin, scale.step, scale.valmax, fault, scale.maxdecimals);

    Tpass pass(canvas, s, panels, columns, scale, writer, report);
    int startx = s.leftmargin;
    for (int g = 1; g <= static_cast<int>(panels.size()); ++g) {
        pass.redrawgraph(g, startx, resetscale);
        startx += panels[static_cast<std::size_t>(g - 1)].graphwidth;
    }
    return report;
}

}  // namespace stelk
