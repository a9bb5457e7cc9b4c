/*
 * Plots directions in space, given as pairs of angles, on a circular stereonet with their mean
 * direction, a test of uniformity and an optional density grid with contours. execute takes the
 * selected pairs, and columnsplot turns the state of the controls into plain options and passes
 * both to makenet. makenet calls the compute functions and collects every mark in a scratch
 * context; columnsplot then moves the result into the visible plot and fills the labels. The net,
 * the density grid and the data share unit vectors in the order east, north, up, whereas sphstat
 * works on angles and has north as its first axis. Changing a combo or check box repeats the whole
 * calculation from the stored pairs.
 */
#include "analyses/spatial/sphericalUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/graphFrame.h"
#include "graph/grbuilders.h"
#include "graph/grellipse.h"
#include "graph/grhandover.h"
#include "graph/grlines.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/bisection.h"
#include "numlib/circular.h"
#include "numlib/cpustate.h"
#include "numlib/specfunc.h"
#include "numlib/svd.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;

// The net's radius in plot units.
constexpr double optradius = 90.0;
// Kamb's sigma, the grid size and the contour levels (in standard deviations).
constexpr double optsigma = 3.0;
// The grid spans the square around the net, so its 70 points per side lie 2/69 of the net's radius
// apart, about 2.6 plot units.
constexpr int nGrid = 70;
constexpr double optminimum = 2.0, optci = 2.0;

}  // namespace

// ---- Compute half ---------------------------------------------------------------

void sphtrendplunge(double d1, double d2, SphFormat format, double& T, double& P) {
    // Whole turns first: 1e308 + 90 would be 1e308.
    d1 = reducedturns(d1);
    d2 = reducedturns(d2);
    // T and P come out as trend and plunge of a line, P positive downwards. For the two plane
    // formats that line is the plane's normal, taken pointing upwards: dip azimuth 120 with dip 30
    // gives T = 120, P = -60. Strike 30 with dip 30 gives the same, since under the right-hand
    // rule the dip direction is the strike plus 90.
    switch (format) {
        case SphFormat::TrendPlunge:
            T = d1;
            P = d2;
            break;
        case SphFormat::DipAzimDip:
            T = d1;
            P = d2 - 90.0;
            break;
        case SphFormat::StrikeDip:
            T = d1 + 90.0;
            P = d2 - 90.0;
            break;
    }
}

// The result has length 1. A positive plunge points down, hence the minus sign: T = 90, P = 30
// gives east 0.866, north 0, up -0.5.
void sphvector(double T, double P, double& east, double& north, double& up) {
    const double t = degtorad(T), p = degtorad(P);
    east = std::cos(p) * std::sin(t);
    north = std::cos(p) * std::cos(t);
    up = -std::sin(p);
}

// Column 1 of a is the angle from the vertical axis and column 2 the azimuth, both in radians, in
// rows 1..k; column 3, the weight, is read only when cond is set. p receives the sum of weights
// (1), the mean direction's angles (2, 3), the resultant's length (4) and that length per weight
// (5), the mean vector (6-8), its direction cosines (9-11) and the concentration (12). ifault 1
// means no resultant, 2 no weight, and 4 nearly identical directions, where the mean is valid but
// p[12] stays 0.
void sphstat(const TarrayDD& a, int k, bool cond, TarrayD& p, TarrayD& t, int& ifault) {
    p.setlength(13, 0.0);
    t.setlength(7, 0.0);
    ifault = 0;
    double sw = 0, sx = 0, sy = 0, sz = 0;
    double prod[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 1; i <= k; ++i) {
        const double w = cond ? a[i][3] : 1.0;
        const double th = a[i][1], ph = a[i][2];
        const double x = std::sin(th) * std::cos(ph), y = std::sin(th) * std::sin(ph), z = std::cos(th);
        sw += w;
        sx += w * x;
        sy += w * y;
        sz += w * z;
        prod[1] += w * x * x;
        prod[2] += w * x * y;
        prod[3] += w * x * z;
        prod[4] += w * y * y;
        prod[5] += w * y * z;
        prod[6] += w * z * z;
    }
    p[1] = sw;
    // Everything below divides by the sum of weights. Returning here leaves t at zero and only
    // p[1] set.
    if (std::fabs(sw) < 1e-9) {
        ifault = 2;
        return;
    }
    const double R = std::sqrt(sx * sx + sy * sy + sz * sz);
    p[4] = R;
    // Opposed directions cancel, so no mean direction exists, but the products in t do not depend
    // on the sign of a vector and are still delivered at the end.
    if (R < 1e-8) {
        ifault = 1;
        for (int j = 4; j <= 8; ++j) p[j] = 0.0;
        p[12] = 0.0;
    } else {
        const double rbar = R / sw;
        p[5] = rbar;
        p[6] = sx / sw;
        p[7] = sy / sw;
        p[8] = sz / sw;
        p[9] = sx / R;
        p[10] = sy / R;
        p[11] = sz / R;
        // The concentration kappa solves coth(kappa) - 1/kappa = rbar. Near 0 the left side is
        // about kappa/3, giving 3 rbar; near 1 coth is practically 1, giving 1/(1 - rbar), so 0.95
        // yields 20. Between them the root is bisected, and the bracket must enclose it at both
        // limits: the left side is about 0.0023 at 0.007 and 0.9259 at 13.5, just outside 0.0025
        // and 0.925. Changing a limit means checking the bracket too.
        if (rbar > 0.99999999)
            ifault = 4;
        else if (rbar < 0.0025)
            p[12] = 3.0 * rbar;
        else if (rbar <= 0.925)
            p[12] = rtbis([rbar](double kappa) { return rbar + 1.0 / kappa - 1.0 / std::tanh(kappa); }, 0.007,
                               13.5, 1e-8);
        else
            p[12] = 1.0 / (1.0 - rbar);
        // Close to either end of the vertical axis the azimuth is undefined, so the branches below
        // set it to 0.
        if (p[11] >= -0.99999999 && p[11] <= 0.99999999) {
            p[2] = std::acos(p[11]);
            // The azimuth from both direction cosines: arccos(p9 / sin p2)
            // fails when rounding lifts the ratio beyond 1.
            p[3] = std::atan2(p[10], p[9]);
            // atan2 gives -pi to pi, while the azimuth is wanted from 0 to one full turn.
            if (p[3] < 0.0) p[3] += 2.0 * pi;
        } else if (p[11] < -0.99999999) {
            p[2] = pi;
            p[3] = 0.0;
        } else {
            p[2] = 0.0;
            p[3] = 0.0;
        }
    }
    // Order xx, xy, xz, yy, yz, zz. Since the vectors have unit length, xx + yy + zz is 1 after
    // this division, and binghamtest relies on that.
    for (int j = 1; j <= 6; ++j) t[j] = prod[j] / sw;
}

// ifault 4 still has a mean and is printed. p[2] is plunge + 90 in radians, so 120 degrees reads
// as plunge 30. For the plane formats sphtrendplunge took 90 off the dip, and it is added back
// here: 30 degrees in p[2] is P = -60 and prints as dip 30.
QString sphmeantext(const TarrayD& p, int ifault, SphFormat format, char mark) {
    if (ifault == 1 || ifault == 2) return "undefined";
    double trend = p[3] / deg, plunge = p[2] / deg - 90.0;
    if (format != SphFormat::TrendPlunge) plunge += 90.0;
    if (format == SphFormat::StrikeDip) trend -= 90.0;
    // One decimal, rounded from the value itself: a value rounded to three
    // significant digits first would show a decimal it does not have (116.36
    // as 116.0).
    auto fixed = [mark](double x) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f", x);
        QString s = QString::fromLatin1(buf);
        // A small negative value such as -0.04 prints as "-0.0"; the sign is dropped. This
        // comparison needs the point, so the decimal mark is replaced only afterwards.
        if (s == "-0.0") s = "0.0";
        return s.replace('.', QChar(mark));
    };
    return fixed(trend) + "; " + fixed(plunge);
}

// The matrix is symmetric without negative eigenvalues, so its singular values are the
// eigenvalues, in whatever order. They sum to 1: a uniform sample has 1/3 each and S = 0, while n
// parallel lines have 1, 0, 0 and S = 5n. n must be at least 1 because the correction divides by
// it.
BinghamResult binghamtest(const TarrayD& t, int n) {
    BinghamResult b;
    TarrayDD a(4, 4), v(4, 4);
    TarrayD w(4);
    a[1][1] = t[1];
    a[1][2] = a[2][1] = t[2];
    a[1][3] = a[3][1] = t[3];
    a[2][2] = t[4];
    a[2][3] = a[3][2] = t[5];
    a[3][3] = t[6];
    svd(a, 3, 3, w, v, b.err, {}, false);
    b.S = 7.5 * n * (w[1] * w[1] + w[2] * w[2] + w[3] * w[3] - 1.0 / 3.0);
    b.Sstar = b.S * (1.0 - (1.0 / n) * (0.7380952380952381 - 0.13945578231292516 * b.S +
                                        0.003779289493575208 * b.S * b.S));
    b.sstarshown = !(b.S > 30.0);
    // gammq(2.5, S/2) is the upper tail of chi-square with 5 degrees of freedom, so S = 11.07
    // gives about 0.05. Beyond 50 data, or for S above 30, the uncorrected S is used; sstarshown
    // turns off the display of the corrected value in the latter case only.
    b.p = (n > 50 || b.S > 30.0) ? gammq(2.5, b.S / 2.0) : gammq(2.5, b.Sstar / 2.0);
    return b;
}

// Input is east, north, up. A vector pointing up is replaced by its opposite, so lines and upward
// normals land in the lower hemisphere, inside the unit circle. For plunge 30 (horizontal part
// 0.866, ud 0.5) equal angle, proj 2, gives a radius of 0.577 and equal area 0.707. Horizontal
// lines fall on the rim in both.
bool SphereProject2(double dcx, double dcy, double dcz, double& x, double& y, int proj) {
    double ue = dcx, un = dcy, ud = -dcz;
    if (ud < 0.0) {
        ue = -ue;
        un = -un;
        ud = -ud;
    }
    if (ud < 0.0) return false;
    const double s = proj == 2 ? 1.0 / (1.0 + ud) : 1.0 / std::sqrt(1.0 + ud);
    x = s * ue;
    y = s * un;
    return true;
}

// Inverse of SphereProject2 for points within the circle: equal-area radius 0.707 gives a = 0.5, b
// = 1.225, horizontal part 0.866 and up -0.5. Outside the circle w is negative, so the vector
// points up but still has unit length, which lets GridKamb evaluate the whole square.
void SphereBProject(double x, double y, double& dc0, double& dc1, double& dc2, int proj) {
    const double a = x * x + y * y;
    double w, b;
    if (proj == 2) {
        w = (1.0 - a) / (1.0 + a);
        b = w + 1.0;
    } else {
        // At the corners of the square a is 2, and rounding could make the difference slightly
        // negative; fabs keeps the root defined.
        b = std::sqrt(std::fabs(2.0 - a));
        w = 1.0 - a;
    }
    dc0 = b * x;
    dc1 = b * y;
    dc2 = -w;
}

// T and P are the plane's normal, as sphtrendplunge returns them. The arc is built with the strike
// along Y and the dip point on X, then turned by psi. For T = 120, P = -60 in equal angle, delta
// is 150 and xd -0.577; with psi = 210 that point lands at (0.5, -0.289) times the radius, which
// is azimuth 120. The 61 points occupy elements 1 to 61.
void greatcircle(double T, double P, int proj, double radius, TarrayD& x, TarrayD& y) {
    const double delta = 90.0 - P;
    // The strike's turn, T + 90 brought within one turn (T - 270 from 270 on).
    const double psi = degtorad(T + 90.0);
    double xd = 0, yd = 0;
    SphereProject2(std::cos(delta * deg), 0.0, -std::sin(delta * deg), xd, yd, proj);
    // The circle through both ends of the strike line and the dip point:
    // centre on the east axis at xd - c, radius |c|. Its x written as
    // xd - (v^2/c) / (1 + sqrt(1 - (v/c)^2)), which is c sqrt(1 - (v/c)^2) -
    // (c - xd) without the cancellation, and tends to the straight strike
    // line as the plane turns vertical (xd -> 0, c -> infinity).
    const double c = (xd * xd + 1.0) / (2.0 * xd);
    x.setlength(62);
    y.setlength(62);
    for (int k = 0; k <= 60; ++k) {
        const double v = (k - 30) / 30.0;
        const double q = v / c;
        const double X = radius * (xd - v * q / (1.0 + std::sqrt(1.0 - q * q)));
        const double Y = radius * v;
        x[k + 1] = X * std::cos(psi) + Y * std::sin(psi);
        y[k + 1] = -X * std::sin(psi) + Y * std::cos(psi);
    }
}

// data holds unit vectors in rows 0..n-1; grid[i][j] has i along x and j along y. p is the share
// of the hemisphere covered by the counting cap, chosen so that a uniform sample's expected count
// is sigma standard deviations: n = 100 and sigma 3 give p = 0.0826, 8.26 expected and sd 2.75. nG
// must be at least 2 for the step.
void GridKamb(const TarrayDD& data, int n, int nG, double sigma, int smooth, int proj, TarrayDD& grid,
              double& zMin, double& zMax, const std::function<void(int)>& progress) {
    cleanvectorstate();
    grid = TarrayDD(static_cast<std::size_t>(nG), static_cast<std::size_t>(nG));
    const double p = sigma * sigma / (n + sigma * sigma);
    double sd = std::sqrt(n * p * (1.0 - p));
    const double c = 1.0 - p;
    double W = 0;
    // The weights fall off with distance from the cap's centre, and W scales their mean over the
    // cap to 1 (2/p linear, 3/p^2 squared), so the sum still compares with a count. The
    // exponential weight has no cap edge and needs its own sd, again making the expected sum sigma
    // times sd.
    switch (smooth) {
        case 2:
            W = 3.0 / (p * p);
            break;
        case 3:
            W = 2.0 * (n / (sigma * sigma) + 1.0);
            sd = std::sqrt(n * (W / 2.0 - 1.0) / (W * W));
            break;
        default:
            W = 2.0 / p;
    }
    // The data as three plain vectors for the inner loop.
    std::vector<double> vx(static_cast<std::size_t>(n)), vy(vx.size()), vz(vx.size());
    for (int k = 0; k < n; ++k) {
        vx[static_cast<std::size_t>(k)] = data[k][0];
        vy[static_cast<std::size_t>(k)] = data[k][1];
        vz[static_cast<std::size_t>(k)] = data[k][2];
    }
    // exp(W (d - 1)) is exactly 0 below this d: such data add nothing.
    const double expfloor = 1.0 - 746.0 / W;
    const double step = 2.0 / (nG - 1);
    zMin = 1e30;
    zMax = 1e-30;
    for (int i = 0; i < nG; ++i) {
        if (progress) progress(-1);
        for (int j = 0; j < nG; ++j) {
            double ux, uy, uz;
            SphereBProject(-1.0 + i * step, -1.0 + j * step, ux, uy, uz, proj);
            double sum = 0.0;
            for (std::size_t k = 0; k < vx.size(); ++k) {
                // The absolute value treats a direction and its opposite as the same line. It also
                // gives grid points outside the circle the density of the opposite point, so the
                // surface continues across the rim.
                const double d = std::fabs(ux * vx[k] + uy * vy[k] + uz * vz[k]);
                if (smooth == 3) {
                    if (d > expfloor) sum += std::exp(W * (d - 1.0));
                } else if (d >= c) {
                    sum += smooth == 2 ? W * (d - c) * (d - c) : W * (d - c);
                }
            }
            const double z = (sum - 0.5) / sd;
            grid[i][j] = z;
            zMin = std::min(zMin, z);
            zMax = std::max(zMax, z);
        }
    }
}

// Finds where level z crosses the edge from point 1 to point 2; values 1 and 4 at level 2 give a
// third of the way. A level equal to the start value counts, one equal to the end value does not,
// so a corner shared by two successive edges is reported once. Equal ends off the level fail the
// sign test, which keeps the division below from meeting zero.
bool Interpolate(double x1, double y1, double z1, double x2, double y2, double z2, double& x, double& y, double z) {
    if (z == z1) {
        x = x1;
        y = y1;
        return true;
    }
    if (z == z2) return false;
    if ((z1 - z) * (z2 - z) > 0.0) return false;
    const double f = (z - z1) / (z2 - z1);
    x = x1 + f * (x2 - x1);
    y = y1 + f * (y2 - y1);
    return true;
}

// Gives the positions along the line, 0 at point 1 and 1 at point 2, where it enters and leaves
// the circle about the origin. A tangent, and a segment no longer than 0.001, count as no
// intersection.
bool LineCircleInt(double x1, double y1, double x2, double y2, double r, double& t1, double& t2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double B = dx * x1 + dy * y1, A = dx * dx + dy * dy;
    const double D = B * B - A * (x1 * x1 + y1 * y1 - r * r);
    if (!(D > 0.0) || !(std::fabs(A) > 1e-6)) return false;
    t1 = (-B - std::sqrt(D)) / A;
    t2 = (-B + std::sqrt(D)) / A;
    if (t1 > t2) std::swap(t1, t2);
    return true;
}

// Shortens the segment in place to its part inside the circle; on false the ends are unchanged.
// From (0, 0) to (180, 0) with r = 90 the positions are -0.5 and 0.5, so only the second end
// moves, to 90.
bool ClipLineCircle(double& x1, double& y1, double& x2, double& y2, double r) {
    if ((x1 < -r && x2 < -r) || (x1 > r && x2 > r) || (y1 < -r && y2 < -r) || (y1 > r && y2 > r)) return false;
    double t1, t2;
    if (!LineCircleInt(x1, y1, x2, y2, r, t1, t2)) return false;
    if (t2 < 0.0 || t1 > 1.0) return false;
    // The original start is kept because the second end is computed after x1 and y1 may have
    // moved.
    const double dx = x2 - x1, dy = y2 - y1, sx = x1, sy = y1;
    if (t1 > 0.0) {
        x1 = sx + t1 * dx;
        y1 = sy + t1 * dy;
    }
    if (t2 < 1.0) {
        x2 = sx + t2 * dx;
        y2 = sy + t2 * dy;
    }
    return true;
}

std::vector<SphSegment> ContourGrid(const TarrayDD& grid, int nG, double x1, double y1, double x2, double y2,
                                    double level, double radius) {
    std::vector<SphSegment> out;
    const double sx = (x2 - x1) / (nG - 1), sy = (y2 - y1) / (nG - 1);
    // The ends are taken by value, since clipping changes them while px and py may serve a second
    // segment of the cell.
    auto keep = [&](double ax, double ay, double bx, double by) {
        if (ClipLineCircle(ax, ay, bx, by, radius)) out.push_back({ax, ay, bx, by});
    };
    for (int i = 0; i < nG - 1; ++i)
        for (int j = 0; j < nG - 1; ++j) {
            const double xa = x1 + i * sx, xb = x1 + (i + 1) * sx, ya = y1 + j * sy, yb = y1 + (j + 1) * sy;
            const double z00 = grid[i][j], z10 = grid[i + 1][j], z11 = grid[i + 1][j + 1], z01 = grid[i][j + 1];
            double px[5], py[5];
            // The edges run round the cell in one direction, so each corner is the start of
            // exactly one edge, as Interpolate requires. A point in px, py is set only if its bit
            // is set.
            int code = 0;
            if (Interpolate(xa, ya, z00, xb, ya, z10, px[1], py[1], level)) code |= 1;  // bottom
            if (Interpolate(xb, ya, z10, xb, yb, z11, px[2], py[2], level)) code |= 2;  // right
            if (Interpolate(xb, yb, z11, xa, yb, z01, px[3], py[3], level)) code |= 4;  // top
            if (Interpolate(xa, yb, z01, xa, ya, z00, px[4], py[4], level)) code |= 8;  // left
            auto seg = [&](int a, int b) { keep(px[a], py[a], px[b], py[b]); };
            auto len = [&](int a, int b) { return std::hypot(px[a] - px[b], py[a] - py[b]); };
            switch (code) {
                case 3: seg(1, 2); break;
                case 5: seg(1, 3); break;
                case 6: seg(2, 3); break;
                case 9: seg(1, 4); break;
                case 10: seg(2, 4); break;
                case 12: seg(3, 4); break;
                // All four edges are crossed and two pairings are possible; the one with the
                // shorter total length is drawn.
                case 15:
                    if (len(2, 3) + len(4, 1) <= len(1, 2) + len(3, 4)) {
                        seg(2, 3);
                        seg(1, 4);
                    } else {
                        seg(1, 2);
                        seg(3, 4);
                    }
                    break;
                default: break;
            }
        }
    return out;
}

// ---- Window half -------------------------------------------------------------------

TsphericalForm::TsphericalForm(QWidget* owner)
    : TpairsForm(owner, "Spherical data / stereoplot", "spherical.html", QSize(587, 464)) {
    setObjectName("sphericalForm");
    auto* page = new QWidget;
    contentLayout()->addWidget(page, 1);
    auto* row = new QHBoxLayout(page);
    PaintBox1 = new grpaintbox(QSize(412, 412));
    PaintBox1->setObjectName("PaintBox1");
    row->addWidget(PaintBox1, 1);
    keepsquare(PaintBox1);
    auto* panel = new QVBoxLayout;
    row->addLayout(panel);
    // The order of the entries in the three combos carries meaning: columnsplot casts the format
    // index to SphFormat and passes the other two as index + 1, so equal angle is proj 2 and
    // exponential is smooth 3.
    formatCombo =
        addpanelcombo(panel, "Data format", "formatCombo", {"Trend, plunge", "Dip azim, dip", "Strike, dip (rhr)"});
    labelsCheck = addpanelcheck(panel, "Labels", "labelsCheck");
    contourCheck = addpanelcheck(panel, "Contours", "contourCheck");
    mapCheck = addpanelcheck(panel, "Density map", "mapCheck");
    meanCheck = addpanelcheck(panel, "Mean", "meanCheck");
    planeCheck = addpanelcheck(panel, "Planes", "planeCheck");
    meanLabel = addpaneloutput(panel, "Mean:", "meanLabel", QString());
    projectCombo = addpanelcombo(panel, "Projection", "projectCombo", {"Equal area (Schmidt)", "Equal angle (Wulff)"});
    smoothCombo =
        addpanelcombo(panel, "Smoothing", "smoothCombo", {"Inverse area", "Inv. area squared", "Exponential"});
    panel->addWidget(new QLabel("Bingham test:"));
    sLabel = addpaneloutput(panel, "S:", "sLabel", QString());
    ssLabel = addpaneloutput(panel, "S*:", "ssLabel", QString());
    pLabel = addpaneloutput(panel, "p(unif.):", "pLabel", QString());
    panel->addStretch();
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    panel->addWidget(graphsetButton);
    connect(graphsetButton, &QPushButton::clicked, PaintBox1, &grpaintbox::showsettings);
    setsingleoutput(PaintBox1);

    for (QComboBox* c : {formatCombo, projectCombo, smoothCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    for (QCheckBox* c : {labelsCheck, contourCheck, mapCheck, meanCheck, planeCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

void TsphericalForm::execute() {
    if (!takepairs(vec1, vec2, rows, finitepairs)) return;
    // A new selection makes a new plot with default settings.
    freshplot_ = true;
    nData = static_cast<int>(vec1.count());
    // A plot stopped while it was made shows nothing new.
    if (columnsplot() || nData < 1) show();
}

namespace {

// What the stereoplot shows of its data, made from plain values so that it
// can be made on the pool: the net and every mark in a scratch context, and
// the numbers beside it.
struct Tnet {
    grobjectlist objects;
    TarrayDD data, grid;  // unit vectors; the density grid when asked for
    TarrayD p;            // sphstat's mean
    int ifault = 0;
    BinghamResult bingham;
    double zMin = 0, zMax = 0;
    bool density = false;  // zMin, zMax hold the grid's range
};

struct Tnetoptions {
    SphFormat format = SphFormat::TrendPlunge;
    int proj = 1, smooth = 1;
    bool labels = false, contours = false, map = false, mean = false, planes = false;
    int colorscheme = 0;  // of the graph shown
};

// progress(-1), when set, comes between stretches of the work.
Tnet makenet(const TarrayD& vec1, const TarrayD& vec2, const TarrayI& rows, int nData, const Tcolumns& columns,
             const Tnetoptions& o, const std::function<void(int)>& progress = {}) {
    // Reports at every 10000th datum, to keep the cost of the callback out of the loops.
    const auto look = [&progress](int i) {
        if (progress && i % 10000 == 0) progress(-1);
    };
    Tnet net;
    grcontext g;
    // Data as unit vectors and as the input of the statistics.
    net.data = TarrayDD(static_cast<std::size_t>(nData), 3);
    TarrayDD a(static_cast<std::size_t>(nData) + 1, 3);
    TarrayD T(static_cast<std::size_t>(nData) + 1), P(static_cast<std::size_t>(nData) + 1);
    for (int i = 1; i <= nData; ++i) {
        look(i);
        sphtrendplunge(vec1[i], vec2[i], o.format, T[i], P[i]);
        sphvector(T[i], P[i], net.data[i - 1][0], net.data[i - 1][1], net.data[i - 1][2]);
        // sphstat measures from the upward axis, so a plunge of 30 becomes 120 degrees. With the
        // trend as azimuth, its x is north and its y east.
        a[i][1] = degtorad(P[i] + 90.0);
        a[i][2] = degtorad(T[i]);
    }
    TarrayD t;
    sphstat(a, nData, false, net.p, t, net.ifault);

    // The net.
    addellipse(g, 0, 0, optradius, optradius, 0, 1, colBlack, dashstyle::Solid, 0, true, true);
    addline(g, optradius, 0, optradius + 3, 0, 1, colBlack, dashstyle::Solid, -1);
    addline(g, -optradius, 0, -optradius - 3, 0, 1, colBlack, dashstyle::Solid, -1);
    addline(g, 0, optradius, 0, optradius + 3, 1, colBlack, dashstyle::Solid, -1);
    addline(g, 0, -optradius, 0, -optradius - 3, 1, colBlack, dashstyle::Solid, -1);

    const QStringList names = qlist(columns.rownames), symbols = qlist(columns.rowsymbols);
    // Rows count from 1 and the lists from 0; a row without an entry gets an empty text.
    auto entry = [](const QStringList& list, int row) { return row >= 1 && row <= list.size() ? list[row - 1] : QString(); };
    for (int i = 1; i <= nData; ++i) {
        look(i);
        const int row = rows[i];
        const TColor colour = row > 0 ? columns.rowcolors[row] : colBlack;
        if (o.planes) {
            TarrayD cx, cy;
            greatcircle(T[i], P[i], o.proj, optradius, cx, cy);
            addpolyline(g, cx, cy, 1, colour, dashstyle::Solid, false, -1);
        } else {
            double x = 0, y = 0;
            SphereProject2(net.data[i - 1][0], net.data[i - 1][1], net.data[i - 1][2], x, y, o.proj);
            addsymbol(g, x * optradius, y * optradius, 2, entry(symbols, row), entry(names, row), colour);
            addtxt(g, x * optradius, y * optradius, 2, 0xFF0000FFu, entry(names, row), o.labels);
        }
    }

    if (o.mean && (net.ifault == 0 || net.ifault == 4)) {
        const double plunge = net.p[2] - pi / 2.0, trend = net.p[3];
        double x = 0, y = 0;
        SphereProject2(std::cos(plunge) * std::sin(trend), std::cos(plunge) * std::cos(trend), -std::sin(plunge), x, y,
                       o.proj);
        x *= optradius;
        y *= optradius;
        const TColor colour = o.map && o.colorscheme == 1 ? 0xFFFF0000u : colBlack;
        addline(g, x, y - 5, x, y + 5, 2, colour, dashstyle::Solid, -1);
        addline(g, x - 5, y, x + 5, y, 2, colour, dashstyle::Solid, -1);
    }
    net.bingham = binghamtest(t, nData);

    if (o.contours || o.map) {
        net.density = true;
        GridKamb(net.data, nData, nGrid, optsigma, o.smooth, o.proj, net.grid, net.zMin, net.zMax, progress);
        if (o.map) {
            TarrayDD m(nGrid + 1, nGrid + 1);
            // The grid counts from 0 with y upwards, the matrix from 1 with the highest y in row
            // 1: j = 69 goes to row 1 and j = 0 to row 70.
            for (int i = 0; i < nGrid; ++i)
                for (int j = 0; j < nGrid; ++j) m[nGrid - j][i + 1] = net.grid[i][j];
            addmatrix(g, m, -optradius, -optradius, optradius, optradius, 0, 0, true);
        }
        if (o.contours) {
            const TColor colour = o.map && o.colorscheme == 1 ? 0xFF0000FFu : colBlack;
            // With a maximum of 7.3 the levels are 2, 4 and 6. The small margin admits a level
            // equal to the maximum despite rounding.
            for (double level = optminimum; level < net.zMax + 1e-6; level += optci)
                for (const SphSegment& seg :
                     ContourGrid(net.grid, nGrid, -optradius, -optradius, optradius, optradius, level, optradius))
                    addline(g, seg.x1, seg.y1, seg.x2, seg.y2, 1, colour, dashstyle::Solid, -1);
        }
    }
    net.objects = std::move(g.grobjects);
    return net;
}

// From this many data the stereoplot is made on the pool.
constexpr int poolednetdata = 20000;

}  // namespace

bool TsphericalForm::columnsplot() {
    if (nData < 1 || !columns || processing) return false;
    Tnetoptions o;
    o.format = static_cast<SphFormat>(formatCombo->currentIndex());
    o.proj = projectCombo->currentIndex() + 1;
    o.smooth = smoothCombo->currentIndex() + 1;
    o.labels = labelsCheck->isChecked();
    o.contours = contourCheck->isChecked();
    o.map = mapCheck->isChecked();
    o.mean = meanCheck->isChecked();
    o.planes = planeCheck->isChecked();
    // A new selection gets default settings, so the scheme of the plot about to be released must
    // not decide the colours.
    o.colorscheme = PaintBox1->grc() && !freshplot_ ? PaintBox1->grc()->colorscheme : grcontext().colorscheme;
    Tnet net;
    // Either way net is complete before the visible plot is touched, which is what allows a
    // stopped run to leave it alone. freshplot_ also stays set then, so the next successful run
    // still starts a new plot.
    if (nData < poolednetdata) {
        net = makenet(vec1, vec2, rows, nData, *columns, o);
    } else if (!runbusy([&](const BusyProgress& progress) {
                   runpooled([&](const BusyProgress& tick) { net = makenet(vec1, vec2, rows, nData, *columns, o, tick); },
                             progress);
               })) {
        // Stopped: the plot shown stays.
        return false;
    }
    data = std::move(net.data);
    if (net.density) grid = std::move(net.grid);
    // The plot of the earlier selection stays until this one is made.
    if (std::exchange(freshplot_, false)) PaintBox1->releasegraph();

    bool fresh = false;
    grcontext& g = beginnetplot(PaintBox1, [this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.title = "Stereoplot";
        g.framecol = colWhite;
    }
    setscale(g);
    takeobjects(g, net.objects);

    const int dsep = mainForm ? mainForm->decimalsep : 0;
    meanLabel->setText(sphmeantext(net.p, net.ifault, o.format, dsep == 1 ? '.' : dsep == 2 ? ',' : localeDecimalSeparator()));
    const BinghamResult& b = net.bingham;
    sLabel->setText(myfloat(b.S, 4, 2, dsep));
    ssLabel->setText(b.sstarshown ? myfloat(b.Sstar, 4, 2, dsep) : QString("N/A"));
    pLabel->setText(myfloat(b.p, 4, 2, dsep));
    if (net.density) {
        g.colorscalemin = net.zMin;
        g.colorscalemax = net.zMax;
    }

    // Fixed limits of 112.5 on each side leave room for the tick marks, which end at 93, and keep
    // the net the same size for all data.
    g.xscalestart = g.yscalestart = -1.25 * optradius;
    g.xscaleend = g.yscaleend = 1.25 * optradius;
    setscale(g);
    PaintBox1->endplot();
    return true;
}

}  // namespace stelk
