// The four graphs of the unitary associations window: taxa, cliques and
// UAs as points on the unit circle with their relations between them, and
// the cumulated first against last appearances of the UAs.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "analyses/stratigraphy/unitaryUnit.h"
#include "forms/graphplace.h"
#include "graph/grarcs.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

constexpr TColor black = 0xFF000000u, blue = 0xFF0000FFu, red = 0xFFFF0000u, green = 0xFF008000u,
                 purple = 0xFF800080u;
constexpr double pi = std::numbers::pi;

std::size_t z(int i) { return static_cast<std::size_t>(i); }

double angleof(int k, int n) { return 2 * pi * (k - 1) / n; }

// A circular graph: item k of n on the unit circle, counterclockwise from
// (1, 0). Its routine draws it again when its box changes size, so that the
// circle leaves its names room at every size.
class ring {
public:
    ring(grpaintbox* box, int n, bool filled, Tprocedure replot) : box_(box), n_(n), head_(filled ? 1 : 0) {
        bool fresh = false;
        g_ = &box->beginplot(std::move(replot), &fresh);
        if (fresh) {
            g_->axes = false;
            g_->frame = false;
        }
        // The circle stays round, and the arcs between its nodes meet them,
        // whatever the shape of the box.
        g_->keepaspect = true;
        setscale(*g_);
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        for (int k = 1; k <= n; ++k) {
            x0 = k == 1 ? x(k) : std::min(x0, x(k));
            x1 = k == 1 ? x(k) : std::max(x1, x(k));
            y0 = k == 1 ? y(k) : std::min(y0, y(k));
            y1 = k == 1 ? y(k) : std::max(y1, y(k));
        }
        nodes_ = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    double x(int k) const { return std::cos(angleof(k, n_)); }
    double y(int k) const { return std::sin(angleof(k, n_)); }
    // The label points away from the circle, tilted up near the top and
    // down near the bottom.
    void label(int k, const QString& text) {
        const double s = y(k), c = x(k);
        const double dx = 0.1 * std::cos(pi * s / 2), dy = 0.1 * std::sin(pi * s / 2);
        longest_ = std::max(longest_, QFontMetricsF(grfont(*g_)).horizontalAdvance(text));
        if (c >= 0)
            addtxt(*g_, c + dx, s + dy, 1, black, text, true);
        else
            addtxtright(*g_, c - dx, s + dy, 1, black, text, true);
    }
    void arrow(int i, int j, TColor colour) { addarrow(*g_, x(i), y(i), x(j), y(j), 0, colour, 8, -1, head_, true); }
    void line(int i, int j, TColor colour) { addline(*g_, x(i), y(i), x(j), y(j), 0, colour, dashstyle::Solid, -1); }
    // The arc through items i and j that meets the circle at right angles;
    // a straight line for opposite items.
    void geodesic(int i, int j, TColor colour) {
        if (2 * std::abs(i - j) == n_) {
            line(i, j, colour);
            return;
        }
        const double ti = angleof(i, n_), tj = angleof(j, n_);
        const double D = std::cos(ti) * std::sin(tj) - std::sin(ti) * std::cos(tj);
        const double cx = -(std::sin(ti) - std::sin(tj)) / D, cy = (std::cos(ti) - std::cos(tj)) / D;
        const double r = std::sqrt(cx * cx + cy * cy - 1);
        auto turn = [](double a) { return a < 0 ? a + 2 * pi : a; };
        const double ai = turn(std::atan2(std::sin(ti) - cy, std::cos(ti) - cx));
        const double aj = turn(std::atan2(std::sin(tj) - cy, std::cos(tj) - cx));
        const double lo = std::min(ai, aj), hi = std::max(ai, aj);
        // The arc object measures its centre's y downwards.
        if (hi - lo > pi)
            addarc(*g_, cx, -cy, hi - 2 * pi, lo, r, -1, 0, colour, dashstyle::Solid);
        else
            addarc(*g_, cx, -cy, lo, hi, r, -1, 0, colour, dashstyle::Solid);
    }
    // The circle as large as leaves its names room; where they find none
    // even so, the box keeps the size they need and its place scrolls.
    void finish() {
        setringrange(*g_, longest_, nodes_);
        box_->endplot();
        keeproomforlabels(box_, true);
    }

private:
    grpaintbox* box_;
    grcontext* g_ = nullptr;
    int n_;
    int head_;
    double longest_ = 0;
    QRectF nodes_;  // the box the nodes take on the unit circle
};

// Whether the pair passes the "Show" box: all pairs, or those of one item.
bool shown(int filter, int i, int j) { return filter == 0 || i == filter || j == filter; }

}  // namespace

void TunitaryForm::graphbioplot() {
    if (!res || !res->computed) return;
    const Tunitary& r = *res;
    const int N = r.numspecies, filter = biostratCombo->currentIndex();
    const TarrayII& D = r.BGD;
    ring g(PaintBox3, N, filledCheck->isChecked(), [this] { graphbioplot(); });
    // Taxa on a common cycle of superpositions share a component.
    const std::vector<int> cycle = biostratcycleCheck->isChecked() ? strongcomponents(D, N) : std::vector<int>();
    for (int i = 1; i <= N; ++i) {
        g.label(i, biostratlabelCheck->isChecked() ? QString::fromStdString(r.colnames[z(i) - 1]) : QString::number(i));
        for (int j = 1; j <= N; ++j) {
            if (j == i || !shown(filter, i, j)) continue;
            const int d = D[z(i)][z(j)];
            if (j < i && d == -1 && biostratedgeCheck->isChecked()) g.geodesic(i, j, blue);
            if (d > 0 && biostratarcCheck->isChecked()) g.arrow(i, j, red);
            if (d > 0 && biostratcycleCheck->isChecked() && cycle[z(j)] == cycle[z(i)]) g.arrow(i, j, green);
            if (j < i && d == -1 && biostrats3Check->isChecked())
                for (int k = 1; k <= N; ++k) {
                    if (D[z(i)][z(k)] > 0 && D[z(k)][z(j)] > 0) {
                        g.line(i, j, purple);
                        g.arrow(i, k, purple);
                        g.arrow(k, j, purple);
                    }
                    if (D[z(k)][z(i)] > 0 && D[z(j)][z(k)] > 0) {
                        g.line(i, j, purple);
                        g.arrow(k, i, purple);
                        g.arrow(j, k, purple);
                    }
                }
        }
    }
    g.finish();
}

void TunitaryForm::graphcliqplot() {
    if (!res) return;
    const Tunitary& r = *res;
    const int M = static_cast<int>(r.BGE.size()), filter = maxcliqCombo->currentIndex();
    const TarrayII& F = r.BGF;
    ring g(PaintBox1, M, filledCheck2->isChecked(), [this] { graphcliqplot(); });
    const std::vector<int> cycle = cycleCheck->isChecked() ? strongcomponents(F, M) : std::vector<int>();
    constexpr int hard = 2147483647, simple = 2147483646;
    for (int i = 1; i <= M; ++i) {
        g.label(i, QString::number(i));
        for (int j = 1; j <= M; ++j) {
            if (j == i || !shown(filter, i, j)) continue;
            const int f = F[z(i)][z(j)];
            if (f == hard && hardCheck->isChecked()) g.arrow(i, j, black);
            if (f == simple && noncontraCheck->isChecked()) g.arrow(i, j, blue);
            if (f > 0 && f < simple && contraCheck->isChecked()) g.arrow(i, j, red);
            if (f > 0 && cycleCheck->isChecked() && cycle[z(j)] == cycle[z(i)]) g.arrow(i, j, green);
        }
    }
    g.finish();
}

void TunitaryForm::graphreproplot() {
    if (!res || !res->computed) return;
    const TarrayII& B = res->Bp;
    const int n = static_cast<int>(B.length()) - 1;
    ring g(PaintBox2, n, filledCheck3->isChecked(), [this] { graphreproplot(); });
    for (int i = 1; i <= n; ++i) {
        g.label(i, QString::number(i));
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            const int b = B[z(i)][z(j)];
            if ((b == 1 || b == 11) && reprosuperCheck->isChecked()) g.arrow(i, j, blue);
            if (b >= 10 && repromergeCheck->isChecked()) g.line(i, j, red);
        }
    }
    g.finish();
}

void TunitaryForm::cumulplot() {
    if (!res || !res->computed) return;
    const levellist& uas = res->BGI;
    const int U = static_cast<int>(uas.size());
    grcontext& g = PaintBox4->beginplot({});
    setscale(g);
    g.xlabeltext = "Cumulated FADs";
    g.ylabeltext = "Cumulated LADs";
    TarrayD x(z(U) + 1), y(z(U) + 1);
    double fads = 0, lads = 0;
    for (int k = 1; k <= U; ++k) {
        setofbyte16 first = uas[z(k) - 1].taxa, last = uas[z(k) - 1].taxa;
        if (k > 1) subtractsets(first, first, uas[z(k) - 2].taxa);
        if (k < U) subtractsets(last, last, uas[z(k)].taxa);
        fads += bigsetcount(first);
        lads += bigsetcount(last);
        x[z(k)] = fads;
        y[z(k)] = lads;
    }
    plotxy(g, x, y, blue, false);
    autoscale(g, true, true);
    PaintBox4->endplot();
}

}  // namespace stelk
