/*
 * Computes the Walsh power spectrum of a series and shows it as a plot, a table and a peak.
 * walshspectrum maps the values to whole numbers, pads them to a power of two, calls fastWT and
 * joins pairs of coefficients into power lines. execute gathers the selected column and tries the
 * spectrum before it stores the series; showresult then keeps the result in res_, from which the
 * plot and the table are drawn. The series and spectrum arrays are used from index 1, so the
 * coefficient of Walsh index w stands at w + 1.
 */
#include "analyses/timeseries/walshUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {
// The transform indexes sequency with 16 bits.
constexpr int maxwalsh = 65536;
}  // namespace

// ---- Compute half ---------------------------------------------------------------

std::uint8_t walsh(std::uint16_t w, double Q) {
    // b must reach past the highest set bit of w. For w = 5, c runs 1, 2, 4, 8 and b ends at 4,
    // enough for bits 0 to 2.
    int b = 1;
    // Needs more than 16 bits: a 16-bit c would wrap from 32768 to 0 and never reach a larger w.
    std::uint32_t c = 1;
    while (c < w) {
        c *= 2;
        ++b;
    }
    bool positive = true;
    for (int e = 1; e <= b; ++e) {
        // Neighbouring bits of w that differ are the set bits of its Gray code: 5 is 101 and gives
        // 111, so three factors take part.
        const bool lower = (w >> (e - 1)) & 1u;
        const bool upper = e < 16 && ((w >> e) & 1u);
        if (lower != upper) {
            // A factor is -1 when the whole part of Q times 2^e is odd. For w = 1 only e = 1
            // counts, so the sign is + for Q below 0.5 and - from there on.
            const auto k = static_cast<std::int64_t>(Q * static_cast<double>(std::int64_t{1} << e));
            if (k % 2 != 0) positive = !positive;
        }
    }
    return positive ? 1 : 0;
}

void WT(const TarrayI& x, TarrayD& y, int n) {
    // j counts from 0 to give Q = j / n, while x and y start at 1. The sums are left undivided, as
    // in fastWT.
    const double step = 1.0 / n;
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) {
            if (walsh(static_cast<std::uint16_t>(i), step * j) == 1)
                s += x[j + 1];
            else
                s -= x[j + 1];
        }
        y[i + 1] = s;
    }
}

void fastWT(const TarrayI& x, TarrayD& y, int n) {
    // n must be a power of two. With n = 6, m would be 3 and j = 3 (011) would be sent to place 6
    // (110), beyond the array.
    int m = 0;
    while ((1 << m) < n) ++m;
    // x in bit-reversed positions, transformed in natural order.
    std::vector<std::int64_t> a(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        int r = 0;
        // Reverses the m low bits of j: for n = 8, j = 1 (001) goes to place 4 (100).
        for (int b = 0; b < m; ++b) r |= ((j >> b) & 1) << (m - 1 - b);
        a[static_cast<std::size_t>(r)] = x[j + 1];
    }
    for (int len = 1; len < n; len *= 2)
        for (int i = 0; i < n; i += 2 * len)
            for (int j = i; j < i + len; ++j) {
                // Both values are read before either is written, as the pass works in place. The
                // sums need 64 bits: 65536 values of up to 2^31 reach 2^47.
                const std::int64_t u = a[static_cast<std::size_t>(j)], v = a[static_cast<std::size_t>(j + len)];
                a[static_cast<std::size_t>(j)] = u + v;
                a[static_cast<std::size_t>(j + len)] = u - v;
            }
    // The index is the Gray code of w: w = 2 reads place 3 and w = 3 reads place 2.
    for (int w = 0; w < n; ++w) y[w + 1] = static_cast<double>(a[static_cast<std::size_t>(w ^ (w >> 1))]);
}

WalshResult walshspectrum(const TarrayD& vec, int n) {
    if (n < 4) throw StelkError("At least four values must be given");
    if (n > maxwalsh) throw StelkError("At most 65536 values can be transformed");
    // Each value becomes the whole number 2 v - 1: it must be one.
    for (int i = 1; i <= n; ++i)
        if (!(std::fabs(2.0 * vec[i] - 1.0) < 2147483647.0)) throw StelkError(tooLargeMessage);
    WalshResult r;
    r.M = 1;
    while (r.M < n) r.M *= 2;
    const int M = r.M;
    TarrayI series(static_cast<std::size_t>(M) + 1);
    // A 0 becomes -1 and a 1 becomes +1. The padding is 0, which adds nothing to any sum.
    for (int i = 1; i <= M; ++i) series[i] = i <= n ? static_cast<int>(2.0 * vec[i] - 1.0) : 0;
    TarrayD y(static_cast<std::size_t>(M) + 1);
    fastWT(series, y, M);
    // The divisor is the padded length, so padding lowers the coefficients: 100 ones padded to 128
    // give y[1] = 100 / 128 = 0.78.
    for (int i = 1; i <= M; ++i) y[i] /= M;

    const int H = M / 2;
    r.xaxis = TarrayD(static_cast<std::size_t>(H) + 2);
    r.sequency = TarrayD(static_cast<std::size_t>(H) + 2);
    r.sequency[1] = y[1] * y[1];
    r.xaxis[1] = 0.0;
    for (int f = 1; f <= H - 1; ++f) {
        // Walsh indices 2f - 1 and 2f share the sequency f / M, like the sine and cosine of one
        // frequency, so their powers add. For M = 8 the pairs are y[2..3], y[4..5] and y[6..7],
        // while y[1] and y[8] stand alone.
        r.sequency[f + 1] = y[2 * f] * y[2 * f] + y[2 * f + 1] * y[2 * f + 1];
        r.xaxis[f + 1] = static_cast<double>(f) / M;
    }
    r.sequency[H + 1] = y[M] * y[M];
    // The last line is sequency one half.
    r.xaxis[H + 1] = 0.5;
    r.peak = 2;
    for (int i = 3; i <= H + 1; ++i)
        if (r.sequency[i] > r.sequency[r.peak]) r.peak = i;
    return r;
}

// ---- Window half -------------------------------------------------------------------

TwalshForm::TwalshForm(QWidget* owner)
    : TtimeseriesForm(owner, "Walsh-Hadamard transform", "walsh.html", QSize(600, 444)) {
    setObjectName("walshForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Peak sequency:"));
    fLabel = new QLabel;
    fLabel->setObjectName("fLabel");
    panel->addWidget(fLabel);
    panel->addWidget(new QLabel("Peak power:"));
    powLabel = new QLabel;
    powLabel->setObjectName("powLabel");
    panel->addWidget(powLabel);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
}

void TwalshForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    if (c.n < 4) return refuse(fresh, "At least four values must be given");
    // Longer series would overflow the 16-bit sequency index.
    if (c.n > maxwalsh) return refuse(fresh, "At most 65536 values can be transformed");
    // The array is sized by c.n but filled from nall entries, so c.n must count the values that
    // are not MISSING. Gaps are closed up, and the values after them move forward.
    TarrayD series(static_cast<std::size_t>(c.n) + 1);
    int count = 0;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) series[++count] = c.vec[i];
    // A refused series leaves the window with what it shows.
    WalshResult res;
    try {
        res = walshspectrum(series, count);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromUtf8(e.what()));
    }
    // Stored for compute, which repeats the transform without going back to the sheet.
    vec = std::move(series);
    n = count;
    adoptcolumns(std::move(fresh));
    showresult(std::move(res));
    show();
}

// Needs a series stored by execute: with n still 0, walshspectrum throws.
void TwalshForm::compute() { showresult(walshspectrum(vec, n)); }

void TwalshForm::showresult(WalshResult res) {
    // Has to come first, because columnsplot and filltable read res_.
    res_ = std::move(res);
    fLabel->setText(mainForm->myfloat(static_cast<double>(res_.peak - 1) / res_.M, 4, 2));
    powLabel->setText(mainForm->myfloat(res_.sequency[res_.peak], 4, 2));
    columnsplot();
    filltable();
}

void TwalshForm::columnsplot() {
    if (res_.M < 1) return;
    bool fresh = false;
    // The method hands itself over as the callback, so it draws from res_ alone and can be run
    // again.
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Sequency";
        g.ylabeltext = "Power";
    }
    setscale(g);
    addpolyline(g, res_.xaxis, res_.sequency, 2, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
    autoscale(g, false, true);
    PaintBox1->endplot();
}

void TwalshForm::filltable() {
    const int H = res_.M / 2;
    TMSFNCGrid1->setUpdatesEnabled(false);
    // Row 0 holds the headings, so spectrum line i stands in row i and the H + 1 lines need H + 2
    // rows.
    setgridsize(TMSFNCGrid1, 2, H + 2);
    setgridcell(TMSFNCGrid1, 0, 0, "Sequency");
    setgridcell(TMSFNCGrid1, 1, 0, "Power");
    for (int i = 1; i <= H + 1; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, mainForm->myfloat(res_.xaxis[i], 5, 2));
        setgridcell(TMSFNCGrid1, 1, i, mainForm->myfloat(res_.sequency[i], 5, 2));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
