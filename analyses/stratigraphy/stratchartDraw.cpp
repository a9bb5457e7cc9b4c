#include "analyses/stratigraphy/stratchartDraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <unordered_map>

#include "graph/graxes.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/graphtype.h"

namespace stelk {

const std::array<const char*, panelkindcount> panelkindnames = {"Line",    "Dots",    "Line+dots", "Silhouette", "Bars",
                                                                "Stacked", "Spindle", "Zones",     "Lithology"};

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

const Tcolumn& columnat(const Tcolumns& cols, int index) {
    return *cols.columnlist.at(static_cast<std::size_t>(index));
}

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

void SCALE(double FMN, double FMX, int N, double& VALMIN, double& STEP, double& VALMAX, int& IFAULT, int& maxdecimals) {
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

namespace {

// Appends v as grnum writes it (general format, 15 significant digits, "."),
// without a QString on the way: the chart's files hold numbers by the
// hundred thousand.
void appendnum(std::string& out, double v) {
    if (v == 0) {
        out += '0';
        return;
    }
    char buf[40];
    const auto r = std::isfinite(v)
                       ? std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14)
                       : std::to_chars_result{buf, std::errc()};
    const char* e = std::find(buf, r.ptr, 'e');
    int ex = 99;  // the exponent of the 0.ddd form
    if (e != r.ptr) {
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, ex);
        ++ex;
    }
    if (ex < -3 || ex > 15) {
        out += grnum(v).toStdString();  // exponents and non-numbers: the engine's own text
        return;
    }
    std::string digits(1, buf[0]);
    digits.append(buf + 2, static_cast<std::size_t>(e - (buf + 2)));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const std::size_t n = digits.size();
    if (v < 0) out += '-';
    if (ex <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-ex), '0');
        out += digits;
    } else if (n <= static_cast<std::size_t>(ex)) {
        out += digits;
        out.append(static_cast<std::size_t>(ex) - n, '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(ex));
        out += '.';
        out.append(digits, static_cast<std::size_t>(ex));
    }
}

// Path coordinates pass through single precision, as they were stored.
void appendpathnum(std::string& out, double v) { appendnum(out, static_cast<double>(static_cast<float>(v))); }

// One line of a file, built from pieces.
class Tline {
public:
    Tline& operator<<(const char* s) {
        s_ += s;
        return *this;
    }
    Tline& operator<<(const std::string& s) {
        s_ += s;
        return *this;
    }
    Tline& operator<<(double v) {
        appendnum(s_, v);
        return *this;
    }
    Tline& path(double v) {
        appendpathnum(s_, v);
        return *this;
    }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};

std::string latin(const QString& s) { return s.toStdString(); }

}  // namespace

Tchartwriter::Tchartwriter(Kind kind, QImage& page, const QString& font)
    : kind_(kind), H_(page.height()), font_(attribute(font).toStdString()), g_(std::make_unique<grcontext>()) {
    g_->bitmap = &page;
    g_->font = font;
    g_->truetypes = true;  // the page names the chart's own font
    if (kind_ == Kind::Svg)
        svg("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "viewBox=\"0 0 " +
            std::to_string(page.width()) + " " + std::to_string(page.height()) + "\" width=\"100%\" height=\"100%\">");
    else
        pdfbegin(*g_);
}

Tchartwriter::~Tchartwriter() = default;

const std::string& Tchartwriter::colourtext(TColor colour) {
    auto it = colours_.find(colour);
    if (it == colours_.end())
        it = colours_.emplace(colour, latin(kind_ == Kind::Svg ? svgrgb(colour) : pdfcolor(colour))).first;
    return it->second;
}

// The SVG document is pure ASCII: texts arrive escaped.
void Tchartwriter::svg(const std::string& line) {
    svg_ += line;
    svg_ += "\r\n";
}

void Tchartwriter::pdfstream(const std::string& line) {
    g_->pdfw.content.append(line.data(), static_cast<qsizetype>(line.size()));
    g_->pdfw.content.append("\r\n", 2);
    g_->pdfw.contentlength += static_cast<qint64>(line.size()) + 2;
}

void Tchartwriter::line(double x1, double y1, double x2, double y2) {
    Tline l;
    if (kind_ == Kind::Svg) {
        l << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
          << "\" stroke-width=\"1\" stroke=\"black\"/>";
        svg(l.str());
    } else {
        l << "0 0 0 RG 1 w " << x1 << " " << flip(y1) << " m " << x2 << " " << flip(y2) << " l S ";
        pdfstream(l.str());
    }
}

void Tchartwriter::text(const QString& s, double svgx, double svgy, Anchor anchor, double pdfx, double pdfy,
                        int fontsize) {
    if (kind_ == Kind::Svg) {
        Tline l;
        l << "<text x=\"" << svgx << "\" y=\"" << svgy << "\" font-size=\"" << fontsize << "\""
          << (anchor == Anchor::Middle ? " text-anchor=\"middle\""
              : anchor == Anchor::End  ? " text-anchor=\"end\""
                                       : "")
          << " fill=\"black\" font-family=\"" << font_ << "\">" << latin(xmlescape(s)) << "</text>";
        svg(l.str());
    } else {
        pdftext(*g_, s, pdfx, pdfy, kBlack, static_cast<float>(fontsize));
    }
}

void Tchartwriter::path(Path kind, const std::vector<double>& xy, TColor colour) {
    const std::size_t m = xy.size() / 2;
    if (m == 0) return;
    const std::string col = colourtext(colour);
    // Each part after the first starts again at the last point of the one
    // before it.
    std::size_t first = 0, last = std::min(m - 1, kPathSegments);
    bool firstpart = true;
    while (true) {
        if (kind_ == Kind::Svg) {
            Tline l;
            l << "<path d=\"M ";
            l.path(xy[2 * first]) << " ";
            l.path(xy[2 * first + 1]);
            if (last > first) l << " L";
            for (std::size_t i = first + 1; i <= last; ++i) {
                l << " ";
                l.path(xy[2 * i]) << " ";
                l.path(xy[2 * i + 1]);
            }
            if (kind == Path::Polyline)
                l << "\" stroke=\"" << col << "\" fill=\"none\" stroke-width=\"1\"/>";
            else
                l << "\" stroke=\"none\" fill=\"" << col
                  << (kind == Path::Silhouette ? "\" fill-opacity=\"0.25\"/>" : "\" fill-opacity=\"1.0\"/>");
            svg(l.str());
        } else {
            Tline head;
            if (kind == Path::Polyline)
                head << col << " RG 1 w ";
            else if (kind == Path::Silhouette)
                head << "q " << col << " rg /GS1 gs ";
            else if (firstpart)
                head << col << " rg ";  // the band's colour stays in force for its other parts
            head.path(xy[2 * first]) << " ";
            head.path(flip(xy[2 * first + 1])) << " m ";
            pdfstream(head.str());
            for (std::size_t i = first + 1; i <= last; ++i) {
                Tline l;
                l.path(xy[2 * i]) << " ";
                l.path(flip(xy[2 * i + 1])) << " l ";
                pdfstream(l.str());
            }
            pdfstream(kind == Path::Polyline ? "S " : kind == Path::Silhouette ? "f Q " : "f ");
        }
        if (last + 1 >= m) break;
        firstpart = false;
        first = last;
        last = std::min(last + 1 + kPathSegments, m - 1);
    }
}

void Tchartwriter::dot(double x, double y, TColor colour) {
    if (kind_ == Kind::Svg) {
        Tline l;
        l << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"2\" fill=\"" << colourtext(colour)
          << "\" stroke=\"none\"/>";
        svg(l.str());
    } else {
        // The filled circle as pdfellipse writes it, four Bezier quarters
        // with control points 0.551784 radii out, made here without the
        // engine's QString on the way: a Dots panel has thousands.
        const double r = 2, k = 0.551784 * r, cy = flip(y);
        Tline l;
        auto pt = [&l](double px, double py) { l << px << " " << py << " "; };
        l << "q " << colourtext(colour) << " rg ";
        pt(x - r, cy);
        l << "m ";
        pt(x - r, cy + k), pt(x - k, cy + r), pt(x, cy + r);
        l << "c ";
        pt(x + k, cy + r), pt(x + r, cy + k), pt(x + r, cy);
        l << "c ";
        pt(x + r, cy - k), pt(x + k, cy - r), pt(x, cy - r);
        l << "c ";
        pt(x - k, cy - r), pt(x - r, cy - k), pt(x - r, cy);
        l << "c f Q ";
        pdfstream(l.str());
    }
}

void Tchartwriter::bar(double x, double y, double w, TColor colour) {
    Tline l;
    if (kind_ == Kind::Svg) {
        l << "<rect width=\"" << w << "\" height=\"4\" x=\"" << x << "\" y=\"" << y << "\" fill=\""
          << colourtext(colour) << "\" stroke=\"black\" stroke-width=\"1\" fill-opacity=\"0.5\"/>";
        svg(l.str());
    } else {
        l << "q 0 0 0 RG " << colourtext(colour) << " rg /GS1 gs 1 w " << x << " " << flip(y + 4) << " " << w
          << " 4 re b Q ";
        pdfstream(l.str());
    }
}

void Tchartwriter::box(double x, double top, double w, double h, TColor colour) {
    Tline l;
    if (kind_ == Kind::Svg) {
        l << "<rect width=\"" << w << "\" height=\"" << h << "\" x=\"" << x << "\" y=\"" << top << "\" fill=\""
          << colourtext(colour) << "\" stroke=\"black\" stroke-width=\"1\" fill-opacity=\"1.0\"/>";
        svg(l.str());
    } else {
        l << "q 0 0 0 RG " << colourtext(colour) << " rg 1 w " << x << " " << flip(top + h) << " " << w << " " << h
          << " re b Q ";
        pdfstream(l.str());
    }
}

void Tchartwriter::turnedtext(const QString& s, double x, double y, double angle, TColor colour, int fontsize) {
    if (kind_ == Kind::Svg) {
        Tline l;
        l << "<text transform=\"translate(" << x + 10 << "," << y << "),rotate(" << angle << ")\" font-size=\""
          << fontsize << "\" fill=\"" << colourtext(colour) << "\" font-family=\"" << font_ << "\">"
          << latin(xmlescape(s)) << "</text>";
        svg(l.str());
        return;
    }
    const double a = -angle * std::numbers::pi / 180;
    double c = std::cos(a), sn = std::sin(a);
    if (std::fabs(c) < 1e-8) c = 0;
    if (std::fabs(sn) < 1e-8) sn = 0;
    Tline placement;
    placement << c << " " << sn << " " << -sn << " " << c << " " << x + 10 << " " << flip(y) << " Tm 0 0 Td";
    // The operators around the placement are the same wherever the text
    // stands (zone names repeat by the thousand): made once per text.
    static const QString marker = QStringLiteral("\x01\x02");
    const Tshowkey key{s, fontsize};
    auto it = shown_.find(key);
    if (it == shown_.end() || s.contains(marker)) {
        const QString ops = pdfshowtext(*g_, s, num(fontsize), marker);
        const qsizetype at = ops.indexOf(marker);
        it = shown_.insert_or_assign(key, std::make_pair(ops.left(at), ops.mid(at + marker.size()))).first;
    }
    pdfcontent(*g_, pdfcolor(colour) + QStringLiteral(" rg BT ") + it->second.first +
                        QString::fromStdString(placement.str()) + it->second.second + QStringLiteral(" ET "));
}

QByteArray Tchartwriter::finish() {
    if (kind_ == Kind::Svg) {
        svg("</svg>");
        return QByteArray::fromStdString(svg_);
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
        : c_(canvas),
          s_(s),
          panels_(panels),
          cols_(columns),
          scale_(scale),
          w_(writer),
          report_(report),
          H_(s.chartheight),
          T_(s.topmargin),
          B_(s.botmargin),
          fm_(canvas.font(), canvas.device()),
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
    // Draws a text turned by angle degrees about its top left corner (x, y).
    void TextOutA(double x, double y, double angle, const QString& text);
    // Dots and turned texts repeat by the thousand: each is drawn once per
    // pass as a picture and stamped where it goes.
    const QImage& dotpicture();
    struct Tturnedkey {
        QString text;
        double angle;
        QRgb colour;
        bool operator<(const Tturnedkey& o) const {
            return std::tie(text, angle, colour) < std::tie(o.text, o.angle, o.colour);
        }
    };
    struct Tturned {
        QImage picture;
        QPointF offset;  // of the picture's corner from the text's corner
    };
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
    QImage dot_;
    std::map<Tturnedkey, Tturned> turned_;
};

void Tpass::redrawgraph(int g, int startx, bool resetscale) {
    Tchartpanel& p = panels_[static_cast<std::size_t>(g - 1)];
    const double W = p.graphwidth - 20;
    const double X1 = startx + W;
    resetpens();

    // Title, centred above the panel.
    const double tw = textwidth(p.title), th = textheight();
    c_.drawText(QRectF(startx, 2, W, th), Qt::AlignCenter, p.title);
    if (w_)
        w_->text(p.title, startx + W / 2, 12, Tchartwriter::Anchor::Middle, startx + W / 2 - tw / 2, H_ - 12,
                 fontsize_);

    // Level axes with their ticks and labels.
    if (p.levelsleft) axisline(startx, T_, startx, H_ - B_);
    if (p.levelsright) axisline(X1, T_, X1, H_ - B_);
    if ((p.levelsleft || p.levelsright) && s_.bottomlevel != s_.toplevel && scale_.step > 0) {
        int guard = 0;
        for (double t = scale_.valmin; t < scale_.valmax && guard < kMaxTicks; t += scale_.step, ++guard) {
            if (!levelinside(t)) continue;
            const double y = dconvert(t);
            const QString label = fixedtext(std::fabs(t) < scale_.step * 1e-9 ? 0 : t, scale_.maxdecimals);
            const double w = textwidth(label), h = textheight();
            if (p.levelsleft) axisline(startx - 5, y, startx, y);
            if (p.levelsright) axisline(X1, y, X1 + 5, y);
            if (p.levelsleft) {
                c_.drawText(QRectF(startx - 7 - w, y - h / 2, w, h), Qt::AlignCenter, label);
                if (w_)
                    w_->text(label, startx - 7, y + 4, Tchartwriter::Anchor::End, startx - 7 - w, H_ - y - 3,
                             fontsize_);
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
                case Tpanelkind::Line:
                    drawpolyline(depths, v, g, startx);
                    break;
                case Tpanelkind::Dots:
                    drawdots(depths, v, g, startx);
                    break;
                case Tpanelkind::Linedots:
                    drawpolyline(depths, v, g, startx);
                    drawdots(depths, v, g, startx);
                    break;
                case Tpanelkind::Silhouette:
                    drawsilhouette(depths, v, g, startx);
                    break;
                default:
                    drawbars(depths, v, g, startx);
                    break;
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
                if (v[static_cast<std::size_t>(i)] != MISSING)
                    widths[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)];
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
    c_.setRenderHint(QPainter::Antialiasing, true);
    c_.drawPolyline(polygonof(xy));
    c_.setRenderHint(QPainter::Antialiasing, false);
    resetpens();
    if (w_) w_->path(Tchartwriter::Path::Polyline, xy, kBlack);
}

void Tpass::drawdots(const TarrayD& depths, const TarrayD& vec, int g, int startx) {
    const std::vector<double> xy = insidepoints(depths, vec, g, startx);
    const QImage& dot = dotpicture();
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        c_.drawImage(QPointF(std::round(xy[i]) - 3, std::round(xy[i + 1]) - 3), dot);
        if (w_) w_->dot(xy[i], xy[i + 1], kBlack);
    }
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
    // Each bar is filled and outlined in turn, as one call.
    std::vector<QRectF> bars;
    bars.reserve(xy.size() / 2);
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        const double x = xy[i], y = xy[i + 1];
        bars.emplace_back(startx, y - 2, x - startx, 4);
        if (w_) w_->bar(startx, y - 2, x - startx, kBlack);
    }
    c_.setBrush(QColor(0, 0, 0, 128));
    c_.drawRects(bars.data(), static_cast<int>(bars.size()));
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
        for (int j = 1; j <= k; ++j) at(i, j) = at(i, j - 1) + (known(j, i) != MISSING ? 100 * known(j, i) / total : 0);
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
    std::vector<QRectF> boxes;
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
            boxes.emplace_back(left, top, bw, h);
            if (w_) w_->box(left, top, bw, h, kBlack);
        }
        cx += slot + 20;
    }
    c_.drawRects(boxes.data(), static_cast<int>(boxes.size()));
}

const QImage& Tpass::dotpicture() {
    if (dot_.isNull()) {
        dot_ = QImage(6, 6, QImage::Format_ARGB32_Premultiplied);
        dot_.fill(Qt::transparent);
        QPainter p(&dot_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::black));
        p.drawEllipse(QRectF(1, 1, 4, 4));
    }
    return dot_;
}

void Tpass::TextOutA(double x, double y, double angle, const QString& text) {
    const QColor colour = c_.brush().color();
    const Tturnedkey key{text, angle, colour.rgba()};
    auto it = turned_.find(key);
    if (it == turned_.end()) {
        // The text's box turned about its top left corner.
        QTransform turn;
        turn.rotate(angle);
        const QRectF box = turn.mapRect(QRectF(0, 0, textwidth(text), textheight()));
        QImage picture(static_cast<int>(std::ceil(box.width())) + 1, static_cast<int>(std::ceil(box.height())) + 1,
                       QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setFont(c_.font());
        p.setPen(colour);
        p.translate(-box.left(), -box.top());
        p.rotate(angle);
        p.drawText(QRectF(0, 0, textwidth(text), textheight()), Qt::AlignLeft | Qt::AlignTop, text);
        p.end();
        it = turned_.emplace(key, Tturned{picture, box.topLeft()}).first;
    }
    c_.drawImage(QPointF(x, y) + it->second.offset, it->second.picture);
    if (w_) w_->turnedtext(text, x, y, angle, colour.rgba(), fontsize_);
}

void Tpass::drawzones(const TarrayD& depths, const std::vector<const std::string*>& strings, int g, int startx) {
    const Tchartpanel& p = panel(g);
    const double W = p.graphwidth - 20;
    const int n = static_cast<int>(depths.length()) - 1;
    // A zone column names a few stages many times over.
    struct Tzone {
        QString text;
        double width;
        TColor colour;
    };
    std::unordered_map<std::string, Tzone> zones;
    for (int i = 1; i < n; ++i) {
        const std::string* name = strings[static_cast<std::size_t>(i)];
        if (!name || !interval(depths, i) || !inside(g, depths[static_cast<std::size_t>(i)], p.xstart)) continue;
        auto z = zones.find(*name);
        if (z == zones.end()) {
            const QString text = QString::fromStdString(*name);
            z = zones.emplace(*name, Tzone{text, textwidth(text), zonecolour(*name)}).first;
        }
        const Tzone& zone = z->second;
        const double y1 = dconvert(depths[static_cast<std::size_t>(i)]);
        const double y2 = dconvert(depths[static_cast<std::size_t>(i) + 1]);
        c_.setBrush(QColor::fromRgba(zone.colour));
        c_.drawRect(QRectF(QPointF(startx, y1), QPointF(startx + W, y2)).normalized());
        if (w_) w_->box(startx, std::min(y1, y2), W, std::fabs(y1 - y2), zone.colour);
        c_.setBrush(QColor(Qt::black));
        TextOutA(startx + (W - textheight()) / 2, (y1 + y2 + zone.width) / 2, -90, zone.text);
    }
    resetpens();
}

void Tpass::drawlitho(const TarrayD& depths, const std::vector<const std::string*>& codes, const TarrayD& widths, int g,
                      int startx) {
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
    // Axes, rectangles and fills are drawn crisp; lines, dots and texts
    // smooth.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    QFont font = graphfont(s.font);
    font.setPointSizeF(std::max(1.0, s.fontsize) * 0.75);
    canvas.setFont(font);

    // One level scale for every panel; a range it refuses keeps the last.
    int fault = 0;
    if (s.depths)
        SCALE(s.toplevel, s.bottomlevel, s.levelticks, scale.valmin, scale.step, scale.valmax, fault,
              scale.maxdecimals);
    else
        SCALE(s.bottomlevel, s.toplevel, s.levelticks, scale.valmin, scale.step, scale.valmax, fault,
              scale.maxdecimals);

    Tpass pass(canvas, s, panels, columns, scale, writer, report);
    int startx = s.leftmargin;
    for (int g = 1; g <= static_cast<int>(panels.size()); ++g) {
        pass.redrawgraph(g, startx, resetscale);
        startx += panels[static_cast<std::size_t>(g - 1)].graphwidth;
    }
    return report;
}

}  // namespace stelk
