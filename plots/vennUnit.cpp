#include "plots/vennUnit.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "app/output.h"
#include "graph/grellipse.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "plots/vennGeometry.h"

namespace stelk {

namespace {

constexpr TColor lightgrey = 0xFFD3D3D3u;
constexpr double pi = std::numbers::pi;
// A region whose widest disc is narrower than this share of the circles'
// reach cannot hold its count at the window's smaller sizes. A count led
// out of it takes about this much of the reach beside its place and above
// and below it.
constexpr double thinregion = 0.07, countwidth = 0.16, countheight = 0.06;

// A count cell: an empty or "?" cell counts 0.
double cell(const Tmyarray& a, int r, int c) {
    const double v = a.arr[r][c];
    return v == MISSING ? 0 : v;
}

// The general number text of the counts (up to 15 significant digits).
QString numbertext(double v) { return myfloat(v, 15, 0, 0); }

void world(grcontext& g, double x1, double x2, double y1, double y2) {
    g.xscalestart = x1;
    g.xscaleend = x2;
    g.yscalestart = y1;
    g.yscaleend = y2;
    setscale(g);
}

}  // namespace

std::array<double, 16> vennpatterns(const Tmyarray& a, int sets) {
    std::array<double, 16> n{};
    for (int r = 1; r <= a.numrows; ++r) {
        int pattern = 0;
        bool counted = true;
        for (int k = 1; k <= sets; ++k) {
            const double v = cell(a, r, k);
            if (v > 0)
                pattern |= 1 << (k - 1);
            else if (v != 0)
                counted = false;
        }
        if (counted) n[static_cast<std::size_t>(pattern)] += 1;
    }
    return n;
}

QStringList vennsetnames(const Tmyarray& a, int sets) {
    // Raw data name each set by its column; counts tallied per region
    // carry no set names.
    const bool raw = a.numcolumns == sets && !(a.numcolumns == 2 && a.numrows == 2);
    QStringList names;
    for (int k = 1; k <= sets; ++k)
        names << (raw ? QString::fromStdString(a.colnames[static_cast<std::size_t>(k - 1)]) : QStringLiteral("Set %1").arg(k));
    return names;
}

TvennForm::TvennForm(QWidget* owner)
    : TgraphFrame(owner, "Venn diagram", "venn.html", QSize(640, 464), QSize(424, 424)) {
    Panel2->setMinimumWidth(216);
    proportionalCheck = addoption("proportionalCheck", "Proportional", true);
    outsideboxCheck = addoption("outsideboxCheck", "Show \"none\" box", false);
    numbersCheck = addoption("numbersCheck", "Numbers", true);
    finishpanel();
    // The circles fill a square under the legend's rows: a taller box
    // would leave its lower part empty.
    boxfollowswindow(boxrule::boxheight, [this](int, int placewidth) {
        const int place = PaintBox1->parentWidget() ? PaintBox1->parentWidget()->height() : 0;
        if (place <= 0) return -1;
        const grcontext* g = grc();
        const int rows = g && !g->legendstringlist.isEmpty() ? static_cast<int>(g->legendstringlist.size()) : 4;
        return std::min(place, placewidth + 14 * rows + 12);
    });
}

void TvennForm::execute() {
    // A repeated run keeps the graph with the settings made in it.
    startexecute(true);
    if (!mainForm->getarray(arr, false)) return;
    const int R = arr->numrows, C = arr->numcolumns;
    numsets = 0;
    if (C == 2 && R == 2)
        numsets = 2;
    else if (C == 1 && (R == 3 || R == 4))
        numsets = 2;
    else if (C == 2 && R > 2)
        numsets = 2;
    else if (C == 1 && (R == 7 || R == 8))
        numsets = 3;
    else if (C == 3)
        numsets = 3;
    else if (C == 4)
        numsets = 4;
    if (numsets == 0) {
        showError("Incorrect data format for Venn diagram - see manual");
        mainForm->freearray(arr);
        return;
    }
    // Counts of two sets give the circles' areas: a negative one has none.
    // (Two columns of more than two rows are raw data, where a negative
    // value only keeps its row out of the counts.)
    if (numsets == 2 && (C == 1 || R == 2))
        for (int r = 1; r <= R; ++r)
            for (int c = 1; c <= C; ++c)
                if (cell(*arr, r, c) < 0) {
                    showError("Counts must not be negative");
                    mainForm->freearray(arr);
                    return;
                }
    haveoutside = C != 1 || R == 4 || R == 8;
    if (haveoutside) {
        outsideboxCheck->setEnabled(true);
    } else {
        setchecksilently(outsideboxCheck, false);
        outsideboxCheck->setEnabled(false);
    }
    if (C == 4) {
        setchecksilently(proportionalCheck, false);
        proportionalCheck->setEnabled(false);
    } else {
        proportionalCheck->setEnabled(true);
    }
    columnsplot();
    show();
}

void TvennForm::columnsplot() {
    if (!arr) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.axes = false;
        g.filledpoly = true;
        g.frame = false;
        g.discretecolorscheme = 1;
        // Round circles whatever the box's shape, filling it; without axes
        // the margins need only hold the legend.
        g.keepaspect = true;
        g.xmargin = g.ymargin = 8;
        // The counts stand where the window puts them; one led out of a
        // thin region is tied to it by a leader line.
        g.fixedlabels = true;
    }
    setscale(g);
    if (numsets == 2)
        plot2(g);
    else if (numsets == 3)
        plot3(g);
    else
        plot4(g);
    // The sets are named in a legend, each by the colour of its circle.
    g.legend = true;
    g.grouplegend = false;
    g.legendstringlist = vennsetnames(*arr, numsets);
    g.legendcolors = palettecolours(numsets, g.discretecolorscheme);
    endplot();
}

void TvennForm::count(grcontext& g, double x, double y, double n) {
    addtxtcenter(g, x, y, 2, colBlack, numbertext(n), true);
}

QPointF TvennForm::countoutside(grcontext& g, const venn::Tcircles3& c, int sets, double mx, double my, double reach,
                                double x, double y, double n) {
    double ux = x - mx, uy = y - my;
    const double len = std::hypot(ux, uy);
    if (len > 0) {
        ux /= len;
        uy /= len;
    } else {
        ux = 0;
        uy = 1;
    }
    // Where the ray from the middle through the region leaves the last
    // circle it crosses.
    double leave = 0;
    for (int k = 0; k < sets; ++k) {
        const double ox = mx - c.centersx[k], oy = my - c.centersy[k];
        const double b = ox * ux + oy * uy, q = ox * ox + oy * oy - c.radii[k] * c.radii[k];
        if (b * b - q >= 0) leave = std::max(leave, -b + std::sqrt(b * b - q));
    }
    const double d = leave + 0.06 * reach, px = mx + d * ux, py = my + d * uy;
    if (ux >= 0)
        addtxt(g, px, py, 2, colBlack, numbertext(n), true);
    else
        addtxtright(g, px, py, 2, colBlack, numbertext(n), true);
    // Tied to its region: the leader line runs there.
    g.grobjects.back().x1r = x;
    g.grobjects.back().y1r = y;
    return {px, py};
}

void TvennForm::placecounts(grcontext& g, const venn::Tcircles3& c, int sets, const std::vector<regioncount>& counts,
                            double& xmin, double& xmax, double& ymin, double& ymax) {
    // The circles' middle and their reach (with the box, the box's), in
    // which a thin region's count is led out.
    const double mx = (xmin + xmax) / 2, my = (ymin + ymax) / 2;
    const double reach = std::max(xmax - xmin, ymax - ymin) / 2;
    for (const regioncount& r : counts) {
        if (!r.shown) continue;
        // A count stands where its region is widest: a crescent's middle,
        // not the mean of its arcs nor the middle of its chord, which can
        // lie where the crescent is too thin to hold the number at a small
        // size.
        double x, y, room;
        venn::widest_point(c, sets, r.index, x, y, room);
        if (x == MISSING) {
            x = r.fallback.x();
            y = r.fallback.y();
        }
        if (x == MISSING) continue;
        // A region narrower than a number at the diagram's smaller sizes
        // has its count beside the circles, joined to the region by a
        // leader line, rather than across the outlines.
        if (room != 0 && room < thinregion * reach) {
            // The range holds the count on its side of its place.
            const QPointF at = countoutside(g, c, sets, mx, my, reach, x, y, r.n);
            if (at.x() >= mx)
                xmax = std::max(xmax, at.x() + countwidth * reach);
            else
                xmin = std::min(xmin, at.x() - countwidth * reach);
            ymin = std::min(ymin, at.y() - countheight * reach);
            ymax = std::max(ymax, at.y() + countheight * reach);
        } else {
            count(g, x, y, r.n);
        }
    }
}

void TvennForm::plot2(grcontext& g) {
    const Tmyarray& A = *arr;
    const int R = A.numrows, C = A.numcolumns;
    double nA = 0, nB = 0, nAB = 0, nNone = 0;
    if (C == 2 && R == 2) {
        nAB = cell(A, 1, 1);
        nA = cell(A, 1, 2);
        nB = cell(A, 2, 1);
        nNone = cell(A, 2, 2);
    } else if (C == 1) {
        nA = cell(A, 1, 1);
        nB = cell(A, 2, 1);
        nAB = cell(A, 3, 1);
        if (R == 4) nNone = cell(A, 4, 1);
    } else {
        const auto n = vennpatterns(A, 2);
        nA = n[1];
        nB = n[2];
        nAB = n[3];
        nNone = n[0];
    }
    const bool proportional = proportionalCheck->isChecked();
    const double a = proportional ? nA : 1, b = proportional ? nB : 1, ab = proportional ? nAB : 0.5;
    const double o = proportional ? nNone : 1.2 * (a + b + ab);
    const double r1 = std::sqrt((a + ab) / pi), r2 = std::sqrt((b + ab) / pi);
    double u;
    if (ab == 0)
        u = 1.1 * r1 + r2;
    else if (b == 0 && a > ab)
        u = r1 - r2;
    else if (a == 0 && b > ab)
        u = r2 - r1;
    else
        u = venn::rtbis(0, 2 * (r1 + r2), 0.0001, r1, r2, ab);
    const TarrayCol colour = palettecolours(2, g.discretecolorscheme);
    addbubble(g, 0, 0, r1, colour[1], 0, false, 0, 1, true);
    addbubble(g, u, 0, r2, colour[2], 0, false, 0, 1, true);
    const double O = std::max(r1, r2);
    double x1 = -r1, x2 = u + r2, y1 = -O, y2 = O;
    const bool box = outsideboxCheck->isChecked() && haveoutside;
    double W = 0, Z = 0, cx = 0;
    if (box) {
        const double s = (r1 + u + r2) / (2 * O), q = o + b + a + ab;
        W = std::max(std::sqrt(s * q), r1 + u + r2);
        Z = std::max(std::sqrt(q / s), 2 * O);
        cx = (u - r1 + r2) / 2;
        addrec(g, cx - W / 2, -Z / 2, cx + W / 2, Z / 2, 0, lightgrey, true, false);
        x1 = cx - W / 2;
        x2 = cx + W / 2;
        y1 = -W / 2;
        y2 = W / 2;
    }
    if (numbersCheck->isChecked()) {
        // As with three sets, each count where its region is widest; the
        // middles of the crescents and the lens along the axis serve only
        // a region too small to measure.
        venn::Tcircles3 circles;
        circles.centersx = {0, u, 0};
        circles.radii = {r1, r2, 0};
        placecounts(g, circles, 2,
                    {{0, nA, a > 0, {(u - r1 - r2) / 2, 0}},
                     {2, nAB, ab > 0, {(u - r2 + r1) / 2, 0}},
                     {1, nB, b > 0, {(r1 + u + r2) / 2, 0}}},
                    x1, x2, y1, y2);
        if (box && o > 0) {
            if (r2 > r1)
                addtxt(g, cx - W / 2, Z / 2 - O / 15, 2, colBlack, numbertext(nNone), true);
            else
                addtxtright(g, cx + W / 2.1, Z / 2 - O / 15, 2, colBlack, numbertext(nNone), true);
        }
    }
    world(g, x1, x2, y1, y2);
}

void TvennForm::plot3(grcontext& g) {
    const Tmyarray& A = *arr;
    if (A.numcolumns == 1) {
        double* c[7] = {&c100, &c010, &c110, &c001, &c101, &c011, &c111};
        for (int r = 1; r <= 7; ++r) *c[r - 1] = std::abs(cell(A, r, 1));
        c000 = A.numrows == 8 ? std::abs(cell(A, 8, 1)) : 0;
    } else {
        const auto n = vennpatterns(A, 3);
        // Pattern bits: set 1 = 1, set 2 = 2, set 3 = 4.
        c100 = n[1];
        c010 = n[2];
        c110 = n[3];
        c001 = n[4];
        c101 = n[5];
        c011 = n[6];
        c111 = n[7];
        c000 = n[0];
    }
    const venn::Tcounts7 counts = {c100, c010, c110, c001, c101, c011, c111};
    const venn::Tcircles3 circles =
        venn::solve_venn3_circles(venn::compute_venn3_areas(counts, proportionalCheck->isChecked()));
    const TarrayCol colour = palettecolours(3, g.discretecolorscheme);
    double xmin = MISSING, xmax = -MISSING, ymin = MISSING, ymax = -MISSING;
    for (int k = 0; k < 3; ++k) {
        const double x = circles.centersx[k], y = circles.centersy[k], r = circles.radii[k];
        addbubble(g, x, y, r, colour[k + 1], 0, false, 0, 1, true);
        xmin = std::min(xmin, x - r);
        xmax = std::max(xmax, x + r);
        ymin = std::min(ymin, y - r);
        ymax = std::max(ymax, y + r);
    }
    const auto regions = venn::compute_venn3_regions(circles);
    const bool box = outsideboxCheck->isChecked() && haveoutside;
    if (box) {
        double W = xmax - xmin, H = ymax - ymin;
        const double inside = c100 + c010 + c110 + c001 + c101 + c011 + c111;
        // Without items in the sets the box's proportion to them is
        // undefined: it takes the circles' extent.
        if (inside > 0) {
            const double L = c000 / inside + 1, m = (xmax - xmin) / (ymax - ymin);
            W = std::max(std::sqrt(m * L), W);
            H = std::max(std::sqrt(L / m), H);
        }
        const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
        xmin = cx - W / 2;
        xmax = cx + W / 2;
        ymin = cy - H / 2;
        ymax = cy + H / 2;
        addrec(g, xmin, ymin, xmax, ymax, 0, lightgrey, true, false);
    }
    if (numbersCheck->isChecked()) {
        // The "none" count keeps the box's corner when the range widens.
        const double boxleft = xmin, boxtop = ymax - (ymax - ymin) / 30;
        const bool proportional = proportionalCheck->isChecked();
        std::vector<regioncount> place;
        for (std::size_t i = 0; i < 7; ++i) {
            double lx, ly;
            venn::label_position(lx, ly, regions[i]);
            // As with two sets, an empty region of a proportional diagram
            // has no area of its own, and a number put there would stand
            // on the circles that bound it.
            place.push_back({static_cast<int>(i), counts[i], !(counts[i] == 0 && proportional), {lx, ly}});
        }
        placecounts(g, circles, 3, place, xmin, xmax, ymin, ymax);
        if (box) addtxt(g, boxleft, boxtop, 2, colBlack, numbertext(c000), true);
    }
    world(g, xmin, xmax, ymin, ymax);
}

void TvennForm::plot4(grcontext& g) {
    const auto n = vennpatterns(*arr, 4);
    const TarrayCol colour = palettecolours(4, g.discretecolorscheme);
    const double third = 1.0 / 3;
    const struct {
        double x, y, a, b, angle;
    } ellipses[4] = {{third, third, 0.5, third, 0.8 * pi},
                     {2 * third, third, 0.5, third, 0.2 * pi},
                     {0.47, 0.6, 0.55, third, 0.8 * pi},
                     {0.53, 0.6, 0.55, third, 0.2 * pi}};
    for (int k = 0; k < 4; ++k) {
        const auto& e = ellipses[k];
        addellipse(g, e.x, e.y, e.a, e.b, e.angle, 1, colour[k + 1], dashstyle::Solid, 0, true, false);
    }
    const bool box = outsideboxCheck->isChecked() && haveoutside;
    if (box) addrec(g, -0.15, -0.15, 1.15, 1.15, 0, lightgrey, true, false);
    if (numbersCheck->isChecked()) {
        // Pattern bits: set 1 = 1, set 2 = 2, set 3 = 4, set 4 = 8.
        const struct {
            int pattern;
            double x, y;
        } at[15] = {{1, -0.04, 0.5}, {2, 1.04, 0.5},  {4, 0.15, 0.9},   {8, 0.85, 0.9},   {3, 0.5, 0.05},
                    {5, 0.08, 0.65}, {9, 0.16, 0.32}, {6, 0.84, 0.32},  {10, 0.92, 0.65}, {12, 0.5, 0.8},
                    {7, 0.7, 0.25},  {11, 0.3, 0.25}, {13, 0.26, 0.54}, {14, 0.74, 0.54}, {15, 0.5, 0.4}};
        for (const auto& p : at) count(g, p.x, p.y, n[static_cast<std::size_t>(p.pattern)]);
        if (box) addtxt(g, -0.15, 1.15 - 1.3 / 30, 2, colBlack, numbertext(n[0]), true);
    }
    world(g, -0.15, 1.15, -0.15, 1.15);
}

}  // namespace stelk
